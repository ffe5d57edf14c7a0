// Parameter transmit and receive: the register values, the selection, and the
// sequences on the wire against the drive emulator, through the real serial
// port (a pseudo-terminal) and the real TCP client (127.0.0.1).

#include "comm/CommErrorReport.h"
#include "comm/CommSettingsView.h"
#include "comm/DriveLink.h"
#include "app/InitGlobals.h"
#include "comm/DriveMatchCheck.h"
#include "platform/ProgramEvents.h"
#include "comm/ModbusFrames.h"
#include "comm/ParameterEncoding.h"
#include "comm/ParameterTransfer.h"
#include "comm/RequestLayer.h"
#include "comm/TransferProgress.h"
#include "comm/TransferSelection.h"
#include "comm/TransmitReport.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QSettings>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

// ------------------------------------------------------------------ a small table

// A record of the active selection (control mode 0, software-version index 6)
// that every check passes; tests change one thing at a time.
ParameterDef &AddRecord(const char *number, uint16_t reg, float value, float minimum, float maximum, float scale = 1,
                        uint8_t type = 0)
{
    // Records are numbered from 1, so the count is raised first and then serves as the index. The
    // returned reference points into ParameterTable itself, which lets callers change one property
    // of the stored record in the same statement.
    const int index = ++ParameterTable.Count;
    ParameterDef &def = ParameterTable[index];
    // Clears whatever an earlier table left in this slot, so a flag set by another test can't leak
    // into the new record.
    def = ParameterDef{};
    const QString text = QString::fromLatin1(number);
    def.ListNumber = static_cast<uint16_t>(index);
    // The number text has a fixed layout of letter, digit, dash and number. "P1-03" gives the
    // letter P, the digit 1 and, from position 3 on, "03", which becomes 3. The case of the letter
    // is kept, so "d2-01" belongs to group d.
    def.GroupLetter = text.at(0);
    def.GroupDigit = text.at(1);
    def.Number = static_cast<uint16_t>(text.mid(3).toInt());
    def.Register = reg;
    def.Name = QStringLiteral("Name ") + text;
    def.Unit = QStringLiteral("Hz");
    // Fills each column with the same value. The tests work on column 0, and the staged value
    // starts out equal to it, so a later difference between the two comes from the transfer under
    // test.
    def.Values.fill(value);
    def.StagedValue = value;
    def.Default = value;
    def.Minimum = minimum;
    def.Maximum = maximum;
    def.Scale = scale;
    def.Type = type;
    // Together with the next two lines this makes the record pass the mode, version and enabled
    // rules. Callers switch off one of them to get a record that fails for a single known reason.
    def.ExistsInMode.fill(true);
    def.Versions = AllVersions();
    def.Enabled = true;
    return def;
}

// Options are counted from 1 like the records. The text begins with the code the drive sends, read
// as hexadecimal: "0F User" stands for 15 and "FF Custom" for 255. Just the flag of mode 0 varies;
// the other three modes offer each option.
void AddOption(ParameterDef &def, const char *text, bool availableInMode0)
{
    OptionList &list = def.Options;
    const auto i = static_cast<size_t>(++list.Count);
    list.Items[i] = QString::fromLatin1(text);
    list.ModeFlags[i] = {availableInMode0, true, true, true};
}

int IndexOf(const char *number) { return FindParameterIndex(QString::fromLatin1(number)); }
// Gives access to the live record by its number text, so a test can change or check it in place.
// The number must be one that the current table holds.
ParameterDef &Record(const char *number) { return ParameterTable[IndexOf(number)]; }

// Registers of the small table.
constexpr uint16_t kA101 = 0x0100, kP103 = 0x0602, kB101 = 0x0180, kD201 = 0x0289, kE103 = 0x0302,
                   kE201 = 0x030E, kE202 = 0x030F, kT001 = 0x0700, kC101 = 0x0200, kP923 = 0x0720;
// These three addresses come from the emulator, so the expected sequences and the emulator's own
// behaviour can't drift apart.
constexpr uint16_t kRunState = DriveEmulator::RunStateRegister;
constexpr uint16_t kStore = DriveEmulator::StoreCommandRegister;
constexpr uint16_t kEnter = DriveEmulator::EnterCommandRegister;

// One record per selection rule that a transfer must leave out, around the ones it sends.
void BuildSmallTable()
{
    // The order of these calls is the order expected on the wire, both for the writes of the group
    // pass and for the reads of a receive. Moving a record means changing those expected lists as
    // well.
    AddRecord("A1-01", kA101, 5, 0, 10);
    AddRecord("P1-03", kP103, 145, 1, 36000);
    ParameterDef &b101 = AddRecord("b1-01", kB101, 1, 0, 2, 1, 1);
    AddOption(b101, "00 Operator", true);
    AddOption(b101, "01 Terminals", true);
    // Present in the list but not offered in mode 0, which sets a disabled option apart from an
    // unknown code when values are received.
    AddOption(b101, "02 Serial", false);
    // Covers sign and scale at once: -1.5 times 10 is -15, which goes out as 65536 - 15 = 0xFFF1.
    AddRecord("d2-01", kD201, -1.5f, -100, 100, 10);
    ParameterDef &e103 = AddRecord("E1-03", kE103, 15, 0, 255, 1, 1);
    AddOption(e103, "0F User", true);
    AddOption(e103, "FF Custom", true);
    // After a write of this record the transfer must send the enter command, which is why the
    // expected group pass has kEnter directly behind kE103.
    e103.StoreAfterWrite = true;
    // Goes out as 0.7 times 100 = 70. The exclusion flag matters just for the transmit kind that
    // asks for it; a transmit of everything still sends the record.
    AddRecord("E2-01", kE201, 0.7f, 0, 10, 100).TransferExclusion1 = true;
    AddRecord("E2-02", kE202, 2, 0, 10).TransferExclusion2 = true;
    // This and the next four H1 records each break one rule: skip, access level, mode, version and
    // enabled. The group H1 therefore exists in the table but has nothing to send or receive.
    AddRecord("H1-01", 0x0400, 1, 0, 10).Skip = true;
    AddRecord("H1-02", 0x0401, 1, 0, 10).AccessLevel = 1;
    AddRecord("H1-03", 0x0402, 1, 0, 10).ExistsInMode[0] = false;
    // The tests select version index 6, so a record that starts at index 7 is out of reach by one
    // step.
    AddRecord("H1-04", 0x0403, 1, 0, 10).Versions = VersionsFrom(7);
    AddRecord("H1-05", 0x0404, 1, 0, 10).Enabled = false;
    // A whole-set transmit leaves this record out, while a receive reads it. That is why ten
    // values are received although the group pass writes nine parameters.
    AddRecord("T0-01", kT001, 3, 0, 10);
    // The one record that may still be sent while the motor runs. Its value 10 with scale 10 is
    // written as 100.
    AddRecord("C1-01", kC101, 10, 0, 6000, 10).ChangeableWhileRunning = true;
    AddRecord("P9-23", kP923, 6, 0, 16);
}

// ------------------------------------------------------------------ the wire

struct Wire {
    uint8_t function;
    uint16_t reg;
    uint16_t value;  // the value written; 1 (the count) for a read
    // Lets whole request sequences be compared as vectors with EXPECT_EQ, so order, count and
    // values are checked in one step.
    bool operator==(const Wire &) const = default;
};

// GoogleTest picks this function up by its name and signature when a comparison fails. A write of
// 145 to P1-03 then shows as "write 0x602=145" instead of a dump of bytes.
void PrintTo(const Wire &w, std::ostream *out)
{
    *out << (w.function == 3 ? "read " : "write ") << std::hex << "0x" << w.reg;
    if (w.function == 6) *out << "=" << std::dec << w.value;
}

