// The drive link's own windows, offscreen: "Error Detected", "Scan Results"
// and the drive-connected question, each reached through the message layer.

#include "comm/CommErrorReport.h"
#include "comm/windows/CommErrorWindow.h"
#include "comm/CommQuestions.h"
#include "comm/windows/CommWindowPresenters.h"
#include "comm/windows/ConnectedWindow.h"
#include "comm/windows/ScanResultWindow.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "platform/windows/WidgetMessagePresenter.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <vector>

namespace pemtra::test {
namespace {

// Each test arms an AnswerWindow with a window name and a lambda, then calls ReportCommError,
// ShowScanResults or AskDriveConnected. The lambda acts while that call still waits for the user:
// it reads labels into locals, then clicks a button or closes the window, and the expectations run
// once the call has returned. The driver must therefore exist before the call. Inputs and results
// pass through the globals CommErrorState, ProgramOptions and DialogResults, so the fixture clears
// them between tests. The last test works without the fixture and has a script answer in place of
// windows.
class CommWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // DialogResults is cleared in TearDown only, so a test that depends on its texts sets them
        // itself.
        CommErrorState = {};
        ProgramOptions = {};
        platform::installWidgetMessagePresenter();
        installCommWindowPresenters();
    }
    void TearDown() override
    {
        platform::setMessagePresenter({});
        CommErrorState = {};
        ProgramOptions = {};
        DialogResults = {};
    }

    static QString labelText(QWidget *window, const char *name)
    {
        // A missing label reads as an empty string, so it fails the caller's comparison with the
        // expected text instead of dereferencing null.
        const QLabel *label = NamedChild<QLabel>(window, name);
        return label ? label->text() : QString();
    }
    static ::testing::AssertionResult allShown(QWidget *window, const char *name)
    {
        // The result is returned rather than asserted, so a lambda can take it while the window is
        // up and the test can check it afterwards. A missing label gives a failure that names it.
        const QLabel *label = NamedChild<QLabel>(window, name);
        return label ? ShowsAllOfItsText(label) : ::testing::AssertionFailure() << "no " << name;
    }
    static void check(QWidget *window, const char *name, bool on)
    {
        // A missing box is passed over silently; callers notice it only through the option or
        // setting that then fails to change.
        if (auto *box = NamedChild<QCheckBox>(window, name)) box->setChecked(on);
    }
};

// ------------------------------------------------------------------ Error Detected

TEST_F(CommWindows, ErrorWindowShowsTheMessageAndTheCausesOfItsType)
{
    for (int type = 0; type <= 6; ++type) {
        SCOPED_TRACE(type);
        QString title, message, causes;
        AnswerWindow driver(QStringLiteral("ERRFORM"), [&](QWidget *window) {
            title = window->windowTitle();
            message = labelText(window, "ERRMES2");
            causes = labelText(window, "ERRCAUSE");
            ClickNamed(window, "AbortB");
        });
        // The carriage return in the message must reach the label as a line feed. The expected
        // causes come from CommErrorCauses itself, so rewording them does not break this test; it
        // checks that the type passed in selects the text shown.
        EXPECT_EQ(ReportCommError(QStringLiteral("b1-01 Reference Source\rRefused"), 0, type), AnswerAbort);
        EXPECT_TRUE(driver.acted());
        EXPECT_EQ(title, QStringLiteral("Error Detected"));
        EXPECT_EQ(message, QStringLiteral("b1-01 Reference Source\nRefused"));
        EXPECT_EQ(causes, platform::displayText(CommErrorCauses(type)));
    }
}

