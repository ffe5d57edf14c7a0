// The editors' rows on the built-in table: what a build shows, the silent
// range check, what Accept stores, and the on-screen rules.

#include "param_edit/ParameterEditor.h"

#include "drive_model/DependencyRules.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

// Each test starts with an unbuilt Group editor on freshly built tables for version index 6. Edits
// live in the editor's rows until Store, so the tests compare Row (the screen) with Def (the
// table).
class ParameterEditorTest : public ::testing::Test {
protected:
    void SetUp() override { Rebuild(6); }

    // The built-in tables for a software-version index, in control mode 0.
    static void Rebuild(int versionIndex)
    {
        // The tables are emptied first, so a test may call Rebuild again for another version
        // without rows of the earlier build remaining.
        DriveTableSandbox::ResetTables();
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = versionIndex;
        BuildDriveTablesAtStartup();
        // The index is set a second time so that RebuildDriveTables works with the requested
        // version whatever the startup build left in the selection.
        DriveSelection.SoftwareVersionIndex = versionIndex;
        ASSERT_TRUE(RebuildDriveTables());
    }
    static int32_t Index(const char *number) { return FindParameterIndex(QLatin1String(number)); }
    // This is a reference into the table itself, so tests can change a definition before a build
    // and see what a store wrote.
    static ParameterDef &Def(const char *number) { return ParameterTable[Index(number)]; }

    EditorRow &Row(const char *number)
    {
        // The reference belongs to the current build. Build replaces the tabs, so look the row up
        // again after it.
        EditorRow *row = editor.FindRow(Index(number));
        EXPECT_NE(row, nullptr) << number;
        return *row;
    }
    // Picks the list item with `code`, as the user does.
    void Pick(const char *number, int32_t code)
    {
        // The code is matched through OptionItemCode with the parameter's type, and ListChanged
        // gets the item's position, not its code. Going through ListChanged is what makes the
        // on-screen rules run.
        EditorRow &row = Row(number);
        for (int i = 0; i < row.Items.size(); ++i)
            if (OptionItemCode(row.Items[i], Def(number).Type) == code) return editor.ListChanged(row, i);
        ADD_FAILURE() << number << " offers no code " << code;
    }

    DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
    ParameterEditor editor{EditorLayout::Group};
};

TEST_F(ParameterEditorTest, BuildsOneTabPerGroupOfTheLetterWithTheRequestedRowHighlighted)
{
    // Asking for P4-01 builds the tabs of the whole letter P; the requested row only decides which
    // tab is in front.
    editor.Build(Index("P4-01"), true);

    QStringList names;
    for (const EditorTab &tab : editor.Tabs()) names << tab.Name;
    EXPECT_EQ(names, QStringList({"GROUP_P1", "GROUP_P2", "GROUP_P3", "GROUP_P4", "GROUP_P5", "GROUP_P6", "GROUP_P7",
                                  "GROUP_P8", "GROUP_P9"}));
    EXPECT_EQ(editor.Tabs()[3].Caption, QLatin1Char(' ') + GetGroupTitle("P4") + QLatin1Char(' '));
    // Tab positions count from 0, so P4 is tab 3.
    EXPECT_EQ(ParameterViewState.GroupEditorTab, 3);
    EXPECT_EQ(editor.Letter(), QLatin1Char('P'));

    // Rows in table order, each of its own tab's group, one highlighted.
    int highlighted = 0;
    for (const EditorTab &tab : editor.Tabs()) {
        // Table indexes begin at 1, so 0 lies below any valid first row. The count starts again
        // for each tab because the order is checked within a tab.
        int32_t previous = 0;
        for (const EditorRow &row : tab.Rows) {
            EXPECT_GT(row.Index, previous);
            previous = row.Index;
            EXPECT_EQ(ParameterTable[row.Index].GroupDigit, tab.Digit);
            if (row.Highlighted) ++highlighted;
        }
    }
    EXPECT_EQ(highlighted, 1);
    EXPECT_TRUE(Row("P4-01").Highlighted);

    EXPECT_EQ(Row("P1-02").Kind, EditorRowKind::List);
    const EditorRow &scaling = Row("P1-03");
    EXPECT_EQ(scaling.Kind, EditorRowKind::Edit);
    EXPECT_EQ(scaling.Caption, QStringLiteral("P1-03 Feedback Scaling"));
    EXPECT_EQ(scaling.Text, QStringLiteral("145"));
    EXPECT_TRUE(scaling.Enabled);
    // Each maximum-feedback label decodes its own row: P4-17 (class 10 too) leaves P1-03's alone.
    EXPECT_EQ(scaling.FeedbackText, QStringLiteral("(Max FB: 145)"));
    EXPECT_EQ(Row("P4-17").FeedbackText, QStringLiteral("(Max FB: 10)"));
    EXPECT_EQ(Row("P1-04").Text, QStringLiteral("0.0"));

    // The same letter again without the highlight: the front tab moves to P1 and no mark is left
    // on the row.
    editor.Build(Index("P1-03"), false);
    EXPECT_EQ(ParameterViewState.GroupEditorTab, 0);
    EXPECT_FALSE(Row("P1-03").Highlighted);
}