// Function 3 is the Modbus read of holding registers and function 6 the write of a single
// register. The emulator notes the register count as the value of a read, hence the 1.
Wire Read(uint16_t reg) { return {3, reg, 1}; }
Wire Write(uint16_t reg, uint16_t value) { return {6, reg, value}; }

// Records what the transfers show, in order.
class RecordingProgress : public TransferProgress {
public:
    // The object receives the progress calls for as long as it lives. The destructor sets the
    // receiver to null and doesn't bring back an earlier one, so two of these objects must not
    // overlap.
    RecordingProgress() { SetTransferProgress(this); }
    ~RecordingProgress() override { SetTransferProgress(nullptr); }

    void SetStatusMinMax(uint16_t, uint16_t maximum) override { calls.push_back("max " + std::to_string(maximum)); }
    void SetBar(uint16_t position, const QString &parameter, const QString &value) override
    {
        // Empty texts still leave their separators. The call that resets the bar is recorded as
        // "bar 0  = ", with two spaces before the equals sign.
        calls.push_back("bar " + std::to_string(position) + " " + parameter.toStdString() + " = " + value.toStdString());
    }
    void SetInfo(const QString &text) override { calls.push_back("info " + text.toStdString()); }
    void ShowStatusWindow() override { calls.push_back("show"); }
    void HideStatusWindow() override { calls.push_back("hide"); }

    std::vector<std::string> calls;
};

// Supplies the suffix of the test names, such as ".../Rtu". GoogleTest accepts just letters,
// digits and underscores here, and the names must differ from each other.
std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

constexpr int kComPort = 5;
constexpr int kResponseDelayMs = 150;
constexpr int kWatchdogMs = 15;

void ResetTransferRecords()
{
    ResetProgramRecords(StateReset::BeforeTest);
    // Without this setting transmits would first ask whether the drive values may be changed, and
    // tests that script no answer would meet a question they don't expect. The test of that
    // question turns the setting on itself.
    ProgramOptions.ConfirmDriveChange = false;
}

// A link to the emulator over the medium of the test, with the table the
// test builds in `buildTable` (the small one unless it says otherwise).
class TransferLink : public ::testing::TestWithParam<LinkMedium> {
protected:
    void SetUp() override { Connect(BuildSmallTable); }

    void Connect(const std::function<void()> &buildTable)
    {
        // The order matters. The reset comes first so that it can't undo the selection made below
        // it, the table is built next because the emulator is constructed from it, and the link is
        // opened last because it needs a living emulator.
        ResetTransferRecords();
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
        buildTable();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, kResponseDelayMs, kWatchdogMs);
    }

    void TearDown() override
    {
        // The link is closed while the emulator still exists, because emulator_ is destroyed with
        // the fixture, after this method has returned.
        DisconnectDriveLink();
        ResetTransferRecords();
    }

    static DriveLink &link() { return DriveLink::instance(); }
    bool serial() const { return GetParam() == LinkMedium::Serial; }

    // Gives a copy of the requests the emulator has recorded since the last clearRequests. Resends
    // would appear in it too, so an exact match also proves that nothing was sent twice.
    std::vector<Wire> wire() const
    {
        std::vector<Wire> out;
        for (const EmulatorRequest &r : emulator_->requests()) out.push_back({r.function, r.reg, r.value});
        return out;
    }

    // Runs `action` when the emulator receives the n-th (1-based) write to a
    // parameter register (not the store or enter command), or n-th read.
    void OnNthRequest(uint8_t function, int n, std::function<void()> action)
    {
        // The counter lives on the heap because the handler captures by copy and outlasts this
        // method. Through the shared pointer the handler can raise the count although its own
        // captures are constant.
        auto count = std::make_shared<int>(0);
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                         [=](const EmulatorRequest &r) {
                             // Run-state requests are left out of the count as well, for reads and
                             // writes alike. In a whole-set transmit the 4th counted write is
                             // therefore b1-01: P1-03 alone first, then A1-01, P1-03 and b1-01.
                             if (r.function != function || r.reg == kStore || r.reg == kEnter || r.reg == kRunState)
                                 return;
                             // Equality, not "at least", makes the action run once although the
                             // handler stays connected for the later requests.
                             if (++*count == n) action();
                         });
    }

    // The exception reply to the next write of `reg`.
    void RefuseWritesTo(uint16_t reg)
    {
        // The handler stays connected, so a later write of the same register is refused too until
        // the signal is disconnected. Each fault is set for one request, which lets the writes
        // that follow go through.
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                         [this, reg](const EmulatorRequest &r) {
                             // Exception code 3 is "illegal data value" in Modbus. The fault is
                             // set from within the signal of the write itself, so it hits the
                             // reply to that very write.
                             if (r.function == 6 && r.reg == reg) emulator_->setFaults(EmulatorFaults{.exceptionCode = 3}, 1);
                         });
    }

    // Members are destroyed in reverse order: the emulator goes first and the two sandboxes after
    // it, so it is gone before they end.
    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    std::unique_ptr<DriveEmulator> emulator_;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, TransferLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp), MediumName);

// The group pass of a whole-set transmit with the drive stopped, kind 0.
const std::vector<Wire> kGroupPassWrites{
    Write(kA101, 5),  Write(kP103, 145), Write(kB101, 1),  Write(kD201, 0xFFF1), Write(kE103, 15),
    Write(kEnter, 0), Write(kE201, 70),  Write(kE202, 2),  Write(kC101, 100),    Write(kP923, 6),
};

// Builds the full expected sequence around a group pass. A set transmit reads the run state once
// by itself, so the first read belongs to the whole transfer, the second to the pass that sends
// P1-03 alone and the third to the group pass. Each pass that sent something ends with the store
// command.
std::vector<Wire> WholeSetTransmit(const std::vector<Wire> &groupPass)
{
    std::vector<Wire> expected{Read(kRunState), Read(kRunState), Write(kP103, 145), Write(kStore, 0),
                               Read(kRunState)};
    expected.insert(expected.end(), groupPass.begin(), groupPass.end());
    expected.push_back(Write(kStore, 0));
    return expected;
}

// ------------------------------------------------------------------ whole-set transmit

