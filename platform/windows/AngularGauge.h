#pragma once
// A round dial over three quarters of a circle: the sections as a band
// inside the rim, ticks at every tenth of the range with the numbers of the
// major ones (every fifth) inside them, a needle at the value and a marker at
// the maximum indicator, with the caption (the unit text) below the needle's
// hub.

#include "platform/windows/ScaleGauge.h"

namespace pemtra::platform {

class AngularGauge : public ScaleGauge {
public:
    explicit AngularGauge(QWidget *parent = nullptr);

    QSize sizeHint() const override;

    // The numbers of the major ticks as the gauge draws them at its present
    // size: inside the ticks, clear of the hub, of the caption and of each
    // other, in the largest font up to the widget's own in which they all
    // fit. When not all fit even in the smallest, the two ends alone; none
    // while the range cannot be drawn or the dial has no room.
    QList<GaugeTickLabel> tickLabels() const;
    // The font of those numbers.
    QFont tickLabelFont() const;
    // Where the caption's text stands; empty without a caption.
    QRectF captionBox() const;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct LabelLayout {
        QFont font;
        QList<GaugeTickLabel> labels;
    };
    LabelLayout layoutLabels() const;
};

} // namespace pemtra::platform
