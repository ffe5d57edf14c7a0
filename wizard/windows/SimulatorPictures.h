#pragma once
// The pump station's pictures of the simulator window: a motor whose fan
// turns while it runs, a pipe whose water moves while it flows, a valve drawn
// open (green) or closed (red). A running motor and a flowing pipe step their
// animation every `interval` milliseconds, so a faster drive turns faster.

#include <QTimer>
#include <QWidget>

namespace pemtra {

// A picture that steps through `phases` pictures while it is active.
class AnimatedPicture : public QWidget {
public:
    AnimatedPicture(int phases, QWidget *parent);
    void setActive(bool active);
    bool isActive() const { return m_timer.isActive(); }
    // Milliseconds per animation step, at least 1.
    void setInterval(int milliseconds);
    int interval() const { return m_timer.interval(); }

protected:
    int phase() const { return m_phase; }

private:
    QTimer m_timer;
    int m_phases;
    int m_phase = 0;
};

class MotorPicture : public AnimatedPicture {
public:
    explicit MotorPicture(QWidget *parent = nullptr);
    void setRunning(bool running) { setActive(running); }
    bool isRunning() const { return isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
};

class PipePicture : public AnimatedPicture {
public:
    PipePicture(Qt::Orientation orientation, QWidget *parent = nullptr);
    void setFlowing(bool flowing) { setActive(flowing); }
    bool isFlowing() const { return isActive(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Qt::Orientation m_orientation;
};

class ValvePicture : public QWidget {
public:
    explicit ValvePicture(QWidget *parent = nullptr);
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_open = true;
};

} // namespace pemtra
