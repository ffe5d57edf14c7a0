#pragma once
// A round dial over three quarters of a circle: coloured sections along the
// scale, a needle at the value and a marker at the highest value since the
// last reset, with a caption (the unit text) below the needle's hub. The
// state keeps what the window set; only the drawing clamps to the range, and
// a range of no width draws an empty dial.

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

namespace pemtra::platform {

// A section of the scale from the end of the one before (the first: from the
// minimum) up to `end`.
struct GaugeSection {
    double end = 0;
    QColor colour;
};

class AngularGauge : public QWidget {
public:
    explicit AngularGauge(QWidget *parent = nullptr);

    void setRange(double minimum, double maximum);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // Also raises the maximum indicator when the value passes it.
    void setValue(double value);
    double value() const { return m_value; }
    void setSections(const QList<GaugeSection> &sections);
    QList<GaugeSection> sections() const { return m_sections; }
    void setMaximumIndicator(double position);
    // The maximum indicator goes back to the current value.
    void resetMaximumIndicator();
    double maximumIndicator() const { return m_maximumIndicator; }
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    // Where a position lies on the drawn scale, 0 (minimum) to 1 (maximum).
    double scaleFraction(double position) const;
    bool hasRange() const;

    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double m_maximumIndicator = 0;
    QList<GaugeSection> m_sections;
    QString m_caption;
};

} // namespace pemtra::platform
