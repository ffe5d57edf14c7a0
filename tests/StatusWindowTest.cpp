// The status and fault window: its loop against the drive emulator over both
// media (what a pass shows, Stop, Close in mid-pass, the demo, Update, the
// Modbus/TCP keep-alive), and offline, its box, its demo and its ways of closing.

#include "operation/windows/StatusWindow.h"

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "operation/OperationState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "platform/windows/PumpPicture.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/ShownHelp.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

// Both media receive this port number through ConnectDriveLink, so the fixture needs no separate
// set-up for serial and Modbus/TCP.
constexpr int kComPort = 7;

// Holds one register of the emulated drive and the raw 16-bit word it answers with, before the
// window applies any decimals or scaling.
struct DriveWord {
    uint16_t reg;
    uint16_t value;
};

// A running drive in fault with pumps 2 and 3 on, S1 and S3 closed, both
// feedback alarms, and a fault trace at its rated current.
const DriveWord kDriveWords[] = {
    {32, 0x0069},   {65, 3000},  {1538, 30145}, {1537, 1},   {38, 123},  {37, 2301}, {49, 300},
    {1824, 760},    {1825, 755}, {43, 0x05},    {45, 0},     {1830, 96}, {1831, 0},  {128, 7},
    {144, 2},       {145, 9},    {146, 0},      {147, 11},   {1288, 35}, {1488, 1250},
    {130, 1234},    {131, 1000}, {132, 8192},   {134, 2300}, {135, 310}, {136, 55},  {138, 0x03},
    {139, 0x01},
};

// The keypad window's services on the drive line, as far as a polling window
// uses them: showing over the window (the keypad then cycles online) and
// closing it.
struct KeypadStandIn : KeypadLine {
    // Registers itself for exactly its own lifetime. The destructor puts nullptr back so that no
    // later test reaches a destroyed object through the registered pointer, and copying is deleted
    // because the registration holds this object's address.
    KeypadStandIn() { RegisterKeypadLine(this); }
    ~KeypadStandIn() override { RegisterKeypadLine(nullptr); }
    KeypadStandIn(const KeypadStandIn &) = delete;
    KeypadStandIn &operator=(const KeypadStandIn &) = delete;

    void RunKeypadCycle() override {}
    void SetKeypadTimer(bool on) override { timerOn = on; }
    // Counts the calls, so a test can tell a single close from a repeated one, and clears
    // KeypadActive to leave the shared polling state as it is with no keypad showing.
    void CloseKeypad() override
    {
        ++closed;
        PollingState.KeypadActive = false;
    }
    // Takes a snapshot of PollingState.Token at the moment of the call. A test can then prove that
    // the token was already handed over before the keypad was shown, not merely at some time
    // afterwards.
    void ShowKeypadOver(QObject *window) override
    {
        shownOver = window;
        tokenWhenShown = PollingState.Token;
        PollingState.KeypadActive = true;
    }

    QObject *shownOver = nullptr;
    int32_t tokenWhenShown = 0;
    int closed = 0;
    // Starts as true so that a test expecting false passes only if the window really called
    // SetKeypadTimer(false).
    bool timerOn = true;
};

double ShownNumber(const QLabel *label) { return label->text().toDouble(); }

// The demo's generated block as the window shows it.
void ExpectDemoValues(const TStatFault &w)
{
    EXPECT_TRUE(w.RUN->isLit());
    EXPECT_FALSE(w.STOP->isLit());
    EXPECT_TRUE(w.READY->isLit());
    EXPECT_FALSE(w.FAULT->isLit());
    EXPECT_TRUE(w.M1->isLit());
    EXPECT_TRUE(w.M3->isLit());
    EXPECT_TRUE(w.S[0]->isLit());
    EXPECT_FALSE(w.S[1]->isLit());
    EXPECT_FALSE(w.ALARM->isLit());
    EXPECT_EQ(w.Alarm_Description->text(), QStringLiteral("-"));
    for (const platform::PumpPicture *pump : w.PUMP) EXPECT_TRUE(pump->isRunning() && pump->isFlowing());
    // The demo varies its numbers from refresh to refresh, so these are checked as inclusive
    // ranges at the label's own decimals. U02, for example, may show any of the ten values from
    // 31.54 to 31.63.
    EXPECT_GE(ShownNumber(w.U02), 31.54);
    EXPECT_LE(ShownNumber(w.U02), 31.63);
    EXPECT_GE(ShownNumber(w.U03), 12.1);
    EXPECT_LE(ShownNumber(w.U03), 13.0);
    EXPECT_GE(ShownNumber(w.U04), 234.0);
    EXPECT_LE(ShownNumber(w.U04), 243.9);
    EXPECT_EQ(w.SETPOINT->text(), QStringLiteral("76.0"));
    // Feedback varies too, but the label and the gauge must come from the same refresh: the number
    // parsed back from the label has to equal the value of L2, for example 75.8 in both.
    const double feedback = w.FEEDBACK->text().toDouble();
    EXPECT_GE(feedback, 75.0);
    EXPECT_LE(feedback, 76.9);
    EXPECT_DOUBLE_EQ(w.L2->value(), feedback);
    EXPECT_DOUBLE_EQ(w.L1->maximum(), 145.0);
    EXPECT_EQ(w.L1->caption(), SystemUnitsText(1));
}

