// A drive that stops answering, against the drive emulator over both media,
// with the main window's own timers running: while the status window polls,
// while the monitor panel runs, while the keypad cycles and while the link is
// idle. The link goes offline (failures mount, or the station or the port
// goes away) and every window that shows the link says OFFLINE, shows no
// reading, and the event log and the status strip say why. And a link opened
// on which nothing answers is not shown as a drive online.

#include "app/MainForm.h"
#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLine.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveState.h"
#include "operation/OperationState.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "operation/windows/StatusWindow.h"
#include "platform/AppState.h"
#include "platform/ProgramOptions.h"
#include "platform/ProgramStop.h"
#include "platform/Waits.h"
#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/Led.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/PumpPicture.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "tests/DriveTableSandbox.h"
#include "tests/KeypadTestSupport.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"
#include "trend/windows/TrendRecorderWindow.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

namespace pemtra::test {
namespace {

constexpr int kComPort = 9;
// Short, so that failures mount quickly; long enough for an emulator in the
// same event loop to answer on a busy machine.
constexpr int kResponseDelayMs = 60;
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kStopped = QStringLiteral("the drive stopped answering");
const QString kPortGone = QStringLiteral("the port COM9 went away");
// What the event log, the status strip and its hint say of a loss.
QString LostLine(const QString &loss = kStopped) { return QStringLiteral("Communication OFFLINE: ") + loss; }
QString LostPanel(const QString &loss = kStopped) { return QStringLiteral(" OFFLINE: ") + loss + QLatin1Char(' '); }
QString LostHint(const QString &loss = kStopped)
{
    return QStringLiteral("Communication OFFLINE: ") + loss + QStringLiteral(", click here to go ONLINE");
}
const QString kLostLine = LostLine();

// The link is offline and the request it went down under has ended: the
// windows have been told.
bool LinkOfflineTold() { return !LinkState.Online && !RequestInProgress(); }

// An open keypad whose link is offline runs no cycle and no timer of its own
// faster than its display blinks, over two blinks of its warning; the
// program's tick timers rest.
void ExpectTheKeypadWaitsForTheLink(TOPERATOR &k)
{
    TickCount cycles(*k.Timer1);
    TickCount blinks(*k.CommLostTimer);
    // "Warning Communication Lost" blinks in place: the keys stay put.
    const QRect keysAt = k.OFF1->geometry();
    bool keysMoved = false;
    ASSERT_TRUE(WaitFor([&] {
        keysMoved = keysMoved || k.OFF1->geometry() != keysAt;
        return blinks.ticks >= 2;
    }));
    EXPECT_FALSE(keysMoved);
    // Nothing waits, so none of the program's tick timers wakes it.
    EXPECT_TRUE(WaitFor([] {
        const TickTimers &timers = TickTimers::instance();
        return !timers.Delay.isActive() && !timers.DelayTimer2.isActive() && !timers.WatchdogTimer.isActive();
    }));
    EXPECT_EQ(cycles.ticks, 0);
    EXPECT_FALSE(k.Timer1->isActive());
    EXPECT_TRUE(k.LinkWaitTimer->isActive());
    for (const QTimer *timer : k.findChildren<QTimer *>()) {
        if (timer->isActive()) {
            EXPECT_GE(timer->interval(), k.BlinkTimer->interval()) << timer->objectName().toStdString();
        }
    }
}

// How the drive stops answering.
enum class Stop {
    Silent,  // it is there but says nothing: the failures mount until the main window closes the link
    Gone,    // it goes away: the station ends the connection, or the serial port fails
};

using LossCase = std::tuple<LinkMedium, Stop>;

std::string LossName(const ::testing::TestParamInfo<LossCase> &info)
{
    const auto [medium, stop] = info.param;
    return std::string(medium == LinkMedium::Serial ? "Rtu" : "Tcp") + (stop == Stop::Silent ? "Silent" : "Gone");
}

// The main window with its timers running, over a drive on the emulator.
class DriveStopsAnswering : public ::testing::TestWithParam<LossCase>, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        for (auto &row : EthernetStationTable.Rows) row.Host = kLoopback;
        PrepareKeypadMonitors();
        DriveSelection.SoftwareVersionIndex = 6;
        DriveSelection.SoftwareNumber = 30031;
        ProgramOptions.ShowKeypadWarning = false;
        ProgramOptions.PasswordForKeypad = false;
        AppState.AppRunning = true;
        form_ = std::make_unique<TMainForm>();
        // The heartbeat of an idle link at a test's pace; every other timer at its own.
        form_->HeartbeatTimer.setInterval(50);
        ConnectPortStatusEvents();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        SetKeypadCycleRegisters(*emulator_);
        // A running drive, ready.
        const std::pair<uint16_t, uint16_t> words[] = {
            {32, 0x0005}, {0x0041, 4523}, {1538, 11000}, {1537, 1},    {38, 123},    {37, 2301}, {1824, 760},
            {1825, 755},  {43, 0x05},  {421, 0},      {771, 600},   {772, 4600},  {1288, 33}, {1488, 1234},
            {385, 0}};
        for (const auto &[reg, value] : words) emulator_->setRegister(reg, value);
        ConnectDriveLink(*emulator_, medium(), kComPort, kResponseDelayMs, 15);
    }

