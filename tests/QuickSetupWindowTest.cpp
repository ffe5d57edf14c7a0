// The three setup wizard windows offscreen on the built parameter table:
// stepping per wizard, the "Go!" that an unacknowledged warning refuses, the
// settings password before the store, the exit question, and the network
// wizard's pump row feeding P9-25.

#include "NamedWindows.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/Link.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/PasswordDialog.h"
#include "tests/ActiveValues.h"
#include "tests/DriveTableSandbox.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "wizard/WizardRecords.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/windows/WizardMessagesWindow.h"
#include "tests/ScriptedMessages.h"
#include "tests/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

using platform::ModalResult;

// Drives TQuickSetup windows by clicking their widgets and emitting their signals, then compares
// three results: the page shown, the messages recorded by the scripted message layer, and the
// values in the drive table. The fixture first prepares the shared globals (the tables, AppState,
// DriveSelection and the pointer to the warnings window), and a test then opens a window on one of
// the wizard unit states. Warnings pass through the global WizardMessages, which the window's page
// changes and its timer keep up to date. Modal questions and windows are answered from within the
// click that opens them, so answers have to be queued or armed before that click.
const QString ExitQuestion = QStringLiteral("Exit the Pemtra setup wizard?");

// Member order matters here. The saved flag and the sandboxes are initialised before the
// constructor body changes any global, and messagesWindow, declared last, is destroyed first,
// while the sandboxes and the scripted messages still exist.
class QuickSetupWindowTest : public ::testing::Test {
protected:
    QuickSetupWindowTest()
    {
        // Comes before the SetTable calls, which write into the tables built here. The sandbox
        // members already exist at this point.
        BuildDriveTablesAtStartup();
        AppState.AppRunning = true;
        // A default well above 3, the index from which the P406 edit is shown; the restart test
        // overrides it with 2 and 3.
        DriveSelection.SoftwareVersionIndex = 6;
        SetTable("E1-04", 60);
        SetTable("E2-04", 4);
        SetTable("P1-09", 0);  // the high feedback level inside the feedback range: no warning
        messagesWindow = std::make_unique<TWizardMessages>();
        // The global is a plain pointer that owns nothing; messagesWindow keeps the object alive.
        // Tests reach the warnings window's list and buttons through it.
        WizardMessagesWindow = messagesWindow.get();
    }
    ~QuickSetupWindowTest() override
    {
        // Members are destroyed after this body, so the global is cleared while the window still
        // exists and never points at a destroyed one.
        WizardMessagesWindow = nullptr;
        AppState.AppRunning = m_running;
    }

    // Types into a bound edit and leaves it, as the user does.
    static void Enter(TQuickSetup &window, const char *edit, const QString &text)
    {
        auto *numeric = qobject_cast<platform::NumericEdit *>(window.Edit(QString::fromLatin1(edit)));
        // A fatal assertion in a helper returns from the helper alone. The calling test carries
        // on, so a wrong name also shows up in its later checks.
        ASSERT_NE(numeric, nullptr) << edit;
        numeric->setText(text);
        // A Qt line edit emits textEdited for typing but not for setText(), so the signal is sent
        // by hand, followed by the one for leaving the field.
        emit numeric->textEdited(text);
        emit numeric->left();
    }
    // Jumps without the step buttons, so a test can start on any page; the tab widget still
    // reports the change of page.
    static void GoToPage(TQuickSetup &window, int page) { window.WizardPages->setCurrentIndex(page); }
    // Chooses an item of a bound list, as the user does.
    static void Choose(TQuickSetup &window, const char *name, const QString &item)
    {
        QComboBox *list = window.List(QString::fromLatin1(name));
        ASSERT_NE(list, nullptr) << name;
        const int index = list->findText(item);
        ASSERT_GE(index, 0) << name << " has no " << item.toStdString();
        list->setCurrentIndex(index);
        // QComboBox emits activated for a user's choice, not for setCurrentIndex(), so handlers
        // bound to it would miss the change without this line.
        emit list->activated(index);
    }

    // The initialiser runs before the constructor body sets AppRunning to true, so this holds the
    // value the destructor has to put back.
    bool m_running = AppState.AppRunning;
    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    std::unique_ptr<TWizardMessages> messagesWindow;
};

