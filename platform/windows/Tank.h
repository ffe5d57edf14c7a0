#pragma once
// A tank filled from the bottom to the value's share of its range, with
// level marks at every tenth of its height. A range that cannot be drawn
// shows the tank empty.

#include <QWidget>

namespace pemtra::platform {

class Tank : public QWidget {
public:
    explicit Tank(QWidget *parent = nullptr);

    void setRange(double minimum, double maximum);
    double minimum() const { return m_minimum; }
    double maximum() const { return m_maximum; }
    void setValue(double value);
    double value() const { return m_value; }
    // The filled share of the height, 0 to 1.
    double fillLevel() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    double m_minimum = 0;
    double m_maximum = 100;
    double m_value = 0;
};

} // namespace pemtra::platform
