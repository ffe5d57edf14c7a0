// The overview's fill: which rows each view lists, their texts, the headers
// of the groups, the report rows beside the grid model, the searches, the
// fills that stop early and the refresh after an edit.

#include "param_edit/ParameterOverview.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/DriveTableSandbox.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace pemtra {
namespace {

// A few parameters in four groups: numbers with several scales, the feedback
// scaling P1-03, and a list of each kind.
class ParameterOverviewTest : public ::testing::Test {
protected:
    // Seven parameters in table order, which is also the order the expected lists below rely on.
    // The two lists, A1-03 and H1-01, get their option texts right after their own entry, because
    // AddOption looks the parameter up by number.
    void SetUp() override
    {
        // The selection as every test starts: column 0, software version index 6.
        Add("A1-01", 0, 2, 1, "Access Level", "");
        Add("A1-03", 2, 0, 1, "Init Parameters", "");
        AddOption("A1-03", "00: No Initialize");
        AddOption("A1-03", "02: 2-Wire Initial");
        Add("b1-01", 0, 1, 1, "Reference Source", "");
        Add("b1-02", 0, 12.34f, 100, "Pump Speed Limit", "Hz");
        Add("P1-03", 0, 10150, 1, "Feedback Scaling", "PSI");
        Add("P1-04", 0, 25.5f, 10, "Start Level", "PSI");
        Add("H1-01", 1, 0x15, 1, "Terminal S1 Function Selection", "");
        AddOption("H1-01", "0F: Not used");
        AddOption("H1-01", "15: Fast Stop (N.O.)");
        // Staged and column values start out equal, so the differences view has no rows until a
        // test changes one side. The table is counted from 1; index 0 is free to mark header rows.
        for (int p = 1; p <= ParameterTable.Count; ++p) ParameterTable[p].StagedValue = ParameterTable[p].Values[0];
    }

    // Puts the same value into all four columns. That value also becomes the default the modified
    // view compares with, so a fresh entry counts as unmodified. The range up to 40000 leaves room
    // for feedback scalings such as 30000.
    void Add(const char *number, uint8_t type, float value, float scale, const char *name, const char *unit)
    {
        ParameterEntry e = test::DriveTableSandbox::NumberedEntry(QString::fromLatin1(number));
        e.name = QString::fromLatin1(name);
        e.unit = QString::fromLatin1(unit);
        e.values = {value, value, value, value};
        e.minimum = 0;
        e.maximum = 40000;
        e.scale = scale;
        e.type = type;
        AddParameterDef(BuildNew, e);
    }
    void AddOption(const char *number, const char *text, bool inColumn0 = true)
    {
        // The text starts with the option's code, and a stored value is matched to its option by
        // that code: 0x15 in H1-01 finds "15: Fast Stop (N.O.)".
        AddOptionText(P(number), QString::fromLatin1(text), inColumn0, true, true, true);
    }
    static ParameterDef &P(const char *number)
    {
        // Returns the table entry itself, so tests can change it in place. The number must already
        // have been added, as the index found is used without a check.
        return ParameterTable[FindParameterIndex(QString::fromLatin1(number))];
    }
    // Fills for column 0 and without a drive software number. The search text is not an argument:
    // it is read from ParameterViewState, so set it before calling this.
    static void Fill(int16_t view) { FillParameterOverview(0, 0, QString(), 0, 0, view, false); }

