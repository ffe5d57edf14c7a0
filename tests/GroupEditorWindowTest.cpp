// The editor windows offscreen: the generated controls with their names,
// tags and places, typing, Accept with its confirmation and password, and the
// two layouts.

#include "param_edit/windows/GroupEditorWindow.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Drives the parameter editor without a user: each test builds a window for one parameter, works
// its controls and compares them with the shared parameter table. FillControls comes first,
// because the rows and tabs exist only after it. Typed text stays in the controls until the OK
// button stores it, so the tests check control text and stored values separately. The tables, the
// program options and the gain and bias result are state outside the window, which SetUp and the
// tests set before the step that reads them.
class GroupEditorWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriveTableSandbox::ResetTables();
        BuildDriveTablesAtStartup();
        // With the question off, a test reaches the step behind it directly; the password test
        // depends on this. The test of the question itself turns it back on.
        ProgramOptions.ConfirmProgramChange = false;
    }

    static int32_t Index(const char *number) { return FindParameterIndex(QLatin1String(number)); }
    // The index is used unchecked, so the number must be one the built tables hold. The reference
    // is to the live table entry, not a copy.
    static ParameterDef &Def(const char *number) { return ParameterTable[Index(number)]; }

    // A missing control is recorded as a failure but the test goes on with nullptr, so callers
    // that use the result several times assert it first. Where a control is expected to be absent,
    // call findChild directly instead.
    template <typename T>
    static T *Find(QWidget *window, const QString &name)
    {
        T *found = window->findChild<T *>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Row controls are named by table index, not by parameter number: were P1-03 at index 40, its
    // edit would be Edt_40.
    template <typename T>
    static T *Row(QWidget *window, const char *prefix, const char *number)
    {
        return Find<T>(window, QLatin1String(prefix) + QString::number(Index(number)));
    }
    // The maximum-feedback label beside an edit.
    static QLabel *FeedbackBeside(QWidget *edit)
    {
        // Several of these labels share one object name, so a search of the whole window could
        // return another row's. Only the direct children of the edit's own parent are looked at.
        return edit->parentWidget()->findChild<QLabel *>(QStringLiteral("FEEDBACK_CALC_EXT"), Qt::FindDirectChildrenOnly);
    }
    // Sends the focus event straight to the edit, so its leave handling runs at once and the
    // window need not be shown or active.
    static void Leave(QLineEdit *edit)
    {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
    }

    // Members are constructed before SetUp runs, so the sandboxes are in place before the tables
    // are reset. Each test gets a fresh fixture.
    SettingsSandbox settings;
    DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
};

