// The trend recorder's signals on tables of the test's own: which monitor
// definitions the lists offer, the conversion into the definition's value,
// the plot range of each display type, and what one plotted channel puts into
// the chart and its labels.

#include "comm/PollingState.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveTableSandbox.h"
#include "tests/TrendViewStandIn.h"
#include "trend/TrendSignals.h"
#include "trend/TrendState.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemtra::test {
namespace {

// GoogleTest builds a new fixture object for each test, so view_ starts from its defaults every
// time. The tables, the drive selection and the trend state are globals, which is why the baseline
// is set again in SetUp.
class TrendSignals : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriveTableSandbox::ResetTables();
        // Control mode 0 and version index 6 are what the expectations rest on: rows are hidden
        // through ExistsInMode[0] and through version bit 6, and VersionsFrom(6) has to include
        // the selected version.
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
    }

    // Returns the new row's position in MonitorTable. The tests use it both to index the table and
    // as the expected entry in TrendSignalMap.Positions. The default digit '1' lies within the
    // "01" that the list test asks for.
    static int AddRow(uint8_t type, float minimum = 0, float scale = 1, QChar digit = QLatin1Char('1'))
    {
        return DriveTableSandbox::AddMonitorRow(type, minimum, scale, digit);
    }

    // Channel `channel` on the definition at `position`, as the only item of the lists.
    static void Choose(int channel, int position)
    {
        // Positions counts from 1, so a count equal to the channel makes the entry at that index
        // the last valid item. The selection then holds this item number, not the table position.
        TrendSignalMap.Count = channel;
        TrendSignalMap.Positions[static_cast<size_t>(channel)] = static_cast<uint16_t>(position);
        TrendSignalSelection[static_cast<size_t>(channel)] = channel;
    }

    DriveTableSandbox tables_;
    TrendViewStandIn view_;
};

TEST_F(TrendSignals, ListsOfferRecordableTypesOfTheModeAndVersion)
{
    // Collects the positions in the order the rows are added, because the lists have to keep table
    // order. Rows whose position isn't pushed here are expected to be left out.
    std::vector<uint16_t> listed;
    listed.push_back(static_cast<uint16_t>(AddRow(0, 0, -1)));  // no signal: listed, never read
    // These types are left out although mode, version, letter and digit all match, so the type
    // alone decides.
    for (const uint8_t type : {1, 2, 5, 12, 19, 33}) AddRow(type);
    for (const uint8_t type : {0, 3, 4, 6, 7, 8, 9, 10, 11, 20, 32}) listed.push_back(static_cast<uint16_t>(AddRow(type)));
    // The digits argument "01" works as a set of accepted digits: a row with '0' is offered like
    // those with '1', while '2' in the next row is not.
    listed.push_back(static_cast<uint16_t>(AddRow(0, 0, 1, QLatin1Char('0'))));
    AddRow(0, 0, 1, QLatin1Char('2'));
    // The last three rows each differ from an offered row in a single property, so a filter that
    // skips one of the checks adds exactly one surplus entry.
    const int otherMode = AddRow(0);
    MonitorTable[otherMode].ExistsInMode[0] = false;
    const int olderVersion = AddRow(0);
    MonitorTable[olderVersion].Versions.reset(6);
    const int otherLetter = AddRow(0);
    MonitorTable[otherLetter].GroupLetter = QLatin1Char('P');

    PollingState.TrendRecording = true;
    // The leftover entry shows that filling replaces the names instead of appending to them.
    QStringList names{QStringLiteral("stale")};
    ASSERT_TRUE(FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names));
    EXPECT_FALSE(PollingState.TrendRecording);
    ASSERT_EQ(TrendSignalMap.Count, static_cast<int>(listed.size()));
    QStringList expectedNames;
    for (size_t j = 0; j < listed.size(); ++j) {
        // Item 0 of the map holds no signal, so the first listed row is expected at Positions[1].
        EXPECT_EQ(TrendSignalMap.Positions[j + 1], listed[j]) << j;
        expectedNames << MonitorTable[listed[j]].Name;
    }
    EXPECT_EQ(names, expectedNames);

    // A version index beyond 255 lists nothing.
    platform::ScriptedMessages messages;
    DriveSelection.SoftwareVersionIndex = 256;
    EXPECT_FALSE(FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(TrendSignalMap.Count, 0);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages.last().text, QStringLiteral("No Trend Recorder signals Available!"));
}