    // The number of each parameter row, and "+" + group for each header.
    static std::vector<QString> Listed()
    {
        // Keeps the grid's order, so comparing with an expected list checks the sorting and the
        // place of each header too. Group names are in capitals: the header of b1 comes out as
        // "+B1", while its parameters stay "b1-01".
        std::vector<QString> listed;
        for (const OverviewGridRow &row : OverviewModel().rows())
            listed.push_back(row.Prmnum == 0 ? QStringLiteral("+") + row.GroupName.left(2)
                                             : ParameterTable[row.Prmnum].NumberText());
        return listed;
    }
    static const OverviewReportRow &RowOf(const char *number)
    {
        // Finds the row in the grid model and takes the report row at the same position, which
        // works only while both have the same rows. The reference points into the global report,
        // so finish with it before the next fill.
        const int32_t index = FindParameterIndex(QString::fromLatin1(number));
        const auto &rows = OverviewModel().rows();
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Prmnum == index) return OverviewReportRows.Rows.at(i);
        // Throwing fails the test with the missing number in the message, as there is no row a
        // reference could be returned to.
        throw std::runtime_error(std::string(number) + " is not listed");
    }

    test::DriveTableSandbox sandbox;
    // Records the messages a fill shows. They add up over several fills, so a test that counts
    // them for each fill clears the record in between.
    platform::ScriptedMessages messages;
};

// The report holds what the grid shows, row for row, and every group's first
// parameter has exactly one header right before it.
::testing::AssertionResult ReportEqualsGridWithOneHeaderPerGroup()
{
    const ParameterOverviewModel &model = OverviewModel();
    const auto &rows = model.rows();
    // Compared first, because the loop below uses the grid's row index on the report as well.
    if (rows.size() != OverviewReportRows.Rows.size() || model.rowCount() != static_cast<int>(rows.size()))
        return ::testing::AssertionFailure() << "model " << rows.size() << " rows, report "
                                             << OverviewReportRows.Rows.size();
    // Counted by the full group name over the whole list, so a group split into two blocks, each
    // with its own header, is caught at the end.
    std::map<QString, int> headers;
    for (size_t i = 0; i < rows.size(); ++i) {
        const OverviewReportRow &report = OverviewReportRows.Rows[i];
        const int r = static_cast<int>(i);
        if (rows[i].Prmnum == 0) {
            ++headers[rows[i].GroupName];
            if (report.Title != QStringLiteral("<b><u>") + rows[i].GroupName + QStringLiteral("</u></b>") ||
                !report.Value.isEmpty() || !report.Units.isEmpty())
                return ::testing::AssertionFailure() << "header row " << i;
            // A header fails if it is the last row, if another header follows, or if the next
            // parameter belongs to a different group.
            if (i + 1 == rows.size() || rows[i + 1].Prmnum == 0 || rows[i + 1].Group != rows[i].Group)
                return ::testing::AssertionFailure() << "header row " << i << " has no parameter below it";
            continue;
        }
        const ParameterDef &def = ParameterTable[rows[i].Prmnum];
        // The group letter may be small, as in b1, but the group name starts with "B1", hence the
        // change to capitals before comparing.
        const QString code = QString(def.GroupLetter) + def.GroupDigit;
        // The row above must be of the same group, whether it is the header or another parameter.
        // Followed upwards, this leads each parameter back to its own header. The test for i == 0
        // has to stand before the access to rows[i - 1].
        if (!rows[i].GroupName.startsWith(code.toUpper()) || i == 0 || rows[i - 1].Group != rows[i].Group)
            return ::testing::AssertionFailure() << "row " << i << " is not below its group's header";
        // Reads through index() and data(), the way a grid does, so the mapping from columns to
        // texts is checked and not just the stored rows.
        auto cell = [&](int column) { return model.index(r, column).data().toString(); };
        if (cell(ParameterOverviewModel::Title) != report.Title || cell(ParameterOverviewModel::Setting) != report.Value ||
            cell(ParameterOverviewModel::DriveSetting) != report.Value2 ||
            cell(ParameterOverviewModel::Extension) != report.Units ||
            cell(ParameterOverviewModel::Description) != report.Info ||
            cell(ParameterOverviewModel::Description2) != report.Info2 ||
            model.index(r, ParameterOverviewModel::PRMNUM).data().toInt() != rows[i].Prmnum)
            return ::testing::AssertionFailure() << "row " << i << " differs from the report";
    }
    for (const auto &[name, count] : headers)
        if (count != 1) return ::testing::AssertionFailure() << name.toStdString() << " has " << count << " headers";
    return ::testing::AssertionSuccess();
}

