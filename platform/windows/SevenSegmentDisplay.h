#pragma once
// A seven-segment numeric display of a fixed number of digit cells on black.
// It shows text the window formatted: digits, "-" and blanks take a cell each,
// a "." lights the point of the cell before it. The text is right-aligned; a
// text longer than the cells shows its last ones, and any other character is
// a blank cell.

#include <QColor>
#include <QString>
#include <QWidget>

namespace pemtra::platform {

class SevenSegmentDisplay : public QWidget {
public:
    explicit SevenSegmentDisplay(QWidget *parent = nullptr);

    void setDigitCount(int count);
    int digitCount() const { return m_digits; }
    void setText(const QString &text);
    QString text() const { return m_text; }
    void setSegmentColour(const QColor &colour);
    QColor segmentColour() const { return m_colour; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    int m_digits = 5;
    QString m_text;
    QColor m_colour{0, 255, 0};
};

} // namespace pemtra::platform
