// Sending an editor's values to the drive emulator, over the serial port (a
// pseudo-terminal) and Modbus/TCP (127.0.0.1): what reaches the drive, in
// which order, and that the program's parameter set comes back exactly.

#include "param_edit/EditorTransmit.h"

#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DependencyRules.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

using platform::ModalResult;

// An unknown number records a failure but is still returned, so the calling test runs on with an
// index that isn't above 0.
int IndexOf(const char *number)
{
    const int index = FindParameterIndex(QString::fromLatin1(number));
    EXPECT_GT(index, 0) << number;
    return index;
}

ParameterDef &Record(const char *number) { return ParameterTable[IndexOf(number)]; }

// Stands in for an editor window: its controls hold `edits`, which SaveControls
// stores into the active column as the editor does.
class EditorStandIn : public EditorTransmitHost {
public:
    // All edits are stored before the dependency rules run, so the rules see the complete set and
    // not a half-written one. The counter lets tests prove that a refused transmit never got this
    // far and that a page is saved once.
    void SaveControls() override
    {
        ++saves;
        for (const auto &[number, value] : edits) Record(number).ActiveValue() = value;
        UpdateAllDependencies();
    }
    // Keeps the latest state for the check made at each write, and the full list of calls for the
    // check on order and row.
    void SetTransmitButtonsEnabled(bool enabled, int32_t rowIndex) override
    {
        buttonsEnabled = enabled;
        buttonCalls.push_back({enabled, rowIndex});
    }

    struct ButtonCall {
        bool enabled;
        int32_t row;
        bool operator==(const ButtonCall &) const = default;
    };

    // The keys compare by address and not by text, so the map is filled as a whole and then
    // walked, never searched by parameter number.
    std::map<const char *, float> edits;
    int saves = 0;
    bool buttonsEnabled = true;
    std::vector<ButtonCall> buttonCalls;
};

// What an editor transmit must leave as it was: every value bit for bit, and
// what the dependency rules derive from the values.
struct ParameterFields {
    // Values are held as raw bits, because a float comparison would take 0 and -0 for equal and
    // would never match a NaN with itself.
    std::array<uint32_t, 4> valueBits;
    float scale;
    bool enabled;
    QString unit;
    QString name;
    bool operator==(const ParameterFields &) const = default;
};

// Covers all four value columns, not just the active one, so a transmit that parked a value in
// another column and left it there would be noticed. Entry i of the table lands at position i - 1.
std::vector<ParameterFields> TableFields()
{
    std::vector<ParameterFields> fields;
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        ParameterFields f{{}, def.Scale, def.Enabled, def.Unit, def.Name};
        for (size_t c = 0; c < 4; ++c) f.valueBits[c] = std::bit_cast<uint32_t>(def.Values[c]);
        fields.push_back(f);
    }
    return fields;
}

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

// Registers of P1-03 and d1-01. The tests use the first to check that the scaling leads and the
// second to check whether a set-point was sent at all.
constexpr uint16_t kP103 = 0x0602;
constexpr uint16_t kD101 = 0x0280;
constexpr uint16_t kStore = DriveEmulator::StoreCommandRegister;