// ------------------------------------------------------------------ on the emulator

class StatusWindowLink : public ::testing::TestWithParam<LinkMedium> {
protected:
    // The registers are filled before the link is made, so whatever connecting reads already comes
    // from the running, faulted drive. The request log is emptied last, which lets each test count
    // from zero and see only the traffic of the window.
    void SetUp() override
    {
        MapComPortsAway();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        for (const DriveWord &w : kDriveWords) emulator_->setRegister(w.reg, w.value);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
        // A fatal assertion inside a helper ends only that helper, so SetUp has to look for it
        // itself. GoogleTest then skips the test body but still runs TearDown.
        if (HasFatalFailure()) return;
        emulator_->clearRequests();
    }

    // Runs before the fixture's members are destroyed, so the link is taken down while the
    // emulator behind it still exists.
    void TearDown() override { DisconnectDriveLink(); }

    // Counts Modbus function 3 (read holding registers) requests whose register field equals reg.
    // A block read that merely covers reg from another start address is not counted, so callers
    // pass the address a block starts at.
    int ReadsOf(uint16_t reg) const
    {
        int count = 0;
        for (const EmulatorRequest &r : emulator_->requests()) count += r.function == 3 && r.reg == reg;
        return count;
    }
    size_t RequestCount() const { return emulator_->requests().size(); }

    // Members are destroyed in reverse order: the emulator goes first, then the message script,
    // and the settings sandbox last.
    SettingsSandbox settings_;
    platform::ScriptedMessages messages_;
    std::unique_ptr<DriveEmulator> emulator_;
};

// GoogleTest appends this to each test's name, giving for instance
// BothMedia/StatusWindowLink.UpdateReadsTheFaultTraceAgain/Tcp. Such suffixes may hold only
// letters, digits and underscores.
std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, StatusWindowLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