    void TearDown() override
    {
        keypad_.reset();
        CloseCommChannel();
        DisconnectDriveLink();
        AppState.AppRunning = false;
        form_.reset();
    }

    LinkMedium medium() const { return std::get<0>(GetParam()); }

    void StopTheDrive()
    {
        if (std::get<1>(GetParam()) == Stop::Silent)
            emulator_->setFaults(EmulatorFaults{.silent = true});
        else
            emulator_.reset();
    }

    // A serial device that goes away is named; a drive that is silent, or a
    // station that ends the connection, stopped answering.
    QString loss() const
    {
        return medium() == LinkMedium::Serial && std::get<1>(GetParam()) == Stop::Gone ? kPortGone : kStopped;
    }
    LinkLoss lossKind() const { return loss() == kPortGone ? LinkLoss::PortWentAway : LinkLoss::DriveStoppedAnswering; }

    // What the main window and the event log say once the link is lost.
    void ExpectTheStripAndTheLogSayIt()
    {
        EXPECT_FALSE(LinkState.Online);
        EXPECT_FALSE(LinkState.PortOpen);
        EXPECT_EQ(form_->Status.StatusPanel1->text(), LostPanel(loss()));
        EXPECT_EQ(form_->Status.StatusPanel1->toolTip(), LostHint(loss()));
        EXPECT_EQ(form_->Status.Comm_status_bar->value(), 0);
        EXPECT_TRUE(form_->Status.HEARTBEAT->isHidden());
        EXPECT_EQ(log_.lines.count(LostLine(loss())), 1) << log_.lines.join(QLatin1Char('|')).toStdString();
        // No port is left open behind it, and the serial list says what became of the port in a line or two.
        EXPECT_FALSE(DriveLink::instance().COMM1.isOpen());
        EXPECT_FALSE(DriveLink::instance().IPPORT1.isConnected());
        EXPECT_LE(CommStatusLists.Serial.size(), 2) << CommStatusLists.Serial.join(QLatin1Char('|')).toStdString();
    }

    std::unique_ptr<TMainForm> form_;
    EventLogLines log_;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, DriveStopsAnswering,
                         ::testing::Combine(::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                                            ::testing::Values(Stop::Silent, Stop::Gone)),
                         LossName);

