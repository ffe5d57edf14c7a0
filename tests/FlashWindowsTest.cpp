// The flash tool's windows: the error window's answers, "Preferences" with a
// port that opens and one that does not, and the tool window's commands and
// guards around a flash against the boot-loader emulator.

#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "flash/FlashPort.h"
#include "flash/FlashProtocol.h"
#include "flash/FlashSettings.h"
#include "flash/FlashState.h"
#include "flash/windows/FlashCommErrorWindow.h"
#include "flash/windows/FlashPortSetupWindow.h"
#include "flash/windows/FlashToolWindow.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "tests/FlashTestSupport.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/ShownHelp.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

// ------------------------------------------------------------ error window

TEST(FlashErrorWindow, AnswersRetryOnlyByItsButton)
{
    // ShowFlashCommError below reaches this window although the test never passes it on, so the
    // window has to exist before the first call.
    TERRFORMFLASH window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tolvane Zentora"));
    struct Case {
        const char *what;
        std::function<void(TERRFORMFLASH &)> act;
        int answer;
    };
    // Retry has one way in, its button. Every other way out, including the close box and Escape,
    // must count as Abort, so a window that is merely dismissed never repeats a frame.
    const Case cases[] = {
        {"Retry", [](TERRFORMFLASH &w) { w.RETRYB->click(); }, FlashRetry},
        {"Abort", [](TERRFORMFLASH &w) { w.ABORTB->click(); }, FlashAbort},
        {"close box", [](TERRFORMFLASH &w) { w.close(); }, FlashAbort},
        {"Escape", [](TERRFORMFLASH &w) { QTest::keyClick(&w, Qt::Key_Escape); }, FlashAbort},
    };
    for (const Case &c : cases) {
        // A fresh counter in each pass makes the later check mean one beep per showing, not a
        // running total.
        ProgramEventCount beeps(&ProgramEvents::beep);
        QString shownText;
        bool ignoreEnabled = true;
        // The driver must stand before the call that opens the window, because that call returns
        // only once the window is answered. The text and the Ignore button are read while the
        // window is open, and the action comes last because it ends the showing.
        AnswerWindow driver(QStringLiteral("ERRFORMFLASH"), [&](QWidget *) {
            shownText = window.ErrMes->text();
            ignoreEnabled = window.IGNORE->isEnabled();
            c.act(window);
        });
        // Through the protocol's road to the window, as a failed frame takes it.
        EXPECT_EQ(ShowFlashCommError(QStringLiteral("No data received from the drive!")), c.answer) << c.what;
        EXPECT_EQ(shownText, QStringLiteral("No data received from the drive!")) << c.what;
        EXPECT_FALSE(ignoreEnabled) << c.what;
        EXPECT_EQ(beeps.count, 1) << c.what;
    }
}

// ------------------------------------------------------------- Preferences

class FlashWindows : public ::testing::Test {
protected:
    // The helper uses ASSERT_TRUE, which returns only from the helper itself. GoogleTest still
    // skips the test body after a fatal failure in SetUp, so no test runs without a started
    // emulator.
    void SetUp() override { ConnectFlashPortTo(loader); }
    // TearDown runs before the fixture's members are destroyed, so the port is closed while the
    // emulator at its other end still exists.
    void TearDown() override { CloseFlashPortNow(); }