// Follows raw words from the emulator to the labels. Register 1538 holds 30145: the leading 3 is
// the number of decimals and 0145 the full scale, giving 0.145. Register 1824 holds 760 and shows
// as 76.0, and 38 holds 123 and shows as 12.3. U205 is the trace current: 8192 in register 132
// stands for the rated current, so with 1250 in register 1488 it reads 12.5. The second half sets
// the full scale to 0 and expects the gauges to keep their last range.
TEST_P(StatusWindowLink, StartShowsEachBlockReadAndTheGaugesKeepTheirRangeWhileTheFullScaleIsZero)
{
    TStatFault w;
    // The script's steps run while the window is executing, one after the other: each waits for
    // its condition and then performs its action. Variables the lambdas capture by reference must
    // therefore outlive script.exec.
    WindowScript script(QStringLiteral("StatFault"));
    int scalingReads = 0;
    script.then([&] { w.StartB1->click(); })
        .when("the first pass shown", [&] { return w.U205->text() == QStringLiteral("12.5"); },
              [&] {
                  EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Status : ONLINE"));
                  EXPECT_TRUE(PollingState.StatusPolling);
                  EXPECT_FALSE(w.READY->isLit());
                  EXPECT_TRUE(w.RUN->isLit());
                  EXPECT_FALSE(w.STOP->isLit());
                  EXPECT_TRUE(w.FAULT->isLit());
                  EXPECT_FALSE(w.CURRENT_FAULT->isHidden());
                  EXPECT_TRUE(w.M1->isLit());
                  EXPECT_TRUE(w.M3->isLit());
                  // Register 43 holds 0x05, binary 101, so the first and third inputs are lit and
                  // the other five are dark.
                  const std::vector<bool> inputs{true, false, true, false, false, false, false};
                  for (size_t i = 0; i < w.S.size(); ++i) EXPECT_EQ(w.S[i]->isLit(), inputs[i]) << "S" << i + 1;
                  for (const platform::PumpPicture *pump : w.PUMP) EXPECT_TRUE(pump->isRunning() && pump->isFlowing());
                  EXPECT_EQ(w.U02->text(), QStringLiteral("30.00"));
                  EXPECT_EQ(w.U03->text(), QStringLiteral("12.3"));
                  EXPECT_EQ(w.U04->text(), QStringLiteral("230.1"));
                  EXPECT_EQ(w.U203->text(), QStringLiteral("12.34"));
                  EXPECT_EQ(w.U211->text(), QStringLiteral("00000011"));
                  for (const platform::AngularGauge *gauge : {w.L1, w.L2}) {
                      EXPECT_DOUBLE_EQ(gauge->minimum(), 0);
                      EXPECT_DOUBLE_EQ(gauge->maximum(), 0.145);
                      const QList<platform::GaugeSection> sections = gauge->sections();
                      ASSERT_EQ(sections.size(), 3);
                      // The section borders lie at 20, 80 and 100 percent of the full scale: 0.145
                      // times 0.2 is 0.029, and times 0.8 is 0.116.
                      EXPECT_DOUBLE_EQ(sections[0].end, 0.029);
                      EXPECT_DOUBLE_EQ(sections[1].end, 0.116);
                      EXPECT_DOUBLE_EQ(sections[2].end, 0.145);
                      EXPECT_EQ(gauge->caption(), SystemUnitsText(1));
                      // Its scale is numbered, in the decimals of the feedback scaling.
                      EXPECT_EQ(gauge->labelDecimals(), 3);
                      ASSERT_EQ(gauge->tickLabels().size(), 6);
                      EXPECT_EQ(gauge->tickLabels().last().text, QStringLiteral("0.145"));
                  }
                  // The needle values keep the decimals of the setpoint and feedback labels and
                  // are not clamped to the dial, so 76.0 is held although the range ends at 0.145.
                  EXPECT_DOUBLE_EQ(w.L1->value(), 76.0);
                  EXPECT_DOUBLE_EQ(w.L2->value(), 75.5);
                  EXPECT_EQ(w.SETPOINT->text(), QStringLiteral("76.0"));
                  EXPECT_EQ(w.FEEDBACK->text(), QStringLiteral("75.5"));
                  EXPECT_TRUE(w.ALARM->isLit());
                  EXPECT_TRUE(w.ALARM_LED->isLit());
                  EXPECT_EQ(w.Alarm_Description->text(), QStringLiteral("Low Feedback"));
                  EXPECT_EQ(w.PUMP_MODE->text(), QStringLiteral("Auto Mode"));
                  EXPECT_EQ(w.CURRENT_FAULT->text(), QStringLiteral("OC"));
                  EXPECT_EQ(w.CURRENT_FAULT2->text(), QStringLiteral("OC"));
                  EXPECT_EQ(w.FAULT_CUR->text(), QStringLiteral("Overcurrent"));
                  // The fault history words 2, 9, 0 and 11 in registers 144 to 147 become UV1, OH,
                  // None and OL1. Code 0 is an empty entry and has its own text.
                  EXPECT_EQ(w.LAST_FAULT->text(), QStringLiteral("UV1"));
                  EXPECT_EQ(w.FAULT_DES->text(), QStringLiteral("Main circuit undervoltage"));
                  EXPECT_EQ(w.FAULT2ND->text(), QStringLiteral("OH"));
                  EXPECT_EQ(w.FAULT_DES3->text(), QStringLiteral("None"));
                  EXPECT_EQ(w.FAULT4TH->text(), QStringLiteral("OL1"));
                  // The setpoint is changed together with the full scale. When 50.0 appears on L1
                  // later, the pass that read the zero scale was really processed, so an unchanged
                  // range is not just a stale display.
                  emulator_->setRegister(1538, 0);
                  emulator_->setRegister(1824, 500);
                  scalingReads = ReadsOf(1538);
              })
        .when("the status bar shows the loop", [&] { return w.StatusPanel2->text() == QStringLiteral(" STATUS: ACTIVE"); })
        .when("a pass with a full scale of 0 shown", [&] { return ReadsOf(1538) >= scalingReads + 2; },
              [&] {
                  EXPECT_DOUBLE_EQ(w.L1->maximum(), 0.145);
                  EXPECT_DOUBLE_EQ(w.L2->maximum(), 0.145);
                  EXPECT_EQ(w.L1->sections().size(), 3);
                  EXPECT_DOUBLE_EQ(w.L1->value(), 50.0);
                  w.CloseButton->click();
              });
    // Returns once the window has closed. The checks after it look at what must be left behind: no
    // loop, stopped pump pictures, a dark HB lamp and no message box.
    script.exec(w);
    EXPECT_FALSE(PollingLoopRunning());
    EXPECT_FALSE(PollingState.StatusPolling);
    for (const platform::PumpPicture *pump : w.PUMP) EXPECT_FALSE(pump->isRunning() || pump->isFlowing());
    EXPECT_FALSE(w.HB->isLit());
    EXPECT_TRUE(messages_.shown().empty());
}

