// The about box from the main window's About command, and the revision
// history it opens: the file shipped beside the program, shown from its top,
// and a missing or unreadable file that leaves no window open.

#include "app/AboutBox.h"
#include "app/MainForm.h"
#include "app/RevisionHistoryWindow.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/windows/DesktopOpener.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/Link.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/DesktopStandIn.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QWindow>
#include <gtest/gtest.h>

#include <stdexcept>

namespace pemtra::test {
namespace {

class AboutAndRevisionHistory : public ::testing::Test {
protected:
    // Runs before the members below are destroyed. The about box's exception handler outlives the
    // box, so the general one with ProgramAbortedText goes back in force here; otherwise the about
    // box's handler would still be set for the next test.
    void TearDown() override { InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText)); }

    // Shows the revision history on its own; a window that does not close by
    // itself is closed after the deadline and reported.
    bool ClosesByItself()
    {
        bool forced = false;
        QTimer guard;
        guard.setSingleShot(true);
        // reject() ends exec() below, so a window that stays open fails the test instead of
        // hanging it. Capturing forced by reference is sound because both it and the timer are
        // locals that outlive exec().
        QObject::connect(&guard, &QTimer::timeout, [&forced] {
            forced = true;
            REVHIS1->reject();
        });
        // Started before exec(), which blocks: the timeout is delivered by the event loop running
        // inside it. If the window closes in time, the timer goes out of scope without having
        // fired.
        guard.start(kWindowDeadlineMs);
        REVHIS1->exec();
        return !forced;
    }

    // Members are built in this order and destroyed in reverse, so the program goes first, while
    // the tables, the message script and both sandboxes still exist.
    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
};

TEST_F(AboutAndRevisionHistory, AboutShowsTheVersionAndTheWebSiteAndIsFreedAfterwards)
{
    RecordingDesktop desktop;
    // A QPointer turns null when its object is destroyed, which is how the test can tell
    // afterwards that the box was freed.
    QPointer<TAboutBox> shown;
    QString caption;
    // Set up before the command is run, because RunCommand does not return until the box is
    // closed. Everything the checks need is copied out in here.
    AnswerWindow driver(QStringLiteral("AboutBox"), [&](QWidget *modal) {
        shown = dynamic_cast<TAboutBox *>(modal);
        caption = modal->windowTitle();
        if (!shown) return;
        // The link comes first: the close button ends the showing, and the box is gone soon after.
        QTest::mouseClick(shown->URL, Qt::LeftButton);
        shown->CloseButton->click();
    });
    // Set by hand so that the last check can tell whether the exception handler leaves the flag
    // alone.
    AppState.AppRunning = true;
    EXPECT_TRUE(program.form.RunCommand(MainCommand::About));
    // An assertion, since without a driven box the values compared below would only be their
    // initial ones.
    ASSERT_TRUE(driver.acted());
    // This caption belongs to the command's way in; a box built directly is titled "About...", as
    // the next test shows.
    EXPECT_EQ(caption, QStringLiteral("About Tolvane Pemtra Software"));
    EXPECT_TRUE(shown.isNull()) << "the box outlived its showing";
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl(QString::fromLatin1(MakerWebSite))});

    // Its handler stays in force after it is gone, and leaves the program marked running.
    platform::ThrowOnProgramStop stop;
    // ThrowOnProgramStop turns the stop into an exception the test can catch. The lambda states
    // its return type because a body that only throws would otherwise be deduced as void.
    EXPECT_THROW(NotifyGuarded([]() -> bool { throw std::runtime_error("boom"); }), platform::ProgramStopped);
    EXPECT_EQ(messages.last().text, QStringLiteral("EXCEPTION ERROR : boom Program Aborted !"));
    EXPECT_TRUE(AppState.AppRunning);
}

