#pragma once
// Capacity- and control-mode-dependent defaults and limits of the selected drive.

#include <array>
#include <cstdint>

namespace pemtra {

struct DriveRatingsRecord {
    // Rating values 1 to 21 of the selected row.
    float EnergySavingCoefficient = 0;
    float CarrierSelection = 0;
    float MotorRatedCurrent = 0;
    float MotorNoLoadCurrent = 0;
    float MotorResistance = 0;
    float RidethruTime = 0;
    float BaseblockTime = 0;
    float VfRampTime = 0;
    float OhPrealarmLevel = 0;
    float PhaseLossLevel = 0;
    float RatedCapacity = 11.0f;
    float RatedCurrent = 0;
    float InputVoltageMin = 0;
    float InputVoltageMax = 0;
    float CurrentResolution = 0;
    float UndervoltageMin = 0;
    float UndervoltageMax = 0;
    float CarrierMin = 0;
    float CarrierMaxStandard = 0;
    float TorqueCompTime = 0;
    float CarrierMaxExtended = 0;
    // Computed by the rules.
    float CarrierUpperIndex = 0;
    float CarrierMaxDefault = 0;
    float CarrierMinDefault = 0;
    float CarrierGainDefault = 0;
    float UndervoltageDefault = 0;
    float InputVoltageDefault = 0;
    float MaxVoltageDefault = 0;
    float MidVoltageDefault = 0;
    float MinVoltageDefault = 0;
    float SpeedSearchSelection = 0;
    float SpeedSearchCurrent = 0;
    float MidFrequencyDefault = 0;
    float MinFrequencyDefault = 0;
    float MotorProtectionTime = 0;
};

extern DriveRatingsRecord DriveRatings;

// One row per model in model-list order: the capacity code twice, then rating values 1 to 22.
using DriveRatingRow = std::array<float, 24>;
constexpr int DriveRatingRowCount = 44;
extern const std::array<DriveRatingRow, DriveRatingRowCount> DriveRatingTable;

// Fills DriveRatings for DriveSelection, refreshes the status panels while the
// program runs, then runs the table-wide dependency rules.
void SetDriveDependentDefaults();

} // namespace pemtra
