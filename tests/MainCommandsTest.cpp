// Every command the started main window offers either runs or waits, disabled
// everywhere, for the folder that will carry it out. The pending list only
// shrinks: a command that got wired must leave it.

#include "app/FileCommands.h"
#include "app/MainCommands.h"
#include "drive_model/DriveTableBuild.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "app/UpdateDialog.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QAbstractButton>
#include <QAction>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

namespace pemtra::test {
namespace {

// The commands offered before the window that carries them out exists, with
// the folder that brings it.
const std::map<MainCommand, const char *> &PendingCommands()
{
    static const std::map<MainCommand, const char *> pending = {};
    return pending;
}

TEST(MainCommandsOffered, EachIsWiredOrPendingOnTheFolderThatBringsIt)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    BuildDriveTablesAtStartup();
    RunningProgram program;
    // "Flash Drive" is offered only in flash mode; hidden, its item could not run.
    ProgramOptions.FlashMode = true;
    TMainForm &form = program.form;
    form.show();
    form.UpdateStatusPanels();
    // The reopen items show only for files that exist.
    for (size_t n = 1; n <= 4; ++n) {
        ProgramPaths.FileHistory[n] = program.folder.filePath(QStringLiteral("p%1.PTProj").arg(n));
        QFile file(ProgramPaths.FileHistory[n]);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    RebuildFileHistoryMenu();

    // The menu items, tool-strip actions, links, icons, hot spots, padlocks and status panels of each command.
    std::map<MainCommand, std::vector<QObject *>> offers;
    for (QObject *control : form.findChildren<QObject *>())
        if (const auto command = MainCommands::offeredBy(control)) offers[*command].push_back(control);

    const char *const folders[] = {"app", "param_edit", "operation", "trend", "wizard", "flash"};
    for (const auto &[command, bringer] : PendingCommands())
        EXPECT_TRUE(std::any_of(std::begin(folders), std::end(folders),
                                [bringer = bringer](const char *name) { return std::strcmp(name, bringer) == 0; }))
            << MainCommandHandler(command) << ": no folder " << bringer;

    for (MainCommand command : AllMainCommands) {
        const char *handler = MainCommandHandler(command);
        EXPECT_TRUE(offers.count(command)) << handler << " is offered by no control of the main window";
        const auto pending = PendingCommands().find(command);
        const bool isPending = pending != PendingCommands().end();
        const bool wired = form.commandWired(command);
        if (wired) {
            EXPECT_FALSE(isPending) << handler << " is wired now: take it off the pending list ("
                                    << pending->second << ")";
        } else {
            EXPECT_TRUE(isPending) << handler << " is neither wired nor pending";
        }
        EXPECT_EQ(form.command(command)->isEnabled(), wired) << handler;
        // Menu items, tool-strip actions, icons and hot spots show whether the command runs.
        for (QObject *control : offers[command]) {
            auto *item = qobject_cast<QAction *>(control);
            const auto *button = qobject_cast<QAbstractButton *>(control);
            if (item) {
                // A hidden action reads as disabled; one hidden until its moment
                // (the update icon) shows its state once shown.
                const bool visible = item->isVisible();
                item->setVisible(true);
                EXPECT_EQ(item->isEnabled(), wired) << handler << " in " << item->text().toStdString();
                item->setVisible(visible);
            }
            if (button) {
                EXPECT_EQ(button->isEnabled(), wired) << handler << " on " << button->objectName().toStdString();
            }
        }
    }
}

TEST(MainCommandsOffered, CheckForUpdatesOpensTheUpdateDialogOnItsCheckPage)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    BuildDriveTablesAtStartup();
    RunningProgram program;
    ASSERT_TRUE(UpdateAvailableDialog);
    QString caption;
    int page = -1;
    AnswerWindow driver(QStringLiteral("UpdateAvailableDialog"), [&](QWidget *modal) {
        caption = modal->windowTitle();
        page = UpdateAvailableDialog->currentPage();
        ClickNamed(modal, "DoNotCheckBtn");
    });
    program.form.command(MainCommand::CheckforUpdates)->trigger();
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(caption, "Check for Update");
    EXPECT_EQ(page, UpdatePageCheckNow);
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pemtra::test
