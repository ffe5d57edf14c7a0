// The strip chart: its points and their reduction to pixel columns on a
// small axis whose columns are whole numbers, gaps, the capacity, the axis
// moving on with the points, scrolling and zooming, automatic scaling, the
// legend and grid, suspended drawing, the cursor and its values, and the
// picture on the clipboard.

#include "platform/StripChartData.h"
#include "platform/windows/StripChart.h"
#include "tests/TestSupport.h"
#include "tests/WidgetPictures.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>

using namespace pemtra::platform;
using pemtra::test::PixelsOf;
using pemtra::test::Rendered;

namespace {

// NaN compares unequal to everything, itself included, so the tests look for std::nullopt or -1
// where it was put in, not for NaN coming back.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// One point to add: an empty optional leaves its channel untouched, so setValue is not called for
// it at all. That is a different path from passing NaN, which other tests take.
struct Point {
    double time;
    std::optional<double> values[2];
};

// Adds the points to a chart of two channels; each must be taken.
void AddPoints(StripChartData &data, std::initializer_list<Point> points)
{
    for (const Point &point : points) {
        // The returned index must be that of the last point. This holds when a point is appended
        // and also when a full chart drops its oldest one.
        const int index = data.addPoint(point.time);
        ASSERT_EQ(index, data.pointCount() - 1) << "time " << point.time;
        for (int channel = 0; channel < 2; ++channel)
            if (point.values[channel]) {
                // ASSERT macros end only the function they stand in. A failure here stops
                // AddPoints and marks the test as failed, but the calling test runs on.
                ASSERT_TRUE(data.setValue(index, channel, *point.values[channel]));
            }
    }
}

// The expected content of a pixel column. The members are floats because the chart keeps its
// values as 32-bit floats; first and last go by time order, not by size.
struct Column {
    float minimum, maximum, first, last;
};

// An empty want stands for a column without values. Whether a column joins its neighbour is not
// compared here; the test on missing values does that.
void ExpectColumn(const ChartColumn &got, const std::optional<Column> &want)
{
    // This has to stop the function on a mismatch, or a column wrongly left unfilled would reach
    // the dereferences of an empty want below.
    ASSERT_EQ(got.filled, want.has_value());
    if (!want) return;
    EXPECT_EQ(got.minimum, want->minimum);
    EXPECT_EQ(got.maximum, want->maximum);
    EXPECT_EQ(got.first, want->first);
    EXPECT_EQ(got.last, want->last);
}

} // namespace

TEST(StripChartData, ReducesThePointsOnTheAxisToTheLowestAndHighestValueOfEachColumn)
{
    StripChartData data(2);
    AddPoints(data, {
                        {-0.5, {9, 9}},         // before the axis
                        {0.0, {5, 10}},
                        {0.5, {1, {}}},         // channel 1 without a value
                        {0.99, {3, 30}},
                        {1.0, {7, {}}},         // on a border: the right column
                        {2.5, {{}, {}}},        // no values at all
                        {2.75, {{}, -4}},
                        {4.0, {2, 40}},         // at the maximum: the last column
                    });
    // Four columns over 0 to 4 are one time unit wide each, so 0.99 falls in column 0 and 1.0 in
    // column 1. Time 4.0 would make column 4 and is counted in column 3 instead.
    data.setXRange(0, 4);
    // The columns come channel after channel: all of channel 0, then all of channel 1. Column c of
    // channel k is therefore at k * 4 + c, and two channels give 8 entries.
    const std::vector<ChartColumn> columns = data.reduce(4);
    ASSERT_EQ(columns.size(), 8u);
    // Channel 0 has 5, 1 and 3 at times 0.0, 0.5 and 0.99, so its column 0 has lowest 1, highest
    // 5, first 5 and last 3. Channel 1 has no value at 0.5, and its column is made from 10 and 30
    // alone.
    const std::optional<Column> want[2][4] = {
        {Column{1, 5, 5, 3}, Column{7, 7, 7, 7}, std::nullopt, Column{2, 2, 2, 2}},
        {Column{10, 30, 10, 30}, std::nullopt, Column{-4, -4, -4, -4}, Column{40, 40, 40, 40}},
    };
    for (int channel = 0; channel < 2; ++channel)
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", column " << column);
            ExpectColumn(columns[channel * 4 + column], want[channel][column]);
        }

    // A narrower axis leaves out the points on either side of it.
    data.setXRange(0.5, 2.5);
    // Column 0 now spans 0.5 to 1.5 and takes 1, 3 and 7 of channel 0, but only the 30 of channel
    // 1. Column 1 ends at 2.5, where the one point has no values, so it stays unfilled in both
    // channels.
    const std::vector<ChartColumn> narrow = data.reduce(2);
    ExpectColumn(narrow[0], Column{1, 7, 1, 7});
    ExpectColumn(narrow[1], std::nullopt);
    ExpectColumn(narrow[2], Column{30, 30, 30, 30});
    ExpectColumn(narrow[3], std::nullopt);

    // No columns, or an axis without width: nothing filled.
    EXPECT_TRUE(data.reduce(0).empty());
    // An axis of no width, a reversed one, an endless one and one with NaN: none gives a column a
    // usable width, so no point can be assigned to one.
    for (const auto &[minimum, maximum] : {std::pair{3.0, 3.0}, {4.0, 0.0}, {0.0, kInfinity}, {kNaN, 4.0}}) {
        data.setXRange(minimum, maximum);
        for (const ChartColumn &c : data.reduce(4)) EXPECT_FALSE(c.filled) << minimum << ".." << maximum;
    }
}

