/*
 * Translates a numeric fault code into the short code and description kept in StatusWindowState.
 * The code indexes a fixed table; one code has a second meaning that depends on the selected
 * drive's software version, and codes beyond the table get a general entry.
 */
#include "operation/FaultCodes.h"

#include "drive_model/DriveState.h"
#include "operation/OperationState.h"

namespace pemtra {

// The position is the fault code, so entries must not be reordered or removed: 0 is "None", 7 is
// "Overcurrent", 48 the last. Codes without a description keep their place with "-".
const std::array<FaultCodeEntry, 49> FaultCodeTable = {{
    {"---", "None"},
    {"PUF ", "Fuse Blown"},
    {"UV1", "Main circuit undervoltage"},
    {"UV2", "Control power undervoltage"},
    {"UV3", "Inrush prevention circuit undervoltage"},
    {"SC", "Short-circuit"},
    {"GF", "Ground fault"},
    {"OC", "Overcurrent"},
    {"OV", "Overvoltage fault"},
    {"OH", "Overheat fault"},
    {"OH1", "Drive overheat fault"},
    {"OL1", "Motor overload fault"},
    {"OL2", "Drive overload fault"},
    {"OL3", "Over torque fault"},
    {"OL4", "Overload fault"},
    {"RR", "Braking resistor fault"},
    {"RH", "Braking transistor fault"},
    {"EF3", "External Pump Fault terminal S3"},
    {"EF4", "External Pump Fault terminal S4"},
    {"EF5", "External Pump Fault terminal S5"},
    {"EF6", "External Pump Fault terminal S6"},
    {"EF7", "External Pump Fault terminal S7"},
    {"EF8", "External Pump Fault terminal S8"},
    {"FAN", "Fan Fault"},
    {"OS", "Overspeed fault"},
    {"DEV", "Speed deviation fault"},
    {"PGO", "Feedback loss fault"},
    {"PF", "output phase loss"},
    {"LF", "input phase loss"},
    {"OH3", "Overheat fault"},
    {"OPR", "Operator disconnected"},
    {"ERR", "Error"},
    {"OH4", "Overheat fault"},
    {"CE", "Communication error fault"},
    {"BUS", "SIB Communication error"},
    {"E-15", "E-15 KM-V/W Communication error"},
    {"E-10", "Option give-up KM-V/W fault"},
    {"CF", "Control fault"},
    {"SVE", "Zero servo fault"},
    {"EFO", "DSS fault"},
    {"FBL", "Feedback loss fault"},
    {"LL3", "-"},
    {"UL4", "-"},
    {"OL7", "-"},
    {"LFB/LW", "Low feedback / Low water fault"},
    {"HFB", "High feedback"},
    {"NMS", "Set-Point Not Met"},
    {"OCP", "Pump overcycling fault"},
    {"THMS", "Pump ext. thermostat fault"},
}};

namespace {
// The table's own entry at this position is "NMS", which applies from software version index 3 on.
constexpr uint16_t PumpProtectionCode = 46;
constexpr FaultCodeEntry PumpProtectionFault = {"PPF", "Pump protection fault"};
constexpr FaultCodeEntry UnknownFault = {"---", "Error"};
} // namespace

void FaultCodeText(uint16_t code)
{
    // Stays in force for codes from 49 up, so the table is never read past its end. It shares
    // "---" with code 0; only the description, "Error" or "None", tells them apart.
    FaultCodeEntry entry = UnknownFault;
    if (code < FaultCodeTable.size()) entry = FaultCodeTable[code];
    // Comes after the table lookup in order to override it: code 46 gives "PPF" at version index 2
    // and "NMS" at 3.
    if (code == PumpProtectionCode && DriveSelection.SoftwareVersionIndex <= 2) entry = PumpProtectionFault;
    // Both texts are replaced on each call, so the short code and description belong to the same
    // fault.
    StatusWindowState.FaultShortCode = QString::fromLatin1(entry.ShortCode);
    StatusWindowState.FaultDescription = QString::fromLatin1(entry.Description);
}

} // namespace pemtra