TEST_F(ParameterEditorTest, SingleLayoutHoldsTheRequestedParameterAlone)
{
    ParameterEditor single(EditorLayout::Single);
    single.Build(Index("P1-03"), true);
    // The size checks are ASSERTs because the lines after them index the first element.
    ASSERT_EQ(single.Tabs().size(), 1u);
    EXPECT_EQ(single.Tabs()[0].Name, QStringLiteral("GROUP_P1"));
    ASSERT_EQ(single.Tabs()[0].Rows.size(), 1u);
    EXPECT_EQ(single.Tabs()[0].Rows[0].Index, Index("P1-03"));
    EXPECT_EQ(single.Tabs()[0].Rows[0].FeedbackText, QStringLiteral("(Max FB: 145)"));

    // Not in the control mode: no tab at all.
    Def("P1-03").ExistsInMode[0] = false;
    // Entry 0 belongs to control mode 0, which the fixture selected. The second build must also
    // remove the tab of the first one.
    single.Build(Index("P1-03"), false);
    EXPECT_TRUE(single.Tabs().empty());
}

TEST_F(ParameterEditorTest, AParameterOutsideTheSoftwareVersionShowsADashAndIsNeverStored)
{
    // C6-04 is there in control mode 0 but not for software-version index 6.
    editor.Build(Index("C6-01"), false);
    EditorRow &row = Row("C6-04");
    EXPECT_TRUE(row.Dash);
    EXPECT_EQ(row.Text, QStringLiteral("-"));
    EXPECT_FALSE(row.Enabled);
    // The dash is no number, so Store has to pass over this row. The value stays as it was and the
    // project does not count as modified.
    const float before = Def("C6-04").ActiveValue();
    editor.Store();
    EXPECT_EQ(Def("C6-04").ActiveValue(), before);
    EXPECT_FALSE(AppState.Modified);
}

TEST_F(ParameterEditorTest, RangeCheckClampsSilentlyWithItsDecimals)
{
    ParameterDef plain;
    plain.Minimum = 0;
    plain.Maximum = 400;
    plain.Scale = 10;
    const struct {
        // A scale of 10 gives one decimal. "999" is cut to the maximum and shown as "400.0", "-5"
        // is raised to "0.0", and "12.34" is rounded to "12.3". No message appears.
        const char *typed;
        const char *shown;
    } cases[] = {{"999", "400.0"}, {"-5", "0.0"}, {"12.34", "12.3"}, {"400", "400.0"}, {"7", "7.0"}};
    for (const auto &c : cases) EXPECT_EQ(EditorRangeText(plain, c.typed), QLatin1String(c.shown)) << c.typed;

    // Set-points: 0 to P1-03's decoded maximum (raw part at most 6000), with P1-03's decimals.
    const struct {
        // The ten-thousands digit of P1-03 is the number of decimals, and the rest is the raw
        // maximum. 10145 gives 14.5 and 20150 gives 1.50, while 19999 has its raw 9999 limited to
        // 6000 and gives 600.0. With 145 there are no decimals, so "99.9" rounds to "100". The tie
        // 7.25 comes out as "7.2".
        float scaling;
        const char *typed;
        const char *shown;
    } setpoints[] = {{10145, "999", "14.5"}, {10145, "-3", "0.0"}, {10145, "7.25", "7.2"},
                     {19999, "999", "600.0"}, {145, "99.9", "100"}, {20150, "2", "1.50"}};
    for (const auto &c : setpoints) {
        // The limit is read from P1-03's active value at each call, so no rebuild is needed
        // between the cases.
        Def("P1-03").ActiveValue() = c.scaling;
        EXPECT_EQ(EditorRangeText(Def("d1-01"), c.typed), QLatin1String(c.shown)) << c.scaling << " " << c.typed;
    }
}