// One table of expected paths drives the three wizards. The path is walked forwards, then
// backwards, with both ends pushed once more to show that they hold.
TEST_F(QuickSetupWindowTest, EachWizardStepsThroughItsOwnPages)
{
    struct Case {
        WizardUnitState *unit;
        QString objectName;
        std::vector<int> pages;  // from the first page to the Final page by "Next Step"
        bool pumpCountTab;
    };
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    // The first wizard has no pages 0 and 10: it opens on 1 and steps from 9 straight to 11. The
    // other two walk through 0 to 14.
    const Case cases[] = {
        {&QuickSetup, QStringLiteral("QuickSetup"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14}, false},
        {&QuickSetup2, QStringLiteral("QuickSetup2"), all, true},
        {&QuickSetup3, QStringLiteral("QuickSetup3"), all, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.objectName.toStdString());
        TQuickSetup window(*c.unit);
        window.show();
        EXPECT_EQ(window.objectName(), c.objectName);
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Setup Wizard"));
        EXPECT_EQ(window.WizardPages->isTabVisible(0), c.pumpCountTab);
        EXPECT_EQ(window.WizardPages->isTabVisible(10), c.pumpCountTab);
        EXPECT_EQ(window.WizardPages->currentIndex(), c.pages.front());
        // On a fresh showing the back button is disabled, even in the wizard that opens on page 1.
        EXPECT_FALSE(window.PrevStep1->isEnabled());
        for (size_t i = 1; i < c.pages.size(); ++i) {
            window.NextStep1->click();
            EXPECT_EQ(window.WizardPages->currentIndex(), c.pages[i]);
        }
        EXPECT_FALSE(window.NextStep1->isEnabled());
        // Calls the handler directly, because click() on a disabled button does nothing. The page
        // must stay at 14.
        window.NextPageClick();
        EXPECT_EQ(window.WizardPages->currentIndex(), 14);
        // Stops at i = 1 because the body reads pages[i - 1] and a size_t cannot go below zero. In
        // the first wizard, i = 9 leaves page 11 and must land on pages[8], which is 9.
        for (size_t i = c.pages.size() - 1; i > 0; --i) {
            window.PrevStep1->click();
            EXPECT_EQ(window.WizardPages->currentIndex(), c.pages[i - 1]);
        }
        window.BackStepButtonClick();
        EXPECT_EQ(window.WizardPages->currentIndex(), c.pages.front());
        // Depends on the page index, not on the start of the path: back on page 1 the first
        // wizard's button is enabled, while on page 0 it is disabled in the other two.
        EXPECT_EQ(window.PrevStep1->isEnabled(), c.pages.front() != 0);
        EXPECT_TRUE(messages.shown().empty());
        // The next showing opens on the first page again, wherever the last run ended.
        GoToPage(window, 14);
        // Uses hide() because close() would raise the exit question.
        window.hide();
        window.show();
        EXPECT_EQ(window.WizardPages->currentIndex(), c.pages.front());
        EXPECT_TRUE(window.NextStep1->isEnabled());
        EXPECT_FALSE(window.PrevStep1->isEnabled());
        window.hide();
    }
}