// Stop and Start are pressed in two situations: with the loop given time to leave, and back to
// back while a read is outstanding. In the second case the start must be remembered and carried
// out after the old loop has left, so two loops never run at once.
TEST_P(StatusWindowLink, StopEndsTheLoopAndStartRunsItAgainAlsoWhenPressedDuringARead)
{
    // Late answers stretch each read, so that a script step can reliably find a request in
    // progress.
    emulator_->setFaults(EmulatorFaults{.lateByMs = 10});
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    size_t requestsAtStop = 0;
    int traceReads = 0;
    script.then([&] { w.StartB1->click(); })
        .when("the first pass read", [&] { return !StatusWindowState.FirstPass && ReadsOf(1288) == 1; },
              [&] {
                  w.StopB1->click();
                  EXPECT_FALSE(PollingState.StatusPolling);
              })
        .when("the loop left", [&] { return !PollingLoopRunning(); },
              [&] {
                  requestsAtStop = RequestCount();
                  for (const platform::PumpPicture *pump : w.PUMP) EXPECT_FALSE(pump->isRunning() || pump->isFlowing());
                  EXPECT_FALSE(w.HB->isLit());
              })
        .when("the status bar shows it off",
              [&] {
                  return w.StatusPanel2->text() ==
                         QStringLiteral(" STATUS: OFF (Click start button to activate real-time status and diagnostics)");
              },
              [&] {
                  // The count taken when the loop left must still hold after the status bar has
                  // changed, which shows that nothing keeps polling in the background.
                  EXPECT_EQ(RequestCount(), requestsAtStop);
                  EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("ONLINE"));
                  w.StartB1->click();
              })
        .when("a read in progress", [&] { return PollingState.StatusPolling && RequestInProgress(); },
              [&] {
                  // The first loop is still on the stack: the second start waits for it to leave.
                  traceReads = ReadsOf(1288);
                  w.StopB1->click();
                  w.StartB1->click();
                  EXPECT_FALSE(PollingState.StatusPolling);
              })
        .when("the trace read by the started loop",
              [&] { return ReadsOf(1288) == traceReads + 1 && PollingState.StatusPolling; },
              [&] { w.CloseButton->click(); });
    script.exec(w);
    EXPECT_FALSE(PollingLoopRunning());
}

// Close in mid-read cannot end the loop at once. It sets StopRequested, and the modal run may
// return only after the loop has left, since the loop works on a window that is about to be
// destroyed.
TEST_P(StatusWindowLink, CloseDuringAPassEndsTheLoopBeforeTheWindowsModalRunReturns)
{
    emulator_->setFaults(EmulatorFaults{.lateByMs = 30});
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    size_t requestsAtClose = 0;
    script.then([&] { w.StartB1->click(); })
        .when("a read in progress", [&] { return PollingState.StatusPolling && RequestInProgress(); },
              [&] {
                  requestsAtClose = RequestCount();
                  w.CloseButton->click();
                  EXPECT_TRUE(StatusWindowState.StopRequested);
              });
    script.exec(w);
    EXPECT_FALSE(PollingLoopRunning());
    EXPECT_FALSE(PollingState.StatusPolling);
    EXPECT_FALSE(w.isVisible());
    // The read in flight may be sent again; no further register is read.
    ASSERT_GT(requestsAtClose, 0u);
    // The last request before the click is at index requestsAtClose - 1: with 5 requests logged,
    // the read in flight is number 4 and later ones start at 5. The assertion above keeps the
    // unsigned subtraction from wrapping when the log is empty.
    const uint16_t lastRead = emulator_->requests()[requestsAtClose - 1].reg;
    for (size_t i = requestsAtClose; i < RequestCount(); ++i) EXPECT_EQ(emulator_->requests()[i].reg, lastRead);
}