TEST(StripChartData, AMissingValueBreaksTheJoinToTheChannelsNextColumn)
{
    StripChartData data(2);
    AddPoints(data, {
                        {-1.0, {0, 0}},         // before the axis: joins nothing
                        {0.5, {1, 1}},
                        {1.5, {2, {}}},
                        {2.5, {{}, {}}},        // a gap in both channels
                        {3.5, {4, {}}},
                        {3.6, {{}, 7}},         // a gap inside a column is in its line
                        {3.7, {5, 7.5}},
                        {4.5, {6, 8}},
                    });
    // One time unit per column again, so the whole part of a point's time is its column.
    data.setXRange(0, 5);
    const std::vector<ChartColumn> columns = data.reduce(5);
    // Channel 0 goes from 1 to 2 without a gap, so column 1 is joined. The empty point at 2.5
    // leaves column 2 unfilled and column 3 unjoined. The gap at 3.6 lies between two values of
    // column 3, and since 3.7 and 4.5 both have values, column 4 is joined again.
    const std::optional<bool> joined[2][5] = {
        {false, true, std::nullopt, false, true},
        {false, std::nullopt, std::nullopt, false, true},
    };
    for (int channel = 0; channel < 2; ++channel)
        for (int column = 0; column < 5; ++column) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", column " << column);
            const ChartColumn &c = columns[channel * 5 + column];
            // Stops before the optional is dereferenced for a column that should have been empty.
            // An unfilled column's joined flag is not looked at.
            ASSERT_EQ(c.filled, joined[channel][column].has_value());
            if (c.filled) {
                EXPECT_EQ(c.joined, *joined[channel][column]);
            }
        }
}

TEST(StripChartData, KeepsTheLatestFiftyThousandPointsInTimeOrder)
{
    StripChartData data(1);
    EXPECT_EQ(StripChartData::Capacity, 50000);
    for (int i = 0; i < StripChartData::Capacity; ++i) {
        // Until the chart is full, each new index equals the number of points before it, here also
        // the time and the value.
        ASSERT_EQ(data.addPoint(i), i);
        data.setValue(i, 0, i);
    }
    // Two more: the two oldest go, the indexes move down with them.
    for (int i = StripChartData::Capacity; i < StripChartData::Capacity + 2; ++i) {
        // A full chart gives every further point the same last index. An index kept from before
        // such an add then refers to the next newer point.
        ASSERT_EQ(data.addPoint(i), StripChartData::Capacity - 1);
        data.setValue(StripChartData::Capacity - 1, 0, i);
    }
    EXPECT_EQ(data.pointCount(), StripChartData::Capacity);
    // Times 0 and 1 have gone, so index 0 is time 2 and the last index is time 50001.
    EXPECT_EQ(data.time(0), 2);
    EXPECT_EQ(data.value(0, 0), 2);
    EXPECT_EQ(data.time(StripChartData::Capacity - 1), StripChartData::Capacity + 1);
    EXPECT_EQ(data.value(StripChartData::Capacity - 1, 0), StripChartData::Capacity + 1);
    // A new point has no values, even where an old one had.
    ASSERT_EQ(data.addPoint(StripChartData::Capacity + 2), StripChartData::Capacity - 1);
    EXPECT_EQ(data.value(StripChartData::Capacity - 1, 0), std::nullopt);

    // Over the whole span, the oldest value kept is the lowest.
    data.setXRange(0, StripChartData::Capacity + 2);
    // The add of time 50002 dropped time 2, which makes 3 the first and lowest value. The newest
    // point has no value, so last and highest come from time 50001. Floats hold these whole
    // numbers exactly.
    const std::vector<ChartColumn> one = data.reduce(1);
    ExpectColumn(one[0], Column{3, StripChartData::Capacity + 1, 3, StripChartData::Capacity + 1});

    data.clear();
    EXPECT_EQ(data.pointCount(), 0);
    EXPECT_EQ(data.time(0), std::nullopt);
    EXPECT_EQ(data.xMaximum(), StripChartData::Capacity + 2);  // the axis stays
    // Time 1 lies far before the last point held until now. It is taken because clearing also
    // forgets the time that new points must not precede.
    EXPECT_EQ(data.addPoint(1), 0);
}

TEST(StripChartData, HoldsUpToItsSetCapacityKeepingTheNewestPoints)
{
    StripChartData data(2);
    EXPECT_EQ(data.capacity(), StripChartData::Capacity);
    // The capacity asked for is limited to 1 through 99999, so 0 and -5 become 1 and 100000
    // becomes 99999. setCapacity returns how many points it dropped, which is 0 for an empty
    // chart.
    for (const auto &[asked, set] : {std::pair{0, 1}, {-5, 1}, {100000, 99999}, {99999, 99999}, {7, 7}}) {
        StripChartData empty(1);
        EXPECT_EQ(empty.setCapacity(asked), 0);
        EXPECT_EQ(empty.capacity(), set) << asked;
    }

    // A ring that has wrapped, cut to fewer points: the newest stay in order.
    data.setCapacity(5);
    // Eight points go into room for five, so times 3 to 7 remain. Each value is set through the
    // index that addPoint has just returned, since the indexes shift once the chart is full.
    for (int i = 0; i < 8; ++i) data.setValue(data.addPoint(i), 1, 10 * i);
    EXPECT_EQ(data.time(0), 3);
    // Going from five points to three drops times 3 and 4, hence the 2 returned, and leaves 5, 6
    // and 7 with their values 50, 60 and 70.
    EXPECT_EQ(data.setCapacity(3), 2);
    ASSERT_EQ(data.pointCount(), 3);
    for (int index = 0; index < 3; ++index) {
        EXPECT_EQ(data.time(index), 5 + index);
        EXPECT_EQ(data.value(index, 1), 50 + 10 * index);
        // Channel 0 was given nothing so far, and moving the points to a smaller store must not
        // turn that into a value.
        EXPECT_EQ(data.value(index, 0), std::nullopt);
    }
    // Grown again: nothing goes until it is full.
    EXPECT_EQ(data.setCapacity(StripChartData::MaxCapacity), 0);
    // Three points are held and MaxCapacity - 3 are added, which fills the chart exactly. The
    // oldest is therefore still time 5, and the next add is the first to drop one.
    for (int i = 8; i < StripChartData::MaxCapacity + 5; ++i) data.setValue(data.addPoint(i), 0, i);
    EXPECT_EQ(data.pointCount(), StripChartData::MaxCapacity);
    EXPECT_EQ(data.time(0), 5);
    data.setValue(data.addPoint(StripChartData::MaxCapacity + 5), 0, -1);
    EXPECT_EQ(data.time(0), 6);
    // The point before the newest one. Its value equals its time, so a wrong shift of times
    // against values would show here.
    EXPECT_EQ(data.value(StripChartData::MaxCapacity - 2, 0), StripChartData::MaxCapacity + 4);
    data.setXRange(0, StripChartData::MaxCapacity + 6);
    // Element 0 is the single column of channel 0. Its lowest value is the -1 of the newest point,
    // so the reduction has to reach the very end of a wrapped ring.
    const ChartColumn all = data.reduce(1)[0];
    EXPECT_EQ(all.minimum, -1);
    EXPECT_EQ(all.maximum, StripChartData::MaxCapacity + 4);
}