TEST_F(TrendSignals, ListsAreRebuiltOnlyForAnotherSoftwareVersion)
{
    AddRow(0);
    // This row exists from version index 6 on. With index 6 both rows are listed, with index 5
    // only the first, which gives the sizes 2 and 1 below.
    const int newer = AddRow(4, 0, 100);
    MonitorTable[newer].Versions = VersionsFrom(6);
    QStringList names;
    EXPECT_EQ(RefreshTrendSignalLists(names), TrendListsRefresh::Rebuilt);  // 9999 at start
    EXPECT_EQ(TrendListsVersion, 6);
    EXPECT_EQ(names.size(), 2);
    // The names are emptied by hand so that an unchanged version can be seen to leave the caller's
    // list untouched; a hidden rebuild would put two names back.
    names.clear();
    EXPECT_EQ(RefreshTrendSignalLists(names), TrendListsRefresh::Unchanged);
    EXPECT_TRUE(names.isEmpty());
    DriveSelection.SoftwareVersionIndex = 5;
    EXPECT_EQ(RefreshTrendSignalLists(names), TrendListsRefresh::Rebuilt);
    EXPECT_EQ(names.size(), 1);

    platform::ScriptedMessages messages;
    MonitorTable.Count = 0;
    DriveSelection.SoftwareVersionIndex = 4;
    EXPECT_EQ(RefreshTrendSignalLists(names), TrendListsRefresh::Empty);
    EXPECT_EQ(messages.shown().size(), 1u);
    // The next activation tries again only for another version.
    EXPECT_EQ(RefreshTrendSignalLists(names), TrendListsRefresh::Unchanged);
}

TEST_F(TrendSignals, ConversionStoresTheValueInSinglePrecision)
{
    // A negative minimum makes the raw word signed: 0xFFFF is -1, and divided by scale 10 gives
    // -0.1. With minimum 0 the same word is 65535 and gives 6553.5.
    const int signed0 = AddRow(0, -100, 10);
    const int unsigned0 = AddRow(0, 0, 10);
    const int perFrequency = AddRow(9, 0, 1);
    const int percent = AddRow(10, 0, 1);
    MonitorFullScale.MaxFrequency = 60.0f;
    // The expected value goes through float as well, because the result is stored as one. The
    // double nearest to -0.1 differs from the widened float by more than EXPECT_DOUBLE_EQ accepts.
    EXPECT_DOUBLE_EQ(DecodeTrendMonitorValue(signed0, 0xFFFF), static_cast<double>(-0.1f));
    EXPECT_EQ(MonitorTable[signed0].ActiveValue(), -0.1f);
    EXPECT_DOUBLE_EQ(DecodeTrendMonitorValue(unsigned0, 0xFFFF), 6553.5);
    // Type 9 also divides by the maximum frequency: 32768 / 60 is about 546.1333, rounded to float
    // before the comparison.
    EXPECT_DOUBLE_EQ(DecodeTrendMonitorValue(perFrequency, 0x8000), static_cast<double>(static_cast<float>(32768.0 / 60)));
    EXPECT_NEAR(DecodeTrendMonitorValue(perFrequency, 0x8000), 546.1334, 1e-4);
    EXPECT_DOUBLE_EQ(DecodeTrendMonitorValue(percent, 4096), 50.0);
    // The active control mode's value only.
    DriveSelection.ControlMode = 2;
    DecodeTrendMonitorValue(unsigned0, 7);
    // Index 0 keeps the 6553.5 decoded earlier under mode 0, and index 2 receives 7 / 10. The
    // other two modes stay at zero.
    EXPECT_EQ(MonitorTable[unsigned0].Values, (std::array<float, 4>{6553.5f, 0, 0.7f, 0}));
}

