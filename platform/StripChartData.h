#pragma once
// The points of a strip chart and what drawing them needs, without drawing:
// up to six channels over a time axis, 50,000 points (or a set number up to
// 99,999), the oldest dropped first, and the reduction of the points in sight to the lowest and
// highest value of each pixel column, so a chart draws a few lines a column
// however many points it holds.
//
// Times are chart times: days (and their fractions) since 1970-01-01 00:00
// UTC, so a span of the axis is a number of days.

#include <QDateTime>

#include <optional>
#include <vector>

namespace pemtra::platform {

double ChartTimeOf(const QDateTime &time);
// In local time; invalid for a time that is not finite.
QDateTime ChartDateTime(double time);
double ChartTimeNow();

// The points of one channel that fall in one pixel column. The first and the
// last value (in time) join the column to its neighbours.
struct ChartColumn {
    bool filled = false;
    float minimum = 0;
    float maximum = 0;
    float first = 0;
    float last = 0;
    // Whether the column's first value follows the channel's previous value
    // on the axis with no point between them that lacks the channel's value,
    // so that a line may join them; a missing value leaves a gap.
    bool joined = false;
};

class StripChartData {
public:
    static constexpr int MaxChannels = 6;
    // The points held at first, and the most a chart can be set to hold.
    static constexpr int Capacity = 50000;
    static constexpr int MaxCapacity = 99999;

    // 1 to MaxChannels channels.
    explicit StripChartData(int channels = 1);

    int channelCount() const { return m_channels; }
    int pointCount() const { return m_count; }
    int capacity() const { return m_capacity; }
    // 1 to MaxCapacity points; fewer than held keeps the newest. Returns
    // how many of the oldest went.
    int setCapacity(int points);

    // A point at the time without channel values. Returns its index (the
    // oldest point held is 0), or -1 for a time before the last point's or
    // one that is not finite. With capacity() points held the oldest goes
    // first. A time past the axis's end moves the axis on, its span kept, so
    // that the time is its end.
    int addPoint(double time);
    // False for an index or channel not held. A NaN value is no value.
    bool setValue(int index, int channel, double value);
    // Nothing for an index or channel not held and where the channel has no value.
    std::optional<double> value(int index, int channel) const;
    std::optional<double> time(int index) const;
    // Every point goes; the axis stays.
    void clear();

    void setXRange(double minimum, double maximum);
    double xMinimum() const { return m_xMinimum; }
    double xMaximum() const { return m_xMaximum; }
    // Whether the axis is finite and wider than nothing.
    bool hasXRange() const;

    // The index of the point nearest in time (the earlier one of two as near),
    // -1 when there are none.
    int nearestPoint(double time) const;

    // The points on the axis reduced to `columns` pixel columns of equal
    // width, the axis's minimum at the left edge of column 0 and its maximum
    // at the right edge of the last; a point on a border between columns
    // belongs to the right one, one at the maximum to the last. Column c of
    // channel k is entry k * columns + c. No value of a channel is left out
    // of its columns.
    std::vector<ChartColumn> reduce(int columns) const;

private:
    int slot(int index) const { return (m_first + index) % m_capacity; }
    // The first index whose time is not before `time`.
    int firstPointFrom(double time) const;

    int m_channels;
    int m_capacity = Capacity;
    int m_first = 0;
    int m_count = 0;
    std::vector<double> m_times;
    std::vector<float> m_values;  // point slot * channels + channel; NaN: no value
    double m_xMinimum = 0;
    double m_xMaximum = 0;
};

} // namespace pemtra::platform
