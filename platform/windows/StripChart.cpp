/*
 * Paints timed channel values as a chart and lets the mouse move its time axis or its cursor. The
 * points and the time axis live in m_data, while the Y range, the look and the cursor are held
 * here. Setters store their value and reach changed(), which asks Qt for a repaint unless drawing
 * is suspended. paintEvent then takes its layout from plotArea() and draws grid, labels, traces,
 * cursor and legend in that order. The mouse handlers go through the same plotArea(), by way of
 * timeAtX(), so a pixel means the same time to the mouse as on the screen. m_cursorIndex counts
 * from the oldest held point, so code that drops points must shift it too.
 */
#include "platform/windows/StripChart.h"

#include "platform/windows/ScaleGauge.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pemtra::platform {

namespace {

// Both counts include the two ends, so the steps between are one fewer: six time labels divide the
// width into five parts, seven Y labels the height into six.
constexpr int kChartTimeLabels = 6;
constexpr int kChartYLabels = 7;
const QColor kChartGrid(210, 210, 210);

} // namespace

StripChart::StripChart(int channels, QWidget *parent) : QWidget(parent), m_data(channels)
{
    const QColor defaults[StripChartData::MaxChannels] = {Qt::red, Qt::blue, Qt::black, QColor(0, 128, 0),
                                                          QColor(128, 0, 128), Qt::cyan};
    // The count is read back from m_data, so the four lists get one entry per held channel. The
    // drawing code indexes them by channel without a check and relies on that.
    for (int channel = 0; channel < m_data.channelCount(); ++channel) {
        m_channelColours.append(defaults[channel]);
        m_channelWidths.append(1);
        m_channelVisible.append(true);
        m_channelTitles.append(QString());
    }
}

int StripChart::addPoint(double time)
{
    // Must be read before the point is added: afterwards a full store looks the same whether or
    // not it dropped one.
    const bool dropsOldest = m_data.pointCount() == m_data.capacity();
    const int index = m_data.addPoint(time);
    if (index >= 0 && dropsOldest && m_cursorIndex >= 0) {
        // The cursor keeps its point; the oldest point's cursor moves to the next.
        if (m_cursorIndex > 0) {
            // The point is the same and only its index changed, from 40 to 39 say, so no signal
            // goes out.
            --m_cursorIndex;
        } else {
            // Index 0 stays, but another point now stands there, so listeners must read the values
            // again.
            emit cursorMoved();
        }
    }
    changed();
    return index;
}

bool StripChart::setChannelValue(int index, int channel, double value)
{
    const bool set = m_data.setValue(index, channel, value);
    if (set) {
        // Only a value that was stored may widen the Y range.
        if (m_autoScale) autoScaleTo(value);
        changed();
    }
    return set;
}

void StripChart::setCapacity(int points)
{
    const int dropped = m_data.setCapacity(points);
    if (dropped > 0 && m_cursorIndex >= 0) {
        // As when the oldest points go one by one: a cursor on one of them
        // moves to the oldest kept.
        if (m_cursorIndex >= dropped) {
            // With 30 points dropped, a cursor at 50 goes to 20 and still marks the same point;
            // one at 10 falls to the branch below.
            m_cursorIndex -= dropped;
        } else {
            m_cursorIndex = 0;
            emit cursorMoved();
        }
    }
    changed();
}

void StripChart::clear()
{
    m_data.clear();
    // Emits cursorMoved() if a cursor stood; by then the points are already gone, so a listener
    // reads no value.
    setCursorIndex(-1);
    changed();
}

// Calls nest: drawing starts again only when resumeDrawing() has been called as many times.
void StripChart::suspendDrawing() { ++m_suspensions; }

void StripChart::resumeDrawing()
{
    // A resume without a suspend is ignored; a negative count would upset the pairing of later
    // calls.
    if (m_suspensions == 0) return;
    if (--m_suspensions == 0) update();
}