TEST_P(TransferLink, WriteAllSendsP103FirstEnterAfterStoreAfterWriteAndStoreLast)
{
    // No value of the small table encodes to 0, so each of these registers starts out different
    // from what the transfer will write to it.
    for (uint16_t reg : {kA101, kP103, kB101, kD201, kE103, kE201, kE202, kC101, kP923}) emulator_->setRegister(reg, 0);
    platform::ScriptedMessages messages;
    RecordingProgress progress;
    // Chosen by a drive match check made for this transfer: gone when it ends.
    TransferState.NonKvaOnly = true;
    TransferState.SameVoltageClass = true;

    const TransferResult result = TransmitAllParameters(ParameterTable, 0, TransmitEverything);

    EXPECT_TRUE(result.Succeeded);
    EXPECT_EQ(wire(), WholeSetTransmit(kGroupPassWrites));
    EXPECT_FALSE(TransferState.NonKvaOnly);
    EXPECT_FALSE(TransferState.SameVoltageClass);
    EXPECT_TRUE(messages.shown().empty());
    // The group pass writes nine parameters, and the pass before it has already written P1-03,
    // which makes ten. Store and enter commands are not counted as written values.
    EXPECT_EQ(result.Written, 10);  // P1-03 twice
    EXPECT_EQ(result.Refused + result.NotSent + result.Failed + result.Received + result.Ignored, 0);
    EXPECT_TRUE(LastTransmitReport().NotWritten.empty());
    EXPECT_FALSE(TransferState.Busy);
    // The pass for P1-03 may be empty without a warning, as the running-drive test shows. The flag
    // that controls this warning must be on again afterwards, or a later group transmit would stay
    // silent about an empty page.
    EXPECT_TRUE(TransferState.ReportEmptySelection);
    // The P1-03 pass, then the group pass, each bracketed; the bar counts every parameter.
    const std::vector<std::string> firstPass{"bar 0  = ", "show", "max 1", "info Transferring Data to the Pemtra",
                                             "bar 1 Name P1-03 = 145 Hz", "hide"};
    ASSERT_GE(progress.calls.size(), firstPass.size() + 5);
    EXPECT_EQ(std::vector<std::string>(progress.calls.begin(), progress.calls.begin() + 6), firstPass);
    // The first pass fills positions 0 to 5. The second starts at 6 with the bar reset and the
    // window, so 8 is the maximum, 9 the info text, and the nine parameters take 10 to 18. The
    // fourth of them, d2-01, is therefore at 13.
    EXPECT_EQ(progress.calls[8], "max 9");
    EXPECT_EQ(progress.calls[13], "bar 4 Name d2-01 = -1.5 Hz");
    EXPECT_EQ(progress.calls[18], "bar 9 Name P9-23 = 6 Hz");
    EXPECT_EQ(progress.calls.back(), "hide");
}

TEST_P(TransferLink, KindsLeaveOutTheirExclusionRecords)
{
    struct Case {
        int kind;
        uint16_t leftOut;
    };
    for (const Case c : {Case{TransmitWithoutExclusion1, kE201}, Case{TransmitWithoutExclusion2, kE202}}) {
        SCOPED_TRACE(c.kind);
        // The log must be emptied in each round, because the comparison below covers the complete
        // sequence and not just its end.
        emulator_->clearRequests();
        std::vector<Wire> group;
        // The expected pass is the full one without the single excluded register. The enter
        // command after E1-03 stays, since neither kind touches that record.
        for (const Wire &w : kGroupPassWrites)
            if (w.reg != c.leftOut) group.push_back(w);
        EXPECT_TRUE(TransmitAllParameters(ParameterTable, 0, c.kind).Succeeded);
        EXPECT_EQ(wire(), WholeSetTransmit(group));
    }
}

TEST_P(TransferLink, RunningDriveSendsOnlyWhatMayChangeWhileRunningAndNoStillStores)
{
    // Any check for a running motor reads this register, and 1 means running here.
    emulator_->setRegister(kRunState, 1);
    {
        platform::ScriptedMessages messages;
        messages.answer(ModalResult::Yes);
        EXPECT_TRUE(TransmitAllParameters(ParameterTable, 0, TransmitEverything).Succeeded);
        // The single window is the question about the running motor, asked once for the whole
        // transfer and not again for each pass.
        ASSERT_EQ(messages.shown().size(), 1u);  // no empty-selection warning for the P1-03 pass
        EXPECT_EQ(messages.last().text, QStringLiteral("Motor is running, proceed transmitting only enabled parameters?"));
        EXPECT_EQ(messages.last().icon, MessageIcon::Confirmation);
        // P1-03 can't be changed while running, so its pass reads the run state, finds nothing to
        // send and leaves out its store command. The group pass then sends C1-01 alone, followed
        // by its own store command.
        EXPECT_EQ(wire(), (std::vector<Wire>{Read(kRunState), Read(kRunState), Read(kRunState), Write(kC101, 100),
                                             Write(kStore, 0)}));
    }
    emulator_->clearRequests();
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::No);
    const TransferResult declined = TransmitAllParameters(ParameterTable, 0, TransmitEverything);
    EXPECT_FALSE(declined.Succeeded);
    EXPECT_EQ(declined.Written, 0);
    // Declining ends the transfer before either pass starts, hence the single read. The store
    // command is still sent, although no value was written.
    EXPECT_EQ(wire(), (std::vector<Wire>{Read(kRunState), Write(kStore, 0)}));
    // The early exit has to restore both flags just as a completed transfer does, or the next
    // transfer would start from a wrong state.
    EXPECT_FALSE(TransferState.Busy);
    EXPECT_TRUE(TransferState.ReportEmptySelection);
}

// The abort comes from inside the emulator's signal, so it always falls between the sending of
// b1-01 and the handling of its reply. The 4th counted write is the third of the group pass
// because P1-03 has already gone out once.
TEST_P(TransferLink, AbortInTheMiddleOfATransmitStillSendsTheStoreCommand)
{
    RecordingProgress progress;
    // The user aborts while the third parameter of the group pass is on its way.
    OnNthRequest(6, 4, [] { TransferAborted = true; });

    const TransferResult result = TransmitAllParameters(ParameterTable, 0, TransmitEverything);

    std::vector<Wire> expected{Read(kRunState),  Read(kRunState),  Write(kP103, 145), Write(kStore, 0),
                               Read(kRunState),  Write(kA101, 5),  Write(kP103, 145), Write(kB101, 1),
                               Write(kStore, 0)};
    EXPECT_EQ(wire(), expected);
    // The transfer leaves the flag set when it ends. A caller that wants to transfer again has to
    // clear it first, as other tests here do.
    EXPECT_TRUE(TransferAborted);
    EXPECT_FALSE(result.Succeeded);
    // The four are P1-03, A1-01, P1-03 again and b1-01. An abort isn't a communication failure, so
    // the failure count stays at 0 although the transfer as a whole did not succeed.
    EXPECT_EQ(result.Written, 4);  // b1-01 was on its way when the user aborted
    EXPECT_EQ(result.Failed, 0);
    EXPECT_FALSE(TransferState.Busy);
    EXPECT_EQ(progress.calls.back(), "hide");
}

TEST_P(TransferLink, RefusedWriteAnsweredIgnoreIsListedAndNotCountedAsWritten)
{
    enum class Answer { Script, Option };
    for (const Answer answer : {Answer::Script, Answer::Option}) {
        SCOPED_TRACE(answer == Answer::Script ? "Ignore in the window" : "option Ignore parameter communication errors");
        emulator_->clearRequests();
        // Set back to 0 so that the check after the transfer can tell a refused value from a
        // written one, in both rounds.
        emulator_->setRegister(kD201, 0);
        platform::ScriptedMessages messages;
        // With the option on, the error window doesn't appear and the refused write is passed over
        // as if Ignore had been chosen. The other round gets the same effect from the scripted
        // answer.
        ProgramOptions.IgnoreCommErrors = answer == Answer::Option;
        if (answer == Answer::Script) messages.answer(ModalResult::Ignore);
        RefuseWritesTo(kD201);

        const TransferResult result = TransmitAllParameters(ParameterTable, 0, TransmitEverything);
        // Removes the handler that RefuseWritesTo connected. Without this the second round would
        // run with two of them and set the fault twice.
        QObject::disconnect(emulator_.get(), &DriveEmulator::requestReceived, nullptr, nullptr);

        // An ignored refusal still counts as success. Callers that need to know whether each value
        // arrived have to look at the refused count or the report.
        EXPECT_TRUE(result.Succeeded);
        EXPECT_EQ(wire(), WholeSetTransmit(kGroupPassWrites));  // refused at once, no resend
        EXPECT_EQ(emulator_->registerValue(kD201), 0);
        EXPECT_EQ(result.Written, 9);
        EXPECT_EQ(result.Refused, 1);
        const TransmitReportRecord &report = LastTransmitReport();
        ASSERT_EQ(report.NotWritten.size(), 1u);
        EXPECT_EQ(report.NotWritten[0].NumberText, QStringLiteral("d2-01"));
        EXPECT_EQ(report.NotWritten[0].Reason, NotWrittenReason::Refused);
        // Told once, at the very end.
        const size_t boxes = answer == Answer::Script ? 2u : 1u;
        // The scripted round shows the error window and then the closing list. With the option on,
        // just the closing list appears.
        ASSERT_EQ(messages.shown().size(), boxes);
        EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
        EXPECT_EQ(messages.last().text, QStringLiteral("These parameter values were not written to the Pemtra:\r"
                                                       "d2-01 Name d2-01 (refused by the Pemtra)"));
    }
}