TEST_F(ParameterOverviewTest, EachViewListsItsRowsUnderOneHeaderPerGroup)
{
    // Against the column: b1-02 read back differently (beyond its decimals
    // only), P1-04 read back and changed from its default, A1-03 changed.
    P("b1-02").StagedValue = 12.3401f;
    // Only the column value moves, from 25.5 to 30.0. It now differs from both the staged value
    // and the default, so P1-04 appears under differences and under modified.
    P("P1-04").Values[0] = 30.0f;
    P("A1-03").Values[0] = 2;
    // Staged along with the column value, so A1-03 is modified but not different. The value 2 has
    // the option "02: 2-Wire Initial", which the last search below finds.
    P("A1-03").StagedValue = 2;

    struct Case {
        int16_t view;
        const char *search;
        std::vector<const char *> listed;
    };
    // "psi" is found in the unit alone. "level+SPEED" finds nothing, because some names hold
    // "Level" and another holds "Speed", but no row holds both. b1-02 is missing from the
    // differences since 12.3401 and 12.34 are the same at two decimals.
    const Case cases[] = {
        {OverviewView::Program, "",
         {"+A1", "A1-01", "A1-03", "+B1", "b1-01", "b1-02", "+P1", "P1-03", "P1-04", "+H1", "H1-01"}},
        {OverviewView::Drive, "",
         {"+A1", "A1-01", "A1-03", "+B1", "b1-01", "b1-02", "+P1", "P1-03", "P1-04", "+H1", "H1-01"}},
        {OverviewView::Differences, "", {"+P1", "P1-04"}},
        {OverviewView::Modified, "", {"+A1", "A1-03", "+P1", "P1-04"}},
        {OverviewView::Search, "psi", {"+P1", "P1-03", "P1-04"}},
        {OverviewView::Search, "level+SPEED", {}},
        {OverviewView::Search, "fast stop", {"+H1", "H1-01"}},  // a list row is searched by its option
        {OverviewView::Search, "2-wire", {"+A1", "A1-03"}},
    };
    for (const Case &c : cases) {
        // Has to be set before the fill, which reads it for the search view.
        ParameterViewState.OverviewSearchText = QString::fromLatin1(c.search);
        Fill(c.view);
        std::vector<QString> expected;
        for (const char *number : c.listed) expected.push_back(QString::fromLatin1(number));
        EXPECT_EQ(Listed(), expected) << "view " << c.view << " " << c.search;
        EXPECT_TRUE(ReportEqualsGridWithOneHeaderPerGroup()) << "view " << c.view << " " << c.search;
        EXPECT_FALSE(OverviewReportRows.Incomplete);
        EXPECT_EQ(ParameterViewState.OverviewEmpty, c.listed.empty()) << "view " << c.view;
    }
}

// Each of the four parameters changed here is left out for a different reason: not in the column,
// skipped, not in the selected software version, or above the access level.
TEST_F(ParameterOverviewTest, ParametersOutsideTheColumnVersionOrAccessAreLeftOut)
{
    P("A1-01").ExistsInMode[0] = false;
    P("b1-01").Skip = true;
    // Bit 6 is the software version index selected in SetUp; clearing another bit would not hide
    // the parameter.
    P("b1-02").Versions.reset(6);
    P("P1-04").AccessLevel = 1;
    Fill(OverviewView::Program);
    // Both b1 parameters are gone, so their group gets no header either.
    EXPECT_EQ(Listed(), (std::vector<QString>{"+A1", "A1-03", "+P1", "P1-03", "+H1", "H1-01"}));
    // Brings back P1-04 alone. Advanced access lifts the access level but none of the other three
    // reasons.
    AppState.AdvancedAccess = true;
    Fill(OverviewView::Program);
    EXPECT_EQ(Listed(), (std::vector<QString>{"+A1", "A1-03", "+P1", "P1-03", "P1-04", "+H1", "H1-01"}));
    // A column that does not exist lists nothing.
    FillParameterOverview(4, 0, QString(), 0, 0, OverviewView::Program, false);
    // Columns run from 0 to 3, one for each of the four values, so column 4 is the first one past
    // the end.
    EXPECT_TRUE(Listed().empty());
}