TEST_F(QuickSetupWindowTest, PageJumpsAndTheContactorPumpChoiceReachTheSummary)
{
    TQuickSetup window(QuickSetup2);
    window.show();
    EXPECT_TRUE(window.findChild<QRadioButton *>(QStringLiteral("P1"))->isChecked());
    // isHidden() reads the widget's own flag, so it also works for widgets on pages behind the
    // current one, where isVisible() is false whatever the flag says.
    EXPECT_TRUE(window.findChild<QRadioButton *>(QStringLiteral("P0"))->isHidden());
    // The chosen pump count's marker blinks and its frame is filled.
    QLabel *arrow = window.Label(QStringLiteral("ArrowStep1B"));
    // The blink may be in either phase when the window opens, so the test compares with the state
    // found: one tick must flip it and a second must bring it back.
    const bool arrowShown = !arrow->isHidden();
    FireTimer(*window.Timer1);
    EXPECT_NE(!arrow->isHidden(), arrowShown);
    FireTimer(*window.Timer1);
    EXPECT_EQ(!arrow->isHidden(), arrowShown);
    EXPECT_TRUE(window.Label(QStringLiteral("ArrowStep1C"))->isHidden());
    const auto frame = [&](const char *name) {
        return window.findChild<QWidget *>(QLatin1String(name))->palette().color(QPalette::Window);
    };
    EXPECT_EQ(frame("Shape_2Pump"), QColor(0xFF, 0xFE, 0xEA));
    EXPECT_EQ(frame("Shape_3Pump"), QColor(0xF2, 0xF7, 0xFD));
    // Clicking the picture must move both the radio button and the bound list. List index 2 stands
    // for three pumps, which is the text the summary shows below.
    window.findChild<QPushButton *>(QStringLiteral("Image13"))->click();
    EXPECT_TRUE(window.findChild<QRadioButton *>(QStringLiteral("P2"))->isChecked());
    EXPECT_EQ(window.List(QStringLiteral("P101"))->currentIndex(), 2);

    window.StepSummary->click();
    EXPECT_EQ(window.WizardPages->currentIndex(), 13);
    EXPECT_EQ(window.Label(QStringLiteral("PUMP_SYSTEM_01"))->text(), QStringLiteral("System with 3 Pumps"));
    EXPECT_FALSE(window.MultiInfo->isHidden());
    EXPECT_FALSE(window.StepSummary->isVisible());
    window.MultiInfo->click();
    // Fatal on purpose: the lines after it read last(), which needs a recorded message.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("Multiplex Operation Details\r\rPUMP 2 turns ON")));
    EXPECT_EQ(messages.last().text.count(QStringLiteral("\r\r")), 5);
    // The summary links open the page of their function.
    emit window.findChild<platform::TLink *>(QStringLiteral("OvcURL18"))->clicked();
    EXPECT_EQ(window.WizardPages->currentIndex(), 10);
    window.hide();
}

// Chooses the same function for two inputs and then tries to leave the page. The check belongs to
// the page change, so the choice itself must stay silent.
TEST_F(QuickSetupWindowTest, LeavingTheDigitalIoPageWithADuplicateInputReturnsToIt)
{
    TQuickSetup window(QuickSetup);
    window.show();
    GoToPage(window, 11);
    QComboBox *first = window.List(QStringLiteral("H101"));
    QComboBox *second = window.List(QStringLiteral("H102"));
    // A function that may not repeat (multi-function codes 0F and 20 to 2F may).
    int position = -1;
    // Finds the first item that both lists offer and that may not repeat. The first two characters
    // are read as hex, so "24" gives 0x24 and is skipped. Text that is not hex gives 0 and would
    // count as a candidate.
    for (int i = 0; i < first->count() && position < 0; ++i) {
        const int code = first->itemText(i).left(2).toInt(nullptr, 16);
        if (code != 0x0F && (code < 0x20 || code > 0x2F) && second->findText(first->itemText(i)) >= 0) position = i;
    }
    ASSERT_GE(position, 0);
    for (QComboBox *list : {first, second}) {
        // Looked up by text in each list, since the same function need not stand at the same row
        // in both.
        const int index = list->findText(first->itemText(position));
        list->setCurrentIndex(index);
        emit list->activated(index);
    }
    EXPECT_TRUE(messages.shown().empty());  // on the page itself nothing is said

    window.NextStep1->click();
    // Page 11 is also the starting page, so the message checked next is what shows that the step
    // was tried and turned back.
    EXPECT_EQ(window.WizardPages->currentIndex(), 11);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("OPE03: Digital input configuration is incorrect, no duplicate functions are allowed."));
    window.hide();
}

TEST_F(QuickSetupWindowTest, GoWhileOfflineOffersTheCommunicationSetupAndStoresNothing)
{
    TQuickSetup window(QuickSetup);
    window.show();
    Enter(window, "P104", QStringLiteral("12.5"));
    GoToPage(window, 14);
    // Queued first, because the question is asked and answered inside click().
    messages.answer(ModalResult::No);
    window.GO1->click();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("This option is only available when communication with the Pemtra "
                                                   "has been established!\r\rWould you like to setup communication now?"));
    EXPECT_EQ(messages.last().buttons, platform::ButtonYes | platform::ButtonNo);
    EXPECT_TRUE(window.isVisible());
    // The 12.5 typed above lives in the edit alone; the table keeps its 0 until a store goes
    // through.
    EXPECT_FLOAT_EQ(TableValue("P1-04"), 0);
    EXPECT_FALSE(AppState.Modified);
    window.hide();
}