TEST_P(TransferLink, FailedWriteSendsTheStoreCommandAndEndsTheTransfer)
{
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Abort);
    // The refused b1-01 is the third write of the group pass, so the records after it show whether
    // the transfer really stops there.
    RefuseWritesTo(kB101);

    const TransferResult result = TransmitAllParameters(ParameterTable, 0, TransmitEverything);

    const std::vector<Wire> expected{Read(kRunState), Read(kRunState),  Write(kP103, 145), Write(kStore, 0),
                                     Read(kRunState), Write(kA101, 5),   Write(kP103, 145), Write(kB101, 1),
                                     Write(kStore, 0)};
    EXPECT_EQ(wire(), expected);
    EXPECT_TRUE(TransferAborted);
    EXPECT_FALSE(result.Succeeded);
    // P1-03, A1-01 and P1-03 again were written before b1-01 was refused. The records behind b1-01
    // are simply not reached, and they don't count as not sent.
    EXPECT_EQ(result.Written, 3);
    EXPECT_EQ(result.Failed, 1);
    EXPECT_EQ(result.NotSent, 0);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().kind, platform::MessageKind::CommError);
}

TEST_P(TransferLink, NothingIsWrittenToADeviceNotConfirmedAsTheDrive)
{
    // Simulates a connected device whose identity was not confirmed. The link itself works, so the
    // reads below still get their answers.
    LinkState.WritesAllowed = false;
    platform::ScriptedMessages messages;
    struct Case {
        const char *what;
        std::function<TransferResult()> transmit;
    };
    const std::vector<Case> cases{
        {"whole set", [] { return TransmitAllParameters(ParameterTable, 0, TransmitEverything); }},
        {"group",
         [] { return TransmitParameterSet(ParameterTable, Chars({'E'}), Chars({'2'}), 1, 2, 0, false, false, true); }},
        {"single", [] { return TransmitSingleParameter(ParameterTable, IndexOf("d2-01"), 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        emulator_->clearRequests();
        // A flag left over from an earlier round would stop the next transfer for the wrong
        // reason.
        TransferAborted = false;
        const TransferResult result = c.transmit();
        EXPECT_FALSE(result.Succeeded);
        // The refusal counts once per transfer, not per parameter: the whole set and the group
        // also give 1, although they hold several records.
        EXPECT_EQ(result.NotSent, 1);
        EXPECT_EQ(result.Written + result.Refused + result.Failed, 0);
        // The store command is a write too, so this loop also proves that it is held back, unlike
        // after an abort or a failed write.
        for (const Wire &w : wire()) EXPECT_EQ(w.function, 3) << "only the run state is read";
        EXPECT_FALSE(TransferState.Busy);
    }

    // Reading from it is allowed.
    emulator_->clearRequests();
    TransferAborted = false;
    const TransferResult received = ReceiveAllParameters(ParameterTable, 0);
    EXPECT_TRUE(received.Succeeded);
    EXPECT_EQ(received.Received, 10);
}

TEST_P(TransferLink, P923AboveEightIsLoweredForNewerSoftwareAndStays)
{
    struct Case {
        int versionIndex;
        float value;
        float sent;
    };
    // Index 6 lowers 10 to 8, and index 5 leaves 10 alone. The third case is the edge: 8.4 stays
    // 8.4 in the table although it lies above 8, and the register gets 8 because the value is
    // rounded when it is encoded.
    for (const Case c : {Case{6, 10, 8}, Case{5, 10, 10}, Case{6, 8.4f, 8.4f}}) {
        SCOPED_TRACE(c.versionIndex);
        DriveSelection.SoftwareVersionIndex = c.versionIndex;
        Record("P9-23").Values[0] = c.value;
        EXPECT_TRUE(TransmitAllParameters(ParameterTable, 0, TransmitEverything).Succeeded);
        // The check reads the program's own table, so the lowered value must remain there after
        // the transfer and not just appear on the wire.
        EXPECT_FLOAT_EQ(Record("P9-23").Values[0], c.sent);
        EXPECT_EQ(emulator_->registerValue(kP923), static_cast<uint16_t>(RoundHalfEven(c.sent)));
    }
}

// ------------------------------------------------------------------ selective transmits

TEST_P(TransferLink, GroupTransmitAsksFirstAndReportsAnEmptyGroupOnlyOnItsOwn)
{
    ProgramOptions.ConfirmDriveChange = true;
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Cancel);
    // Cancel must take effect before anything reaches the wire, so not even the run state has been
    // read.
    EXPECT_FALSE(TransmitParameterSet(ParameterTable, Chars({'H'}), Chars({'1'}), 1, 99, 0, false, false, true).Succeeded);
    EXPECT_TRUE(emulator_->requests().empty());
    EXPECT_EQ(messages.last().text, QStringLiteral("Change drive parameter values?"));

    // H1 holds only records that may not be sent.
    messages.clear();
    messages.answer(ModalResult::Yes);
    EXPECT_TRUE(TransmitParameterSet(ParameterTable, Chars({'H'}), Chars({'1'}), 1, 99, 0, false, false, true).Succeeded);
    // The last argument asks for the store command, yet none is sent, because no parameter was
    // written.
    EXPECT_EQ(wire(), std::vector<Wire>{Read(kRunState)});
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.last().text, QStringLiteral("This page contains no active parameters."));

    messages.clear();
    TransferState.ReportEmptySelection = false;
    messages.answer(ModalResult::Yes);
    // An empty group counts as success with or without the warning. The one window left is the
    // question answered above.
    EXPECT_TRUE(TransmitParameterSet(ParameterTable, Chars({'H'}), Chars({'1'}), 1, 99, 0, false, false, true).Succeeded);
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_P(TransferLink, GroupTransmitSendsTheEnterCommandAfterStoreAfterWriteParameters)
{
    // The number range 1 to 2 applies to both groups, so E1-03 drops out and with it the enter
    // command. The last argument is true and brings the store command at the end.
    EXPECT_TRUE(TransmitParameterSet(ParameterTable, Chars({'E'}), Chars({'1', '2'}), 1, 2, 0, false, false, true).Succeeded);
    EXPECT_EQ(wire(), (std::vector<Wire>{Read(kRunState), Write(kE201, 70), Write(kE202, 2), Write(kStore, 0)}));

    emulator_->clearRequests();
    // Here the last argument is false, so the sequence ends with the enter command that E1-03
    // itself requires.
    EXPECT_TRUE(TransmitParameterSet(ParameterTable, Chars({'E'}), Chars({'1'}), 3, 3, 0, false, false, false).Succeeded);
    EXPECT_EQ(wire(), (std::vector<Wire>{Read(kRunState), Write(kE103, 15), Write(kEnter, 0)}));
}

TEST_P(TransferLink, SingleTransmitWritesTheValueAndTheStoreCommand)
{
    RecordingProgress progress;
    const TransferResult result = TransmitSingleParameter(ParameterTable, IndexOf("d2-01"), 0);
    EXPECT_TRUE(result.Succeeded);
    EXPECT_EQ(result.Written, 1);
    EXPECT_EQ(wire(), (std::vector<Wire>{Read(kRunState), Write(kD201, 0xFFF1), Write(kStore, 0)}));
    EXPECT_EQ(progress.calls, (std::vector<std::string>{"bar 0  = ", "show", "max 1",
                                                        "info Transferring Data to the Pemtra",
                                                        "bar 1 Name d2-01 = -1.5 Hz", "hide"}));

    // Aborted before its write: nothing was sent, so nothing is stored.
    emulator_->clearRequests();
    TransferAborted = true;
    // The flag doesn't prevent the read of the run state; the transfer stops just before the
    // write. With no value sent, the store command is left out too.
    EXPECT_FALSE(TransmitSingleParameter(ParameterTable, IndexOf("d2-01"), 0).Succeeded);
    EXPECT_EQ(wire(), std::vector<Wire>{Read(kRunState)});
    TransferAborted = false;

    // A parameter that cannot be sent now says why.
    emulator_->clearRequests();
    platform::ScriptedMessages messages;
    // A parameter that isn't active is explained in a window and still reported as success, so the
    // result alone doesn't tell that a write took place.
    EXPECT_TRUE(TransmitSingleParameter(ParameterTable, IndexOf("H1-05"), 0).Succeeded);
    EXPECT_EQ(messages.last().text, QStringLiteral("This parameter is currently not active"));
    emulator_->setRegister(kRunState, 1);
    EXPECT_TRUE(TransmitSingleParameter(ParameterTable, IndexOf("d2-01"), 0).Succeeded);
    EXPECT_EQ(messages.last().text, QStringLiteral("This parameter cannot be changed during running"));
    // One read for each of the two calls above, and no write or store command from either.
    EXPECT_EQ(wire(), (std::vector<Wire>{Read(kRunState), Read(kRunState)}));
}

TEST_P(TransferLink, SingleTransmitThatFailsStillSendsTheStoreCommand)
{
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Abort);
    RefuseWritesTo(kD201);
    const TransferResult result = TransmitSingleParameter(ParameterTable, IndexOf("d2-01"), 0);
    EXPECT_FALSE(result.Succeeded);
    EXPECT_EQ(result.Failed, 1);
    // Unlike the abort before the write, the value did go out here and was refused, and that is
    // enough for the store command to follow.
    EXPECT_EQ(wire(), (std::vector<Wire>{Read(kRunState), Write(kD201, 0xFFF1), Write(kStore, 0)}));
    EXPECT_TRUE(TransferAborted);
}

// ------------------------------------------------------------------ receive

TEST_P(TransferLink, ReadAllReadsEveryActiveRegisterAndAppliesTheSet)
{
    // The registers get values that differ from the table, so each check below proves that the
    // received value was applied. 0xFFEC is -20, and with scale 10 that gives -2.0; 123 with scale
    // 100 gives 1.23.
    emulator_->setRegister(kA101, 7);
    emulator_->setRegister(kD201, 0xFFEC);  // -2.0
    emulator_->setRegister(kE201, 123);     // 1.23
    emulator_->setRegister(kT001, 9);
    emulator_->setRegister(kE202, 4);       // excluded from transmits, not from receives
    platform::ScriptedMessages messages;
    RecordingProgress progress;

    const TransferResult result = ReceiveAndApplyAllParameters(0);

    EXPECT_TRUE(result.Succeeded);
    EXPECT_EQ(result.Received, 10);
    EXPECT_EQ(result.Written + result.Refused + result.NotSent + result.Ignored + result.Failed, 0);
    // A receive doesn't ask for the run state and sends no commands. The reads follow the table
    // order and leave out the five H1 records.
    EXPECT_EQ(wire(), (std::vector<Wire>{Read(kA101), Read(kP103), Read(kB101), Read(kD201), Read(kE103), Read(kE201),
                                         Read(kE202), Read(kT001), Read(kC101), Read(kP923)}));
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FLOAT_EQ(Record("A1-01").Values[0], 7);
    EXPECT_FLOAT_EQ(Record("d2-01").Values[0], -2);
    EXPECT_FLOAT_EQ(Record("E2-01").Values[0], 1.23f);
    EXPECT_FLOAT_EQ(Record("E2-02").Values[0], 4);
    EXPECT_FLOAT_EQ(Record("T0-01").Values[0], 9);
    EXPECT_FLOAT_EQ(Record("H1-01").Values[0], 1);  // skipped records keep their values
    EXPECT_TRUE(TransferState.ValuesApplied);
    EXPECT_FALSE(TransferState.Busy);
    EXPECT_EQ(progress.calls[3], "info Receiving Data from the Pemtra");
    // The progress calls open in the same order as for a transmit: bar reset, window, maximum,
    // info text. The maximum of 10 equals the number of registers read.
    EXPECT_EQ(progress.calls[2], "max 10");
}

TEST_P(TransferLink, AbortedOrFailedReceiveLeavesTheProgramsValues)
{
    emulator_->setRegister(kA101, 7);
    emulator_->setRegister(kP103, 200);
    emulator_->setRegister(kB101, 0);
    // The abort comes during the read of P1-03, the second register. That read still completes and
    // counts, but b1-01 is no longer requested.
    OnNthRequest(3, 2, [] { TransferAborted = true; });
    const TransferResult aborted = ReceiveAndApplyAllParameters(0);
    EXPECT_FALSE(aborted.Succeeded);
    EXPECT_EQ(aborted.Received, 2);
    EXPECT_EQ(aborted.Failed, 0);
    EXPECT_EQ(emulator_->requests().size(), 2u);
    // Received values are staged first and reach the program's columns after a complete receive.
    // A1-01 had already delivered 7, yet the table must still hold 5, or the set would mix old and
    // new values.
    EXPECT_FLOAT_EQ(Record("A1-01").Values[0], 5);
    EXPECT_FLOAT_EQ(Record("P1-03").Values[0], 145);
    EXPECT_FALSE(TransferState.ValuesApplied);
    EXPECT_FALSE(TransferState.Busy);
    QObject::disconnect(emulator_.get(), &DriveEmulator::requestReceived, nullptr, nullptr);

    // A read that fails for good.
    emulator_->clearRequests();
    TransferAborted = false;
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Abort);
    // Exception code 2 is "illegal data address" in Modbus. It hits the first read, so nothing at
    // all has been received when the transfer ends.
    emulator_->setFaults(EmulatorFaults{.exceptionCode = 2});
    const TransferResult failed = ReceiveAndApplyAllParameters(0);
    EXPECT_FALSE(failed.Succeeded);
    EXPECT_EQ(failed.Received, 0);
    EXPECT_EQ(failed.Failed, 1);
    EXPECT_TRUE(TransferAborted);
    EXPECT_FLOAT_EQ(Record("A1-01").Values[0], 5);
    EXPECT_FALSE(TransferState.ValuesApplied);
}

