// "Digital Operator" of the main window: the keypad in demo mode while
// offline; online only after the settings password and the keypad warning.

#include "app/KeypadCommand.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/DriveTableBuild.h"
#include "operation/windows/KeypadWindow.h"
#include "platform/AppState.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

using Action = std::function<void(QWidget *)>;

// Wraps the click for later, since the window does not exist yet when the case table is built. The
// closure keeps only the pointer, so button must outlive the action; the callers pass string
// literals.
Action Click(const char *button)
{
    return [button](QWidget *window) { ClickNamed(window, button); };
}

TEST(DigitalOperatorCommand, OpensTheKeypadByLinkPasswordAndWarning)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    BuildDriveTablesAtStartup();
    RunningProgram program;
    ASSERT_NE(OPERATOR, nullptr);
    QAction *command = program.form.command(MainCommand::ControlPanel);
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());
    DriveEmulator emulator(ParameterTable);
    emulator.setRegister(1537, 0);
    emulator.setRegister(1538, 0);
    ConnectProgramToEmulator(emulator, LinkMedium::Tcp);
    // A fatal assertion inside a called helper leaves only that helper, so this check is what ends
    // the test when connecting failed.
    ASSERT_FALSE(::testing::Test::HasFatalFailure());

    const QString secret = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    const Action typePassword = [](QWidget *dialog) {
        if (auto *password = NamedChild<QLineEdit>(dialog, "Password")) password->setText(QStringLiteral("Secret1"));
        ClickNamed(dialog, "OkButton");
    };
    // The keypad as it is shown: demo mode and KeypadActive, then closed.
    bool demoWhenShown = false;
    bool activeWhenShown = false;
    // Records both flags while the window is open. After the close they can differ: the online
    // rows expect KeypadActive to be false again by then.
    const Action useKeypad = [&](QWidget *keypad) {
        demoWhenShown = AppState.DemoMode;
        activeWhenShown = PollingState.KeypadActive;
        keypad->close();
    };

    struct Case {
        const char *name;
        bool online;
        bool password;
        bool showWarning;
        std::vector<NamedWindows::Step> windows;  // the windows that open, in turn
        bool demo;
    };
    const Case cases[] = {
        {"offline: demo, no password", false, true, true, {{"OPERATOR", useKeypad}}, true},
        {"online, password refused", true, true, true, {{"PasswordDlg", Click("CancelButton")}}, false},
        {"online, password and warning accepted",
         true,
         true,
         true,
         {{"PasswordDlg", typePassword}, {"Warning", Click("YesBtn")}, {"OPERATOR", useKeypad}},
         false},
        {"online, warning declined", true, false, true, {{"Warning", Click("CancelBtn")}}, false},
        {"online, warning hidden", true, false, false, {{"OPERATOR", useKeypad}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Only this flag tells an offline row from an online one; the emulator link is opened once
        // and closed after the loop.
        LinkState.Online = c.online;
        ProgramOptions.SettingsPassword = c.password ? secret : QString();
        ProgramOptions.PasswordForKeypad = true;
        ProgramOptions.ShowKeypadWarning = c.showWarning;
        // Starts at the opposite of the expected mode, so a match can only come from the command
        // having written it.
        AppState.DemoMode = !c.demo;
        // A showing before this one: the online opener closes it first.
        PollingState.KeypadActive = c.online;
        // Starts away from 1, so that both a reset to 1 and an untouched 2 show up below.
        PollingState.Token = 2;
        // Both start with the wrong value for this row. If useKeypad never runs, the two
        // expectations fail instead of passing on what the last row left.
        demoWhenShown = !c.demo;
        activeWhenShown = c.demo;
        {
            NamedWindows windows(c.windows);
            command->trigger();
            EXPECT_EQ(windows.answered(), c.windows.size());
        }
        if (c.windows.back().name == QStringLiteral("OPERATOR")) {
            EXPECT_EQ(demoWhenShown, c.demo);
            EXPECT_EQ(activeWhenShown, !c.demo);
        }
        // The declined warning is included: KeypadActive went in as true and Token as 2, and both
        // are reset although no new keypad opens. The refused password makes no such promise here.
        if (c.online && c.windows.back().name != QStringLiteral("PasswordDlg")) {
            EXPECT_FALSE(PollingState.KeypadActive);
            EXPECT_EQ(PollingState.Token, 1);
        }
        // Opening the demo keypad leaves Token alone, unlike the online path.
        if (c.demo) {
            EXPECT_EQ(PollingState.Token, 2);
        }
        EXPECT_FALSE(OPERATOR->isVisible());
    }
    DisconnectDriveLink();
}

} // namespace
} // namespace pemtra::test
