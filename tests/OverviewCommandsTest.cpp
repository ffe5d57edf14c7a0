// The main window's overview commands on the started program: the program
// view always shows, the modified and search views only with rows, and none
// while a parameter transfer runs.

#include "app/OverviewCommands.h"

#include "comm/TransferState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QDialog>
#include <gtest/gtest.h>

#include <functional>

namespace pemtra::test {
namespace {

// The members are built in the order they are declared and destroyed in reverse, so the tables
// exist before the program starts, and the program is gone before the sandboxes and the message
// recorder.
class OverviewCommands : public ::testing::Test {
protected:
    // The window comes with the program member, which is complete before SetUp. A fatal failure
    // here skips the test body.
    void SetUp() override { ASSERT_NE(PRMVIEW1, nullptr); }
    // The flag is global and would keep the overviews from opening in the next test.
    void TearDown() override { TransferState.Busy = false; }

    // Runs `command` and gives the caption of the overview it showed (closing it).
    QString ShownBy(const std::function<void()> &command)
    {
        // Stays empty if no window opens, so the caller's comparison with a caption fails.
        QString caption;
        // Has to be in place before the command runs, since a modal window holds up the call until
        // it is closed.
        AnswerWindow driver(QStringLiteral("PRMVIEW1"), [&](QWidget *modal) {
            caption = modal == PRMVIEW1 ? modal->windowTitle() : QStringLiteral("another window");
            CloseWindow(modal);
        });
        command();
        return caption;
    }
    // Runs `command`, which must show no window.
    static void NothingShownBy(const std::function<void()> &command)
    {
        // Must exist before the command and outlive it to notice a window.
        NoModalWindow none;
        command();
    }
    // Goes through the QAction, so the link from the menu action to its handler is tested too.
    void Trigger(MainCommand command) { program.form.command(command)->trigger(); }

    // The tables as the program builds them before its windows.
    struct ProgramTables {
        // Does its work in the constructor so that it runs at its place in the member order, ahead
        // of program.
        ProgramTables()
        {
            BuildDriveTablesAtStartup();
            RebuildDriveTables();
        }
    };

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
};

TEST_F(OverviewCommands, ParameterOverviewShowsTheProgramView)
{
    // A different mode beforehand, so the 0 expected below proves that the command sets it.
    ParameterViewState.OverviewMode = 5;
    EXPECT_EQ(ShownBy([&] { Trigger(MainCommand::ParameterOverview); }), "Active Parameters: Program Memory");
    EXPECT_EQ(ParameterViewState.OverviewMode, 0);
    EXPECT_EQ(OverviewFillArguments.View, OverviewView::Program);
    EXPECT_FALSE(OverviewReportRows.Rows.empty());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(OverviewCommands, NothingOpensWhileATransferRuns)
{
    ParameterViewState.OverviewMode = 5;
    TransferState.Busy = true;
    NothingShownBy([&] { Trigger(MainCommand::ParameterOverview); });
    // The mode is switched even though the transfer keeps the view from opening; the rows stay
    // unfilled.
    EXPECT_EQ(ParameterViewState.OverviewMode, 0);
    EXPECT_TRUE(OverviewReportRows.Rows.empty());
}

TEST_F(OverviewCommands, ModifiedParametersShowOnlyWhenThereAreAny)
{
    NothingShownBy([&] { Trigger(MainCommand::ModifiedParameters); });
    // The mode remains set although no window was shown.
    EXPECT_EQ(ParameterViewState.OverviewMode, 5);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "No parameters were modified from the default program setting.");

    ParameterTable[FindParameterIndex(QStringLiteral("P1-04"))].Values[0] += 5;
    EXPECT_EQ(ShownBy([&] { Trigger(MainCommand::ModifiedParameters); }), "Modified Parameters: Program Memory");
    // One changed parameter gives two rows, so the row count is not the number of parameters.
    EXPECT_EQ(OverviewReportRows.Rows.size(), 2u);
}

TEST_F(OverviewCommands, SearchShowsTheRowsOfTheSearchText)
{
    DialogResults.SearchText = QStringLiteral("no such parameter");
    NothingShownBy(SearchForIt);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "No parameters found that match the entered search criteria!");
    // As with the modified view, a search without a result still leaves its mode behind.
    EXPECT_EQ(ParameterViewState.OverviewMode, 9);

    DialogResults.SearchText = QStringLiteral("feedback+scaling");
    EXPECT_EQ(ShownBy(SearchForIt), "Search results");
    EXPECT_EQ(ParameterViewState.OverviewSearchText, "feedback+scaling");
    ASSERT_EQ(OverviewReportRows.Rows.size(), 2u);
    // The parameter found is at index 1, not 0, of the two rows.
    EXPECT_TRUE(OverviewReportRows.Rows[1].Title.startsWith("P1-03 "));
}

} // namespace
} // namespace pemtra::test
