// The main window's drive commands against the emulated drive: reading into
// the program, writing across version and model differences, comparing and
// initializing, each run as a click on its command runs it.

#include "app/DriveCommands.h"

#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "comm/LinkOpening.h"
#include "comm/NetworkDownload.h"
#include "comm/TransferState.h"
#include "comm/windows/NetworkWindows.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ParameterFile.h"
#include "param_edit/DriveSettingChecks.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QLCDNumber>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

constexpr uint16_t kSoftware = DriveEmulator::SoftwareNumberRegister;
constexpr uint16_t kCapacity = DriveEmulator::CapacityCodeRegister;
constexpr uint16_t kStore = DriveEmulator::StoreCommandRegister;

// Records count from 1 and a failed lookup gives 0 or less. The check reports the missing number,
// and the lower bound of 1 keeps the returned reference inside the table so the test can go on to
// fail normally.
ParameterDef &Def(const char *number)
{
    const int32_t index = FindParameterIndex(QLatin1String(number));
    EXPECT_GT(index, 0) << number;
    return ParameterTable[std::max(index, 1)];
}

// The first existing, sendable record the predicate picks.
const ParameterDef *FirstRecord(const std::function<bool(const ParameterDef &)> &pick)
{
    for (int i = 1; i <= ParameterTable.Count; ++i)
        if (ParameterTable[i].Enabled && !ParameterTable[i].Skip && pick(ParameterTable[i])) return &ParameterTable[i];
    // Callers must check for null before they use the register of the record.
    return nullptr;
}

// Looks through the boxes shown so far and compares only the start of the text, so details that
// follow, such as drive names, don't matter.
bool Shown(const platform::ScriptedMessages &messages, const QString &start)
{
    return std::any_of(messages.shown().begin(), messages.shown().end(),
                       [&](const platform::MessageBoxRequest &box) { return box.text.startsWith(start); });
}

// The started program linked to the emulated drive over Modbus/TCP, with the
// selection describing that drive.
class DriveCommands : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Serialsetup && INITMODE);
        NoResultsWindowAfterReadOrOpen();
        // The selection is made to match the emulator's defaults, so a read or write meets no
        // version or model difference unless a test creates one.
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        // Built from the parameter table, so it has to come after the program's tables are filled.
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectProgramToEmulator(*emulator, LinkMedium::Tcp);
        // A failed ASSERT inside the connecting function leaves only that function, so the failure
        // has to be asked for here to stop the set-up.
        ASSERT_FALSE(HasFatalFailure());
        // Drops what was recorded while connecting, so that the tests see only the requests of
        // their own command.
        emulator->clearRequests();
    }
    // The link is closed while the emulator still exists; the fixture's members are destroyed only
    // after this.
    void TearDown() override { DisconnectDriveLink(); }

    void Run(MainCommand command) { EXPECT_TRUE(program.form.RunCommand(command)); }

    // The registers written with Modbus function 6, in the order they arrived and with repeats
    // kept. Reads are left out, so an empty list means that the command changed nothing in the
    // drive.
    std::vector<uint16_t> Writes() const
    {
        std::vector<uint16_t> out;
        for (const EmulatorRequest &r : emulator->requests())
            if (r.function == 6) out.push_back(r.reg);
        return out;
    }
    bool Written(uint16_t reg) const
    {
        const std::vector<uint16_t> writes = Writes();
        return std::find(writes.begin(), writes.end(), reg) != writes.end();
    }

    // The order matters: the program is built after the sandboxes, scripted messages and tables it
    // relies on, and in the reverse order of destruction the emulator goes first.
    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
    std::unique_ptr<DriveEmulator> emulator;
};

TEST_F(DriveCommands, ReadFromTheSelectedDriveTakesItsValuesAndKeepsTheSelection)
{
    // A copy, because the command works on the global selection itself.
    const DriveSelectionRecord before = DriveSelection;
    ParameterDef &d101 = Def("d1-01");
    emulator->setRegister(d101.Register, 42);

    Run(MainCommand::ReadParameters);

    EXPECT_EQ(d101.ActiveValue(), 42);
    EXPECT_EQ(DriveSelection.ModelIndex, before.ModelIndex);
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, before.SoftwareVersionIndex);
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(TransferState.Busy);
}

