#include "platform/windows/AngularGauge.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemtra::platform {

namespace {

// The scale runs clockwise from 225 degrees (lower left) to -45 (lower right).
constexpr double kGaugeStartDegrees = 225.0;
constexpr double kGaugeSweepDegrees = 270.0;

double GaugeAngleRadians(double fraction)
{
    return (kGaugeStartDegrees - fraction * kGaugeSweepDegrees) * std::numbers::pi / 180.0;
}

} // namespace

AngularGauge::AngularGauge(QWidget *parent) : ScaleGauge(parent) {}

QSize AngularGauge::sizeHint() const { return {150, 150}; }

void AngularGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(width(), height()) - 4.0;
    if (side < 8) return;
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = side / 2;

    painter.setPen(QPen(Qt::darkGray, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, radius, radius);

    if (!caption().isEmpty()) {
        painter.setPen(Qt::black);
        const QRectF below(centre.x() - radius, centre.y() + radius * 0.3, 2 * radius, radius * 0.35);
        painter.drawText(below, Qt::AlignCenter, caption());
    }
    if (!hasRange()) return;

    // Sections as a band inside the rim.
    const double bandWidth = std::max(2.0, radius * 0.12);
    const double arcRadius = radius * 0.85 - bandWidth / 2;
    const QRectF arcBox(centre.x() - arcRadius, centre.y() - arcRadius, 2 * arcRadius, 2 * arcRadius);
    for (const GaugeBand &band : bands()) {
        QPainterPath arc;
        const double startDegrees = kGaugeStartDegrees - band.from * kGaugeSweepDegrees;
        arc.arcMoveTo(arcBox, startDegrees);
        arc.arcTo(arcBox, startDegrees, -(band.to - band.from) * kGaugeSweepDegrees);
        painter.strokePath(arc, QPen(band.colour, bandWidth, Qt::SolidLine, Qt::FlatCap));
    }

    // Ticks at every tenth of the scale.
    painter.setPen(QPen(Qt::black, 1));
    for (int tick = 0; tick <= 10; ++tick) {
        const double angle = GaugeAngleRadians(tick / 10.0);
        const QPointF direction(std::cos(angle), -std::sin(angle));
        painter.drawLine(centre + direction * radius * 0.92, centre + direction * radius * (tick % 5 ? 0.82 : 0.75));
    }

    // The maximum indicator: a small red triangle at the rim.
    {
        const double angle = GaugeAngleRadians(scaleFraction(maximumIndicator()));
        const QPointF direction(std::cos(angle), -std::sin(angle));
        const QPointF across(-direction.y(), direction.x());
        const QPointF tip = centre + direction * radius * 0.78;
        const QPointF base = centre + direction * radius * 0.95;
        const QPointF marker[3] = {tip, base + across * radius * 0.05, base - across * radius * 0.05};
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawPolygon(marker, 3);
    }

    // The needle and its hub.
    const double angle = GaugeAngleRadians(scaleFraction(value()));
    const QPointF direction(std::cos(angle), -std::sin(angle));
    painter.setPen(QPen(Qt::black, std::max(1.5, radius * 0.03), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre + direction * radius * 0.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, radius * 0.06, radius * 0.06);
}

} // namespace pemtra::platform