TEST_F(ParameterEditorTest, LeavingAnEditRunsTheRuleForTheClampedText)
{
    editor.Build(Index("P1-03"), false);
    EditorRow &scaling = Row("P1-03");
    // EditChanged keeps the text as typed; the clamping comes with LeaveEdit. The label must then
    // decode the clamped 36000 (three decimals, raw 6000, so 6.000) and not the typed 99999.
    editor.EditChanged(scaling, QStringLiteral("99999"));
    editor.LeaveEdit(scaling);
    EXPECT_EQ(scaling.Text, QStringLiteral("36000"));
    EXPECT_EQ(scaling.FeedbackText, QStringLiteral("(Max FB: 6.000)"));
}

TEST_F(ParameterEditorTest, StoreSetsTheFlagsOnlyWhenAValueChanged)
{
    editor.Build(Index("P1-01"), false);
    // Storing untouched rows must not mark the project as modified or the overview as stale.
    editor.Store();
    EXPECT_FALSE(AppState.Modified);
    EXPECT_FALSE(ParameterViewState.OverviewStale);

    // 5.5 is exact in binary, so the float can be compared with == after the store.
    editor.EditChanged(Row("P1-04"), QStringLiteral("5.5"));
    // Nothing reaches the table before the store.
    EXPECT_EQ(Def("P1-04").ActiveValue(), 0.0f);
    editor.Store();
    EXPECT_EQ(Def("P1-04").ActiveValue(), 5.5f);
    EXPECT_TRUE(AppState.Modified);
    EXPECT_TRUE(ParameterViewState.OverviewStale);
}

TEST_F(ParameterEditorTest, AnUnknownListValueWarnsAndStoresTheFirstItem)
{
    // No item of the P2-01 list has code 9. The build warns once and falls back to the first item,
    // and the table keeps 9 until the store.
    Def("P2-01").ActiveValue() = 9;
    editor.Build(Index("P2-01"), false);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("PARAMETER SETTING DISABLED : P2-1"));
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(Row("P2-01").Selected, 0);

    editor.Store();
    // Nobody picked an item, yet the stored code differs from 9, so this store counts as a change
    // and sets the flag.
    EXPECT_EQ(Def("P2-01").ActiveValue(), static_cast<float>(OptionItemCode(Row("P2-01").Items[0], Def("P2-01").Type)));
    EXPECT_TRUE(AppState.Modified);
}

TEST_F(ParameterEditorTest, AListWithoutItemsForTheModeStopsTheProgram)
{
    ParameterDef &def = Def("P2-01");
    // Every option is switched off for control mode 0 while the parameter itself still exists
    // there, which leaves the build with an empty list.
    for (auto &flags : def.Options.ModeFlags) flags[0] = false;
    // Turns the program stop into an exception, so the test can examine its text and the message
    // shown before it.
    platform::ThrowOnProgramStop stop;
    try {
        editor.Build(Index("P2-01"), false);
        // Reached only if Build returns normally, which would mean that the stop did not happen.
        ADD_FAILURE() << "the build went on";
    } catch (const platform::ProgramStopped &stopped) {
        const QString expected =
            QStringLiteral("No item in list, set enable to false! = NO : ") + QString::number(Index("P2-01"));
        EXPECT_EQ(stopped.text, expected);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text, expected);
        EXPECT_EQ(messages.last().buttons, platform::ButtonYes);
    }
}

TEST_F(ParameterEditorTest, SystemUnitsFollowTheListExceptASleepLevelInHz)
{
    editor.Build(Index("P1-01"), false);
    const uint16_t code = 2;
    Pick("P1-02", code);
    const QString unit = SystemUnitsText(code);
    EXPECT_EQ(Row("P1-04").Unit, unit);  // class 1
    EXPECT_EQ(Row("P1-03").Unit, unit);  // class 10
    EXPECT_EQ(Row("P2-02").Unit, QStringLiteral("Hz"));  // class 2 showing Hz stays

    // With something other than Hz on screen, the same row follows the next pick. Only the
    // displayed text "Hz" protected it before.
    Row("P2-02").Unit = QStringLiteral("GPM");
    Pick("P1-02", 1);
    EXPECT_EQ(Row("P2-02").Unit, SystemUnitsText(1));
    // The table has not changed.
    EXPECT_EQ(Def("P1-04").Unit, SystemUnitsText(static_cast<uint16_t>(Def("P1-02").ActiveValue())));
}

