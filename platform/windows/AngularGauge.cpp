#include "platform/windows/AngularGauge.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace pemtra::platform {

namespace {

// The scale runs clockwise from 225 degrees (lower left) to -45 (lower right).
constexpr double kGaugeStartDegrees = 225.0;
constexpr double kGaugeSweepDegrees = 270.0;
constexpr int kGaugeTickSteps = 10;
constexpr int kGaugeLabelSteps = 5;
// Shares of the radius: the band and the ticks lie outside kLabelLimit, the
// hub inside kHubClearance.
constexpr double kLabelLimit = 0.71;
constexpr double kHubClearance = 0.1;

double GaugeAngleRadians(double fraction)
{
    return (kGaugeStartDegrees - fraction * kGaugeSweepDegrees) * std::numbers::pi / 180.0;
}

QPointF GaugeDirection(double fraction)
{
    const double angle = GaugeAngleRadians(fraction);
    return {std::cos(angle), -std::sin(angle)};
}

struct Dial {
    QPointF centre;
    double radius = 0;
};

Dial DialOf(const QWidget &widget)
{
    const double side = std::min(widget.width(), widget.height()) - 4.0;
    return {QPointF(widget.width() / 2.0, widget.height() / 2.0), side / 2};
}

// Below the hub, in the open quarter of the dial between the scale's ends,
// where the numbers of the ends do not reach.
QRectF CaptionArea(const Dial &dial)
{
    return {dial.centre.x() - dial.radius * 0.7, dial.centre.y() + dial.radius * 0.48, 1.4 * dial.radius,
            dial.radius * 0.35};
}

// A label's box at `fraction` of the scale, as far out as its farthest
// corner may go; empty when it does not fit between the hub and the ticks.
QRectF PlaceLabel(const Dial &dial, double fraction, const QSizeF &size)
{
    const QPointF d = GaugeDirection(fraction);
    const double along = std::abs(d.x()) * size.width() / 2 + std::abs(d.y()) * size.height() / 2;
    const double across = std::abs(d.y()) * size.width() / 2 + std::abs(d.x()) * size.height() / 2;
    const double limit = dial.radius * kLabelLimit;
    if (across >= limit) return {};
    const double distance = std::sqrt(limit * limit - across * across) - along;
    if (distance <= 0) return {};
    QRectF box(QPointF(), size);
    box.moveCenter(dial.centre + d * distance);
    const double hub = dial.radius * kHubClearance;
    if (box.intersects(QRectF(dial.centre - QPointF(hub, hub), QSizeF(2 * hub, 2 * hub)))) return {};
    return box;
}

// The maximum indicator's triangle at `fraction` of the scale.
std::array<QPointF, 3> MarkerAt(const Dial &dial, double fraction)
{
    const QPointF direction = GaugeDirection(fraction);
    const QPointF across(-direction.y(), direction.x());
    const QPointF tip = dial.centre + direction * dial.radius * 0.78;
    const QPointF base = dial.centre + direction * dial.radius * 0.95;
    return {tip, base + across * dial.radius * 0.05, base - across * dial.radius * 0.05};
}

double NeedleWidth(const Dial &dial) { return std::max(1.5, dial.radius * 0.03); }

QPointF NeedleTip(const Dial &dial, double fraction) { return dial.centre + GaugeDirection(fraction) * dial.radius * 0.8; }

double HubRadius(const Dial &dial) { return dial.radius * 0.06; }

// The pixels a shape within `box` touches, smoothed edges included.
QRect PixelsAround(const QRectF &box) { return box.toAlignedRect().adjusted(-1, -1, 1, 1); }

} // namespace

AngularGauge::AngularGauge(QWidget *parent) : ScaleGauge(parent) {}

QSize AngularGauge::sizeHint() const { return {150, 150}; }

QRectF AngularGauge::captionBox() const
{
    if (caption().isEmpty()) return {};
    return QFontMetricsF(font()).boundingRect(CaptionArea(DialOf(*this)), Qt::AlignCenter, caption());
}

AngularGauge::LabelLayout AngularGauge::layoutLabels() const
{
    const QStringList marks = EvenScaleMarks(minimum(), maximum(), kGaugeLabelSteps, labelDecimals());
    const Dial dial = DialOf(*this);
    if (marks.isEmpty() || dial.radius < 8) return {font(), {}};
    const QRectF captionText = captionBox();
    const QList<int> all{0, 1, 2, 3, 4, 5};
    const QList<int> ends{0, kGaugeLabelSteps};
    for (const QList<int> &shown : {all, ends}) {
        for (int pixels = GaugeLabelStartPixelSize(font()); pixels >= GaugeLabelMinimumPixelSize; --pixels) {
            const QFont labelFont = GaugeLabelFont(font(), pixels);
            const QFontMetricsF metrics(labelFont);
            QList<GaugeTickLabel> labels;
            bool fits = true;
            for (int step : shown) {
                const QString &text = marks[step];
                const QRectF box = PlaceLabel(dial, static_cast<double>(step) / kGaugeLabelSteps,
                                              QSizeF(metrics.horizontalAdvance(text), metrics.height()));
                fits = !box.isEmpty() && !(captionText.isValid() && GaugeLabelsCollide(box, captionText));
                for (const GaugeTickLabel &placed : labels) fits = fits && !GaugeLabelsCollide(box, placed.box);
                if (!fits) break;
                labels.append({text, box});
            }
            if (fits) return {labelFont, labels};
        }
    }
    return {font(), {}};
}