    static void storePort(const QString &text)
    {
        // The stored text is the zero-based index of the port, so "2" stands for COM3.
        SettingsSandbox::stored().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/SETUP/PORT"), text);
    }
    static QString storedPort()
    {
        return SettingsSandbox::stored().value(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/SETUP/PORT")).toString();
    }
    QStringList messageTexts() const { return ShownTexts(messages); }

    // As the first member it is built first and destroyed last, so the message script, the
    // emulator and the folder live entirely within the sandbox.
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    BootLoaderEmulator loader;
    QTemporaryDir folder;
};

// Two showings of one dialog. The first picks a port that cannot be opened and is then cancelled,
// and must leave the index, the list and the store at 5. The second picks the emulator's port and
// must keep it in all three places the tool looks.
TEST_F(FlashWindows, PreferencesKeepAPortOnlyWhenItOpens)
{
    TSerialSetup2 preferences;
    storePort(QStringLiteral("5"));
    FlashLinkState.PortIndex = 5;
    bool stayedOpen = false;
    AnswerWindow driver(QStringLiteral("SerialSetup2"), [&](QWidget *) {
        // Index 10 is COM11. ConnectFlashPortTo maps every port away except COM3, so opening this
        // one fails.
        preferences.Comport2->setCurrentIndex(10);  // mapped away
        preferences.ok_button->click();
        stayedOpen = preferences.isVisible();
        // OK has refused and left the dialog open, so without this click exec() would not return.
        preferences.cancel_button->click();
    });
    preferences.exec();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(messageTexts(), QStringList{QStringLiteral("The selected communication port is not available or is being "
                                                         "used by another application!, please select another port.")});
    EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
    EXPECT_EQ(FlashLinkState.PortIndex, 5) << "Cancel puts back the port shown at opening";
    EXPECT_EQ(preferences.Comport2->currentIndex(), 5);
    EXPECT_EQ(storedPort(), QStringLiteral("5"));
    EXPECT_FALSE(CurrentFlashPort().isOpen());

    AnswerWindow ok(QStringLiteral("SerialSetup2"), [&](QWidget *) {
        // FlashComPort is 3 and the list counts from zero, so index 2 selects COM3, the emulator's
        // pseudo-terminal.
        preferences.Comport2->setCurrentIndex(FlashComPort - 1);
        preferences.ok_button->click();
    });
    EXPECT_EQ(preferences.exec(), QDialog::Accepted);
    EXPECT_EQ(storedPort(), QString::number(FlashComPort - 1));
    EXPECT_TRUE(FlashLinkState.PortOpen);
    EXPECT_TRUE(CurrentFlashPort().isOpen());
    // The drive link reads the same value.
    LoadCommSettings();
    // Flash tool and drive link share one stored port. The 2 saved by OK must come back here after
    // loading, so a change of key or of numbering on one side breaks the other.
    EXPECT_EQ(CommSettings.PortIndex, FlashComPort - 1);
}

TEST_F(FlashWindows, ToolShowsTheStoredPort)
{
    TSerialSetup2 preferences;
    // The tool finds the preferences dialog through this global pointer. It points at a local
    // object here and is therefore cleared before the test returns.
    SerialSetup2 = &preferences;
    TForm1Flash tool;
    // The label shows the stored index plus one: "19" gives Com20 and "2" gives Com3. "20" lies
    // past the last port and falls back to the first, Com1.
    for (const auto &[stored, text] : {std::pair{"19", "Com20"}, std::pair{"20", "Com1"}, std::pair{"2", "Com3"}}) {
        storePort(QLatin1String(stored));
        // The label is read from the store on showing, so each value is stored first and the tool
        // is hidden again before the next pass.
        tool.show();
        EXPECT_EQ(tool.PORTLABEL->text(), QLatin1String(text)) << stored;
        tool.hide();
    }
    SerialSetup2 = nullptr;
}

// ---------------------------------------------------------- the tool window

class FlashToolWindowTest : public FlashWindows {
protected:
    // The order matters: the base class connects the emulator and shortens the waits, then the
    // dialog pointer and the port are set, and the tool is shown last because it reads the stored
    // port on showing.
    void SetUp() override
    {
        FlashWindows::SetUp();
        SerialSetup2 = &preferences;
        image = FlashImageBytes();
        good = WriteFlashFile(folder.filePath(QStringLiteral("drive.DAT")), image);
        // The same bytes cut from 507904 to 507902, so only the length can make the tool refuse
        // this file.
        bad = WriteFlashFile(folder.filePath(QStringLiteral("short.DAT")), image.left(507902));
        storePort(QString::number(FlashComPort - 1));
        tool.show();
    }
    void TearDown() override
    {
        // The dialog is a member and outlives TearDown, so clearing the pointer here leaves no
        // moment in which it points at a destroyed object.
        SerialSetup2 = nullptr;
        FlashWindows::TearDown();
    }
    void open(const QString &path)
    {
        // The answer is queued before the click because the file dialog runs inside it.
        dialogs.answer(path);
        tool.OpenFile->click();
    }
    // Acts on `dialog` each time it shows. The tool window is modal itself, so
    // the dialog is watched by name rather than as the active modal window.
    void whenShown(QDialog &dialog, std::function<void()> act)
    {
        // A timer polled every 5 ms also fires in the dialog's own event loop, while the code that
        // opened it is still waiting. The action repeats on each tick for as long as the dialog is
        // visible, so it should close the dialog. The connection stays for the rest of the test.
        watch.setInterval(5);
        QObject::connect(&watch, &QTimer::timeout, &dialog, [&dialog, act = std::move(act)] {
            if (dialog.isVisible()) act();
        });
        watch.start();
    }
    // Runs `act` once, when the loader receives frame `frame`.
    void atFrame(int frame, std::function<void()> act)
    {
        // Frames are numbered from 0 over the emulator's whole life: command 6 that starts a flash
        // is frame 0, and the first data frame is frame 1. The connection lasts, but the number
        // comes only once.
        QObject::connect(&loader, &BootLoaderEmulator::frameReceived, &tool, [frame, act = std::move(act)](int n) {
            if (n == frame) act();
        });
    }