TEST_F(QuickSetupWindowTest, AContactorWarningIsListedByThePageChangeThatShowsItAndLeadsToItsPage)
{
    SetTable("H2-01", 0);  // neither contactor output switches pump 2
    SetTable("H2-02", 0);
    TQuickSetup window(QuickSetup2);
    window.show();
    // The step from page 0 to page 1 is the page change that evaluates the outputs and lists
    // warning 22.
    window.NextStep1->click();
    EXPECT_FALSE(window.Label(QStringLiteral("Multiplex_warning"))->isHidden());
    ASSERT_TRUE(WizardMessages.IsWarningListed(22));
    EXPECT_TRUE(window.Warning_Flash->isActive());

    // Armed before the click that opens the window. It finds the row by warning code rather than
    // by position, relying on the list box having the same order as WizardMessages.items.
    AnswerWindow driver(QStringLiteral("WizardMessages"), [&](QWidget *) {
        for (size_t row = 0; row < WizardMessages.items.size(); ++row)
            if (WizardMessages.items[row].code == 22) WizardMessagesWindow->WarningListBox1->setCurrentRow(static_cast<int>(row));
        WizardMessagesWindow->WarningReviewButton2->click();
    });
    // Moves to the summary first, so that ending on page 11 can only come from the review button.
    window.StepSummary->click();
    window.WarningReviewButton2->click();
    // Without this, a warnings window that never opened would show up merely as a wrong page.
    EXPECT_TRUE(driver.acted());
    EXPECT_EQ(window.WizardPages->currentIndex(), 11);
    window.hide();
}

// Two pumps want pump 2's contactor on one of the outputs, chosen in the
// step's own lists: the warning leaves the page and the list when it is.
TEST_F(QuickSetupWindowTest, TheTwoPumpOutputWarningFollowsTheChosenOutputs)
{
    TQuickSetup window(QuickSetup2);
    window.show();
    auto *twoPumps = window.findChild<QRadioButton *>(QStringLiteral("P1"));
    ASSERT_NE(twoPumps, nullptr);
    // With two pumps, one of the outputs H201 and H202 has to carry pump 2's contactor.
    twoPumps->click();
    GoToPage(window, 11);
    ASSERT_EQ(window.WizardPages->currentIndex(), 11);
    const auto choose = [&](const char *name, const QString &item) { Choose(window, name, item); };
    const auto warningShown = [&] { return !window.Label(QStringLiteral("Multiplex_warning"))->isHidden(); };
    const QString pump2 = QStringLiteral("40-Pump 2 Control");
    const QString pump3 = QStringLiteral("41-Pump 3 Control");

    choose("H201", pump2);
    choose("H202", pump3);
    EXPECT_FALSE(warningShown());
    // Leaving the page and coming back runs the page change twice, so the warning must stay away
    // after a fresh evaluation too, not just after the choice.
    window.NextStep1->click();
    window.PrevStep1->click();
    EXPECT_FALSE(warningShown());
    EXPECT_FALSE(WizardMessages.IsWarningListed(22));

    // Both outputs now carry pump 3 and none carries pump 2. The label must react at once; the
    // list of warnings is checked after the page change.
    choose("H201", pump3);
    EXPECT_TRUE(warningShown());
    window.NextStep1->click();
    EXPECT_TRUE(WizardMessages.IsWarningListed(22));
    window.PrevStep1->click();

    choose("H201", pump2);
    EXPECT_FALSE(warningShown());
    window.NextStep1->click();
    EXPECT_FALSE(WizardMessages.IsWarningListed(22));
    window.PrevStep1->click();
    EXPECT_FALSE(warningShown());
    window.hide();
}

