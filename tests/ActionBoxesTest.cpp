/*
 * Exercises the action boxes and the notice in three settings: with a script that answers requests
 * without a window, with the real windows, and with no presenter at all; a last test checks which
 * window each message kind is routed to. One table of modes serves both the scripted and the
 * windowed tests, tying each mode to its buttons and their results. Calls that open a window block
 * until it closes, so an AnswerWindow is set up before the call and copies out what the checks
 * need. The message presenter is shared by the whole process, so tests that install one clear it
 * again at their end.
 */
#include "platform/windows/ActionBoxes.h"
#include "platform/MessageLayer.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLCDNumber>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <optional>
#include <vector>

using namespace pemtra;
using platform::ModalResult;
using pemtra::test::AnswerWindow;
using pemtra::test::ClickNamed;
using pemtra::test::NamedChild;

namespace {

// The two lists run in parallel: results[i] belongs to buttons[i], so an entry added to one needs
// its partner in the other.
struct ModeCase {
    ActionBoxMode mode;
    std::vector<const char *> buttons;  // objectNames shown
    std::vector<ModalResult> results;   // the result of each shown button, in the same order
};

const std::vector<ModeCase> &modeCases()
{
    // Modes 7 and -1 lie outside 0 to 3 and are expected to act like mode 0, with CloseB alone.
    // CloseB gives Cancel as the box's result, not Close.
    static const std::vector<ModeCase> cases{
        {0, {"CloseB"}, {ModalResult::Cancel}},
        {1, {"OkButton", "CancelButton"}, {ModalResult::Ok, ModalResult::Cancel}},
        {2, {"CancelButton", "NoButton", "YesButton"}, {ModalResult::Cancel, ModalResult::No, ModalResult::Yes}},
        {3, {"CancelButton", "YesButton"}, {ModalResult::Cancel, ModalResult::Yes}},
        {7, {"CloseB"}, {ModalResult::Cancel}},
        {-1, {"CloseB"}, {ModalResult::Cancel}},
    };
    return cases;
}

// The visible buttons are gathered in this order and compared as a list, so each entry of
// modeCases must name its buttons in the same order; mode 2, for instance, has Cancel, No, Yes.
const char *const kAllButtons[] = {"CloseB", "OkButton", "CancelButton", "NoButton", "YesButton"};

// What the script must answer to stand for a click on `button`. CloseB falls through to Close,
// while the table expects Cancel from the box, so mode 0 also checks that the box translates Close
// into Cancel.
ModalResult layerResultOf(const char *button)
{
    const QString name = QString::fromLatin1(button);
    if (name == "OkButton") return ModalResult::Ok;
    if (name == "NoButton") return ModalResult::No;
    if (name == "YesButton") return ModalResult::Yes;
    if (name == "CancelButton") return ModalResult::Cancel;
    return ModalResult::Close;
}

// Mode 0 throughout, so CloseB is the button on show. Box 5 is not handled here because it also
// needs a node number; a value other than 2 or 3 goes to box 4.
ModalResult executeBoxWithTexts(int box, const QString &comment, const QString &title)
{
    switch (box) {
    case 2: return TShowMessageVK2::Execute(comment, title, 0);
    case 3: return TShowMessageVK3::Execute(comment, title, 0);
    default: return TShowMessageVK4::Execute(comment, title, 0);
    }
}

// The window of action box `box` (1: the notice).
QString boxName(int box)
{
    // The notice's name has no digit: 1 gives "ShowMessageVK", 3 gives "ShowMessageVK3".
    return box == 1 ? QStringLiteral("ShowMessageVK") : QStringLiteral("ShowMessageVK%1").arg(box);
}

QString textOf(QWidget *window, const char *label)
{
    // A missing label gives an empty text, so the caller's comparison fails instead of the test
    // crashing on a null pointer.
    const QLabel *shown = NamedChild<QLabel>(window, label);
    return shown ? shown->text() : QString();
}

ModalResult executeBox(int box, ActionBoxMode mode)
{
    switch (box) {
    case 2: return TShowMessageVK2::Execute("comment", "title", mode);
    case 3: return TShowMessageVK3::Execute("comment", "title", mode);
    case 4: return TShowMessageVK4::Execute("comment", "title", mode);
    // Box 5 takes a node number between the title and the mode; 7 is just a sample.
    default: return TShowMessageVK5::Execute("comment", "title", 7, mode);
    }
}

} // namespace