    // Declared before the tool and so destroyed after it, because the tool uses this dialog
    // through the global pointer.
    TSerialSetup2 preferences;
    TERRFORMFLASH errors;
    TForm1Flash tool;
    platform::ScriptedFileDialogs dialogs;
    QByteArray image;
    QString good;
    QString bad;
    QTimer watch;
};

// The checks follow three states: no file chosen, which is reported on Flash; a refused file,
// reported on opening and then silent on Flash; and a good file followed by a refused one, where
// the good one stays active.
TEST_F(FlashToolWindowTest, FlashNeedsAValidFile)
{
    tool.FlashDrive->click();
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::NoFile});
    EXPECT_EQ(messages.last().icon, MessageIcon::Information);

    messages.clear();
    open(bad);
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::NotValid});
    tool.FlashDrive->click();
    EXPECT_EQ(messages.shown().size(), 1u) << "nothing to flash, and nothing said";
    EXPECT_TRUE(loader.frames().empty());
    EXPECT_EQ(tool.ACTIVE_FILE_NAME->text(), QStringLiteral("-"));

    open(good);
    open(bad);
    EXPECT_EQ(tool.ACTIVE_FILE_NAME->text(), QStringLiteral("drive.DAT"));
    EXPECT_EQ(tool.FILETYPE->text(), QStringLiteral("Dat File"));
    EXPECT_EQ(tool.FILE_LICENSED_TO->text(), QStringLiteral("Tolvane"));
    EXPECT_EQ(FlashToolState.FileName, good);
}

TEST_F(FlashToolWindowTest, HistoryItemsOpenTheirFiles)
{
    // Opened twice on purpose: a second entry for the same path would show up in slot 1.
    open(good);
    open(good);
    EXPECT_TRUE(tool.HIS[0]->isVisible());
    EXPECT_EQ(tool.HIS[0]->text(), good);
    EXPECT_FALSE(tool.HIS[1]->isVisible()) << "the same file twice shows once";

    const QString copy = WriteFlashFile(folder.filePath(QStringLiteral("copy.DAT")), image);
    open(copy);
    EXPECT_EQ(tool.HIS[0]->text(), copy);
    EXPECT_EQ(tool.HIS[1]->text(), good);
    // Choosing an entry opens that file and moves it to the front. The dialog count stays at
    // three, for the three earlier calls of open().
    tool.HIS[1]->trigger();
    EXPECT_EQ(FlashToolState.FileName, good);
    EXPECT_EQ(tool.HIS[0]->text(), good);
    EXPECT_EQ(dialogs.shown().size(), 3u) << "a history item asks for no file";

    // The deleted copy sits in slot 1 by now. Hiding and showing the tool checks the entries
    // again, and only the file that still exists remains.
    QFile::remove(copy);
    tool.hide();
    tool.show();
    EXPECT_TRUE(tool.HIS[0]->isVisible());
    EXPECT_FALSE(tool.HIS[1]->isVisible()) << "a deleted file is not offered";
}