// The built-in tables for the emulated drive, linked over the medium of the test.
class EditorTransmitLink : public ::testing::TestWithParam<LinkMedium> {
protected:
    void SetUp() override
    {
        // The stored port settings are pointed at devices that don't exist before anything else
        // happens. For the serial runs, ConnectDriveLink later maps port 5 to the emulator's own
        // device.
        MapComPortsAway();
        BuildDriveTablesAtStartup();
        // The units, scales and enabled flags follow the values, as in the running program.
        UpdateAllDependencies();
        // Without the confirmation, a transmit runs straight through; the set-point test turns it
        // back on. The emulator is constructed after the tables have been built because it takes
        // ParameterTable as its model.
        ProgramOptions.ConfirmDriveChange = false;
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        ConnectDriveLink(*emulator_, GetParam(), 5, 150, 15);
        // Notes the state of the buttons at the moment a write reaches the drive, something that
        // can't be seen once the transmit has returned. Using the emulator as context ends the
        // connection together with it.
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                         [this](const EmulatorRequest &r) {
                             if (r.function == 6) buttonsAtWrites_.push_back(editor_.buttonsEnabled);
                         });
    }

    void TearDown() override { DisconnectDriveLink(); }

    // The registers written, in order.
    std::vector<uint16_t> Writes() const
    {
        std::vector<uint16_t> out;
        for (const EmulatorRequest &r : emulator_->requests())
            if (r.function == 6) out.push_back(r.reg);
        return out;
    }

    // Every write went out with the buttons disabled, and they are enabled again.
    void ExpectButtonsDisabledOnlyWhileSending(int32_t row)
    {
        // Without this check, a transmit that wrote nothing would pass the count of zero on the
        // next line.
        EXPECT_FALSE(buttonsAtWrites_.empty());
        EXPECT_EQ(std::count(buttonsAtWrites_.begin(), buttonsAtWrites_.end(), true), 0);
        // Exactly two calls are allowed, first off and then on, with the same row. A row transmit
        // passes its table index, a page passes 0.
        EXPECT_EQ(editor_.buttonCalls, (std::vector<EditorStandIn::ButtonCall>{{false, row}, {true, row}}));
    }

    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    std::unique_ptr<DriveEmulator> emulator_;
    EditorStandIn editor_;
    std::vector<bool> buttonsAtWrites_;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, EditorTransmitLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

TEST_P(EditorTransmitLink, PageSendsTheEditedValuesAndTheProgramsSetComesBackExactly)
{
    // The scaling decides the set-points' scale and maximum; the carrier
    // selection enables the carrier limits.
    const float carrier = Record("C6-02").ActiveValue();
    // If the carrier selection were already 15, the edit would change nothing and the check on
    // C6-03 at the end would prove nothing.
    ASSERT_LT(carrier, 15);
    // Just P1-03 belongs to the page being sent. The C6-02 edit is there to make the dependency
    // rules change other records while the edits are in place, so that there is more to put back
    // than the values sent.
    editor_.edits = {{"P1-03", 10145}, {"C6-02", 15}};
    // Above the program's own set-point maximum: a rule would clamp it.
    Record("d1-01").ActiveValue() = 200;
    // Taken after the 200 has been stored. The value has to come back as 200, so restoring can't
    // simply store the old values and let the rules run over them, as that would clamp it.
    const auto before = TableFields();
    platform::ScriptedMessages messages;

    TransmitEditorPage(editor_, QLatin1Char('P'), QLatin1Char('1'));

    // The register holds the edited 10145, although the program's own record is back at its
    // earlier value by now.
    EXPECT_EQ(emulator_->registerValue(kP103), 10145);
    const auto writes = Writes();
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes.back(), kStore);
    EXPECT_EQ(std::count(writes.begin(), writes.end(), kD101), 0) << "only the page's parameters";
    EXPECT_TRUE(TableFields() == before);
    // These two are derived fields. With 10145 and 15 in place the rules would give another scale
    // and enable C6-03, so the old results show that the derived state was restored too.
    EXPECT_FLOAT_EQ(Record("d1-01").Scale, 1);
    EXPECT_FALSE(Record("C6-03").Enabled);
    EXPECT_EQ(editor_.saves, 1);
    ExpectButtonsDisabledOnlyWhileSending(0);
    EXPECT_FALSE(TransferState.Busy);
    EXPECT_FALSE(TransferState.NonKvaOnly);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(EditorTransmitLink, RowSendsItsValueEvenAfterAnEarlierAbort)
{
    editor_.edits = {{"P1-03", 10145}};
    const auto before = TableFields();
    // Left over from an earlier transfer, this flag would stop the new one before its first write
    // unless the transmit clears it at the start.
    TransferAborted = true;
    platform::ScriptedMessages messages;

    TransmitEditorRow(editor_, IndexOf("P1-03"), OfflineTextEnding::Plain);

    // P1-03 is the scaling itself, so it goes out once with one store command and isn't preceded
    // by a separate send of its own.
    EXPECT_EQ(Writes(), (std::vector<uint16_t>{kP103, kStore}));
    EXPECT_EQ(emulator_->registerValue(kP103), 10145);
    EXPECT_TRUE(TableFields() == before);
    ExpectButtonsDisabledOnlyWhileSending(IndexOf("P1-03"));
    EXPECT_FALSE(TransferState.Busy);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(EditorTransmitLink, AnAbortedPageStillPutsTheProgramsSetBack)
{
    // Two edited parameters on the page give the transfer something left to send when it is
    // aborted.
    editor_.edits = {{"P1-03", 10145}, {"P1-02", 3}};
    const auto before = TableFields();
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                     [](const EmulatorRequest &r) {
                         // Raises the abort as soon as the first write arrives, so it falls in the
                         // middle of the transfer. The store command sets it again, which changes
                         // nothing.
                         if (r.function == 6) TransferAborted = true;
                     });
    platform::ScriptedMessages messages;

    TransmitEditorPage(editor_, QLatin1Char('P'), QLatin1Char('1'));

    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 2u);  // the first parameter, then the store command of the abort
    EXPECT_EQ(writes.back(), kStore);
    // The way out through an abort has to restore the set as completely as a finished transfer
    // does, and it must also enable the buttons and clear Busy.
    EXPECT_TRUE(TableFields() == before);
    EXPECT_EQ(editor_.buttonCalls.back(), (EditorStandIn::ButtonCall{true, 0}));
    EXPECT_FALSE(TransferState.Busy);
}