TEST_F(GroupEditorWindowTest, RowsCarryTheirNamesTagsAndPlaces)
{
    TGroupPRM window(EditorLayout::Group);
    window.FillControls(Index("P1-03"), true);

    ASSERT_EQ(window.ParameterTabs->count(), 9);
    EXPECT_EQ(window.ParameterTabs->widget(0)->objectName(), QStringLiteral("GROUP_P1"));
    EXPECT_EQ(window.ParameterTabs->tabText(0), QLatin1Char(' ') + GetGroupTitle("P1") + QLatin1Char(' '));
    EXPECT_NE(window.ParameterTabs->widget(8)->findChild<QScrollArea *>("SB_P9"), nullptr);

    auto *label = Row<QLabel>(&window, "Label_", "P1-03");
    auto *edit = Row<QLineEdit>(&window, "Edt_", "P1-03");
    auto *unit = Row<QLabel>(&window, "Ext_", "P1-03");
    auto *list = Row<QComboBox>(&window, "Cmb_", "P1-02");
    ASSERT_TRUE(label && edit && unit && list);
    const int32_t index = Index("P1-03");
    EXPECT_EQ(label->text(), QStringLiteral("P1-03 Feedback Scaling"));
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(Row<QLabel>(&window, "Label_", "P1-04")->palette().color(QPalette::WindowText), QColor(Qt::black));
    EXPECT_EQ(edit->property("tag").toInt(), index);
    EXPECT_EQ(edit->text(), QStringLiteral("145"));
    EXPECT_EQ(edit->geometry().left(), 550);
    EXPECT_EQ(edit->geometry().width(), 50);
    // Tops are compared with the label's, so the check holds wherever the row falls on the page:
    // the edit sits 3 pixels higher and the transmit button 4.
    EXPECT_EQ(edit->geometry().top(), label->geometry().top() - 3);
    // Unlike the edit and the list, whose tags are table indexes, the unit label carries a fixed
    // tag, 10, and the feedback label 11.
    EXPECT_EQ(unit->property("tag").toInt(), 10);
    EXPECT_EQ(unit->geometry().left(), 605);
    EXPECT_EQ(unit->text(), QStringLiteral("PSI"));
    EXPECT_EQ(list->property("tag").toInt(), Index("P1-02"));
    EXPECT_EQ(list->geometry().left(), 550);
    EXPECT_EQ(list->geometry().width(), 307);
    EXPECT_EQ(list->maxVisibleItems(), 8);

    // The one maximum-feedback label per class-10 edit: P1-03's and P4-17's.
    EXPECT_EQ(window.findChildren<QLabel *>("FEEDBACK_CALC_EXT").size(), 2);
    QLabel *feedback = FeedbackBeside(edit);
    ASSERT_NE(feedback, nullptr);
    EXPECT_EQ(feedback->property("tag").toInt(), 11);
    EXPECT_EQ(feedback->text(), QStringLiteral("(Max FB: 145)"));
    EXPECT_EQ(feedback->geometry().left(), 650);
    EXPECT_EQ(FeedbackBeside(Row<QLineEdit>(&window, "Edt_", "P4-17"))->text(), QStringLiteral("(Max FB: 10)"));

    // The row's transmit button, tagged with the index, before the label.
    QPushButton *transmit = nullptr;
    // A button without a tag property reads as 0 here, so this search tells buttons apart only
    // while the row's index is not 0.
    for (auto *button : label->parentWidget()->findChildren<QPushButton *>())
        if (button->property("tag").toInt() == index) transmit = button;
    ASSERT_NE(transmit, nullptr);
    EXPECT_EQ(transmit->geometry(), QRect(8, label->geometry().top() - 4, 25, 25));

    // A build replaces the previous one.
    window.FillControls(Index("H3-02"), false);
    EXPECT_EQ(window.findChild<QLineEdit *>(QStringLiteral("Edt_%1").arg(index)), nullptr);
    EXPECT_EQ(window.ParameterTabs->widget(0)->objectName(), QStringLiteral("GROUP_H1"));
}