TEST_P(DriveStopsAnswering, TheStatusWindowPollingSaysOfflineAndShowsNoReading)
{
    TStatFault w(form_.get());
    WindowScript script(QStringLiteral("StatFault"));
    script.then([&] { w.StartB1->click(); })
        .when("a pass shown", [&] { return w.U02->text() == QStringLiteral("45.23") && w.RUN->isLit(); },
              [&] {
                  EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Status : ONLINE"));
                  StopTheDrive();
              })
        .when("the link offline", [&] { return LinkOfflineTold(); },
              [&] {
                  // Told at once, not at the next tick of a window's timer.
                  EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Status : OFFLINE"));
                  EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
                  EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: OFF"));
                  for (const QLabel *value : {w.U02, w.U03, w.U04}) EXPECT_EQ(value->text(), NoReadingText);
                  for (const platform::SevenSegmentDisplay *digits : {w.SETPOINT, w.FEEDBACK})
                      EXPECT_EQ(digits->text(), NoReadingText);
                  for (const platform::AngularGauge *gauge : {w.L1, w.L2}) EXPECT_EQ(gauge->value(), gauge->minimum());
                  for (const platform::Led *lamp : {w.RUN, w.STOP, w.READY, w.M1, w.S[0], w.HB})
                      EXPECT_FALSE(lamp->isLit()) << lamp->objectName().toStdString();
                  for (const platform::PumpPicture *pump : w.PUMP) EXPECT_FALSE(pump->isRunning());
                  ExpectTheStripAndTheLogSayIt();
              })
        .when("the loop left", [&] { return !PollingLoopRunning(); }, [&] { w.CloseButton->click(); });
    script.exec(w);
    EXPECT_FALSE(PollingState.StatusPolling);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

TEST_P(DriveStopsAnswering, TheMonitorPanelRunningSaysOfflineAndItsMetersShowNoReading)
{
    TMoni w(form_.get());
    WindowScript script(QStringLiteral("Moni"));
    const auto slot = [&](int n) -> MonitorMeterSlot & { return w.Slots[static_cast<size_t>(n)]; };
    script.then([&] {
              QComboBox *list = slot(1).MonSig;
              list->setCurrentIndex(list->findText(QStringLiteral("Output Frequency")));
              w.Start1->click();
          })
        .when("the frequency shown", [&] { return slot(1).V->text() == QStringLiteral("45.23"); },
              [&] {
                  EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Monitor Panel : ONLINE"));
                  StopTheDrive();
              })
        .when("the link offline", [&] { return LinkOfflineTold(); },
              [&] {
                  EXPECT_EQ(w.windowTitle(), QStringLiteral("Pemtra Monitor Panel : OFFLINE"));
                  EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
                  EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: OFF"));
                  // The needle back at its start, and no number that reads as "the pump stopped".
                  EXPECT_EQ(slot(1).L->value(), 0);
                  for (const platform::AnalogDisplay *display : {slot(1).V, slot(1).VA})
                      EXPECT_EQ(display->text(), NoReadingText);
                  EXPECT_EQ(slot(1).V->shownText(), NoReadingText + QStringLiteral(" Hz"));
                  EXPECT_EQ(slot(1).DIG->text(), NoReadingText);
                  EXPECT_EQ(slot(1).DIGB->value(), 0);
                  EXPECT_EQ(w.PFBV->text(), NoReadingText + QStringLiteral(" %"));
                  ExpectTheStripAndTheLogSayIt();
              })
        .when("the loop left", [&] { return !PollingLoopRunning(); }, [&] { w.CloseButton->click(); });
    script.exec(w);
    EXPECT_FALSE(PollingState.MonitorPolling);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

TEST_P(DriveStopsAnswering, TheKeypadCyclingSaysOfflineAndItsLinesShowNoReading)
{
    keypad_ = std::make_unique<TOPERATOR>(form_.get());
    OPERATOR = keypad_.get();
    TOPERATOR &k = *keypad_;
    k.show();
    ASSERT_TRUE(WaitFor([&] { return k.SIG1->text().contains(QStringLiteral("Hz")) && k.RUNLED->isLit(); }))
        << k.SIG1->text().toStdString();
    EXPECT_EQ(k.windowTitle(), QStringLiteral("Pemtra Keypad : ONLINE"));
    const QString frequencyLine = k.SIG1->text();
    StopTheDrive();
    ASSERT_TRUE(WaitFor([] { return !LinkState.Online; }, std::chrono::seconds(30)));
    EXPECT_EQ(k.windowTitle(), QStringLiteral("Pemtra Keypad : OFFLINE"));
    // The line keeps its signal and unit, with no number.
    EXPECT_EQ(k.SIG1->text(), frequencyLine.left(frequencyLine.indexOf(QLatin1Char(':')) + 2) + NoReadingText +
                                  QStringLiteral(" Hz"));
    for (const platform::Led *lamp : {k.RUNLED, k.STOPLED, k.FWDLED, k.FAULTLED})
        EXPECT_FALSE(lamp->isLit()) << lamp->objectName().toStdString();
    ExpectTheStripAndTheLogSayIt();
    // The cycle stops asking: the display keeps it so while it blinks on.
    ExpectTheKeypadWaitsForTheLink(k);
    EXPECT_EQ(k.windowTitle(), QStringLiteral("Pemtra Keypad : OFFLINE"));
    EXPECT_TRUE(k.SIG1->text().contains(NoReadingText));
    k.close();
}

TEST_P(DriveStopsAnswering, AnIdleLinkIsClosedByItsHeartbeatAndTheStripSaysWhy)
{
    ASSERT_TRUE(WaitFor([&] { return form_->Status.HeartbeatLit && LinkState.StabilityLevel > 0; }));
    EXPECT_EQ(form_->Status.StatusPanel1->text().contains(QStringLiteral("OFFLINE")), false);
    StopTheDrive();
    ASSERT_TRUE(WaitFor([] { return !LinkState.Online; }, std::chrono::seconds(30)));
    ExpectTheStripAndTheLogSayIt();
    EXPECT_EQ(LinkState.Loss, lossKind());
    // Still so at the next status tick, and closing on purpose says nothing of a loss.
    TickCount ticks(form_->Timer2);
    ASSERT_TRUE(WaitFor([&] { return ticks.ticks > 0; }));
    EXPECT_EQ(form_->Status.StatusPanel1->text(), LostPanel(loss()));
    EXPECT_EQ(form_->Status.Comm_status_bar->toolTip(), QStringLiteral("Offline"));
    CloseCommChannel();
    form_->UpdateStatusPanels();
    EXPECT_EQ(form_->Status.StatusPanel1->text(), QStringLiteral(" OFFLINE "));
    EXPECT_EQ(form_->Status.StatusPanel1->toolTip(), QStringLiteral("Communication OFFLINE, click here to go ONLINE"));
}

TEST_P(DriveStopsAnswering, TheTrendRecordersStatusLineTurnsOfflineAtOnce)
{
    TTrender w(form_.get());
    w.show();
    ASSERT_TRUE(WaitFor([&] { return w.StatusPanel1->text() == QStringLiteral("ONLINE"); }));
    StopTheDrive();
    ASSERT_TRUE(WaitFor([] { return !LinkState.Online; }, std::chrono::seconds(30)));
    EXPECT_EQ(w.StatusPanel1->text(), QStringLiteral("OFFLINE"));
    EXPECT_EQ(w.StatusPanel2->text(), QStringLiteral(" STATUS: OFF"));
    w.close();
}

// ------------------------------------------------------- the serial adapter pulled

// The serial device goes away under an open, idle link (the adapter pulled;
// here the far side of the pseudo-terminal ends), with the main window's
// timers running: the link ends at once as a lost link does, and stays quiet.
// With the adapter back, the link opens again.
class SerialAdapterPulled : public ::testing::Test, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        AppState.AppRunning = true;
        form_ = std::make_unique<TMainForm>();
        form_->HeartbeatTimer.setInterval(50);
        CommSettings.NodeAddress = DriveEmulator::DefaultStation;
        CommSettings.Medium = 0;
        CommSettings.PortIndex = kComPort - 1;
        CommSettings.TransmitDelay = 0;
        CommSettings.ResponseDelay = kResponseDelayMs;
        TickTimers::instance().setWatchdogInterval(15);
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        PlugIn();
    }

    void TearDown() override
    {
        keypad_.reset();
        CloseCommChannel();
        AppState.AppRunning = false;
        TickTimers::instance().setWatchdogInterval(25);
        form_.reset();
    }

    // The adapter plugged in: a new device, named as the same port.
    void PlugIn()
    {
        ASSERT_TRUE(emulator_->startSerial());
        MapComPort(kComPort, emulator_->serialDevicePath());
    }

    std::unique_ptr<TMainForm> form_;
    EventLogLines log_;
};

