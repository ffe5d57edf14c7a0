/*
 * Draws a round lamp from two stored values, lit state and colour; the setters ask for a repaint
 * only when a value really changes.
 */
#include "platform/windows/Led.h"

#include <QPainter>

#include <algorithm>

namespace pemtra::platform {

Led::Led(QWidget *parent) : QWidget(parent) {}

void Led::setLit(bool lit)
{
    if (m_lit == lit) return;
    m_lit = lit;
    update();
}

void Led::setColour(const QColor &colour)
{
    if (m_colour == colour) return;
    m_colour = colour;
    update();
}

QSize Led::sizeHint() const { return {16, 16}; }

void Led::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height());
    if (side < 2) return;
    // Centred and inset by one pixel so the outline is not cut off: a 16 by 16 widget gets a 14
    // pixel circle at (1, 1).
    const QRectF lamp((width() - side) / 2.0 + 1, (height() - side) / 2.0 + 1, side - 2, side - 2);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(m_lit ? m_colour : m_colour.darker(350));
    painter.drawEllipse(lamp);
}

} // namespace pemtra::platform
