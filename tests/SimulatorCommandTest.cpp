// "Pemtra Application Simulator" from the main window: the simulator made at
// start, shown modally, with no transfer guard; closing it leaves the model
// stopped.

#include "comm/TransferState.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "wizard/PumpSimulator.h"
#include "wizard/windows/SimulatorWindow.h"
#include "tests/ScriptedMessages.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Runs the simulator command with the transfer flag raised and lets a driver work the window while
// it is open. The driver has to be in place before RunCommand, which returns only when the modal
// window has closed. It keeps what it saw in two locals, and the checks afterwards cover those and
// the state that closing leaves behind.
TEST(SimulatorCommand, ShowsTheSimulatorModallyEvenWhileATransferRuns)
{
    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
    ASSERT_NE(Simulator, nullptr);
    TransferState.Busy = true;
    QString caption;
    bool stepping = false;
    AnswerWindow driver(QStringLiteral("TSimulator"), [&](QWidget *modal) {
        caption = modal->windowTitle();
        stepping = Simulator->CaseTimer->isActive();
        Simulator->S1->setChecked(true);
        Simulator->CloseButton->click();
    });
    EXPECT_TRUE(program.form.RunCommand(MainCommand::Simulator));
    // Lowered before the ASSERT below, which ends the test when it fails and would leave the
    // shared flag raised for later tests.
    TransferState.Busy = false;
    ASSERT_TRUE(driver.acted());
    EXPECT_EQ(caption, QStringLiteral("Pemtra Simulator"));
    EXPECT_TRUE(stepping);
    EXPECT_FALSE(Simulator->isVisible());
    EXPECT_FALSE(Simulator->S1->isChecked());
    EXPECT_EQ(SimulatorState.SimRunState, 1);
}

} // namespace
} // namespace pemtra::test
