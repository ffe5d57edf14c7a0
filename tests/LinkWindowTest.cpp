// "Communications Setup" with the real link behind it: Test opens the link
// with what the window shows and its status lists tell the identity found;
// Cancel closes the link. Against the drive emulator on a pseudo-terminal and
// on 127.0.0.1 only; every station address of the window points there.

#include "comm/CommErrorReport.h"
#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommSettingsView.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/Reg.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <gtest/gtest.h>

#include <memory>

namespace pemtra::test {
namespace {

// The tests here drive the settings window against an emulated drive, from stored settings to the
// bytes the drive receives. SetUp starts the emulator and writes its addresses into the sandboxed
// settings, ShowWindow picks the tab and opens the window, and a test then clicks a button and
// compares three views of the result: the global LinkState, the texts in the window and the
// requests the emulator recorded. The link objects and timers are program-wide singletons, so
// TearDown has to put them back before the next test runs.
constexpr int kComPort = 3;

void Store(const QString &name, const QString &text)
{
    TReg(kCommSettingsRegistryPath).WriteString(kCommSettingsSubKey, name, text);
}

QStringList Lines(const QListWidget *list)
{
    QStringList lines;
    for (int i = 0; i < list->count(); ++i) lines << list->item(i)->text();
    return lines;
}

class LinkWindow : public ::testing::Test {
protected:
    // The drive tables are built once for all tests here, before the first SetUp, because the
    // emulator is constructed from ParameterTable. A program stop during the build becomes an
    // exception instead of ending the test run.
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        ASSERT_TRUE(emulator_->startSerial());
        ASSERT_TRUE(emulator_->startTcp());
        // Gives COM3 the path of the emulator's pseudo-terminal, so opening that port number
        // reaches the emulator and no real device.
        MapComPort(kComPort, emulator_->serialDevicePath());
        // What the window loads when it is shown: COM3, station 2 at the emulator.
        Store(QStringLiteral("PORT"), QString::number(kComPort - 1));
        Store(QStringLiteral("IP"), QStringLiteral("127.0.0.1"));
        for (int row = 1; row <= EthernetStationTableRecord::StationCount; ++row)
            Store(QStringLiteral("IP%1").arg(row), QStringLiteral("127.0.0.1"));
        Store(QStringLiteral("STATION2"), QStringLiteral("WELL 2"));
        // The port is taken from the running emulator, so startTcp has to come before this line.
        Store(QStringLiteral("PORT2"), QString::number(emulator_->tcpPort()));
        // Selects row 2, whose name, port and delays are the entries ending in 2. That is why the
        // Ethernet test expects "WELL 2" and the emulator's port.
        Store(QStringLiteral("IP_SELECT"), QStringLiteral("2"));
        Store(QStringLiteral("RESPONSE_DELAY2"), QStringLiteral("150"));
        Store(QStringLiteral("TRANSMISSION_DELAY2"), QStringLiteral("0"));
        Store(QStringLiteral("TRANSMISSION_DELAY_IP2"), QStringLiteral("0"));
    }

    void TearDown() override
    {
        // The window goes first, while the channel and the emulator still exist. The channel is
        // closed next, and the watchdog timer is stopped and given its interval of 25 again, since
        // it outlives the test.
        window_.reset();
        CloseCommChannel();
        TickTimers::instance().WatchdogTimer.stop();
        TickTimers::instance().setWatchdogInterval(25);
    }


    void ShowWindow(int medium)
    {
        // Must be stored before the window is shown, as the window takes its tab from it: 0 gives
        // the serial tab, 1 the Ethernet tab.
        Store(QStringLiteral("MEDIUM"), QString::number(medium));
        window_ = std::make_unique<TSerialsetup>();
        window_->show();
        window_->activateWindow();
        ASSERT_TRUE(WaitFor([&] { return window_->isVisible() && window_->isActiveWindow(); }));
        QCoreApplication::processEvents();
    }