TEST_F(CommWindows, ErrorWindowButtonsGiveTheirAnswers)
{
    // The answer depends on the mode as well as the button: Ignore gives AnswerAccepted in mode 1
    // but AnswerIgnored in mode 5, while RetryB gives AnswerRetry in both modes tried, 0 and 5.
    const struct {
        const char *button;
        int mode;
        int answer;
    } cases[] = {
        {"RetryB", 0, AnswerRetry},    {"AbortB", 0, AnswerAbort},   {"Ignore", 1, AnswerAccepted},
        {"Ignore", 5, AnswerIgnored}, {"RetryB", 5, AnswerRetry},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " mode " << c.mode);
        bool ignoreEnabled = false;
        AnswerWindow driver(QStringLiteral("ERRFORM"), [&](QWidget *window) {
            // Read before the click, because the click ends the showing.
            if (auto *ignore = NamedChild<QPushButton>(window, "Ignore")) ignoreEnabled = ignore->isEnabled();
            ClickNamed(window, c.button);
        });
        EXPECT_EQ(ReportCommError(QStringLiteral("m"), c.mode, 1), c.answer);
        // Mode 0 offers no Ignore.
        EXPECT_EQ(ignoreEnabled, c.mode != 0);
    }
}

TEST_F(CommWindows, ClosingTheErrorWindowAbortsEvenAfterARetry)
{
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "close box");
        // Left set as an earlier Retry would leave it. Closing the window presses no button, so a
        // flag that survived into this showing could turn the abort into another retry.
        CommErrorState.RetryChosen = true;
        AnswerWindow driver(QStringLiteral("ERRFORM"), [escape](QWidget *window) {
            if (escape) {
                QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // sendEvent delivers at once and does not take ownership, so the event can live on
                // the stack, and the window gets the key without needing the focus.
                QApplication::sendEvent(window, &key);
            } else {
                window->close();
            }
        });
        EXPECT_EQ(ReportCommError(QStringLiteral("m"), 1, 2), AnswerAbort);
        EXPECT_TRUE(driver.acted());
        EXPECT_FALSE(CommErrorState.RetryChosen);
        EXPECT_FALSE(CommErrorState.IgnoreChosen);
    }
}

TEST_F(CommWindows, LongLivedErrorWindowIsTheOneShown)
{
    TERRFORM form;
    // With ERRFORM set, ReportCommError has to use this form instead of one of its own; the
    // pointer comparison below proves it.
    ERRFORM = &form;
    QWidget *shown = nullptr;
    AnswerWindow driver(QStringLiteral("ERRFORM"), [&](QWidget *window) {
        shown = window;
        ClickNamed(window, "RetryB");
    });
    EXPECT_EQ(ReportCommError(QStringLiteral("m"), 0, 3), AnswerRetry);
    // The global must not outlive the form, which is destroyed at the end of the test. The form
    // itself is still alive here, so its label can be read after the showing.
    ERRFORM = nullptr;
    EXPECT_EQ(shown, &form);
    EXPECT_EQ(form.ERRCAUSE->text(), platform::displayText(CommErrorCauses(3)));
}

