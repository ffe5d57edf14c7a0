/*
 * Turns a monitor reading into what a slot's meters draw, and keeps the meter choices and the
 * scaling maxima in the registry. BuildMeterSlotView starts from MonitorReading, lets
 * ApplySlotMeterRange settle the range and write it back there, and only then derives the coloured
 * zones and the LED bar from it. ReadMeterSettings and ReadMonitorScaleMaxima load the stored
 * values into MeterSettings and ScaleSettings, and custom ranges use the maxima held in the
 * latter. Slots and signals count from 1 and index those arrays directly.
 */
#include "operation/MeterRules.h"

#include "drive_model/TextFileMachinery.h"
#include "drive_model/ValueConversions.h"
#include "platform/Reg.h"

#include <limits>

namespace pemtra {

ColourValue LedColourValue(int32_t ledColour)
{
    // 0 and 4 both end in the default here, whereas TraceColourValue draws 0 black and only 4
    // lime, so the two settings cannot share one mapping.
    switch (ledColour) {
    case 1: return ColourRed;
    case 2: return ColourBlue;
    case 3: return ColourYellow;
    default: return ColourLime;
    }
}

ColourValue TraceColourValue(int32_t traceColour)
{
    // Negative settings, which ReadMeterSettings leaves as they are, fall to the default along
    // with 0.
    switch (traceColour) {
    case 1: return ColourRed;
    case 2: return ColourBlue;
    case 3: return ColourYellow;
    case 4: return ColourLime;
    default: return ColourBlack;
    }
}

// --- Strip-chart time spans --------------------------------------------------

namespace {

// The factor is what the charts have always used; it stays, so spans keep the
// length users know (24 hrs is 0.9999936 of a day).
constexpr TimeSpanEntry TimeSpanRow(const char *text, int32_t seconds)
{
    return {text, seconds, static_cast<float>(seconds * 0.000011574)};
}

} // namespace

// The settings hold a position in this table, not a number of seconds, so inserting or reordering
// rows changes what a stored span means. TimeSpanCount must follow the number of rows, because
// TimeSpanIndex and the corrections on reading take their upper limit from it.
const std::array<TimeSpanEntry, TimeSpanCount> TimeSpanTable = {{
    TimeSpanRow("1 sec", 1),      TimeSpanRow("2 sec", 2),       TimeSpanRow("3 sec", 3),       TimeSpanRow("4 sec", 4),
    TimeSpanRow("5 sec", 5),      TimeSpanRow("10 sec", 10),     TimeSpanRow("20 sec", 20),     TimeSpanRow("30 sec", 30),
    TimeSpanRow("40 sec", 40),    TimeSpanRow("50 sec", 50),     TimeSpanRow("1 min", 60),      TimeSpanRow("2 min", 120),
    TimeSpanRow("3 min", 180),    TimeSpanRow("4 min", 240),     TimeSpanRow("5 min", 300),     TimeSpanRow("10 min", 600),
    TimeSpanRow("20 min", 1200),  TimeSpanRow("30 min", 1800),   TimeSpanRow("40 min", 2400),   TimeSpanRow("50 min", 3000),
    TimeSpanRow("1 hr", 3600),    TimeSpanRow("2 hrs", 7200),    TimeSpanRow("3 hrs", 10800),   TimeSpanRow("4 hrs", 14400),
    TimeSpanRow("5 hrs", 18000),  TimeSpanRow("10 hrs", 36000),  TimeSpanRow("24 hrs", 86400),
}};

std::vector<QString> TimeSpanTexts()
{
    std::vector<QString> texts;
    texts.reserve(TimeSpanTable.size());
    for (const TimeSpanEntry &entry : TimeSpanTable) texts.push_back(QString::fromLatin1(entry.Text));
    return texts;
}

int TimeSpanIndex(int32_t index)
{
    if (index < 0) return 0;
    if (index >= TimeSpanCount) return TimeSpanCount - 1;
    return index;
}

QString TimeSpanTitle(int32_t index)
{
    // Going through TimeSpanIndex keeps the table access in bounds: an index of 40 gives the last
    // row, "24 hrs", and -1 the first, "1 sec".
    return QStringLiteral("Time Span: ") +
           QString::fromLatin1(TimeSpanTable[static_cast<size_t>(TimeSpanIndex(index))].Text);
}

// --- A slot's meters ----------------------------------------------------------

std::vector<MeterZone> MeterColourZones(double minimum, double maximum)
{
    if (minimum >= 0) {
        // From the width, not from the lower end: 10..110 ends its green at 80.
        const double width = maximum - minimum;
        return {{width * 0.8, ColourGreen}, {width * 0.9, ColourYellow}, {maximum, ColourRed}};
    }
    // The factors pull the lower ends towards 0, so the ends still ascend as the zones require:
    // -50..50 gives -45, -40, 40, 45 and 50.
    return {{minimum * 0.9, ColourRed},
            {minimum * 0.8, ColourYellow},
            {maximum * 0.8, ColourGreen},
            {maximum * 0.9, ColourYellow},
            {maximum, ColourRed}};
}

// The test avoids a division by 0. The result is not limited to 0..100: 345 of 460 gives 75, but
// 150 of 100 gives 150.
double LedBarPercent(double value, double maximum) { return maximum > 0 ? value / maximum * 100.0 : 0.0; }

SlotMeterRanges ApplySlotMeterRange(int slot, double angularLowerBefore, double linearLowerBefore)
{
    SlotMeterRanges ranges;
    // The bounds are tested before the array is read, so a slot without an entry simply uses the
    // reading's own range.
    const bool custom = slot >= 1 && slot < static_cast<int>(ScaleSettings.MonitorScaleActive.size()) &&
                        ScaleSettings.MonitorScaleActive[static_cast<size_t>(slot)];
    if (custom) {
        const double maximum = ScaleSettings.MonitorScaleMax[static_cast<size_t>(slot)];
        // The earlier lower end decides the shape: with a maximum of 100, a gauge that began at
        // -60 becomes -100..100 and one that began at 0 keeps 0..100. Passed back in for the next
        // reading, -100 is again below 0, so the gauge stays symmetric.
        ranges.Angular = {angularLowerBefore < 0 ? -maximum : angularLowerBefore, maximum};
        ranges.Linear = {linearLowerBefore < 0 ? -maximum : linearLowerBefore, maximum};
        ranges.SlidingSpan = 2 * maximum;
    } else {
        ranges.Angular = {MonitorReading.Minimum, MonitorReading.Maximum};
        ranges.Linear = ranges.Angular;
        ranges.SlidingSpan = 2 * MonitorReading.Maximum;
    }
    ranges.Chart = ranges.Linear;
    // Callers read the range from MonitorReading afterwards, so the reading's own limits are lost
    // here once custom scaling applies.
    MonitorReading.Minimum = ranges.Angular.Minimum;
    MonitorReading.Maximum = ranges.Angular.Maximum;
    return ranges;
}

MeterSlotView BuildMeterSlotView(int slot, const QString &unitLabel, double angularLowerBefore,
                                 double linearLowerBefore)
{
    MeterSlotView view;
    // Leaving before ApplySlotMeterRange matters: with no text the range in MonitorReading must
    // stay untouched.
    if (MonitorReading.Text.isEmpty()) return view;
    view.HasValue = true;
    view.Value = MonitorReading.Value;
    view.Decimals = MonitorReading.Decimals;
    view.UnitsText = QLatin1Char(' ') + unitLabel;
    // This must come before the zones and the LED bar, which take their limits from the range it
    // writes into MonitorReading.
    view.Ranges = ApplySlotMeterRange(slot, angularLowerBefore, linearLowerBefore);
    view.Zones = MeterColourZones(MonitorReading.Minimum, MonitorReading.Maximum);
    view.LedBar = LedBarPercent(MonitorReading.Value, MonitorReading.Maximum);
    return view;
}

// --- The meter settings in the registry --------------------------------------

namespace {

QString MonitorMenuSubKey() { return QString::fromLatin1(MonitorSettingsSubKey); }

QString MonitorMenuValueName(const char *prefix, int slot) { return QString::fromLatin1(prefix) + QString::number(slot); }

// A stored value with what replaces it below `low` and above `high`.
struct StoredMenuRange {
    // The replacements are kept apart from the limits because a correction need not be the nearest
    // limit: a slot span of -1 becomes 2, not 0.
    int32_t Default;
    int32_t Low;
    int32_t BelowLow;
    int32_t High;
    int32_t AboveHigh;
};

const QString MeterSettingsName = QStringLiteral("meter settings");

// No int32_t lies below this, so a range with it as Low never uses its BelowLow.
constexpr int32_t NoMenuLowerLimit = std::numeric_limits<int32_t>::min();

int32_t ReadCorrectedMenuValue(TReg &reg, const QString &name, const StoredMenuRange &range)
{
    const int32_t stored = reg.ReadInteger(MonitorMenuSubKey(), name, range.Default);
    int32_t value = stored;
    // The two tests exclude each other, so a replacement value is not itself corrected again.
    if (value > range.High) value = range.AboveHigh;
    else if (value < range.Low) value = range.BelowLow;
    // Only a changed value is written, so reading settings that are in range causes no registry
    // writes.
    if (value != stored) reg.WriteInteger(MonitorMenuSubKey(), name, value);
    return value;
}

// Slots 1 to 4 have all four settings. Entry 5 exists for the time span alone and shares the
// MONITORTB prefix, so its value name is MONITORTB5.
constexpr int MeterRuleSlotCount = 4;
constexpr int PiChartSpanEntry = 5;

} // namespace

void StoreSlotMeterSettings(int slot)
{
    // The slot becomes an array index and part of a value name, so one out of range is dropped
    // before either is used.
    if (slot < 1 || slot > MeterRuleSlotCount) return;
    const auto n = static_cast<size_t>(slot);
    // Declared before reg, the batch is destroyed after it and so spans all four writes.
    SettingsBatch batch(MeterSettingsName);
    TReg reg(QString::fromLatin1(MonitorSettingsPath));
    reg.WriteInteger(MonitorMenuSubKey(), MonitorMenuValueName("MONITORMTR", slot), MeterSettings.MeterKind[n]);
    reg.WriteInteger(MonitorMenuSubKey(), MonitorMenuValueName("MONITORLEDC", slot), MeterSettings.LedColour[n]);
    reg.WriteInteger(MonitorMenuSubKey(), MonitorMenuValueName("MONITORSIGC", slot), MeterSettings.TraceColour[n]);
    reg.WriteInteger(MonitorMenuSubKey(), MonitorMenuValueName("MONITORTB", slot), MeterSettings.TimeSpan[n]);
}

void StorePiChartTimeSpan()
{
    TReg(QString::fromLatin1(MonitorSettingsPath))
        .WriteInteger(MonitorMenuSubKey(), MonitorMenuValueName("MONITORTB", PiChartSpanEntry),
                      MeterSettings.TimeSpan[static_cast<size_t>(PiChartSpanEntry)]);
}

void ReadMeterSettings()
{
    // The values repaired while reading are stored together.
    SettingsBatch batch(MeterSettingsName);
    TReg reg(QString::fromLatin1(MonitorSettingsPath));
    reg.OpenKey();
    constexpr StoredMenuRange kind{0, MeterAngularGauge, MeterAngularGauge, MeterTank, MeterAngularGauge};
    // The upper limit is 4 for both colours, though LedColourValue has no case of its own for 4
    // and shows it as lime.
    constexpr StoredMenuRange colour{0, NoMenuLowerLimit, 0, 4, 4};
    // The default 2 is a table position, "3 sec"; the PI chart's default 4 below is "5 sec".
    constexpr StoredMenuRange slotSpan{2, 0, 2, TimeSpanCount - 1, TimeSpanCount - 1};
    constexpr StoredMenuRange piSpan{4, 0, 4, TimeSpanCount - 1, TimeSpanCount - 1};
    for (int slot = 1; slot <= MeterRuleSlotCount; ++slot)
        MeterSettings.MeterKind[static_cast<size_t>(slot)] =
            ReadCorrectedMenuValue(reg, MonitorMenuValueName("MONITORMTR", slot), kind);
    for (int slot = 1; slot <= MeterRuleSlotCount; ++slot)
        MeterSettings.LedColour[static_cast<size_t>(slot)] =
            ReadCorrectedMenuValue(reg, MonitorMenuValueName("MONITORLEDC", slot), colour);
    for (int slot = 1; slot <= MeterRuleSlotCount; ++slot)
        MeterSettings.TimeSpan[static_cast<size_t>(slot)] =
            ReadCorrectedMenuValue(reg, MonitorMenuValueName("MONITORTB", slot), slotSpan);
    MeterSettings.TimeSpan[PiChartSpanEntry] = ReadCorrectedMenuValue(reg, MonitorMenuValueName("MONITORTB", PiChartSpanEntry), piSpan);
    for (int slot = 1; slot <= MeterRuleSlotCount; ++slot)
        MeterSettings.TraceColour[static_cast<size_t>(slot)] =
            ReadCorrectedMenuValue(reg, MonitorMenuValueName("MONITORSIGC", slot), colour);
    reg.CloseKey();
}

// --- The maxima of the scaling dialog ------------------------------------------

namespace {

const QString MonitorScalePath = QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SCL\\SETTINGS");
const QString MonitorScaleSubKey = QStringLiteral("SCALE");
constexpr int MonitorScaleSignalCount = 6;

// Signal 3 is kept under MSCALE3; the names are built like the menu's but live under another path
// and subkey.
QString MonitorScaleValueName(int signal) { return MonitorMenuValueName("MSCALE", signal); }

} // namespace

void ReadMonitorScaleMaxima()
{
    TReg reg(MonitorScalePath);
    reg.OpenKey();
    for (int signal = 1; signal <= MonitorScaleSignalCount; ++signal) {
        // The text is cut to 20 characters before conversion. The default "100.0" passes through
        // the same conversion and clamping as a stored text.
        const QString text = reg.ReadString(MonitorScaleSubKey, MonitorScaleValueName(signal), QStringLiteral("100.0")).left(20);
        // An empty optional skips the assignment, so one unreadable text affects neither its own
        // maximum in memory nor the other signals.
        if (const std::optional<double> number = TextToDecimal(text))
            ScaleSettings.MonitorScaleMax[static_cast<size_t>(signal)] = ClampMonitorScaleMaximum(*number);
    }
    reg.CloseKey();
}

void StoreMonitorScaleMaximum(int signal, const QString &text)
{
    if (signal < 1 || signal > MonitorScaleSignalCount) return;
    TReg reg(MonitorScalePath);
    reg.OpenKey();
    // The text is stored as given and ScaleSettings is not updated here; conversion and clamping
    // happen when ReadMonitorScaleMaxima reads it back.
    reg.WriteString(MonitorScaleSubKey, MonitorScaleValueName(signal), text);
    reg.CloseKey();
}

} // namespace pemtra
