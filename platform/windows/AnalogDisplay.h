#pragma once
// A small digital display of a value: the text the window formatted followed
// by the units text, right-aligned in the digit colour on the background
// colour. A disabled display shows its digits greyed where grey reads on the
// background; on a light one (yellow) they stay black, as any digit colour
// that would not read does.

#include <QColor>
#include <QString>
#include <QWidget>

namespace pemtra::platform {

class AnalogDisplay : public QWidget {
public:
    explicit AnalogDisplay(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }
    // Shown right after the text, as it stands (a leading blank included).
    void setUnitsText(const QString &units);
    QString unitsText() const { return m_units; }
    void setBackgroundColour(const QColor &colour);
    QColor backgroundColour() const { return m_background; }
    void setDigitColour(const QColor &colour);
    QColor digitColour() const { return m_digits; }
    // What the display shows: the text and the units text.
    QString shownText() const { return m_text + m_units; }
    // The colour the text is drawn in now.
    QColor textColour() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_text;
    QString m_units;
    QColor m_background{Qt::black};
    QColor m_digits{0, 255, 0};
};

} // namespace pemtra::platform
