// Go Online on both media with nothing answering, through the program's real
// windows and with the main window's timers running: the settings window
// opens the link, the drive-connected question is answered Yes, the scan's
// "Error Detected" is answered Abort, or Retry and then Abort, and the drive
// selection opens. Until a drive answers, the status strip never claims one:
// no ONLINE, no lamp, no rising quality bar; and the link closes as one on
// which no drive answered. A read whose errors are passed on with Ignore
// claims no drive either.

#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "comm/LinkOpening.h"
#include "comm/ParameterTransfer.h"
#include "comm/TransferSelection.h"
#include "comm/windows/CommWindowPresenters.h"
#include "platform/AppState.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"
#include "platform/windows/ActionBoxes.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RealBoxes.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QLabel>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

constexpr int kComPort = 6;
const QString kStationName = QStringLiteral("PUMP HOUSE");

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

class NoDriveAnswered : public ::testing::TestWithParam<LinkMedium> {
protected:
    void SetUp() override
    {
        ShowRealBoxesOfARunningProgram();
        ProgramOptions.AutoScanOnConnect = false;
        ProgramOptions.BackupOnConnect = false;
        // The heartbeat of an idle link at a test's pace.
        program.form.HeartbeatTimer.setInterval(50);
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        emulator->setFaults(EmulatorFaults{.silent = true});
        std::vector<std::pair<const char *, QString>> stored{{"ADDRESS", QStringLiteral("31")}};
        if (serial()) {
            ASSERT_TRUE(emulator->startSerial());
            MapComPort(kComPort, emulator->serialDevicePath());
            stored.insert(stored.end(), {{"MEDIUM", QStringLiteral("0")},
                                         {"PORT", QString::number(kComPort - 1)},
                                         {"RESPONSE_DELAY2", QStringLiteral("60")},
                                         {"TRANSMISSION_DELAY2", QStringLiteral("0")}});
        } else {
            ASSERT_TRUE(emulator->startTcp());
            stored.insert(stored.end(), {{"MEDIUM", QStringLiteral("1")},
                                         {"IP_SELECT", QStringLiteral("1")},
                                         {"IP1", QStringLiteral("127.0.0.1")},
                                         {"PORT1", QString::number(emulator->tcpPort())},
                                         {"STATION1", kStationName},
                                         {"RESPONSE_DELAY_IP1", QStringLiteral("15")},
                                         {"TRANSMISSION_DELAY_IP1", QStringLiteral("0")}});
        }
        for (const auto &[name, text] : stored)
            TReg(kCommSettingsRegistryPath).WriteString(kCommSettingsSubKey, QLatin1String(name), text);
        WatchTheStrip();
    }
    void TearDown() override
    {
        QObject::disconnect(m_watch);
        CloseCommChannel();
        AppState.AppRunning = false;
        platform::setMessagePresenter({});
        platform::setOwnWindowPresenter({});
    }

    bool serial() const { return GetParam() == LinkMedium::Serial; }
    StatusStripControls &strip() { return program.form.Status; }
    QString noDrivePanel() const
    {
        return serial() ? QStringLiteral(" RS232/485 [1F]: ") + LinkLossText(why) + QLatin1Char(' ')
                        : QStringLiteral(" ") + kStationName + QStringLiteral(": ") + LinkLossText(why);
    }

    // Go Online, answered up to the scan's "Error Detected", whose answers
    // `errorAnswers` give in turn; the drive selection that follows is left.
    void GoOnline(const std::vector<const char *> &errorAnswers)
    {
        std::vector<NamedWindows::Step> steps{
            {QStringLiteral("Serialsetup"), [](QWidget *window) { ClickNamed(window, "OkBtn"); }},
            {QStringLiteral("ConnectedWindow"), [](QWidget *window) { ClickNamed(window, "YesBtn"); }},
        };
        for (const char *button : errorAnswers)
            steps.push_back({QStringLiteral("ERRFORM"), [this, button](QWidget *window) {
                                 // The main window's own ticks go on while the window is up.
                                 const int seen = m_ticks;
                                 EXPECT_TRUE(WaitFor([&] { return m_ticks > seen; }));
                                 ClickNamed(window, button);
                             }});
        steps.push_back({QStringLiteral("CTRLMETH"), [](QWidget *window) { ClickNamed(window, "Cancel"); }});
        NamedWindows windows(std::move(steps));
        EXPECT_TRUE(program.form.RunCommand(MainCommand::OLN));
    }

