/*
 * Draws the static front of the keypad: housing, display window and lamp captions, all at fixed
 * pixel positions. DisplayArea and LampSpot hand out the same coordinates the painting uses, so
 * controls placed by them line up with the picture.
 */
#include "operation/windows/OperatorFront.h"

#include <QPainter>
#include <array>

namespace pemtra {

namespace {

constexpr int FrontWidth = 380;
constexpr int FrontHeight = 210;
constexpr int LampRow = 150;

struct LampCaption {
    int x;
    const char *text;
    // Second caption line, or null when the lamp has one line only.
    const char *below;
};

constexpr std::array<LampCaption, 5> LampCaptions{{
    {40, "FWD", nullptr}, {100, "REV", nullptr}, {160, "SEQ", nullptr}, {220, "REF", "(AUTO)"}, {300, "ALARM", nullptr}}};

} // namespace

OperatorFront::OperatorFront(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Image4"));
    setFixedSize(FrontWidth, FrontHeight);
}

QRect OperatorFront::DisplayArea() { return {20, 16, FrontWidth - 40, 112}; }

QPoint OperatorFront::LampSpot(int lamp)
{
    // at() throws for a lamp outside 0 to 4; a negative number becomes a huge index and throws
    // too.
    return {LampCaptions.at(static_cast<size_t>(lamp)).x, LampRow};
}

QSize OperatorFront::sizeHint() const { return {FrontWidth, FrontHeight}; }

void OperatorFront::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 40), 2));
    painter.setBrush(QColor(70, 74, 80));
    // Drawn 1 pixel inside the edge so the 2 pixel pen is not cut off.
    painter.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 12, 12);

    // The display window: dark glass with a light rim.
    painter.setPen(QPen(QColor(190, 190, 190), 2));
    painter.setBrush(QColor(20, 40, 30));
    painter.drawRoundedRect(DisplayArea().adjusted(-4, -4, 4, 4), 6, 6);

    QFont captionFont = font();
    captionFont.setPointSizeF(captionFont.pointSizeF() * 0.85);
    captionFont.setBold(true);
    painter.setFont(captionFont);
    painter.setPen(Qt::white);
    for (const LampCaption &lamp : LampCaptions) {
        // The caption centres under a lamp whose left edge is at x: for FWD the box runs from 18
        // to 78, centre 48, which is 40 plus half of LampSize.
        const QRect under(lamp.x - 22, LampRow + LampSize + 2, 60, 16);
        painter.drawText(under, Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(lamp.text));
        if (lamp.below)
            painter.drawText(under.translated(0, 14), Qt::AlignHCenter | Qt::AlignTop, QString::fromLatin1(lamp.below));
    }
}

} // namespace pemtra