TEST_F(TrendSignals, ADefinitionWithoutScaleEndsTheProgram)
{
    // Turns the program stop into an exception, so the test can catch it and go on with the next
    // type.
    platform::ThrowOnProgramStop stop;
    platform::ScriptedMessages messages;
    for (const uint8_t type : {0, 9, 10, 11, 25}) {
        // The cast makes the trace print a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(int(type));
        // Cleared for each type, so the count of one below covers this type's message alone.
        messages.clear();
        const int row = AddRow(type);
        MonitorTable[row].Scale = 0;
        EXPECT_THROW(DecodeTrendMonitorValue(row, 5), platform::ProgramStopped);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
        EXPECT_EQ(messages.last().text, QStringLiteral("Parameter table entry error !, NO. %1").arg(row));
    }
}

TEST_F(TrendSignals, EachDisplayTypeHasItsPlotRange)
{
    // The full scales all differ, so a type that picks up the wrong one fails. Types 4 and 7 share
    // the maximum frequency and therefore both expect 50.
    MonitorFullScale.Scale05D0 = 12.5f;
    MonitorFullScale.MaxFrequency = 50.0f;
    MonitorFullScale.MaxVoltage = 230.0f;
    MonitorFullScale.FeedbackMax = 150.0f;
    DriveRatings.RatedCurrent = 17.5f;
    const std::tuple<uint8_t, double, double> cases[] = {
        {0, -100, 1000}, {3, 0, 12.5}, {4, 0, 50}, {6, 0, 230}, {7, 0, 50}, {8, 0, 17.5},
        {9, -100, 1000}, {10, -100, 1000}, {11, 0, 150}, {20, 0, 1}, {32, 0, 1},
    };
    for (const auto &[type, minimum, maximum] : cases) {
        SCOPED_TRACE(int(type));
        // Every row gets the minimum -100, yet just types 0, 9 and 10 carry it into the range; the
        // others are expected to start at 0 whatever the definition says.
        const TrendPlotRange range = TrendPlotRangeOf(MonitorTable[AddRow(type, -100)]);
        EXPECT_DOUBLE_EQ(range.minimum, minimum);
        EXPECT_DOUBLE_EQ(range.maximum, maximum);
    }
}