// The count of active warnings below the steps follows a warning as it comes
// and as it goes, on the step where the user makes it: one the page change
// sets (a contactor output chosen in its list) and one the evaluation sets
// twice a second (a value typed in).
TEST_F(QuickSetupWindowTest, TheWarningCountFollowsAWarningAsItComesAndGoes)
{
    const QString pump2 = QStringLiteral("40-Pump 2 Control");
    const QString pump3 = QStringLiteral("41-Pump 3 Control");
    struct Case {
        const char *what;
        WizardUnitState *unit;
        int page;
        int code;
        // prepare sets up a state without the warning before the page is entered; come and go then
        // raise and clear it while that page stays open.
        std::function<void(TQuickSetup &)> prepare, come, go;
    };
    const Case cases[] = {
        {"two pumps, pump 2's contactor on neither output", &QuickSetup2, 11, 22,
         [&](TQuickSetup &w) {
             ClickNamed(&w, "P1");  // two pumps
             Choose(w, "H202", pump3);
             Choose(w, "H201", pump2);
         },
         [&](TQuickSetup &w) { Choose(w, "H201", pump3); }, [&](TQuickSetup &w) { Choose(w, "H201", pump2); }},
        {"a pre-charge level without a pre-charge time", &QuickSetup, 6, 18,
         [](TQuickSetup &) { SetTable("P4-03", 0); },
         [](TQuickSetup &w) { Enter(w, "P402", QStringLiteral("5")); },
         [](TQuickSetup &w) { Enter(w, "P402", QStringLiteral("0")); }},
    };
    // Builds the expected label text: 1 gives "1 Active Warning", while 0 and 2 give "0 Active
    // Warnings" and "2 Active Warnings".
    const auto counted = [](size_t n) {
        return QString::number(n) + (n == 1 ? QStringLiteral(" Active Warning") : QStringLiteral(" Active Warnings"));
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Level 0 needs no pre-charge time, so warning 18 is absent when the window opens.
        SetTable("P4-02", 0);
        TQuickSetup window(*c.unit);
        window.show();
        c.prepare(window);
        GoToPage(window, c.page);
        ASSERT_EQ(window.WizardPages->currentIndex(), c.page);
        // The warnings there are before, as the next evaluation leaves them.
        TickCount ticks(*window.Timer1);
        // Runs the event loop until the window's timer has ticked, so the count taken next already
        // includes warnings that have nothing to do with this case.
        ASSERT_TRUE(WaitFor([&] { return ticks.ticks >= 1; }));
        ASSERT_FALSE(WizardMessages.IsWarningListed(c.code));
        const size_t before = WizardMessages.items.size();
        QLabel *count = window.Label(QStringLiteral("WarningLabel"));

        c.come(window);
        // Waits for the label because a typed value is picked up by the timer's evaluation, not at
        // once.
        EXPECT_TRUE(WaitFor([&] { return count->text() == counted(before + 1); }))
            << "shows " << count->text().toStdString();
        EXPECT_TRUE(WizardMessages.IsWarningListed(c.code));
        EXPECT_TRUE(window.Warning_Flash->isActive());

        c.go(window);
        // Waits for the list alone. The label is then compared without another wait, so it has to
        // be updated in the same pass that drops the warning.
        EXPECT_TRUE(WaitFor([&] { return !WizardMessages.IsWarningListed(c.code); }));
        EXPECT_EQ(WizardMessages.items.size(), before);
        EXPECT_EQ(count->text(), counted(before));
        EXPECT_EQ(window.WizardPages->currentIndex(), c.page);
        window.hide();
    }
}

TEST_F(QuickSetupWindowTest, TheRestartChoicesFollowTheSoftwareAndTheirBoxes)
{
    // 5 is binary 101, one bit per box: the first and third are checked and the second is not.
    // Clearing the first box leaves 100, which is index 4.
    SetTable("P4-07", 5);
    TQuickSetup window(QuickSetup);
    const auto box = [&](const char *name) { return window.findChild<QCheckBox *>(QLatin1String(name)); };
    for (int version : {2, 3}) {
        SCOPED_TRACE(version);
        // Set between showings of the same window, so the choices must be worked out when it is
        // shown, not when it is constructed.
        DriveSelection.SoftwareVersionIndex = version;
        window.show();
        EXPECT_EQ(window.Edit(QStringLiteral("P406"))->isHidden(), version < 3);
        EXPECT_EQ(box("P407_L1")->isHidden(), version < 3);
        EXPECT_TRUE(box("P408_L1")->isHidden());
        window.hide();
    }
    EXPECT_EQ(window.List(QStringLiteral("P407"))->currentIndex(), 5);
    EXPECT_TRUE(box("P407_L1")->isChecked());
    EXPECT_FALSE(box("P407_L2")->isChecked());
    EXPECT_TRUE(box("P407_L3")->isChecked());
    box("P407_L1")->click();
    EXPECT_EQ(window.List(QStringLiteral("P407"))->currentIndex(), 4);
}

