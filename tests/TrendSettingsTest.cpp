// The trend window's settings model: the time-base spans and their labels,
// reading the stored view settings with their repairs and write-backs,
// storing them at close, and the cursor read-out's way back from percent.

#include "platform/Reg.h"
#include "tests/SettingsSandbox.h"
#include "trend/TrendSettings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pemtra::test {
namespace {

// Reads a value as raw text, past the settings model. The fallback "unset" tells a missing value
// from one stored as an empty string.
QString Stored(const char *subKey, const char *name)
{
    return TReg(TrendSettingsPath).ReadString(QLatin1String(subKey), QLatin1String(name), QStringLiteral("unset"));
}

// Writes plain text whatever type the reader expects, so a test can store something like "x" where
// a number belongs.
void Store(const char *subKey, const char *name, const char *text)
{
    TReg(TrendSettingsPath).WriteString(QLatin1String(subKey), QLatin1String(name), QLatin1String(text));
}

TEST(TrendSpans, TheStoredFractionsAndTheirLabels)
{
    struct Case {
        int item;
        int knob;
        double span;
        const char *label;
        const char *minimum;
    };
    // Items 20 and -1 lie just outside the table. They get empty labels but still a usable span:
    // 0.000034722 at knob 100, and half of that at knob 50.
    const Case cases[] = {
        {1, 50, 0.00011574, "10.00 s", "0.20"},       {2, 50, 0.00017361, "15.00 s", "0.30"},
        {0, 100, 0.00011574, "10.00 s", "0.10"},      {19, 1, 0.009999936, "0.24 hr", "0.24"},
        {8, 25, 0.0017361, "2.50 min", "0.10"},       {13, 100, 0.0416664, "1.00 hr", "0.01"},
        {20, 100, 0.000034722, "", ""},               {-1, 50, 0.000017361, "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_NEAR(TrendVisibleSpan(c.item, c.knob), c.span, 1e-12);
        EXPECT_EQ(TrendSpanLabel(c.item, c.knob), QLatin1String(c.label));
        EXPECT_EQ(TrendMinTimeLabel(c.item), QLatin1String(c.minimum));
    }
    EXPECT_EQ(TrendSpanTable[0].Days, 0.00011574);  // not 1/8640
    EXPECT_EQ(QLatin1String(TrendSpanTable[19].Text), QStringLiteral("24 hrs"));
    const int widths[] = {2, 4, 6, 8};
    for (int item = 0; item < 4; ++item) EXPECT_EQ(TrendTraceWidth(item), widths[item]);
}

TEST(TrendSettingsStore, NothingStoredGivesTheDefaultsAndWritesNothing)
{
    SettingsSandbox sandbox;
    TReg reg(TrendSettingsPath);
    const TrendSettingsRecord s = ReadTrendSettings(reg);
    EXPECT_FALSE(s.Legend);
    EXPECT_TRUE(s.AmPm);
    EXPECT_EQ(s.Grid, 0);
    EXPECT_EQ(s.YScale, 0);
    EXPECT_EQ(s.TimeBase, 1);
    EXPECT_EQ(s.Knob, 50);
    EXPECT_TRUE(s.AutoY && s.MaxY && s.MinY);
    EXPECT_FALSE(s.RealValues);
    // This table counts from 0 and the record's channels from 1, hence the k - 1 below.
    const int32_t colours[] = {255, 16711680, 0, 32768, 8388736, 16776960};
    for (int k = 1; k <= 6; ++k) {
        const auto i = static_cast<size_t>(k);
        EXPECT_EQ(s.Colour[i], colours[k - 1]);
        // The width is an item index, not a thickness: by TrendTraceWidth item 1 draws at 4.
        EXPECT_EQ(s.Width[i], 1);
        EXPECT_EQ(s.ScaleMinimum[i], QStringLiteral("0.00"));
        EXPECT_EQ(s.ScaleMaximum[i], QStringLiteral("100.00"));
        EXPECT_FALSE(s.ScaleActive[i]);
        EXPECT_EQ(s.Unit[i], QString());
    }
    // Reading with nothing stored must not write the defaults back. Write-backs are for stored
    // values that are out of range.
    EXPECT_TRUE(SettingsSandbox::stored().allKeys().isEmpty());
}

// A stored value out of range: what is taken and what the store holds then.
struct RepairCase {
    const char *name;
    const char *subKey;
    const char *value;
    // A pointer to the member lets one test body check a different field for each case.
    int32_t TrendSettingsRecord::*field;
    int32_t taken;
    int32_t timeBase;  // the time base taken beside it
    const char *storedAfter;
};

class TrendSettingsRepair : public ::testing::TestWithParam<RepairCase> {};

TEST_P(TrendSettingsRepair, TakesTheFallbackAndWritesBackOnlyWhereDue)
{
    SettingsSandbox sandbox;
    const RepairCase &c = GetParam();
    // Every case starts with the valid time base 7. A TIMEBASE case overwrites it on the next
    // line, so the order of these two calls matters.
    Store("OSC", "TIMEBASE", "7");
    Store(c.subKey, c.name, c.value);
    TReg reg(TrendSettingsPath);
    const TrendSettingsRecord s = ReadTrendSettings(reg);
    EXPECT_EQ(s.*c.field, c.taken);
    // A bad knob also drops the time base that is taken: with 7 stored and a knob of 101, the
    // record gets knob 50 and time base 1. A bad grid or Y scale leaves it at 7.
    EXPECT_EQ(s.TimeBase, c.timeBase);
    EXPECT_EQ(Stored(c.subKey, c.name), QLatin1String(c.storedAfter));
    // The store keeps its time base of 7 even where the record took 1, because only the faulty
    // value itself is written back.
    if (std::string(c.name) != "TIMEBASE") {
        EXPECT_EQ(Stored("OSC", "TIMEBASE"), QStringLiteral("7"));
    }
}

// The knob is tried just outside its range at 0 and 101, and at the upper end with 100, which is
// kept. A bad Grid counts as 0 but stays in the store as it was, whether a number or not. Names
// repeat among the cases, so the index is appended to make each test name unique, as in Grid_4 and
// Grid_5.
INSTANTIATE_TEST_SUITE_P(
    OutOfRange, TrendSettingsRepair,
    ::testing::Values(RepairCase{"YSCALE", "OSC", "2", &TrendSettingsRecord::YScale, 0, 7, "0"},
                      RepairCase{"TIMEBASE", "OSC", "25", &TrendSettingsRecord::TimeBase, 1, 1, "1"},
                      RepairCase{"TIMEBASE_KNB", "OSC", "0", &TrendSettingsRecord::Knob, 50, 1, "50"},
                      RepairCase{"TIMEBASE_KNB", "OSC", "101", &TrendSettingsRecord::Knob, 50, 1, "50"},
                      RepairCase{"Grid", "OSC", "6", &TrendSettingsRecord::Grid, 0, 7, "6"},
                      RepairCase{"Grid", "OSC", "x", &TrendSettingsRecord::Grid, 0, 7, "x"},
                      RepairCase{"TIMEBASE_KNB", "OSC", "100", &TrendSettingsRecord::Knob, 100, 7, "100"}),
    [](const auto &info) { return std::string(info.param.name) + "_" + std::to_string(info.index); });

TEST(TrendSettingsStore, AWidthOutOfRangeIsTheFirstItemUntilTheNextClose)
{
    SettingsSandbox sandbox;
    Store("SIGNAL1", "CHANNELLW1", "7");
    Store("SIGNAL3", "CHANNELLW3", "3");
    Store("SIGNAL2", "CHANNELLW1", "3");  // another channel's key: not read
    TReg reg(TrendSettingsPath);
    const TrendSettingsRecord s = ReadTrendSettings(reg);
    // An out-of-range width becomes item 0, not the default item 1 that a missing value gets.
    // Channel 2 shows the difference, as its own key was never stored.
    EXPECT_EQ(s.Width[1], 0);
    EXPECT_EQ(s.Width[2], 1);
    EXPECT_EQ(s.Width[3], 3);
    EXPECT_EQ(Stored("SIGNAL1", "CHANNELLW1"), QStringLiteral("7"));
    // Reading left the 7 in the store. Writing the record back is what replaces it with 0.
    WriteTrendSettings(reg, s);
    EXPECT_EQ(Stored("SIGNAL1", "CHANNELLW1"), QStringLiteral("0"));
}

TEST(TrendSettingsStore, CloseStoresEverythingButTheColoursWhichArePickedOneByOne)
{
    SettingsSandbox sandbox;
    TReg reg(TrendSettingsPath);
    // Fields not set below keep the record's own defaults, which are stored too: MAXY and the
    // width of channel 1 are expected as 1.
    TrendSettingsRecord s;
    s.Legend = true;
    s.AmPm = false;
    s.Grid = 5;
    s.YScale = 1;
    s.TimeBase = 19;
    s.Knob = 1;
    s.AutoY = false;
    s.MinY = false;
    s.RealValues = true;
    // This colour must not reach the store. After the write there is no COLORSIG2, and reading
    // back gives the default 16711680 instead of 123.
    s.Colour[2] = 123;
    s.Width[6] = 3;
    s.ScaleMinimum[4] = QStringLiteral("-5.00");
    // Scale limits are kept as text and stored unchecked, so even "abc" comes back unaltered.
    s.ScaleMaximum[4] = QStringLiteral("abc");
    s.ScaleActive[5] = true;
    s.Unit[1] = QStringLiteral("bar");
    WriteTrendSettings(reg, s);
    // Each entry is the sub key and the value name, split at the slash. The empty OSCALE_UNIT2
    // must really be written, otherwise the read would return "unset".
    const std::pair<const char *, const char *> stored[] = {
        {"OSC/LEGEND", "1"},         {"OSC/AMPM", "0"},         {"OSC/Grid", "5"},
        {"OSC/YSCALE", "1"},         {"OSC/TIMEBASE", "19"},    {"OSC/TIMEBASE_KNB", "1"},
        {"OSC/AUTOY", "0"},          {"OSC/MAXY", "1"},         {"OSC/MINY", "0"},
        {"OSC/REALVAL", "1"},        {"SIGNAL6/CHANNELLW6", "3"}, {"SIGNAL1/CHANNELLW1", "1"},
        {"SCALE/OSCALE4MIN", "-5.00"}, {"SCALE/OSCALE4MAX", "abc"}, {"SCALE/OSCALE_ACTIVE5", "1"},
        {"SCALE/OSCALE_UNIT1", "bar"}, {"SCALE/OSCALE_UNIT2", ""}};
    for (const auto &[path, text] : stored) {
        const QStringList parts = QString::fromLatin1(path).split(QLatin1Char('/'));
        EXPECT_EQ(reg.ReadString(parts[0], parts[1], QStringLiteral("unset")), QLatin1String(text)) << path;
    }
    EXPECT_FALSE(reg.ValueExists(QStringLiteral("COLORS"), QStringLiteral("COLORSIG2")));

    WriteTrendColour(reg, 3, 8388736);
    EXPECT_EQ(Stored("COLORS", "COLORSIG3"), QStringLiteral("8388736"));
    const TrendSettingsRecord back = ReadTrendSettings(reg);
    EXPECT_EQ(back.Colour[3], 8388736);
    EXPECT_EQ(back.Colour[2], 16711680);
    EXPECT_EQ(back.TimeBase, 19);
    EXPECT_EQ(back.Knob, 1);
    EXPECT_EQ(back.ScaleMaximum[4], QStringLiteral("abc"));
    EXPECT_TRUE(back.ScaleActive[5]);
}

TEST(TrendCursor, PercentGoesBackToTheChannelsRange)
{
    struct Case {
        double x;
        bool real;
        double minimum, maximum;
        double value;
    };
    // A real value passes unchanged: 50 stays 50, although half of 0 to 60 is 30. Otherwise 75
    // percent of 20 to 100 gives 0.75 * 80 = 60, without the minimum added. The range -100 to 100
    // gives 50 at 50 percent, not half its span. Equal limits give 0.
    const Case cases[] = {
        {50, true, 0, 60, 50},        {50, false, -100, 100, 50},  {50, false, 0, 0, 0},
        {50, false, 0, 3600, 1800},   {75, false, 20, 100, 60},    {10, false, 5, 5, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(TrendCursorRealValue(c.x, c.real, c.minimum, c.maximum), c.value)
            << c.x << " " << c.minimum << ".." << c.maximum;
}

TEST(TrendCustomScale, RefusesACrossedLimitAndHoldsTheRest)
{
    struct Case {
        const char *text;
        double other;
        bool minimum;
        std::optional<double> taken;
    };
    // The flag says whether the text is the new minimum or the new maximum, and other is the
    // opposite limit. A minimum of 150 above a maximum of 100 is refused, but an equal 100 is
    // taken. Values that do not cross are held within -2000 to 2000, so "9999" becomes 2000.
    const Case cases[] = {
        {"10", 100, true, 10},     {"150", 100, true, std::nullopt}, {"-5000", 100, true, -2000},
        {"50", 10, false, 50},     {"5", 10, false, std::nullopt},   {"9999", 10, false, 2000},
        {"100", 100, true, 100},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AcceptTrendScaleLimit(QLatin1String(c.text), c.other, c.minimum), c.taken) << c.text;
}

} // namespace
} // namespace pemtra::test
