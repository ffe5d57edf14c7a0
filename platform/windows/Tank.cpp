#include "platform/windows/Tank.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pemtra::platform {

namespace {

constexpr int kTankLevelMarks = 10;
const QColor kTankLiquid(30, 110, 220);

QRectF TankBody(const QRect &widget) { return QRectF(widget).adjusted(3, 3, -3, -3); }

double TankCornerRadius(const QRectF &body) { return std::min(body.width(), body.height()) * 0.12; }

} // namespace

Tank::Tank(QWidget *parent) : ScaleGauge(parent) {}

QRegion Tank::movingPart(MovingPart part) const
{
    if (part != MovingPart::Value) return {};
    const QRectF body = TankBody(rect());
    if (body.width() < 4 || body.height() < 4) return {};
    // The rows between the liquid's surface and a line just above the
    // rounded bottom: before and after a move these take in every row
    // between the two surfaces, and while both lie above that line, none of
    // the rounded corners. The columns under the outline's line at the sides
    // never change.
    const double surface = body.bottom() - body.height() * fillLevel();
    const double line = body.bottom() - TankCornerRadius(body) - 3;
    const QRectF rows(body.left() + 1, std::min(surface, line), body.width() - 2, std::abs(surface - line));
    return rows.toAlignedRect().adjusted(0, -1, 0, 1);
}

QRegion Tank::coveredArea() const
{
    const QRectF body = TankBody(rect());
    if (body.width() < 4 || body.height() < 4) return {};
    // Whole pixels inside the inner edge of the outline's line, clear of the
    // rounded corners.
    const double radius = TankCornerRadius(body);
    const QRectF inside = body.adjusted(1, 1, -1, -1);
    return QRegion(GaugePixelsInside(inside.adjusted(radius, 0, -radius, 0))) |
           QRegion(GaugePixelsInside(inside.adjusted(0, radius, 0, -radius)));
}

QSize Tank::sizeHint() const { return {80, 160}; }

void Tank::paintGauge(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = TankBody(rect());
    if (body.width() < 4 || body.height() < 4) return;
    const double radius = TankCornerRadius(body);

    QPainterPath outline;
    outline.addRoundedRect(body, radius, radius);
    painter.fillPath(outline, QColor(235, 235, 235));
    const double level = body.height() * fillLevel();
    if (level > 0) {
        painter.save();
        painter.setClipPath(outline);
        painter.fillRect(QRectF(body.left(), body.bottom() - level, body.width(), level), kTankLiquid);
        painter.restore();
    }

    painter.setPen(QPen(Qt::black, 1));
    for (int mark = 1; mark < kTankLevelMarks; ++mark) {
        const double y = body.bottom() - body.height() * mark / kTankLevelMarks;
        painter.drawLine(QPointF(body.left(), y), QPointF(body.left() + body.width() * (mark % 5 ? 0.12 : 0.25), y));
    }
    painter.setPen(QPen(Qt::darkGray, 2));
    painter.drawPath(outline);
}

} // namespace pemtra::platform
