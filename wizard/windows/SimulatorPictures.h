#pragma once
// The pump station's pictures of the simulator window: a motor whose fan
// turns while it runs, a pipe whose water moves while it flows, a valve drawn
// open (green) or closed (red). A running motor and a flowing pipe step their
// animation every `interval` milliseconds, so a faster drive turns faster.

#include <QTimer>
#include <QWidget>

namespace pemtra {

class MotorPicture : public QWidget {
public:
    explicit MotorPicture(QWidget *parent = nullptr);
    void setRunning(bool running);
    bool isRunning() const { return m_timer.isActive(); }
    // Milliseconds per animation step, at least 1.
    void setInterval(int milliseconds);
    int interval() const { return m_timer.interval(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QTimer m_timer;
    int m_phase = 0;
};

class PipePicture : public QWidget {
public:
    PipePicture(Qt::Orientation orientation, QWidget *parent = nullptr);
    void setFlowing(bool flowing);
    bool isFlowing() const { return m_timer.isActive(); }
    void setInterval(int milliseconds);
    int interval() const { return m_timer.interval(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Qt::Orientation m_orientation;
    QTimer m_timer;
    int m_phase = 0;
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
