// "Status and Fault History" from the main window: the status window made for
// this use and freed only after its loop ended, demo mode by the link, and
// nothing while a parameter transfer runs.

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveTables.h"
#include "operation/OperationState.h"
#include "operation/windows/StatusWindow.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QPointer>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace pemtra::test {
namespace {

// Members are built in this order and destroyed in reverse, so the program starts after the
// sandboxes and tables are in place and ends before they go.
class DiagnosticsCommand : public ::testing::Test {
protected:
    // The busy flag is global and one test sets it, so it is cleared here for the tests that
    // follow.
    void TearDown() override { TransferState.Busy = false; }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
};

TEST_F(DiagnosticsCommand, OfflineShowsTheWindowInDemoModeAndFreesItAfterwards)
{
    // A QPointer turns null when its widget is destroyed, which is how the last check sees that
    // the window was freed. The caption is copied while the window is open, as it cannot be read
    // afterwards.
    QPointer<QWidget> shown;
    QString caption;
    AnswerWindow driver(QStringLiteral("StatFault"), [&](QWidget *modal) {
        shown = modal;
        caption = modal->windowTitle();
        modal->close();
    });
    EXPECT_TRUE(program.form.RunCommand(MainCommand::Diagnostics));
    ASSERT_TRUE(driver.acted());
    EXPECT_EQ(caption, QStringLiteral("Pemtra Status : OFFLINE"));
    EXPECT_TRUE(AppState.DemoMode);
    EXPECT_TRUE(shown.isNull());
}

TEST_F(DiagnosticsCommand, NothingShowsWhileATransferRuns)
{
    TransferState.Busy = true;
    NoModalWindow none;
    program.form.RunCommand(MainCommand::Diagnostics);
}

TEST_F(DiagnosticsCommand, OnlineTheLoopEndsBeforeTheWindowIsFreed)
{
    DriveEmulator emulator(ParameterTable);
    // Every register a pass reads answers.
    for (uint16_t reg : {32, 65, 1538, 1537, 38, 37, 49, 1824, 1825, 43, 45, 1830, 1831, 128, 144, 145, 146, 147,
                         1288, 1488, 130, 131, 132, 134, 135, 136, 138, 139})
        if (!emulator.registerValue(reg)) emulator.setRegister(reg, 0);
    ConnectProgramToEmulator(emulator, LinkMedium::Tcp);
    ASSERT_FALSE(HasFatalFailure());
    // Starts as true, so the false expected at the end can only come from the command finding the
    // link open.
    AppState.DemoMode = true;
    WindowScript script(QStringLiteral("StatFault"));
    QPointer<QDialog> window;
    // Stays empty if the window is never destroyed, which keeps that case apart from a window
    // freed with the loop stopped.
    std::optional<bool> loopRunningWhenFreed;
    script.then([&] {
              window = script.window();
              ASSERT_NE(qobject_cast<TStatFault *>(window.data()), nullptr);
              // Samples the loop at the moment of destruction; after the command has returned it
              // would be too late to tell the order.
              QObject::connect(window, &QObject::destroyed, [&] { loopRunningWhenFreed = PollingLoopRunning(); });
              ClickNamed(window, "StartB1");
          })
        .when("a pass read", [&] { return PollingState.StatusPolling && !StatusWindowState.FirstPass; },
              [&] { window->close(); });
    // The script closes the window only once polling is on and the first pass is over, so the
    // close meets a running loop.
    script.run([&] { EXPECT_TRUE(program.form.RunCommand(MainCommand::Diagnostics)); });
    DisconnectDriveLink();
    EXPECT_FALSE(AppState.DemoMode);
    EXPECT_TRUE(window.isNull());
    ASSERT_TRUE(loopRunningWhenFreed.has_value());
    EXPECT_FALSE(*loopRunningWhenFreed);
}

} // namespace
} // namespace pemtra::test