TEST_P(TransferLink, IgnoredReadKeepsTheProgramsValueOfThatParameter)
{
    if (!serial()) GTEST_SKIP() << "only the serial link offers Ignore for a read";
    emulator_->setRegister(kA101, 7);
    emulator_->setRegister(kP103, 200);
    // The staged value is within the limits of P1-03, so no range check would catch it. An ignored
    // read has to stage the program's own 145 again, or applying the set would bring in the stale
    // 999.
    Record("P1-03").StagedValue = 999;  // left over from an earlier, failed receive
    ProgramOptions.IgnoreCommErrors = true;
    // The second read is P1-03. The emulator then leaves five requests unanswered, which covers
    // this read and its repeats; the nine other parameters must still be received.
    OnNthRequest(3, 2, [this] { emulator_->setFaults(EmulatorFaults{.silent = true}, 5); });

    const TransferResult result = ReceiveAndApplyAllParameters(0);
    EXPECT_TRUE(result.Succeeded);
    EXPECT_EQ(result.Ignored, 1);
    EXPECT_EQ(result.Received, 9);
    EXPECT_FLOAT_EQ(Record("A1-01").Values[0], 7);
    EXPECT_FLOAT_EQ(Record("P1-03").Values[0], 145);
}

// ------------------------------------------------------------------ the built-in table

