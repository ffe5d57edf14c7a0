/*
 * Draws the small animated motor, pipe and valve pictures with QPainter, with no image files. The
 * animated ones share a timer-driven base: each tick advances a phase counter and requests a
 * repaint, and the paint code turns that phase into a blade angle or a dash offset. The valve has
 * no timer and repaints only when its state changes.
 */
#include "wizard/windows/SimulatorPictures.h"

#include <QPainter>
#include <QPolygon>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace pemtra {

AnimatedPicture::AnimatedPicture(int phases, QWidget *parent) : QWidget(parent), m_phases(phases)
{
    m_timer.setInterval(100);
    // The phase wraps at m_phases, so that count must stay above zero and match the period of the
    // drawing that uses it.
    QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
        m_phase = (m_phase + 1) % m_phases;
        update();
    });
}

void AnimatedPicture::setActive(bool active)
{
    // Without this return, a repeated setActive(true) would restart the running timer and put off
    // its next tick. Stopping leaves m_phase alone, so motion resumes where it paused.
    if (active == isActive()) return;
    active ? m_timer.start() : m_timer.stop();
    update();
}

// A zero interval would make the timer fire on every pass of the event loop, hence the floor of 1
// ms.
void AnimatedPicture::setInterval(int milliseconds) { m_timer.setInterval(std::max(1, milliseconds)); }

MotorPicture::MotorPicture(QWidget *parent) : AnimatedPicture(12, parent) {}

QSize MotorPicture::sizeHint() const { return {56, 40}; }

void MotorPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 14 pixels kept free on the right hold the fan: at width 56 the body ends at 42, the hub
    // sits at 49 and 7-pixel blades reach 56.
    const QRectF body = QRectF(rect()).adjusted(2, 4, -14, -4);
    painter.setPen(Qt::black);
    painter.setBrush(isRunning() ? QColor(0, 160, 0) : QColor(150, 150, 150));
    painter.drawRoundedRect(body, 4, 4);
    // The shaft end with its fan: three blades turned by the phase.
    const QPointF hub(body.right() + 7, body.center().y());
    painter.drawRect(QRectF(body.right(), hub.y() - 2, 4, 4));
    const double radius = std::min(7.0, body.height() / 2);
    for (int blade = 0; blade < 3; ++blade) {
        // Twelve phases of 10 degrees make 120, the blade spacing, so the wrap from 110 back to 0
        // shows no jump.
        const double angle = (phase() * 10 + blade * 120) * std::numbers::pi / 180;
        painter.drawLine(hub, hub + QPointF(radius * std::cos(angle), radius * std::sin(angle)));
    }
}

PipePicture::PipePicture(Qt::Orientation orientation, QWidget *parent)
    : AnimatedPicture(10, parent), m_orientation(orientation)
{
}

QSize PipePicture::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(60, 12) : QSize(12, 40);
}

void PipePicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A one-pixel outline extends past the rectangle's right and bottom, so both shrink by one to
    // stay inside the widget.
    const QRect pipe = rect().adjusted(0, 0, -1, -1);
    painter.setPen(Qt::darkGray);
    painter.setBrush(isFlowing() ? QColor(60, 120, 230) : QColor(215, 215, 215));
    painter.drawRect(pipe);
    if (!isFlowing()) return;
    // Light dashes that move along the pipe.
    painter.setPen(QPen(QColor(200, 225, 255), 2));
    const bool across = m_orientation == Qt::Horizontal;
    const int length = across ? pipe.width() : pipe.height();
    // Ten phases of 2 pixels equal the 20-pixel dash spacing: starts run 0 to 18, then 0 again
    // looks like 20.
    for (int at = phase() * 2; at < length; at += 20) {
        if (across) painter.drawLine(at, pipe.center().y(), std::min(at + 6, length), pipe.center().y());
        else painter.drawLine(pipe.center().x(), at, pipe.center().x(), std::min(at + 6, length));
    }
}

ValvePicture::ValvePicture(QWidget *parent) : QWidget(parent) {}

void ValvePicture::setOpen(bool open)
{
    if (open == m_open) return;
    m_open = open;
    update();
}

QSize ValvePicture::sizeHint() const { return {28, 24}; }

void ValvePicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.setBrush(m_open ? QColor(0, 170, 0) : QColor(210, 0, 0));
    const QRect r = rect().adjusted(1, 1, -1, -1);
    // Two triangles point to point: the valve's body.
    painter.drawPolygon(QPolygon({r.topLeft(), QPoint(r.center().x(), r.center().y()), r.bottomLeft()}));
    painter.drawPolygon(QPolygon({r.topRight(), QPoint(r.center().x(), r.center().y()), r.bottomRight()}));
}

} // namespace pemtra
