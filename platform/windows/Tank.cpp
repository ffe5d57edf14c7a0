#include "platform/windows/Tank.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace pemtra::platform {

namespace {

constexpr int kTankLevelMarks = 10;
const QColor kTankLiquid(30, 110, 220);

} // namespace

Tank::Tank(QWidget *parent) : ScaleGauge(parent) {}

QSize Tank::sizeHint() const { return {80, 160}; }

void Tank::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(3, 3, -3, -3);
    if (body.width() < 4 || body.height() < 4) return;
    const double radius = std::min(body.width(), body.height()) * 0.12;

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
