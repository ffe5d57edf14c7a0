#include "platform/windows/LinearGauge.h"

#include <QPainter>

#include <algorithm>

namespace pemtra::platform {

namespace {

constexpr int kLinearGaugeLabelSteps = 5;
constexpr int kLinearGaugeMarkSteps = 10;

} // namespace

LinearGauge::LinearGauge(QWidget *parent) : ScaleGauge(parent) {}

void LinearGauge::setLabelDecimals(int decimals)
{
    m_labelDecimals = std::max(0, decimals);
    update();
}

QStringList LinearGauge::scaleLabels() const
{
    return EvenScaleMarks(minimum(), maximum(), kLinearGaugeLabelSteps, m_labelDecimals);
}

QSize LinearGauge::sizeHint() const { return {90, 200}; }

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
    // The scale runs between half a label height from the top and the caption.
    const double top = textHeight / 2.0 + 2;
    const double bottom = captionBox.top() - textHeight / 2.0 - 2;
    if (!hasRange() || bottom - top < 4) return;
    const auto yOf = [&](double fraction) { return bottom - fraction * (bottom - top); };

    const QStringList labels = scaleLabels();
    int labelWidth = 0;
    for (const QString &label : labels) labelWidth = std::max(labelWidth, metrics.horizontalAdvance(label));
    const double markRight = std::min(width() * 0.6, labelWidth + 12.0);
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
    for (int step = 0; step < labels.size(); ++step) {
        const double y = yOf(static_cast<double>(step) / kLinearGaugeLabelSteps);
        painter.drawText(QRectF(0, y - textHeight / 2.0, markRight - 8, textHeight), Qt::AlignRight | Qt::AlignVCenter,
                         labels[step]);
    }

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
    const double left = pointerLeft + pointerSize * 0.8;
    const QPointF pointer[3] = {{left, y}, {left + pointerSize, y - pointerSize / 2}, {left + pointerSize, y + pointerSize / 2}};
    painter.setBrush(isEnabled() ? Qt::black : Qt::gray);
    painter.drawPolygon(pointer, 3);
}

} // namespace pemtra::platform