TEST(ActionBoxes, ScriptedModesOfferTheirButtonsAndReturnStandardResults)
{
    for (const auto &c : modeCases()) {
        for (size_t i = 0; i < c.buttons.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << " button " << c.buttons[i]);
            // A new script for each button, so exactly one request is on record when the count is
            // checked.
            platform::ScriptedMessages messages;
            messages.answer(layerResultOf(c.buttons[i]));
            EXPECT_EQ(TShowMessageVK2::Execute("comment", "title", c.mode), c.results[i]);
            ASSERT_EQ(messages.shown().size(), 1u);
            const auto &shown = messages.last();
            EXPECT_EQ(shown.kind, platform::MessageKind::ActionBox);
            // The mode reaches the layer as the caller gave it, even 7 and -1; only the set of
            // buttons falls back to that of mode 0.
            EXPECT_EQ(shown.actionMode, c.mode);
            // The expected flags are put together from the table's names: mode 3 gives
            // ButtonCancel | ButtonYes, mode 7 gives ButtonClose alone.
            platform::MessageButtons expected = 0;
            for (const char *b : c.buttons) {
                const QString name = QString::fromLatin1(b);
                expected |= name == "CloseB"         ? platform::ButtonClose
                            : name == "OkButton"     ? platform::ButtonOk
                            : name == "CancelButton" ? platform::ButtonCancel
                            : name == "NoButton"     ? platform::ButtonNo
                                                     : platform::ButtonYes;
            }
            EXPECT_EQ(shown.buttons, expected);
        }
    }
}

TEST(ActionBoxes, RequestsCarryWhatEachBoxShows)
{
    platform::ScriptedMessages messages;
    TShowMessageVK2::Execute("Write node 3", "Serial network", 2);
    TShowMessageVK3::Execute("c3", "t3", 1);
    TShowMessageVK4::Execute("ignored comment", "t4", 3);
    TShowMessageVK5::Execute("c5", "t5", 7, 2);
    // An assertion, because entries 0 to 3 are indexed below. They stand in the order of the four
    // calls.
    ASSERT_EQ(messages.shown().size(), 4u);
    EXPECT_EQ(messages.shown()[0].actionBox, 2);
    EXPECT_EQ(messages.shown()[0].title, "Serial network");
    EXPECT_EQ(messages.shown()[0].text, "Write node 3");
    EXPECT_EQ(messages.shown()[1].actionBox, 3);
    // Box 4 keeps its fixed comment whatever the caller passes.
    EXPECT_EQ(messages.shown()[2].actionBox, 4);
    EXPECT_EQ(messages.shown()[2].text, ActionBox4Comment());
    // The comparison above would hold for any wording, since both sides come from the same
    // function; this one pins how the text begins.
    EXPECT_TRUE(messages.shown()[2].text.startsWith("Check U1-67 for each Pemtra Controller"));
    EXPECT_EQ(messages.shown()[3].actionBox, 5);
    EXPECT_EQ(messages.shown()[3].node, 7);
    EXPECT_EQ(messages.shown()[3].title, "t5");
}

TEST(ActionBoxes, NoticeGoesThroughTheLayer)
{
    platform::ScriptedMessages messages;
    ShowMessageVK("Nothing found!\rTry again");
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().kind, platform::MessageKind::Notice);
    // The carriage return is still in the request. It becomes a line feed on the way to the
    // window, as NoticeWindowShowsTheTextAndCloses checks.
    EXPECT_EQ(messages.last().text, "Nothing found!\rTry again");
    EXPECT_EQ(messages.last().buttons, platform::ButtonClose);
}

class ActionBoxWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This presenter asks the program's own windows first and falls back to a standard message
        // box, so the action box windows have to be set up as well for the tests to find them.
        platform::installWidgetMessagePresenter();
        installActionBoxPresenter();
    }
    void TearDown() override { platform::setMessagePresenter({}); }
};