TEST_P(TransferLink, BuiltInTableRoundTrip)
{
    // SetUp has already connected with the small table. The link is taken down before Connect
    // replaces the emulator, because the new one has to be built from the built-in table.
    TearDown();
    Connect([] {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
        // Connect made its reset before it called this function, so the setting is fixed once more
        // after the startup build.
        ProgramOptions.ConfirmDriveChange = false;
    });
    // Rebuilds the list of expected reads with the same selection rule the receive uses. The
    // digits start at 0, since groups such as T0 are received as well.
    SelectionCriteria all;
    all.Letters = AllGroupLetters();
    all.Digits = CharRange('0', '9');
    std::vector<Wire> reads;
    for (int i = 1; i <= ParameterTable.Count; ++i)
        if (IsSelectedForTransfer(ParameterTable[i], TransferOperation::Receive, all))
            reads.push_back(Read(ParameterTable[i].Register));
    // Guards the comparison below: if the table build or the selection returned nearly nothing,
    // two short lists could match and the test would prove little.
    ASSERT_GT(reads.size(), 250u);
    platform::ScriptedMessages messages;

    EXPECT_TRUE(ReceiveAndApplyAllParameters(0).Succeeded);
    EXPECT_EQ(wire(), reads);
    EXPECT_TRUE(messages.shown().empty());

    emulator_->clearRequests();
    EXPECT_TRUE(TransmitAllParameters(ParameterTable, 0, TransmitEverything).Succeeded);
    const std::vector<Wire> sent = wire();
    // Positions 0 and 1 are the run-state reads, so the write of P1-03 on its own must be at
    // position 2.
    EXPECT_EQ(sent.at(2), Write(0x0602, EncodeParameterValue(FindParameterIndex(QStringLiteral("P1-03")), 0)));
    EXPECT_EQ(sent.back(), Write(kStore, 0));
    for (const Wire &w : sent) {
        if (w.function != 6 || w.reg == kStore || w.reg == kEnter) continue;
        // Searches the table for the record behind a register and gives 0 if there is none, which
        // is never a valid index. The existence check keeps records outside the current selection
        // from being taken for the one that was sent.
        const int index = [&] {
            for (int i = 1; i <= ParameterTable.Count; ++i)
                if (ParameterTable[i].Register == w.reg && ParameterExists(ParameterTable[i])) return i;
            return 0;
        }();
        ASSERT_GT(index, 0);
        EXPECT_EQ(w.value, EncodeParameterValue(index, 0)) << ParameterTable[index].NumberText().toStdString();
    }
    EXPECT_TRUE(LastTransmitReport().NotWritten.empty());
}

// ------------------------------------------------------------------ register values

struct EncodeCase {
    uint8_t type;
    float scale;
    float minimum;
    float value;
    uint16_t raw;
};

TEST(ParameterEncoding, EncodesValueTimesScaleRoundedHalfToEvenWithTwosComplement)
{
    // Traced rows: -1.5 x 10 = -15 gives 0xFFF1, and -29 gives 0xFFE3. Exact halves go to the even
    // neighbour: 2.5 to 2, 3.5 to 4. The rows with 0.35 and -0.05 depend on a product in single
    // precision, which is exactly 3.5 and -0.5; in double precision they would lie just beside the
    // half and give 3 and -1. Type 3 encodes to 0 whatever the value.
    const EncodeCase cases[] = {
        {0, 10, -100, -1.5f, 0xFFF1},   {0, 1, -10, -1, 0xFFFF},        {0, 1, -40000, -32768, 0x8000},
        {0, 1, 0, 32767, 0x7FFF},       {0, 1, 0, 40000, 40000},        {0, 100, 0, 0.7f, 70},
        {0, 1000, 0, 1.005f, 1005},     {0, 10, 0, 0.25f, 2},           {0, 10, 0, 0.35f, 4},
        {0, 1, 0, 2.5f, 2},             {0, 1, 0, 3.5f, 4},             {0, 1, -10, -2.5f, 0xFFFE},
        {0, 10, -10, -0.05f, 0},        {0, 100, -10, -0.29f, 0xFFE3},  {1, 1, 0, 15, 15},
        {2, 1, 0, 7, 7},                {3, 1, 0, 7, 0},
    };
    for (const EncodeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " scale " << c.scale << " value " << c.value);
        ParameterDef def;
        def.Type = c.type;
        def.Scale = c.scale;
        def.Minimum = c.minimum;
        EXPECT_EQ(EncodeRawValue(def, c.value), c.raw);
    }
}

TEST(ParameterEncoding, WordsFrom0x8000AreNegativeOnlyWhereTheMinimumIsBelowZero)
{
    // The same word means different things: 0xFFF1 is -1.5 with a minimum of -100, but 65521 / 10
    // = 6552.1 with a minimum of 0. The size of the minimum plays no part: with -1 the word 0x8000
    // still becomes -32768, far below the limit. Range checks are a separate step.
    const EncodeCase cases[] = {
        {0, 10, -100, -1.5f, 0xFFF1}, {0, 10, 0, 6552.1f, 0xFFF1}, {0, 1, -1, -32768, 0x8000},
        {0, 1, 0, 32768, 0x8000},     {0, 1, -1, 32767, 0x7FFF},   {0, 100, -1, -0.01f, 0xFFFF},
    };
    for (const EncodeCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "minimum " << c.minimum << " raw " << c.raw);
        ParameterDef def;
        def.Scale = c.scale;
        def.Minimum = c.minimum;
        EXPECT_FLOAT_EQ(DecodeRawValue(def, c.raw), c.value);
        // For signed records, decoding and encoding must be exact inverses, so a value that was
        // received and is sent back leaves the register unchanged.
        if (c.minimum < 0) {
            EXPECT_EQ(EncodeRawValue(def, DecodeRawValue(def, c.raw)), c.raw);
        }
    }
}

TEST(ParameterEncoding, FormatsByScaleWithAPointAndAtMostTenCharacters)
{
    struct Case {
        float value;
        float scale;
        const char *text;
    };
    // The scale sets the decimals: 10 gives one, 100 two, 1000 three, 10000 four. The scale 3
    // isn't a power of ten and gives none. "123456.500" just fits into ten characters, while
    // "1234567.000" would need eleven and loses its last digit.
    const Case cases[] = {
        {-1.5f, 10, "-1.5"},      {0.7f, 100, "0.70"},        {-0.05f, 100, "-0.05"},  {1.23456f, 10000, "1.2346"},
        {12.5f, 1000, "12.500"},  {5, 1, "5"},                {2.5f, 1, "2"},          {3.5f, 1, "4"},
        {7.6f, 3, "8"},           {36000, 1000, "36000.000"}, {123456.5f, 1000, "123456.500"},
        {1234567, 1000, "1234567.00"},
    };
    for (const Case &c : cases) EXPECT_EQ(FormatValueByScale(c.value, c.scale), QString::fromLatin1(c.text)) << c.value;
}