TEST_F(AboutAndRevisionHistory, TheBoxShowsItsTextsAndEscapeClosesIt)
{
    // The box is a local with the main form as its parent. It is destroyed at the end of the test,
    // before the fixture's form, and so leaves the parent's list of children in time.
    TAboutBox box(&program.form);
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About..."));
    QString version, link, linkHint, historyHint;
    AnswerWindow driver(QStringLiteral("AboutBox"), [&](QWidget *modal) {
        version = box.Version->text();
        link = box.URL->text();
        linkHint = box.URL->toolTip();
        historyHint = box.BitBtn1->toolTip();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    // QDialog answers Escape with reject(), hence Rejected.
    EXPECT_EQ(box.exec(), QDialog::Rejected);
    ASSERT_TRUE(driver.acted());
    EXPECT_EQ(version, QStringLiteral("Version 2.9.1.0"));
    EXPECT_EQ(link, QString::fromLatin1(MakerWebSiteCaption));
    EXPECT_EQ(linkHint, QStringLiteral("Click here to visit our website"));
    EXPECT_EQ(historyHint, QStringLiteral("Revision History"));
    EXPECT_EQ(box.CloseButton->text(), QStringLiteral("&Close"));
}

TEST_F(AboutAndRevisionHistory, RevisionHistoryShowsTheFileShippedBesideTheProgram)
{
    // The other history tests write their own file into program.folder. This one points the
    // program at the folder of the built executable, so the file really shipped is read.
    ProgramPaths.ProgramPath = QFileInfo(QStringLiteral(PEMTRA_EXECUTABLE)).absolutePath();
    QString text;
    QPointer<QWindow> aboutWindow;
    bool aboveTheAboutBox = false;
    QSize size;
    // The steps follow the order in which the windows come to the front. AboutBox is listed twice
    // because it is in front again once the history has closed.
    NamedWindows windows({
        {"AboutBox",
         [&aboutWindow](QWidget *about) {
             // Recorded before the click, since the next step compares it with the history
             // window's parent.
             aboutWindow = about->windowHandle();
             ClickNamed(about, "BitBtn1");
         }},
        {"REVHIS1", [&](QWidget *history) {
            text = REVHIS1->REVEDIT->toPlainText();
            // A window of the modal about box, so the window manager keeps it above the box.
            aboveTheAboutBox = history == REVHIS1 && REVHIS1->isVisible() && aboutWindow &&
                               REVHIS1->windowHandle()->transientParent() == aboutWindow;
            size = REVHIS1->size();
            REVHIS1->ok_button->click();
        }},
        {"AboutBox", [](QWidget *about) { ClickNamed(about, "CloseButton"); }},
    });
    program.form.RunCommand(MainCommand::About);
    // Three answers: the about box, the history, and the about box again to close it.
    EXPECT_EQ(windows.answered(), 3u);
    EXPECT_TRUE(aboveTheAboutBox);
    EXPECT_GE(size.width(), 300);
    EXPECT_GE(size.height(), 200);
    // Afterwards again a window of the main window: the about box is gone.
    EXPECT_EQ(REVHIS1->windowHandle()->transientParent(), program.form.windowHandle());
    EXPECT_TRUE(text.startsWith(QStringLiteral("Tolvane Pemtra SCADA \u2013 Revision History"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Version 2.9.1.0"))) << text.toStdString();
    // An unreadable file would have brought up a message, so an empty list shows the file was
    // accepted.
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(AboutAndRevisionHistory, RevisionHistoryShowsFromItsTopEachTime)
{
    // 400 paragraphs give the scroll bar a range to move in; with a short text, a position of 0
    // would prove nothing.
    QByteArray rtf = "{\\rtf1 ";
    for (int line = 1; line <= 400; ++line) rtf += "Line " + QByteArray::number(line) + "\\par ";
    WriteFileBytes(program.folder.filePath(QLatin1String(RevisionHistoryFileName)), rtf + "}");
    // The first showing leaves the text at its end, so the second is the one that shows the window
    // returning to the top.
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        // Starts at -1 so that a value left unread cannot pass for the expected 0.
        int firstPosition = -1;
        int scrolled = -1;
        AnswerWindow driver(QStringLiteral("REVHIS1"), [&](QWidget *) {
            QScrollBar *bar = REVHIS1->REVEDIT->verticalScrollBar();
            scrolled = bar->value();
            firstPosition = REVHIS1->REVEDIT->textCursor().position();
            // Left at its end, for the next showing.
            bar->setValue(bar->maximum());
            // Moving the scroll bar does not move the text cursor, so each is sent to the end
            // separately.
            REVHIS1->REVEDIT->moveCursor(QTextCursor::End);
            REVHIS1->ok_button->click();
        });
        REVHIS1->exec();
        ASSERT_TRUE(driver.acted());
        EXPECT_EQ(scrolled, 0);
        EXPECT_EQ(firstPosition, 0);
        EXPECT_TRUE(REVHIS1->REVEDIT->toPlainText().startsWith(QStringLiteral("Line 1\nLine 2\n")));
    }
}

TEST_F(AboutAndRevisionHistory, WithoutAReadableFileItSaysSoAndNoWindowStaysOpen)
{
    const QString file = program.folder.filePath(QLatin1String(RevisionHistoryFileName));
    const struct {
        const char *what;
        std::function<void()> place;
    } cases[] = {
        {"missing", [] {}},
        {"not rich text", [&file] { WriteFileBytes(file, "Revision history as plain text"); }},
        {"a folder of that name", [&file] { ASSERT_TRUE(QDir().mkdir(file)); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Shown once with a good file, so no text of that showing may stay.
        WriteFileBytes(file, "{\\rtf1 Version 2.8.0.0\\par }");
        AnswerWindow shown(QStringLiteral("REVHIS1"), [](QWidget *) { REVHIS1->ok_button->click(); });
        REVHIS1->exec();
        ASSERT_TRUE(REVHIS1->REVEDIT->toPlainText().contains(QStringLiteral("Version 2.8.0.0")));

        // The good file has to go before the case is set up: "missing" places nothing itself, and
        // mkdir would fail on a name already taken.
        QFile::remove(file);
        QDir().rmdir(file);
        c.place();
        messages.clear();
        // What the history window says behind the message.
        struct TextBehind : platform::BoxAnswer {
            // Filled while the message is being answered, when the history window has not yet
            // finished its showing.
            QString text;
            platform::ModalResult answerBox(const platform::MessageBoxRequest &) override
            {
                text = REVHIS1->REVEDIT->toPlainText();
                return platform::ModalResult::Ok;
            }
        } behind;
        messages.answerWith(behind);
        EXPECT_TRUE(ClosesByItself());
        EXPECT_FALSE(REVHIS1->isVisible());
        // The window's own text has no exclamation mark, while the message does, so the two are
        // checked separately.
        EXPECT_EQ(behind.text, QStringLiteral("Revision History Unavailable"));
        EXPECT_EQ(ShownTexts(messages), QStringList{"Revision History Unavailable!"});
        ASSERT_FALSE(messages.shown().empty());
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::None);
    }
}

} // namespace
} // namespace pemtra::test