TEST_F(SerialAdapterPulled, ThePortClosesTheLinkEndsAsALostLinkAndOpensAgainWithTheAdapterBack)
{
    const QStringList opened{QStringLiteral("Connecting to Pemtra (COM9)"),
                             QStringLiteral("Successfully connected to Pemtra (COM9)")};
    ASSERT_TRUE(OpenCommChannel());
    ASSERT_EQ(CommStatusLists.Serial, opened);
    ASSERT_TRUE(WaitFor([&] { return form_->Status.HeartbeatLit && LinkState.StabilityLevel > 0; }));

    emulator_->endSerial();
    ASSERT_TRUE(WaitFor([] { return !LinkState.Online; }));
    EXPECT_FALSE(DriveLink::instance().COMM1.isOpen());
    EXPECT_FALSE(LinkState.PortOpen);
    EXPECT_EQ(LinkState.Loss, LinkLoss::PortWentAway);
    EXPECT_EQ(form_->Status.StatusPanel1->text(), LostPanel(kPortGone));
    EXPECT_EQ(form_->Status.StatusPanel1->toolTip(), LostHint(kPortGone));
    EXPECT_TRUE(form_->Status.HEARTBEAT->isHidden());
    EXPECT_EQ(log_.lines.count(LostLine(kPortGone)), 1) << log_.lines.join(QLatin1Char('|')).toStdString();
    // The port's first error and its close, after the opening's lines.
    const QString lines = CommStatusLists.Serial.join(QLatin1Char('|'));
    ASSERT_EQ(CommStatusLists.Serial.size(), opened.size() + 2) << lines.toStdString();
    EXPECT_TRUE(CommStatusLists.Serial[opened.size()].startsWith(QStringLiteral("Error "))) << lines.toStdString();
    EXPECT_EQ(CommStatusLists.Serial.back(), QStringLiteral("Diconnected COM9"));

    // The main window's timers tick on; nothing more is said or tried.
    TickCount ticks(form_->Timer2);
    ASSERT_TRUE(WaitFor([&] { return ticks.ticks >= 2; }));
    EXPECT_EQ(CommStatusLists.Serial.join(QLatin1Char('|')), lines);
    EXPECT_EQ(log_.lines.count(LostLine(kPortGone)), 1);
    EXPECT_EQ(form_->Status.StatusPanel1->text(), LostPanel(kPortGone));
    EXPECT_FALSE(DriveLink::instance().COMM1.isOpen());

    PlugIn();
    ASSERT_TRUE(OpenCommChannel());
    EXPECT_EQ(CommStatusLists.Serial, opened);
    EXPECT_TRUE(LinkState.Online);
    EXPECT_FALSE(LinkState.NoDriveAnswer);
    EXPECT_EQ(LinkState.Loss, LinkLoss::None);
    ASSERT_TRUE(WaitFor([&] { return form_->Status.HeartbeatLit && LinkState.StabilityLevel > 0; }));
    form_->UpdateStatusPanels();
    EXPECT_EQ(form_->Status.StatusPanel1->text(), QStringLiteral(" RS232/485 [1F]: ONLINE "));
    EXPECT_EQ(log_.lines.count(LostLine(kPortGone)), 1);
}

