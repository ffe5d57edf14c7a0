// "Parameter Overview" on the built-in tables: the columns and labels of each
// view, the groups that open and close, sorting within the groups, finding a
// group by typing, copying rows, the "Single Parameter" setting, and the
// refresh after an edit.

#include "param_edit/windows/ParameterOverviewWindow.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptionsStore.h"
#include "tests/DriveTableSandbox.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace pemtra {
namespace {

// The tests fill the overview through a free function that never names the window, then read the
// result back from the window's grid, so both sides meet in shared program state. ParameterTable
// holds the values, ParameterViewState the stale and empty flags, OverviewReportRows the texts of
// the last fill. Tests change a table value, fill a view, and inspect rows through the model's
// roles or send real clicks and keys. For a refresh they set OverviewStale and let Timer1 run. The
// tables have to be built before a fill, which SetUp takes care of.
class OverviewWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window member already exists here, since the fixture's members are constructed
        // before SetUp runs; the tables have to be in place before the first fill, not before the
        // window.
        BuildDriveTablesAtStartup();
        RebuildDriveTables();  // as the program starts: staged values and defaults set
        grid = window.findChild<QTableView *>(QStringLiteral("PRMGRID"));
        ASSERT_NE(grid, nullptr);
    }
    // The last argument is false so that the call returns at once; with true the fill shows the
    // window itself, as the last test does.
    static void Fill(int16_t view) { FillParameterOverview(0, 0, QString(), 0, 0, view, false); }

    int Rows() const { return grid->model()->rowCount(); }
    QModelIndex At(int row, int column = 0) const { return grid->model()->index(row, column); }
    bool IsHeader(int row) const { return At(row).data(ParameterOverviewModel::GroupHeaderRole).toBool(); }
    int GroupOf(int row) const { return At(row).data(ParameterOverviewModel::GroupRole).toInt(); }
    // Header rows move whenever a group above them opens or closes, so tests look the row up again
    // for each use. A group without a header gives -1, which is not a usable row.
    int HeaderRow(int group) const
    {
        for (int row = 0; row < Rows(); ++row)
            if (IsHeader(row) && GroupOf(row) == group) return row;
        return -1;
    }
    void ClickRow(int row) const
    {
        // An item view takes mouse events on its viewport, and visualRect gives viewport
        // coordinates. Nothing scrolls here, so the row has to be in the visible part for the
        // click to hit it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(At(row)).center());
    }
    // The number of each parameter row of the group, top to bottom.
    std::vector<int> ParametersOf(int group) const
    {
        // A closed group has no parameter rows in the model, so it gives an empty list; tests open
        // the group first.
        std::vector<int> shown;
        for (int row = 0; row < Rows(); ++row)
            if (!IsHeader(row) && GroupOf(row) == group)
                shown.push_back(At(row).data(ParameterOverviewModel::PrmnumRole).toInt());
        return shown;
    }

    // Members are destroyed in reverse order, so the window goes first, while the sandboxes and
    // the message recorder are still there. Keep the window below them.
    test::DriveTableSandbox sandbox;
    test::SettingsSandbox settings;
    platform::ScriptedMessages messages;
    TPRMVIEW1 window;
    QTableView *grid = nullptr;
};

TEST_F(OverviewWindow, ColumnsAndDriveLabelsFollowTheView)
{
    // A child widget reports isVisible as true only while its window is shown; without this the
    // checks for hidden labels would pass whatever the fill did.
    window.show();
    Fill(OverviewView::Program);
    // A message during the fill is turned into a failure carrying its text, which tells more than
    // a wrong column further down.
    for (const auto &m : messages.shown()) ADD_FAILURE() << m.text.toStdString();
    auto hidden = [&](int column) { return grid->isColumnHidden(column); };
    auto label = [&](const char *name) { return window.findChild<QLabel *>(QString::fromLatin1(name)); };
    EXPECT_FALSE(hidden(ParameterOverviewModel::Title));
    EXPECT_FALSE(hidden(ParameterOverviewModel::Setting));
    EXPECT_TRUE(hidden(ParameterOverviewModel::DriveSetting));
    EXPECT_FALSE(hidden(ParameterOverviewModel::Extension));
    EXPECT_FALSE(hidden(ParameterOverviewModel::Description));
    EXPECT_TRUE(hidden(ParameterOverviewModel::Description2));
    EXPECT_TRUE(hidden(ParameterOverviewModel::PRMNUM));
    EXPECT_FALSE(label("DRIVE2COMPLABEL")->isVisible());
    EXPECT_FALSE(label("DRVSOFT2")->isVisible());
    EXPECT_EQ(label("DRVSOFT")->text(), "Pemtra (STD)");
    EXPECT_EQ(label("FooterInfo")->text(),
              "Click '+' sign to expand parameter groups, double click to edit parameter.");
    EXPECT_EQ(grid->toolTip(), "Double click to edit parameter");

    // Staging a value one above the current one gives the comparison at least one difference to
    // list.
    ParameterTable[FindParameterIndex(QStringLiteral("P1-04"))].StagedValue += 1;
    // The fourth argument is the number that must come back as the text of DRVSOFT2, here 30032.
    FillParameterOverview(0, 0, QString(), 30032, 0, OverviewView::Differences, false);
    EXPECT_FALSE(hidden(ParameterOverviewModel::DriveSetting));
    EXPECT_FALSE(hidden(ParameterOverviewModel::Description2));
    EXPECT_TRUE(hidden(ParameterOverviewModel::PRMNUM));
    EXPECT_TRUE(label("DRIVE2COMPLABEL")->isVisible());
    EXPECT_EQ(label("DRIVE2COMPLABEL")->text(), "Drive Comparison");
    EXPECT_EQ(label("DRVSOFT2")->text(), "30032");
    EXPECT_EQ(window.windowTitle(), "Differences between Pemtra Parameters and Program Parameters");

    // Going back to the program view must undo what the comparison showed; columns and labels left
    // over from the previous view would appear here.
    Fill(OverviewView::Program);
    EXPECT_TRUE(hidden(ParameterOverviewModel::DriveSetting));
    EXPECT_FALSE(label("DRVSOFT2")->isVisible());
}

