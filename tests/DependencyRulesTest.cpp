/*
 * Checks the dependency rules on a small parameter table that is built afresh for each test. A
 * typical test sets a source parameter, runs UpdateAllDependencies over the whole table and looks
 * at its targets: whether they are enabled, and their unit, scale, name or values. The rules work
 * on the global ParameterTable and DriveSelection, so later steps within one test start from what
 * the earlier passes left there, and several checks depend on that.
 */
#include "drive_model/DependencyRules.h"
#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"

#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

// A small table with one or two parameters of every class the rules touch.
class DependencyRulesTest : public ::testing::Test {
protected:
    // Version index 6 lies in the range where the carrier rule leaves C6-04 and C6-05 alone, so
    // the carrier test lowers it before checking those two.
    void SetUp() override
    {
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
        Add("C6-02", DepCarrierSource, 1, 255);
        Add("C6-03", DepCarrierTarget, 8, 15);
        Add("C6-04", DepCarrierMinTarget, 8, 15);
        Add("C6-05", DepCarrierGainTarget, 0, 99);
        Add("E1-03", DepVfSelectionSource, 1, 255);
        Add("E1-04", DepVfPatternTarget, 60, 200);
        Add("E1-13", DepVfPatternTarget, 0, 255);
        Add("P1-02", DepSystemUnitSource, 1, 14);
        Add("P1-03", DepFeedbackMaxSource, 10145, 36000);
        Add("P1-04", DepSystemUnitTarget, 0, 6000);
        Add("d1-01", DepSetpointTarget, 100, 6000);
        Add("d1-17", DepSetpointTarget, 1, 6000);
        Add("P2-01", DepSleepTypeSource, 0, 4);
        Add("P2-02", DepSleepUnitTarget, 0, 6000);
        Add("P2-20", DepSleepSpeedUnitTarget, 0, 6000);
        Add("P6-02", DepFlowUnitSource, 0, 4);
        Add("P6-04", DepFlowUnitTarget, 0, 6000);
        Add("P9-19", DepAlternationUnitSource, 0, 1);
        Add("P9-03", DepAlternationUnitTarget, 24, 1000);
        Add("P8-01", DepLevelControlSource, 0, 2);
        // Added with class 0 instead of a named class, yet the level control test expects its name
        // to follow P8-01.
        Add("P8-02", 0, 0, 500);
        Add("P8-03", DepLevelUnitTarget, 0, 500);
        Add("P8-14", DepMinutesSecondsSource, 0, 1);
    }
    // Gives all four value columns the same number, so a rule that changes one column shows up
    // against the other three.
    void Add(const char *number, int32_t dependencyClass, float value, float maximum)
    {
        test::DriveTableSandbox::AddParameter(number, {value, value, value, value}, maximum, dependencyClass);
    }

    // Looks the number up on each call and uses the result directly as an index, so the number
    // must be in the table.
    ParameterDef &P(const char *number) { return ParameterTable[FindParameterIndex(QString::fromLatin1(number))]; }
    void Set(const char *number, float value) { P(number).Values = {value, value, value, value}; }

    test::DriveTableSandbox sandbox;
};

} // namespace

// A count of 0 hides the fixture's records from the rules; the test passes if the call simply
// returns.
TEST_F(DependencyRulesTest, EmptyTableIsAccepted)
{
    ParameterTable.Count = 0;
    UpdateAllDependencies();
    SUCCEED();
}

TEST_F(DependencyRulesTest, CarrierSelectionEnablesCustomCarrier)
{
    DriveSelection.SoftwareVersionIndex = 2;
    Set("C6-02", 15);
    UpdateAllDependencies();
    EXPECT_TRUE(P("C6-03").Enabled);
    EXPECT_TRUE(P("C6-04").Enabled);
    EXPECT_TRUE(P("C6-05").Enabled);
    Set("C6-02", 14.6f);  // rounds to 15
    // Still true from the pass before, so it is cleared by hand; otherwise the next check would
    // hold even if 14.6 did nothing.
    P("C6-03").Enabled = false;
    UpdateAllDependencies();
    EXPECT_TRUE(P("C6-03").Enabled);
    Set("C6-02", 1);
    UpdateAllDependencies();
    EXPECT_FALSE(P("C6-03").Enabled);
    EXPECT_FALSE(P("C6-04").Enabled);
    EXPECT_FALSE(P("C6-05").Enabled);

    // From index 5 the rule leaves C6-04 and C6-05 as they are.
    DriveSelection.SoftwareVersionIndex = 6;
    // The pass with C6-02 at 1 left all three targets disabled. At index 2 the value 15 would
    // enable them all; here only C6-03 may change.
    Set("C6-02", 15);
    UpdateAllDependencies();
    EXPECT_TRUE(P("C6-03").Enabled);
    EXPECT_FALSE(P("C6-04").Enabled);
    EXPECT_FALSE(P("C6-05").Enabled);
}

TEST_F(DependencyRulesTest, VfSelectionEnablesCustomPattern)
{
    Set("E1-03", 15);  // hexadecimal F
    UpdateAllDependencies();
    EXPECT_TRUE(P("E1-04").Enabled);
    EXPECT_TRUE(P("E1-13").Enabled);
    Set("E1-03", 14);
    UpdateAllDependencies();
    EXPECT_FALSE(P("E1-04").Enabled);
    EXPECT_FALSE(P("E1-13").Enabled);
}

