#pragma once
// Table-wide dependency rules: units, scales, enabled flags and names of
// parameters that follow another parameter's value.

#include <cstdint>

namespace pemtra {

// Dependency classes of ParameterDef::DependencyClass.
enum DependencyClassCode : int32_t {
    DepSystemUnitTarget = 1,
    DepSleepUnitTarget = 2,
    DepSystemUnitSource = 3,
    DepSleepTypeSource = 4,
    DepVfPatternTarget = 5,
    DepVfSelectionSource = 6,
    DepCarrierTarget = 7,
    DepCarrierSource = 8,
    DepSetpointTarget = 9,
    DepFeedbackMaxSource = 10,
    DepFeedbackMaxLabel = 11,
    DepCarrierMinTarget = 17,
    DepCarrierGainTarget = 18,
    DepFlowUnitSource = 19,
    DepFlowUnitTarget = 20,
    DepAlternationUnitSource = 21,
    DepAlternationUnitTarget = 22,
    DepSleepSpeedUnitTarget = 23,
    DepLevelControlSource = 24,
    DepLevelUnitTarget = 25,
    DepMinutesSecondsSource = 26,
    DepMinutesSecondsTarget = 27,
};

// Rules 8, 6, 4, 3, 19, 21 and 24, in that order. Accepts an empty table.
void UpdateAllDependencies();
// One rule by its source code; other codes do nothing.
void UpdateParameterDependency(int32_t code);

} // namespace pemtra
