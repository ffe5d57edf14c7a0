/*
 * Draws a round dial on which a scale position is a fraction, 0 at the lower left and 1 at the
 * lower right, turned into a direction by GaugeDirection and multiplied by a share of the radius.
 * The geometry is worked out from the widget's present size on each call, so no layout is kept
 * between paints. layoutLabels alone chooses the font and boxes of the numbers; painting and the
 * public queries both go through it and therefore agree.
 */
#include "platform/windows/AngularGauge.h"

#include <QFontMetricsF>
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
// Must stay a multiple of kGaugeLabelSteps: paintEvent divides the two, 10 / 5 = 2, to make every
// second tick a long one.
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

// Widget y grows downwards, so the sine is negated. Fraction 0.5 gives 225 - 135 = 90 degrees and
// the direction (0, -1), straight up.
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
    // Taking 4 pixels off the shorter side leaves 2 at each edge, enough for the outer half of the
    // rim's pen.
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
    // Half the box's extent along the ray and across it, from its half width and half height
    // projected on both directions. Straight up, along is half the height and across half the
    // width.
    const double along = std::abs(d.x()) * size.width() / 2 + std::abs(d.y()) * size.height() / 2;
    const double across = std::abs(d.y()) * size.width() / 2 + std::abs(d.x()) * size.height() / 2;
    const double limit = dial.radius * kLabelLimit;
    // Beyond this point the root below would be taken of a negative number.
    if (across >= limit) return {};
    // Pythagoras keeps the outer corners within the limit. With radius 100 the limit is 71; a 20
    // by 10 box straight up has across 10 and along 5, so its centre lies sqrt(5041 - 100) - 5,
    // about 65.3, from the dial's centre.
    const double distance = std::sqrt(limit * limit - across * across) - along;
    if (distance <= 0) return {};
    QRectF box(QPointF(), size);
    box.moveCenter(dial.centre + d * distance);
    const double hub = dial.radius * kHubClearance;
    if (box.intersects(QRectF(dial.centre - QPointF(hub, hub), QSizeF(2 * hub, 2 * hub)))) return {};
    return box;
}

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
    // The loops below index marks by step, so an empty list has to leave here.
    if (marks.isEmpty() || dial.radius < 8) return {font(), {}};
    const QRectF captionText = captionBox();
    const QList<int> all{0, 1, 2, 3, 4, 5};
    const QList<int> ends{0, kGaugeLabelSteps};
    // All six numbers are tried at each size down to the minimum before the two ends get a turn,
    // so keeping every number outranks keeping a large font.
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
                // Without a caption captionText is a null rectangle, isValid is false and the
                // collision test is skipped.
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

void AngularGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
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
    // Without a range there are no fractions to place, so only the face and the caption appear.
    if (!hasRange()) return;

    // Sections as a band inside the rim.
    const double bandWidth = std::max(2.0, radius * 0.12);
    // A stroke is centred on its path, so half its width comes off the radius. With radius 100 the
    // band is 12 wide and covers 73 to 85, outside the 71 where labels end.
    const double arcRadius = radius * 0.85 - bandWidth / 2;
    const QRectF arcBox(centre.x() - arcRadius, centre.y() - arcRadius, 2 * arcRadius, 2 * arcRadius);
    for (const GaugeBand &band : bands()) {
        QPainterPath arc;
        // Qt counts arc angles anticlockwise, so the clockwise scale needs a negative sweep: a
        // band from 0.5 to 1 starts at 90 degrees and sweeps -135.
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
    // Set only after the caption is drawn, because captionBox measures the caption in the widget's
    // own font.
    painter.setFont(labels.font);
    for (const GaugeTickLabel &label : labels.labels) painter.drawText(label.box, Qt::AlignCenter, label.text);

    // The maximum indicator: a small red triangle at the rim.
    {
        const QPointF direction = GaugeDirection(scaleFraction(maximumIndicator()));
        // The direction turned by a quarter circle, used to spread the triangle's base to both
        // sides of the ray.
        const QPointF across(-direction.y(), direction.x());
        const QPointF tip = centre + direction * radius * 0.78;
        const QPointF base = centre + direction * radius * 0.95;
        const QPointF marker[3] = {tip, base + across * radius * 0.05, base - across * radius * 0.05};
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::red);
        painter.drawPolygon(marker, 3);
    }

    // The needle and its hub.
    const QPointF direction = GaugeDirection(scaleFraction(value()));
    painter.setPen(QPen(Qt::black, std::max(1.5, radius * 0.03), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre, centre + direction * radius * 0.8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(centre, radius * 0.06, radius * 0.06);
}

} // namespace pemtra::platform