TEST_F(ActionBoxWindowTest, EachModeShowsItsButtonsAndEachButtonEndsWithItsResult)
{
    for (int box = 2; box <= 5; ++box) {
        for (const auto &c : modeCases()) {
            for (size_t i = 0; i < c.buttons.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "box " << box << " mode " << c.mode << " button " << c.buttons[i]);
                std::vector<QString> visible;
                bool clicked = false;
                // Looks at all five buttons, not just the mode's own, so a button shown by mistake
                // appears in the list. Hidden buttons are still children of the window, hence the
                // check on isVisible().
                AnswerWindow driver(boxName(box), [&](QWidget *window) {
                    for (const char *name : kAllButtons) {
                        auto *b = NamedChild<QPushButton>(window, name);
                        // Leaves without a click, so `clicked` stays false and the check after the
                        // call reports it.
                        if (!b) return;
                        if (b->isVisible()) visible.push_back(b->objectName());
                        EXPECT_FALSE(b->isDefault()) << name;
                    }
                    if (auto *b = window->findChild<QPushButton *>(QString::fromLatin1(c.buttons[i]))) {
                        b->click();
                        clicked = true;
                    }
                });
                // Returns once the click has closed the window, so `visible` and `clicked` are
                // final below.
                EXPECT_EQ(executeBox(box, c.mode), c.results[i]);
                EXPECT_TRUE(clicked);
                std::vector<QString> expected;
                // Converted to QString because comparing the const char pointers would compare
                // addresses, not names.
                for (const char *b : c.buttons) expected.push_back(QString::fromLatin1(b));
                EXPECT_EQ(visible, expected);
            }
            // Ends the loop over modes, not the one over boxes. The table's first entry is mode 0,
            // so boxes 3 to 5 are each tried with CloseB alone.
            if (box != 2) break;  // every mode on one box; the others share the window
        }
    }
}

TEST_F(ActionBoxWindowTest, EscapeAndTheCloseBoxGiveCancel)
{
    // Mode 0 has no CancelButton and mode 2 has one; leaving the window without a button must give
    // Cancel either way.
    for (ActionBoxMode mode : {0, 2}) {
        {
            // Each driver has a block of its own, so the first is gone before the second starts to
            // wait for a window of the same name.
            AnswerWindow driver(boxName(3), [](QWidget *window) {
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // sendEvent delivers the key straight to the window before it returns, so the test
                // does not depend on which widget has the focus.
                QApplication::sendEvent(window, &escape);
            });
            EXPECT_EQ(TShowMessageVK3::Execute("c", "t", mode), ModalResult::Cancel);
            EXPECT_TRUE(driver.acted());
        }
        {
            AnswerWindow driver(boxName(3), [](QWidget *window) { window->close(); });
            EXPECT_EQ(TShowMessageVK3::Execute("c", "t", mode), ModalResult::Cancel);
            EXPECT_TRUE(driver.acted());
        }
    }
}

TEST_F(ActionBoxWindowTest, WindowsShowTitleCommentNodeAndCaptions)
{
    QString mainText, commentText, yesCaption;
    // Starts at -1 so that a display that was not read cannot match the expected 7.
    int node = -1;
    {
        AnswerWindow driver(boxName(5), [&](QWidget *window) {
            mainText = textOf(window, "MainLabel");
            commentText = textOf(window, "CommentsLabel");
            if (auto *yes = NamedChild<QPushButton>(window, "YesButton")) yesCaption = yes->text();
            if (auto *display = NamedChild<QLCDNumber>(window, "NodeDrive")) node = display->intValue();
            ClickNamed(window, "CancelButton");
        });
        EXPECT_EQ(TShowMessageVK5::Execute("first\rsecond", "Program node", 7, 3), ModalResult::Cancel);
    }
    EXPECT_EQ(mainText, "Program node");
    // The "\r" of the comment is a line break on screen: "first\rsecond" is shown as two lines.
    EXPECT_EQ(commentText, "first\nsecond");
    // Box 4 below is also run in mode 3 yet captions the same button "&yes", so the caption
    // depends on the box and not on the mode alone. The ampersand marks the shortcut key.
    EXPECT_EQ(yesCaption, "&Start");
    EXPECT_EQ(node, 7);

    {
        // Reuses commentText and yesCaption. They still hold box 5's texts, which differ from
        // those expected below, so a driver that reads nothing makes the checks fail.
        AnswerWindow driver(boxName(4), [&](QWidget *window) {
            commentText = textOf(window, "CommentsLabel");
            if (auto *yes = NamedChild<QPushButton>(window, "YesButton")) yesCaption = yes->text();
            ClickNamed(window, "YesButton");
        });
        EXPECT_EQ(TShowMessageVK4::Execute("not shown", "t", 3), ModalResult::Yes);
    }
    // The fixed text goes through displayText as well, since the label holds the form meant for
    // the screen and not the raw one.
    EXPECT_EQ(commentText, platform::displayText(ActionBox4Comment()));
    EXPECT_EQ(yesCaption, "&yes");
}

