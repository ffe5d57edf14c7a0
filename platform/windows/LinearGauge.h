#pragma once
// An upright gauge: a scale from the minimum (bottom) to the maximum (top)
// with marks labelled at every fifth of the range, the sections as a band
// beside it, a pointer at the value and a marker at the maximum indicator,
// with the caption (the unit text) below. A range that cannot be drawn shows
// the frame and the caption only.

#include "platform/windows/ScaleGauge.h"

namespace pemtra::platform {

class LinearGauge : public ScaleGauge {
public:
    explicit LinearGauge(QWidget *parent = nullptr);

    // The numbers of the scale, from the minimum up.
    QStringList scaleLabels() const;
    // Those numbers as drawn at the present size: whole inside the gauge and
    // clear of each other, in the largest font up to the widget's own in
    // which they all fit; when not all fit even in the smallest, the two ends
    // alone; none when not even those do.
    QList<GaugeTickLabel> tickLabels() const;
    QFont tickLabelFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct ScaleLayout {
        QFont font;
        QList<GaugeTickLabel> labels;
        double top = 0;
        double bottom = 0;
        double markRight = 0;
    };
    ScaleLayout layoutScale() const;
};

} // namespace pemtra::platform
