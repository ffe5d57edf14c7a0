/*
 * Paints one line of text on a filled background. Each setter stores its value and calls update(),
 * which queues a repaint instead of painting at once.
 */
#include "platform/windows/AnalogDisplay.h"

#include "platform/windows/ColourNumbers.h"

#include <QPainter>

#include <algorithm>

namespace pemtra::platform {

AnalogDisplay::AnalogDisplay(QWidget *parent) : QWidget(parent) {}

void AnalogDisplay::setText(const QString &text)
{
    m_text = text;
    update();
}

void AnalogDisplay::setUnitsText(const QString &units)
{
    m_units = units;
    update();
}

void AnalogDisplay::setBackgroundColour(const QColor &colour)
{
    m_background = colour;
    update();
}

void AnalogDisplay::setDigitColour(const QColor &colour)
{
    m_digits = colour;
    update();
}

QColor AnalogDisplay::textColour() const
{
    // Disabled, the display asks for grey instead; on the default black background grey passes the
    // contrast check and is kept.
    return ReadableTextColour(m_background, isEnabled() ? m_digits : QColor(Qt::gray));
}

QSize AnalogDisplay::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // The 10 extra pixels cover the side margins of 3 and 4 that paintEvent leaves.
    return {std::max(60, metrics.horizontalAdvance(shownText()) + 10), metrics.height() + 6};
}

void AnalogDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_background);
    painter.setPen(textColour());
    painter.drawText(rect().adjusted(3, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, shownText());
}

} // namespace pemtra::platform
