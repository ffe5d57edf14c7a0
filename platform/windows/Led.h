#pragma once
// A round indicator lamp: lit in its colour, dark in a dim shade of it.
// Blinking is the caller's: it lights and darkens the lamp on its own timer.

#include <QColor>
#include <QWidget>

namespace pemtra::platform {

class Led : public QWidget {
public:
    explicit Led(QWidget *parent = nullptr);

    void setLit(bool lit);
    bool isLit() const { return m_lit; }
    void setColour(const QColor &colour);
    QColor colour() const { return m_colour; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_lit = false;
    QColor m_colour{0, 255, 0};
};

} // namespace pemtra::platform