TEST(StripChartData, TakesPointsInTimeOrderAndHoldsOnlyWhatItWasGiven)
{
    StripChartData data(3);
    EXPECT_EQ(data.channelCount(), 3);
    // The channel count is limited to 1 through MaxChannels: asking for none still gives one, and
    // asking for nine gives the maximum.
    EXPECT_EQ(StripChartData(0).channelCount(), 1);
    EXPECT_EQ(StripChartData(9).channelCount(), StripChartData::MaxChannels);

    const struct {
        double time;
        int index;
    } adds[] = {{10, 0}, {10, 1}, {9.999, -1}, {kNaN, -1}, {kInfinity, -1}, {-kInfinity, -1}, {12, 2}};
    // A time equal to the last is taken, an earlier or non-finite one is refused with -1. Refused
    // points use up no index: 12 becomes index 2 straight after the two points at 10.
    for (const auto &a : adds) EXPECT_EQ(data.addPoint(a.time), a.index) << a.time;
    EXPECT_EQ(data.pointCount(), 3);

    const struct {
        int index;
        int channel;
        bool held;
    } places[] = {{0, 0, true}, {2, 2, true}, {3, 0, false}, {-1, 0, false}, {0, 3, false}, {0, -1, false}};
    // Three points and three channels, so 2 is the last good number for both. Beyond it, or below
    // zero, setValue returns false and value returns nothing, with no harm to the points held.
    for (const auto &p : places) {
        SCOPED_TRACE(testing::Message() << "point " << p.index << ", channel " << p.channel);
        EXPECT_EQ(data.setValue(p.index, p.channel, 1.5), p.held);
        EXPECT_EQ(data.value(p.index, p.channel), p.held ? std::optional<double>(1.5) : std::nullopt);
    }
    // Values are kept as 32-bit floats; NaN is no value.
    data.setValue(1, 1, 0.1);
    // 0.1 has no exact binary form, and its float differs from its double. The expected value
    // takes the same way through float, or the comparison would fail.
    EXPECT_EQ(data.value(1, 1), static_cast<double>(0.1f));
    // Setting NaN over a value removes it, so a gap can also be made after the fact.
    data.setValue(1, 1, kNaN);
    EXPECT_EQ(data.value(1, 1), std::nullopt);
}

TEST(StripChartData, TheAxisMovesOnSoThatTheNewestPointIsItsEnd)
{
    StripChartData data;
    data.setXRange(10, 20);
    // The steps build on one another in a single chart. Time 25 lies 5 past the end of 10 to 20,
    // so both ends move by 5 and the width of 10 is kept; 40.5 then gives 30.5 to 40.5.
    const struct {
        double time;
        double minimum, maximum;  // the axis afterwards
    } steps[] = {
        {15, 10, 20},
        {20, 10, 20},    // at the end: stays
        {25, 15, 25},
        {25, 15, 25},
        {40.5, 30.5, 40.5},
        {39, 30.5, 40.5},  // refused: before the last point
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.time);
        data.addPoint(s.time);
        EXPECT_EQ(data.xMinimum(), s.minimum);
        EXPECT_EQ(data.xMaximum(), s.maximum);
    }
    // An axis without a width is not moved.
    StripChartData unset;
    // The axis starts as 0 to 0. Moving its end to 5 would pass off an axis that was not set as
    // one that was, so it stays.
    unset.addPoint(5);
    EXPECT_EQ(unset.xMinimum(), 0);
    EXPECT_EQ(unset.xMaximum(), 0);
}

TEST(StripChartData, FindsThePointNearestInTime)
{
    StripChartData data;
    // With no points there is no nearest one, and -1 says so.
    EXPECT_EQ(data.nearestPoint(1), -1);
    for (const double time : {1.0, 2.0, 4.0, 4.0, 8.0}) data.addPoint(time);
    // Halfway between two points the earlier wins: 1.5 gives index 0, 3 gives 1 and 6 gives 3. Of
    // the two points at 4.0, a time up to 4 finds the first, index 2, and a later one the second,
    // index 3. Infinity counts as past the end, while NaN is near nothing.
    const struct {
        double time;
        int index;
    } cases[] = {{-5, 0}, {1, 0}, {1.4, 0}, {1.5, 0}, {1.6, 1}, {3, 1}, {3.1, 2}, {6, 3},
                 {4, 2},  {6.1, 4}, {100, 4}, {kInfinity, 4}, {kNaN, -1}};
    for (const auto &c : cases) EXPECT_EQ(data.nearestPoint(c.time), c.index) << c.time;
}

TEST(StripChartData, ChartTimesAreDaysAndComeBackToTheSameMillisecond)
{
    const QDateTime noon(QDate(2024, 3, 5), QTime(12, 0, 0, 250));
    const double time = ChartTimeOf(noon);
    EXPECT_EQ(ChartDateTime(time), noon);
    EXPECT_EQ(ChartDateTime(time + 1.0 / 24).time(), QTime(13, 0, 0, 250));
    // 0.000003 of a day is 259.2 ms; added to 250 ms that makes 509.2, which comes back as the
    // whole millisecond 509.
    EXPECT_EQ(ChartDateTime(time + 0.000001 * 3).time(), QTime(12, 0, 0, 509));  // 86.4 ms a millionth
    EXPECT_FALSE(ChartDateTime(kNaN).isValid());
    EXPECT_FALSE(ChartDateTime(kInfinity).isValid());
    // Taken before the other reading, so the later one can be equal or greater but not less while
    // the clock runs forward.
    const double before = ChartTimeNow();
    EXPECT_GE(ChartTimeOf(QDateTime::currentDateTime()), before);
}

