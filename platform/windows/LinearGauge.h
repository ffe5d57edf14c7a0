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

    // Decimals of the scale labels.
    void setLabelDecimals(int decimals);
    int labelDecimals() const { return m_labelDecimals; }
    // The labels drawn, from the minimum up.
    QStringList scaleLabels() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_labelDecimals = 0;
};

} // namespace pemtra::platform