TEST_P(StatusWindowLink, DemoStopsTheLoopAndTheFaultLabelsKeepTheLastBlocks)
{
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    size_t requestsAtDemo = 0;
    // Created only once the demo timer is running, hence the pointer and the null test in the
    // later condition. Being declared after the window, it is also destroyed before the timer it
    // watches.
    std::unique_ptr<TickCount> demoTicks;
    script.then([&] { w.StartB1->click(); })
        .when("the faults shown", [&] { return w.FAULT_CUR->text() == QStringLiteral("Overcurrent"); },
              [&] { w.DemoButton->click(); })
        .when("the loop left and the demo runs", [&] { return !PollingLoopRunning() && w.DemoTimer->isActive(); },
              [&] {
                  EXPECT_FALSE(PollingState.StatusPolling);
                  EXPECT_EQ(w.DemoTimer->interval(), 500);
                  requestsAtDemo = RequestCount();
                  demoTicks = std::make_unique<TickCount>(*w.DemoTimer);
              })
        .when("two demo refreshes", [&] { return demoTicks && demoTicks->ticks >= 2; },
              [&] {
                  ExpectDemoValues(w);
                  // These texts come from the polling loop. The demo refreshes the measured values
                  // but leaves the fault labels alone, and sends no request to the drive.
                  EXPECT_EQ(w.FAULT_CUR->text(), QStringLiteral("Overcurrent"));
                  EXPECT_EQ(w.CURRENT_FAULT2->text(), QStringLiteral("OC"));
                  EXPECT_EQ(w.LAST_FAULT->text(), QStringLiteral("UV1"));
                  EXPECT_EQ(RequestCount(), requestsAtDemo);
              })
        .when("the status bar shows the demo",
              [&] { return w.StatusPanel2->text() == QStringLiteral(" STATUS: DEMO RUNNING"); },
              [&] { w.CloseButton->click(); });
    script.exec(w);
    EXPECT_FALSE(w.DemoTimer->isActive());
}

// Update sets FirstPass again, and the running loop then repeats the trace read that it otherwise
// does only after a start. Doubling register 132 from 8192 to 16384 doubles the shown current from
// 12.5 to 25.0.
TEST_P(StatusWindowLink, UpdateReadsTheFaultTraceAgain)
{
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    script.then([&] { w.StartB1->click(); })
        .when("the trace shown", [&] { return w.U205->text() == QStringLiteral("12.5"); },
              [&] {
                  emulator_->setRegister(132, 16384);
                  w.BitBtn1->click();
                  EXPECT_TRUE(StatusWindowState.FirstPass);
                  EXPECT_FALSE(w.UpdateLabel->isHidden());
              })
        .when("the new trace shown", [&] { return w.U205->text() == QStringLiteral("25.0"); })
        .when("the update label hidden", [&] { return w.UpdateLabel->isHidden(); },
              [&] { w.CloseButton->click(); });
    script.exec(w);
    // One read belongs to the start and one to Update; a higher count would mean that ordinary
    // passes read the trace too.
    EXPECT_EQ(ReadsOf(1288), 2);
}

// The keep-alive writes register 1 back with the value it already holds, here 5, using Modbus
// function 6 (write single register). The drive is set to running without a fault for this.
TEST_P(StatusWindowLink, RunningDriveIsKeptAliveOverModbusTcpOnly)
{
    emulator_->setRegister(32, 0x0001);
    emulator_->setRegister(385, 3);
    emulator_->setRegister(1, 0x0005);
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    script.then([&] { w.StartB1->click(); })
        .when("two passes after the first", [&] { return ReadsOf(32) >= 3; }, [&] { w.CloseButton->click(); });
    script.exec(w);
    int keepAliveWrites = 0;
    for (const EmulatorRequest &r : emulator_->requests())
        keepAliveWrites += r.function == 6 && r.reg == 1 && r.value == 5;
    if (GetParam() == LinkMedium::Tcp)
        EXPECT_GE(keepAliveWrites, 2);
    else
        EXPECT_EQ(keepAliveWrites, 0);
}

