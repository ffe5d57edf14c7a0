// The windows around the setup wizards offscreen: the run-mode window, the
// system-type window with its tabs by software version, and the example
// pages' tabs, and the Active Warnings list. Each is shown modally, as its caller shows it.

#include "NamedWindows.h"

#include "drive_model/DriveState.h"
#include "platform/DialogResults.h"
#include "platform/windows/Link.h"
#include "wizard/WizardRecords.h"
#include "wizard/windows/WizardEntryWindows.h"
#include "wizard/windows/WizardExampleWindows.h"
#include "wizard/windows/WizardMessagesWindow.h"
#include "tests/TestSupport.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QApplication>
#include <QKeyEvent>
#include <gtest/gtest.h>

#include <functional>

namespace pemtra::test {
namespace {

// Shows `window` modally and lets `act` close it from inside its loop.
void ShowModally(QDialog &window, const std::function<void()> &act)
{
    // The driver has to exist before exec() is called, because exec() blocks until the dialog
    // closes. It is given the window's object name, and `act` runs from within the modal loop.
    // Whatever `act` does has to end with the window closed, or exec() does not return and the
    // test hangs there.
    AnswerWindow driver(window.objectName(), [&](QWidget *) { act(); });
    window.exec();
    // Catches the case where the window closed without `act` having run. A fatal assertion returns
    // only from this helper, so the calling test goes on with its own checks.
    ASSERT_TRUE(driver.acted());
}

// One window object serves all the cases, so each close must leave it fit to be shown again. The
// table pairs a way of closing with the run mode expected afterwards: 1 and 2 for the two setup
// buttons, 0 for the three ways of cancelling.
TEST(SetupSelection, EachButtonSetsItsRunModeAndAnyOtherCloseCancels)
{
    TQSetupSelection window;
    struct Case {
        const char *how;
        std::function<void()> close;
        int runMode;
    };
    const Case cases[] = {
        {"Offline", [&] { window.OfflineSetup->click(); }, 1},
        {"Online", [&] { window.OnlineSetup->click(); }, 2},
        {"Cancel", [&] { window.CancelWizard->click(); }, 0},
        {"Escape",
         [&] {
             // sendEvent delivers the key straight to the window and returns once it is handled,
             // so the case does not depend on keyboard focus, which offscreen windows may lack.
             QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
             QApplication::sendEvent(&window, &escape);
         },
         0},
        {"close box", [&] { window.close(); }, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // Starting from 2 means a cancelling case passes only if showing or closing the window
        // really writes 0. With a start value of 0, a window that wrote nothing would look right.
        DialogResults.WizardRunMode = 2;  // left from an earlier run
        ShowModally(window, c.close);
        EXPECT_EQ(DialogResults.WizardRunMode, c.runMode);
        EXPECT_FALSE(window.isVisible());
    }
    // The texts are compared exactly. The ampersand in the button text is Qt's mnemonic marker, so
    // moving it changes the shortcut and fails this check.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Setup Wizard Selection"));
    EXPECT_EQ(window.MainTitle->text(), QStringLiteral("Welcome to the Pemtra Setup Wizard"));
    EXPECT_EQ(window.OfflineSetup->text(), QStringLiteral("O&ffline"));
}

class SystemType : public ::testing::Test {
protected:
    // Shows the window with the software-version index and lets `act` work in it.
    void Show(int softwareIndex, const std::function<void(TWizardView2 &)> &act)
    {
        // Set before the window is constructed, so the tabs fit the version whether the window
        // reads the index in its constructor or when shown.
        DriveSelection.SoftwareVersionIndex = softwareIndex;
        TWizardView2 window;
        // Written after construction and before showing. A test that reads -1 inside `act`
        // therefore knows that showing the window put it there. 0 is itself a valid system type,
        // so it can't serve as "nothing chosen".
        DialogResults.SystemType = 0;
        ShowModally(window, [&] { act(window); });
    }
};

// With index 3 the middle tab is hidden, and stepping must jump over it in both directions and
// stop at the ends. The clicks run 0, 0 (Previous at the first tab), 2, 2 (Next at the last), 0,
// 2, and the last tab is then selected.
TEST_F(SystemType, OlderSoftwareSkipsTheHiddenNetworkTab)
{
    Show(3, [](TWizardView2 &window) {
        EXPECT_FALSE(window.SystemTabs->isTabVisible(1));
        EXPECT_EQ(window.SystemTabs->currentIndex(), 0);
        EXPECT_EQ(DialogResults.SystemType, -1);
        window.PrevSystem->click();
        EXPECT_EQ(window.SystemTabs->currentIndex(), 0);
        window.NextSystem->click();
        EXPECT_EQ(window.SystemTabs->currentIndex(), 2);
        window.NextSystem->click();
        EXPECT_EQ(window.SystemTabs->currentIndex(), 2);
        window.PrevSystem->click();
        EXPECT_EQ(window.SystemTabs->currentIndex(), 0);
        window.NextSystem->click();
        window.SelectSystem->click();
    });
    // The system type is not the tab position: selecting on tab 2 gives type 1, while the middle
    // tab gives type 2 in the next test. Code that stores currentIndex() directly would fail both.
    EXPECT_EQ(DialogResults.SystemType, 1);
}

TEST_F(SystemType, NewerSoftwareStepsThroughAllThreeTabs)
{
    Show(5, [](TWizardView2 &window) {
        EXPECT_TRUE(window.SystemTabs->isTabVisible(1));
        window.NextSystem->click();
        EXPECT_EQ(window.SystemTabs->currentIndex(), 1);
        // The blank at the end belongs to the expected caption, since the comparison is exact.
        EXPECT_EQ(window.SystemTabs->tabText(1), QStringLiteral("Network Multiplex Pump System (2 to 8) "));
        window.SelectSystem->click();
    });
    EXPECT_EQ(DialogResults.SystemType, 2);
    // Three clicks on three tabs go one past each end: forward 1, 2, 2 and back 1, 0, 0. Two more
    // Next clicks reach tab 2 again, which selects type 1 just as it does with the older software.
    Show(6, [](TWizardView2 &window) {
        window.NextSystem->click();
        window.NextSystem->click();
        window.NextSystem->click();
        EXPECT_EQ(window.SystemTabs->currentIndex(), 2);
        window.PrevSystem->click();
        window.PrevSystem->click();
        window.PrevSystem->click();
        EXPECT_EQ(window.SystemTabs->currentIndex(), 0);
        window.NextSystem->click();
        window.NextSystem->click();
        window.SelectSystem->click();
    });
    EXPECT_EQ(DialogResults.SystemType, 1);
}

TEST_F(SystemType, PicturesAndLinksChooseTheirSystemAndCloseChoosesNone)
{
    struct Case {
        const char *how;
        std::function<void(TWizardView2 &)> choose;
        int systemType;
    };
    // Pictures are found by object name, links by their place in Links, and that order differs
    // from the system order: Links[1] chooses type 2 and Links[2] chooses type 1. Reordering Links
    // breaks these cases. The two closing cases expect the -1 that showing the window writes.
    const Case cases[] = {
        {"Image1", [](TWizardView2 &w) { w.findChild<QPushButton *>(QStringLiteral("Image1"))->click(); }, 0},
        {"Image2", [](TWizardView2 &w) { w.findChild<QPushButton *>(QStringLiteral("Image2"))->click(); }, 1},
        {"Image3", [](TWizardView2 &w) { w.findChild<QPushButton *>(QStringLiteral("Image3"))->click(); }, 2},
        {"LINK1A", [](TWizardView2 &w) { w.Links[0]->Click(); }, 0},
        {"Link3A", [](TWizardView2 &w) { w.Links[1]->Click(); }, 2},
        {"Link2A", [](TWizardView2 &w) { w.Links[2]->Click(); }, 1},
        {"CloseB", [](TWizardView2 &w) { w.CloseB->click(); }, -1},
        {"close box", [](TWizardView2 &w) { w.close(); }, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        // Show builds a new window and resets the result for each case, so no choice carries over
        // from the row before.
        Show(6, c.choose);
        EXPECT_EQ(DialogResults.SystemType, c.systemType);
    }
}

TEST_F(SystemType, TheArrowBlinksEveryHalfSecond)
{
    Show(6, [](TWizardView2 &window) {
        EXPECT_TRUE(window.Timer1->isActive());
        EXPECT_EQ(window.Timer1->interval(), 500);
        // The starting phase is read instead of assumed, so the test holds whether the arrow
        // begins shown or hidden. isVisible() also needs the parents to be visible, which is why
        // this runs inside the modal loop. Two firings must bring the first state back.
        const bool shown = window.Arrow1->isVisible();
        FireTimer(*window.Timer1);
        EXPECT_NE(window.Arrow1->isVisible(), shown);
        FireTimer(*window.Timer1);
        EXPECT_EQ(window.Arrow1->isVisible(), shown);
        window.CloseB->click();
    });
}

TEST(ExampleWindows, TheSystemStartDeltaTabFollowsTheSelectedSoftware)
{
    TWExample2 window;
    // The order shown, hidden, shown on a single window proves that the tab is updated at each
    // showing and in both directions, not fixed by the constructor. Only the first element names
    // std::pair, because the list's type is deduced from it and the plain braces then convert.
    for (const auto &[index, deltaShown] : {std::pair{6, true}, {3, false}, {5, true}}) {
        SCOPED_TRACE(index);
        DriveSelection.SoftwareVersionIndex = index;
        ShowModally(window, [&] {
            EXPECT_EQ(window.Tabs->isTabVisible(1), deltaShown);
            window.F3OK->click();
        });
    }
}

TEST(ExampleWindows, SleepAndWiringPagesOpenOnTheirTab)
{
    TWExample4 sleep;
    // Positions 3 and 4 expect -1, meaning no active tab. The list ends with 1 to show that a
    // valid position selects a tab again after that.
    for (const auto &[position, tab] : {std::pair{0, 0}, {2, 2}, {3, -1}, {4, -1}, {1, 1}}) {
        SCOPED_TRACE(position);
        sleep.OpenOnTab(position);
        EXPECT_EQ(sleep.ActiveTab(), tab);
    }
    TWExample7 wiring;
    // The signal type is not a tab number: type 0 opens tab 1 and type 2 opens tab 0.
    wiring.OpenForSignalType(0);
    EXPECT_EQ(wiring.ActiveTab(), 1);
    EXPECT_EQ(wiring.Tabs->tabText(1), QStringLiteral("0 - 10V: Feedback Signal  "));
    wiring.OpenForSignalType(2);
    EXPECT_EQ(wiring.ActiveTab(), 0);
    // The user's own tab choice is the page's only state.
    wiring.Tabs->setCurrentIndex(1);
    EXPECT_EQ(wiring.ActiveTab(), 1);
    // Showing and confirming the page must not move the tab, so the choice of tab 1 has to survive
    // the whole modal run.
    ShowModally(wiring, [&] { wiring.F3OK->click(); });
    EXPECT_EQ(wiring.ActiveTab(), 1);
}

// The Active Warnings window shows the shared list; checks acknowledge at
// once, "Go to Warning" answers the selected code, the others answer none.
TEST(ActiveWarnings, ChecksAcknowledgeAndGoToWarningAnswersTheSelectedCode)
{
    TWizardMessages window;
    // The list is filled after the window is built, so the rows must be read when it is shown. The
    // two entries start with opposite acknowledged flags, which lets one run check both setting
    // and clearing.
    WizardMessages.items = {{QStringLiteral("first"), 4, false}, {QStringLiteral("second"), 17, true}};
    WizardMessages.selected = -1;
    ShowModally(window, [&] {
        // Fatal because item(1) is null in a shorter list and the next lines dereference it.
        ASSERT_EQ(window.WarningListBox1->count(), 2);
        EXPECT_EQ(window.WarningListBox1->item(1)->checkState(), Qt::Checked);
        window.WarningListBox1->item(0)->setCheckState(Qt::Checked);
        window.WarningListBox1->item(1)->setCheckState(Qt::Unchecked);
        window.WarningReviewButton2->click();  // nothing selected: stays open
        EXPECT_TRUE(window.isVisible());
        window.WarningListBox1->setCurrentRow(1);
        window.WarningReviewButton2->click();
    });
    // The answer is the code of the selected entry, 17, and not its row, 1. The flags have swapped
    // since the start, so the check marks were written back to the shared list.
    EXPECT_EQ(window.SelectedWarningCode, 17);
    EXPECT_TRUE(WizardMessages.items[0].acknowledged);
    EXPECT_FALSE(WizardMessages.items[1].acknowledged);

    // The window still holds 17 from the run above, so the first pass proves that closing without
    // going to a warning resets the answer to -1.
    for (QPushButton *button : {window.F3OK, window.CloseB}) {
        SCOPED_TRACE(button->objectName().toStdString());
        ShowModally(window, [&] { button->click(); });
        EXPECT_EQ(window.SelectedWarningCode, -1);
    }
    // The second entry was left unacknowledged by the first run, so this button must acknowledge
    // it while leaving the first entry acknowledged.
    ShowModally(window, [&] { window.BitBtn1->click(); });
    EXPECT_TRUE(WizardMessages.items[0].acknowledged);
    EXPECT_TRUE(WizardMessages.items[1].acknowledged);
    EXPECT_EQ(window.SelectedWarningCode, -1);
}

} // namespace
} // namespace pemtra::test