TEST_F(ParameterOverviewTest, RowTextsOfNumbersListsAndTheFeedbackScaling)
{
    P("b1-02").StagedValue = 0;
    Fill(OverviewView::Program);
    const OverviewReportRow &speed = RowOf("b1-02");
    // The name is padded with blanks to 45 characters. "Pump Speed Limit" has 16, so 29 blanks
    // follow, and the number with its blank comes in front of that.
    EXPECT_EQ(speed.Title, QStringLiteral("b1-02 Pump Speed Limit") + QString(45 - 16, QLatin1Char(' ')));
    EXPECT_EQ(speed.Value, "12.34");
    EXPECT_EQ(speed.Value2, "0.00");
    EXPECT_EQ(speed.Units, "Hz");
    EXPECT_EQ(speed.Info, "");
    // The scale sets the decimals: 10 gives one, as in 25.5, and 100 gives two, as in 12.34.
    EXPECT_EQ(RowOf("P1-04").Value, "25.5");
    const OverviewReportRow &terminal = RowOf("H1-01");
    EXPECT_EQ(terminal.Value, "15");  // hexadecimal codes
    EXPECT_EQ(terminal.Info, "15: Fast Stop (N.O.)");
    // A parameter with an empty unit shows a dash.
    EXPECT_EQ(terminal.Units, "-");
    EXPECT_EQ(terminal.Value2, "15");
    // The value is shown without the leading zero its option text has.
    EXPECT_EQ(RowOf("A1-03").Value, "0");
    EXPECT_EQ(RowOf("A1-03").Info, "00: No Initialize");

    // The drive view shows the staged value and no second value.
    Fill(OverviewView::Drive);
    EXPECT_EQ(RowOf("b1-02").Value, "0.00");
    EXPECT_EQ(RowOf("b1-02").Value2, "N/A");

    struct Case {
        float value;
        const char *shown;
        const char *info;
    };
    // The stored number carries the decimals of the scaling: 10150 shows as 15.0, which is 150
    // with one decimal, and 27000 as 70.00, which is 7000 with two. The info text keeps the stored
    // number in brackets.
    const Case cases[] = {
        {10150, "15.0", "(10150)"},
        {7000, "6000", "(7000)"},
        {27000, "70.00", "(27000)"},
        {30000, "10.000", "(30000)"},
    };
    for (const Case &c : cases) {
        P("P1-03").Values[0] = c.value;
        // 145 is shown unchanged, so the second value has to be formatted by its own number and
        // not by the decimals of the column value beside it.
        P("P1-03").StagedValue = 145;
        Fill(OverviewView::Program);
        EXPECT_EQ(RowOf("P1-03").Value, c.shown) << c.value;
        EXPECT_EQ(RowOf("P1-03").Info, c.info) << c.value;
        EXPECT_EQ(RowOf("P1-03").Value2, "145") << c.value;
        EXPECT_EQ(RowOf("P1-03").Info2, "(145)") << c.value;
        // The drive view takes its value from the staged side, so the same texts must now come
        // from there, and the second info stays empty.
        P("P1-03").StagedValue = c.value;
        Fill(OverviewView::Drive);
        EXPECT_EQ(RowOf("P1-03").Value, c.shown) << c.value;
        EXPECT_EQ(RowOf("P1-03").Info, c.info) << c.value;
        EXPECT_EQ(RowOf("P1-03").Info2, "") << c.value;
    }
    // The scaled number is searched as well.
    P("P1-03").Values[0] = 10150;
    // The row shows 15.0 as its value; the stored number occurs only in the info text, so this
    // search proves that the info is searched too.
    ParameterViewState.OverviewSearchText = QStringLiteral("(10150)");
    Fill(OverviewView::Search);
    EXPECT_EQ(Listed(), (std::vector<QString>{"+P1", "P1-03"}));
}

