#pragma once
// A tank filled from the bottom to the value's share of its range, with
// level marks at every tenth of its height. A range that cannot be drawn
// shows the tank empty. Of the gauge's state it draws the range and the value
// only.

#include "platform/windows/ScaleGauge.h"

namespace pemtra::platform {

class Tank : public ScaleGauge {
public:
    explicit Tank(QWidget *parent = nullptr);

    // The filled share of the height, 0 to 1.
    double fillLevel() const { return scaleFraction(value()); }

    QSize sizeHint() const override;

protected:
    void paintGauge(QPainter &painter) override;
    // The liquid's column, up to its level; the maximum indicator is not drawn.
    QRegion movingPart(MovingPart part) const override;
    // Inside the tank's outline.
    QRegion coveredArea() const override;
};

} // namespace pemtra::platform