TEST_F(DriveCommands, ReadFromAnotherModelSelectsItThenTakesItsValues)
{
    // Differs from the default capacity code of the selection, which makes the emulator another
    // model than the one selected.
    emulator->setRegister(kCapacity, 40);
    ParameterDef &d101 = Def("d1-01");
    emulator->setRegister(d101.Register, 37);
    // Set beforehand so that the check below shows the read clearing it.
    AppState.Modified = true;

    Run(MainCommand::ReadParameters);

    EXPECT_EQ(DriveSelection.CapacityCode, 40);
    EXPECT_EQ(DriveSelection.ModelIndex, DriveScanResult.ModelIndex);
    EXPECT_FALSE(AppState.Modified);
    // Staged after the rebuild: the rebuild's defaults did not overwrite the drive's value.
    EXPECT_EQ(Def("d1-01").ActiveValue(), 37);
}

// "Results..." follows a read only when the drive's values are in and the
// read option asks for it; the file option has no say.
TEST_F(DriveCommands, ResultsWindowFollowsACompletedReadWhenItsOptionAsks)
{
    ParameterDef &d101 = Def("d1-01");
    emulator->setRegister(d101.Register, 42);
    const struct {
        const char *what;
        bool option;
        bool driveRefuses;
        bool shown;
    } cases[] = {
        {"option on", true, false, true},
        {"option off", false, false, false},
        {"read refused", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProgramOptions.OverviewAfterRead = c.option;
        // The file option is set opposite to the read option, so a command that consulted the
        // wrong one would fail both the on and the off case.
        ProgramOptions.OverviewAfterLoad = !c.option;
        // Clears the value from the case before; a 42 afterwards must come from this read, and a
        // refused read must leave the 0.
        d101.ActiveValue() = 0;
        EmulatorFaults refusal;
        refusal.exceptionCode = 2;
        // Sets the faults in every case, so a refusal does not carry over into a later one.
        emulator->setFaults(c.driveRefuses ? refusal : EmulatorFaults{});
        QString title;
        float valueWhenShown = -1;
        std::vector<NamedWindows::Step> steps;
        if (c.shown)
            steps.push_back({"WizardView", [&](QWidget *results) {
                                 title = results->windowTitle();
                                 // Taken while the window is open, which shows that the drive's
                                 // values were in place before the results came up and not just by
                                 // the time the command returned.
                                 valueWhenShown = d101.ActiveValue();
                                 CloseWindow(results);
                             }});
        NamedWindows modals(steps, c.shown ? kWindowDeadlineMs : 0);

        Run(MainCommand::ReadParameters);

        EXPECT_EQ(d101.ActiveValue(), c.driveRefuses ? 0 : 42);
        // With no step listed the expected count is 0, so this holds for the cases without a
        // window too.
        EXPECT_EQ(modals.answered(), steps.size());
        if (!c.shown) continue;
        EXPECT_EQ(title, QStringLiteral("Results..."));
        EXPECT_EQ(valueWhenShown, 42);
    }
}

// Write to a drive of another capacity: both questions, then the set without
// the records of the other class of difference.
struct CapacityCase {
    const char *name;
    // The capacity code selected in the program; the emulated drive reports 40 in each case.
    int32_t selected;
    // Kind 5 sends the TransferExclusion1 records and leaves out those of TransferExclusion2; kind
    // 4 does the opposite.
    int expectedKind;
};

class WriteAcrossModels : public DriveCommands, public ::testing::WithParamInterface<CapacityCase> {};

TEST_P(WriteAcrossModels, AsksBothQuestionsAndLeavesOutTheClassOfRecordsOfItsKind)
{
    DriveSelection.CapacityCode = GetParam().selected;
    emulator->setRegister(kCapacity, 40);
    // Each record carries exactly one of the two exclusion marks. A record with both would be left
    // out for either kind and could not tell them apart.
    const ParameterDef *exclusion1 = FirstRecord([](const ParameterDef &d) { return d.TransferExclusion1 && !d.TransferExclusion2; });
    const ParameterDef *exclusion2 = FirstRecord([](const ParameterDef &d) { return d.TransferExclusion2 && !d.TransferExclusion1; });
    ASSERT_TRUE(exclusion1 && exclusion2);
    // One answer each for the overwrite question, the type mismatch and the notice about what to
    // take into account.
    for (int i = 0; i < 3; ++i) messages.answer(ModalResult::Yes);

    Run(MainCommand::WriteParameters);

    // Guards the three indexed accesses that follow.
    ASSERT_GE(messages.shown().size(), 3u);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Overwrite Pemtra parameters?"));
    EXPECT_TRUE(messages.shown()[1].text.startsWith(QStringLiteral("Pemtra Type does not match")));
    EXPECT_TRUE(messages.shown()[2].text.startsWith(QStringLiteral("Please take into account")));
    EXPECT_TRUE(Written(kStore));
    // Selected 45 against the drive's 40 is kind 5, so the first record must be written and the
    // second not; selected 5 is kind 4 and turns both around.
    EXPECT_EQ(Written(exclusion1->Register), GetParam().expectedKind == 5);
    EXPECT_EQ(Written(exclusion2->Register), GetParam().expectedKind == 4);
    // The write adapts to the drive's capacity without taking it over into the selection.
    EXPECT_EQ(DriveSelection.CapacityCode, GetParam().selected);
}

INSTANTIATE_TEST_SUITE_P(Capacity, WriteAcrossModels,
                         ::testing::Values(CapacityCase{"SameVoltageClass", 45, 5},
                                           CapacityCase{"OtherVoltageClass", 5, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DriveCommands, AnAbortAfterTheDrivesVersionWasTakenPutsTheSelectedVersionBack)
{
    int32_t otherNumber = 0;
    // Stops at the first listed version from 30030 to 30069 that is not the selected one. The
    // number comes from the list itself, so the program knows the version the emulator will
    // report.
    for (int i = 1; i <= SoftwareVersionList.Count && otherNumber == 0; ++i) {
        const int32_t number = SoftwareVersionList[i].SoftwareNumber;
        if (number >= 30030 && number <= 30069 && number != DriveSelection.SoftwareNumber) otherNumber = number;
    }
    ASSERT_GT(otherNumber, 0);
    emulator->setRegister(kSoftware, static_cast<uint16_t>(otherNumber));
    // A second difference, in the model, so that a further question comes after the version
    // question and can be aborted.
    emulator->setRegister(kCapacity, 40);
    const DriveSelectionRecord before = DriveSelection;
    messages.answer(ModalResult::Yes);    // overwrite
    messages.answer(ModalResult::Yes);    // the parameters both versions have
    messages.answer(ModalResult::Abort);  // another model

    WriteParametersToDrive();

    EXPECT_TRUE(Shown(messages, QStringLiteral("Pemtra Type does not match")));
    // By the time of the abort the drive's version had replaced the selected one, so equality with
    // the copy shows that it was put back.
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, before.SoftwareVersionIndex);
    EXPECT_EQ(DriveSelection.SoftwareNumber, before.SoftwareNumber);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(DriveCommands, ANetworkPumpModeWritesNothingToTheConnectedDrive)
{
    Def("P1-01").ActiveValue() = 3;
    // The settings must pass the check, or the setting error would be asked about first and the
    // write would take another path.
    ASSERT_TRUE(CheckOPEErrors()) << ParameterViewState.OpeErrorText.toStdString();
    // The network download window comes up instead; closed, it writes nothing.
    QWidget *shown = nullptr;
    AnswerWindow close(QStringLiteral("NetworkTransfer"), [&](QWidget *dialog) {
        shown = dialog;
        CloseWindow(dialog);
    });

    Run(MainCommand::WriteParameters);

    // Compares with the global pointer, so it is the program's own download window that came up
    // and not just one of the same name.
    EXPECT_EQ(shown, NetworkTransfer);
    EXPECT_TRUE(Writes().empty());
    EXPECT_FALSE(Shown(messages, QStringLiteral("Overwrite Pemtra parameters?")));
}

// Write on a network of two drives on Modbus/TCP, with the settings password
// set: the command asks for it once, and each node takes its node number
// before its set.
TEST_F(DriveCommands, ANetworkDownloadThroughWriteNumbersEachNodeBeforeItsSet)
{
    // The fixture's single drive is not used here; its link has to go before one to the network's
    // first drive is opened.
    DisconnectDriveLink();
    DriveNetwork network(ParameterTable, 2);
    ASSERT_TRUE(network.startTcp());
    CommSettingsForm form = Serialsetup->form();
    form.CheckedMedium = 1;
    // Nodes count from 1 in the form's arrays as well as in the network. Both drives share one
    // host and differ only by their port.
    for (size_t node = 1; node <= 2; ++node) {
        form.Hosts[node] = QStringLiteral("127.0.0.1");
        form.Ports[node] = QString::number(network.drive(static_cast<int>(node)).tcpPort());
    }
    Serialsetup->setForm(form);
    // Only the first drive is connected beforehand; the download has to reach the second through
    // the host and port stored in the form.
    ConnectDriveLink(network.drive(1), LinkMedium::Tcp, 5, 150, 15);
    ASSERT_FALSE(HasFatalFailure());
    CommSettings.ResponseDelayIp.fill(40);
    Def("P1-01").ActiveValue() = 3;
    Def("P9-25").ActiveValue() = 2;
    // A setting fault would bring its own question before the download window and upset the
    // sequence of windows below.
    ASSERT_TRUE(CheckOPEErrors()) << ParameterViewState.OpeErrorText.toStdString();
    // Only the hash is stored, so the text typed into the dialog below must be the one hashed
    // here. The next option makes drive commands ask for it.
    ProgramOptions.SettingsPassword = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    ProgramOptions.PasswordForDrive = true;
    // Decides by the title of the box: Yes to the request to connect a drive, Ok to everything
    // else. The test therefore need not fix the order in which the boxes come.
    struct ConnectedYes : platform::BoxAnswer {
        ModalResult answerBox(const platform::MessageBoxRequest &box) override
        {
            return box.title.startsWith(QStringLiteral("Connect the")) ? ModalResult::Yes : ModalResult::Ok;
        }
    } connectedYes;
    for (int i = 0; i < 10; ++i) messages.answerWith(connectedYes);

    // The password is asked once, then the download window comes; a second
    // password dialog would fail the test.
    QWidget *download = nullptr;
    NamedWindows windows({{"PasswordDlg",
                           [](QWidget *modal) {
                               if (auto *password = NamedChild<QLineEdit>(modal, "Password"))
                                   password->setText(QStringLiteral("Secret1"));
                               ClickNamed(modal, "OkButton");
                           }},
                          {"NetworkTransfer", [&](QWidget *window) {
                               download = window;
                               // Starts the download from inside the window's step, while the
                               // write command is still waiting for the window.
                               NetworkTransfer->GO1->click();
                           }}});

    Run(MainCommand::WriteParameters);

    EXPECT_EQ(download, NetworkTransfer);
    // Two windows in all, so one password covered the download to both nodes.
    EXPECT_EQ(windows.answered(), 2u);
    for (int node = 1; node <= 2; ++node) {
        SCOPED_TRACE(node);
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        // Values are kept along with the registers, because the first write has to carry the right
        // node number and not just go to the right register.
        for (const EmulatorRequest &r : network.drive(node).requests())
            if (r.function == 6) writes.emplace_back(r.reg, r.value);
        // At least the node number, one parameter and the store command; it also guards the front
        // and back accesses below.
        ASSERT_GE(writes.size(), 3u);
        // Node 2 must receive 2 before anything else, and the store command has to close the set
        // so that it covers everything sent before it.
        EXPECT_EQ(writes.front(), std::make_pair(kNodeNumberRegister, static_cast<uint16_t>(node)));
        EXPECT_EQ(writes.back().first, kStore);
    }
    // The display ends on the last node that was served.
    EXPECT_EQ(NetworkTransfer->NodeAddressDisplay2->intValue(), 2);
    EXPECT_FALSE(NetworkTransfer->isVisible());
}

// The network pump mode would normally lead to the download window. With a setting fault the
// question comes first, and Yes then goes on to write to the connected drive.
TEST_F(DriveCommands, ASettingFaultIsAskedFirstAndYesWritesWhateverThePumpMode)
{
    Def("P1-01").ActiveValue() = 3;
    // The same function on two inputs is what makes the settings check fail; the assertion below
    // confirms it.
    Def("H1-01").ActiveValue() = 5;
    Def("H1-02").ActiveValue() = 5;
    ASSERT_FALSE(CheckOPEErrors());
    // Copied before the command runs, as the command may run the check again and the text is
    // needed for the comparison below.
    const QString fault = ParameterViewState.OpeErrorText;

    messages.answer(ModalResult::No);
    Run(MainCommand::WriteParameters);
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("PARAMETER SETTING ERROR: \r\r") + fault +
                                            QStringLiteral("\r\rIgnore and transmit parameters?"));
    EXPECT_TRUE(Writes().empty());

    // Forgets the boxes of the first run, so the checks after the second run cannot be met by
    // them.
    messages.clear();
    // The first Yes ignores the setting fault, the second confirms the overwrite.
    messages.answer(ModalResult::Yes);
    messages.answer(ModalResult::Yes);
    Run(MainCommand::WriteParameters);
    EXPECT_TRUE(Shown(messages, QStringLiteral("Overwrite Pemtra parameters?")));
    EXPECT_TRUE(Written(kStore));
}

TEST_F(DriveCommands, WithoutAPumpModeParameterTheWriteSaysNothingWasWritten)
{
    // The record stays in the table under another number, so the lookup for P1-01 fails as it
    // would for a drive without that parameter.
    Def("P1-01").Number = 999;
    ASSERT_LE(FindParameterIndex(QStringLiteral("P1-01")), 0);

    Run(MainCommand::WriteParameters);

    EXPECT_TRUE(Writes().empty());
    // The command must say that nothing was written instead of ending silently.
    EXPECT_TRUE(Shown(messages, QString::fromLatin1(NothingWrittenText)));
}

TEST_F(DriveCommands, ADeviceNotConfirmedAsTheDriveIsAskedAboutBeforeAnythingIsSent)
{
    // The device stops counting as the drive while the user answers (a link
    // opened again meanwhile, and its identity read did not find the drive).
    emulator->setRegister(kCapacity, 40);
    // Overwrite, another model, continue (while the device stops counting), not the drive.
    struct Answers : platform::BoxAnswer {
        int asked = 0;
        ModalResult answerBox(const platform::MessageBoxRequest &) override
        {
            // The third answer has a side effect: it withdraws the permission to write and still
            // says Yes. The program must therefore check the permission again after its questions,
            // which brings the fourth box, answered No.
            if (++asked == 3) LinkState.WritesAllowed = false;
            return asked < 4 ? ModalResult::Yes : ModalResult::No;
        }
    } answers;
    for (int i = 0; i < 4; ++i) messages.answerWith(answers);

    WriteParametersToDrive();

    ASSERT_GE(messages.shown().size(), 4u);
    // Checked by kind, so it is certainly the question about the connected drive and not another
    // box that happens to come fourth.
    EXPECT_EQ(messages.shown()[3].kind, platform::MessageKind::DriveConnected);
    EXPECT_TRUE(Shown(messages, QString::fromLatin1(NothingWrittenText)));
    EXPECT_TRUE(Writes().empty());
}

TEST_F(DriveCommands, CompareReadsTheDriveWithoutChangingTheProgramsValues)
{
    const float before = Def("d1-01").ActiveValue();
    // Seven above the program's value, so the drive's value and the program's own cannot be
    // confused in the checks.
    emulator->setRegister(Def("d1-01").Register, static_cast<uint16_t>(before + 7));
    bool overviewShown = false;
    AnswerWindow close(QStringLiteral("PRMVIEW1"), [&](QWidget *dialog) {
        overviewShown = dialog == PRMVIEW1;
        CloseWindow(dialog);
    });

    Run(MainCommand::Compare);

    EXPECT_TRUE(overviewShown);
    EXPECT_EQ(ParameterViewState.OverviewMode, 2);
    EXPECT_EQ(Def("d1-01").ActiveValue(), before);
    // The drive's value is only staged for the comparison, while the active value checked above
    // stays as it was.
    EXPECT_EQ(Def("d1-01").StagedValue, before + 7);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(DriveCommands, InitializeSendsTheChosenKindAndCancelSendsNothing)
{
    // Puts the register in place before the command writes to it.
    emulator->setRegister(0x0103, 0);
    {
        // The block ends the life of this answer before the next one is made; both wait for a
        // window of the same name.
        AnswerWindow cancel(QStringLiteral("INITMODE"), CloseWindow);
        Run(MainCommand::InitializeDrive);
    }
    EXPECT_TRUE(Writes().empty());

    {
        AnswerWindow choose(QStringLiteral("INITMODE"), ChooseSecondInitializeKind);
        Run(MainCommand::InitializeDrive);
    }
    // The comparison with a whole list also shows that the command was sent exactly once, and the
    // store command likewise.
    EXPECT_EQ(emulator->commandWrites(0x0103), (std::vector<uint16_t>{3330}));
    EXPECT_EQ(emulator->commandWrites(kStore), (std::vector<uint16_t>{0}));

}

// Go Online through the communication settings window on Modbus/TCP, station 1
// at the emulated drive.
class GoOnline : public DriveCommands {
protected:
    void SetUp() override
    {
        // The base set-up builds the emulator and connects to it. That link is closed again, as Go
        // Online has to open its own.
        DriveCommands::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        DisconnectDriveLink();
        LinkState.Online = false;
        // The connection is described through the stored settings, as text, and not set in the
        // window. The port is the one the emulator is listening on, so it has to be read after the
        // emulator was started.
        const std::pair<const char *, QString> stored[] = {
            {"MEDIUM", QStringLiteral("1")},
            {"IP_SELECT", QStringLiteral("1")},
            {"IP1", QStringLiteral("127.0.0.1")},
            {"PORT1", QString::number(emulator->tcpPort())},
            {"RESPONSE_DELAY_IP1", QStringLiteral("150")},
            {"TRANSMISSION_DELAY_IP1", QStringLiteral("0")},
        };
        for (const auto &[name, text] : stored)
            TReg(kCommSettingsRegistryPath).WriteString(kCommSettingsSubKey, QLatin1String(name), text);
        // Keeps an automatic scan from adding requests or windows that the tests do not expect.
        // Each test sets the backup option itself.
        ProgramOptions.AutoScanOnConnect = false;
        // "Yes" to the drive-connected question; no project information before a save.
        for (int i = 0; i < 10; ++i) messages.answerWith(answers);
    }
    void TearDown() override
    {
        // Closes what the command opened, before the base class disconnects and the emulator goes.
        CloseCommChannel();
        DriveCommands::TearDown();
    }

    // The settings window, accepted.
    static NamedWindows::Step AcceptSettings()
    {
        return {"Serialsetup", [](QWidget *window) { ClickNamed(window, "OkBtn"); }};
    }

    struct Answers : platform::BoxAnswer {
        ModalResult answerBox(const platform::MessageBoxRequest &box) override
        {
            // Told apart by kind first, then by text. A box that is neither gets the first result
            // it offers, so an unexpected notice does not stop the run.
            if (box.kind == platform::MessageKind::DriveConnected) return ModalResult::Yes;
            return box.text.startsWith(QStringLiteral("Would you like to change or view"))
                       ? ModalResult::No
                       : platform::firstOfferedResult(box.buttons);
        }
    } answers;
    platform::ScriptedFileDialogs dialogs;
};

TEST_F(GoOnline, OpensTheLinkAndIdentifiesTheDrive)
{
    ProgramOptions.BackupOnConnect = false;
    // Cleared so that the number checked at the end must have been read from the drive during this
    // command.
    DriveScanResult.SoftwareNumber = 0;
    NamedWindows windows({AcceptSettings()});

    Run(MainCommand::OLN);

    EXPECT_TRUE(LinkState.Online);
    EXPECT_EQ(windows.answered(), 1u);
    // Searches all the boxes, as the question need not be the first one shown.
    ASSERT_TRUE(std::any_of(messages.shown().begin(), messages.shown().end(), [](const auto &box) {
        return box.kind == platform::MessageKind::DriveConnected &&
               box.text.startsWith(QStringLiteral("Is your Pemtra connected to this computer?"));
    }));
    EXPECT_EQ(DriveScanResult.SoftwareNumber, DriveEmulator::DefaultSoftwareNumber);
    EXPECT_EQ(DriveScanResult.CapacityCode, DriveEmulator::DefaultCapacityCode);
    // With the backup option off, no file may be asked for.
    EXPECT_TRUE(dialogs.shown().empty());
    EXPECT_TRUE(Writes().empty());
}

TEST_F(GoOnline, WithBackupOnConnectYesSavesTheDrivesValuesOfTheScannedDrive)
{
    ProgramOptions.BackupOnConnect = true;
    // Deliberately not the drive's capacity, so that the scan has to change the selection before
    // the backup is made.
    DriveSelection.CapacityCode = 40;
    ParameterDef &accel = Def("C1-01");
    // Two above the default, so a backup holding only default values would not pass.
    const float drivesValue = accel.Default + 2;
    // The register holds the value times its scale as a whole number: with a scale of 10, 12.0 is
    // sent as 120. Rounding to nearest keeps a product such as 119.99999 from being cut to 119.
    emulator->setRegister(accel.Register, static_cast<uint16_t>(std::nearbyint(drivesValue * accel.Scale)));
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name is answered without an extension; the check further down expects the program to
    // have added .PTB.
    dialogs.answer(dir.filePath(QStringLiteral("drive")));
    // The backup question answered Yes.
    NamedWindows windows({AcceptSettings(), {"BackupView", [](QWidget *window) { ClickNamed(window, "CloseB"); }}});

    Run(MainCommand::OLN);

    // Both the settings window and the backup question must have come, or there is no backup worth
    // looking at.
    ASSERT_EQ(windows.answered(), 2u);
    // The scanned drive became the selection before its values were read.
    EXPECT_EQ(DriveSelection.CapacityCode, DriveEmulator::DefaultCapacityCode);
    const QString backup = dir.filePath(QStringLiteral("drive.PTB"));
    ASSERT_TRUE(QFile::exists(backup));
    // Looked up again instead of using the earlier reference, since taking over the scanned drive
    // can rebuild the table.
    Def("C1-01").ActiveValue() = Def("C1-01").Default;
    ASSERT_TRUE(ReadParameterFile(backup, ParameterTable, true));
    // The drive described in the file must be the scanned one, not the capacity 40 that was
    // selected when the command began.
    EXPECT_EQ(FileDriveInfo.CapacityCode, DriveEmulator::DefaultCapacityCode);
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, DriveEmulator::DefaultSoftwareNumber);
    EXPECT_FLOAT_EQ(Def("C1-01").StagedValue, drivesValue);
    // Going online and saving a backup only read from the drive.
    EXPECT_TRUE(Writes().empty());
}

} // namespace
} // namespace pemtra::test