TEST_F(ParameterOverviewTest, DriveLabelsOfTheProgramAndTheConnectedDrive)
{
    // The number 30032 is passed here as well, but the program view compares nothing and leaves
    // the second label empty.
    FillParameterOverview(0, 0, QString(), 30032, 0, OverviewView::Program, false);
    const OverviewLabels &labels = OverviewModel().labels();
    EXPECT_EQ(labels.DRVSOFT, "Pemtra (STD)");
    EXPECT_FALSE(labels.Comparison);
    EXPECT_TRUE(labels.DRVSOFT2.isEmpty());
    EXPECT_EQ(labels.FooterInfo, "Click '+' sign to expand parameter groups, double click to edit parameter.");

    DriveSelection.SoftwareNumber = 30020;
    // Staged 3 against 2 in the column gives the differences view a row to show.
    P("A1-01").StagedValue = 3;
    FillParameterOverview(0, 0, QString(), 30032, 0, OverviewView::Differences, false);
    // The first label comes from DriveSelection, the second from the number passed to the fill.
    EXPECT_EQ(OverviewModel().labels().DRVSOFT, "30020");
    EXPECT_EQ(OverviewModel().labels().DRVSOFT2, "30032");
    EXPECT_TRUE(OverviewModel().labels().Comparison);
}

TEST_F(ParameterOverviewTest, NothingToShowSaysSoAndMarksTheOverviewEmpty)
{
    struct Case {
        int16_t view;
        const char *search;
        const char *notice;
    };
    // The notices are compared character for character, so a change of wording in the overview has
    // to be made here too.
    const Case cases[] = {
        {OverviewView::Differences, "", "There are no differenced between the Pemtra and the program settings."},
        {OverviewView::Modified, "", "No parameters were modified from the default program setting."},
        {OverviewView::Search, "no such row", "No parameters found that match the entered search criteria!"},
    };
    for (const Case &c : cases) {
        messages.clear();
        ParameterViewState.OverviewSearchText = QString::fromLatin1(c.search);
        Fill(c.view);
        EXPECT_TRUE(ParameterViewState.OverviewEmpty) << c.view;
        // Stops the test when no message came, since last() is read right after.
        ASSERT_EQ(messages.shown().size(), 1u) << c.view;
        EXPECT_EQ(messages.last().kind, platform::MessageKind::Notice);
        EXPECT_EQ(messages.last().text, c.notice);
        EXPECT_TRUE(OverviewReportRows.Rows.empty());
    }
    // The program view shows an empty overview without a word.
    messages.clear();
    P("A1-01").Skip = P("A1-03").Skip = P("b1-01").Skip = P("b1-02").Skip = true;
    P("P1-03").Skip = P("P1-04").Skip = P("H1-01").Skip = true;
    Fill(OverviewView::Program);
    // The table still has its parameters and only their rows are left out, so the program view
    // does not count as empty, unlike the three views above.
    EXPECT_FALSE(ParameterViewState.OverviewEmpty);
    EXPECT_TRUE(messages.shown().empty());

    // With no parameters in the table at all, even the program view warns and is marked empty. The
    // messages were just checked to be none, so the one counted below comes from this fill.
    test::DriveTableSandbox::ResetTables();
    Fill(OverviewView::Program);
    EXPECT_TRUE(ParameterViewState.OverviewEmpty);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "Parameter List not present!");
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
}