    template <typename T>
    T *Child(const char *name) const
    {
        // A missing child is reported with EXPECT because ASSERT returns without a value and
        // cannot be used in a function that returns a pointer.
        T *found = window_->findChild<T *>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Members are destroyed in reverse order, so the sandbox, declared first, outlasts the
    // emulator and the window.
    SettingsSandbox settings_;
    std::unique_ptr<DriveEmulator> emulator_;
    std::unique_ptr<TSerialsetup> window_;
};

TEST_F(LinkWindow, TestOnTheSerialTabOpensTheComPortOfTheWindowAndShowsTheIdentity)
{
    ShowWindow(0);
    platform::ScriptedMessages messages;

    Child<QPushButton>("TestCom")->click();

    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(LinkState.WritesAllowed);
    EXPECT_EQ(Child<QProgressBar>("PBAR1")->value(), 100);
    const QStringList lines = Lines(Child<QListWidget>("ListStatusSer"));
    ASSERT_GE(lines.size(), 2);
    // Counted from the end, so lines already in the list do not matter. The stored PORT is
    // zero-based: 2 is shown as COM3.
    EXPECT_EQ(lines[lines.size() - 2], QStringLiteral("Connecting to Pemtra (COM3)"));
    EXPECT_EQ(lines.last(), QStringLiteral("Successfully connected to Pemtra (COM3)"));
    // The identity read, then the test's ten status reads.
    ASSERT_EQ(emulator_->requests().size(), 11u);
    EXPECT_EQ(emulator_->requests()[0].reg, kSoftwareNumberRegister);
    EXPECT_TRUE(messages.shown().empty());

    Child<QPushButton>("CANCEL")->click();
    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(DriveLink::instance().COMM1.isOpen());
}

TEST_F(LinkWindow, TestOnTheEthernetTabConnectsToTheCheckedStation)
{
    ShowWindow(1);
    platform::ScriptedMessages messages;

    Child<QPushButton>("TestCom")->click();

    EXPECT_TRUE(LinkState.Online);
    EXPECT_EQ(Child<QProgressBar>("PBAR1")->value(), 100);
    // The port differs from run to run, so the expected ending is built from the emulator's own.
    const QString where = QStringLiteral(" (IP:127.0.0.1:%1)").arg(emulator_->tcpPort());
    const QStringList lines = Lines(Child<QListWidget>("ListStatus"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("Connecting to WELL 2") + where);
    EXPECT_EQ(lines.last(), QStringLiteral("Successfully Connected to Pemtra") + where);
    ASSERT_EQ(emulator_->requests().size(), 11u);
    EXPECT_EQ(emulator_->requests()[0].link, EmulatorRequest::Link::Tcp);
    EXPECT_EQ(emulator_->requests()[0].reg, kSoftwareNumberRegister);
    EXPECT_TRUE(messages.shown().empty());

    Child<QPushButton>("CANCEL")->click();
    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(DriveLink::instance().IPPORT1.isConnected());
}

TEST_F(LinkWindow, OpeningAndTestingTheLinkShowTheWaitWhileTheWindowKeepsWorking)
{
    ShowWindow(0);
    platform::ScriptedMessages messages;
    auto *status = Child<QLabel>("StatusText");
    auto *accept = Child<QPushButton>("OkBtn");
    auto *test = Child<QPushButton>("TestCom");
    // Puts cursor, status text and button state into one string, so that one comparison covers all
    // three. A hidden status gives an empty middle part, and a single enabled button is enough for
    // "buttons on".
    auto look = [&] {
        return QStringList{window_->cursor().shape() == Qt::BusyCursor ? "busy" : "idle",
                           status->isVisible() ? status->text() : QString(),
                           accept->isEnabled() || test->isEnabled() ? "buttons on" : "buttons off"}
            .join(QStringLiteral(" | "));
    };
    // Each reply comes late, so the waits are long enough to see.
    emulator_->setFaults(EmulatorFaults{.lateByMs = 50});

    const struct {
        QPushButton *button;
        const char *status;
    } waits[] = {
        {test, "Testing communication, Please wait..."},
        {accept, "Opening communication, Please wait..."},
    };
    for (const auto &wait : waits) {
        SCOPED_TRACE(wait.status);
        // Set up before the click, because the click returns only when the whole exchange is over.
        // A new watch for each button keeps the two exchanges apart.
        RequestWatch watch(*emulator_, look);
        wait.button->click();
        // Without this check the loop below would pass on an empty list.
        ASSERT_FALSE(watch.seen.isEmpty());
        for (const QString &seen : watch.seen)
            EXPECT_EQ(seen, QStringLiteral("busy | %1 | buttons off").arg(QLatin1String(wait.status)));
        EXPECT_GT(watch.ticks, 0);  // the window's timers ran while it waited
        // The click has returned, so cursor, status and buttons must be back as they were before
        // it.
        EXPECT_EQ(look(), QStringLiteral("idle |  | buttons on"));
    }
    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pemtra::test
