#pragma once
// What the gauges with a scale share: a range, a value, coloured sections
// along the scale, markers at the highest and the lowest value since they were
// last set, and a caption (the unit text). The state keeps what the window
// set; only the drawing clamps to the range, and a range that is not finite
// or of no width draws no scale. Setting what a gauge shows already draws
// nothing anew, and the face of a gauge (what does not move with its value)
// is drawn once into a picture that each paint puts down before the parts
// that move.

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QRegion>
#include <QString>
#include <QWidget>

class QPainter;

namespace pemtra::platform {

// A section of the scale from the end of the one before (the first: from the
// minimum) up to `end`.
struct GaugeSection {
    double end = 0;
    QColor colour;

    friend bool operator==(const GaugeSection &, const GaugeSection &) = default;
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

// Whether a meter's new number changes what it shows; NaN stays NaN.
bool GaugeSameNumber(double a, double b);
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

// The whole pixels inside a box, and inside a circle (of a radius above 0).
QRect GaugePixelsInside(const QRectF &box);
QRegion GaugePixelsInsideCircle(const QPointF &centre, double radius);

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

    // Draws the whole gauge: the face through drawFace, then what moves.
    virtual void paintGauge(QPainter &painter) = 0;
    // Draws the face: what stays while only the value and the maximum
    // indicator move. It runs whenever the face is drawn anew (into the
    // picture, or straight onto the widget where no picture is kept), so
    // what it works out for the moving parts may be kept until it runs again.
    // A gauge without a face of its own draws everything at every paint.
    virtual void paintFace(QPainter &painter);
    // Puts the face down: the kept picture where the face is opaque, made
    // anew when the size, the device pixel ratio, the font or what the face
    // shows changed since; elsewhere the face drawn directly.
    void drawFace(QPainter &painter);
    // What the face shows changed: the picture is made anew at the next paint.
    void faceChanged();
    // Where the part that follows the value or the one that follows the
    // maximum indicator stands now: when one moves, that much is drawn anew
    // before and after the move, and nothing else. The whole widget unless
    // the gauge knows better.
    enum class MovingPart { Value, MaximumIndicator };
    virtual QRegion movingPart(MovingPart part) const;
    // The pixels the gauge paints over fully, whatever lies behind them.
    // Nothing behind them is drawn first, so a needle moving over them
    // costs its own drawing only. None unless the gauge knows better.
    virtual QRegion coveredArea() const;
    // The pixels the face covers fully on its own, whatever lies behind: the
    // kept picture stands for the face only there, and a gauge whose face
    // covers nothing keeps no picture. None unless the gauge knows better.
    virtual QRegion faceOpaqueArea() const;

    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class ScaleGaugeCover;

    bool facePictureUsable(qreal ratio) const;
    void placeCover();
    void redraw(const QRegion &area);

    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
    double m_maximumIndicator = 0;
    double m_minimumIndicator = 0;
    QList<GaugeSection> m_sections;
    QString m_caption;
    int m_labelDecimals = 0;
    bool m_faceCurrent = false;
    QPixmap m_face;
    // What the paint under way draws anew, in the gauge's coordinates.
    QRegion m_paintArea;
    // Paints the gauge again over its covered area, as a child that Qt
    // knows to be opaque there.
    QWidget *m_cover = nullptr;
};

} // namespace pemtra::platform