// ------------------------------------------------------------------ received values

class ReceivedValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These tests hand register words straight to the decoder, so they need the table and the
        // selection but neither a link nor an emulator.
        ResetTransferRecords();
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
        BuildSmallTable();
    }
    void TearDown() override { ResetTransferRecords(); }

    DriveTableSandbox tables_;
    platform::ScriptedMessages messages_;
};

TEST_F(ReceivedValues, OutOfRangeValuesAreReportedAndKeepTheProgramsValueWhenLimitsAreVerified)
{
    struct Case {
        bool verify;
        uint16_t raw;
        float staged;
        const char *message;  // nullptr: none
    };
    // The scale is 10 and the limits are -100 and 100. The word 1000 is exactly 100 and passes,
    // 1001 is 100.1 and fails, and 0xFC17 is -1001, so -100.1 fails at the lower end. With the
    // check switched off, 100.1 is staged as it is.
    const Case cases[] = {
        {true, 0xFFF1, -1.5f, nullptr},
        {true, 1000, 100, nullptr},  // the maximum itself
        {true, 1001, -1.5f, "Parameter Setting out of range: d2-001 Name d2-01\rParameter skipped."},
        {true, 0xFC17, -1.5f, "Parameter Setting out of range: d2-001  Name d2-01\rParameter skipped."},
        {false, 1001, 100.1f, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        messages_.clear();
        test::ProgramEventCount beeps(&ProgramEvents::beep);
        ProgramOptions.VerifyLimitsOnRead = c.verify;
        DecodeReceivedValue(IndexOf("d2-01"), c.raw, 0);
        // The staged value isn't reset between the cases. After the second case it is 100, yet the
        // third expects -1.5, so a rejected word must put the program's value back and not merely
        // leave the staged one alone.
        EXPECT_FLOAT_EQ(Record("d2-01").StagedValue, c.staged);
        if (c.message) {
            ASSERT_EQ(messages_.shown().size(), 1u);
            EXPECT_EQ(messages_.last().text, QString::fromLatin1(c.message));
            EXPECT_EQ(messages_.last().icon, MessageIcon::Warning);
            // Each rejected value gives one beep along with its one window.
            EXPECT_EQ(beeps.count, 1);
        } else {
            EXPECT_TRUE(messages_.shown().empty());
        }
    }
}

TEST_F(ReceivedValues, ListCodesNeedAnOptionAvailableInTheColumn)
{
    struct Case {
        uint16_t raw;
        float staged;
        std::vector<QString> messages;
    };
    // Code 2 is in the list but not offered in mode 0, so the user is told twice: that the option
    // is disabled and that the parameter is skipped. Code 9 isn't in the list at all and gives the
    // second message alone.
    const Case cases[] = {
        {1, 1, {}},
        {0, 0, {}},
        {2, 1,
         {QStringLiteral("PARAMETER SETTING DISABLED: b1-01 Name b1-01"),
          QStringLiteral("Unknown Parameter Setting: b1-01 Name b1-01\rParameter skipped.")}},
        {9, 1, {QStringLiteral("Unknown Parameter Setting: b1-01 Name b1-01\rParameter skipped.")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.raw);
        messages_.clear();
        // The case before it may have staged 0, so the starting value is set again.
        Record("b1-01").StagedValue = 1;
        DecodeReceivedValue(IndexOf("b1-01"), c.raw, 0);
        EXPECT_FLOAT_EQ(Record("b1-01").StagedValue, c.staged);
        std::vector<QString> shown;
        for (const auto &m : messages_.shown()) shown.push_back(m.text);
        EXPECT_EQ(shown, c.messages);
    }
    // Hexadecimal codes.
    DecodeReceivedValue(IndexOf("E1-03"), 0xFF, 0);
    // The option text "FF Custom" matches the received 0xFF, and the staged number is its plain
    // value 255.
    EXPECT_FLOAT_EQ(Record("E1-03").StagedValue, 255);
}

TEST_F(ReceivedValues, AScaleOfZeroStopsTheTransfer)
{
    // Decoding divides by the scale, so a scale of 0 makes the record unusable. It is treated as a
    // defect of the table: the whole transfer is aborted and the staged value stays as it was.
    Record("A1-01").Scale = 0;
    Record("A1-01").StagedValue = 5;
    DecodeReceivedValue(IndexOf("A1-01"), 3, 0);
    EXPECT_TRUE(TransferAborted);
    EXPECT_FLOAT_EQ(Record("A1-01").StagedValue, 5);
    EXPECT_EQ(messages_.last().text, QStringLiteral("Parameter table entry error! A1-01 Name A1-01"));
}

// ------------------------------------------------------------------ selection

TEST(TransferSelection, EachRuleAppliesToItsOperations)
{
    DriveTableSandbox tables;
    ResetTransferRecords();
    DriveSelection.SoftwareVersionIndex = 6;
    struct Case {
        const char *what;
        std::function<void(ParameterDef &, SelectionCriteria &)> change;
        // The expected answers for a set transmit, a single transmit and a receive, in this order.
        bool set, single, receive;
    };
    // The rows show which rules each operation ignores. A single transmit ignores group, number
    // range and exclusions. A receive respects the group letter and digit but ignores the number
    // range, a running drive and the exclusions. Enabled, mode, version, skip and access level
    // apply to all three operations.
    const std::vector<Case> cases{
        {"nothing", [](ParameterDef &, SelectionCriteria &) {}, true, true, true},
        {"other letter", [](ParameterDef &d, SelectionCriteria &) { d.GroupLetter = QLatin1Char('B'); }, false, true, false},
        {"other digit", [](ParameterDef &d, SelectionCriteria &) { d.GroupDigit = QLatin1Char('0'); }, false, true, false},
        {"number above", [](ParameterDef &d, SelectionCriteria &) { d.Number = 10; }, false, true, true},
        {"disabled", [](ParameterDef &d, SelectionCriteria &) { d.Enabled = false; }, false, false, false},
        {"not in mode", [](ParameterDef &d, SelectionCriteria &) { d.ExistsInMode[2] = false; }, false, false, false},
        {"other mode", [](ParameterDef &d, SelectionCriteria &) { d.ExistsInMode[0] = false; }, true, true, true},
        {"running", [](ParameterDef &, SelectionCriteria &c) { c.DriveRunning = true; }, false, false, true},
        {"running, changeable",
         [](ParameterDef &d, SelectionCriteria &c) {
             c.DriveRunning = true;
             d.ChangeableWhileRunning = true;
         },
         true, true, true},
        {"version", [](ParameterDef &d, SelectionCriteria &) { d.Versions.reset(6); }, false, false, false},
        {"version index 256", [](ParameterDef &, SelectionCriteria &) { DriveSelection.SoftwareVersionIndex = 256; },
         false, false, false},
        {"skip", [](ParameterDef &d, SelectionCriteria &) { d.Skip = true; }, false, false, false},
        {"access 1", [](ParameterDef &d, SelectionCriteria &) { d.AccessLevel = 1; }, false, false, false},
        {"access 1, advanced",
         [](ParameterDef &d, SelectionCriteria &) {
             d.AccessLevel = 1;
             AppState.AdvancedAccess = true;
         },
         true, true, true},
        {"access -1", [](ParameterDef &d, SelectionCriteria &) { d.AccessLevel = -1; }, false, false, false},
        {"exclusion 1", [](ParameterDef &d, SelectionCriteria &) { d.TransferExclusion1 = true; }, true, true, true},
        {"exclusion 1, excluded",
         [](ParameterDef &d, SelectionCriteria &c) {
             d.TransferExclusion1 = true;
             c.ExcludeFirst = true;
         },
         false, true, true},
        {"exclusion 2, excluded",
         [](ParameterDef &d, SelectionCriteria &c) {
             d.TransferExclusion2 = true;
             c.ExcludeSecond = true;
         },
         false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Some cases change these global records instead of the definition, so both go back to
        // their starting values before each case.
        DriveSelection.SoftwareVersionIndex = 6;
        AppState.AdvancedAccess = false;
        ParameterDef def;
        def.GroupLetter = QLatin1Char('A');
        def.GroupDigit = QLatin1Char('1');
        def.Number = 5;
        def.Enabled = true;
        def.ExistsInMode.fill(true);
        def.Versions = AllVersions();
        SelectionCriteria criteria;
        criteria.Letters = Chars({'A'});
        criteria.Digits = CharRange('1', '9');
        criteria.MinNumber = 1;
        criteria.MaxNumber = 9;
        // Column 2 decides which mode flag counts. That is why clearing ExistsInMode[2] excludes
        // the record, while clearing ExistsInMode[0] makes no difference.
        criteria.Column = 2;
        c.change(def, criteria);
        EXPECT_EQ(IsSelectedForTransfer(def, TransferOperation::SetTransmit, criteria), c.set);
        EXPECT_EQ(IsSelectedForTransfer(def, TransferOperation::SingleTransmit, criteria), c.single);
        EXPECT_EQ(IsSelectedForTransfer(def, TransferOperation::Receive, criteria), c.receive);
    }
    // This test has no fixture to clean up after it, so the global values are put back here for
    // the tests that follow.
    DriveSelection.SoftwareVersionIndex = 6;
    AppState.AdvancedAccess = false;
}

// ------------------------------------------------------------------ drive match check

TEST(DriveMatchCheck, ComparesTheScannedDriveAndSetsTheCapacityFiltersOnlyForItsTransfer)
{
    struct Case {
        const char *what;
        bool scanned;
        int32_t software;
        int32_t capacity;
        // Answers for the windows in the order they appear. The list stays empty for cases in
        // which the check refuses with a plain message or shows nothing.
        std::vector<ModalResult> answers;
        bool result;
        size_t boxes;
        bool nonKva;       // while the check's transfer runs
        bool sameVoltage;
    };
    // The selection is global, so it is kept here and written back as the last step of the test.
    DriveSelectionRecord saved = DriveSelection;
    DriveSelection.SoftwareNumber = 30040;
    DriveSelection.CapacityCode = 34;
    // The selected drive is software 30040 with capacity 34. Software 30041 may be accepted by the
    // user, while 30035 and 30070 are refused without a choice. Another capacity leads to two
    // questions, and both must be answered Yes before a filter is set; capacity 40 also sets the
    // voltage-class filter, capacity 5 doesn't.
    const std::vector<Case> cases{
        {"same drive", true, 30040, 34, {}, true, 0, false, false},
        {"scan failed", false, -1, -1, {}, false, 0, false, false},
        {"older software", true, 30035, 34, {}, false, 1, false, false},
        {"unknown software", true, 30070, 34, {}, false, 1, false, false},
        {"newer software, No", true, 30041, 34, {ModalResult::No}, false, 1, false, false},
        {"newer software, Yes", true, 30041, 34, {ModalResult::Yes}, true, 1, false, false},
        {"same class", true, 30040, 40, {ModalResult::Yes, ModalResult::Yes}, true, 2, true, true},
        {"other class", true, 30040, 5, {ModalResult::Yes, ModalResult::Yes}, true, 2, true, false},
        {"model refused", true, 30040, 40, {ModalResult::Abort}, false, 1, false, false},
        {"second question refused", true, 30040, 40, {ModalResult::Yes, ModalResult::Abort}, false, 2, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ResetTransferRecords();
        DriveSelection.SoftwareNumber = 30040;
        DriveSelection.CapacityCode = 34;
        platform::ScriptedMessages messages;
        for (ModalResult answer : c.answers) messages.answer(answer);
        {
            // The scope's own identification is tested against the emulator with the drive selection.
            const bool matches = c.scanned && CheckScannedDriveMatchesSelection(c.software, c.capacity);
            // Stands in for the end of a transfer. The filters must hold while this block runs and
            // be gone after it, which the two checks behind the block confirm.
            const auto scopeEnd = qScopeGuard([] { ClearCapacityFilters(); });
            EXPECT_EQ(matches, c.result);
            EXPECT_EQ(messages.shown().size(), c.boxes);
            EXPECT_EQ(TransferState.NonKvaOnly, c.nonKva);
            EXPECT_EQ(TransferState.SameVoltageClass, c.sameVoltage);
        }
        EXPECT_FALSE(TransferState.NonKvaOnly);
        EXPECT_FALSE(TransferState.SameVoltageClass);
    }
    ResetTransferRecords();
    DriveSelection = saved;
}

TEST(DriveMatchCheck, WithoutAScanTheCheckRefuses)
{
    ResetTransferRecords();
    // After the reset there is no scan result to compare with, and the check must then answer no
    // instead of assuming a match.
    EXPECT_FALSE(CheckDriveMatchesSelection());
}

TEST(TransferProgressState, BarIsPercentOfTheMaximumAndWaitsForOne)
{
    TransferProgressState state;
    // Without a maximum there is nothing to take a percentage of. The call is turned down and its
    // texts are not stored either.
    EXPECT_FALSE(state.SetBar(1, QStringLiteral("x"), QStringLiteral("y")));
    EXPECT_TRUE(state.ParameterText.isEmpty());
    // The minimum of 5 has no influence on the result: position 1 of 3 is 33 percent, 2 of 3 is 67
    // and 3 of 3 is 100.
    state.SetStatusMinMax(5, 3);
    std::vector<int> percents;
    for (uint16_t position = 1; position <= 3; ++position) {
        EXPECT_TRUE(state.SetBar(position, QStringLiteral("p"), QStringLiteral("v")));
        percents.push_back(state.Percent);
    }
    EXPECT_EQ(percents, (std::vector<int>{33, 67, 100}));
    // Percentages round exact halves to the even number like the register values do, so 12.5
    // becomes 12 and 37.5 becomes 38.
    EXPECT_EQ(ProgressPercent(1, 8), 12);  // 12.5, half to even
    EXPECT_EQ(ProgressPercent(3, 8), 38);  // 37.5
}

TEST(TransmitReport, LongListsAreCutAndCounted)
{
    TransmitReportRecord report;
    ParameterDef def;
    def.GroupLetter = QLatin1Char('A');
    def.GroupDigit = QLatin1Char('1');
    def.Name = QStringLiteral("N");
    for (uint16_t n = 1; n <= 5; ++n) {
        def.Number = n;
        // The fifth entry has another reason but lies beyond the limit of three, so it appears
        // just as part of the count.
        report.NotWritten.push_back({n, def.NumberText(), def.Name, n == 5 ? NotWrittenReason::Skipped
                                                                           : NotWrittenReason::NotEntered});
    }
    // Five entries with a limit of 3 give three lines and "and 2 more.": the rest is counted, not
    // silently dropped. The lines are separated by a carriage return alone.
    EXPECT_EQ(NotWrittenMessage(report, 3), QStringLiteral("These parameter values were not written to the Pemtra:\r"
                                                           "A1-01 N (not entered by the Pemtra)\r"
                                                           "A1-02 N (not entered by the Pemtra)\r"
                                                           "A1-03 N (not entered by the Pemtra)\r"
                                                           "and 2 more."));
}

} // namespace
} // namespace pemtra::test