// Follows one Go! from refusal to store: the typed value stays out of the table while the warning
// is unacknowledged and reaches it once the warnings window has been answered.
TEST_F(QuickSetupWindowTest, AnUnacknowledgedWarningRefusesGoUntilItIsAcknowledged)
{
    SetTable("b5-01", 0);
    SetTable("P4-02", 5);  // pre-charge level without a pre-charge time: warning 18
    SetTable("P4-03", 0);
    TQuickSetup window(QuickSetup);
    window.show();
    // The table already meets the condition for warning 18, but nothing is listed just after
    // opening; it appears by the time page 14 has been reached.
    EXPECT_TRUE(WizardMessages.items.empty());
    Enter(window, "P104", QStringLiteral("12.5"));
    GoToPage(window, 14);
    ASSERT_EQ(WizardMessages.items.size(), 1u);
    EXPECT_EQ(WizardMessages.items[0].code, 18);
    EXPECT_FALSE(window.Label(QStringLiteral("Check_Warning"))->isHidden());
    EXPECT_TRUE(window.Warning_Flash->isActive());
    EXPECT_FALSE(window.WarningReviewButton->isHidden());

    window.GO2->click();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("Please acknowledge warnings before continuing!\r\rClick on \"View Warnings\" button."));
    EXPECT_FLOAT_EQ(TableValue("P1-04"), 0);
    EXPECT_FALSE(AppState.Modified);
    EXPECT_TRUE(window.isVisible());

    // Acknowledged in the Active Warnings window; its closing runs the page change.
    {
        AnswerWindow driver(QStringLiteral("WizardMessages"), [&](QWidget *) { WizardMessagesWindow->BitBtn1->click(); });
        window.WarningReviewButton->click();
        EXPECT_TRUE(driver.acted());
    }
    // No page change or tick is triggered by the test here, so closing the warnings window must
    // itself refresh the marker and stop the flashing.
    EXPECT_TRUE(window.Label(QStringLiteral("Check_Warning"))->isHidden());
    EXPECT_FALSE(window.Warning_Flash->isActive());
    EXPECT_EQ(window.WarningReviewButton2->x(), 6);

    // Drops the refusal message so that the count below covers the second click alone.
    messages.clear();
    messages.answer(ModalResult::Yes);  // exit
    // The accepted click opens the WizardView window and asks the exit question before it returns,
    // so both answers are in place beforehand.
    NamedWindows results({{"WizardView", CloseWindow}});
    window.GO2->click();
    EXPECT_EQ(results.answered(), 1u);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, ExitQuestion);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FLOAT_EQ(TableValue("P1-04"), 12.5f);
    EXPECT_NE(TableValue("b5-01"), 0);  // never stored at its first option
    EXPECT_TRUE(AppState.Modified);
    EXPECT_FALSE(window.Timer1->isActive());
}

// The same click is made twice, first with the dialog closed and then with the right password, to
// show that a refusal leaves the wizard open and ready for another try.
TEST_F(QuickSetupWindowTest, TheEditPasswordComesBeforeTheStore)
{
    ProgramOptions.SettingsPassword = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    ProgramOptions.PasswordForEdit = true;
    TQuickSetup window(QuickSetup);
    window.show();
    Enter(window, "P104", QStringLiteral("7.5"));
    GoToPage(window, 14);

    {
        AnswerWindow refuse(QStringLiteral("PasswordDlg"), CloseWindow);
        window.GO2->click();
        EXPECT_TRUE(refuse.acted());
    }
    EXPECT_FLOAT_EQ(TableValue("P1-04"), 0);
    EXPECT_FALSE(AppState.Modified);
    // A refused password ends the attempt silently: not even the exit question is asked.
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(window.isVisible());

    messages.answer(ModalResult::Yes);
    // Handles two windows by name during one click; the password is typed and confirmed in the
    // first, and the second is just closed.
    NamedWindows modals({{"PasswordDlg",
                          [](QWidget *dialog) {
                              if (auto *edit = NamedChild<QLineEdit>(dialog, "Password"))
                                  edit->setText(QStringLiteral("Secret1"));
                              ClickNamed(dialog, "OkButton");
                          }},
                         {"WizardView", CloseWindow}});
    window.GO2->click();
    // Both windows must have come up, so a store that skipped the password dialog fails here.
    EXPECT_EQ(modals.answered(), 2u);
    EXPECT_FLOAT_EQ(TableValue("P1-04"), 7.5f);
    EXPECT_TRUE(AppState.Modified);
    EXPECT_FALSE(window.isVisible());
}