TEST_F(CommWindows, ErrorWindowShowsEveryLineOfItsTextsAtEachShowing)
{
    // One window shown again and again, with texts shorter and longer than the last time.
    TERRFORM form;
    ERRFORM = &form;
    // The messages have one, three, one and two lines, so the second and fourth would be cut off
    // if a label kept the height of the text before.
    const struct {
        const char *message;
        int type;
    } cases[] = {
        {"Time-Out", 5},
        {"Communication Time-Out\rRegister 0x004D\rNo reply after 5 tries", 1},
        {"Refused", 3},
        {"Communication Time-Out\rRegister 0x0508", 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        ::testing::AssertionResult message = ::testing::AssertionFailure() << "not shown";
        ::testing::AssertionResult causes = ::testing::AssertionFailure() << "not shown";
        AnswerWindow driver(QStringLiteral("ERRFORM"), [&](QWidget *window) {
            // Measured while the window is up. Both results start as failures, so a window that
            // never came fails the test too.
            message = allShown(window, "ERRMES2");
            causes = allShown(window, "ERRCAUSE");
            ClickNamed(window, "AbortB");
        });
        ReportCommError(QString::fromLatin1(c.message), 0, c.type);
        EXPECT_TRUE(message);
        EXPECT_TRUE(causes);
    }
    ERRFORM = nullptr;
}

// ------------------------------------------------------------------ Scan Results

TEST_F(CommWindows, ScanResultsShowTheFindingsAndHideDialogTurnsOptionL12Off)
{
    SettingsSandbox settings;
    const QString key = TReg::SettingsKey(QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SETUP"), QStringLiteral("PRG"),
                                          QStringLiteral("L12"));
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hide" : "keep showing");
        // The option starts opposite to the value expected at the end: true must become false when
        // hiding, and false must become true otherwise. The second pass also shows that
        // ShowScanResults brings up the window even when the option is off.
        ProgramOptions.ShowScanInfo = hide;
        QString title, software, model;
        AnswerWindow driver(QStringLiteral("WinV"), [&](QWidget *window) {
            title = window->windowTitle();
            software = labelText(window, "FVLABEL");
            model = labelText(window, "DTLABEL");
            // A ticked ShowDialog box means that the window is not to be shown again, the reverse
            // of what its name suggests.
            check(window, "ShowDialog", hide);
            ClickNamed(window, "CloseB");
        });
        ShowScanResults(QStringLiteral("30031"), QStringLiteral("A4011"));
        EXPECT_TRUE(driver.acted());
        EXPECT_EQ(title, QStringLiteral("Scan Results"));
        EXPECT_EQ(software, QStringLiteral("30031"));
        EXPECT_EQ(model, QStringLiteral("A4011"));
        EXPECT_EQ(ProgramOptions.ShowScanInfo, !hide);
        EXPECT_EQ(SettingsSandbox::stored().value(key).toString(), hide ? QStringLiteral("0") : QStringLiteral("1"));
    }
}

TEST_F(CommWindows, ScanResultsClosedByTheCloseBoxStoreNothing)
{
    SettingsSandbox settings;
    ProgramOptions.ShowScanInfo = true;
    AnswerWindow driver(QStringLiteral("WinV"), [&](QWidget *window) {
        // The tick would switch the option off if CloseB were clicked; the close box has to
        // discard it.
        check(window, "ShowDialog", true);
        window->close();
    });
    ShowScanResults(QStringLiteral("30030"), QStringLiteral("A4004"));
    EXPECT_TRUE(driver.acted());
    EXPECT_TRUE(ProgramOptions.ShowScanInfo);
    // No key at all may be written, not even the unchanged value.
    EXPECT_TRUE(SettingsSandbox::stored().allKeys().isEmpty());
}

// ------------------------------------------------------------------ Pemtra Connected?

TEST_F(CommWindows, ConnectedQuestionShowsItsTextsAndGivesTheAnswer)
{
    const struct {
        const char *button;  // nullptr: the close box
        int answer;
    } cases[] = {{"YesBtn", 2}, {"CancelBtn", 1}, {nullptr, 0}};
    DialogResults.ConnectedQuestion = QStringLiteral("Is your Pemtra connected?\r\rCheck the cable");
    DialogResults.ConnectedNote = QStringLiteral("Cycle the power.");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button ? c.button : "close box");
        // 7 is none of the three answers, so a value left over from before is recognised.
        // AskDriveConnected must set it to 0 before the window shows, which is why closing without
        // a button gives 0.
        DialogResults.ConnectedAnswer = 7;
        QString title, comment, note, yesHint;
        // Tells a lambda that never ran (-1) from an answer that was reset (0).
        int answerWhileShown = -1;
        AnswerWindow driver(QStringLiteral("ConnectedWindow"), [&](QWidget *window) {
            title = window->windowTitle();
            comment = labelText(window, "Comment");
            note = labelText(window, "Comment2");
            if (auto *yes = NamedChild<QPushButton>(window, "YesBtn")) yesHint = yes->toolTip();
            answerWhileShown = DialogResults.ConnectedAnswer;
            if (c.button) {
                ClickNamed(window, c.button);
            } else {
                window->close();
            }
        });
        EXPECT_EQ(AskDriveConnected(), c.answer);
        EXPECT_EQ(DialogResults.ConnectedAnswer, c.answer);
        EXPECT_EQ(title, QStringLiteral("Pemtra Connected?"));
        EXPECT_EQ(comment, QStringLiteral("Is your Pemtra connected?\n\nCheck the cable"));
        EXPECT_EQ(note, QStringLiteral("Cycle the power."));
        EXPECT_EQ(yesHint, QStringLiteral("Continue, scan drive"));
        EXPECT_EQ(answerWhileShown, 0);
    }
}