TEST_F(ParameterEditorTest, SleepTypeGivesTheSleepAndSpeedUnits)
{
    editor.Build(Index("P1-01"), false);
    // The units are picked first and not stored. The feedback case further down must therefore
    // find code 3 in the P1 row, not in the table.
    Pick("P1-02", 3);
    Pick("P2-01", 3);
    EXPECT_EQ(Row("P2-02").Unit, SleepUnitsText(3));
    EXPECT_EQ(Row("P2-20").Unit, QStringLiteral("RPM"));
    // Feedback: the sleep level takes the system units picked on the P1 tab.
    Pick("P2-01", 2);
    EXPECT_EQ(Row("P2-02").Unit, SystemUnitsText(3));
    EXPECT_EQ(Row("P2-20").Unit, QStringLiteral("Hz"));
}

TEST_F(ParameterEditorTest, VfSelectionEnablesTheCustomPatternOnScreenOnly)
{
    // The table's enable flags are brought up to date before the build, so the E1 rows start out
    // enabled for code 15.
    Def("E1-03").ActiveValue() = 15;
    UpdateAllDependencies();
    editor.Build(Index("E1-01"), false);
    EXPECT_TRUE(Row("E1-04").Enabled);

    Pick("E1-03", 14);
    // These belong to the custom pattern and go dark with code 14, while E1-05 stays editable for
    // either code.
    for (const char *number : {"E1-04", "E1-06", "E1-13"}) EXPECT_FALSE(Row(number).Enabled) << number;
    EXPECT_TRUE(Row("E1-05").Enabled);
    // Cancel stores nothing, so the parameters keep their flags.
    EXPECT_TRUE(Def("E1-04").Enabled);

    // Going back to 15 must undo the disabling, so the rule has to work in both directions without
    // a new build.
    Pick("E1-03", 15);
    EXPECT_TRUE(Row("E1-04").Enabled);
    Pick("E1-03", 14);
    // Only the store carries the selection into the table, and with it the dependent enable flags.
    editor.Store();
    EXPECT_FALSE(Def("E1-04").Enabled);
    EXPECT_EQ(Def("E1-03").ActiveValue(), 14.0f);
}

TEST_F(ParameterEditorTest, CarrierSelectionLeavesMinimumAndGainAloneFromIndexFive)
{
    // Both indexes lie below 5, where C6-04 and C6-05 follow the carrier selection together with
    // C6-03.
    const struct {
        int versionIndex;
        bool minimumFollows;
    } cases[] = {{2, true}, {4, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.versionIndex);
        Rebuild(c.versionIndex);
        // The rows must be built again after each Rebuild, since the tables they were made from
        // have been replaced.
        editor.Build(Index("C6-01"), false);
        // Code 15 enables all three rows and code 1 then disables them, so each row is seen to
        // change.
        Pick("C6-02", 15);
        EXPECT_TRUE(Row("C6-03").Enabled);
        EXPECT_TRUE(Row("C6-04").Enabled);
        EXPECT_TRUE(Row("C6-05").Enabled);
        Pick("C6-02", 1);
        EXPECT_FALSE(Row("C6-03").Enabled);
        EXPECT_EQ(Row("C6-04").Enabled, !c.minimumFollows);
        EXPECT_EQ(Row("C6-05").Enabled, !c.minimumFollows);
    }

    // From index 5 on the rule reaches class 7 only, whichever way it goes.
    Rebuild(5);
    editor.Build(Index("C6-01"), false);
    EditorRow &minimum = Row("C6-04");
    minimum.Enabled = true;  // as a definition file offering it would show it
    Pick("C6-02", 1);
    EXPECT_FALSE(Row("C6-03").Enabled);
    EXPECT_TRUE(minimum.Enabled);
    // The flag shows that the rule never touched the row, not that it happened to arrive at the
    // same state.
    EXPECT_FALSE(minimum.EnabledByRule);
}

