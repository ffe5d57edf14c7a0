/*
 * Shows a text as a row of seven-segment digits on black. The setters store a new digit count,
 * text or colour and ask for a repaint only if it differs from the present one. paintEvent has
 * SevenSegmentCells turn the text into one cell per digit, then draws each cell's bars and point,
 * lit or dim.
 */
#include "platform/windows/SevenSegmentDisplay.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace pemtra::platform {

namespace {

// Segment bits a (top) to g (middle), clockwise from the top as usual.
enum : unsigned { SegA = 1, SegB = 2, SegC = 4, SegD = 8, SegE = 16, SegF = 32, SegG = 64 };

// Characters other than digits and the minus sign give 0, a cell with no bar lit.
unsigned SevenSegmentPattern(QChar c)
{
    static const unsigned digits[10] = {
        SegA | SegB | SegC | SegD | SegE | SegF,         SegB | SegC,
        SegA | SegB | SegD | SegE | SegG,                SegA | SegB | SegC | SegD | SegG,
        SegB | SegC | SegF | SegG,                       SegA | SegC | SegD | SegF | SegG,
        SegA | SegC | SegD | SegE | SegF | SegG,         SegA | SegB | SegC,
        SegA | SegB | SegC | SegD | SegE | SegF | SegG,  SegA | SegB | SegC | SegD | SegF | SegG,
    };
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) return digits[c.unicode() - '0'];
    if (c == QLatin1Char('-')) return SegG;
    return 0;
}

struct SevenSegmentCell {
    unsigned segments = 0;
    bool point = false;
};

// Points share the cell of the character before them, and the text is set to the right: "-12.5"
// fills four cells, gets two blank ones before it for a count of 6, and loses its "-" for 3. The
// count must not be negative.
std::vector<SevenSegmentCell> SevenSegmentCells(const QString &text, int count)
{
    std::vector<SevenSegmentCell> cells;
    for (const QChar c : text) {
        if (c == QLatin1Char('.')) {
            // A leading point still needs a cell to sit in.
            if (cells.empty() || cells.back().point) cells.push_back({});
            cells.back().point = true;
        } else {
            cells.push_back({SevenSegmentPattern(c), false});
        }
    }
    std::vector<SevenSegmentCell> shown(static_cast<size_t>(count));
    const size_t n = std::min(cells.size(), shown.size());
    std::copy(cells.end() - static_cast<std::ptrdiff_t>(n), cells.end(), shown.end() - static_cast<std::ptrdiff_t>(n));
    return shown;
}

} // namespace

SevenSegmentDisplay::SevenSegmentDisplay(QWidget *parent) : QWidget(parent)
{
    // It covers all of itself: what lies behind it is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SevenSegmentDisplay::setDigitCount(int count)
{
    count = std::max(0, count);
    if (m_digits == count) return;
    m_digits = count;
    update();
}

void SevenSegmentDisplay::setText(const QString &text)
{
    if (m_text == text) return;
    m_text = text;
    update();
}

void SevenSegmentDisplay::setSegmentColour(const QColor &colour)
{
    if (m_colour == colour) return;
    m_colour = colour;
    update();
}

// Six digits ask for 6 * 20 + 8 = 128 pixels; with none, room for one is kept.
QSize SevenSegmentDisplay::sizeHint() const { return {std::max(1, m_digits) * 20 + 8, 36}; }

void SevenSegmentDisplay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Comes before the early return: the widget is declared opaque, so it must fill its area even
    // when too small for digits.
    painter.fillRect(rect(), Qt::black);
    if (m_digits <= 0 || width() < 8 || height() < 8) return;
    painter.setRenderHint(QPainter::Antialiasing);

    const double cellWidth = (width() - 4.0) / m_digits;
    const double digitHeight = height() - 8.0;
    // The narrower of two limits: with cells 20 wide and a height of 36 it is min(14, 15.4) = 14,
    // and bars are 14 / 6, about 2.3, thick.
    const double digitWidth = std::min(cellWidth * 0.7, digitHeight * 0.55);
    const double thick = std::max(1.0, digitWidth / 6);
    const double half = digitHeight / 2;
    const QColor dark = m_colour.darker(500);

    const std::vector<SevenSegmentCell> cells = SevenSegmentCells(m_text, m_digits);
    for (int i = 0; i < m_digits; ++i) {
        const SevenSegmentCell &cell = cells[static_cast<size_t>(i)];
        // About a third of the spare width goes to the left, the rest to the right, where the
        // point sits.
        const double x = 2 + i * cellWidth + (cellWidth - digitWidth) * 0.35;
        const double y = 4;
        const QRectF bars[7] = {
            {x + thick, y, digitWidth - 2 * thick, thick},                                   // a
            {x + digitWidth - thick, y + thick, thick, half - 1.5 * thick},                  // b
            {x + digitWidth - thick, y + half + thick / 2, thick, half - 1.5 * thick},       // c
            {x + thick, y + digitHeight - thick, digitWidth - 2 * thick, thick},             // d
            {x, y + half + thick / 2, thick, half - 1.5 * thick},                            // e
            {x, y + thick, thick, half - 1.5 * thick},                                       // f
            {x + thick, y + half - thick / 2, digitWidth - 2 * thick, thick},                // g
        };
        // Bar s belongs to bit s of the pattern, so the order of bars must match SegA to SegG.
        // Unlit bars are drawn too, in the dark shade.
        for (int s = 0; s < 7; ++s)
            painter.fillRect(bars[s], (cell.segments & (1u << s)) ? m_colour : dark);
        painter.setPen(Qt::NoPen);
        painter.setBrush(cell.point ? m_colour : dark);
        painter.drawEllipse(QRectF(x + digitWidth + thick * 0.5, y + digitHeight - thick, thick, thick));
    }
}

} // namespace pemtra::platform
