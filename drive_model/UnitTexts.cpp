/*
 * Turns parameter codes and selection values into display text by lookup in constant tables. Unit
 * functions treat the value as a position in a short list, while group and parameter titles are
 * found by comparing codes. Group P8 and unit 11 also depend on
 * DriveSelection.SoftwareVersionIndex, so the same input can give another text once that selection
 * changes. Nothing is cached or modified here apart from the caller's title.
 */
#include "drive_model/UnitTexts.h"

#include "drive_model/DriveState.h"

#include <array>
#include <initializer_list>
#include <utility>

namespace pemtra {

namespace {

// The value is a position, so the order of a list is part of its meaning: inserting an entry
// shifts every later unit. A value past the end gives an empty text, as with FlowUnitsText, where
// 4 gives "BPD" and 5 gives nothing.
QString Pick(std::initializer_list<const char *> texts, uint16_t value)
{
    if (value >= texts.size()) return {};
    return QLatin1String(*(texts.begin() + value));
}

struct GroupTitle {
    const char *code;
    const char *title;
};

// Codes are stored in upper case because the lookup compares exactly after raising its input. P8
// is absent since its title depends on the software version. The array size must follow the number
// of rows: a spare slot would hold null pointers.
constexpr std::array<GroupTitle, 41> kGroupTitles{{
    {"A1", "Initialization"},
    {"B1", "Reference/Run Source"},
    {"B2", "DC Braking"},
    {"B3", "Speed Search"},
    {"B4", "Delay Timers"},
    {"B5", "PI Control"},
    {"B8", "Energy Saving"},
    {"C1", "Acceleration/Deceleration Times"},
    {"C2", "S-Curve Acceleration/Deceleration"},
    {"C4", "Torque Compensation"},
    {"C6", "Carrier Frequency"},
    {"D1", "Set-Points (Preset References)"},
    {"D2", "Reference Limits"},
    {"D3", "Jump Frequencies"},
    {"E1", "V/F Pattern"},
    {"E2", "Pump Motor Setup"},
    {"F6", "Communication Option Setup"},
    {"H1", "Digital Inputs Terminals"},
    {"H2", "Digital Outputs Terminals"},
    {"H3", "Analog Inputs Terminals"},
    {"H4", "Analog Outputs Terminals"},
    {"H5", "Serial Communication Setup"},
    {"L1", "Motor Overload"},
    {"L2", "Powerloss Ridethru"},
    {"L3", "Stall Prevention"},
    {"L4", "Reference Detection"},
    {"L5", "Fault Restart"},
    {"L6", "Torque Detection"},
    {"L8", "Hardware Protection"},
    {"N1", "Hunting Prevention"},
    {"N3", "Highslip Braking"},
    {"O1", "Monitor Selection"},
    {"O2", "Key Selection"},
    {"P1", "Pump Basic"},
    {"P2", "Pump Protection"},
    {"P3", "Pump Multiplex"},
    {"P4", "Pump Advanced"},
    {"P5", "Pump Hand Mode"},
    {"P6", "Flow Meter / Low Flow"},
    {"P7", "Anti-Jam/De-Scale"},
    {"P9", "Network Options"},
}};

using TitlePair = std::pair<const char *, const char *>;

// The first text of a pair is the search key, the second the title shown. Both title tables have
// the same type and length, so that one pointer in P8ParameterTitle can refer to either; a row
// added to one changes that type.
constexpr std::array<TitlePair, 14> kWaterLevelTitles{{
    {"P8-02", "P8-02 Water Level Scaling"},
    {"P8-03", "P8-03 Water Level Setpoint"},
    {"P8-04", "P8-04 Minimum Water Level"},
    {"P8-05", "P8-05 Wake-Up Water Level"},
    {"P8-06", "P8-06 Level Control Minimum Speed"},
    {"P8-07", "P8-07 Low Level Detection Level"},
    {"P8-08", "P8-08 Low Level Detection Time Delay"},
    {"P8-09", "P8-09 Low Level Behavior"},
    {"P8-10", "P8-10 Level Control Proportional Gain"},
    {"P8-11", "P8-11 Level Control Integral Time"},
    {"P8-12", "P8-12 Water Level Control Auto-Restart Time"},
    {"P8-13", "P8-13 Water Level Control Sleep Wake-up Time"},
    {"P8-14", "P8-14 Low Water Level Detection Time Unit"},
    {"P9-51", "Low Water Level Turn-Off Method"},
}};

constexpr std::array<TitlePair, 14> kSuctionTitles{{
    {"P8-02", "P8-02 Suction Transducer Scaling"},
    {"P8-03", "P8-03 Suction Pressure Setpoint"},
    {"P8-04", "P8-04 Minimum Suction Pressure"},
    {"P8-05", "P8-05 Wake-Up Suction Pressure"},
    {"P8-06", "P8-06 Suction Control Minimum Speed"},
    {"P8-07", "P8-07 Low Suction Pressure Detection Level"},
    {"P8-08", "P8-08 Low Suction Pressure Detection Time"},
    {"P8-09", "P8-09 Low Suction Pressure Behavior Select"},
    {"P8-10", "P8-10 Suction Control Proportional Gain"},
    {"P8-11", "P8-11 Suction Control Integral Time"},
    {"P8-12", "P8-12 Suction Pressure Auto-Restart Time"},
    {"P8-13", "P8-13 Suction Pressure Sleep Wake-up Timee"},
    {"P8-14", "P8-14 Low Suction Pressure Detection Time Unit"},
    {"P9-51", "P9-51 Low Suction Pressure Turn-Off Method"},
}};

} // namespace

QString GetGroupTitle(const QString &groupCode)
{
    // Raised before the lookup, so "p8" finds its title, and the result starts with the raised
    // code too.
    const QString code = groupCode.toUpper();
    QString title;
    if (code == QLatin1String("P8")) {
        const int index = DriveSelection.SoftwareVersionIndex;
        // Index 6 to 255 selects the combined title; an index below 6 or above 255 falls back to
        // the other one.
        title = (index >= 6 && index <= 255) ? QStringLiteral("Water Level / Suction Pressure Control")
                                             : QStringLiteral("Pressure and Level Control");
    } else {
        for (const auto &entry : kGroupTitles)
            if (code == QLatin1String(entry.code)) title = QLatin1String(entry.title);
    }
    return code + QLatin1Char(' ') + title;
}

QString SystemUnitsText(uint16_t value)
{
    // Value 11 is answered before the list is consulted, so its slot there only keeps the later
    // units in place: "%" at 12, "RPM" at 13 and "Hz" at 14.
    if (value == 11) return DriveSelection.SoftwareVersionIndex >= 3 ? QStringLiteral("Ft.") : QStringLiteral("Mtr");
    return Pick({"WC", "PSI", "GPM", "F", "CFM", "CMH", "LPH", "LPS", "Bar", "Pa", "C", "", "%", "RPM", "Hz"}, value);
}

QString SleepUnitsText(uint16_t value) { return Pick({"Hz", "A.", "", "RPM", "GPM"}, value); }
QString FlowUnitsText(uint16_t value) { return Pick({"GPM", "GPH", "BPM", "BPH", "BPD"}, value); }
QString HoursMinutesText(uint16_t value) { return Pick({"Hrs", "Min"}, value); }
// Unlike the list lookups around it, this has no empty result: 3 gives "RPM" and every other value
// "Hz".
QString SpeedUnitsText(uint16_t value) { return value == 3 ? QStringLiteral("RPM") : QStringLiteral("Hz"); }
QString LevelUnitsText(uint16_t value) { return Pick({"Ft.", "Ft.", "PSI"}, value); }
QString MinutesSecondsText(uint16_t value) { return Pick({"min.", "sec."}, value); }

bool P8ParameterTitle(uint16_t controlSelection, const QString &number, int32_t strip, QString &title)
{
    // Cleared before any test, so a caller that gets false also gets an empty title rather than
    // its earlier text.
    title.clear();
    const std::array<TitlePair, 14> *titles = nullptr;
    if (controlSelection <= 1) titles = &kWaterLevelTitles;
    else if (controlSelection == 2) titles = &kSuctionTitles;
    else return false;
    for (const auto &[code, text] : *titles) {
        // The comparison is exact, including case, so "p8-02" is not found.
        if (number == QLatin1String(code)) {
            title = QLatin1String(text);
            // Six characters are the number and its blank: "P8-02 Water Level Scaling" becomes
            // "Water Level Scaling".
            if (strip > 0 && title.size() > 6) title.remove(0, 6);
            return true;
        }
    }
    return false;
}

} // namespace pemtra