    // Looks at the strip after each tick of the main window's status timer
    // while the link is open: it names the link and says that no drive
    // answered, with no ONLINE, no lamp and no quality.
    void WatchTheStrip()
    {
        m_watch = QObject::connect(&program.form.Timer2, &QTimer::timeout, [this] {
            if (!LinkState.Online) return;
            ++m_ticks;
            const QString panel = strip().StatusPanel1->text();
            if (panel != noDrivePanel() || !strip().HEARTBEAT->isHidden() || strip().HeartbeatLit ||
                strip().Comm_status_bar->value() != 0 || LinkState.StabilityLevel != 0)
                m_claims << QStringLiteral("%1, lamp %2, bar %3")
                                .arg(panel)
                                .arg(strip().HEARTBEAT->isHidden() ? QStringLiteral("hidden") : QStringLiteral("shown"))
                                .arg(strip().Comm_status_bar->value());
        });
    }

    // The heartbeat's failures close the link, which says why nothing
    // answered; until then the strip claimed no drive and said the same.
    void ExpectClosedAsNoDriveAnswered()
    {
        EventLogLines log;
        ASSERT_TRUE(WaitFor([] { return !LinkState.Online; }, std::chrono::seconds(30)));
        EXPECT_EQ(LinkState.Loss, why);
        EXPECT_EQ(log.lines.count(QStringLiteral("Communication OFFLINE: ") + LinkLossText(why)), 1)
            << log.lines.join('|').toStdString();
        EXPECT_EQ(strip().StatusPanel1->text(), QStringLiteral(" OFFLINE: ") + LinkLossText(why) + QLatin1Char(' '));
        EXPECT_EQ(strip().Comm_status_bar->value(), 0);
        EXPECT_GT(m_ticks, 0);
        EXPECT_TRUE(m_claims.isEmpty()) << m_claims.join('|').toStdString();
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    ProgramTables tables;
    RunningProgram program;
    std::unique_ptr<DriveEmulator> emulator;
    // Why nothing answers, as the strip and the log are to say it.
    LinkLoss why = LinkLoss::NoDriveAnswered;

private:
    QMetaObject::Connection m_watch;
    int m_ticks = 0;
    QStringList m_claims;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, NoDriveAnswered, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

TEST_P(NoDriveAnswered, GoOnlineNeverClaimsADriveWhateverTheErrorWindowIsAnswered)
{
    const struct Case {
        const char *name;
        std::vector<const char *> answers;
    } cases[] = {
        {"Abort", {"AbortB"}},
        {"Retry, then Abort", {"RetryB", "AbortB"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GoOnline(c.answers);
        ASSERT_TRUE(LinkState.Online);
        EXPECT_EQ(DriveScanResult.SoftwareNumber, -1);
        ExpectClosedAsNoDriveAnswered();
    }
}

// Only the serial link's reads offer Ignore.
class NoDriveAnsweredSerial : public NoDriveAnswered {};
INSTANTIATE_TEST_SUITE_P(SerialLink, NoDriveAnsweredSerial, ::testing::Values(LinkMedium::Serial), MediumName);

// The read of a group, each error answered Ignore in the error window: the
// values stay as they were, and the link still claims no drive.
TEST_P(NoDriveAnsweredSerial, ReadErrorsPassedOnWithIgnoreClaimNoDrive)
{
    ProgramOptions.IgnoreCommErrors = false;
    GoOnline({"AbortB"});
    ASSERT_TRUE(LinkState.Online && LinkState.NoDriveAnswer);
    SelectionCriteria criteria;
    criteria.Letters = Chars({'b'});
    criteria.Digits = Chars({'1'});
    const int count = SelectParameters(ParameterTable, TransferOperation::Receive, criteria);
    ASSERT_GT(count, 0);
    std::vector<NamedWindows::Step> steps;
    for (int i = 0; i < count; ++i)
        steps.push_back({QStringLiteral("ERRFORM"), [](QWidget *window) { ClickNamed(window, "Ignore"); }});
    TransferResult result;
    {
        NamedWindows windows(std::move(steps));
        result = ReceiveParameterSet(ParameterTable, criteria.Letters, criteria.Digits, 0);
    }
    EXPECT_TRUE(result.Succeeded);
    EXPECT_EQ(result.Ignored, count);
    EXPECT_EQ(result.Received, 0);
    ExpectClosedAsNoDriveAnswered();
}

// The drive answers every request, but behind a converter that sends each
// one back while "Echo Back Suppression" is unticked no read passes: the
// strip, while the link is open and once it closed, and the event log name
// the converter, not the drive.
TEST_P(NoDriveAnsweredSerial, BehindAnUndeclaredEchoTheConverterIsNamedNotTheDrive)
{
    emulator->setFaults(EmulatorFaults{});
    emulator->setEchoRequests(true);
    why = LinkLoss::EchoUndeclared;
    ASSERT_EQ(LinkLossText(why), QStringLiteral("the line sends back every request: tick Echo Back Suppression"));
    GoOnline({"AbortB"});
    ASSERT_TRUE(LinkState.Online);
    ExpectClosedAsNoDriveAnswered();
}

} // namespace
} // namespace pemtra::test