TEST(StripChart, LabelsItsAxesFromTheirRanges)
{
    StripChart chart(3);
    const double noon = ChartTimeOf(QDateTime(QDate(2024, 3, 5), QTime(12, 0, 0)));
    // Chart times count in days, so ten seconds are 10 / 86400. Six labels divide the axis into
    // five steps of two seconds.
    chart.setXRange(noon, noon + 10.0 / 86400);
    EXPECT_EQ(chart.timeLabels(), QStringList({"12:00:00", "12:00:02", "12:00:04", "12:00:06", "12:00:08", "12:00:10"}));
    chart.setTimeLabelFormat(QStringLiteral("hh:mm:ss ap"));
    EXPECT_EQ(chart.timeLabels().first(), QStringLiteral("12:00:00 pm"));
    // A format of one space still yields six labels, each of them blank, which differs from having
    // no labels.
    chart.setTimeLabelFormat(QStringLiteral(" "));
    EXPECT_EQ(chart.timeLabels(), QStringList(6, QStringLiteral(" ")));
    chart.setTimeLabelFormat(QString());
    EXPECT_TRUE(chart.timeLabels().isEmpty());
    // The format is put back first, so that the empty list below comes from the axis without width
    // and not from the format.
    chart.setTimeLabelFormat(QStringLiteral("hh:mm:ss"));
    chart.setXRange(noon, noon);
    EXPECT_TRUE(chart.timeLabels().isEmpty());

    // Seven labels make six equal steps: 0 to 120 goes by 20, -120 to 120 by 40, and -0.3 to 0.3
    // by 0.1. In the last, the middle label has to read 0.00 without a minus sign, whatever the
    // rounding. Ranges of no width and reversed ones get no labels.
    const struct {
        double minimum, maximum;
        int decimals;
        QStringList labels;
    } ys[] = {
        {0, 120, 0, {"0", "20", "40", "60", "80", "100", "120"}},
        {-120, 120, 0, {"-120", "-80", "-40", "0", "40", "80", "120"}},
        {-0.3, 0.3, 2, {"-0.30", "-0.20", "-0.10", "0.00", "0.10", "0.20", "0.30"}},
        {5, 5, 0, {}},
        {10, -10, 0, {}},
    };
    for (const auto &y : ys) {
        chart.setYRange(y.minimum, y.maximum);
        chart.setYLabelDecimals(y.decimals);
        EXPECT_EQ(chart.yLabels(), y.labels) << y.minimum << ".." << y.maximum;
    }
}

TEST(StripChart, DrawsEachShownChannelInItsColour)
{
    StripChart chart(3);
    chart.setTitle(QStringLiteral("PI Tuner"));
    chart.setXAxisTitle(QStringLiteral("Time Span: 10 sec"));
    chart.setYAxisTitle(QStringLiteral("%"));
    chart.setYRange(0, 120);
    chart.setXRange(100, 101);
    const QColor colours[3] = {QColor(200, 0, 0), QColor(0, 0, 200), QColor(0, 150, 0)};
    for (int channel = 0; channel < 3; ++channel) chart.setChannelColour(channel, colours[channel]);
    EXPECT_EQ(chart.channelColour(2), colours[2]);
    // Channel 3 is one past the last of three; reading its colour gives an invalid QColor.
    EXPECT_EQ(chart.channelColour(3), QColor());
    for (int i = 0; i <= 200; ++i) {
        const int index = chart.addPoint(100 + i / 200.0);
        // The channels run in separate bands, 20 to 26, 60 to 66 and 100 to 106, all inside 0 to
        // 120. No trace covers another, so each colour can be counted by itself.
        for (int channel = 0; channel < 3; ++channel) chart.setChannelValue(index, channel, 20 + 40 * channel + (i % 7));
    }
    QImage image = Rendered(chart, QSize(400, 250));
    for (const QColor &colour : colours) EXPECT_GT(PixelsOf(image, colour), 100) << colour.name().toStdString();

    chart.setChannelVisible(1, false);
    // There is no channel 7: the call changes nothing, and asking for it below gives false like a
    // hidden channel.
    chart.setChannelVisible(7, false);
    EXPECT_FALSE(chart.isChannelVisible(1));
    EXPECT_TRUE(chart.isChannelVisible(2));
    EXPECT_FALSE(chart.isChannelVisible(7));
    image = Rendered(chart, QSize(400, 250));
    EXPECT_EQ(PixelsOf(image, colours[1]), 0);
    EXPECT_GT(PixelsOf(image, colours[2]), 100);
}

TEST(StripChart, DrawsEachChannelInItsWidth)
{
    StripChart chart(2);
    chart.setYRange(0, 100);
    chart.setXRange(100, 101);
    const QColor colour(0, 0, 200);
    chart.setChannelColour(0, colour);
    chart.setChannelVisible(1, false);
    // A flat line, so the number of coloured pixels grows with the width alone.
    for (int i = 0; i <= 200; ++i) chart.setChannelValue(chart.addPoint(100 + i / 200.0), 0, 50);
    EXPECT_EQ(chart.channelWidth(0), 1);
    const int thin = PixelsOf(Rendered(chart, QSize(400, 250)), colour);
    chart.setChannelWidth(0, 8);
    // Setting the width of a missing channel is ignored, and reading it gives 0, which the default
    // width of 1 cannot be mistaken for.
    chart.setChannelWidth(5, 8);
    EXPECT_EQ(chart.channelWidth(0), 8);
    EXPECT_EQ(chart.channelWidth(5), 0);
    EXPECT_GT(PixelsOf(Rendered(chart, QSize(400, 250)), colour), 4 * thin);
}

