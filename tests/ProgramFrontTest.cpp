// The program's windows as it starts them, with its real boxes: a box shown
// while the start-up picture is still up comes up in front of it and outlives
// it, and the flash tool's error window comes up in front of the flash tool
// (and of the start-up picture while that shows) with the keyboard.

#include "app/SplashWindow.h"
#include "flash/FlashProtocol.h"
#include "flash/windows/FlashCommErrorWindow.h"
#include "flash/windows/FlashToolWindow.h"
#include "platform/MessageLayer.h"
#include "platform/windows/FrontWindow.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

class ProgramFront : public ::testing::Test {
protected:
    void SetUp() override { platform::installWidgetMessagePresenter(); }
    void TearDown() override
    {
        program.form.hide();
        platform::setMessagePresenter({});
        delete LOADING;
        LOADING = nullptr;
    }

    static void ShowSplash()
    {
        LOADING = new TLOADING;
        LOADING->show();
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    ProgramTables tables;
    RunningProgram program;
};

// The main window frees the start-up picture on its timer, whatever is open.
TEST_F(ProgramFront, ABoxOverTheStartUpPictureStaysInFrontAndOutlivesIt)
{
    program.form.show();
    ShowSplash();
    const QWidget *picture = LOADING;
    WindowLook look;
    bool upAfterThePicture = false;
    NamedWindows windows({{QStringLiteral("MessageBox"), [&](QWidget *window) {
                               look = LookAt(window);
                               FireTimer(program.form.SplashTimer);
                               QApplication::processEvents();
                               upAfterThePicture = window->isVisible();
                               auto *box = qobject_cast<QMessageBox *>(window);
                               ASSERT_TRUE(box && box->button(QMessageBox::Ok));
                               box->button(QMessageBox::Ok)->click();
                           }}});

    platform::showWarning(QStringLiteral("Text"));

    EXPECT_EQ(LOADING, nullptr);
    EXPECT_TRUE(look.activeModal);
    EXPECT_TRUE(look.active);
    EXPECT_TRUE(look.keyboard);
    EXPECT_TRUE(look.staysOnTop);
    EXPECT_NE(look.owner, picture);  // the picture is never the box's owner...
    EXPECT_TRUE(upAfterThePicture);  // ...so the box stays when it goes
}

TEST_F(ProgramFront, FlashErrorWindowComesUpInFrontOfTheFlashTool)
{
    ASSERT_TRUE(Form1Flash && ERRFORMFLASH);
    for (const bool splash : {false, true}) {
        SCOPED_TRACE(splash ? "with the start-up picture up" : "over the flash tool");
        if (splash) ShowSplash();
        WindowLook look;
        int answer = -1;
        NamedWindows windows({
            {QStringLiteral("Form1Flash"),
             [&](QWidget *window) {
                 QTimer::singleShot(0, window, [&] { answer = ERRFORMFLASH->ShowFlashCommError(QStringLiteral("m")); });
             }},
            {QStringLiteral("ERRFORMFLASH"),
             [&](QWidget *window) {
                 look = LookAt(window);
                 ClickNamed(window, "RETRYB");
             }},
            {QStringLiteral("Form1Flash"), [](QWidget *window) { window->close(); }},
        });
        Form1Flash->exec();

        EXPECT_EQ(answer, FlashRetry);
        EXPECT_TRUE(look.activeModal);
        EXPECT_TRUE(look.active);
        EXPECT_TRUE(look.keyboard);
        EXPECT_EQ(look.owner, Form1Flash);
        EXPECT_EQ(look.staysOnTop, splash);
        // Back on the main window for its next showing, as it was made.
        EXPECT_EQ(ERRFORMFLASH->parentWidget(), &program.form);
        EXPECT_EQ(OwnerOf(ERRFORMFLASH), &program.form);
        EXPECT_FALSE(platform::StaysOnTop(ERRFORMFLASH));
        delete LOADING;
        LOADING = nullptr;
    }
}

} // namespace
} // namespace pemtra::test