// The keypad is open when the adapter is pulled: it shows the link lost and
// stops asking; once the adapter is back and the link open again, it goes on.
TEST_F(SerialAdapterPulled, AnOpenKeypadStopsAskingAndGoesOnWithTheLinkBack)
{
    PrepareKeypadMonitors();
    // The output frequency its second line shows.
    emulator_->setRegister(0x0041, 4523);
    const QString kFrequency = QStringLiteral("45.23 Hz");
    SetKeypadCycleRegisters(*emulator_);
    ASSERT_TRUE(OpenCommChannel());
    keypad_ = std::make_unique<TOPERATOR>(form_.get());
    OPERATOR = keypad_.get();
    TOPERATOR &k = *keypad_;
    k.show();
    ASSERT_TRUE(WaitFor([&] { return k.SIG1->text().contains(kFrequency); })) << k.SIG1->text().toStdString();

    emulator_->endSerial();
    ASSERT_TRUE(WaitFor([] { return LinkOfflineTold(); }));
    EXPECT_EQ(k.windowTitle(), QStringLiteral("Pemtra Keypad : OFFLINE"));
    EXPECT_TRUE(k.SIG1->text().contains(NoReadingText)) << k.SIG1->text().toStdString();
    EXPECT_TRUE(k.CommLostTimer->isActive());
    ExpectTheKeypadWaitsForTheLink(k);

    PlugIn();
    ASSERT_TRUE(OpenCommChannel());
    EXPECT_TRUE(WaitFor([&] {
        return k.windowTitle() == QStringLiteral("Pemtra Keypad : ONLINE") && k.SIG1->text().contains(kFrequency);
    })) << k.windowTitle().toStdString() << " " << k.SIG1->text().toStdString();
    EXPECT_FALSE(k.LinkWaitTimer->isActive());
    EXPECT_FALSE(k.CommLostTimer->isActive());
    EXPECT_FALSE(k.COMMLOSTLABEL->isVisible());
    k.close();
    EXPECT_FALSE(k.LinkWaitTimer->isActive());
    EXPECT_FALSE(k.Timer1->isActive());
}