// The set-points go only after P1-03 went alone; cancelling that stops the rest.
TEST_P(EditorTransmitLink, SetpointsGoOnlyAfterTheFeedbackScaling)
{
    struct Case {
        const char *what;
        std::function<void(EditorStandIn &)> transmit;
    };
    // The row, page and group paths each have to send the scaling first, so the same checks run on
    // all three.
    const std::vector<Case> cases{
        {"d1 row", [](EditorStandIn &e) { TransmitEditorRow(e, IndexOf("d1-01"), OfflineTextEnding::Plain); }},
        {"d1 page", [](EditorStandIn &e) { TransmitEditorPage(e, QLatin1Char('d'), QLatin1Char('1')); }},
        {"d group", [](EditorStandIn &e) { TransmitEditorGroup(e, QLatin1Char('d')); }},
    };
    // With confirmation on, the scaling and the set-points each ask their own question. That makes
    // it possible to refuse the first and see whether the second is reached.
    ProgramOptions.ConfirmDriveChange = true;
    editor_.edits = {{"d1-01", 50}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const bool confirmed : {true, false}) {
            SCOPED_TRACE(confirmed ? "confirmed" : "cancelled");
            // Requests and register are reset for every pass; otherwise the 50 and the writes of
            // an earlier pass could satisfy this one. The message script is new as well, so no
            // unused answer carries over.
            emulator_->clearRequests();
            emulator_->setRegister(kD101, 0);
            platform::ScriptedMessages messages;
            // The first answer goes to the scaling. The second is meant for the set-points and
            // stays unused when the first is Cancel.
            messages.answer(confirmed ? ModalResult::Yes : ModalResult::Cancel);
            messages.answer(ModalResult::Yes);

            c.transmit(editor_);

            const auto writes = Writes();
            if (confirmed) {
                // The order is P1-03, its store command, then the set-points. Two boxes were
                // shown, one for each of the two transfers.
                ASSERT_GE(writes.size(), 3u);
                EXPECT_EQ(writes[0], kP103);
                EXPECT_EQ(writes[1], kStore);
                EXPECT_EQ(emulator_->registerValue(kD101), 50);
                EXPECT_EQ(messages.shown().size(), 2u);
            } else {
                // After Cancel nothing is written at all, not even the scaling, and the second
                // question is never asked.
                EXPECT_TRUE(writes.empty());
                EXPECT_EQ(messages.shown().size(), 1u);
            }
            EXPECT_EQ(messages.shown().front().text, QStringLiteral("Change drive parameter values?"));
            // The program's set-point is 0 and must be 0 again in both cases, although the edit of
            // 50 was stored into the active column for the transfer.
            EXPECT_FLOAT_EQ(Record("d1-01").ActiveValue(), 0);
            EXPECT_FALSE(TransferState.Busy);
        }
    }
}

