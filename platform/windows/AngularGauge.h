#pragma once
// A round dial over three quarters of a circle: the sections as a band
// inside the rim, a needle at the value and a marker at the maximum
// indicator, with the caption (the unit text) below the needle's hub.

#include "platform/windows/ScaleGauge.h"

namespace pemtra::platform {

class AngularGauge : public ScaleGauge {
public:
    explicit AngularGauge(QWidget *parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace pemtra::platform