TEST_F(ActionBoxWindowTest, EveryTextOfEachBoxIsShownInFull)
{
    // Long enough to need wrapping, with a forced break in the middle, so a window that measures
    // its labels wrongly would cut off a line.
    const QString comment = QStringLiteral("Parameter Transfer to the Pemtra 7 controller failed.\rUnplug cable from "
                                           "the Pemtra controller, insert the digital operator and turn-off power to "
                                           "the Pemtra Controller.");
    const QString title = QStringLiteral("To complete setup, power up all Pemtra controllers in the system.");
    for (int box = 1; box <= 5; ++box) {
        SCOPED_TRACE(box);
        // Filled while the window is open, when the labels have their real sizes, and reported
        // after it has closed.
        std::vector<::testing::AssertionResult> shown;
        AnswerWindow driver(boxName(box), [&](QWidget *window) {
            // findChildren also searches nested panels. Labels without text are skipped, as they
            // have nothing that could be cut.
            for (const QLabel *label : window->findChildren<QLabel *>())
                if (!label->text().isEmpty()) shown.push_back(pemtra::test::ShowsAllOfItsText(label));
            window->close();
        });
        // Three kinds of call: the notice takes a text only, box 5 needs a node number, and boxes
        // 2 to 4 share the helper.
        if (box == 1)
            ShowMessageVK(comment);
        else if (box == 5)
            TShowMessageVK5::Execute(comment, title, 7, 0);
        else
            executeBoxWithTexts(box, comment, title);
        // Without this, a window in which no label was found would pass, since the loop below
        // would have nothing to check.
        ASSERT_FALSE(shown.empty());
        for (const auto &result : shown) EXPECT_TRUE(result);
    }
}