TEST(StripChart, LeavesAGapWhereAChannelHasNoValue)
{
    // A flat line over the axis; a quarter of its points without a value.
    const auto drawn = [](bool withGap) {
        StripChart chart(1);
        const QColor colour(200, 0, 0);
        chart.setChannelColour(0, colour);
        chart.setYRange(0, 10);
        chart.setXRange(0, 4);
        for (int i = 0; i <= 4; ++i) {
            const int index = chart.addPoint(i);
            // Leaving out the value at time 2 takes away the line from 1 to 2 and from 2 to 3.
            // That is half of an axis of 4, although just one point of five is without a value.
            if (!withGap || i != 2) chart.setChannelValue(index, 0, 5);
        }
        return PixelsOf(Rendered(chart, QSize(400, 250)), colour);
    };
    const int full = drawn(false);
    const int gapped = drawn(true);
    EXPECT_GT(full, 300);
    // About half the pixels should remain; six tenths is the limit, to allow for line ends.
    EXPECT_LT(gapped, full * 6 / 10);
}

TEST(StripChart, DrawsNothingWhileSuspendedAndOnceAfterTheLastResume)
{
    StripChart chart(2);
    chart.setXRange(0, 10);
    chart.show();
    // A window that is not exposed gets no paint events, and the test would then pass without
    // having shown anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    int paints = 0;
    struct PaintCounter : QObject {
        int &count;
        explicit PaintCounter(int &c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            // The filter only counts. Returning false lets the event go on to the chart, which
            // still paints itself.
            if (event->type() == QEvent::Paint) ++count;
            return false;
        }
    } counter(paints);
    chart.installEventFilter(&counter);
    // Showing the chart leaves paint events in the queue. They are worked off here and the count
    // is set back to 0, so that what is counted later comes from the calls below.
    QCoreApplication::processEvents();
    paints = 0;

    // Suspensions nest: two calls need two resumes, and the first resume below must leave the
    // chart suspended.
    chart.suspendDrawing();
    chart.suspendDrawing();
    EXPECT_TRUE(chart.isDrawingSuspended());
    // Points, values and the Y range all change what is drawn, and none of them may cause a paint
    // now.
    for (int i = 0; i < 5; ++i) chart.setChannelValue(chart.addPoint(i), 0, i);
    chart.setYRange(0, 5);
    chart.resumeDrawing();
    EXPECT_TRUE(chart.isDrawingSuspended());
    QCoreApplication::processEvents();
    EXPECT_EQ(paints, 0);

    chart.resumeDrawing();
    EXPECT_FALSE(chart.isDrawingSuspended());
    // The repaint comes through the event loop and not from within resumeDrawing, so it has to be
    // waited for.
    EXPECT_TRUE(pemtra::test::WaitFor([&] { return paints > 0; }));
    // One resume too many changes nothing.
    chart.resumeDrawing();
    EXPECT_FALSE(chart.isDrawingSuspended());
    // Locals go in reverse order, so the counter is destroyed before the chart. It is taken off
    // while both still exist.
    chart.removeEventFilter(&counter);
}

TEST(StripChart, ItsLegendListsTheShownChannelsBesideThePlot)
{
    StripChart chart(3);
    const QColor colours[3] = {QColor(200, 0, 0), QColor(0, 0, 200), QColor(0, 150, 0)};
    for (int channel = 0; channel < 3; ++channel) chart.setChannelColour(channel, colours[channel]);
    chart.setChannelTitle(0, QStringLiteral("Output Frequency"));
    // There is no channel 9, so the title is dropped, and reading it back gives an empty string.
    chart.setChannelTitle(9, QStringLiteral("none"));
    EXPECT_EQ(chart.channelTitle(0), QStringLiteral("Output Frequency"));
    EXPECT_EQ(chart.channelTitle(9), QString());
    chart.setChannelVisible(1, false);
    EXPECT_FALSE(chart.isLegendVisible());
    // The width is reported even while the legend is hidden; 150 is what the cut further down
    // relies on.
    EXPECT_EQ(chart.legendWidth(), 150);

    // No data: only the legend's swatches carry the channels' colours.
    const QSize size(500, 250);
    // Without points or legend no channel colour may appear at all, so what is counted after
    // switching the legend on belongs to the legend.
    for (const QColor &colour : colours) EXPECT_EQ(PixelsOf(Rendered(chart, size), colour), 0);
    chart.setLegendVisible(true);
    const QImage image = Rendered(chart, size);
    EXPECT_GT(PixelsOf(image, colours[0]), 20);
    EXPECT_EQ(PixelsOf(image, colours[1]), 0);  // a hidden channel is not listed
    EXPECT_GT(PixelsOf(image, colours[2]), 20);
    // Cuts the 150 pixels of the legend off the right side. The remaining 350 must be free of the
    // swatch colour, which shows that the legend stands beside the plot and not over it.
    EXPECT_EQ(PixelsOf(image.copy(0, 0, size.width() - 150, size.height()), colours[0]), 0);
}

TEST(StripChart, DrawsItsGridInTheChosenLineStyleOrNone)
{
    StripChart chart(1);
    chart.setXRange(0, 1);
    chart.setYRange(0, 120);
    // This must match the colour the chart draws its grid with, as the pixels are counted by exact
    // colour.
    const QColor grid(210, 210, 210);
    EXPECT_EQ(chart.gridStyle(), StripChart::GridStyle::Solid);
    const int solid = PixelsOf(Rendered(chart, QSize(400, 250)), grid);
    EXPECT_GT(solid, 1000);
    using Style = StripChart::GridStyle;
    for (const Style style : {Style::Dash, Style::Dot, Style::DashDot, Style::DashDotDot}) {
        chart.setGridStyle(style);
        // A broken line shows fewer grid pixels than the solid one but does not vanish: the limits
        // are a fifth and nine tenths of the solid count.
        const int broken = PixelsOf(Rendered(chart, QSize(400, 250)), grid);
        EXPECT_GT(broken, solid / 5) << static_cast<int>(style);
        EXPECT_LT(broken, solid * 9 / 10) << static_cast<int>(style);
    }
    chart.setGridStyle(Style::None);
    EXPECT_EQ(PixelsOf(Rendered(chart, QSize(400, 250)), grid), 0);
}

