// "Signal Monitoring and PI Tuner" from the main window: the long-lived
// monitor panel shown modally, in demo mode exactly while offline, and
// nothing while a parameter transfer runs.

#include "app/LongLivedWindows.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveTables.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

class MonitorPanelCommand : public ::testing::Test {
protected:
    void TearDown() override { TransferState.Busy = false; }

    // Runs the command; the panel shown is closed at once. Gives its caption,
    // empty when nothing showed.
    QString RunAndClose()
    {
        QString caption;
        AnswerWindow driver(QStringLiteral("Moni"), [&](QWidget *modal) {
            EXPECT_EQ(modal, Moni);
            caption = modal->windowTitle();
            modal->close();
        });
        program.form.RunCommand(MainCommand::MonitorPanel);
        return caption;
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
};

TEST_F(MonitorPanelCommand, ShowsTheLongLivedPanelInDemoModeExactlyWhileOffline)
{
    ASSERT_NE(Moni, nullptr);
    EXPECT_EQ(RunAndClose(), QStringLiteral("Pemtra Monitor Panel : OFFLINE"));
    EXPECT_TRUE(AppState.DemoMode);
    EXPECT_NE(Moni, nullptr);

    DriveEmulator emulator(ParameterTable);
    ConnectProgramToEmulator(emulator, LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(RunAndClose(), QStringLiteral("Pemtra Monitor Panel : ONLINE"));
    EXPECT_FALSE(AppState.DemoMode);
    DisconnectDriveLink();
}

TEST_F(MonitorPanelCommand, NothingShowsWhileATransferRuns)
{
    TransferState.Busy = true;
    NoModalWindow none;
    program.form.RunCommand(MainCommand::MonitorPanel);
}

} // namespace
} // namespace pemtra::test
