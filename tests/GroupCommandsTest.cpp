// The main window's group commands open the group editor on the tab of the
// group's parameter.

#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/windows/GroupEditorWindow.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Triggers three main-window commands and reads, from inside the editor each one opens, which tab
// is current before cancelling it. The drive tables are reset and rebuilt before the running
// program is constructed. The last step alters one table entry and expects a command to open no
// window.
TEST(GroupCommands, OpenTheEditorOnTheTabOfTheirGroup)
{
    SettingsSandbox settings;
    DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
    DriveTableSandbox::ResetTables();
    BuildDriveTablesAtStartup();
    RunningProgram program;

    const struct {
        MainCommand command;
        const char *tab;
    } cases[] = {{MainCommand::GroupH3, "GROUP_H3"}, {MainCommand::B1Parameters, "GROUP_b1"},
                 {MainCommand::dxBarButton12, "GROUP_P9"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tab);
        QAction *command = program.form.command(c.command);
        ASSERT_TRUE(command->isEnabled());
        QWidget *shown = nullptr;
        QString tab;
        {
            // The driver has to exist before the trigger, since the callback does its work while
            // the modal editor is open. It cancels the editor as well, so the next case starts
            // with none open.
            AnswerWindow driver(QStringLiteral("TGroupPRM"), [&](QWidget *modal) {
                shown = modal;
                if (const QWidget *page = GroupPRM->ParameterTabs->currentWidget()) tab = page->objectName();
                GroupPRM->ESCCANCEL->click();
            });
            command->trigger();
        }
        EXPECT_EQ(shown, GroupPRM);
        EXPECT_EQ(tab, QLatin1String(c.tab));
    }

    // A group the selected software lacks opens nothing.
    const int32_t h3 = FindParameterIndex(QStringLiteral("H3-02"));
    // The entry stays in the table; only its Number changes to 99, so the tables no longer hold an
    // H3-02.
    ParameterTable[h3].Number = 99;
    NoModalWindow idle;
    program.form.command(MainCommand::GroupH3)->trigger();
}

} // namespace
} // namespace pemtra::test