void StripChart::changed()
{
    // update() only schedules a paint, and Qt merges several requests into one, so a setter may
    // call this freely.
    if (m_suspensions == 0) update();
}

void StripChart::setXRange(double minimum, double maximum)
{
    m_data.setXRange(minimum, maximum);
    changed();
}

void StripChart::scrollX(double delta) { setXRange(xMinimum() + delta, xMaximum() + delta); }

void StripChart::setYRange(double minimum, double maximum)
{
    m_yMinimum = minimum;
    m_yMaximum = maximum;
    changed();
}

// Turning it on walks every held value of every channel, hidden ones included. The range is only
// ever widened here: neither new values nor turning it off narrows it again.
void StripChart::setAutoScale(bool on)
{
    m_autoScale = on;
    if (on)
        for (int index = 0; index < m_data.pointCount(); ++index)
            for (int channel = 0; channel < m_data.channelCount(); ++channel)
                if (const std::optional<double> value = m_data.value(index, channel)) autoScaleTo(*value);
    changed();
}

void StripChart::setAutoScaleMaximum(bool raises)
{
    m_autoScaleMaximum = raises;
    // Runs the scan again with the present on/off state, so a newly allowed direction takes in the
    // values already held.
    setAutoScale(m_autoScale);
}

void StripChart::setAutoScaleMinimum(bool lowers)
{
    m_autoScaleMinimum = lowers;
    setAutoScale(m_autoScale);
}

void StripChart::autoScaleTo(double value)
{
    // The value as held: a 32-bit float.
    const double held = static_cast<float>(value);
    if (std::isnan(held)) return;
    if (m_autoScaleMaximum && held > m_yMaximum) m_yMaximum = held;
    if (m_autoScaleMinimum && held < m_yMinimum) m_yMinimum = held;
}

void StripChart::setYLabelDecimals(int decimals)
{
    m_yLabelDecimals = std::max(0, decimals);
    changed();
}

void StripChart::setTitle(const QString &title)
{
    m_title = title;
    changed();
}

void StripChart::setXAxisTitle(const QString &title)
{
    m_xAxisTitle = title;
    changed();
}

void StripChart::setYAxisTitle(const QString &title)
{
    m_yAxisTitle = title;
    changed();
}

void StripChart::setTimeLabelFormat(const QString &format)
{
    m_timeLabelFormat = format;
    changed();
}

QStringList StripChart::timeLabels() const
{
    QStringList labels;
    if (m_timeLabelFormat.isEmpty() || !m_data.hasXRange()) return labels;
    const double span = xMaximum() - xMinimum();
    // The first label is the axis start and the last its end: an axis of 10 minutes is labelled
    // every 2 minutes.
    for (int step = 0; step < kChartTimeLabels; ++step)
        labels.append(ChartDateTime(xMinimum() + span * step / (kChartTimeLabels - 1)).toString(m_timeLabelFormat));
    return labels;
}

QStringList StripChart::yLabels() const { return EvenScaleMarks(m_yMinimum, m_yMaximum, kChartYLabels - 1, m_yLabelDecimals); }

void StripChart::setChannelColour(int channel, const QColor &colour)
{
    if (channel < 0 || channel >= m_channelColours.size()) return;
    m_channelColours[channel] = colour;
    changed();
}

// QList::value() gives a default for a channel out of range, here an invalid colour; the width
// getter then gives 0 and the title getter an empty string.
QColor StripChart::channelColour(int channel) const { return m_channelColours.value(channel); }

void StripChart::setChannelWidth(int channel, int width)
{
    if (channel < 0 || channel >= m_channelWidths.size()) return;
    // At least 1, since drawTraces() strokes a width of 1 and builds bars for anything wider.
    m_channelWidths[channel] = std::max(width, 1);
    changed();
}

int StripChart::channelWidth(int channel) const { return m_channelWidths.value(channel); }

