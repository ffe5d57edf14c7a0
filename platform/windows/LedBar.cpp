/*
 * Paints a row of segments from a count, a maximum, a value and a list of colour sections. The
 * setters store and request a repaint; how many segments are lit and in which colour is worked out
 * anew at each paint.
 */
#include "platform/windows/LedBar.h"

#include <QPainter>

#include <algorithm>

namespace pemtra::platform {

LedBar::LedBar(QWidget *parent) : QWidget(parent)
{
    // It covers all of itself: what lies behind it is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LedBar::setSegmentCount(int count)
{
    count = std::max(0, count);
    if (m_segments == count) return;
    m_segments = count;
    update();
}

void LedBar::setMaximum(int maximum)
{
    if (m_maximum == maximum) return;
    m_maximum = maximum;
    update();
}

void LedBar::setValue(int value)
{
    if (m_value == value) return;
    m_value = value;
    update();
}

void LedBar::setSections(const QList<LedBarSection> &sections)
{
    if (m_sections == sections) return;
    m_sections = sections;
    update();
}

// The first section reaching the segment wins, so sections belong in rising order: with ends 12,
// 16 and 20, segment 13 takes the second colour.
QColor LedBar::segmentColour(int segment) const
{
    for (const LedBarSection &section : m_sections)
        if (segment <= section.lastSegment) return section.colour;
    return m_sections.isEmpty() ? QColor(0, 255, 0) : m_sections.last().colour;
}

int LedBar::litSegments() const
{
    if (m_maximum <= 0 || m_segments <= 0) return 0;
    const int value = std::clamp(m_value, 0, m_maximum);
    // Rounds down, so the last segment lights only at the full maximum: with 20 segments and a
    // maximum of 100, 37 lights 7 and 99 lights 19. The wider type keeps the product from
    // overflowing.
    return static_cast<int>(static_cast<long long>(value) * m_segments / m_maximum);
}

QSize LedBar::sizeHint() const { return {std::max(1, m_segments) * 5, 12}; }

void LedBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Must come before any return, since Qt does not clear an opaque widget.
    painter.fillRect(rect(), Qt::black);
    if (m_segments <= 0) return;
    const int lit = litSegments();
    const double width = static_cast<double>(this->width()) / m_segments;
    for (int segment = 1; segment <= m_segments; ++segment) {
        QColor colour = segmentColour(segment);
        if (segment > lit) colour = colour.darker(400);
        painter.fillRect(QRectF((segment - 1) * width + 1, 1, width - 2, height() - 2), colour);
    }
}

} // namespace pemtra::platform
