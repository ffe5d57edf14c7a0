// The drive communication wired into the program: the settings window's
// hooks and the main window's start-up and shut-down reach the real link and
// the stored settings. Only 127.0.0.1.

#include "app/CommWiring.h"
#include "app/MainWindowHooks.h"
#include "comm/CommHooks.h"
#include "comm/CommLinkHooks.h"
#include "comm/CommSettingsStore.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/Reg.h"
#include "tests/DriveEmulator.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

class CommWiring : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        Reset();
        WireCommunication();
    }

    void TearDown() override
    {
        if (CommLinkHooks.CloseCommChannel) CommLinkHooks.CloseCommChannel();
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
        for (auto &row : EthernetStationTable.Rows) row.Host = QStringLiteral("127.0.0.1");
        CommStatusLists.Serial.clear();
        CommStatusLists.Ethernet.clear();
    }

    SettingsSandbox settings_;
};

TEST_F(CommWiring, SettingsWindowOpensTheLinkAndTheMainWindowClosesIt)
{
    DriveEmulator emulator(ParameterTable);
    ASSERT_TRUE(emulator.startTcp());
    CommSettings.Medium = 1;
    CommSettings.RegisterBase = -1;
    CommSettings.StationIndex = 1;
    EthernetStationTable.Rows[1].Port = QString::number(emulator.tcpPort());
    platform::ScriptedMessages messages;

    ASSERT_TRUE(CommLinkHooks.OpenCommChannel());
    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(LinkState.WritesAllowed);
    EXPECT_TRUE(CommStatusLists.Ethernet.last().startsWith(QStringLiteral("Successfully Connected to Pemtra")));

    MainWindowHooks.CloseCommChannel();
    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    EXPECT_FALSE(DriveLink::instance().IPPORT1.isConnected());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(CommWiring, StartUpLoadsAndShutDownStoresTheCommunicationSettings)
{
    TReg(kCommSettingsRegistryPath).WriteInteger(kCommSettingsSubKey, QStringLiteral("ADDRESS"), 5);

    MainWindowHooks.LoadCommSettings();
    EXPECT_EQ(CommSettings.NodeAddress, 5);

    CommSettings.NodeAddress = 7;
    MainWindowHooks.StoreCommSettings();
    CommSettings.NodeAddress = 1;
    MainWindowHooks.LoadCommSettings();
    EXPECT_EQ(CommSettings.NodeAddress, 7);
}

} // namespace
} // namespace pemtra::test