void StripChart::setChannelVisible(int channel, bool visible)
{
    if (channel < 0 || channel >= m_channelVisible.size()) return;
    m_channelVisible[channel] = visible;
    changed();
}

bool StripChart::isChannelVisible(int channel) const { return m_channelVisible.value(channel, false); }

void StripChart::setChannelTitle(int channel, const QString &title)
{
    if (channel < 0 || channel >= m_channelTitles.size()) return;
    m_channelTitles[channel] = title;
    changed();
}

QString StripChart::channelTitle(int channel) const { return m_channelTitles.value(channel); }

void StripChart::setGridStyle(GridStyle style)
{
    m_gridStyle = style;
    changed();
}

void StripChart::setLegendVisible(bool visible)
{
    m_legendVisible = visible;
    changed();
}

void StripChart::setLegendWidth(int width)
{
    m_legendWidth = std::max(0, width);
    changed();
}

void StripChart::setMode(Mode mode)
{
    m_mode = mode;
    // A drag belongs to the mode it began in; left standing, it would be carried on under the new
    // mode's rules.
    m_dragFrom.reset();
    // m_mode must already be set, as setCursorIndex() turns any index into -1 outside cursor mode.
    setCursorIndex(mode == Mode::Cursor ? m_data.nearestPoint((xMinimum() + xMaximum()) / 2) : -1);
    changed();
}

void StripChart::setCursorColour(const QColor &colour)
{
    m_cursorColour = colour;
    changed();
}

void StripChart::setCursorIndex(int index)
{
    if (m_mode != Mode::Cursor || index < 0 || index >= m_data.pointCount()) index = -1;
    // Without a change there is no signal, so dragging the mouse about near one point does not
    // flood listeners.
    if (index == m_cursorIndex) return;
    m_cursorIndex = index;
    changed();
    // Sent after the index is stored, so a slot calling cursorValue() reads the new point.
    emit cursorMoved();
}

std::optional<double> StripChart::cursorValue(int channel) const { return m_data.value(m_cursorIndex, channel); }

// grab() paints at once, so the picture shows the present state even while drawing is suspended.
QImage StripChart::picture() { return grab().toImage(); }

QImage StripChart::picture(double scale)
{
    if (size().isEmpty() || scale <= 0) return QImage();
    QImage image(size() * scale, QImage::Format_RGB32);
    // Must be set before the painter opens. A 400 by 250 chart at scale 2 gives 800 by 500 pixels,
    // yet is still laid out in 400 by 250 units; text and lines get finer, but the traces keep one
    // column per unit.
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    render(&painter);
    return image;
}

void StripChart::copyToClipboard() { QGuiApplication::clipboard()->setImage(picture()); }

QSize StripChart::sizeHint() const { return {400, 250}; }

// Works out the margins from the font and the texts now set, so it changes with titles, labels and
// legend. With a text height of 15, Y labels 20 wide, time labels 50 wide and no titles or legend,
// a 400 by 250 widget has margins of 30 left, 11 top, 29 right and 21 bottom, leaving 341 by 218.
// The result can be empty or negative in a small widget, so callers check its size.
QRect StripChart::plotArea() const
{
    const QFontMetrics metrics = fontMetrics();
    const int textHeight = metrics.height();
    int yLabelWidth = 0;
    for (const QString &label : yLabels()) yLabelWidth = std::max(yLabelWidth, metrics.horizontalAdvance(label));
    const int left = 4 + (m_yAxisTitle.isEmpty() ? 0 : textHeight + 2) + yLabelWidth + 6;
    // Without a title, half a line stays free because the topmost Y label is centred on the plot's
    // upper edge.
    const int top = 4 + (m_title.isEmpty() ? textHeight / 2 : textHeight + 4);
    const int bottom = 4 + (timeLabels().isEmpty() ? 0 : textHeight + 2) + (m_xAxisTitle.isEmpty() ? 0 : textHeight + 2);
    // Half a time label stays free because the last one is centred on the plot's right edge; the
    // first label stands in for its width.
    const int right = 4 + metrics.horizontalAdvance(timeLabels().value(0)) / 2 + (m_legendVisible ? m_legendWidth : 0);
    return QRect(left, top, width() - left - right, height() - top - bottom);
}

void StripChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRect area = plotArea();
    if (area.width() < 2 || area.height() < 2) return;
    const QFontMetrics metrics = painter.fontMetrics();
    const int textHeight = metrics.height();

    painter.setPen(Qt::black);
    if (!m_title.isEmpty()) painter.drawText(QRect(0, 4, width(), textHeight), Qt::AlignCenter, m_title);

    // Grid and labels: the time labels at even steps under the plot, the Y labels beside it.
    const QStringList times = timeLabels();
    const QStringList ys = yLabels();
    // Indexed by the value of GridStyle, so the order must match that enum.
    const Qt::PenStyle gridPens[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine, Qt::DashDotDotLine, Qt::NoPen};
    painter.setPen(QPen(kChartGrid, 1, gridPens[static_cast<int>(m_gridStyle)]));
    // Only the inner lines are drawn; the frame drawn at the end covers both edges.
    for (int step = 1; step + 1 < kChartTimeLabels; ++step) {
        const int x = area.left() + area.width() * step / (kChartTimeLabels - 1);
        painter.drawLine(x, area.top(), x, area.bottom());
    }
    for (int step = 1; step + 1 < kChartYLabels && !ys.isEmpty(); ++step) {
        const int y = area.bottom() - area.height() * step / (kChartYLabels - 1);
        painter.drawLine(area.left(), y, area.right(), y);
    }
    painter.setPen(Qt::black);
    for (int step = 0; step < times.size(); ++step) {
        const int x = area.left() + area.width() * step / (kChartTimeLabels - 1);
        painter.drawText(QRect(x - 100, area.bottom() + 2, 200, textHeight), Qt::AlignHCenter | Qt::AlignTop, times[step]);
    }
    for (int step = 0; step < ys.size(); ++step) {
        const int y = area.bottom() - area.height() * step / (kChartYLabels - 1);
        painter.drawText(QRect(0, y - textHeight / 2, area.left() - 4, textHeight), Qt::AlignRight | Qt::AlignVCenter, ys[step]);
    }
    if (!m_xAxisTitle.isEmpty())
        painter.drawText(QRect(0, height() - 4 - textHeight, width(), textHeight), Qt::AlignCenter, m_xAxisTitle);
    if (!m_yAxisTitle.isEmpty()) {
        painter.save();
        // After the turn by -90 degrees the painter's x runs up the widget and its y to the right,
        // so the text reads upwards in a strip starting 4 pixels from the left edge.
        painter.translate(4, area.center().y());
        painter.rotate(-90);
        painter.drawText(QRect(-area.height() / 2, 0, area.height(), textHeight), Qt::AlignCenter, m_yAxisTitle);
        painter.restore();
    }

    painter.save();
    // Keeps traces, cursor and zoom box inside the plot; the restore below lifts it before the
    // frame and legend are drawn.
    painter.setClipRect(area);
    drawTraces(painter, area);
    if (m_cursorIndex >= 0 && m_data.hasXRange()) {
        // The time is dereferenced unchecked, which relies on m_cursorIndex being a held point
        // whenever it is not negative. A point off the axis gives a fraction below 0 or above 1,
        // and the clip hides its line.
        const double fraction = (*m_data.time(m_cursorIndex) - xMinimum()) / (xMaximum() - xMinimum());
        const double x = area.left() + fraction * area.width();
        painter.setPen(QPen(m_cursorColour, 1));
        painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    }
    if (m_mode == Mode::Zoom && m_dragFrom) {
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        // The box spans the full height since only the time axis zooms; min and max allow a drag
        // in either direction.
        painter.drawRect(QRectF(QPointF(std::min(*m_dragFrom, m_dragTo), area.top()),
                                QPointF(std::max(*m_dragFrom, m_dragTo), area.bottom())));
    }
    painter.restore();
    painter.setPen(Qt::darkGray);
    painter.drawRect(area);
    if (m_legendVisible) drawLegend(painter, area);
}