TEST_F(QuickSetupWindowTest, EveryCloseAsksBeforeTheWizardCloses)
{
    TQuickSetup window(QuickSetup);
    struct Case {
        const char *how;
        std::function<void()> close;
    };
    // The three ways out share one window, captured by reference and shown again for each case.
    const Case cases[] = {
        {"Close button", [&] { window.CloseWizard->click(); }},
        {"close box", [&] { window.close(); }},
        {"Escape", [&] { window.reject(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        window.show();
        messages.clear();
        // No comes first and must leave the window and its timer running; Yes is queued only after
        // that answer has been used up.
        messages.answer(ModalResult::No);
        c.close();
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(window.Timer1->isActive());
        messages.answer(ModalResult::Yes);
        c.close();
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(window.Timer1->isActive());
        ASSERT_EQ(messages.shown().size(), 2u);
        EXPECT_EQ(messages.shown()[0].text, ExitQuestion);
        EXPECT_EQ(messages.shown()[0].buttons, platform::ButtonYes | platform::ButtonNo);
    }
}

TEST_F(QuickSetupWindowTest, TheNetworkPumpRowSetsTheDriveCountThatIsStored)
{
    SetTable("P9-25", 6);
    TQuickSetup window(QuickSetup3);
    window.show();
    // Each run starts from the project's drive count.
    EXPECT_EQ(window.PumpSystems->currentText(), QStringLiteral("6 Pumps"));
    window.findChild<QPushButton *>(QStringLiteral("PumpSystem5OFF"))->click();
    EXPECT_EQ(window.PumpSystems->currentText(), QStringLiteral("5 Pumps"));
    // Each of the eight places shows exactly one of three widgets. With 5 pumps, places 1 to 4
    // show the plain one, place 5 the END one, and places 6 to 8 the OFF one.
    for (int k = 1; k <= 8; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("PumpSystem%1").arg(k))->isHidden(), k >= 5);
        EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("PumpSystem%1END").arg(k))->isHidden(), k != 5);
        EXPECT_EQ(window.findChild<QWidget *>(QStringLiteral("PumpSystem%1OFF").arg(k))->isHidden(), k <= 5);
    }
    // A click on the first pump makes the smallest system.
    window.findChild<QPushButton *>(QStringLiteral("PumpSystem1"))->click();
    EXPECT_EQ(window.PumpSystems->currentText(), QStringLiteral("2 Pumps"));
    // The list starts at two pumps, so index 3 means 5 pumps, the number expected in the P925 edit
    // after the step.
    window.PumpSystems->setCurrentIndex(3);
    emit window.PumpSystems->activated(3);
    window.NextStep1->click();
    EXPECT_EQ(window.Edit(QStringLiteral("P925"))->text(), QStringLiteral("5"));
    // The pre-charge half of page 9 is hidden; the lag line is shown.
    EXPECT_TRUE(window.Edit(QStringLiteral("P403"))->isHidden());
    EXPECT_FALSE(window.Label(QStringLiteral("MULTIPLEX_OPERATION2"))->isHidden());

    GoToPage(window, 14);
    messages.answer(ModalResult::Yes);
    NamedWindows results({{"WizardView", CloseWindow}});
    window.GO2->click();
    EXPECT_EQ(results.answered(), 1u);
    // The project began with 6, so a 5 here shows that the count chosen in the row was stored over
    // it.
    EXPECT_FLOAT_EQ(TableValue("P9-25"), 5);
    EXPECT_FLOAT_EQ(TableValue("P1-01"), 3);
    EXPECT_FALSE(window.isVisible());
}

} // namespace
} // namespace pemtra::test