TEST_F(GroupEditorWindowTest, EditsTakeSixTypedNumberCharactersButKeepTextSetByCode)
{
    TGroupPRM window(EditorLayout::Group);
    window.FillControls(Index("P1-03"), false);
    auto *edit = Row<QLineEdit>(&window, "Edt_", "P1-03");
    ASSERT_NE(edit, nullptr);

    edit->clear();
    // The letter is dropped, leaving four characters. In the next keys x and the carriage return
    // are dropped, the minus and 7 fill places five and six, and 9 is refused. The minus is
    // accepted in the middle, so typing filters characters, not number syntax.
    QTest::keyClicks(edit, QStringLiteral("a12.5"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    QTest::keyClicks(edit, QStringLiteral("x-7\r9"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.5-7"));

    // All nine characters must survive. QLineEdit's own maxLength would cut text set by code too,
    // so the typing limit cannot rest on it.
    edit->setText(QStringLiteral("123456789"));
    EXPECT_EQ(edit->text(), QStringLiteral("123456789"));
}

TEST_F(GroupEditorWindowTest, TypingAScalingUpdatesItsLabelAndLeavingClamps)
{
    TGroupPRM window(EditorLayout::Group);
    window.FillControls(Index("P1-03"), false);
    auto *edit = Row<QLineEdit>(&window, "Edt_", "P1-03");
    ASSERT_NE(edit, nullptr);
    // Selecting first makes the typed digits replace 145. Appended to it, they would run into the
    // six-character limit.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("20150"));
    // The label follows the typing without the edit being left: 20150 reads as 1.50, whereas the
    // stored 145 reads as 145.
    EXPECT_EQ(FeedbackBeside(edit)->text(), QStringLiteral("(Max FB: 1.50)"));

    auto *level = Row<QLineEdit>(&window, "Edt_", "P1-04");
    // Text set by code may exceed the range until focus leaves; then 99999 becomes the limit
    // 999.0, with no message shown.
    level->setText(QStringLiteral("99999"));
    Leave(level);
    EXPECT_EQ(level->text(), QStringLiteral("999.0"));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(GroupEditorWindowTest, AcceptAsksFirstAndStoresOnlyOnYes)
{
    ProgramOptions.ConfirmProgramChange = true;
    TGroupPRM window(EditorLayout::Group);
    window.FillControls(Index("P1-04"), false);
    auto *edit = Row<QLineEdit>(&window, "Edt_", "P1-04");
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("12.5"));

    // A window that was never shown is invisible anyway, so without this the check that Yes closes
    // it would prove nothing.
    window.show();
    // The answer is queued before the click because the question is asked while the click is being
    // handled.
    messages.answer(platform::ModalResult::Cancel);
    window.F3OK->click();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("Settings will now be changed in program memory!, Continue?"));
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages.last().buttons, platform::ButtonYes | platform::ButtonCancel);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(edit->text(), QStringLiteral("12.5"));
    EXPECT_EQ(Def("P1-04").ActiveValue(), 0.0f);
    EXPECT_FALSE(AppState.Modified);

    // The edit still holds 12.5 from the cancelled attempt, so the same text is now stored. 12.5
    // has an exact float value, which makes the plain comparison below sound.
    messages.answer(platform::ModalResult::Yes);
    window.F3OK->click();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(Def("P1-04").ActiveValue(), 12.5f);
    EXPECT_TRUE(AppState.Modified);
    EXPECT_TRUE(ParameterViewState.OverviewStale);
}

TEST_F(GroupEditorWindowTest, ARefusedEditPasswordStoresNothingAndCancelDiscards)
{
    ProgramOptions.SettingsPassword = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    ProgramOptions.PasswordForEdit = true;
    TGroupPRM window(EditorLayout::Group);
    window.FillControls(Index("P1-04"), false);
    auto *edit = Row<QLineEdit>(&window, "Edt_", "P1-04");
    ASSERT_NE(edit, nullptr);
    edit->setText(QStringLiteral("12.5"));

    bool asked = false;
    {
        // Closing the dialog without entering a password counts as the refusal.
        AnswerWindow driver(QStringLiteral("PasswordDlg"), [&](QWidget *dialog) {
            asked = dialog->inherits("pemtra::TPasswordDlg");
            CloseWindow(dialog);
        });
        window.F3OKClick();
    }
    // Without this check the unchanged value below could also mean that the OK handler did nothing
    // at all.
    EXPECT_TRUE(asked);
    EXPECT_EQ(Def("P1-04").ActiveValue(), 0.0f);
    EXPECT_FALSE(AppState.Modified);

    // Set up before exec, which returns only once the window is closed; the callback clicks Cancel
    // from within.
    AnswerWindow cancel(QStringLiteral("TGroupPRM"), [&](QWidget *modal) {
        EXPECT_EQ(modal, &window);
        window.ESCCANCEL->click();
    });
    EXPECT_EQ(window.exec(), QDialog::Rejected);
    EXPECT_EQ(Def("P1-04").ActiveValue(), 0.0f);
    EXPECT_FALSE(AppState.Modified);
}

TEST_F(GroupEditorWindowTest, GainAndBiasButtonOnlyInTheHEditor)
{
    QWidget mainWindow;
    mainWindow.resize(700, 640);
    TGroupPRM window(EditorLayout::Group, &mainWindow);
    window.FillControls(Index("H3-02"), false);
    window.show();
    // isVisibleTo asks whether the button itself is hidden relative to the window, whatever the
    // state of the window's own parents.
    EXPECT_TRUE(window.GainBiasButton->isVisibleTo(&window));
    // The main window's height; its width, or more where the group's tabs need it.
    EXPECT_EQ(window.height(), mainWindow.height());
    EXPECT_GE(window.width(), mainWindow.width());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pemtra Parameters"));
    window.hide();

    // The same window is filled again, so the button shown for the H group has to be hidden anew.
    window.FillControls(Index("P1-01"), false);
    window.show();
    EXPECT_FALSE(window.GainBiasButton->isVisibleTo(&window));
}

TEST_F(GroupEditorWindowTest, PageButtonsStepThroughTheTabsAndStopAtTheEnds)
{
    TGroupPRM window(EditorLayout::Group);
    window.FillControls(Index("P1-01"), false);
    // The order matters, as each step starts from the tab the previous one left: from 0, Prev
    // stays at 0, Next gives 1, Last 8, Next stays at 8, Prev gives 7 and First 0.
    const struct {
        QPushButton *button;
        int expected;
    } steps[] = {{window.Prev_Page, 0}, {window.Next_Page, 1}, {window.LastPage, 8},
                 {window.Next_Page, 8}, {window.Prev_Page, 7}, {window.FirstPage, 0}};
    for (const auto &step : steps) {
        step.button->click();
        EXPECT_EQ(window.ParameterTabs->currentIndex(), step.expected) << step.button->objectName().toStdString();
    }
}

TEST_F(GroupEditorWindowTest, GainAndBiasResultFillsTheAnalogInputControls)
{
    TGroupPRM window(EditorLayout::Group);
    window.FillControls(Index("H3-02"), false);
    GainBiasResult.A1Transferred = true;
    GainBiasResult.A1 = {0, QStringLiteral("125.0"), QStringLiteral("-25.0")};
    window.ApplyGainBiasResult();
    EXPECT_EQ(Row<QLineEdit>(&window, "Edt_", "H3-02")->text(), QStringLiteral("125.0"));
    EXPECT_EQ(Row<QLineEdit>(&window, "Edt_", "H3-03")->text(), QStringLiteral("-25.0"));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("Parameters for terminal A1 transferred!\r\rClick OK button to save changes, CANCEL to discard."));
    EXPECT_EQ(messages.last().buttons, platform::ButtonYes);

    // Cleared first, or the A1 flag would still be set when the A2 result is applied.
    GainBiasResult = {};
    GainBiasResult.A2Transferred = true;
    GainBiasResult.A2 = {2, QStringLiteral("50.0"), QStringLiteral("10.0")};
    window.ApplyGainBiasResult();
    EXPECT_EQ(Row<QLineEdit>(&window, "Edt_", "H3-10")->text(), QStringLiteral("50.0"));
    EXPECT_EQ(Row<QLineEdit>(&window, "Edt_", "H3-11")->text(), QStringLiteral("10.0"));
    EXPECT_EQ(Row<QComboBox>(&window, "Cmb_", "H3-08")->currentIndex(), 2);
    // The count is still the one from A1: applying the A2 result adds no message.
    EXPECT_EQ(messages.shown().size(), 1u);
    // Only the controls changed.
    EXPECT_EQ(Def("H3-02").ActiveValue(), 100.0f);
}

TEST_F(GroupEditorWindowTest, SingleEditorShowsOneTabAtItsOwnPlaces)
{
    TGroupPRM window(EditorLayout::Single);
    window.FillControls(Index("P1-03"), true);
    ASSERT_EQ(window.ParameterTabs->count(), 1);
    EXPECT_EQ(window.ParameterTabs->widget(0)->objectName(), QStringLiteral("GROUP_P1"));
    EXPECT_EQ(window.findChildren<QLineEdit *>().size(), 1);
    auto *label = Row<QLabel>(&window, "Label_", "P1-03");
    auto *edit = Row<QLineEdit>(&window, "Edt_", "P1-03");
    ASSERT_TRUE(label && edit);
    EXPECT_EQ(label->geometry().top(), 20);
    EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_FALSE(label->font().bold());
    // The edit, unit and feedback label each lie 100 pixels further left than in the group layout:
    // 450, 505 and 550 against 550, 605 and 650.
    EXPECT_EQ(edit->geometry().left(), 450);
    EXPECT_EQ(Row<QLabel>(&window, "Ext_", "P1-03")->geometry().left(), 505);
    EXPECT_EQ(window.findChild<QLabel *>("FEEDBACK_CALC_EXT")->geometry().left(), 550);
    for (const char *absent : {"TransmitGroup", "TransmitTab", "GainBiasButton", "Print_Button", "FirstPage"})
        EXPECT_EQ(window.findChild<QPushButton *>(absent), nullptr) << absent;

    window.FillControls(Index("P1-02"), false);
    auto *list = Row<QComboBox>(&window, "Cmb_", "P1-02");
    ASSERT_NE(list, nullptr);
    // The list moves by more than the edit does, 200 pixels left of its group place, and is 50
    // narrower.
    EXPECT_EQ(list->geometry().left(), 350);
    EXPECT_EQ(list->geometry().width(), 257);
}

} // namespace
} // namespace pemtra::test