void StripChart::drawLegend(QPainter &painter, const QRect &area) const
{
    const int textHeight = painter.fontMetrics().height();
    const int left = area.right() + 8;
    const int swatchWidth = 16;
    int y = area.top();
    for (int channel = 0; channel < m_data.channelCount(); ++channel) {
        // A hidden channel takes no row, so the ones below it move up.
        if (!m_channelVisible[channel]) continue;
        painter.fillRect(QRect(left, y + textHeight / 2 - 2, swatchWidth, 4), m_channelColours[channel]);
        painter.setPen(Qt::black);
        painter.drawText(QRect(left + swatchWidth + 4, y, m_legendWidth - swatchWidth - 12, textHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, m_channelTitles[channel]);
        y += textHeight + 2;
    }
}

void StripChart::drawTraces(QPainter &painter, const QRect &area) const
{
    // Without a usable Y range the scale below would divide by zero or by a meaningless number, so
    // no trace is drawn.
    if (!GaugeHasRange(m_yMinimum, m_yMaximum)) return;
    const int columns = area.width();
    const std::vector<ChartColumn> reduced = m_data.reduce(columns);
    // Values far outside the Y range end just outside the clipped plot.
    const double perUnit = (area.height() - 1) / (m_yMaximum - m_yMinimum);
    // Y grows downwards. For a plot from 10 to 209 and a range of 0 to 100, a value of 100 lands
    // on 10, 0 on 209, and 1000 is held at 8 instead of 1791 pixels above the plot.
    const auto yOf = [&](float value) {
        return std::clamp(area.bottom() - (value - m_yMinimum) * perUnit, area.top() - 2.0, area.bottom() + 2.0);
    };
    QList<QLineF> lines;
    QList<QRectF> bars;
    for (int channel = 0; channel < m_data.channelCount(); ++channel) {
        if (!m_channelVisible[channel]) continue;
        lines.clear();
        bars.clear();
        // A wide trace is stroked only where it crosses empty columns: in
        // neighbouring columns it is a bar per column reaching from the
        // previous column's last value over this column's values, which
        // looks the same and costs a fraction of a stroke.
        const int width = m_channelWidths[channel];
        const double half = width / 2.0;
        const ChartColumn *previous = nullptr;
        double previousX = 0;
        int previousColumn = -2;
        for (int column = 0; column < columns; ++column) {
            // The channels lie one after another, each with one entry per column: with 300
            // columns, column 10 of channel 2 is entry 610.
            const ChartColumn &c = reduced[static_cast<size_t>(channel) * columns + column];
            // An empty column leaves `previous` alone, so the next filled one can still be joined
            // across it.
            if (!c.filled) continue;
            const double x = area.left() + column + 0.5;
            if (width > 1) {
                double top = yOf(c.maximum);
                double bottom = yOf(c.minimum);
                if (previous && c.joined && previousColumn == column - 1) {
                    // If the previous column ended at y 80 and this one covers 40 to 60, the bar
                    // covers 40 to 80 and the two meet without a line.
                    top = std::min(top, yOf(previous->last));
                    bottom = std::max(bottom, yOf(previous->last));
                } else if (previous && c.joined) {
                    lines.append(QLineF(previousX, yOf(previous->last), x, yOf(c.first)));
                }
                // Half the line width is added above and below, so a single value still gives a
                // bar as high as the line is wide: at width 4 and y 50 it covers 48 to 52.
                bars.append(QRectF(x - half, top - half, width, bottom - top + width));
            } else {
                // A thin trace enters at the column's first value and leaves from its last, with
                // the upright line below covering the values between.
                if (previous && c.joined) lines.append(QLineF(previousX, yOf(previous->last), x, yOf(c.first)));
                lines.append(QLineF(x, yOf(c.minimum), x, yOf(c.maximum)));
            }
            previous = &c;
            previousX = x;
            previousColumn = column;
        }
        painter.setPen(QPen(m_channelColours[channel], width));
        painter.drawLines(lines);
        if (!bars.isEmpty()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(m_channelColours[channel]);
            painter.drawRects(bars);
            // The zoom box is drawn later with the same painter and would be filled with the
            // channel's colour if the brush stayed.
            painter.setBrush(Qt::NoBrush);
        }
    }
}

// The inverse of the cursor's placing in paintEvent. It does not clamp: an x left or right of the
// plot gives a time before or after the axis.
double StripChart::timeAtX(double x) const
{
    const QRect area = plotArea();
    if (area.width() <= 0 || !m_data.hasXRange()) return std::numeric_limits<double>::quiet_NaN();
    return xMinimum() + (x - area.left()) / area.width() * (xMaximum() - xMinimum());
}

void StripChart::moveCursorToX(int x)
{
    const double time = timeAtX(x);
    // Without an axis or a plot the time is NaN and the cursor stays where it is.
    if (!std::isnan(time)) setCursorIndex(m_data.nearestPoint(time));
}

void StripChart::mousePressEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    if (m_mode == Mode::Cursor && event->button() == Qt::LeftButton) moveCursorToX(qRound(x));
    if ((m_mode == Mode::Scroll && event->button() == Qt::LeftButton) ||
        (m_mode == Mode::Zoom && event->button() == Qt::RightButton)) {
        m_dragFrom = x;
        m_dragTo = x;
        // Kept for scrolling, which moves the axis itself while the drag goes on.
        m_dragAxisMinimum = xMinimum();
        m_dragAxisMaximum = xMaximum();
    }
    QWidget::mousePressEvent(event);
}

