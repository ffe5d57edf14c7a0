#pragma once
// An upright scale that slides past a fixed pointer: the pointer marks the
// value, and the scale shows the visible span around it, with marks at a
// round step and labels at every fifth mark. A span that is not finite or of
// no width shows the pointer only.

#include "platform/windows/ScaleGauge.h"

#include <QList>
#include <QString>
#include <QWidget>

namespace pemtra::platform {

// A labelled mark of the scale.
struct ScaleMark {
    double position = 0;
    QString text;
};

class SlidingScale : public QWidget {
public:
    explicit SlidingScale(QWidget *parent = nullptr);

    void setValue(double value);
    double value() const { return m_value; }
    // How much of the scale shows at once, centred on the value.
    void setSpan(double span);
    double span() const { return m_span; }
    // Decimals of the scale labels.
    void setLabelDecimals(int decimals);
    int labelDecimals() const { return m_labelDecimals; }

    // The distance of two marks: 1, 2 or 5 times a power of ten, a fiftieth of
    // the span or just above; 0 when no scale shows.
    double markStep() const;
    // The labelled marks in sight, from the lowest.
    QList<ScaleMark> labelledMarks() const;
    // Their numbers as drawn at the present size, from the lowest: only whole
    // ones inside the scale, clear of each other (in a smaller font, or every
    // second or fourth one, where the marks lie close).
    QList<GaugeTickLabel> tickLabels() const;
    QFont tickLabelFont() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    struct LabelLayout {
        QFont font;
        QList<GaugeTickLabel> labels;
    };
    LabelLayout layoutLabels() const;

    double m_value = 0;
    double m_span = 100;
    int m_labelDecimals = 0;
};

} // namespace pemtra::platform