QList<GaugeTickLabel> AngularGauge::tickLabels() const { return layoutLabels().labels; }

QFont AngularGauge::tickLabelFont() const { return layoutLabels().font; }

void AngularGauge::paintFace(QPainter &painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    const Dial dial = DialOf(*this);
    if (dial.radius * 2 < 8) return;
    const QPointF centre = dial.centre;
    const double radius = dial.radius;

    painter.setPen(QPen(Qt::darkGray, 2));
    painter.setBrush(Qt::white);
    painter.drawEllipse(centre, radius, radius);

    if (!caption().isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(CaptionArea(dial), Qt::AlignCenter, caption());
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

    // Ticks at every tenth of the scale, the numbered ones longer.
    painter.setPen(QPen(Qt::black, 1));
    constexpr int ticksPerLabel = kGaugeTickSteps / kGaugeLabelSteps;
    for (int tick = 0; tick <= kGaugeTickSteps; ++tick) {
        const QPointF direction = GaugeDirection(static_cast<double>(tick) / kGaugeTickSteps);
        painter.drawLine(centre + direction * radius * 0.92,
                         centre + direction * radius * (tick % ticksPerLabel ? 0.82 : 0.75));
    }
    const LabelLayout labels = layoutLabels();
    painter.setFont(labels.font);
    for (const GaugeTickLabel &label : labels.labels) painter.drawText(label.box, Qt::AlignCenter, label.text);
}

void AngularGauge::paintGauge(QPainter &painter)
{
    drawFace(painter);
    const Dial dial = DialOf(*this);
    if (dial.radius * 2 < 8 || !hasRange()) return;
    const QPointF centre = dial.centre;
    painter.setRenderHint(QPainter::Antialiasing);

    // The maximum indicator: a small red triangle at the rim.
    const std::array<QPointF, 3> marker = MarkerAt(dial, scaleFraction(maximumIndicator()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    painter.drawPolygon(marker.data(), 3);

    // The needle and its hub.
    painter.setPen(QPen(Qt::black, NeedleWidth(dial), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, NeedleTip(dial, scaleFraction(value())));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, HubRadius(dial), HubRadius(dial));
}

QRegion AngularGauge::movingPart(MovingPart part) const
{
    const Dial dial = DialOf(*this);
    if (dial.radius * 2 < 8 || !hasRange()) return {};
    if (part == MovingPart::MaximumIndicator) {
        const std::array<QPointF, 3> marker = MarkerAt(dial, scaleFraction(maximumIndicator()));
        // The triangle stays inside a circle a little beyond its outer
        // corners; its box's corners that reach past that circle are left out.
        if (m_markerCircleSize != size()) {
            m_markerCircleSize = size();
            m_markerCircle = GaugePixelsInsideCircle(dial.centre, QLineF(dial.centre, marker[1]).length() + 3.5);
        }
        return QRegion(PixelsAround(QPolygonF(QList<QPointF>(marker.begin(), marker.end())).boundingRect())) &
               m_markerCircle;
    }
    const double halfWidth = NeedleWidth(dial) / 2;
    const double hub = HubRadius(dial);
    const QRectF needle = QRectF(dial.centre, NeedleTip(dial, scaleFraction(value())))
                              .normalized()
                              .adjusted(-halfWidth, -halfWidth, halfWidth, halfWidth)
                              .united(QRectF(dial.centre - QPointF(hub, hub), QSizeF(2 * hub, 2 * hub)));
    return PixelsAround(needle);
}

QRegion AngularGauge::coveredArea() const
{
    // Every paint asks for it.
    if (m_insideSize != size()) {
        m_insideSize = size();
        const Dial dial = DialOf(*this);
        // Whole pixels inside the inner edge of the rim's line.
        m_inside = dial.radius * 2 < 8 ? QRegion() : GaugePixelsInsideCircle(dial.centre, dial.radius - 1);
    }
    return m_inside;
}

// The white of the dial inside its rim.
QRegion AngularGauge::faceOpaqueArea() const { return coveredArea(); }

} // namespace pemtra::platform
