// "Trending" from the main window: the long-lived trend window shown modally,
// for playback only exactly while offline, and nothing while a parameter
// transfer runs.

#include "app/LongLivedWindows.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "trend/windows/TrendRecorderWindow.h"
#include "tests/ScriptedMessages.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Each test issues the TrendRecorder command through the main form and looks at what the global
// Trender window allows while it is up. RunAndClose takes that snapshot from inside the modal loop
// and closes the window so the command can return. The link state decides the outcome, so one test
// runs the command before and after connecting to an emulated drive.
class TrendRecorderCommand : public ::testing::Test {
protected:
    void TearDown() override { TransferState.Busy = false; }

    // What the window offered while it showed.
    struct Offered {
        // Stays false if the callback never runs, which tells a window that did not open from one
        // with everything disabled.
        bool shown = false;
        bool recording = false;
        bool signalLists = false;
        bool sampleBox = false;
        bool trigger = false;
        bool playback = false;
    };

    Offered RunAndClose()
    {
        Offered offered;
        AnswerWindow driver(QStringLiteral("Trender"), [&](QWidget *modal) {
            EXPECT_EQ(modal, Trender);
            // Filled by position, so the order must match the fields of Offered; all are bool, and
            // a swap would still compile.
            offered = {true,
                       Trender->Recording1->isEnabled(),
                       Trender->Signal[1]->isEnabled(),
                       Trender->SampleBox->isEnabled(),
                       Trender->Trigger1->isEnabled(),
                       Trender->PlayBack1->isEnabled()};
            modal->close();
        });
        program.form.RunCommand(MainCommand::TrendRecorder);
        return offered;
    }

    // Members are built top to bottom and destroyed in reverse, so the program starts after the
    // sandboxes and tables and goes before them.
    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
};

TEST_F(TrendRecorderCommand, OfflineTheWindowPlaysBackOnlyAndOnlineItRecords)
{
    // RunAndClose reads through Trender, so a null must stop the test here.
    ASSERT_NE(Trender, nullptr);
    const Offered offline = RunAndClose();
    EXPECT_TRUE(offline.shown);
    EXPECT_TRUE(AppState.TrendOffline);
    EXPECT_FALSE(offline.recording);
    EXPECT_FALSE(offline.signalLists);
    EXPECT_FALSE(offline.sampleBox);
    EXPECT_FALSE(offline.trigger);
    EXPECT_TRUE(offline.playback);

    DriveEmulator emulator(ParameterTable);
    ConnectProgramToEmulator(emulator, LinkMedium::Tcp);
    // A fatal assertion inside a helper only leaves that helper; this check ends the test too.
    ASSERT_FALSE(HasFatalFailure());
    const Offered online = RunAndClose();
    EXPECT_TRUE(online.shown);
    EXPECT_FALSE(AppState.TrendOffline);
    EXPECT_TRUE(online.recording);
    EXPECT_TRUE(online.signalLists);
    EXPECT_TRUE(online.sampleBox);
    EXPECT_TRUE(online.trigger);
    // Runs while the emulator, a local of this test, still exists.
    DisconnectDriveLink();
}

TEST_F(TrendRecorderCommand, NothingShowsWhileATransferRuns)
{
    TransferState.Busy = true;
    // Must be in place before the command runs in order to watch it.
    NoModalWindow none;
    program.form.RunCommand(MainCommand::TrendRecorder);
}

} // namespace
} // namespace pemtra::test