TEST(StripChart, AutomaticScalingWidensTheYRangeToTheValuesAsItsSwitchesAllow)
{
    StripChart chart(2);
    EXPECT_FALSE(chart.autoScale());
    EXPECT_TRUE(chart.autoScaleMaximum());
    EXPECT_FALSE(chart.autoScaleMinimum());
    chart.setYRange(0, 120);
    // The chart holds 150 in channel 0 and -30 in channel 1 when a case begins; the end of the
    // loop restores this state for the next one.
    const int held = chart.addPoint(1);
    chart.setChannelValue(held, 0, 150);
    chart.setChannelValue(held, 1, -30);
    EXPECT_EQ(chart.yMaximum(), 120);  // off: the range stays

    // The expected ranges start from 0 to 120 and the held 150 and -30. Raising only, with a new
    // value of -50, gives 0 to 150; lowering only gives -50 to 120. NaN is no value and widens
    // nothing, so the held values alone decide.
    const struct {
        bool raises, lowers;
        double value;
        double minimum, maximum;
    } cases[] = {
        {true, false, 130, 0, 150},    // turning it on takes in what is held
        {true, false, 200, 0, 200},
        {true, false, -50, 0, 150},
        {false, true, -50, -50, 120},  // lowering only
        {false, true, 300, -30, 120},
        {true, true, 60, -30, 150},    // inside the range: nothing moves
        {true, true, kNaN, -30, 150},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.raises << c.lowers << " value " << c.value);
        // Scaling is off while the range and the switches are set, or the held values would widen
        // the range under the previous case's switches. Turning it on afterwards is what takes
        // them in.
        chart.setAutoScale(false);
        chart.setYRange(0, 120);
        chart.setAutoScaleMaximum(c.raises);
        chart.setAutoScaleMinimum(c.lowers);
        chart.setAutoScale(true);
        chart.setChannelValue(chart.addPoint(2), 0, c.value);
        EXPECT_EQ(chart.yMinimum(), c.minimum);
        EXPECT_EQ(chart.yMaximum(), c.maximum);
        // Drops this case's value, such as the 200, which would otherwise widen the range in the
        // next case. It also lets time 1 be added again after time 2, and makes the new point
        // index 0.
        chart.clear();
        chart.setChannelValue(chart.addPoint(1), 0, 150);
        chart.setChannelValue(0, 1, -30);
    }
}

namespace {

void DragTo(StripChart &chart, QPoint to, Qt::MouseButton button)
{
    // A move event names no button as its cause, hence NoButton; the button held during the drag
    // goes into the set of pressed buttons. sendEvent delivers at once, so the chart has already
    // reacted when DragTo returns.
    QMouseEvent drag(QEvent::MouseMove, QPointF(to), chart.mapToGlobal(QPointF(to)), Qt::NoButton, button,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &drag);
}

} // namespace

TEST(StripChart, ScrollsAndZoomsItsTimeAxisByMouseOrByCall)
{
    StripChart chart(1);
    chart.resize(400, 250);
    chart.setXRange(10, 20);
    // A negative amount moves both ends towards earlier times and keeps the width: 10 to 20
    // becomes 7.5 to 17.5.
    chart.scrollX(-2.5);
    EXPECT_EQ(chart.xMinimum(), 7.5);
    EXPECT_EQ(chart.xMaximum(), 17.5);

    // Scroll mode: a drag to the left moves the axis on by as much of its
    // span as of the plot's width, a drag back returns it; the right button
    // does nothing.
    chart.setMode(StripChart::Mode::Scroll);
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(300, 100));
    DragTo(chart, QPoint(100, 100), Qt::LeftButton);
    // The drag covers 200 of the chart's 400 pixels, which would be 5 of the 10 units if the plot
    // filled the chart. The margins make the plot narrower and the move a little larger, so 4 to 6
    // is accepted.
    const double moved = chart.xMinimum() - 7.5;
    EXPECT_GT(moved, 4);
    EXPECT_LT(moved, 6);
    EXPECT_DOUBLE_EQ(chart.xMaximum() - chart.xMinimum(), 10);
    // Back at the place of the press, the axis must be where it was, with no remainder left from
    // the steps between.
    DragTo(chart, QPoint(300, 100), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(chart.xMinimum(), 7.5);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(300, 100));
    // After the release a move with no button held must not scroll on from the old press.
    DragTo(chart, QPoint(100, 100), Qt::NoButton);
    EXPECT_DOUBLE_EQ(chart.xMinimum(), 7.5);
    QTest::mousePress(&chart, Qt::RightButton, {}, QPoint(300, 100));
    DragTo(chart, QPoint(100, 100), Qt::RightButton);
    QTest::mouseRelease(&chart, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_DOUBLE_EQ(chart.xMinimum(), 7.5);

    // Zoom mode: a right-button box becomes the axis; a click, or the left
    // button, does not.
    chart.setMode(StripChart::Mode::Zoom);
    // A box one pixel wide counts as a click. Taken as a zoom, it would shrink the axis to almost
    // nothing.
    QTest::mousePress(&chart, Qt::RightButton, {}, QPoint(200, 100));
    QTest::mouseRelease(&chart, Qt::RightButton, {}, QPoint(201, 100));
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(100, 100));
    DragTo(chart, QPoint(300, 100), Qt::LeftButton);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(300, 100));
    EXPECT_DOUBLE_EQ(chart.xMinimum(), 7.5);
    EXPECT_DOUBLE_EQ(chart.xMaximum(), 17.5);
    // Drawn from right to left, so the two ends must be put in order, or the axis would be
    // reversed.
    QTest::mousePress(&chart, Qt::RightButton, {}, QPoint(300, 100));
    DragTo(chart, QPoint(100, 100), Qt::RightButton);
    EXPECT_DOUBLE_EQ(chart.xMinimum(), 7.5);  // only at the release
    QTest::mouseRelease(&chart, Qt::RightButton, {}, QPoint(100, 100));
    EXPECT_GT(chart.xMinimum(), 7.5);
    EXPECT_LT(chart.xMaximum(), 17.5);
    // A box of 200 pixels covers about half of the plot, so about 5 of the 10 units remain; the
    // tolerance takes in the margins.
    EXPECT_NEAR(chart.xMaximum() - chart.xMinimum(), 5, 1);
}