// A click in mid-pass only records KeypadRequested, because a request is still on the line. At the
// end of the pass the loop sets the token to 2, shows the keypad and clears the request. Stop must
// then close the keypad and switch its timer off as well as end the loop.
TEST_P(StatusWindowLink, DigitalOperatorDuringAPassOpensTheKeypadAtItsEndAndStopClosesIt)
{
    KeypadStandIn keypad;
    ProgramOptions.ShowKeypadWarning = false;
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    script.then([&] { w.StartB1->click(); })
        .when("a read in progress", [&] { return PollingState.StatusPolling && RequestInProgress(); },
              [&] {
                  w.DigitalOperator2->click();
                  EXPECT_TRUE(StatusWindowState.KeypadRequested);
                  EXPECT_EQ(keypad.shownOver, nullptr);
              })
        .when("the keypad shown", [&] { return keypad.shownOver != nullptr; },
              [&] {
                  EXPECT_EQ(keypad.shownOver, &w);
                  EXPECT_EQ(keypad.tokenWhenShown, 2);
                  EXPECT_FALSE(StatusWindowState.KeypadRequested);
                  w.StopB1->click();
                  EXPECT_EQ(keypad.closed, 1);
                  EXPECT_FALSE(keypad.timerOn);
              })
        .when("the loop left", [&] { return !PollingLoopRunning(); }, [&] { w.CloseButton->click(); });
    script.exec(w);
}

// ------------------------------------------------------------------ offline and without a loop

TEST(StatusWindow, OfflineStartShowsTheBoxAndRunsNothing)
{
    platform::ScriptedMessages messages;
    TStatFault w;
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Status : OFFLINE"));
    w.StartB1->click();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Confirmation);
    EXPECT_EQ(messages.last().buttons, platform::ButtonOk);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("You are currently OFFLINE, in order to view status real-time you must first establish "
                             "communication with the unit.\rSelect the \"Go Online\" option from the main window to "
                             "establish communication."));
    EXPECT_FALSE(PollingState.StatusPolling);
    EXPECT_FALSE(PollingLoopRunning());
    EXPECT_TRUE(WaitFor([&] { return w.StatusPanel2->text() == QStringLiteral(" STATUS: OFF"); }));
    EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
    // Update has nothing to read when offline, so it must not show its label, which no pass would
    // hide again.
    w.BitBtn1->click();
    EXPECT_TRUE(w.UpdateLabel->isHidden());
}

TEST(StatusWindow, DemoInAWindowOpenedOfflineNeverFillsTheFaultLabelsAndStopDarkensIt)
{
    AppState.DemoMode = true;
    // Codes 7 and 2 would read OC and UV1 if the demo filled the fault labels. Planting them makes
    // the later check for "-" meaningful, as an empty block could hide the mistake.
    StatusRegisterBlock.FaultCode = 7;
    StatusRegisterBlock.FaultHistory1 = 2;
    TStatFault w;
    w.show();
    TickCount demoTicks(*w.DemoTimer);
    w.DemoButton->click();
    ASSERT_TRUE(WaitFor([&] { return demoTicks.ticks >= 2; }));
    ExpectDemoValues(w);
    for (const QLabel *label : {w.CURRENT_FAULT2, w.FAULT_CUR, w.LAST_FAULT, w.FAULT_DES})
        EXPECT_EQ(label->text(), QStringLiteral("-")) << label->objectName().toStdString();
    EXPECT_TRUE(WaitFor([&] { return w.StatusPanel2->text() == QStringLiteral(" STATUS: DEMO RUNNING"); }));

    w.L1->setValue(120);  // the maximum indicator must go back to 0 too
    // The same menu item that stands for the demo mode ends a running demo. Stopping must reset
    // lamps, pumps, gauges and labels, not just the timer, so that no generated value remains on
    // display.
    w.DemoMode1->trigger();
    EXPECT_FALSE(w.DemoTimer->isActive());
    for (const platform::Led *lamp : {w.READY, w.RUN, w.STOP, w.ALARM, w.ALARM_LED, w.FAULT, w.PRECHARGE_ACTIVE_LED,
                                      w.THURST_BEARING_ACTIVE_LED, w.M1, w.M3, w.S[0]})
        EXPECT_FALSE(lamp->isLit()) << lamp->objectName().toStdString();
    for (const platform::PumpPicture *pump : w.PUMP) EXPECT_FALSE(pump->isRunning() || pump->isFlowing());
    for (const platform::AngularGauge *gauge : {w.L1, w.L2}) {
        EXPECT_DOUBLE_EQ(gauge->value(), 0);
        EXPECT_DOUBLE_EQ(gauge->maximumIndicator(), 0);
    }
    EXPECT_EQ(w.SETPOINT->text(), QStringLiteral("0.0"));
    EXPECT_EQ(w.FEEDBACK->text(), QStringLiteral("0.0"));
    for (const QLabel *label : {w.U02, w.U03, w.U04}) EXPECT_EQ(label->text(), QStringLiteral("0.00"));
    EXPECT_EQ(w.Alarm_Description->text(), QStringLiteral("-"));
    EXPECT_TRUE(WaitFor([&] { return w.StatusPanel2->text() == QStringLiteral(" STATUS: OFF"); }));
}