// ------------------------------------------------------- nothing answers the opening

constexpr int kStationRow = 3;
const QString kStationName = QStringLiteral("PUMP HOUSE");

class NoDriveAtOpening : public ::testing::TestWithParam<LinkMedium>, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        for (auto &row : EthernetStationTable.Rows) row.Host = kLoopback;
        AppState.AppRunning = true;
        form_ = std::make_unique<TMainForm>();
        form_->Timer2.stop();
        form_->HeartbeatTimer.stop();
        CommSettings.NodeAddress = DriveEmulator::DefaultStation;
        CommSettings.TransmitDelay = 0;
        CommSettings.TransmitDelayIp.fill(0);
        CommSettings.ResponseDelay = kResponseDelayMs;
        CommSettings.ResponseDelayIp.fill(15);
        TickTimers::instance().setWatchdogInterval(15);
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        if (serial()) {
            ASSERT_TRUE(emulator_->startSerial());
            MapComPort(kComPort, emulator_->serialDevicePath());
            CommSettings.Medium = 0;
            CommSettings.PortIndex = kComPort - 1;
        } else {
            ASSERT_TRUE(emulator_->startTcp());
            CommSettings.Medium = 1;
            CommSettings.StationIndex = kStationRow;
            EthernetStationTable.Rows[kStationRow].Name = kStationName;
            EthernetStationTable.Rows[kStationRow].Port = QString::number(emulator_->tcpPort());
        }
        emulator_->setFaults(EmulatorFaults{.silent = true});
    }

    void TearDown() override
    {
        CloseCommChannel();
        AppState.AppRunning = false;
        TickTimers::instance().setWatchdogInterval(25);
        form_.reset();
    }

    bool serial() const { return GetParam() == LinkMedium::Serial; }
    StatusStripControls &strip() { return form_->Status; }
    // One tick of each of the main window's timers, run by the test.
    void Tick()
    {
        FireTimer(form_->HeartbeatTimer);
        form_->HeartbeatTimer.stop();
        FireTimer(form_->Timer2);
    }

    std::unique_ptr<TMainForm> form_;
    EventLogLines log_;
};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, NoDriveAtOpening, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