TEST_F(CommWindows, ScanResultsAndConnectedQuestionShowAllOfTheirTexts)
{
    TWinV scanResults;
    TConnectedWindow connected;
    WinV = &scanResults;
    ConnectedWindow = &connected;
    std::vector<::testing::AssertionResult> shown;
    auto closeAfterLooking = [&](std::vector<const char *> labels) {
        // The labels are copied because the returned lambda outlives this call; the result list is
        // held by reference and lasts for the whole test.
        return [&shown, labels](QWidget *window) {
            for (const char *name : labels) shown.push_back(allShown(window, name));
            window->close();
        };
    };
    // A short text comes first and a long one second in the same window, so a size kept from the
    // first showing would cut off the second.
    for (const char *model : {"A4004", "UNKNOWN MODEL OF A SOFTWARE NOT IN THE LIST OF THIS PROGRAM"}) {
        AnswerWindow driver(QStringLiteral("WinV"), closeAfterLooking({"DTLABEL", "FVLABEL"}));
        ShowScanResults(QStringLiteral("30031"), QString::fromLatin1(model));
    }
    for (const char *question : {"Connected?", "Is your Pemtra connected to this computer and turned on?\r\rThe "
                                               "program will scan the drive for its model and software version "
                                               "when you click Yes.\rClick No to select the model yourself."}) {
        DialogResults.ConnectedQuestion = QString::fromLatin1(question);
        DialogResults.ConnectedNote = QStringLiteral("Check the cable.\rCycle the power.");
        AnswerWindow driver(QStringLiteral("ConnectedWindow"), closeAfterLooking({"Comment", "Comment2"}));
        AskDriveConnected();
    }
    // Cleared before the assertion below, which leaves the test on failure and would otherwise
    // leave both globals pointing at destroyed windows.
    WinV = nullptr;
    ConnectedWindow = nullptr;
    // Two models and two questions with two labels each make eight results. Without this count, a
    // window that never came would leave the loop below with less to check and still pass.
    ASSERT_EQ(shown.size(), 8u);
    for (const auto &result : shown) EXPECT_TRUE(result);
}

TEST(CommQuestionsScripted, AnswersComeFromTheScript)
{
    DialogResults.ConnectedQuestion = QStringLiteral("q");
    platform::ScriptedMessages messages;
    // A single answer is queued, so the first question gets No, which maps to 1 like CancelBtn in
    // the real window, and the second finds the script used up.
    messages.answer(platform::ModalResult::No);
    EXPECT_EQ(AskDriveConnected(), 1);
    EXPECT_EQ(messages.last().kind, platform::MessageKind::DriveConnected);
    EXPECT_EQ(messages.last().text, QStringLiteral("q"));
    // Unanswered: closed.
    EXPECT_EQ(AskDriveConnected(), 0);
    ShowScanResults(QStringLiteral("30030"), QStringLiteral("A4004"));
    EXPECT_EQ(messages.last().kind, platform::MessageKind::ScanResults);
    // The model, the second argument, travels as the title of the request.
    EXPECT_EQ(messages.last().title, QStringLiteral("A4004"));
    // There is no fixture here to clear the global for the next test.
    DialogResults = {};
}

} // namespace
} // namespace pemtra::test
