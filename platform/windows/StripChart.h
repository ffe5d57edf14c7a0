#pragma once
// A strip chart of up to six channels over a date-time axis: the axis runs
// over a set span and moves on as points pass its end; each channel is drawn
// in its colour as the lowest to highest value of every pixel column, joined
// column to column. In cursor mode a vertical cursor stands on a point and
// the chart tells the values of the channels there; the window writes them
// out. A missing value leaves a gap in its channel's line. The time axis
// scrolls and zooms by mouse; the Y range can widen itself to the values.
// The chart can go to the clipboard as a picture.

#include "platform/StripChartData.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace pemtra::platform {

class StripChart : public QWidget {
    Q_OBJECT

public:
    // Scroll: dragging with the left button moves the time axis along.
    // Zoom: a box drawn with the right button becomes the time axis.
    enum class Mode { Plot, Cursor, Scroll, Zoom };
    enum class GridStyle { Solid, Dash, Dot, DashDot, DashDotDot, None };

    explicit StripChart(int channels = 1, QWidget *parent = nullptr);

    const StripChartData &data() const { return m_data; }
    // As StripChartData::addPoint; the chart is drawn again.
    int addPoint(double time);
    bool setChannelValue(int index, int channel, double value);
    // As StripChartData::setCapacity; the cursor keeps its point while held.
    void setCapacity(int points);
    // Every point goes; the axis stays and the cursor leaves its point.
    void clear();

    // While suspended (as often as resumed) changes ask for no drawing, so a
    // row of values is drawn once; the last resume draws the chart again.
    void suspendDrawing();
    void resumeDrawing();
    bool isDrawingSuspended() const { return m_suspensions > 0; }

    void setXRange(double minimum, double maximum);
    // Moves both ends of the time axis by the span (days).
    void scrollX(double delta);
    double xMinimum() const { return m_data.xMinimum(); }
    double xMaximum() const { return m_data.xMaximum(); }
    void setYRange(double minimum, double maximum);
    double yMinimum() const { return m_yMinimum; }
    double yMaximum() const { return m_yMaximum; }
    // With automatic scaling on, a value above the Y range raises its
    // maximum to the value, one below lowers its minimum, each as far as its
    // switch allows; turning it on takes in the values already held.
    void setAutoScale(bool on);
    bool autoScale() const { return m_autoScale; }
    void setAutoScaleMaximum(bool raises);
    bool autoScaleMaximum() const { return m_autoScaleMaximum; }
    void setAutoScaleMinimum(bool lowers);
    bool autoScaleMinimum() const { return m_autoScaleMinimum; }
    void setYLabelDecimals(int decimals);
    int yLabelDecimals() const { return m_yLabelDecimals; }

    void setTitle(const QString &title);
    QString title() const { return m_title; }
    void setXAxisTitle(const QString &title);
    QString xAxisTitle() const { return m_xAxisTitle; }
    void setYAxisTitle(const QString &title);
    QString yAxisTitle() const { return m_yAxisTitle; }
    // A QDateTime format for the time labels; blanks give blank labels, an
    // empty format none at all.
    void setTimeLabelFormat(const QString &format);
    QString timeLabelFormat() const { return m_timeLabelFormat; }
    // The time labels drawn under the axis, from its start to its end.
    QStringList timeLabels() const;
    // The labels drawn beside the Y axis, from its minimum up.
    QStringList yLabels() const;

    // A channel outside the chart's is passed over.
    void setChannelColour(int channel, const QColor &colour);
    QColor channelColour(int channel) const;
    // The channel's line width in pixels, 1 at the start.
    void setChannelWidth(int channel, int width);
    int channelWidth(int channel) const;
    void setChannelVisible(int channel, bool visible);
    bool isChannelVisible(int channel) const;
    // The channel's name in the legend.
    void setChannelTitle(int channel, const QString &title);
    QString channelTitle(int channel) const;

    void setGridStyle(GridStyle style);
    GridStyle gridStyle() const { return m_gridStyle; }

    // The legend stands right of the plot, its width taken from it, and
    // lists each shown channel with its colour and title.
    void setLegendVisible(bool visible);
    bool isLegendVisible() const { return m_legendVisible; }
    void setLegendWidth(int width);
    int legendWidth() const { return m_legendWidth; }

    // In cursor mode the cursor stands on the point nearest the axis's middle
    // at first, and a press or a drag of the left button takes it to the
    // point nearest the mouse. Plot mode takes the cursor away.
    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setCursorColour(const QColor &colour);
    QColor cursorColour() const { return m_cursorColour; }
    // The point the cursor stands on, -1 when none.
    int cursorIndex() const { return m_cursorIndex; }
    // Only in cursor mode; -1 or an index not held takes the cursor away.
    void setCursorIndex(int index);
    // The channel's value at the cursor; nothing without a cursor or value.
    std::optional<double> cursorValue(int channel) const;

    // The chart as drawn now.
    QImage picture();
    // The chart at its size drawn `scale` times finer (the picture's device
    // pixel ratio), for a page that prints finer than the screen shows.
    QImage picture(double scale);
    void copyToClipboard();

    QSize sizeHint() const override;

signals:
    // The cursor went to another point, or away.
    void cursorMoved();

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // Where the traces are drawn, inside the titles and labels.
    QRect plotArea() const;
    void moveCursorToX(int x);
    // The time at a widget X position; NaN without an axis or plot.
    double timeAtX(double x) const;
    // Widens the Y range to the value as automatic scaling allows.
    void autoScaleTo(double value);
    // A change to show: drawn again unless drawing is suspended.
    void changed();
    void drawTraces(QPainter &painter, const QRect &area) const;
    void drawLegend(QPainter &painter, const QRect &area) const;

    StripChartData m_data;
    QList<QColor> m_channelColours;
    QList<int> m_channelWidths;
    QList<bool> m_channelVisible;
    QStringList m_channelTitles;
    bool m_legendVisible = false;
    GridStyle m_gridStyle = GridStyle::Solid;
    int m_legendWidth = 150;
    double m_yMinimum = 0;
    double m_yMaximum = 100;
    int m_yLabelDecimals = 0;
    bool m_autoScale = false;
    bool m_autoScaleMaximum = true;
    bool m_autoScaleMinimum = false;
    QString m_title;
    QString m_xAxisTitle;
    QString m_yAxisTitle;
    QString m_timeLabelFormat = QStringLiteral("hh:mm:ss");
    Mode m_mode = Mode::Plot;
    QColor m_cursorColour{Qt::black};
    int m_cursorIndex = -1;
    int m_suspensions = 0;
    // A drag under way: where it started, the axis then, where it is now.
    std::optional<double> m_dragFrom;
    double m_dragTo = 0;
    double m_dragAxisMinimum = 0;
    double m_dragAxisMaximum = 0;
};

} // namespace pemtra::platform
