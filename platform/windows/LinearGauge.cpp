/*
 * Draws an upright scale with its labels, colour bands, maximum marker and pointer. layoutScale
 * does the measuring: it finds the label font and boxes, the top and bottom of the scale and the x
 * where the marks end. Painting and the label queries both go through it, so what they report is
 * what is drawn. The layout is not stored but computed from the present size, font and range at
 * each call.
 */
#include "platform/windows/LinearGauge.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace pemtra::platform {

namespace {

constexpr int kLinearGaugeLabelSteps = 5;
// Must be a multiple of the label steps: 10 over 5 labels every second mark.
constexpr int kLinearGaugeMarkSteps = 10;

} // namespace

LinearGauge::LinearGauge(QWidget *parent) : ScaleGauge(parent) {}

QStringList LinearGauge::scaleLabels() const
{
    return EvenScaleMarks(minimum(), maximum(), kLinearGaugeLabelSteps, labelDecimals());
}

QSize LinearGauge::sizeHint() const { return {90, 200}; }

// Tries all six labels from the largest font size downwards, then the two ends alone in the same
// way, and returns the first layout that fits. If none does, the layout has no labels but still
// gives the scale its place.
LinearGauge::ScaleLayout LinearGauge::layoutScale() const
{
    const double captionTop = height() - QFontMetricsF(font()).height() - 2;
    const QStringList marks = scaleLabels();
    // Without numbers the scale keeps the room of one line of the widget's font.
    const auto frame = [&](const QFont &labelFont) {
        ScaleLayout layout;
        layout.font = labelFont;
        const double textHeight = QFontMetricsF(labelFont).height();
        // Labels are centred on their marks, so half a line must fit beyond each end: a text
        // height of 14 puts the top at 9.
        layout.top = textHeight / 2 + 2;
        layout.bottom = captionTop - textHeight / 2 - 2;
        return layout;
    };
    // These indexes must run from 0 to kLinearGaugeLabelSteps.
    const QList<int> all{0, 1, 2, 3, 4, 5};
    const QList<int> ends{0, kLinearGaugeLabelSteps};
    for (const QList<int> &shown : {all, ends}) {
        for (int pixels = GaugeLabelStartPixelSize(font()); pixels >= GaugeLabelMinimumPixelSize; --pixels) {
            ScaleLayout layout = frame(GaugeLabelFont(font(), pixels));
            const QFontMetricsF metrics(layout.font);
            double labelWidth = 0;
            // value() gives an empty text for a missing index, so an empty list gets as far as the
            // test below, which rejects it.
            for (int step : shown) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(marks.value(step)));
            // The 12 pixels are 4 left of the widest label and 8 between the labels and the end of
            // the marks. At a width of 90 the limit is 54, which leaves labels up to 42 wide.
            layout.markRight = labelWidth + 12;
            // The band and the pointer need the rest of the width.
            if (marks.isEmpty() || layout.markRight > width() * 0.6 || layout.bottom - layout.top < 4) continue;
            const double span = layout.bottom - layout.top;
            bool fits = true;
            for (int step : shown) {
                const double y = layout.bottom - span * step / kLinearGaugeLabelSteps;
                const QRectF box(layout.markRight - 8 - metrics.horizontalAdvance(marks[step]), y - metrics.height() / 2,
                                 metrics.horizontalAdvance(marks[step]), metrics.height());
                // Labels are placed from the bottom up, so the nearest neighbour is the one placed
                // last and comparing with it is enough.
                if (!layout.labels.isEmpty() && GaugeLabelsCollide(box, layout.labels.last().box)) fits = false;
                layout.labels.append({marks[step], box});
            }
            if (fits) return layout;
        }
    }
    ScaleLayout none = frame(font());
    none.markRight = std::min(width() * 0.6, 12.0);
    return none;
}

QList<GaugeTickLabel> LinearGauge::tickLabels() const { return layoutScale().labels; }

QFont LinearGauge::tickLabelFont() const { return layoutScale().font; }

void LinearGauge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::darkGray);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const QFontMetrics metrics = painter.fontMetrics();
    const int textHeight = metrics.height();
    const QRect captionBox(0, height() - textHeight - 2, width(), textHeight);
    if (!caption().isEmpty()) {
        painter.setPen(Qt::black);
        painter.drawText(captionBox, Qt::AlignCenter, caption());
    }
    const ScaleLayout layout = layoutScale();
    const double top = layout.top;
    const double bottom = layout.bottom;
    // Frame and caption are already painted, so they remain when there is no scale to draw.
    if (!hasRange() || bottom - top < 4) return;
    // Pixels count downwards: with top 9 and bottom 169, a fraction of 0.25 lies at 129.
    const auto yOf = [&](double fraction) { return bottom - fraction * (bottom - top); };

    const double markRight = layout.markRight;
    const double bandLeft = markRight + 2;
    const double bandWidth = std::max(3.0, width() * 0.1);

    for (const GaugeBand &band : bands())
        painter.fillRect(QRectF(bandLeft, yOf(band.to), bandWidth, yOf(band.from) - yOf(band.to)), band.colour);

    painter.setPen(Qt::black);
    for (int mark = 0; mark <= kLinearGaugeMarkSteps; ++mark) {
        const double y = yOf(static_cast<double>(mark) / kLinearGaugeMarkSteps);
        const bool labelled = mark % (kLinearGaugeMarkSteps / kLinearGaugeLabelSteps) == 0;
        painter.drawLine(QPointF(markRight - (labelled ? 6 : 3), y), QPointF(markRight, y));
    }
    // The boxes were measured in this font; another one could overrun them.
    painter.setFont(layout.font);
    for (const GaugeTickLabel &label : layout.labels)
        painter.drawText(label.box, Qt::AlignRight | Qt::AlignVCenter, label.text);

    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double pointerLeft = bandLeft + bandWidth + 1;
    const double pointerSize = std::max(3.0, bandWidth * 0.8);
    // The maximum indicator: a small red triangle against the band.
    {
        const double y = yOf(scaleFraction(maximumIndicator()));
        const QPointF marker[3] = {{pointerLeft, y}, {pointerLeft + pointerSize * 0.7, y - pointerSize * 0.35},
                                   {pointerLeft + pointerSize * 0.7, y + pointerSize * 0.35}};
        painter.setBrush(Qt::red);
        painter.drawPolygon(marker, 3);
    }
    // The pointer, beside the marker.
    const double y = yOf(scaleFraction(value()));
    // The marker is 0.7 of the pointer size wide and the pointer starts at 0.8, so both stay
    // visible at the same height.
    const double left = pointerLeft + pointerSize * 0.8;
    const QPointF pointer[3] = {{left, y}, {left + pointerSize, y - pointerSize / 2}, {left + pointerSize, y + pointerSize / 2}};
    painter.setBrush(isEnabled() ? Qt::black : Qt::gray);
    painter.drawPolygon(pointer, 3);
}

} // namespace pemtra::platform