TEST_F(OverviewWindow, CaptionByCode)
{
    // The order of the cases matters: code 5 follows code 9 and expects the caption 9 has just
    // set, so moving it would change the expected text.
    const struct {
        int code;
        const char *caption;
    } cases[] = {
        {1, "Active Parameters: Program Memory"},
        {2, "Active Parameters: Drive Memory"},
        {3, "Differences between Pemtra Parameters and Program Parameters"},
        {4, "Modified Parameters: Program Memory"},
        {9, "Search results"},
        {5, "Search results"},  // other codes keep the caption
    };
    EXPECT_EQ(window.windowTitle(), "Parameter Overview");
    for (const auto &c : cases) {
        window.Panel2_Comments(c.code);
        EXPECT_EQ(window.windowTitle(), c.caption) << c.code;
    }
}

TEST_F(OverviewWindow, GroupsStartClosedOpenWithPlusAndStayOpenWhenRowsAreRewritten)
{
    window.show();
    Fill(OverviewView::Program);
    // With all groups closed the row count equals the number of groups; the loop below confirms
    // that by finding nothing but headers.
    const int groups = Rows();
    ASSERT_GT(groups, 30);
    for (int row = 0; row < Rows(); ++row) {
        EXPECT_TRUE(IsHeader(row)) << row;
        EXPECT_EQ(grid->columnSpan(row, 0), ParameterOverviewModel::ColumnCount) << row;
        EXPECT_TRUE(At(row).data().toString().startsWith(QStringLiteral("+ "))) << row;
    }

    // A click on a header opens its group; "+" and "-" open and close the current one.
    ClickRow(HeaderRow(0));
    EXPECT_TRUE(window.GroupExpanded(0));
    // Opening group 0 adds exactly its parameter rows. If it has 10 parameters, the row count
    // grows by 10 and the header of group 1 moves from row 1 to row 11.
    const size_t firstGroup = ParametersOf(0).size();
    ASSERT_GT(firstGroup, 0u);
    EXPECT_EQ(Rows(), groups + static_cast<int>(firstGroup));
    EXPECT_TRUE(At(HeaderRow(0)).data().toString().startsWith(QStringLiteral("- ")));
    // Spans belong to row positions in the table view, so they must be set anew when rows move.
    // The row below header 0 held the header of group 1 before and must now be back to a span of
    // 1.
    EXPECT_EQ(grid->columnSpan(HeaderRow(1), 0), ParameterOverviewModel::ColumnCount);
    EXPECT_EQ(grid->columnSpan(HeaderRow(0) + 1, 0), 1);
    // The keys act on the current row, so the header of group 2 is made current first.
    grid->setCurrentIndex(At(HeaderRow(2)));
    QTest::keyClick(grid, '+');
    EXPECT_TRUE(window.GroupExpanded(2));
    QTest::keyClick(grid, '-');
    EXPECT_FALSE(window.GroupExpanded(2));
    ClickRow(HeaderRow(0));
    EXPECT_FALSE(window.GroupExpanded(0));
    ClickRow(HeaderRow(0));

    // A refresh after an edit of the program view rewrites the rows: group 0 stays open.
    auto *refresh = window.findChild<QTimer *>(QStringLiteral("Timer1"));
    ASSERT_TRUE(refresh);
    // The value is changed behind the window's back; the stale flag is what tells the timer's
    // handler that there is something to redraw.
    ParameterTable[FindParameterIndex(QStringLiteral("P1-04"))].Values[0] += 5;
    ParameterViewState.OverviewStale = true;
    test::FireTimer(*refresh);
    EXPECT_TRUE(window.GroupExpanded(0));
    EXPECT_EQ(Rows(), groups + static_cast<int>(firstGroup));

    // The modified view is rebuilt, and starts closed.
    Fill(OverviewView::Modified);
    ASSERT_FALSE(ParameterViewState.OverviewEmpty);
    ClickRow(HeaderRow(0));
    // Proving the group open first matters: otherwise the closed state after the refresh could
    // simply mean that the click had missed.
    ASSERT_TRUE(window.GroupExpanded(0));
    ParameterViewState.OverviewStale = true;
    test::FireTimer(*refresh);
    EXPECT_FALSE(window.GroupExpanded(0));
}