TEST(StripChart, DrawsAtItsEdgeStatesAtAnySize)
{
    // For most of what follows, getting through the drawing is the whole test: apart from the size
    // hint, nothing about the picture is checked.
    const struct {
        const char *name;
        std::function<void(StripChart &)> set;
    } cases[] = {
        {"no points, no axis", [](StripChart &) {}},
        {"one point", [](StripChart &c) {
             c.setXRange(0, 1);
             c.setChannelValue(c.addPoint(0.5), 0, 50);
         }},
        {"values far outside the Y range", [](StripChart &c) {
             c.setXRange(0, 1);
             // All five points share one time and so one pixel column. 1e30 still fits a float but
             // is far beyond any pixel coordinate, so it has to be limited before it is drawn.
             for (const double v : {kInfinity, -kInfinity, 1e30, -1e30, kNaN}) c.setChannelValue(c.addPoint(0.5), 0, v);
         }},
        {"Y range of no width", [](StripChart &c) {
             c.setXRange(0, 1);
             c.setYRange(3, 3);
             // The value equals both ends of the range, so its height in the plot would be 0
             // divided by 0.
             c.setChannelValue(c.addPoint(0.5), 0, 3);
         }},
        {"reversed and endless axes", [](StripChart &c) {
             c.setChannelValue(c.addPoint(0.5), 0, 3);
             c.setXRange(1, 0);
             c.setYRange(-kInfinity, kInfinity);
         }},
        {"cursor on a point without values", [](StripChart &c) {
             c.setXRange(0, 1);
             // Entering cursor mode puts the cursor on this point, the nearest to the axis's
             // middle, although it has no value to mark.
             c.addPoint(0.5);
             c.setMode(StripChart::Mode::Cursor);
         }},
        {"titles and labels longer than the chart", [](StripChart &c) {
             // The times are days, so this axis spans a million of them, and the long date format
             // makes each label wide.
             c.setXRange(0, 1e6);
             c.setTitle(QString(200, QLatin1Char('T')));
             c.setYAxisTitle(QString(200, QLatin1Char('Y')));
             c.setXAxisTitle(QString(200, QLatin1Char('X')));
             c.setTimeLabelFormat(QStringLiteral("dddd dd MMMM yyyy hh:mm:ss.zzz"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        StripChart chart;
        c.set(chart);
        const QSize hint = chart.sizeHint();
        EXPECT_TRUE(hint.isValid() && !hint.isEmpty());
        // Besides the hint: no area at all, less room than the margins need, very flat and very
        // narrow. The plot's width or height can come out as zero or less here.
        for (const QSize size : {hint, QSize(0, 0), QSize(3, 3), QSize(600, 20), QSize(20, 400)}) Rendered(chart, size);
    }
}

TEST(StripChart, CursorModeTellsTheChannelValuesAtTheCursorsPoint)
{
    StripChart chart(3);
    chart.resize(400, 250);
    chart.setXRange(0, 10);
    for (int i = 0; i <= 10; ++i) {
        const int index = chart.addPoint(i);
        // A quarter is exact in binary, so these values pass through 32-bit floats unchanged and
        // can be compared for equality.
        chart.setChannelValue(index, 0, 100.25 + i);
        if (i != 5) chart.setChannelValue(index, 1, -i);
    }
    QSignalSpy moved(&chart, &StripChart::cursorMoved);

    // Plot mode: no cursor, and no way to place one.
    EXPECT_EQ(chart.mode(), StripChart::Mode::Plot);
    // The index is good, but plot mode ignores the call and sends no signal.
    chart.setCursorIndex(3);
    EXPECT_EQ(chart.cursorIndex(), -1);
    EXPECT_EQ(chart.cursorValue(0), std::nullopt);
    QTest::mouseClick(&chart, Qt::LeftButton, {}, QPoint(200, 100));
    EXPECT_EQ(chart.cursorIndex(), -1);
    EXPECT_EQ(moved.count(), 0);

    // Into cursor mode: the point nearest the axis's middle.
    chart.setMode(StripChart::Mode::Cursor);
    // The middle of 0 to 10 is time 5, which is also index 5, the point left without a value in
    // channel 1.
    EXPECT_EQ(chart.cursorIndex(), 5);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(chart.cursorValue(0), 105.25);
    EXPECT_EQ(chart.cursorValue(1), std::nullopt);  // no value there
    EXPECT_EQ(chart.cursorValue(2), std::nullopt);  // never given one
    EXPECT_EQ(chart.cursorValue(3), std::nullopt);  // no such channel

    // A press at the left or right end of the chart, then a drag back.
    QTest::mousePress(&chart, Qt::LeftButton, {}, QPoint(0, 100));
    // x = 0 lies left of the plot, in the margin. The position is limited to the axis and so gives
    // the first point, just as x = 399 gives the last.
    EXPECT_EQ(chart.cursorIndex(), 0);
    EXPECT_EQ(chart.cursorValue(1), 0);
    DragTo(chart, QPoint(399, 100), Qt::LeftButton);
    EXPECT_EQ(chart.cursorIndex(), 10);
    EXPECT_EQ(chart.cursorValue(1), -10);
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, QPoint(399, 100));
    // One signal for entering the mode, one for the press and one for the drag; the release moves
    // nothing and adds none.
    EXPECT_EQ(moved.count(), 3);
    // The right button leaves it.
    QTest::mouseClick(&chart, Qt::RightButton, {}, QPoint(0, 100));
    EXPECT_EQ(chart.cursorIndex(), 10);

    chart.setCursorIndex(2);
    EXPECT_EQ(chart.cursorValue(0), 102.25);
    // The last index is 10. A place beyond it takes the cursor away and does not stop at the last
    // point.
    chart.setCursorIndex(11);
    EXPECT_EQ(chart.cursorIndex(), -1);
    chart.setCursorIndex(4);

    // Clearing takes the points and the cursor, never the axis or the mode.
    moved.clear();
    chart.clear();
    EXPECT_EQ(chart.data().pointCount(), 0);
    EXPECT_EQ(chart.cursorIndex(), -1);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(chart.xMinimum(), 0);
    EXPECT_EQ(chart.xMaximum(), 10);
    EXPECT_EQ(chart.mode(), StripChart::Mode::Cursor);
    // With no points there is nothing to stand on, so choosing cursor mode gives no cursor.
    chart.setMode(StripChart::Mode::Cursor);
    EXPECT_EQ(chart.cursorIndex(), -1);

    // Back to plot mode: the cursor goes.
    chart.setChannelValue(chart.addPoint(11), 0, 1);
    // The mode is cursor already, yet after this call the cursor must stand on the one point there
    // is.
    chart.setMode(StripChart::Mode::Cursor);
    EXPECT_EQ(chart.cursorIndex(), 0);
    chart.setMode(StripChart::Mode::Plot);
    EXPECT_EQ(chart.cursorIndex(), -1);
    EXPECT_EQ(chart.cursorValue(0), std::nullopt);
}

TEST(StripChart, TheCursorStaysOnItsPointWhenTheOldestPointsGo)
{
    StripChart chart;
    chart.setXRange(0, StripChartData::Capacity);
    // Fills the chart to its capacity, so each further point drops the oldest and moves the
    // indexes down by one.
    for (int i = 0; i < StripChartData::Capacity; ++i) chart.setChannelValue(chart.addPoint(i), 0, i);
    chart.setMode(StripChart::Mode::Cursor);
    chart.setCursorIndex(100);
    QSignalSpy moved(&chart, &StripChart::cursorMoved);
    chart.addPoint(StripChartData::Capacity);
    // Index 100 becomes 99 while the value stays 100: the cursor follows its point and not its
    // number. As the point is the same, no signal is sent.
    EXPECT_EQ(chart.cursorIndex(), 99);
    EXPECT_EQ(chart.cursorValue(0), 100);
    EXPECT_EQ(moved.count(), 0);
    // On the oldest point: it goes, and the cursor stands on the next one.
    chart.setCursorIndex(0);
    // Placing the cursor may have sent a signal of its own, so the count restarts before the add
    // that is tested.
    moved.clear();
    chart.addPoint(StripChartData::Capacity + 1);
    EXPECT_EQ(chart.cursorIndex(), 0);
    // Time 1 was the oldest and has gone. Index 0 is now time 2, another point with another value,
    // and so the move is signalled.
    EXPECT_EQ(chart.cursorValue(0), 2);
    EXPECT_EQ(moved.count(), 1);

    // A smaller capacity drops the oldest points at once, the same way.
    chart.setCursorIndex(40000);
    // The oldest time is 2, so index 40000 is time 40002. Cutting 50000 points to 20000 drops
    // 30000, which puts the same point at index 10000.
    moved.clear();
    chart.setCapacity(20000);
    EXPECT_EQ(chart.cursorIndex(), 10000);
    EXPECT_EQ(chart.cursorValue(0), 40002);
    EXPECT_EQ(moved.count(), 0);
    chart.setCapacity(100);
    EXPECT_EQ(chart.cursorIndex(), 0);
    // The 100 newest times are 49902 to 50001. The cursor's point at 40002 is not among them, so
    // the cursor goes to the oldest one kept, 49902.
    EXPECT_EQ(chart.cursorValue(0), StripChartData::Capacity + 1 - 99);
    EXPECT_EQ(moved.count(), 1);
}

namespace {

// A 320 x 200 chart with one rising trace in `trace`.
void DrawRisingTrace(StripChart &chart, const QColor &trace)
{
    chart.resize(320, 200);
    // The second point lies exactly at the axis's end, so adding it does not move the axis, and
    // the trace runs across the whole plot.
    chart.setXRange(0, 1);
    chart.setYRange(0, 10);
    chart.setChannelColour(0, trace);
    chart.setChannelValue(chart.addPoint(0), 0, 2);
    chart.setChannelValue(chart.addPoint(1), 0, 8);
}

} // namespace

TEST(StripChart, CopiesItsPictureToTheClipboard)
{
    StripChart chart;
    const QColor trace(200, 0, 0);
    DrawRisingTrace(chart, trace);
    // Emptied first, so that an image left there from before cannot pass for the chart's.
    QGuiApplication::clipboard()->clear();
    chart.copyToClipboard();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    // The picture is in device pixels: on a screen with a ratio of 2 it measures 640 by 400.
    EXPECT_EQ(copied.size(), QSize(320, 200) * chart.devicePixelRatio());
    EXPECT_GT(PixelsOf(copied, trace), 50);
}

TEST(StripChart, DrawsItsPictureFinerForPrintingWithTheSameLayout)
{
    StripChart chart;
    const QColor trace(200, 0, 0);
    DrawRisingTrace(chart, trace);
    const QImage screen = Rendered(chart, QSize(320, 200));
    // Three times 320 by 200. With the ratio of 3 stored in the image its logical size stays 320
    // by 200, which keeps the layout. A trace three times as long and as thick covers about nine
    // times the pixels; the test asks for more than six.
    const QImage fine = chart.picture(3.0);
    ASSERT_EQ(fine.size(), QSize(960, 600));
    EXPECT_DOUBLE_EQ(fine.devicePixelRatio(), 3.0);
    // The same trace, three times as long and (at least) as thick.
    EXPECT_GT(PixelsOf(fine, trace), 6 * PixelsOf(screen, trace));
    // A scale of 0 would make a picture without pixels; a null image is returned for it.
    EXPECT_TRUE(chart.picture(0).isNull());
}