void StripChart::mouseMoveEvent(QMouseEvent *event)
{
    const double x = event->position().x();
    // buttons() tells which buttons are held; button() names none in a move event.
    if (m_mode == Mode::Cursor && (event->buttons() & Qt::LeftButton)) moveCursorToX(qRound(x));
    if (m_dragFrom) {
        m_dragTo = x;
        if (m_mode == Mode::Scroll) {
            // Measured against the axis at the press, so the drag never drifts.
            const QRect area = plotArea();
            if (area.width() > 0) {
                // Dragging 30 pixels to the right on a plot 300 wide gives minus a tenth of the
                // span, so earlier times come in and the curve follows the mouse.
                const double delta = (*m_dragFrom - x) / area.width() * (m_dragAxisMaximum - m_dragAxisMinimum);
                setXRange(m_dragAxisMinimum + delta, m_dragAxisMaximum + delta);
            }
        } else {
            // Only a zoom drag gets here, as setMode() ends any drag; the axis stays put and just
            // the box is redrawn.
            changed();
        }
    }
    QWidget::mouseMoveEvent(event);
}

void StripChart::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragFrom && m_mode == Mode::Zoom && event->button() == Qt::RightButton) {
        const double from = std::min(*m_dragFrom, event->position().x());
        const double to = std::max(*m_dragFrom, event->position().x());
        // Ended before the width is tested, so the box vanishes after a mere click as well.
        m_dragFrom.reset();
        // A click or a twitch is no box.
        if (to - from >= 3) {
            // Both ends are converted before setXRange() is called, since timeAtX() depends on the
            // axis being replaced.
            const double minimum = timeAtX(from);
            const double maximum = timeAtX(to);
            if (std::isfinite(minimum) && std::isfinite(maximum)) setXRange(minimum, maximum);
        }
        changed();
    } else if (m_mode == Mode::Scroll && event->button() == Qt::LeftButton) {
        m_dragFrom.reset();
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace pemtra::platform