TEST_F(OverviewWindow, AHeaderClickSortsWithinTheGroups)
{
    window.show();
    Fill(OverviewView::Program);
    const int groups = Rows();
    // The row count was taken while the groups were closed, so it serves as the number of groups
    // here, and they are numbered from 0 without gaps.
    for (int group = 0; group < groups; ++group) window.SetGroupExpanded(group, true);
    const std::vector<int> before = ParametersOf(0);

    QHeaderView *header = grid->horizontalHeader();
    // A point just inside the left edge of the title section, at half height, in the header
    // viewport's own coordinates.
    const QPoint title(header->sectionViewportPosition(ParameterOverviewModel::Title) + 5, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, title);
    // Ascending is 0 and descending 1 in Qt, so 1 minus the current order is the opposite one.
    // Both values are taken before the loop starts, so sorting inside it cannot change the second.
    for (Qt::SortOrder order : {header->sortIndicatorOrder(), Qt::SortOrder(1 - header->sortIndicatorOrder())}) {
        grid->sortByColumn(ParameterOverviewModel::Title, order);
        int group = -1;
        QString last;
        for (int row = 0; row < Rows(); ++row) {
            if (IsHeader(row)) {
                EXPECT_EQ(GroupOf(row), group + 1) << "groups keep their order, row " << row;
                group = GroupOf(row);
                // The previous title is forgotten at each header, because order is promised within
                // a group and not across two of them.
                last.clear();
                EXPECT_EQ(grid->columnSpan(row, 0), ParameterOverviewModel::ColumnCount);
                continue;
            }
            EXPECT_EQ(GroupOf(row), group) << "row " << row << " left its group";
            const QString title = At(row).data().toString();
            if (!last.isEmpty()) {
                // For "a" then "b" the comparison is below zero, which must agree with ascending;
                // for "b" then "a" it is not, which must agree with descending. Two equal
                // neighbours would fail the ascending pass, so titles within a group have to
                // differ.
                EXPECT_EQ(QString::compare(last, title, Qt::CaseInsensitive) < 0, order == Qt::AscendingOrder)
                    << last.toStdString() << " / " << title.toStdString();
            }
            last = title;
        }
        // Ending on the last group shows that no header was lost while sorting.
        EXPECT_EQ(group, groups - 1);
    }
    // Without a sort column the fill's order is back.
    grid->sortByColumn(-1, Qt::AscendingOrder);
    EXPECT_EQ(ParametersOf(0), before);
}

TEST_F(OverviewWindow, TypingFindsAGroupByTheStartOfItsName)
{
    window.show();
    Fill(OverviewView::Program);
    grid->setFocus();
    // Both keys must count as one search text, in either case. The space after "H3" in the check
    // keeps out a name that merely begins with the same two characters.
    QTest::keyClicks(grid, QStringLiteral("h3"));
    EXPECT_TRUE(grid->currentIndex().data(ParameterOverviewModel::GroupNameRole).toString().startsWith("H3 "));
    EXPECT_TRUE(grid->currentIndex().data(ParameterOverviewModel::GroupHeaderRole).toBool());
}

TEST_F(OverviewWindow, CtrlCCopiesTheSelectedRowsAsTabSeparatedText)
{
    window.show();
    Fill(OverviewView::Program);
    window.SetGroupExpanded(0, true);
    const int header = HeaderRow(0);
    grid->selectionModel()->clearSelection();
    // The rows are selected out of order on purpose: the copied text must follow the order on the
    // screen, not the order of selection.
    for (int row : {header, header + 2, header + 1})
        grid->selectionModel()->select(At(row), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Emptying the clipboard keeps text from an earlier copy from satisfying the check.
    QApplication::clipboard()->clear();
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);

    // A header is copied by its plain group name, without the plus or minus sign that its
    // displayed text starts with.
    QStringList expected{At(header).data(ParameterOverviewModel::GroupNameRole).toString()};
    for (int row : {header + 1, header + 2}) {
        // The grid row can index the fill's rows directly because group 0 comes first and is open;
        // below a closed group the two numberings would part.
        const OverviewReportRow &texts = OverviewReportRows.Rows.at(static_cast<size_t>(row));
        expected << QStringList{texts.Title, texts.Value, texts.Units, texts.Info}.join(QLatin1Char('\t'));
    }
    EXPECT_EQ(QApplication::clipboard()->text(), expected.join(QLatin1Char('\n')));
}

