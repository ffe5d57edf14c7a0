/*
 * Keeps timed points for up to six channels in a ring and boils the stretch in view down to
 * per-column extremes for drawing. A point enters through addPoint without values, and setValue
 * then fills its channels. Callers' indexes count from the oldest held point, and slot() turns
 * them into ring places. Times never decrease from one index to the next, which lets
 * firstPointFrom search by halving; nearestPoint and reduce both start from that search.
 */
#include "platform/StripChartData.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemtra::platform {

namespace {

constexpr double kMillisecondsPerDay = 86400000.0;
constexpr float kNoChartValue = std::numeric_limits<float>::quiet_NaN();

} // namespace

double ChartTimeOf(const QDateTime &time) { return time.toMSecsSinceEpoch() / kMillisecondsPerDay; }

QDateTime ChartDateTime(double time)
{
    // Rounded, not cut off, since a fraction of a day seldom gives whole milliseconds back
    // exactly; 0.5 gives 43200000, noon UTC of the first day.
    const double milliseconds = std::nearbyint(time * kMillisecondsPerDay);
    // Beyond what QDateTime holds: no time.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > 1e17) return {};
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(milliseconds));
}

double ChartTimeNow() { return ChartTimeOf(QDateTime::currentDateTime()); }

StripChartData::StripChartData(int channels) : m_channels(std::clamp(channels, 1, MaxChannels)) {}

int StripChartData::addPoint(double time)
{
    // An equal time is accepted and only a step back refused, as the binary search needs times
    // that never decrease.
    if (!std::isfinite(time) || (m_count > 0 && time < m_times[slot(m_count - 1)])) return -1;
    // Until the ring is full m_first is 0 and slots equal indexes, so appending is enough; clear
    // and setCapacity reset m_first to keep this true.
    if (m_count < m_capacity) {
        m_times.push_back(time);
        m_values.insert(m_values.end(), m_channels, kNoChartValue);
        ++m_count;
    } else {
        m_times[m_first] = time;
        // The reused slot still holds the dropped point's values, which would otherwise show up at
        // the new time.
        std::fill_n(m_values.begin() + static_cast<std::ptrdiff_t>(m_first) * m_channels, m_channels, kNoChartValue);
        // From here each index means the next newer point, so an index kept from before is off by
        // one.
        m_first = (m_first + 1) % m_capacity;
    }
    if (hasXRange() && time > m_xMaximum) {
        // An axis of 10 to 20 and a point at 23 give 13 to 23; the minimum moves first because it
        // needs the old maximum.
        m_xMinimum += time - m_xMaximum;
        m_xMaximum = time;
    }
    return m_count - 1;
}

int StripChartData::setCapacity(int points)
{
    points = std::clamp(points, 1, MaxCapacity);
    // With 10 points held and room for 4, dropped is 6 and indexes 6 to 9 become 0 to 3. slot()
    // reads m_first and m_capacity, so both may change only after the copy.
    const int dropped = std::max(0, m_count - points);
    // The ring laid out again from its oldest kept point, so that it grows by
    // appending.
    std::vector<double> times;
    std::vector<float> values;
    times.reserve(static_cast<size_t>(m_count - dropped));
    values.reserve(static_cast<size_t>(m_count - dropped) * m_channels);
    for (int index = dropped; index < m_count; ++index) {
        const size_t at = slot(index);
        times.push_back(m_times[at]);
        values.insert(values.end(), m_values.begin() + static_cast<std::ptrdiff_t>(at * m_channels),
                      m_values.begin() + static_cast<std::ptrdiff_t>((at + 1) * m_channels));
    }
    m_times = std::move(times);
    m_values = std::move(values);
    m_first = 0;
    m_count -= dropped;
    m_capacity = points;
    return dropped;
}

bool StripChartData::setValue(int index, int channel, double value)
{
    if (index < 0 || index >= m_count || channel < 0 || channel >= m_channels) return false;
    m_values[static_cast<size_t>(slot(index)) * m_channels + channel] = static_cast<float>(value);
    return true;
}

std::optional<double> StripChartData::value(int index, int channel) const
{
    if (index < 0 || index >= m_count || channel < 0 || channel >= m_channels) return std::nullopt;
    const float v = m_values[static_cast<size_t>(slot(index)) * m_channels + channel];
    if (std::isnan(v)) return std::nullopt;
    return v;
}

std::optional<double> StripChartData::time(int index) const
{
    if (index < 0 || index >= m_count) return std::nullopt;
    return m_times[slot(index)];
}

void StripChartData::clear()
{
    m_times.clear();
    m_values.clear();
    m_first = 0;
    m_count = 0;
}

void StripChartData::setXRange(double minimum, double maximum)
{
    m_xMinimum = minimum;
    m_xMaximum = maximum;
}

bool StripChartData::hasXRange() const
{
    const double width = m_xMaximum - m_xMinimum;
    return std::isfinite(width) && width > 0;
}

int StripChartData::firstPointFrom(double time) const
{
    int low = 0;
    int high = m_count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        // Strictly less, so the search ends on the first of several equal times, and on m_count
        // when all points are earlier.
        if (m_times[slot(middle)] < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

int StripChartData::nearestPoint(double time) const
{
    if (m_count == 0 || std::isnan(time)) return -1;
    const int after = firstPointFrom(time);
    if (after == 0) return 0;
    if (after == m_count) return m_count - 1;
    return time - m_times[slot(after - 1)] <= m_times[slot(after)] - time ? after - 1 : after;
}

std::vector<ChartColumn> StripChartData::reduce(int columns) const
{
    std::vector<ChartColumn> reduced(static_cast<size_t>(std::max(0, columns)) * m_channels);
    if (columns <= 0 || !hasXRange()) return reduced;
    const double perDay = columns / (m_xMaximum - m_xMinimum);
    // Per channel: a value seen on the axis, and a missing one since it.
    bool seen[MaxChannels] = {};
    bool missing[MaxChannels] = {};
    for (int index = firstPointFrom(m_xMinimum); index < m_count; ++index) {
        const size_t at = slot(index);
        const double time = m_times[at];
        if (time > m_xMaximum) break;
        // An axis of 0 to 10 in 5 columns gives 0.5 columns a day: time 4 falls in column 2, while
        // time 10 would give 5 and is held to column 4.
        const int column = std::min(columns - 1, static_cast<int>((time - m_xMinimum) * perDay));
        const float *values = &m_values[at * m_channels];
        for (int channel = 0; channel < m_channels; ++channel) {
            const float v = values[channel];
            if (std::isnan(v)) {
                missing[channel] = true;
                continue;
            }
            ChartColumn &c = reduced[static_cast<size_t>(channel) * columns + column];
            if (!c.filled) {
                // Only the column's first value decides joined. A channel's first value on the
                // axis stays unjoined, even when points left of the axis have values.
                c = {true, v, v, v, v, seen[channel] && !missing[channel]};
                seen[channel] = true;
                missing[channel] = false;
            } else {
                missing[channel] = false;
                c.minimum = std::min(c.minimum, v);
                c.maximum = std::max(c.maximum, v);
                c.last = v;
            }
        }
    }
    return reduced;
}

} // namespace pemtra::platform
