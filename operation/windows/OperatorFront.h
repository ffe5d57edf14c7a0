#pragma once
// The drive's digital operator as the keypad window draws it: the housing,
// the display window and the captions of the lamps on its front. The lamps
// and the display's texts are the keypad window's own controls, placed at
// the spots this picture leaves for them.

#include <QPoint>
#include <QRect>
#include <QWidget>

namespace pemtra {

class OperatorFront : public QWidget {
public:
    explicit OperatorFront(QWidget *parent = nullptr);

    // The display window.
    static QRect DisplayArea();
    // The lamp spots, left to right: FWD, REV, SEQ, REF (AUTO), ALARM.
    static QPoint LampSpot(int lamp);
    static constexpr int LampSize = 16;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

} // namespace pemtra
