// The drive communication wired into the program: the settings window's
// hooks and the main window's start-up and shut-down reach the real link and
// the stored settings. Only 127.0.0.1.

#include "app/CommWiring.h"
#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "app/MainWindowHooks.h"
#include "comm/CommHooks.h"
#include "comm/CommLinkHooks.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/SerialSetupWindow.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProgramState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/Reg.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/ModalDriver.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QPushButton>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// The tests call the hooks that WireCommunication installs, or trigger a main window command, and
// let the resulting requests reach a DriveEmulator over TCP. Hooks, link state, settings and
// station table are all globals, so Reset empties them before the wiring and again after each
// test. The drive tables are built once for the suite, and a test that makes the program select
// another drive has to rebuild them before it ends.
class CommWiring : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        // Reset comes first, since it empties the very hooks that WireCommunication fills.
        Reset();
        WireCommunication();
    }

    void TearDown() override
    {
        // The link is closed while its hook and state still exist; the Reset below clears both.
        // The hook is tested first because it may be empty.
        if (CommLinkHooks.CloseCommChannel) CommLinkHooks.CloseCommChannel();
        // Reset does not touch these presenters, so they are removed here, one for each message
        // kind.
        for (auto kind : {platform::MessageKind::CommError, platform::MessageKind::ScanResults,
                          platform::MessageKind::DriveConnected})
            platform::setOwnWindowPresenter(kind, nullptr);
        Reset();
    }

    static void Reset()
    {
        ResetMainWindowHooks();
        ResetCommLinkHooks();
        CommHooks = {};
        LinkState = {};
        CommSettings = {};
        EthernetStationTable = {};
        // Clearing the table also drops its hosts, so each row is pointed back at this machine at
        // once, whichever station a test then selects.
        for (auto &row : EthernetStationTable.Rows) row.Host = QStringLiteral("127.0.0.1");
        CommStatusLists.Serial.clear();
        CommStatusLists.Ethernet.clear();
    }

    // As a member it exists before SetUp and until after TearDown, so it covers the hooks called
    // in both.
    SettingsSandbox settings_;
};

TEST_F(CommWiring, SettingsWindowOpensTheLinkAndTheMainWindowClosesIt)
{
    DriveEmulator emulator(ParameterTable);
    ASSERT_TRUE(emulator.startTcp());
    CommSettings.Medium = 1;
    CommSettings.RegisterBase = -1;
    CommSettings.StationIndex = 1;
    // The port is known only once the emulator listens, so it is read after startTcp. The row must
    // be the one StationIndex selects.
    EthernetStationTable.Rows[1].Port = QString::number(emulator.tcpPort());
    platform::ScriptedMessages messages;

    ASSERT_TRUE(CommLinkHooks.OpenCommChannel());
    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(LinkState.WritesAllowed);
    EXPECT_TRUE(CommStatusLists.Ethernet.last().startsWith(QStringLiteral("Successfully Connected to Pemtra")));

    MainWindowHooks.CloseCommChannel();
    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    // The socket is checked besides the flags, which could be cleared while the connection stayed
    // open.
    EXPECT_FALSE(DriveLink::instance().IPPORT1.isConnected());
    // Neither opening nor closing may have raised a message box.
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(CommWiring, StartUpLoadsAndShutDownStoresTheCommunicationSettings)
{
    // Written straight to the registry, so the load is checked on its own before the program's
    // store is involved.
    TReg(kCommSettingsRegistryPath).WriteInteger(kCommSettingsSubKey, QStringLiteral("ADDRESS"), 5);

    MainWindowHooks.LoadCommSettings();
    EXPECT_EQ(CommSettings.NodeAddress, 5);

    CommSettings.NodeAddress = 7;
    MainWindowHooks.StoreCommSettings();
    // Overwrites the 7 in memory, so the final check passes only if the load fetched it from the
    // store.
    CommSettings.NodeAddress = 1;
    MainWindowHooks.LoadCommSettings();
    EXPECT_EQ(CommSettings.NodeAddress, 7);
}

TEST_F(CommWiring, ScanAfterTheSettingsWindowShowsItsWaitOnTheMainWindow)
{
    DriveEmulator emulator(ParameterTable);
    ASSERT_TRUE(emulator.startTcp());
    emulator.setRegister(DriveEmulator::SoftwareNumberRegister, 30032);
    emulator.setRegister(DriveEmulator::CapacityCodeRegister, 34);
    TReg comm(kCommSettingsRegistryPath);
    auto store = [&comm](const char *name, const QString &text) {
        comm.WriteString(kCommSettingsSubKey, QString::fromLatin1(name), text);
    };
    store("MEDIUM", QStringLiteral("1"));
    store("IP", QStringLiteral("127.0.0.1"));
    // This test hands its settings over through the registry, so the loopback hosts that Reset put
    // in the table are stored there for each row as well.
    for (int row = 1; row <= EthernetStationTableRecord::StationCount; ++row)
        store(QStringLiteral("IP%1").arg(row).toLatin1().constData(), QStringLiteral("127.0.0.1"));
    store("PORT2", QString::number(emulator.tcpPort()));
    // Selects the row whose port was stored as PORT2, the emulator's.
    store("IP_SELECT", QStringLiteral("2"));
    store("RESPONSE_DELAY2", QStringLiteral("150"));
    platform::ScriptedMessages messages;

    TMainForm form;
    CreateLongLivedWindows(&form);  // loads the program options
    // Set only after CreateLongLivedWindows, whose load would overwrite them. The first makes the
    // scan follow the connection; the second keeps the results window from coming up after it.
    ProgramOptions.AutoScanOnConnect = true;
    ProgramOptions.ShowScanInfo = false;
    // The lambda describes the screen at each request the emulator receives, so the list shows
    // what the user saw while each read was under way, which cannot be told afterwards.
    RequestWatch watch(emulator, [&] {
        return QStringList{Serialsetup->isVisible() ? "settings window" : "main window",
                           form.cursor().shape() == Qt::BusyCursor ? "busy" : "idle",
                           form.statusBar()->currentMessage()}
            .join(QStringLiteral(" | "));
    });
    {
        ModalDriver accept([](QWidget *window) { window->findChild<QPushButton *>(QStringLiteral("OkBtn"))->click(); });
        // The command returns only after the settings window was accepted and the scan has
        // finished, so the checks below need no wait.
        form.command(QStringLiteral("SerialSetupClick"))->trigger();
    }
    // Reset leaves ProgramOptions alone, so the test clears them itself.
    ProgramOptions = {};

    // The identity read while the settings window opens the link, then the scan's two reads.
    const QString scanning = QStringLiteral("main window | busy | Scanning Pemtra, Please wait...");
    EXPECT_EQ(watch.seen, (QStringList{QStringLiteral("settings window | idle | "), scanning, scanning}));
    EXPECT_EQ(form.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(form.statusBar()->currentMessage().isEmpty());
    // The capacity code put into the emulator above, which shows that the scan's answer reached
    // the program's selection.
    EXPECT_EQ(DriveSelection.CapacityCode, 34);
    // The scan selected another drive: the start-up tables for the next test.
    BuildDriveTablesAtStartup();
}

} // namespace
} // namespace pemtra::test
