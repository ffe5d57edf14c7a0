// The monitor meters' rules: ranges with custom scaling, colour zones, the LED
// bar, the time spans, the colour tables, and the meter settings in the
// registry with the corrections written back.

#include "operation/MeterRules.h"

#include "operation/MonitorState.h"
#include "platform/Reg.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <map>

namespace pemtra::test {
namespace {

// A zone is given by its upper end, so the list must run upwards and finish at the range's
// maximum. With a minimum of 0 or more, green ends at 80% and yellow at 90% of the width: 0 to 60
// gives 48 and 54. A minimum below 0 gives five zones that mirror around 0, with red at both ends.
TEST(MeterRules, ColourZonesFollowTheRange)
{
    struct Case {
        double minimum, maximum;
        std::vector<MeterZone> zones;
    };
    const Case cases[] = {
        {0, 60, {{48, ColourGreen}, {54, ColourYellow}, {60, ColourRed}}},
        // From the width, not from the lower end.
        {10, 110, {{80, ColourGreen}, {90, ColourYellow}, {110, ColourRed}}},
        {-100, 100,
         {{-90, ColourRed}, {-80, ColourYellow}, {80, ColourGreen}, {90, ColourYellow}, {100, ColourRed}}},
    };
    for (const Case &c : cases) {
        const std::vector<MeterZone> zones = MeterColourZones(c.minimum, c.maximum);
        // Stops the test on a wrong count, since the loop below indexes the expected zones by the
        // size of the returned list.
        ASSERT_EQ(zones.size(), c.zones.size()) << c.minimum;
        for (size_t i = 0; i < zones.size(); ++i) {
            EXPECT_DOUBLE_EQ(zones[i].End, c.zones[i].End) << c.minimum << " section " << i;
            EXPECT_EQ(zones[i].Colour, c.zones[i].Colour) << c.minimum << " section " << i;
        }
    }
    // The numbers pin the byte order of a colour: red sits in the lowest byte (255) and blue in
    // the third (255 * 65536 = 16711680).
    EXPECT_EQ(ColourGreen, 32768);
    EXPECT_EQ(ColourRed, 255);
    EXPECT_EQ(ColourBlue, 16711680);
}

// Custom scaling replaces the upper end with the slot's own maximum. The lower end comes from the
// gauge's previous one: below 0 it becomes the negated maximum, otherwise it stays. With a maximum
// of 50, a previous -100 gives -50 to 50 and a previous 10 gives 10 to 50.
TEST(MeterRules, SlotRangeWithAndWithoutCustomScaling)
{
    struct Case {
        const char *name;
        bool custom;
        double readingMin, readingMax;
        double lowerBefore;  // both gauges, as the previous reading left them
        MeterRange gauges;
        // Twice the upper end in force, whatever the lower end is: 10 to 50 still expects 100.
        double sliding;
    };
    const Case cases[] = {
        {"reading's own range", false, -100, 100, 0, {-100, 100}, 200},
        {"custom on a signal shown below 0", true, -100, 100, -100, {-50, 50}, 100},
        {"custom on a signal from 0", true, 0, 60, 0, {0, 50}, 100},
        {"custom keeps a lower end above 0", true, 10, 110, 10, {10, 50}, 100},
    };
    for (const Case &c : cases) {
        // The scale settings are global, so each case starts from cleared ones; otherwise the flag
        // and maximum of an earlier case would carry over.
        ScaleSettings = {};
        ScaleSettings.MonitorScaleActive[3] = c.custom;
        ScaleSettings.MonitorScaleMax[3] = 50;
        MonitorReading.Minimum = c.readingMin;
        MonitorReading.Maximum = c.readingMax;

        const SlotMeterRanges ranges = ApplySlotMeterRange(3, c.lowerBefore, c.lowerBefore);

        for (const MeterRange &range : {ranges.Angular, ranges.Linear, ranges.Chart}) {
            EXPECT_EQ(range.Minimum, c.gauges.Minimum) << c.name;
            EXPECT_EQ(range.Maximum, c.gauges.Maximum) << c.name;
        }
        EXPECT_EQ(ranges.SlidingSpan, c.sliding) << c.name;
        // The tank and the zones follow the angular gauge's range.
        EXPECT_EQ(MonitorReading.Minimum, c.gauges.Minimum) << c.name;
        EXPECT_EQ(MonitorReading.Maximum, c.gauges.Maximum) << c.name;
    }

    // Each gauge is made symmetric by its own lower end.
    ScaleSettings.MonitorScaleActive[1] = true;
    ScaleSettings.MonitorScaleMax[1] = 20;
    // The angular gauge was at 0 and stays there, although the last case left the reading's
    // minimum at 10. The linear gauge was at -5 and so turns to -20, and the chart goes with the
    // linear gauge.
    const SlotMeterRanges mixed = ApplySlotMeterRange(1, 0, -5);
    EXPECT_EQ(mixed.Angular.Minimum, 0);
    EXPECT_EQ(mixed.Linear.Minimum, -20);
    EXPECT_EQ(mixed.Chart.Minimum, -20);
}

// An empty reading text is what marks a slot without a value; the numbers of the reading are not
// consulted for that.
TEST(MeterRules, SlotViewOfAReadingAndOfNone)
{
    MonitorReading.Text = QString();
    // Unusual limits, so that any write to them by the call below would show.
    MonitorReading.Minimum = 3;
    MonitorReading.Maximum = 7;
    const MeterSlotView none = BuildMeterSlotView(1, QStringLiteral("Hz"), 0, 0);
    EXPECT_FALSE(none.HasValue);
    EXPECT_TRUE(none.Zones.empty());
    EXPECT_EQ(MonitorReading.Minimum, 3);  // nothing of the slot changes
    EXPECT_EQ(MonitorReading.Maximum, 7);

    MonitorReading.Text = QStringLiteral("30.0");
    MonitorReading.Value = 30;
    MonitorReading.Decimals = 1;
    MonitorReading.Minimum = 0;
    MonitorReading.Maximum = 60;
    const MeterSlotView view = BuildMeterSlotView(2, QStringLiteral("Hz"), 0, 0);
    EXPECT_TRUE(view.HasValue);
    EXPECT_EQ(view.UnitsText, QStringLiteral(" Hz"));
    EXPECT_EQ(view.Decimals, 1);
    EXPECT_EQ(view.LedBar, 50);
    // Has to be an ASSERT, because back() on an empty list is undefined.
    ASSERT_EQ(view.Zones.size(), 3u);
    EXPECT_EQ(view.Zones.back().End, 60);

    // Custom scaling: zones and LED bar from the custom range.
    ScaleSettings.MonitorScaleActive[2] = true;
    ScaleSettings.MonitorScaleMax[2] = 40;
    // The reading still holds 30, so the bar moves from 30 / 60 = 50% to 30 / 40 = 75%, and green
    // now ends at 80% of 40, which is 32.
    const MeterSlotView scaled = BuildMeterSlotView(2, QStringLiteral("Hz"), 0, 0);
    EXPECT_EQ(scaled.LedBar, 75);
    EXPECT_EQ(scaled.Zones.front().End, 32);
}

// The bar is the value as a percentage of the maximum and is not cut off below 0: -10 of 100 gives
// -10. A maximum of 0 or less gives 0 instead of a division.
TEST(MeterRules, LedBarStaysAtZeroWithoutAPositiveMaximum)
{
    const std::tuple<double, double, double> cases[] = {{30, 60, 50}, {-10, 100, -10}, {5, 0, 0}, {5, -10, 0}};
    for (const auto &[value, maximum, percent] : cases) EXPECT_EQ(LedBarPercent(value, maximum), percent) << maximum;
}

TEST(MeterRules, TimeSpansInDaysWithTheirTexts)
{
    // Both sizes are asserted first because the checks below index up to 26.
    ASSERT_EQ(TimeSpanTable.size(), 27u);
    const std::vector<QString> texts = TimeSpanTexts();
    ASSERT_EQ(texts.size(), 27u);
    const std::tuple<int, const char *, int> spots[] = {
        {0, "1 sec", 1}, {5, "10 sec", 10}, {10, "1 min", 60}, {19, "50 min", 3000}, {20, "1 hr", 3600},
        {21, "2 hrs", 7200}, {26, "24 hrs", 86400}};
    for (const auto &[index, text, seconds] : spots) {
        EXPECT_EQ(texts[static_cast<size_t>(index)], QLatin1String(text));
        EXPECT_EQ(TimeSpanTable[static_cast<size_t>(index)].Seconds, seconds);
    }
    // The factor is a rounded 1/86400. The product is formed in double and then narrowed to float,
    // and the table must match it exactly. 86400 seconds therefore come to 0.9999936 days, just
    // short of a full day.
    for (const TimeSpanEntry &entry : TimeSpanTable)
        EXPECT_EQ(entry.Days, static_cast<float>(entry.Seconds * 0.000011574)) << entry.Text;
    EXPECT_EQ(TimeSpanTable[26].Days, 0.9999936f);
    EXPECT_LT(TimeSpanTable[26].Days, 1.0f);

    EXPECT_EQ(TimeSpanTitle(5), QStringLiteral("Time Span: 10 sec"));
    // An index outside the table is moved to the nearest end, so 40 shows the text of entry 26 and
    // -3 counts as 0.
    EXPECT_EQ(TimeSpanTitle(40), QStringLiteral("Time Span: 24 hrs"));
    EXPECT_EQ(TimeSpanIndex(-3), 0);
    EXPECT_EQ(TimeSpanIndex(27), 26);
}

// The two colour tables differ at index 0 only, lime for the LED and black for the trace. An index
// outside 0 to 4 gets the colours of index 0. That matters for negative indexes, which
// ReadMeterSettings lets through for both colours.
TEST(MeterRules, LedAndTraceColours)
{
    const std::tuple<int, ColourValue, ColourValue> cases[] = {
        {0, ColourLime, ColourBlack}, {1, ColourRed, ColourRed},   {2, ColourBlue, ColourBlue},
        {3, ColourYellow, ColourYellow}, {4, ColourLime, ColourLime}, {5, ColourLime, ColourBlack},
        {-1, ColourLime, ColourBlack}};
    for (const auto &[index, led, trace] : cases) {
        EXPECT_EQ(LedColourValue(index), led) << index;
        EXPECT_EQ(TraceColourValue(index), trace) << index;
    }
}

// Reads the registry afresh, not MeterSettings, so a test sees what was really written. The
// default "unset" tells a missing value from a stored one.
QString StoredMenuValue(const char *name)
{
    return TReg(QString::fromLatin1(MonitorSettingsPath))
        .ReadString(QStringLiteral("MENU"), QLatin1String(name), QStringLiteral("unset"));
}

// Takes raw text so that tests can store leading blanks and non-numbers, which a numeric write
// could not produce.
void StoreMenuValue(const char *name, const char *text)
{
    TReg(QString::fromLatin1(MonitorSettingsPath)).WriteString(QStringLiteral("MENU"), QLatin1String(name),
                                                               QLatin1String(text));
}

TEST(MeterRules, AKindChangeStoresTheSlotsFourValues)
{
    SettingsSandbox settings;
    MeterSettings.MeterKind[3] = 4;
    MeterSettings.LedColour[3] = 2;
    MeterSettings.TraceColour[3] = 1;
    MeterSettings.TimeSpan[3] = 17;
    // Entry 5 is the pi chart's time span. It has no meter kind or colours here and is stored by
    // its own call, so storing slot 3 must leave it alone.
    MeterSettings.TimeSpan[5] = 9;
    StoreSlotMeterSettings(3);
    EXPECT_EQ(StoredMenuValue("MONITORMTR3"), "4");
    EXPECT_EQ(StoredMenuValue("MONITORLEDC3"), "2");
    EXPECT_EQ(StoredMenuValue("MONITORSIGC3"), "1");
    EXPECT_EQ(StoredMenuValue("MONITORTB3"), "17");
    EXPECT_EQ(StoredMenuValue("MONITORMTR1"), "unset");
    EXPECT_EQ(StoredMenuValue("MONITORTB5"), "unset");
    StorePiChartTimeSpan();
    EXPECT_EQ(StoredMenuValue("MONITORTB5"), "9");
}

// Too large a value becomes the highest index for colours and time spans, but 0 for a meter kind.
// Below 0, a kind becomes 0 and a time span its default (2 for the slots, 4 for entry 5), while
// colours stay negative. A missing value gives the default without being written, and "x" reads as
// 0 and keeps its text.
TEST(MeterRules, StoredSettingsAreCorrectedAndTheCorrectionWrittenBack)
{
    struct Case {
        const char *name;
        const char *stored;  // nullptr: not stored
        int32_t read;
        const char *after;  // what the settings hold afterwards
    };
    // A value kept as it is keeps its own spelling; a corrected one is rewritten.
    const Case cases[] = {
        {"MONITORMTR1", "6", 0, "0"},        {"MONITORMTR2", "-1", 0, "0"},
        {"MONITORMTR3", " 5", 5, " 5"},      {"MONITORMTR4", nullptr, 0, "unset"},
        {"MONITORLEDC1", "9", 4, "4"},       {"MONITORLEDC2", " 4", 4, " 4"},
        {"MONITORLEDC3", "-3", -3, "-3"},    {"MONITORLEDC4", "x", 0, "x"},
        {"MONITORTB1", "-2", 2, "2"},        {"MONITORTB2", nullptr, 2, "unset"},
        {"MONITORTB3", "40", 26, "26"},      {"MONITORTB4", " 26", 26, " 26"},
        {"MONITORTB5", "-1", 4, "4"},        {"MONITORSIGC1", "7", 4, "4"},
        {"MONITORSIGC2", " 3", 3, " 3"},     {"MONITORSIGC3", nullptr, 0, "unset"},
        {"MONITORSIGC4", "-2", -2, "-2"},
    };
    SettingsSandbox settings;
    for (const Case &c : cases)
        if (c.stored) StoreMenuValue(c.name, c.stored);

    ReadMeterSettings();

    // Ties each stored name to its field, with the digit in the name as the array index. A new
    // case needs an entry here too, as at() throws for an unknown name.
    const std::map<QString, int32_t> read = {
        {"MONITORMTR1", MeterSettings.MeterKind[1]},    {"MONITORMTR2", MeterSettings.MeterKind[2]},
        {"MONITORMTR3", MeterSettings.MeterKind[3]},    {"MONITORMTR4", MeterSettings.MeterKind[4]},
        {"MONITORLEDC1", MeterSettings.LedColour[1]},   {"MONITORLEDC2", MeterSettings.LedColour[2]},
        {"MONITORLEDC3", MeterSettings.LedColour[3]},   {"MONITORLEDC4", MeterSettings.LedColour[4]},
        {"MONITORTB1", MeterSettings.TimeSpan[1]},      {"MONITORTB2", MeterSettings.TimeSpan[2]},
        {"MONITORTB3", MeterSettings.TimeSpan[3]},      {"MONITORTB4", MeterSettings.TimeSpan[4]},
        {"MONITORTB5", MeterSettings.TimeSpan[5]},      {"MONITORSIGC1", MeterSettings.TraceColour[1]},
        {"MONITORSIGC2", MeterSettings.TraceColour[2]}, {"MONITORSIGC3", MeterSettings.TraceColour[3]},
        {"MONITORSIGC4", MeterSettings.TraceColour[4]},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(read.at(QLatin1String(c.name)), c.read) << c.name;
        EXPECT_EQ(StoredMenuValue(c.name), QLatin1String(c.after)) << c.name;
    }
}

// A maximum is held between 1 and 2000: 5000 becomes 2000, and 0 and -5 become 1. Text that is no
// number leaves the maximum in force untouched.
TEST(MeterRules, ScaleMaximaFromTheSettingsTakeTheDialogsRule)
{
    const QString path = QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SCL\\SETTINGS");
    SettingsSandbox settings;
    const std::tuple<int, const char *, double> cases[] = {
        {1, "5000", 2000}, {2, "0", 1}, {3, "no number", 100}, {4, "-5", 1}, {5, "250.5", 250.5},
        {6, "123.4500000000000000xyz", 123.45}};
    for (const auto &[signal, text, maximum] : cases)
        TReg(path).WriteString(QStringLiteral("SCALE"), QStringLiteral("MSCALE%1").arg(signal), QLatin1String(text));
    // Must be set before the read: signal 3 has "no number" stored, and this 100 is what has to
    // survive.
    ScaleSettings.MonitorScaleMax[3] = 100;
    ReadMonitorScaleMaxima();
    for (const auto &[signal, text, maximum] : cases)
        EXPECT_EQ(ScaleSettings.MonitorScaleMax[static_cast<size_t>(signal)], maximum) << text;

    // The text is stored as given, so "12.50" keeps its final zero.
    StoreMonitorScaleMaximum(2, QStringLiteral("12.50"));
    EXPECT_EQ(TReg(path).ReadString(QStringLiteral("SCALE"), QStringLiteral("MSCALE2"), QString()), "12.50");
}

} // namespace
} // namespace pemtra::test