TEST_F(ParameterOverviewTest, AListValueWithoutItsOptionStopsTheFillAndSaysSo)
{
    // No option has the code 16. The column value 0x15 is still valid, so it is the staged side
    // that stops the program view.
    P("H1-01").StagedValue = 0x16;
    Fill(OverviewView::Program);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "PARAMETER SETTING NOT FOUND IN LIST : H1-1 NO. 1");
    EXPECT_TRUE(OverviewReportRows.Incomplete);
    EXPECT_FALSE(ParameterViewState.OverviewEmpty);
    // The rows before it stay; the stopping parameter gets neither a row nor a header.
    EXPECT_EQ(Listed(), (std::vector<QString>{"+A1", "A1-01", "A1-03", "+B1", "b1-01", "b1-02", "+P1", "P1-03",
                                              "P1-04"}));
    EXPECT_TRUE(ReportEqualsGridWithOneHeaderPerGroup());

    // An option the column does not offer warns as well, then stops as above.
    messages.clear();
    // Put back so that A1-03 is the only parameter that can stop the next fill.
    P("H1-01").StagedValue = 0x15;
    // Options are counted from 1 and columns from 0: this turns off "00: No Initialize", the
    // option of the current value 0, for column 0.
    P("A1-03").Options.ModeFlags[1][0] = false;
    Fill(OverviewView::Program);
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.shown()[0].text, "PARAMETER SETTING DISABLED : A1-3 NO. 3");
    EXPECT_EQ(messages.shown()[1].text, "PARAMETER SETTING NOT FOUND IN LIST : A1-3 NO. 3");
    // A1-03 is second in the table, so the fill ends after one parameter and the later groups are
    // not reached.
    EXPECT_EQ(Listed(), (std::vector<QString>{"+A1", "A1-01"}));
    EXPECT_TRUE(OverviewReportRows.Incomplete);

    // The next complete fill says it is complete.
    P("A1-03").Options.ModeFlags[1][0] = true;
    Fill(OverviewView::Program);
    EXPECT_FALSE(OverviewReportRows.Incomplete);
}

TEST_F(ParameterOverviewTest, AFullTableWithItsHeadersIsReportedWhole)
{
    test::DriveTableSandbox::ResetTables();
    // Twenty letters with the digits 1 and 2 make 40 groups of ten parameters, which is exactly
    // the 400 slots.
    const QString letters = QStringLiteral("ABCDEFGHLNOPRSTUVWXY");
    for (int i = 0; i < ParameterTableType::Slots; ++i) {
        const int group = i / 10;
        // Slot 0 becomes A1-01. Slot 399 is in group 39, so letter 19 is Y, the digit is 2 and the
        // number is 10: Y2-10.
        const QString number = QString(letters[group / 2]) + QString::number(group % 2 + 1) + QLatin1Char('-') +
                               QStringLiteral("%1").arg(i % 10 + 1, 2, 10, QLatin1Char('0'));
        Add(number.toLatin1().constData(), 0, 1, 1, "Parameter", "");
    }
    ASSERT_EQ(ParameterTable.Count, 400);
    Fill(OverviewView::Program);
    // 400 parameters and 40 headers. The report must hold more rows than the table has slots, and
    // the last parameter must not be cut off.
    EXPECT_EQ(OverviewReportRows.Rows.size(), 440u);
    EXPECT_FALSE(OverviewReportRows.Incomplete);
    EXPECT_TRUE(ReportEqualsGridWithOneHeaderPerGroup());
    EXPECT_EQ(OverviewReportRows.Rows.back().Title.left(6), "Y2-10 ");
}