// Runs the modal window once for each way out. Stopping the loop, the demo and the keypad must
// happen on all of them, while clearing KeypadRequested belongs to the close handler alone.
TEST(StatusWindow, EveryWayOfClosingEndsTheLoopDemoAndKeypadAndTheCloseBoxRunsTheCloseHandler)
{
    struct Case {
        const char *name;
        std::function<void(TStatFault &)> close;
        bool byCloseHandler;
    };
    const Case cases[] = {
        {"Close button", [](TStatFault &w) { w.CloseButton->click(); }, true},
        {"Exit item", [](TStatFault &w) { w.Exit1->trigger(); }, true},
        {"close box", [](TStatFault &w) { w.close(); }, true},
        {"Escape",
         [](TStatFault &w) {
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QCoreApplication::sendEvent(&w, &escape);
         },
         false},
    };
    for (const Case &c : cases) {
        KeypadStandIn keypad;
        TStatFault w;
        // Each round sets the shared state to the opposite of what closing should leave, so that a
        // result from the previous case cannot pass for this one.
        PollingState.KeypadActive = true;
        StatusWindowState.StopRequested = false;
        StatusWindowState.KeypadRequested = true;
        // Must exist before exec, which blocks until the window is closed; the driver acts from
        // inside that modal run.
        AnswerWindow driver(QStringLiteral("StatFault"), [&](QWidget *) {
            w.DemoButton->click();
            c.close(w);
        });
        const int result = w.exec();
        EXPECT_TRUE(driver.acted()) << c.name;
        EXPECT_EQ(result, QDialog::Rejected) << c.name;
        EXPECT_FALSE(w.isVisible()) << c.name;
        EXPECT_TRUE(StatusWindowState.StopRequested) << c.name;
        EXPECT_FALSE(w.DemoTimer->isActive()) << c.name;
        EXPECT_EQ(keypad.closed, 1) << c.name;
        EXPECT_FALSE(keypad.timerOn) << c.name;
        EXPECT_EQ(StatusWindowState.KeypadRequested, !c.byCloseHandler) << c.name;
    }
}