TEST_F(ParameterEditorTest, FeedbackScalingUpdatesItsOwnLabelWhileTyping)
{
    editor.Build(Index("P1-03"), false);
    // No LeaveEdit follows, so the label has to change on each edit. 20150 means two decimals and
    // raw 150, so 1.50.
    editor.EditChanged(Row("P1-03"), QStringLiteral("20150"));
    EXPECT_EQ(Row("P1-03").FeedbackText, QStringLiteral("(Max FB: 1.50)"));
    EXPECT_EQ(Row("P4-17").FeedbackText, QStringLiteral("(Max FB: 10)"));
    // P4-17 has a label of its own: 10145 gives 14.5 there, and P1-03 keeps its 1.50.
    editor.EditChanged(Row("P4-17"), QStringLiteral("10145"));
    EXPECT_EQ(Row("P4-17").FeedbackText, QStringLiteral("(Max FB: 14.5)"));
    EXPECT_EQ(Row("P1-03").FeedbackText, QStringLiteral("(Max FB: 1.50)"));
}

TEST_F(ParameterEditorTest, UnitRulesOfTheLaterGroups)
{
    // The targets are spread over P6, P8 and P9, and a build for any P parameter creates all of
    // those rows.
    editor.Build(Index("P1-01"), false);
    const struct {
        int32_t code;
        uint16_t value;
        const char *target;
        QString unit;
    } cases[] = {
        {DepFlowUnitSource, 2, "P6-04", FlowUnitsText(2)},
        {DepFlowUnitSource, 2, "P6-12", FlowUnitsText(2)},
        {DepAlternationUnitSource, 1, "P9-03", QStringLiteral("Min")},
        {DepAlternationUnitSource, 0, "P9-03", QStringLiteral("Hrs")},
        {DepLevelControlSource, 2, "P8-03", QStringLiteral("PSI")},
        {DepMinutesSecondsSource, 1, "P8-08", QStringLiteral("sec.")},
        {DepMinutesSecondsSource, 0, "P8-08", QStringLiteral("min.")},
    };
    // Passing no source row applies each rule directly from its code and value. P9-03 and P8-08
    // appear with both values, so their unit has to switch back as well.
    for (const auto &c : cases) {
        editor.ApplyRule(nullptr, c.code, c.value);
        EXPECT_EQ(Row(c.target).Unit, c.unit) << c.code << " " << c.value;
    }

    QString title;
    // The level-control case above with value 2 also renames P8-02. The cases that ran after it
    // must have left that caption alone.
    ASSERT_TRUE(P8ParameterTitle(2, QStringLiteral("P8-02"), 0, title));
    EXPECT_EQ(Row("P8-02").Caption, title);
}

TEST_F(ParameterEditorTest, ACodeWithoutARuleChangesNothing)
{
    editor.Build(Index("P1-01"), false);
    // Joins the visible texts and the enabled state of every row, so one comparison catches a
    // change in any tab.
    const auto snapshot = [this] {
        QStringList all;
        for (const EditorRow *row : editor.AllRows())
            all << row->Caption + row->Unit + row->FeedbackText + row->Text + QString::number(row->Enabled);
        return all;
    };
    const QStringList before = snapshot();
    // This code marks parameters that a rule acts on, not a source of one, so ApplyRule has
    // nothing to do.
    editor.ApplyRule(nullptr, DepVfPatternTarget, 1);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(ParameterEditorTest, GainAndBiasResultGoesIntoTheAnalogInputRows)
{
    editor.Build(Index("H3-02"), false);
    // The first text goes to H3-02 and the second to H3-03. A2 fills H3-10 and H3-11 in the same
    // way, and its leading number is the item to select in H3-08.
    GainBiasResult.A1 = {0, QStringLiteral("125.0"), QStringLiteral("-25.0")};
    GainBiasResult.A2 = {1, QStringLiteral("80.0"), QStringLiteral("20.0")};
    EXPECT_TRUE(editor.SetA1AnalogParameters());
    EXPECT_EQ(Row("H3-02").Text, QStringLiteral("125.0"));
    EXPECT_EQ(Row("H3-03").Text, QStringLiteral("-25.0"));
    EXPECT_TRUE(editor.SetA2AnalogParameters());
    EXPECT_EQ(Row("H3-10").Text, QStringLiteral("80.0"));
    EXPECT_EQ(Row("H3-11").Text, QStringLiteral("20.0"));
    EXPECT_EQ(Row("H3-08").Selected, 1);
    EXPECT_TRUE(editor.HasAnalogInputEdits());

    // With the P tabs built there are no analog input rows, so the transfer reports false.
    editor.Build(Index("P1-01"), false);
    EXPECT_FALSE(editor.SetA1AnalogParameters());
    EXPECT_FALSE(editor.HasAnalogInputEdits());
}

} // namespace
} // namespace pemtra::test