TEST_P(NoDriveAtOpening, TheStripSaysNoDriveAnsweredUntilOneDoes)
{
    ASSERT_TRUE(OpenCommChannel());
    const QString unable = serial() ? QStringLiteral("Unable to connect to Pemtra (COM9)")
                                    : QStringLiteral("Unable to connect to Pemtra (IP:127.0.0.1:") +
                                          QString::number(emulator_->tcpPort()) + QStringLiteral(")");
    EXPECT_TRUE((serial() ? CommStatusLists.Serial : CommStatusLists.Ethernet).contains(unable));
    // The rule keeps the port open for a later try: the link is online, but no drive is claimed.
    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(LinkState.PortOpen);
    EXPECT_TRUE(LinkState.NoDriveAnswer);
    const QString hint = serial() ? QStringLiteral("Serial Connection RS232/RS485, port open, no drive answered")
                                  : QStringLiteral("IP 127.0.0.1 : ") + QString::number(emulator_->tcpPort()) +
                                        QStringLiteral(", no drive answered");
    for (int tick = 0; tick < 3; ++tick) {
        SCOPED_TRACE(tick);
        Tick();
        EXPECT_EQ(strip().StatusPanel1->text(), serial() ? QStringLiteral(" RS232/485 [1F]: no drive answered ")
                                                         : QStringLiteral(" PUMP HOUSE: no drive answered"));
        EXPECT_EQ(strip().StatusPanel1->toolTip(), hint);
        EXPECT_FALSE(strip().StatusPanel1->text().contains(QStringLiteral("ONLINE")));
        // No lamp lights for a drive that is not there.
        EXPECT_FALSE(strip().HeartbeatLit);
        EXPECT_TRUE(strip().HEARTBEAT->isHidden());
        EXPECT_EQ(strip().Comm_status_bar->value(), 0);
        EXPECT_EQ(strip().Comm_status_bar->toolTip(), QStringLiteral("Communication stability: no drive answered"));
    }

    // A drive answers the heartbeat: now it is online.
    emulator_->clearFaults();
    LinkState.FailedCount = 0;
    Tick();
    EXPECT_FALSE(LinkState.NoDriveAnswer);
    Tick();
    EXPECT_EQ(strip().StatusPanel1->text(),
              serial() ? QStringLiteral(" RS232/485 [1F]: ONLINE ") : QStringLiteral(" PUMP HOUSE"));
    EXPECT_FALSE(strip().HEARTBEAT->isHidden());
    EXPECT_EQ(strip().Comm_status_bar->value(), 2);
}

TEST_P(NoDriveAtOpening, WhenNothingEverAnswersTheLinkClosesAndSaysSo)
{
    ASSERT_TRUE(OpenCommChannel());
    ASSERT_TRUE(LinkState.NoDriveAnswer);
    for (int tick = 0; tick < 40 && LinkState.Online; ++tick) Tick();
    ASSERT_FALSE(LinkState.Online);
    form_->UpdateStatusPanels();
    EXPECT_EQ(LinkState.Loss, LinkLoss::NoDriveAnswered);
    EXPECT_EQ(strip().StatusPanel1->text(), QStringLiteral(" OFFLINE: no drive answered "));
    EXPECT_EQ(strip().StatusPanel1->toolTip(),
              QStringLiteral("Communication OFFLINE: no drive answered, click here to go ONLINE"));
    EXPECT_EQ(log_.lines.count(QStringLiteral("Communication OFFLINE: no drive answered")), 1);
    EXPECT_EQ(log_.lines.count(kLostLine), 0);

    // A new opening forgets it.
    emulator_->clearFaults();
    ASSERT_TRUE(OpenCommChannel());
    form_->UpdateStatusPanels();
    EXPECT_EQ(LinkState.Loss, LinkLoss::None);
    EXPECT_FALSE(LinkState.NoDriveAnswer);
    EXPECT_FALSE(strip().StatusPanel1->text().contains(QStringLiteral("no drive")));
}

} // namespace
} // namespace pemtra::test