// Works on two strings alone, so it needs neither the tables nor the fixture.
TEST(OverviewSearch, EveryTermMustOccurInAnyLetterCase)
{
    struct Case {
        const char *search;
        const char *row;
        bool matches;
    };
    // An empty search matches even an empty row, but a lone "+" does not. In the second case with
    // ten terms, "zzz" is the tenth and still counts, so the row fails; the "j" after it is
    // ignored.
    const Case cases[] = {
        {"", "", true},
        {"", "P1-01 Pump Mode", true},
        {"pump+MODE", "P1-01 Pump Mode", true},
        {"mode+pump", "P1-01 Pump Mode", true},
        {"pump+speed", "P1-01 Pump Mode", false},
        {"P1-01 Pump Mode", "P1-01 Pump Mode", true},
        {"+", "P1-01 Pump Mode", true},  // empty terms match any text
        {"+", "", false},
        {"pump+", "P1-01 Pump Mode", true},
        // Ten terms count; everything after the tenth "+" is ignored.
        {"a+b+c+d+e+f+g+h+i+j+zzz", "abcdefghij", true},
        {"a+b+c+d+e+f+g+h+i+zzz+j", "abcdefghij", false},
        {"a+b+c+d+e+f+g+h+i+j+zzz+yyy", "abcdefghij", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MatchesSearchText(QString::fromLatin1(c.search), QString::fromLatin1(c.row)), c.matches)
            << c.search << " in " << c.row;
}

// Counts how the model took the last fill: rows rewritten, or reset.
struct ModelChanges {
    // Counts from its construction on, so create it after the fill that prepares the test and
    // before the refresh to be measured.
    ModelChanges()
    {
        connections[0] = QObject::connect(&OverviewModel(), &QAbstractItemModel::modelReset, [this] { ++resets; });
        connections[1] = QObject::connect(&OverviewModel(), &QAbstractItemModel::dataChanged, [this] { ++rewrites; });
    }
    ~ModelChanges()
    {
        // The model outlives this object, and the connections have no receiver that would end
        // them. Left connected, the lambdas would count into a destroyed object at the next fill.
        for (const auto &connection : connections) QObject::disconnect(connection);
    }
    // The lambdas hold the address of this object, so a copy would never count and would cut the
    // original's connections when destroyed.
    ModelChanges(const ModelChanges &) = delete;
    ModelChanges &operator=(const ModelChanges &) = delete;
    int resets = 0;
    int rewrites = 0;
    QMetaObject::Connection connections[2];
};

TEST_F(ParameterOverviewTest, RefreshRewritesTheRowsShownOrRebuildsTheChangingViews)
{
    Fill(OverviewView::Program);
    OverviewSelectedParameter = FindParameterIndex(QStringLiteral("b1-02"));
    {
        // Nothing stored since: nothing happens.
        ModelChanges changes;
        RefreshOverviewAfterEdit();
        EXPECT_EQ(changes.resets + changes.rewrites, 0);
    }
    {
        ModelChanges changes;
        P("b1-02").Values[0] = 40;
        // The value is written straight into the table, so the test itself has to mark the
        // overview as out of date.
        ParameterViewState.OverviewStale = true;
        RefreshOverviewAfterEdit();
        EXPECT_EQ(changes.resets, 0);
        // The same rows are still listed, so the model keeps them and reports the new texts in a
        // single change; the selection stays on b1-02.
        EXPECT_EQ(changes.rewrites, 1);
        EXPECT_EQ(RowOf("b1-02").Value, "40.00");
        EXPECT_EQ(OverviewSelectedParameter, FindParameterIndex(QStringLiteral("b1-02")));
        EXPECT_TRUE(OverviewRebuildGrid);
    }

    // The modified view: the edit back to the default takes the row away.
    Fill(OverviewView::Modified);
    EXPECT_EQ(Listed(), (std::vector<QString>{"+B1", "b1-02"}));
    {
        ModelChanges changes;
        P("b1-02").Values[0] = 12.34f;
        // One row goes and another comes, so the list has two rows before and after. The refresh
        // must notice that they are different rows and reset the model.
        P("A1-01").Values[0] = 1;
        RefreshOverviewAfterEdit();
        EXPECT_EQ(changes.resets, 1);
        EXPECT_EQ(Listed(), (std::vector<QString>{"+A1", "A1-01"}));
        EXPECT_EQ(OverviewSelectedParameter, -1);
        // The refresh takes no arguments and repeats the last fill, so the view must still be the
        // modified one afterwards.
        EXPECT_EQ(OverviewFillArguments.View, OverviewView::Modified);
        EXPECT_TRUE(OverviewRebuildGrid);
    }
}

} // namespace
} // namespace pemtra