TEST(StatusWindow, DigitalOperatorAsksForThePasswordWhenTheOptionsSaySo)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramOptions.SettingsPassword = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    struct Case {
        const char *name;
        bool passwordForKeypad;
        // Three cases share this field: nullptr means the dialog must not appear, an empty string
        // means it is closed without an entry, and other text is typed and confirmed.
        const char *typed;  // nullptr: no dialog expected
        bool shown;
    };
    const Case cases[] = {
        {"right password", true, "Secret1", true},
        {"dialog cancelled", true, "", false},
        {"no password asked", false, nullptr, true},
    };
    for (const Case &c : cases) {
        KeypadStandIn keypad;
        ProgramOptions.PasswordForKeypad = c.passwordForKeypad;
        PollingState.Token = 1;
        PollingState.KeypadActive = false;
        TStatFault w;
        w.show();
        std::vector<NamedWindows::Step> steps;
        if (c.typed)
            steps.push_back({"PasswordDlg", [&](QWidget *dialog) {
                                 if (*c.typed) {
                                     if (auto *edit = NamedChild<QLineEdit>(dialog, "Password"))
                                         edit->setText(QLatin1String(c.typed));
                                     ClickNamed(dialog, "OkButton");
                                 } else {
                                     CloseWindow(dialog);
                                 }
                             }});
        // With no dialog expected, the list of steps is empty and the deadline 0, so answered()
        // must equal 0. The driver has to be in place before the trigger, because the password
        // dialog blocks until it is answered.
        NamedWindows driver(steps, c.typed ? kWindowDeadlineMs : 0);
        w.DigitalOperator1->trigger();
        EXPECT_EQ(driver.answered(), steps.size()) << c.name;
        EXPECT_EQ(keypad.shownOver, c.shown ? &w : nullptr) << c.name;
        // No loop is running here, so the keypad opens directly from the command. The token goes
        // from 1 to 2 only if it is shown; a cancelled dialog leaves it at 1.
        EXPECT_EQ(PollingState.Token, c.shown ? 2 : 1) << c.name;
    }
}

// The menu check mark is the inverse of ShowKeypadWarning. Both starting states are tried, and one
// click must flip the mark, the button and the menu item together.
TEST(StatusWindow, EnableOperatorShowsTheDigitalOperatorCommands)
{
    for (bool warning : {true, false}) {
        ProgramOptions.ShowKeypadWarning = warning;
        TStatFault w;
        // A widget reports isVisible() only while its window is shown, so without this the button
        // would count as hidden in both cases.
        w.show();
        EXPECT_EQ(w.EnableOperator1->isChecked(), !warning);
        EXPECT_EQ(w.DigitalOperator2->isVisible(), !warning);
        EXPECT_EQ(w.DigitalOperator1->isVisible(), !warning);
        w.EnableOperator1Click();
        EXPECT_EQ(w.EnableOperator1->isChecked(), warning);
        EXPECT_EQ(w.DigitalOperator2->isVisible(), warning);
        EXPECT_EQ(w.DigitalOperator1->isVisible(), warning);
    }
}

TEST(StatusWindow, PagesResetButtonsExportPageAndHelp)
{
    TStatFault w;
    w.show();
    EXPECT_EQ(w.MonitorSelection->currentIndex(), 0);
    QStringList pages;
    for (int i = 0; i < w.MonitorSelection->count(); ++i) pages << w.MonitorSelection->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Status", "I/O Status", "Alarm / Fault", "Export / E-Mail"}));
    w.ExportEMail1->trigger();
    EXPECT_EQ(w.MonitorSelection->currentIndex(), 3);

    // Each button resets its own gauge's maximum indicator.
    for (platform::AngularGauge *gauge : {w.L1, w.L2}) {
        // Rising to 90 and falling to 20 leaves the needle at 20 and the maximum indicator at 90.
        // A reset brings the indicator to the present value, 20, not to 0.
        gauge->setValue(90);
        gauge->setValue(20);
    }
    w.ResetMax1->click();
    EXPECT_DOUBLE_EQ(w.L1->maximumIndicator(), 20);
    EXPECT_DOUBLE_EQ(w.L2->maximumIndicator(), 90);
    w.ResetMax2->click();
    EXPECT_DOUBLE_EQ(w.L2->maximumIndicator(), 20);

    {
        ShownHelp help;
        w.HelpButton->click();
        EXPECT_EQ(help.Topic(), QStringLiteral("Status_and_Diagnostics_Panel"));
    }

    // The report's outputs are in service.
    EXPECT_TRUE(w.Preview->isEnabled());
    EXPECT_TRUE(w.Print->isEnabled());
    EXPECT_TRUE(w.PrintPreview1->isEnabled());
    EXPECT_TRUE(w.Print1->isEnabled());
    EXPECT_TRUE(w.CreateMail->isEnabled());
    // Timer1 runs from the time the window is shown, without a loop or demo, whereas DemoTimer
    // stays off until the demo is started.
    EXPECT_TRUE(w.Timer1->isActive());
    EXPECT_EQ(w.Timer1->interval(), 500);
    EXPECT_FALSE(w.DemoTimer->isActive());
}

} // namespace
} // namespace pemtra::test