TEST_F(DependencyRulesTest, SleepUnits)
{
    Set("P1-02", 8);  // Bar
    Set("P2-01", 2);  // feedback: the system unit
    UpdateAllDependencies();
    EXPECT_EQ(P("P2-02").Unit, "Bar");
    EXPECT_EQ(P("P2-20").Unit, "Hz");
    // Source value 2 gave P2-02 the system unit and left P2-20 in Hz; value 3 moves both to RPM.
    Set("P2-01", 3);
    UpdateAllDependencies();
    EXPECT_EQ(P("P2-02").Unit, "RPM");
    EXPECT_EQ(P("P2-20").Unit, "RPM");
}

TEST_F(DependencyRulesTest, SystemUnitsAndSetpointScaling)
{
    Set("P1-02", 1);
    // The leading digit gives the decimals and the rest the maximum: 20150 means two decimals and
    // 150, so scale 100 and 150 / 100 = 1.5. The setpoint 100 is above that and is lowered, while
    // the 1 in d1-17 stays.
    Set("P1-03", 20150);
    Set("d1-01", 100);
    Set("d1-17", 1);
    UpdateAllDependencies();
    for (const char *number : {"P1-04", "d1-01", "d1-17", "P1-03"}) EXPECT_EQ(P(number).Unit, "PSI") << number;
    EXPECT_EQ(P("d1-01").Scale, 100);
    EXPECT_EQ(P("d1-01").Values[0], 1.5f);  // lowered to the maximum feedback
    EXPECT_EQ(P("d1-01").Values[1], 100);   // only the active column
    EXPECT_EQ(P("d1-17").Values[0], 1);
    EXPECT_EQ(P("P1-04").Scale, 1);         // class 1 takes only the unit
    // Lowering a setpoint through the rules must not mark the parameter set as modified.
    EXPECT_FALSE(AppState.Modified);

    // 19999: one decimal and 999.9; the table-wide rule does not cap at 600.0.
    Set("P1-03", 19999);
    // The active column holds 1.5 by now, which the new limit would not touch; 1200 lies above
    // 9999 / 10 = 999.9 and shows the lowering.
    Set("d1-01", 1200);
    UpdateAllDependencies();
    EXPECT_EQ(P("d1-01").Scale, 10);
    EXPECT_FLOAT_EQ(P("d1-01").Values[0], 999.9f);

    // The active column still holds 999.9 from the step before, so it comes down to 145 without
    // being set again.
    Set("P1-03", 145);  // no decimals
    UpdateAllDependencies();
    EXPECT_EQ(P("d1-01").Scale, 1);
    EXPECT_EQ(P("d1-01").Values[0], 145);
}

// The targets must end with an empty unit text when the lookup of their source fails.
TEST_F(DependencyRulesTest, MissingSystemUnitsSourceWritesAnEmptyUnit)
{
    P("P1-02").Number = 99;  // no P1-02 any more
    UpdateAllDependencies();
    EXPECT_EQ(P("P1-04").Unit, "");
    EXPECT_EQ(P("d1-01").Unit, "");
}

TEST_F(DependencyRulesTest, FlowAndAlternationUnits)
{
    Set("P6-02", 3);
    Set("P9-19", 1);
    UpdateAllDependencies();
    EXPECT_EQ(P("P6-04").Unit, "BPH");
    EXPECT_EQ(P("P9-03").Unit, "Min");
    // Only the alternation source changes, so the flow unit must come through the second pass
    // unchanged.
    Set("P9-19", 0);
    UpdateAllDependencies();
    EXPECT_EQ(P("P9-03").Unit, "Hrs");
    EXPECT_EQ(P("P6-04").Unit, "BPH");
}

TEST_F(DependencyRulesTest, LevelControlUnitsAndNames)
{
    Set("P8-01", 2);
    UpdateAllDependencies();
    EXPECT_EQ(P("P8-03").Unit, "PSI");
    EXPECT_EQ(P("P8-02").Name, "Suction Transducer Scaling");
    EXPECT_EQ(P("P8-03").Name, "Suction Pressure Setpoint");
    EXPECT_EQ(P("P8-14").Name, "Low Suction Pressure Detection Time Unit");
    // The second pass has to replace the suction texts written by the first, not just fill in
    // empty ones.
    Set("P8-01", 0);
    UpdateAllDependencies();
    EXPECT_EQ(P("P8-03").Unit, "Ft.");
    EXPECT_EQ(P("P8-02").Name, "Water Level Scaling");
}

TEST_F(DependencyRulesTest, CodesWithoutARuleChangeNothing)
{
    const QString unit = P("P1-04").Unit;
    for (int code : {0, 1, 5, 7, 26, 99}) UpdateParameterDependency(code);
    EXPECT_EQ(P("P1-04").Unit, unit);
    // C6-02 is 1 here, so a run of the carrier rule would have disabled C6-03; still enabled means
    // that no such rule ran.
    EXPECT_TRUE(P("C6-03").Enabled);
}