TEST_F(TrendSignals, PlottingAChannelFillsTheChartAndItsLabels)
{
    // One channel plotted once. The scale sets the decimals in both labels, ranging selects the
    // lower end of the percent axis, and plotted is the number expected in the chart, which is a
    // percentage unless realValues is set.
    struct Case {
        const char *name;
        uint8_t type;
        float scale;
        int channel;
        double minimum, maximum, value;
        bool realValues;
        int ranging;
        double plotted;
        const char *valueLabel;
        const char *scaleLabel;
    };
    // Percent is the value over the span, rounded: 1800 of 3600 plots 50. With 20 to 100 the span
    // is 80 and 60 plots 75, since the minimum reduces the span but not the value. The symmetric
    // range measures against 100, so 37.5 becomes 38. An empty span plots 0 instead of dividing by
    // zero. Scale 10000 asks for four decimals, and cutting 123456.7890 to ten characters leaves
    // 123456.789.
    const Case cases[] = {
        {"symmetric, rounded", 0, 10, 1, -100, 100, 37.5, false, 1, 38, "1: 37.5 %", "100% = 100.0 %"},
        {"from 0", 0, 1, 2, 0, 3600, 1800, false, 0, 50, "2: 1800 %", "100% = 3600 %"},
        {"the minimum is not subtracted", 0, 100, 3, 20, 100, 60, false, 0, 75, "3: 60.00 %", "100% = 100.00 %"},
        {"range 0 to 0", 0, 1, 5, 0, 0, 12, false, 0, 0, "5: 12 %", "100% = 0 %"},
        {"actual values", 0, 1000, 6, 0, 10, 7.25, true, 0, 7.25, "6: 7.250 %", "100% = 10.000 %"},
        {"long text cut to 10", 0, 10000, 1, 0, 200000, 123456.789, true, 0, 123456.789, "1: 123456.789 %",
         "100% = 200000.000 %"},
        {"bit closed", 21, 1, 2, 0, 1, 1, false, 0, 100, "2: Closed ", "100% = 1 "},
        {"bit open", 21, 1, 2, 0, 1, 0, false, 0, 0, "2: Open ", "100% = 1 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int row = AddRow(c.type, 0, c.scale);
        // Bit types get an empty unit, which is why their expected labels end in a blank.
        MonitorTable[row].Unit = c.type >= 20 ? QString() : QStringLiteral("%");
        Choose(c.channel, row);
        // Plotting writes into the current row, so the chart is read back at row 4.
        TrendCurrentRow = 4;
        view_.realValues = c.realValues;
        view_.yAxisRanging = c.ranging;
        // Reset to 0, 0 so that a case with actual values can show the axis was not set, whatever
        // the case before it left there.
        view_.yAxis = {};
        PlotTrendChannel(view_, 1, c.minimum, c.maximum, c.value, c.channel);
        const auto k = static_cast<size_t>(c.channel);
        EXPECT_DOUBLE_EQ(view_.At(4, c.channel), c.plotted);
        EXPECT_EQ(view_.valueLabel[k], QLatin1String(c.valueLabel));
        EXPECT_EQ(view_.scaleLabel[k].left(20), QLatin1String(c.scaleLabel));
        EXPECT_EQ(view_.unitEdit[k], MonitorTable[row].Unit);
        EXPECT_DOUBLE_EQ(TrendSample.Value[k], c.value);
        EXPECT_DOUBLE_EQ(TrendSample.Minimum[k], c.minimum);
        EXPECT_DOUBLE_EQ(TrendSample.Maximum[k], c.maximum);
        // Actual values leave the Y axis alone; percent sets 0 or -120 to 120.
        const std::pair<double, double> axis =
            c.realValues ? std::pair<double, double>{0, 0} : std::pair<double, double>{c.ranging ? -120.0 : 0.0, 120};
        EXPECT_EQ(view_.yAxis, axis);
    }
}

TEST_F(TrendSignals, UnitsComeFromTheSlotTheBoxOrTheDefinition)
{
    // Type 11 takes its unit from the slot texts, so the definition's own "def" must not appear
    // anywhere. Scale 10 gives the labels one decimal.
    const int feedback = AddRow(11, 0, 10);
    MonitorTable[feedback].Unit = QStringLiteral("def");
    MonitorFullScale.SlotUnitText[4] = QStringLiteral("PSI");
    Choose(4, feedback);
    PlotTrendChannel(view_, 1, 0, 200, 12.5, 4);
    EXPECT_EQ(view_.valueLabel[4], QStringLiteral("4: 12.5 PSI"));
    EXPECT_EQ(view_.scaleLabel[4], QStringLiteral("100% = 200.0 PSI"));
    EXPECT_EQ(view_.unitEdit[4], QStringLiteral("PSI"));
    EXPECT_EQ(TrendSample.Unit[4], QStringLiteral("PSI"));

    // A ticked box keeps the user's unit in both labels.
    view_.scaling[4] = true;
    // Overwrites the "PSI" that the first plot put into the edit; without the tick the next plot
    // would replace it again.
    view_.unitEdit[4] = QStringLiteral("bar");
    PlotTrendChannel(view_, 1, 0, 200, 1, 4);
    EXPECT_EQ(view_.valueLabel[4], QStringLiteral("4: 1.0 bar"));
    EXPECT_EQ(view_.scaleLabel[4], QStringLiteral("100% = 200.0 bar"));
    EXPECT_EQ(TrendSample.Unit[4], QStringLiteral("bar"));

    // Playback (ShowValue 0): the value label and value stay, the scale label
    // takes the unit edit's text.
    view_.scaling[4] = false;
    TrendPlaybackMode = true;
    // The value 99 must leave no trace, while the new maximum 300 is still stored and shown.
    PlotTrendChannel(view_, 0, 0, 300, 99, 4);
    EXPECT_EQ(view_.valueLabel[4], QStringLiteral("4: 1.0 bar"));
    EXPECT_DOUBLE_EQ(TrendSample.Value[4], 1.0);
    EXPECT_DOUBLE_EQ(TrendSample.Maximum[4], 300.0);
    EXPECT_EQ(view_.scaleLabel[4], QStringLiteral("100% = 300.0 bar"));
}

} // namespace
} // namespace pemtra::test
