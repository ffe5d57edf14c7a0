#include "platform/windows/SlidingScale.h"

#include "platform/windows/ScaleGauge.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pemtra::platform {

namespace {

constexpr int kSlidingMarksPerLabel = 5;
// Marks in sight at most; the step is the smallest round one that keeps to it.
constexpr double kSlidingMarksInSpan = 50;

// Multiples of the step between low and low + span, as counts of steps; a
// bounded count, so a span too narrow for the value's precision cannot run on.
QList<double> SlidingMarkCounts(double low, double span, double step)
{
    QList<double> counts;
    const double first = std::ceil(low / step);
    for (int i = 0; i <= kSlidingMarksInSpan + 1 && (first + i) * step <= low + span; ++i) counts.append(first + i);
    return counts;
}

} // namespace

SlidingScale::SlidingScale(QWidget *parent) : QWidget(parent)
{
    // It covers all of itself: what lies behind it is not drawn first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SlidingScale::setValue(double value)
{
    if (GaugeSameNumber(m_value, value)) return;
    m_value = value;
    update();
}

void SlidingScale::setSpan(double span)
{
    if (GaugeSameNumber(m_span, span)) return;
    m_span = span;
    update();
}

void SlidingScale::setLabelDecimals(int decimals)
{
    decimals = std::max(0, decimals);
    if (m_labelDecimals == decimals) return;
    m_labelDecimals = decimals;
    update();
}

double SlidingScale::markStep() const
{
    if (!std::isfinite(m_value) || !GaugeHasRange(m_value - m_span / 2, m_value + m_span / 2)) return 0;
    const double least = m_span / kSlidingMarksInSpan;
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (const double factor : {1.0, 2.0, 5.0})
        if (factor * power >= least) return factor * power;
    return 10 * power;
}

QList<ScaleMark> SlidingScale::labelledMarks() const
{
    QList<ScaleMark> marks;
    const double step = markStep() * kSlidingMarksPerLabel;
    if (!(step > 0) || !std::isfinite(step)) return marks;
    for (const double k : SlidingMarkCounts(m_value - m_span / 2, m_span, step))
        marks.append({k * step, ScaleMarkText(k * step, m_labelDecimals)});
    return marks;
}

SlidingScale::LabelLayout SlidingScale::layoutLabels() const
{
    const QList<ScaleMark> marks = labelledMarks();
    if (marks.isEmpty() || height() <= 0) return {font(), {}};
    const double perUnit = height() / m_span;
    const double middle = height() / 2.0;
    const double left = width() * 0.45 + 4;
    const double room = width() - left - 2;
    // Every `stride`-th mark, counted from 0 on the scale so the numbers do not hop as it slides.
    for (const int stride : {1, 2, 4}) {
        for (int pixels = GaugeLabelStartPixelSize(font()); pixels >= GaugeLabelMinimumPixelSize; --pixels) {
            const QFont labelFont = GaugeLabelFont(font(), pixels);
            const QFontMetricsF metrics(labelFont);
            const double gap = markStep() * kSlidingMarksPerLabel * stride * perUnit;
            if (gap < metrics.height() + 1) continue;
            LabelLayout layout{labelFont, {}};
            bool fits = true;
            for (const ScaleMark &mark : marks) {
                const double count = std::round(mark.position / (markStep() * kSlidingMarksPerLabel));
                if (std::fmod(std::abs(count), stride) != 0) continue;
                const double y = middle - (mark.position - m_value) * perUnit;
                const QRectF box(left, y - metrics.height() / 2, metrics.horizontalAdvance(mark.text), metrics.height());
                if (box.width() > room) fits = false;
                // One cut by the edge is out of sight.
                if (box.top() >= 0 && box.bottom() <= height()) layout.labels.append({mark.text, box});
            }
            if (fits) return layout;
        }
    }
    return {font(), {}};
}

QList<GaugeTickLabel> SlidingScale::tickLabels() const { return layoutLabels().labels; }

QFont SlidingScale::tickLabelFont() const { return layoutLabels().font; }

QSize SlidingScale::sizeHint() const { return {80, 200}; }

void SlidingScale::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    painter.setPen(Qt::darkGray);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    const double middle = height() / 2.0;
    const double step = markStep();
    if (step > 0) {
        // Value at the middle, the span over the height, higher values up.
        const double perUnit = height() / m_span;
        const auto yOf = [&](double position) { return middle - (position - m_value) * perUnit; };
        const double markRight = width() * 0.45;
        painter.setPen(isEnabled() ? Qt::black : Qt::gray);
        for (const double k : SlidingMarkCounts(m_value - m_span / 2, m_span, step)) {
            const bool labelled = std::fmod(std::abs(k), kSlidingMarksPerLabel) == 0;
            painter.drawLine(QPointF(markRight - (labelled ? 10 : 5), yOf(k * step)), QPointF(markRight, yOf(k * step)));
        }
        const LabelLayout labels = layoutLabels();
        painter.setFont(labels.font);
        for (const GaugeTickLabel &label : labels.labels)
            painter.drawText(label.box, Qt::AlignLeft | Qt::AlignVCenter, label.text);
    }
    // The fixed pointer across the middle.
    painter.setPen(QPen(Qt::red, 2));
    painter.drawLine(QPointF(2, middle), QPointF(width() - 2, middle));
}

} // namespace pemtra::platform
