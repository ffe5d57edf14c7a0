#include "platform/windows/ScaleGauge.h"

#include <QFontInfo>

#include <algorithm>
#include <cmath>

namespace pemtra::platform {

bool GaugeHasRange(double minimum, double maximum)
{
    const double width = maximum - minimum;
    return std::isfinite(width) && width > 0;
}

double GaugeFraction(double minimum, double maximum, double position)
{
    if (!GaugeHasRange(minimum, maximum) || std::isnan(position)) return 0;
    return std::clamp((position - minimum) / (maximum - minimum), 0.0, 1.0);
}

QList<GaugeBand> GaugeBands(double minimum, double maximum, const QList<GaugeSection> &sections)
{
    QList<GaugeBand> bands;
    if (!GaugeHasRange(minimum, maximum)) return bands;
    double from = 0;
    for (const GaugeSection &section : sections) {
        const double to = std::max(from, GaugeFraction(minimum, maximum, section.end));
        if (to > from) bands.append({from, to, section.colour});
        from = to;
    }
    return bands;
}

QString ScaleMarkText(double value, int decimals)
{
    QString text = QString::number(value, 'f', std::clamp(decimals, 0, 10));
    // A small negative value rounds to "-0" or "-0.00".
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).toDouble() == 0) text.remove(0, 1);
    return text;
}

QStringList EvenScaleMarks(double minimum, double maximum, int steps, int decimals)
{
    QStringList marks;
    if (!GaugeHasRange(minimum, maximum) || steps <= 0) return marks;
    for (int step = 0; step <= steps; ++step) marks.append(ScaleMarkText(minimum + (maximum - minimum) * step / steps, decimals));
    return marks;
}

// A little air between numbers, so neighbours read apart.
bool GaugeLabelsCollide(const QRectF &a, const QRectF &b) { return a.adjusted(-3, -1, 3, 1).intersects(b); }

QFont GaugeLabelFont(const QFont &widgetFont, int pixelSize)
{
    QFont font = widgetFont;
    font.setPixelSize(std::max(1, pixelSize));
    return font;
}

int GaugeLabelStartPixelSize(const QFont &widgetFont) { return std::max(GaugeLabelMinimumPixelSize, QFontInfo(widgetFont).pixelSize()); }

ScaleGauge::ScaleGauge(QWidget *parent) : QWidget(parent) {}

void ScaleGauge::setRange(double minimum, double maximum)
{
    m_minimum = minimum;
    m_maximum = maximum;
    update();
}

void ScaleGauge::setValue(double value)
{
    m_value = value;
    // Comparisons with NaN are false: a NaN value leaves the indicators.
    if (value > m_maximumIndicator) m_maximumIndicator = value;
    if (value < m_minimumIndicator) m_minimumIndicator = value;
    update();
}

void ScaleGauge::setSections(const QList<GaugeSection> &sections)
{
    m_sections = sections;
    update();
}

void ScaleGauge::setMaximumIndicator(double position)
{
    m_maximumIndicator = position;
    update();
}

void ScaleGauge::resetMaximumIndicator() { setMaximumIndicator(m_value); }

void ScaleGauge::setMinimumIndicator(double position) { m_minimumIndicator = position; }

void ScaleGauge::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void ScaleGauge::setLabelDecimals(int decimals)
{
    m_labelDecimals = std::max(0, decimals);
    update();
}

} // namespace pemtra::platform
