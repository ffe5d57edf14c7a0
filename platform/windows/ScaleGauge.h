#pragma once
// What the gauges with a scale share: a range, a value, coloured sections
// along the scale, markers at the highest and the lowest value since they were
// last set, and a caption (the unit text). The state keeps what the window
// set; only the drawing clamps to the range, and a range that is not finite
// or of no width draws no scale.

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

namespace pemtra::platform {

// A section of the scale from the end of the one before (the first: from the
// minimum) up to `end`.
struct GaugeSection {
    double end = 0;
    QColor colour;
};

// A number of the scale as a gauge draws it: its text and its box in the
// widget, at the widget's present size.
struct GaugeTickLabel {
    QString text;
    QRectF box;
};

// Whether two boxes of labels are closer than they read apart (three pixels
// side by side, one above each other).
bool GaugeLabelsCollide(const QRectF &a, const QRectF &b);
// The font the numbers of a scale are drawn in: the widget's own at
// `pixelSize` pixels.
QFont GaugeLabelFont(const QFont &widgetFont, int pixelSize);
// The pixel size of the widget's own font, where the numbers start.
int GaugeLabelStartPixelSize(const QFont &widgetFont);
// The smallest numbers a gauge draws; a gauge too small even for them draws fewer.
inline constexpr int GaugeLabelMinimumPixelSize = 7;

// A section as drawn: its share of the scale, 0 (minimum) to 1 (maximum).
struct GaugeBand {
    double from = 0;
    double to = 0;
    QColor colour;
};

// Whether the range can be drawn: finite and wider than nothing.
bool GaugeHasRange(double minimum, double maximum);
// Where a position lies on the range, 0 (minimum) to 1 (maximum), clamped;
// 0 for NaN and for a range that cannot be drawn.
double GaugeFraction(double minimum, double maximum, double position);
// The sections' shares of the range in order; sections that end before the
// one before them take no share.
QList<GaugeBand> GaugeBands(double minimum, double maximum, const QList<GaugeSection> &sections);
// The text of a scale mark with a fixed count of decimals: "." as the point,
// and never "-0".
QString ScaleMarkText(double value, int decimals);
// The texts of steps + 1 marks evenly from the minimum to the maximum; none
// for a range that cannot be drawn.
QStringList EvenScaleMarks(double minimum, double maximum, int steps, int decimals);

class ScaleGauge : public QWidget {
public:
    void setRange(double minimum, double maximum);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    // Also moves the maximum and the minimum indicator when the value passes them.
    void setValue(double value);
    double value() const { return m_value; }
    void setSections(const QList<GaugeSection> &sections);
    QList<GaugeSection> sections() const { return m_sections; }
    void setMaximumIndicator(double position);
    // The maximum indicator goes back to the current value.
    void resetMaximumIndicator();
    double maximumIndicator() const { return m_maximumIndicator; }
    // Kept for the window's resets; not drawn.
    void setMinimumIndicator(double position);
    double minimumIndicator() const { return m_minimumIndicator; }
    void setCaption(const QString &caption);
    QString caption() const { return m_caption; }
    // Decimals of the numbers of the scale.
    void setLabelDecimals(int decimals);
    int labelDecimals() const { return m_labelDecimals; }

protected:
    explicit ScaleGauge(QWidget *parent);

    bool hasRange() const { return GaugeHasRange(m_minimum, m_maximum); }
    double scaleFraction(double position) const { return GaugeFraction(m_minimum, m_maximum, position); }
    QList<GaugeBand> bands() const { return GaugeBands(m_minimum, m_maximum, m_sections); }

private:
    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double m_maximumIndicator = 0;
    double m_minimumIndicator = 0;
    QList<GaugeSection> m_sections;
    QString m_caption;
    int m_labelDecimals = 0;
};

} // namespace pemtra::platform