TEST_F(OverviewWindow, SingleParameterIsKeptInTheSettings)
{
    // The setting is read again on each call, so every check sees what has been stored by then.
    auto stored = [] {
        return test::SettingsSandbox::stored().value(QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/OVERVIEW"));
    };
    auto *single = window.findChild<QRadioButton *>(QStringLiteral("S1"));
    auto *group = window.findChild<QRadioButton *>(QStringLiteral("S2"));
    ASSERT_TRUE(single && group);
    window.show();
    EXPECT_TRUE(single->isChecked());  // nothing stored yet
    group->click();
    // Any number other than -1 will do; it makes the reset on closing visible.
    OverviewSelectedParameter = 7;
    window.reject();
    EXPECT_EQ(stored().toString(), "0");
    EXPECT_EQ(OverviewSelectedParameter, -1);

    window.show();
    EXPECT_TRUE(group->isChecked());
    single->click();
    window.findChild<QPushButton *>(QStringLiteral("CloseButton"))->click();
    EXPECT_EQ(stored().toString(), "1");
    EXPECT_FALSE(window.isVisible());
}

TEST_F(OverviewWindow, EditingWantsASelectedParameterAndRefreshesAfterwards)
{
    window.show();
    Fill(OverviewView::Program);
    auto *edit = window.findChild<QPushButton *>(QStringLiteral("Edit_Parameter"));
    // Nothing is selected yet, so the click must give one message instead of opening an editor.
    edit->click();
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "Please select parameter.");

    window.SetGroupExpanded(0, true);
    const int prmnum = FindParameterIndex(QStringLiteral("A1-04"));  // a number, 0 to 9999
    // The search stops at the end of the rows, and the assertion after it turns a missing
    // parameter into a clear failure before anything is clicked.
    int row = HeaderRow(0) + 1;
    while (row < Rows() && At(row).data(ParameterOverviewModel::PrmnumRole).toInt() != prmnum) ++row;
    ASSERT_LT(row, Rows());
    ClickRow(row);
    EXPECT_EQ(OverviewSelectedParameter, prmnum);
    messages.clear();
    ParameterViewState.OverviewStale = true;
    edit->click();
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(ParameterViewState.OverviewStale);  // cleared before the editor opens
    auto *timer = window.findChild<QTimer *>(QStringLiteral("Timer1"));
    EXPECT_TRUE(timer->isActive());

    // The editor stored a change: the row shows it once the timer ran.
    window.ParameterCellDblClick(At(row));
    ParameterDef &def = ParameterTable[prmnum];
    // The new value has to differ from the old one: at the minimum it jumps to the maximum,
    // otherwise to the minimum. With 0 to 9999, 0 becomes 9999 and 1336 becomes 0.
    def.Values[0] = def.Values[0] == def.Minimum ? def.Maximum : def.Minimum;
    ParameterViewState.OverviewStale = true;
    // The table already holds the new value, but the grid still shows the old text, because rows
    // are rewritten by the timer and not by the assignment.
    const QString before = At(row, ParameterOverviewModel::Setting).data().toString();
    // Here the timer runs by itself rather than being fired by hand, so the test waits for the
    // text to change. The row number stays valid because the group remains open.
    EXPECT_TRUE(test::WaitFor([&] { return At(row, ParameterOverviewModel::Setting).data().toString() != before; }));
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(window.GroupExpanded(0));
}

TEST_F(OverviewWindow, TheDifferencesViewShowsItselfWhenAsked)
{
    ParameterTable[FindParameterIndex(QStringLiteral("P1-04"))].StagedValue += 1;
    QString caption;
    {
        // The helper has to be in place before the fill, which does not return until the window is
        // closed; its reject call is what lets the test go on.
        test::AnswerWindow driver(QStringLiteral("PRMVIEW1"), [&](QWidget *modal) {
            caption = modal == &window ? modal->windowTitle() : QStringLiteral("another window");
            window.reject();
        });
        FillParameterOverview(0, 0, QString(), 0, 0, OverviewView::Differences, true);
    }
    EXPECT_EQ(caption, "Differences between Pemtra Parameters and Program Parameters");
    EXPECT_FALSE(ParameterViewState.OverviewEmpty);
}

} // namespace
} // namespace pemtra