TEST_F(ActionBoxWindowTest, NoticeWindowShowsTheTextAndCloses)
{
    QString text, caption;
    {
        AnswerWindow driver(boxName(1), [&](QWidget *window) {
            text = textOf(window, "Label1");
            caption = window->windowTitle();
            ClickNamed(window, "CloseB");
        });
        ShowMessageVK("The Pemtra is currently running\rstop it");
        // ShowMessageVK gives no result to compare, so this is what tells that the window was
        // found and driven.
        EXPECT_TRUE(driver.acted());
    }
    EXPECT_EQ(text, "The Pemtra is currently running\nstop it");
    // The notice has no title at all, unlike a standard box, which falls back to the application
    // title.
    EXPECT_TRUE(caption.isEmpty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(ActionBoxesHeadless, WithoutAnyPresenterNothingBlocks)
{
    platform::setMessagePresenter({});
    // With no one to ask, the call still has to return a usable result: mode 0, with just its
    // close button, gives Cancel, while mode 1, which offers OK and Cancel, gives Ok.
    EXPECT_EQ(TShowMessageVK2::Execute("c", "t", 0), ModalResult::Cancel);
    EXPECT_EQ(TShowMessageVK2::Execute("c", "t", 1), ModalResult::Ok);
    // Has no value to check; the test passes this point simply because the call comes back.
    ShowMessageVK("returns at once");
}

// The program's presenter shows each of the program's own kinds in the window
// set up for it (the general one for a notice or an action box) and any other
// request as a standard box; while a script is in force it answers every kind
// and none of the program's windows opens.
TEST(MessageRouting, TheProgramsPresenterPicksTheWindowAndAScriptAnswersEveryKind)
{
    using platform::MessageKind;
    QStringList general;
    QStringList commErrors;
    // Runs on every way out, a failed ASSERT included. It is declared after the two lists and so
    // runs before they are destroyed, which matters because the presenters below hold references
    // to them.
    const auto restore = qScopeGuard([] {
        platform::setMessagePresenter({});
        platform::setOwnWindowPresenter({});
        platform::setOwnWindowPresenter(MessageKind::CommError, {});
    });
    platform::installWidgetMessagePresenter();
    // Yes here and Retry below are results the request does not offer, as its only button is OK.
    // The result therefore tells which presenter answered.
    platform::setOwnWindowPresenter([&general](const platform::MessageBoxRequest &request) {
        general << request.text;
        return ModalResult::Yes;
    });
    platform::setOwnWindowPresenter(MessageKind::CommError, [&commErrors](const platform::MessageBoxRequest &request) {
        commErrors << request.text;
        return ModalResult::Retry;
    });
    struct Case {
        MessageKind kind;
        const char *text;
        bool standardBox;
        ModalResult result;
    };
    // Scan results have no window of their own set up in this test, so they are expected in a
    // standard box just like the standard kind.
    const Case cases[] = {
        {MessageKind::Notice, "notice", false, ModalResult::Yes},
        {MessageKind::ActionBox, "action box", false, ModalResult::Yes},
        {MessageKind::CommError, "comm error", false, ModalResult::Retry},
        {MessageKind::ScanResults, "scan results", true, ModalResult::Ok},
        {MessageKind::Standard, "standard", true, ModalResult::Ok},
    };
    const auto request = [](const Case &c) {
        platform::MessageBoxRequest r;
        r.kind = c.kind;
        r.text = QLatin1String(c.text);
        r.buttons = platform::ButtonOk;
        return r;
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString boxText;
        // One of these two is created per case: a driver where a box must open, a watch where none
        // may. Both end with the pass through the loop, so neither reaches into the next case.
        std::optional<AnswerWindow> box;
        std::optional<pemtra::test::NoModalWindow> none;
        if (c.standardBox) {
            box.emplace(QStringLiteral("MessageBox"), [&boxText](QWidget *window) {
                auto *shown = qobject_cast<QMessageBox *>(window);
                // A failed ASSERT leaves this lambda only, not the test around it.
                ASSERT_TRUE(shown && shown->button(QMessageBox::Ok));
                boxText = shown->text();
                shown->button(QMessageBox::Ok)->click();
            });
        } else {
            none.emplace();
        }
        EXPECT_EQ(platform::showMessageBox(request(c)), c.result);
        // For the program's own kinds boxText must still be empty, since no message box was there
        // to read it from.
        EXPECT_EQ(boxText, c.standardBox ? QLatin1String(c.text) : QString());
    }
    // Both general kinds arrive here in table order, and the communication error does not, so a
    // presenter set for one kind takes precedence over the general one.
    EXPECT_EQ(general, QStringList({QStringLiteral("notice"), QStringLiteral("action box")}));
    EXPECT_EQ(commErrors, QStringList{QStringLiteral("comm error")});

    // Emptied so that whatever is found in the lists after the scripted part must have come from
    // it.
    general.clear();
    commErrors.clear();
    {
        // Takes over while the program's presenter is still installed, which is the situation
        // under test. The block ends the script before the final checks.
        platform::ScriptedMessages script;
        pemtra::test::NoModalWindow none;
        for (const Case &c : cases) platform::showMessageBox(request(c));
        // All five kinds must be on record before the loop below indexes them.
        ASSERT_EQ(script.shown().size(), std::size(cases));
        for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(script.shown()[i].kind, cases[i].kind);
    }
    // Empty lists show that the script answered ahead of the program's own presenters, not in
    // addition to them.
    EXPECT_TRUE(general.isEmpty());
    EXPECT_TRUE(commErrors.isEmpty());
}
