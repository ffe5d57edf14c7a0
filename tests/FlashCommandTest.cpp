// The main window's "Flash Drive" opens the flash tool.

#include "flash/windows/FlashToolWindow.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Runs the flash command on a live main form and answers the window it opens. The sandbox, message
// script and tables are set up before the program, and flash mode is switched on before the form
// shows. The callback must read the port label before it closes the window.
TEST(FlashDriveCommand, OpensTheFlashToolWindow)
{
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
    ProgramOptions.FlashMode = true;
    program.form.show();
    program.form.UpdateStatusPanels();
    ASSERT_NE(Form1Flash, nullptr);
    QString portShown;
    NamedWindows windows({{"Form1Flash", [&portShown](QWidget *window) {
                               portShown = Form1Flash->PORTLABEL->text();
                               window->close();
                           }}});
    EXPECT_TRUE(program.form.RunCommand(MainCommand::FlashDriveSelection));
    EXPECT_EQ(windows.answered(), 1u);
    // Port texts count from one, so index 0 reads Com1.
    EXPECT_EQ(portShown, QStringLiteral("Com1"));
    EXPECT_TRUE(messages.shown().empty());
}

} // namespace
} // namespace pemtra::test
