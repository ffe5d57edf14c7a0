// The drive selection window among the long-lived windows: made in its place
// of the start-up order and opened by the main window's model selection command.

#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "drive_model/DriveTableBuild.h"
#include "comm/TransferState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "platform/MessageLayer.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>

namespace pemtra::test {
namespace {

TEST(DriveSelectionWiring, MadeBeforeTheProjectWindowsAndOpenedByTheModelCommand)
{
    const auto &windows = LongLivedWindows();
    // A name that is not in the list gives -1. That is why TCTRLMETH is checked for 0 or more
    // first: -1 would also pass as "before TUserInformation". A missing TUserInformation needs no
    // such check, as its -1 fails the comparison.
    auto position = [&](const char *name) {
        for (size_t i = 0; i < windows.size(); ++i)
            if (std::strcmp(windows[i].ClassName, name) == 0) return static_cast<int>(i);
        return -1;
    };
    ASSERT_GE(position("TCTRLMETH"), 0);
    EXPECT_LT(position("TCTRLMETH"), position("TUserInformation"));

    SettingsSandbox settings;
    QTemporaryDir folder;
    platform::ScriptedMessages messages;
    BuildDriveTablesAtStartup();
    ProgramPaths.ProgramPath = folder.path();
    {
        TMainForm form;
        CreateLongLivedWindows(&form);
        ASSERT_NE(CTRLMETH, nullptr);
        QAction *command = form.command(MainCommand::ControllerSelection);
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->isEnabled());

        // Cleared beforehand, so the true value expected after the trigger has to come from this
        // cancelled selection.
        DialogResults.SelectionCancelled = false;
        QWidget *shown = nullptr;
        // Set up before the trigger, because the window must be answered while the command is
        // still running; the next check already reads what the handler stored in shown.
        AnswerWindow driver(QStringLiteral("CTRLMETH"), [&](QWidget *modal) {
            shown = modal;
            ClickNamed(modal, "Cancel");
        });
        command->trigger();
        EXPECT_EQ(shown, CTRLMETH);
        EXPECT_TRUE(DialogResults.SelectionCancelled);

        // Not while a parameter transfer runs.
        TransferState.Busy = true;
        NoModalWindow idle;
        command->trigger();
        TransferState.Busy = false;
    }
    // The inner scope has destroyed the form, and the global pointer to the window must be null
    // again by then.
    EXPECT_EQ(CTRLMETH, nullptr);
    // These globals outlive the test, so they go back to null for the tests that follow.
    UserInformation = nullptr;
    UserInformation2 = nullptr;
    PSetup = nullptr;
    BuildDriveTablesAtStartup();
}

} // namespace
} // namespace pemtra::test