TEST_F(FlashToolWindowTest, AFlashRunsWithTheWindowGuarded)
{
    open(good);
    bool transmitEnabled = true;
    bool abortEnabled = false;
    bool ledBlinks = false;
    int framesWhenFlashPressed = 0;
    // The click on Flash below returns only when the flash is over and the buttons are restored,
    // so the guarded state has to be captured from inside, at a frame in the middle.
    atFrame(5, [&] {
        transmitEnabled = tool.Transmit->isEnabled();
        abortEnabled = tool.cancel_button->isEnabled();
        // The LED blinks: lit on every other tick, whichever ticks of the window's own timer came before.
        FireTimer(tool.Timer1);
        const bool litFirst = tool.FLASHLED->isLit();
        FireTimer(tool.Timer1);
        ledBlinks = tool.FLASHLED->isLit() != litFirst;
        tool.FlashDrive->click();
        tool.OpenFile->click();
        // Frame 5 is the sixth frame because numbering starts at 0. A count of 6 shows that the
        // two clicks before it sent nothing of their own.
        framesWhenFlashPressed = static_cast<int>(loader.frames().size());
    });
    tool.FlashDrive->click();
    EXPECT_FALSE(transmitEnabled);
    EXPECT_TRUE(abortEnabled);
    EXPECT_TRUE(ledBlinks);
    EXPECT_EQ(framesWhenFlashPressed, 6) << "Flash and Open do nothing while flashing";
    EXPECT_EQ(dialogs.shown().size(), 1u);
    EXPECT_EQ(loader.image(), image);
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::Completed});
    EXPECT_EQ(messages.last().icon, MessageIcon::Confirmation);
    EXPECT_EQ(tool.FlashProgress->value(), 100);
    EXPECT_EQ(tool.PERCCOUNT->text(), QStringLiteral("100"));
    EXPECT_TRUE(tool.Transmit->isEnabled());
    EXPECT_FALSE(tool.cancel_button->isEnabled());
    // The LED may still be lit when the flash ends. One more tick of the timer must put it out.
    FireTimer(tool.Timer1);
    EXPECT_FALSE(tool.FLASHLED->isLit());
}

TEST_F(FlashToolWindowTest, AbortSetsTheProgressToZeroAndEndsTheFlash)
{
    open(good);
    // Frame 0 is the command, so frame 30 is the 30th data frame. The first question is answered
    // No and the flash goes on; the second comes through Escape and is answered Yes. The count of
    // 30 below shows that no data frame followed.
    atFrame(30, [&] {
        messages.answer(ModalResult::No);
        tool.cancel_button->click();
        messages.answer(ModalResult::Yes);
        QTest::keyClick(&tool, Qt::Key_Escape);
    });
    tool.FlashDrive->click();
    EXPECT_EQ(messageTexts(), (QStringList{QStringLiteral("Abort Flashing?"), QStringLiteral("Abort Flashing?")}));
    EXPECT_EQ(loader.dataFrameCount(), 30);
    EXPECT_EQ(tool.FlashProgress->value(), 0);
    EXPECT_EQ(tool.PERCCOUNT->text(), QStringLiteral("0"));
    EXPECT_TRUE(tool.isVisible()) << "Escape is the Abort button";
}

