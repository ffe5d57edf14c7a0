/*
 * Draws a small pump with an outlet pipe, coloured by two independent flags. The setters ask for a
 * repaint only when a flag really changes, and paintEvent derives the whole picture from the
 * widget's current size.
 */
#include "platform/windows/PumpPicture.h"

#include <QPainter>

#include <algorithm>

namespace pemtra::platform {

PumpPicture::PumpPicture(QWidget *parent) : QWidget(parent) {}

void PumpPicture::setRunning(bool running)
{
    if (m_running == running) return;
    m_running = running;
    update();
}

void PumpPicture::setFlowing(bool flowing)
{
    if (m_flowing == flowing) return;
    m_flowing = flowing;
    update();
}

QSize PumpPicture::sizeHint() const { return {80, 60}; }

void PumpPicture::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = width(), h = height();
    if (w < 8 || h < 8) return;

    // The pipe leaves the pump to the right at half height and rises at the end.
    const double pipe = std::max(3.0, h * 0.16);
    // At the 80x60 size hint the pipe is 9.6 thick, the pump 36 wide and centred at (20, 40). The
    // run ends at x 68.4, where the riser starts, and both end at y 44.8.
    const double pumpSide = std::min(w * 0.45, h * 0.8);
    const QPointF pumpCentre(2 + pumpSide / 2, h - 2 - pumpSide / 2);
    const QRectF run(pumpCentre.x(), pumpCentre.y() - pipe / 2, w - pumpCentre.x() - pipe - 2, pipe);
    const QRectF riser(w - pipe - 2, 2, pipe, pumpCentre.y() + pipe / 2 - 2);
    const QColor water = m_flowing ? QColor(0, 120, 255) : QColor(Qt::white);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.setBrush(water);
    painter.drawRect(run);
    painter.drawRect(riser);
    // Paints over the outlines where run and riser overlap, so they look like one bent pipe.
    painter.fillRect(QRectF(riser.left() + 0.5, run.top() + 0.5, pipe - 1, pipe - 1), water);

    // The pump: a round casing with its impeller hub.
    painter.setPen(QPen(Qt::black, 1.5));
    painter.setBrush(m_running ? QColor(0, 200, 0) : QColor(Qt::lightGray));
    // Drawn after the pipe to cover its start, which lies at the pump's centre.
    painter.drawEllipse(pumpCentre, pumpSide / 2 - 1, pumpSide / 2 - 1);
    painter.setBrush(Qt::darkGray);
    painter.drawEllipse(pumpCentre, pumpSide / 8, pumpSide / 8);
}

} // namespace pemtra::platform
