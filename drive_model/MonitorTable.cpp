/*
 * Rebuilds the list of live drive signals for the selected software version and the rated current
 * in force at that moment. Constant rows are turned one by one into parameter entries and handed
 * to AddMonitorDef, first the fixed set, then those that depend on the software index.
 * RunningListNumber is shared state: it is reset before the first row and read after the last one
 * to find leftover slots, so the reset, the adding and the clearing must stay in this order.
 */
#include "drive_model/MonitorTable.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"

#include <array>

namespace pemtra {

namespace {

struct MonitorRow {
    char digit;
    uint16_t number;
    uint16_t reg;
    const char *name;
    const char *unit;
    float value;
    float minimum;
    float maximum;  // 0: the drive's rated current at the time of the build
    float scale;
    uint8_t type;
};

// Marks a maximum that AddSignal replaces with the drive's rating, as for Output Current and
// Output Power. A row can therefore not carry a true maximum of 0.
constexpr float kRatedCurrent = 0;

constexpr std::array<MonitorRow, 24> kAlwaysBuilt{{
    {'1', 0, 0x0000, "No Signal Selected", "", 0, 0, 100, -1, 0},
    {'1', 90, 0x0720, "System Set-point", "", 0, 0, 6000, 10, 11},
    {'1', 91, 0x0721, "System Feedback", "", 0, 0, 6000, 10, 11},
    {'1', 93, 0x0723, "Total Set-Point Comp.", "", 0, 0, 6000, 10, 11},
    {'1', 94, 0x0724, "Motor Speed", "RPM", 0, 0, 3600, 1, 0},
    {'1', 2, 0x0041, "Output Frequency", "Hz", 0, 0, 60, 100, 4},
    {'1', 6, 0x0025, "Output Voltage", "V", 0, 0, 480, 10, 6},
    {'1', 3, 0x0026, "Output Current", "A", 0, 0, kRatedCurrent, 10, 0},
    {'1', 8, 0x0027, "Output Power", "kW", 0, 0, kRatedCurrent, 10, 0},
    {'1', 7, 0x0031, "DC Bus Voltage", "VDC", 1, 0, 800, 1, 0},
    {'1', 38, 0x0038, "PID Feedback", "%", 0, -100, 100, 10, 0},
    {'1', 36, 0x0039, "PID Input", "%", 0, -100, 100, 10, 0},
    {'1', 37, 0x003A, "PID Output", "%", 0, -100, 100, 10, 0},
    {'1', 15, 0x004E, "Terminal A1 Input", "%", 0, -100, 100, 10, 0},
    {'1', 16, 0x004F, "Terminal A2 Input", "%", 0, -100, 100, 10, 0},
    {'0', 1, 0x002B, "Input terminal S1", "", 1, 0, 255, 1, 20},
    {'0', 2, 0x002B, "Input terminal S2", "", 1, 0, 255, 1, 21},
    {'0', 3, 0x002B, "Input terminal S3", "", 1, 0, 255, 1, 22},
    {'0', 4, 0x002B, "Input terminal S4", "", 1, 0, 255, 1, 23},
    {'0', 5, 0x002B, "Input terminal S5", "", 1, 0, 255, 1, 24},
    {'0', 6, 0x002B, "Input terminal S6", "", 1, 0, 255, 1, 25},
    {'0', 7, 0x002B, "Input terminal S7", "", 1, 0, 255, 1, 26},
    {'0', 8, 0x002D, "Output terminal M1-M2", "", 1, 0, 255, 1, 20},
    {'0', 9, 0x002D, "Output terminal M3-M4", "", 1, 0, 255, 1, 21},
}};

constexpr MonitorRow kFlowRate{'1', 95, 0x0725, "Flow Rate", "GPM", 0, 0, 6000, 10, 0};
constexpr MonitorRow kWaterLevel{'1', 98, 0x072C, "Water Level", "ft.", 0, 0, 500, 10, 0};
constexpr MonitorRow kSuctionPressure{'1', 98, 0x072C, "Suction Pressure", "PSI", 0, 0, 500, 10, 0};

void AddSignal(int mode, const MonitorRow &row, const VersionSet &versions)
{
    ParameterEntry e;
    e.letter = QLatin1Char('U');
    e.digit = QLatin1Char(row.digit);
    e.number = row.number;
    e.reg = row.reg;
    e.name = QLatin1String(row.name);
    e.unit = QLatin1String(row.unit);
    e.values = {row.value, row.value, row.value, row.value};
    e.minimum = row.minimum;
    e.maximum = row.maximum == kRatedCurrent ? DriveRatings.RatedCurrent : row.maximum;
    e.scale = row.scale;
    e.type = row.type;
    e.versions = versions;
    AddMonitorDef(mode, e);
}

} // namespace

void BuildMonitorTable(int mode)
{
    RunningListNumber = 0;
    for (const MonitorRow &row : kAlwaysBuilt) AddSignal(mode, row, AllVersions());
    // An index of 4 gives the 24 fixed signals, 5 adds Flow Rate for 25, and 6 adds two more for
    // 27. Above 255 just the fixed set is added.
    const int index = DriveSelection.SoftwareVersionIndex;
    if (index >= 5 && index <= 255) AddSignal(mode, kFlowRate, VersionsFrom(5));
    if (index >= 6 && index <= 255) {
        AddSignal(mode, kWaterLevel, AllVersions());
        AddSignal(mode, kSuctionPressure, AllVersions());
    }
    // Slots count from 1, and RunningListNumber is taken as the last one written. After 24 signals
    // in a table of 27, slots 25 to 27 lose their versions but stay in the table.
    if (mode != BuildNew)
        for (int slot = RunningListNumber + 1; slot <= MonitorTable.Count; ++slot) MonitorTable[slot].Versions.reset();
}

} // namespace pemtra
