/*
 * Checks that looking up a fault code gives the right short code and description, for chosen codes
 * between 0 and 65535 and for several software versions. The expected answers sit in one table,
 * and a single test walks it, turning a version-independent row into four lookups. Selection and
 * result both travel through shared program state: the version index is written to DriveSelection
 * before the lookup, and the two texts are read back from StatusWindowState after it.
 */
#include "drive_model/DriveState.h"
#include "operation/FaultCodes.h"
#include "operation/OperationState.h"

#include <gtest/gtest.h>

#include <vector>

using namespace pemtra;

namespace {

// Negative, so it cannot be mistaken for a version index of the table, which start at 0.
constexpr int AnyVersion = -1;

struct FaultCase {
    uint16_t code;
    int versionIndex;  // AnyVersion: the same answer for old and current software
    // Compared exactly, blanks included: code 1 has to give "PUF " with its trailing blank.
    const char *shortCode;
    const char *description;
};

// Codes 0 to 49 have no gap; 46 takes five rows because its answer changes from PPF to NMS between
// version index 2 and 3. From 49 on the short code is the "---" of code 0, so the description
// alone tells "Error" from "None". 0x0100 catches a code cut to its low byte, which would be 0 and
// read "None"; 0x8000 and 65535 turn negative as signed 16-bit numbers.
const FaultCase FaultCases[] = {
    {0, AnyVersion, "---", "None"},
    {1, AnyVersion, "PUF ", "Fuse Blown"},
    {2, AnyVersion, "UV1", "Main circuit undervoltage"},
    {3, AnyVersion, "UV2", "Control power undervoltage"},
    {4, AnyVersion, "UV3", "Inrush prevention circuit undervoltage"},
    {5, AnyVersion, "SC", "Short-circuit"},
    {6, AnyVersion, "GF", "Ground fault"},
    {7, AnyVersion, "OC", "Overcurrent"},
    {8, AnyVersion, "OV", "Overvoltage fault"},
    {9, AnyVersion, "OH", "Overheat fault"},
    {10, AnyVersion, "OH1", "Drive overheat fault"},
    {11, AnyVersion, "OL1", "Motor overload fault"},
    {12, AnyVersion, "OL2", "Drive overload fault"},
    {13, AnyVersion, "OL3", "Over torque fault"},
    {14, AnyVersion, "OL4", "Overload fault"},
    {15, AnyVersion, "RR", "Braking resistor fault"},
    {16, AnyVersion, "RH", "Braking transistor fault"},
    {17, AnyVersion, "EF3", "External Pump Fault terminal S3"},
    {18, AnyVersion, "EF4", "External Pump Fault terminal S4"},
    {19, AnyVersion, "EF5", "External Pump Fault terminal S5"},
    {20, AnyVersion, "EF6", "External Pump Fault terminal S6"},
    {21, AnyVersion, "EF7", "External Pump Fault terminal S7"},
    {22, AnyVersion, "EF8", "External Pump Fault terminal S8"},
    {23, AnyVersion, "FAN", "Fan Fault"},
    {24, AnyVersion, "OS", "Overspeed fault"},
    {25, AnyVersion, "DEV", "Speed deviation fault"},
    {26, AnyVersion, "PGO", "Feedback loss fault"},
    {27, AnyVersion, "PF", "output phase loss"},
    {28, AnyVersion, "LF", "input phase loss"},
    {29, AnyVersion, "OH3", "Overheat fault"},
    {30, AnyVersion, "OPR", "Operator disconnected"},
    {31, AnyVersion, "ERR", "Error"},
    {32, AnyVersion, "OH4", "Overheat fault"},
    {33, AnyVersion, "CE", "Communication error fault"},
    {34, AnyVersion, "BUS", "SIB Communication error"},
    {35, AnyVersion, "E-15", "E-15 KM-V/W Communication error"},
    {36, AnyVersion, "E-10", "Option give-up KM-V/W fault"},
    {37, AnyVersion, "CF", "Control fault"},
    {38, AnyVersion, "SVE", "Zero servo fault"},
    {39, AnyVersion, "EFO", "DSS fault"},
    {40, AnyVersion, "FBL", "Feedback loss fault"},
    {41, AnyVersion, "LL3", "-"},
    {42, AnyVersion, "UL4", "-"},
    {43, AnyVersion, "OL7", "-"},
    {44, AnyVersion, "LFB/LW", "Low feedback / Low water fault"},
    {45, AnyVersion, "HFB", "High feedback"},
    {46, 0, "PPF", "Pump protection fault"},
    {46, 2, "PPF", "Pump protection fault"},
    {46, 3, "NMS", "Set-Point Not Met"},
    {46, 8, "NMS", "Set-Point Not Met"},
    {46, 9, "NMS", "Set-Point Not Met"},  // software from a definition file
    {47, AnyVersion, "OCP", "Pump overcycling fault"},
    {48, AnyVersion, "THMS", "Pump ext. thermostat fault"},
    {49, AnyVersion, "---", "Error"},
    {0x0100, AnyVersion, "---", "Error"},
    {0x8000, AnyVersion, "---", "Error"},
    {65535, AnyVersion, "---", "Error"},
};

} // namespace

TEST(FaultCodes, EveryCodeForOldAndCurrentSoftware)
{
    for (const FaultCase &c : FaultCases) {
        std::vector<int> versions{c.versionIndex};
        // Indexes on both sides of the change at 3; a row with an index of its own runs once.
        if (c.versionIndex == AnyVersion) versions = {0, 2, 3, 6};
        for (int version : versions) {
            // Has to be set before the lookup, which gets just the code as an argument.
            DriveSelection.SoftwareVersionIndex = version;
            // A stale result of the lookup before must never show through.
            StatusWindowState.FaultShortCode = QStringLiteral("stale");
            StatusWindowState.FaultDescription = QStringLiteral("stale");
            FaultCodeText(c.code);
            EXPECT_EQ(StatusWindowState.FaultShortCode, QLatin1String(c.shortCode)) << "code " << c.code << ", version " << version;
            EXPECT_EQ(StatusWindowState.FaultDescription, QLatin1String(c.description)) << "code " << c.code << ", version " << version;
        }
    }
}
