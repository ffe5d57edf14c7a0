/*
 * Fills DriveRatings with the defaults and limits that follow from the selected control mode,
 * capacity code and software version. SetDriveDependentDefaults copies the matching table row into
 * the record, then adjusts the carrier values and derives the voltage defaults from what it has
 * just copied, so the row copy has to come first. It ends by running the dependency rules, which
 * act on the parameter table as it stands at that moment.
 */
#include "drive_model/DriveRatings.h"

#include "drive_model/DependencyRules.h"
#include "drive_model/Formatting.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/ProgramEvents.h"

namespace pemtra {

DriveRatingsRecord DriveRatings;

namespace {

bool Between(int value, int low, int high) { return value >= low && value <= high; }

// Takes the first row whose second column rounds to the code. An unknown code gets row 0, so the
// caller has a row in either case.
const DriveRatingRow &SelectedRow(int capacityCode)
{
    for (const DriveRatingRow &row : DriveRatingTable)
        if (static_cast<int>(RoundHalfEven(row[1])) == capacityCode) return row;
    return DriveRatingTable[0];
}

void SetControlModeDefaults(int mode)
{
    DriveRatingsRecord &r = DriveRatings;
    // Set before the switch so that an unknown mode still gets 8; the other four fields then keep
    // their earlier values.
    r.MotorProtectionTime = 8;
    switch (mode) {
    case 0: r.SpeedSearchSelection = 2; r.SpeedSearchCurrent = 120; r.MidFrequencyDefault = 3; r.MinFrequencyDefault = 1.5f; break;
    case 1: r.SpeedSearchSelection = 1; r.SpeedSearchCurrent = 120; r.MidFrequencyDefault = 3; r.MinFrequencyDefault = 1.5f; break;
    case 2: r.SpeedSearchSelection = 0; r.SpeedSearchCurrent = 120; r.MidFrequencyDefault = 3; r.MinFrequencyDefault = 0.5f; r.MotorProtectionTime = 1; break;
    case 3: r.SpeedSearchSelection = 1; r.SpeedSearchCurrent = 120; r.MidFrequencyDefault = 0; r.MinFrequencyDefault = 0; r.MotorProtectionTime = 8; break;
    default: break;
    }
}

float CarrierUpperIndexFor(int code)
{
    float upper = 6;
    // The chain below overrides this result: code 48 gets 4 and then 2, while code 50 keeps 4 and
    // code 20 keeps the initial 6.
    if (Between(code, 12, 16) || Between(code, 48, 53)) upper = 4;
    if (Between(code, 12, 13)) upper = 2;
    else if (code == 14) upper = 3;
    else if (Between(code, 15, 17)) upper = 1;
    else if (Between(code, 47, 48)) upper = 2;
    else if (code == 49) upper = 3;
    else if (Between(code, 53, 55)) upper = 1;
    return upper;
}

void SetOutputVoltageDefaults(int code)
{
    DriveRatingsRecord &r = DriveRatings;
    // The code ranges come before the voltage test, so InputVoltageMax matters only for codes
    // outside them and must already hold the row's value.
    if (Between(code, 0, 2)) { r.MidVoltageDefault = 17.2f; r.MinVoltageDefault = 10.3f; }
    else if (Between(code, 3, 13)) { r.MidVoltageDefault = 16.1f; r.MinVoltageDefault = 8; }
    else if (Between(code, 32, 34)) { r.MidVoltageDefault = 34.5f; r.MinVoltageDefault = 20.7f; }
    else if (code == 35 || code == 36 || Between(code, 38, 46) || code == 61) { r.MidVoltageDefault = 32.2f; r.MinVoltageDefault = 16.1f; }
    else if (r.InputVoltageMax >= 400) { r.MidVoltageDefault = 27.6f; r.MinVoltageDefault = 13.8f; }
    else { r.MidVoltageDefault = 13.8f; r.MinVoltageDefault = 6.9f; }
}

} // namespace

void SetDriveDependentDefaults()
{
    DriveRatingsRecord &r = DriveRatings;
    const int index = DriveSelection.SoftwareVersionIndex;
    SetControlModeDefaults(DriveSelection.ControlMode);

    const DriveRatingRow &row = SelectedRow(DriveSelection.CapacityCode);
    // The order must match the table columns: row[2] goes to EnergySavingCoefficient and row[22]
    // to CarrierMaxExtended, while row[23] is not copied.
    float *const fields[21] = {
        &r.EnergySavingCoefficient, &r.CarrierSelection, &r.MotorRatedCurrent, &r.MotorNoLoadCurrent,
        &r.MotorResistance, &r.RidethruTime, &r.BaseblockTime, &r.VfRampTime, &r.OhPrealarmLevel,
        &r.PhaseLossLevel, &r.RatedCapacity, &r.RatedCurrent, &r.InputVoltageMin, &r.InputVoltageMax,
        &r.CurrentResolution, &r.UndervoltageMin, &r.UndervoltageMax, &r.CarrierMin, &r.CarrierMaxStandard,
        &r.TorqueCompTime, &r.CarrierMaxExtended};
    for (size_t i = 0; i < 21; ++i) *fields[i] = row[i + 2];

    // The row's own code decides the carrier limit (the selected one may have fallen back to the first row).
    r.CarrierUpperIndex = CarrierUpperIndexFor(static_cast<int>(RoundHalfEven(row[1])));
    // Version indexes from 6 up cap the selection at 1 and indexes 3 to 5 cap it at 3; lower ones
    // keep the row's value.
    if (index >= 6) {
        if (r.CarrierSelection >= 1) r.CarrierSelection = 1;
    } else if (index >= 3) {
        if (r.CarrierSelection >= 3) r.CarrierSelection = 3;
    }
    // Runs after the cap so that the limit is never below the final selection: limit 1 with
    // selection 3 becomes 3.
    if (r.CarrierUpperIndex < r.CarrierSelection) r.CarrierUpperIndex = r.CarrierSelection;

    const float carrierMax = index >= 5 ? r.CarrierMaxExtended : r.CarrierMaxStandard;
    r.CarrierMaxDefault = carrierMax;
    r.CarrierMinDefault = carrierMax;
    r.CarrierGainDefault = 0;

    if (r.InputVoltageMax > 400) {
        r.InputVoltageDefault = 480; r.MaxVoltageDefault = 460; r.UndervoltageDefault = 380;
    } else {
        r.InputVoltageDefault = 240; r.MaxVoltageDefault = 230; r.UndervoltageDefault = 190;
    }
    SetOutputVoltageDefaults(DriveSelection.CapacityCode);

    // Emitted once the ratings are final, so directly connected slots read a complete record.
    if (AppState.AppRunning) emit ProgramEvents::instance().ratingsChanged();
    UpdateAllDependencies();
}

} // namespace pemtra
