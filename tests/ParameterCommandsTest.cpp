// The parameter-editing windows the program makes at start, and the search
// command's question.

#include "app/OverviewCommands.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/windows/GainBiasWindow.h"
#include "param_edit/windows/GroupEditorWindow.h"
#include "param_edit/ParamEditState.h"
#include "platform/windows/NumericEdit.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// The order of the locals matters in all tests here: the program starts on tables that are already
// built and, being destroyed first, ends while the settings sandbox and the scripted messages
// still exist.
TEST(ParameterCommands, StartMakesTheCalculatorAndTheQuestionsOnce)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    BuildDriveTablesAtStartup();
    RunningProgram program;
    // The casts give the braced list one element type, which the range-for needs.
    for (QWidget *window : {static_cast<QWidget *>(BG), static_cast<QWidget *>(SearchIt),
                            static_cast<QWidget *>(INITMODE)}) {
        // A null window ends the test here, before the lines below dereference it.
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->parentWidget(), &program.form) << window->objectName().toStdString();
        EXPECT_FALSE(window->isVisible());
    }
}

TEST(ParameterCommands, SearchAsksForTheTextAndKeepsItOnClose)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    BuildDriveTablesAtStartup();
    RunningProgram program;
    // "Flow" must survive the first search, because closing with F3OK discards the typed
    // "Pressure".
    DialogResults.SearchText = QStringLiteral("Flow");

    QWidget *shown = nullptr;
    {
        // The block ends this driver before the second search sets up its own. Comparing `shown`
        // with SearchIt then proves that the command reuses the window made at start.
        AnswerWindow driver(QStringLiteral("SearchIt"), [&](QWidget *modal) {
            shown = modal;
            SearchIt->SearchBox->setEditText(QStringLiteral("Pressure"));
            SearchIt->F3OK->click();
        });
        searchClick();
    }
    EXPECT_EQ(shown, SearchIt);
    EXPECT_FALSE(DialogResults.SearchRequested);
    EXPECT_EQ(DialogResults.SearchText.toStdString(), "Flow");

    // Search then shows the overview's search view.
    QString overviewCaption;
    {
        // One searchClick() opens two windows in turn: the question, then the view, which has to
        // be closed for the call to return.
        NamedWindows driver({{"SearchIt",
                              [&](QWidget *) {
                                  SearchIt->SearchBox->setEditText(QStringLiteral("Pressure"));
                                  SearchIt->SearchButton->click();
                              }},
                             {"PRMVIEW1", [&](QWidget *modal) {
                                  overviewCaption = modal->windowTitle();
                                  CloseWindow(modal);
                              }}});
        searchClick();
    }
    EXPECT_TRUE(DialogResults.SearchRequested);
    EXPECT_EQ(DialogResults.SearchText.toStdString(), "Pressure");
    EXPECT_EQ(overviewCaption.toStdString(), "Search results");
    EXPECT_EQ(ParameterViewState.OverviewSearchText.toStdString(), "Pressure");
    // These tests have no fixture to reset the record, so it is done here.
    DialogResults = {};
}

TEST(ParameterCommands, GainAndBiasButtonOfTheHEditorShowsTheCalculatorAndTakesItsTransfer)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    BuildDriveTablesAtStartup();
    RunningProgram program;
    ASSERT_NE(GroupPRM, nullptr);
    // Filling the editor for H3-02 creates the H rows whose edits receive the calculator's result.
    GroupPRM->FillControls(FindParameterIndex(QStringLiteral("H3-02")), false);

    QWidget *shown = nullptr;
    {
        AnswerWindow driver(QStringLiteral("BG"), [&](QWidget *modal) {
            shown = modal;
            BG->MINLEV->setText(QStringLiteral("2"));
            // setText() does not leave the field, so the exit handler is called by hand before the
            // calculator is closed.
            BG->MINLEVExit();
            BG->F3OK->click();
        });
        GroupPRM->GainBiasButton->click();
    }
    EXPECT_EQ(shown, BG);
    const auto edit = [](const char *number) {
        const int32_t index = FindParameterIndex(QString::fromLatin1(number));
        // The editor names each edit after its parameter's table index, which is looked up by
        // number here instead of being fixed in the test.
        return GroupPRM->findChild<QLineEdit *>(QStringLiteral("Edt_%1").arg(index));
    };
    ASSERT_NE(edit("H3-02"), nullptr);
    EXPECT_EQ(edit("H3-02")->text().toStdString(), "100.0");
    EXPECT_EQ(edit("H3-03")->text().toStdString(), "-25.0");
}

} // namespace
} // namespace pemtra::test
