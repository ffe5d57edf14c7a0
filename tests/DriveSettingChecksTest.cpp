// The drive-setting (OPE) checks on a small parameter table: each rule with
// the values that trip it and the neighbours that do not, the order of the
// rules, and the column they read.

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "param_edit/DriveSettingChecks.h"
#include "param_edit/ParamEditState.h"

#include "tests/DriveTableSandbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace pemtra::test {
namespace {

// The test compares the whole message text, so one changed character in a rule's message fails its
// cases. Change both sides together.
const char Duplicate[] = "OPE03: Digital input configuration is incorrect, no duplicate functions are allowed.";
const char FastStop[] =
    "OPE03: Digital input configuration is incorrect, fast-stop NO and NC commands are not allowed.";
const char PiUp[] =
    "OPE03: Digital input configuration is incorrect, PI Control and MFI:Up Command is not allowed.";
const char SpeedSearch[] =
    "OPE03: Digital input configuration is incorrect, multiple Speed-search commands are not allowed.";
const char Baseblock[] =
    "OPE03: Digital input configuration is incorrect, multiple baseblock commands are not allowed.";
const char Output38[] = "OPE03: One of the Multi-function outputs is programmed for 38 but none of the "
                        "Multi-function inputs is programmed for 6A: Drive Enable.";
const char Preheat[] =
    "OPE03: Multi-function inputs are programmed for 60:Motor Preheat and 6A:Drive Enable simultanuously.";
const char Ope07[] = "OPE07: Analog input A2 (H3-09) set for 16:Differential Input and B5-01: PI Control set to "
                     "03: Fref = PI";
const char Ope10[] = "OPE10: V/f data setting fault: Check parameters (E1-04 ~ E1-11).  A minimum "
                     "frequency/voltage value may be set higher than the maximum frequency/voltage.";
const char Ope11[] = "OPE11: Carrier frequency data setting fault. Carrier frequency proportional gain C6-05 > 6 "
                     "and C6-04 > C6-03. Upper/lower limit error of C6-03 to 5.0kHz";
const char Ope12[] = "OPE12: Both Normally Open (H1-XX = 83) and Normally Closed (H1-XX = 87) Thermostat Fault "
                     "inputs have been programmed.";
// The lines are separated by a bare carriage return, which is part of the compared text. This long
// list is expected at software version index 6, the short one below at index 5.
const char Ope13Long[] = "OPE13: Terminal A1 is being assigned to more than one of the following functions:\r"
                         "-  Frequency Reference (b1-01 = 1)\r"
                         "-  Dual Zone PI is enabled (b5-01 = 2)\r"
                         "-  Flow Meter Enabled (P6-01 > 0)\r"
                         "-  Water Level/Suction Pressure Control Enabled (P8-01>0)\r"
                         "-  Hand Mode Ref Term A1 (P5-01 = 0)";
const char Ope13Short[] = "OPE13: Terminal A1 is being assigned to more than one of the following functions:\r"
                          "-  Frequency Reference (b1-01 = 1)\r"
                          "-  Hand Mode Ref Term A1 (P5-01 = 0)";

// A set that passes every rule: the inputs unused (0F), V/f in order, no
// carrier gain, terminal A1 free.
const std::vector<std::pair<const char *, float>> PassingSet = {
    {"H1-01", 0x0F}, {"H1-02", 0x0F}, {"H1-03", 0x0F}, {"H1-04", 0x0F}, {"H1-05", 0x0F},
    {"H2-01", 0},    {"H2-02", 0},    {"H2-03", 0},    {"b5-01", 0},    {"H3-09", 0},
    {"E1-04", 60},   {"E1-06", 60},   {"E1-07", 3.0f}, {"E1-09", 1.5f}, {"E1-11", 0},
    {"C6-03", 5},    {"C6-04", 1},    {"C6-05", 0},    {"b1-01", 0},    {"P6-01", 0},
    {"P8-01", 0},    {"P5-01", 1},
};

// One row of the rule table. The name becomes part of the test name, so it has to be unique and
// hold letters, digits or underscores. The last two fields have defaults, so a row gives them just
// when it departs from version index 6 or needs a parameter left out.
struct OpeCase {
    const char *name;
    std::vector<std::pair<const char *, float>> values;  // on top of the passing set
    const char *expected;                                 // nullptr: passes
    int versionIndex = 6;
    std::vector<const char *> absent = {};  // parameters the table does not hold
};

// Rows go in pairs where a limit matters. With E1-06 at 60 and E1-09 at 1.5, an E1-07 of 60 or of
// 1 fails, while the passing set's 3 lies between them. An E1-11 of 70 fails against an E1-04 of
// 60, but 65 passes once E1-04 is 70. A carrier gain of 7 fails where 6 passes. The pair b1-01 = 1
// and P5-01 = 0 fails at version index 5 and passes at 4 and 6. The last two rows break several
// rules at once and expect the message of the earliest.
const OpeCase OpeCases[] = {
    {"PassingSet", {}, nullptr},
    {"UnusedInputsRepeat", {{"H1-01", 0x0F}, {"H1-02", 0x0F}}, nullptr},
    {"ExternalFaultsRepeat", {{"H1-01", 0x24}, {"H1-02", 0x24}}, nullptr},
    {"DuplicateFunction", {{"H1-01", 0x05}, {"H1-02", 0x05}}, Duplicate},
    {"DuplicateZero", {{"H1-04", 0x00}, {"H1-05", 0x00}}, Duplicate},
    {"FastStopNoAndNc", {{"H1-01", 0x15}, {"H1-02", 0x17}}, FastStop},
    {"FastStopAlone", {{"H1-01", 0x15}}, nullptr},
    {"PiWithUpCommand", {{"b5-01", 1}, {"H1-03", 0x10}}, PiUp},
    {"UpCommandWithoutPi", {{"H1-03", 0x10}}, nullptr},
    {"TwoSpeedSearches", {{"H1-01", 0x61}, {"H1-02", 0x63}}, SpeedSearch},
    {"OneSpeedSearch", {{"H1-01", 0x61}}, nullptr},
    {"BaseblockNoAndNc", {{"H1-02", 0x08}, {"H1-03", 0x09}}, Baseblock},
    {"Output38WithoutEnable", {{"H2-02", 0x38}}, Output38},
    {"Output38WithEnable", {{"H2-02", 0x38}, {"H1-05", 0x6A}}, nullptr},
    {"EnableWithPreheat", {{"H2-02", 0x38}, {"H1-05", 0x6A}, {"H1-04", 0x60}}, Preheat},
    {"DifferentialA2WithPiReference", {{"H3-09", 0x16}, {"b5-01", 3}}, Ope07},
    {"DifferentialA2WithOtherPi", {{"H3-09", 0x16}, {"b5-01", 2}}, nullptr},
    {"MissingInputsAreNoDuplicates", {}, nullptr, 6, {"H1-04", "H1-05"}},
    {"VfInOrder", {{"E1-04", 60}, {"E1-06", 60}, {"E1-07", 3}, {"E1-09", 1.5f}, {"E1-11", 0}}, nullptr},
    {"VfMiddleNotBelowBase", {{"E1-07", 60}}, Ope10},
    {"VfMiddleBelowMinimum", {{"E1-07", 1}}, Ope10},
    {"VfSecondMiddleAboveMaximum", {{"E1-11", 70}}, Ope10},
    {"VfSecondMiddleInOrder", {{"E1-04", 70}, {"E1-11", 65}}, nullptr},
    {"VfWithoutMiddle", {{"E1-07", 0}, {"E1-09", 60}}, Ope10},
    {"CarrierGainWithMinAboveMax", {{"C6-05", 7}, {"C6-04", 10}, {"C6-03", 5}}, Ope11},
    {"CarrierGainSix", {{"C6-05", 6}, {"C6-04", 10}, {"C6-03", 5}}, nullptr},
    {"ThermostatNoAndNc", {{"H1-01", 0x83}, {"H1-02", 0x87}}, Ope12},
    {"ReferenceAndHandMode", {{"b1-01", 1}, {"P5-01", 0}}, nullptr},
    {"DualZoneAndLevelControl", {{"b5-01", 2}, {"P8-01", 1}}, Ope13Long},
    {"ThreeUsersOfA1", {{"b1-01", 1}, {"b5-01", 2}, {"P6-01", 0.1f}}, Ope13Long},
    {"FlowMeterBelowATenth", {{"b5-01", 2}, {"P6-01", 0.04f}}, nullptr},
    {"ReferenceAndHandModeOnIndex5", {{"b1-01", 1}, {"P5-01", 0}}, Ope13Short, 5},
    {"DualZoneAndLevelControlOnIndex5", {{"b5-01", 2}, {"P8-01", 1}}, nullptr, 5},
    {"ReferenceAndHandModeOnIndex4", {{"b1-01", 1}, {"P5-01", 0}}, nullptr, 4},
    {"FirstRuleDecides", {{"H1-01", 0x05}, {"H1-02", 0x05}, {"E1-07", 60}, {"C6-05", 7}, {"C6-04", 10}}, Duplicate},
    {"VfBeforeCarrier", {{"E1-07", 60}, {"C6-05", 7}, {"C6-04", 10}}, Ope10},
};

// Runs once per row of the table. GoogleTest makes a new fixture for each row, so the sandbox
// empties the tables every time and one row's values cannot reach the next.
class DriveSettingChecks : public ::testing::TestWithParam<OpeCase> {
protected:
    // The table holds the passing set in the active column (mode 2) and a
    // failing one (a duplicate input) in every other column.
    void Build(const std::vector<const char *> &absent)
    {
        // Set before the parameters are added, since ActiveValue() picks the column by the control
        // mode. With another mode the passing values would land in the wrong column.
        DriveSelection.ControlMode = 2;
        for (const auto &[number, value] : PassingSet) {
            // The init capture is needed because C++17 does not let a lambda capture a structured
            // binding by its plain name.
            const auto missing = [number = number](const char *a) { return std::strcmp(a, number) == 0; };
            if (std::find_if(absent.begin(), absent.end(), missing) != absent.end()) continue;
            // Column 2 starts at 0 and is overwritten with the passing value. The other columns
            // hold 05 for all five inputs, so a check that read one of them would report a
            // duplicate function. The maximum of 1000 leaves room for the largest input code used,
            // 0x87 or 135.
            DriveTableSandbox::AddParameter(number, {0x05, 0x05, 0, 0x05}, 1000).ActiveValue() = value;
        }
    }
    static void Set(const char *number, float value)
    {
        const int32_t index = FindParameterIndex(QString::fromLatin1(number));
        // The table counts from 1 and an unknown number gives -1, so anything above 0 is a real
        // record. A failed ASSERT leaves this helper but not the calling test, which goes on with
        // the remaining values and is still reported as failed.
        ASSERT_GT(index, 0) << number;
        ParameterTable[index].ActiveValue() = value;
    }

