#pragma once
// A bar of rectangular LEDs on black: the segments are lit from the left up to
// the value's share of the maximum, each in the colour of its section; unlit
// segments show a dim shade of it.

#include <QColor>
#include <QList>
#include <QWidget>

namespace pemtra::platform {

// Segments up to `lastSegment` (1-based, counted from the left) that no
// earlier section holds take `colour`.
struct LedBarSection {
    int lastSegment = 0;
    QColor colour;

    friend bool operator==(const LedBarSection &, const LedBarSection &) = default;
};

class LedBar : public QWidget {
public:
    explicit LedBar(QWidget *parent = nullptr);

    void setSegmentCount(int count);
    int segmentCount() const { return m_segments; }
    // The value that lights every segment; 0 lights none.
    void setMaximum(int maximum);
    int maximum() const { return m_maximum; }
    void setValue(int value);
    int value() const { return m_value; }
    void setSections(const QList<LedBarSection> &sections);
    QList<LedBarSection> sections() const { return m_sections; }

    // The colour of a segment (1-based) when lit; past the last section, the
    // last section's colour.
    QColor segmentColour(int segment) const;
    // How many segments the value lights, from the left.
    int litSegments() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_segments = 20;
    int m_maximum = 20;
    int m_value = 0;
    QList<LedBarSection> m_sections;
};

} // namespace pemtra::platform