TEST_F(FlashToolWindowTest, ExitDuringAFlashClosesThePortUnderIt)
{
    open(good);
    // The Exit command runs inside the flash that is still waiting for its reply. After Yes the
    // port is gone when that flash resumes, so it ends with the offline message and must still
    // clear Busy.
    atFrame(20, [&] {
        messages.answer(ModalResult::No);
        tool.Exit->trigger();
        EXPECT_TRUE(CurrentFlashPort().isOpen()) << "No keeps the flash going";
        messages.answer(ModalResult::Yes);
        tool.Exit->trigger();
    });
    tool.FlashDrive->click();
    EXPECT_EQ(messageTexts(), (QStringList{QStringLiteral("Abort Transmission ?"),
                                           QStringLiteral("Abort Transmission ?"), FlashText::Offline}));
    EXPECT_LE(loader.dataFrameCount(), 20);
    EXPECT_FALSE(CurrentFlashPort().isOpen());
    EXPECT_FALSE(FlashToolState.Busy);
}

TEST_F(FlashToolWindowTest, ClosingLeavesThePortClosedAndTheNextFlashStartsAfresh)
{
    open(good);
    tool.FlashDrive->click();
    ASSERT_EQ(messageTexts(), QStringList{FlashToolText::Completed});
    EXPECT_TRUE(CurrentFlashPort().isOpen());
    // Completing a flash leaves the port open; closing the window is what closes it. Closing also
    // sets the abort request, so the next flash has to start in spite of a request left over from
    // here.
    tool.close();
    EXPECT_FALSE(CurrentFlashPort().isOpen());
    EXPECT_TRUE(FlashLinkState.AbortRequested);
    EXPECT_EQ(SettingsSandbox::stored().value(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/PATH/ORG")).toString(),
              folder.path());

    tool.show();
    messages.clear();
    tool.FlashDrive->click();
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::Completed});
    // The emulator counts over both runs. One image takes 2117 data frames, so a total of 4234
    // means the second flash sent the whole image again.
    EXPECT_EQ(loader.dataFrameCount(), 2 * 2117);
}

TEST_F(FlashToolWindowTest, ACommandOfTheDriveThatFailsTellsWhatWasAnswered)
{
    open(good);
    // Command 6 unanswered: the error window, then the causes.
    loader.failNext(BootLoaderFault::Silent);
    // The watcher presses Abort, since the silent command opens the error window and the click on
    // Flash would otherwise not return.
    whenShown(errors, [this] { errors.ABORTB->click(); });
    tool.FlashDrive->click();
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::CommError});

    // Command 3 unconfirmed: no success.
    messages.clear();
    // The index is taken from the frames already received, because the failed attempt added to
    // them. If N have arrived, N is command 6, N+1 to N+2117 are data, and N+2118 is the closing
    // command that gets the wrong reply.
    loader.planFault(static_cast<int>(loader.frames().size()) + 1 + 2117, BootLoaderFault::WrongFunction);
    tool.FlashDrive->click();
    EXPECT_EQ(messageTexts(), QStringList{FlashToolText::EndNotConfirmed});
    EXPECT_EQ(messages.last().icon, MessageIcon::Information);
}

TEST_F(FlashToolWindowTest, PropertiesAndHelp)
{
    // The command opens the dialog and waits for it, so the answer must be arranged beforehand.
    whenShown(preferences, [this] {
        preferences.Comport2->setCurrentIndex(FlashComPort - 1);
        preferences.ok_button->click();
    });
    tool.PropertiesLargeButton1->trigger();
    EXPECT_EQ(tool.PORTLABEL->text(), QStringLiteral("Com%1").arg(FlashComPort));
    EXPECT_TRUE(FlashLinkState.PortOpen);

    ShownHelp help;
    tool.HelpLargeButton1->trigger();
    EXPECT_EQ(help.Topic(), QStringLiteral("Flash_Function"));
}

} // namespace
} // namespace pemtra::test