TEST_P(EditorTransmitLink, WhileATransferRunsNoTransmitStarts)
{
    editor_.edits = {{"P1-03", 10145}};
    // Set by hand to act as a transfer already under way. All three entry points must then return
    // silently, with no box, no save and no request.
    TransferState.Busy = true;
    platform::ScriptedMessages messages;

    TransmitEditorRow(editor_, IndexOf("P1-03"), OfflineTextEnding::Plain);
    TransmitEditorPage(editor_, QLatin1Char('P'), QLatin1Char('1'));
    TransmitEditorGroup(editor_, QLatin1Char('P'));

    EXPECT_TRUE(emulator_->requests().empty());
    EXPECT_EQ(editor_.saves, 0);
    // 145 is the program's own value; 10145 here would mean that the edits had been stored before
    // the busy check.
    EXPECT_FLOAT_EQ(Record("P1-03").ActiveValue(), 145);
    EXPECT_TRUE(messages.shown().empty());
    // The flag belongs to the transfer that is running, so a transmit that was turned away must
    // not clear it.
    EXPECT_TRUE(TransferState.Busy);
}

// What a transmit says before it sends anything, and that it then saves nothing.
TEST(EditorTransmitRefusals, TellTheUserWhyAndSendNothing)
{
    const QString offline = QStringLiteral(
        "You are currently not connected to an Pemtra.\r\rPlease establish communication with the Pemtra first");
    const QString monitor = QStringLiteral("This is a monitor parameter and can not be changed.\rUse the online "
                                           "monitoring function in this program to view this parameter.");
    const QString advanced = QStringLiteral(
        "You currently do not have permission to edit/transmit parameter in the advanced parameter group.\rCheck "
        "the \"Edit/View advanced parameters\" checkbox to enable this feature.");
    struct Case {
        const char *what;
        bool online;
        std::function<void(EditorStandIn &)> transmit;
        QString text;
    };
    // The row argument picks the reason: record 1 is an ordinary one, 2 is a monitor parameter and
    // 3 an advanced one. The offline cases come in two endings, which the row transmit takes as an
    // argument and the page and group fix themselves.
    const std::vector<Case> cases{
        {"row, plain", false, [](EditorStandIn &e) { TransmitEditorRow(e, 1, OfflineTextEnding::Plain); }, offline},
        {"row, with !", false,
         [](EditorStandIn &e) { TransmitEditorRow(e, 1, OfflineTextEnding::Exclamation); }, offline + "!"},
        {"page", false, [](EditorStandIn &e) { TransmitEditorPage(e, QLatin1Char('A'), QLatin1Char('1')); },
         offline + "!"},
        {"group", false, [](EditorStandIn &e) { TransmitEditorGroup(e, QLatin1Char('A')); }, offline + "!"},
        {"monitor row", true, [](EditorStandIn &e) { TransmitEditorRow(e, 2, OfflineTextEnding::Plain); }, monitor},
        {"advanced row", true, [](EditorStandIn &e) { TransmitEditorRow(e, 3, OfflineTextEnding::Plain); },
         advanced},
    };
    DriveTableSandbox tables;
    // Three blank records replace the built-in table, so each refusal depends on just the one
    // field set below: Skip for the monitor text, AccessLevel for the advanced text.
    ParameterTable.Count = 3;
    for (int i = 1; i <= 3; ++i) ParameterTable[i] = ParameterDef{};
    ParameterTable[2].Skip = true;
    ParameterTable[3].AccessLevel = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The flag alone is switched and no link is opened, so the monitor and advanced refusals
        // have to come before any communication.
        LinkState.Online = c.online;
        EditorStandIn editor;
        platform::ScriptedMessages messages;

        c.transmit(editor);

        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text, c.text);
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::Information);
        // A refusal comes before the editor is touched: its controls aren't stored and its buttons
        // are neither disabled nor enabled.
        EXPECT_EQ(editor.saves, 0);
        EXPECT_TRUE(editor.buttonCalls.empty());
    }
}

} // namespace
} // namespace pemtra::test