    DriveTableSandbox sandbox;
};

TEST_P(DriveSettingChecks, FirstFailingRuleGivesItsMessage)
{
    const OpeCase &c = GetParam();
    Build(c.absent);
    DriveSelection.SoftwareVersionIndex = c.versionIndex;
    // The row's values go in after Build, as Set needs the parameter to be in the table. A number
    // listed in absent therefore cannot also appear in values.
    for (const auto &[number, value] : c.values) Set(number, value);
    // A leftover text from an earlier check. A passing row expects an empty text, so the check has
    // to clear the old message and not merely leave it alone.
    ParameterViewState.OpeErrorText = QStringLiteral("an earlier fault");

    // The result and the text must agree: true goes with an empty text, false with the message of
    // the rule that failed.
    EXPECT_EQ(CheckOPEErrors(), c.expected == nullptr);
    EXPECT_EQ(ParameterViewState.OpeErrorText.toStdString(), c.expected ? c.expected : "");
}

// The name function puts the row's name in the test name, ending for example in /VfBeforeCarrier.
// A failure then points to its row, where GoogleTest would otherwise print an index.
INSTANTIATE_TEST_SUITE_P(Rules, DriveSettingChecks, ::testing::ValuesIn(OpeCases),
                         [](const ::testing::TestParamInfo<OpeCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace pemtra::test
