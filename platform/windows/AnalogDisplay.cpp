#include "platform/windows/AnalogDisplay.h"

#include "platform/windows/ColourNumbers.h"

#include <QPainter>

#include <algorithm>

namespace pemtra::platform {

AnalogDisplay::AnalogDisplay(QWidget *parent) : QWidget(parent) { coverWhenOpaque(); }

// An opaque background covers all of the display: what lies behind it is not drawn first.
void AnalogDisplay::coverWhenOpaque() { setAttribute(Qt::WA_OpaquePaintEvent, m_background.alpha() == 255); }

void AnalogDisplay::setText(const QString &text)
{
    if (m_text == text) return;
    m_text = text;
    update();
}

void AnalogDisplay::setUnitsText(const QString &units)
{
    if (m_units == units) return;
    m_units = units;
    update();
}

void AnalogDisplay::setBackgroundColour(const QColor &colour)
{
    if (m_background == colour) return;
    m_background = colour;
    coverWhenOpaque();
    update();
}

void AnalogDisplay::setDigitColour(const QColor &colour)
{
    if (m_digits == colour) return;
    m_digits = colour;
    update();
}

QColor AnalogDisplay::textColour() const
{
    return ReadableTextColour(m_background, isEnabled() ? m_digits : QColor(Qt::gray));
}

QSize AnalogDisplay::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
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
