/*
 * Paints a splash picture in code, puts it in a frameless window centred on the primary screen,
 * and forces it onto the screen from showEvent. A click anywhere on it ends in Image1Click, which
 * hides the window but does not delete it.
 */
#include "app/SplashWindow.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace pemtra {

TLOADING *LOADING = nullptr;

namespace {

QPixmap splashPicture(QSize size)
{
    QPixmap pixmap(size);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, QColor(30, 60, 110));
    gradient.setColorAt(1, QColor(70, 120, 180));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setPen(Qt::white);
    QFont title = painter.font();
    title.setPointSize(22);
    title.setBold(true);
    painter.setFont(title);
    // The title is centred in the area above the bottom 40 pixels: at a height of 275 that is 0 to
    // 235, while the version line takes the 30 pixels from 225.
    painter.drawText(QRect(0, 0, size.width(), size.height() - 40), Qt::AlignCenter,
                     QStringLiteral("Tolvane Pemtra SCADA"));
    QFont small = painter.font();
    small.setPointSize(10);
    small.setBold(false);
    painter.setFont(small);
    painter.drawText(QRect(0, size.height() - 50, size.width(), 30), Qt::AlignCenter,
                     QStringLiteral("Version 2.9.1.0"));
    return pixmap;
}

} // namespace

TLOADING::TLOADING(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("LOADING"));
    setFixedSize(500, 275);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // size() is already 500 by 275 here because setFixedSize ran first; the picture is painted to
    // exactly that size.
    Image1->setPixmap(splashPicture(size()));
    // Presses pass through the label to the window's own mousePressEvent.
    Image1->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(Image1);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = rect();
        // On an available area of 1920 by 1040 at the origin, the centre (959, 519) puts the top
        // left corner at (710, 382).
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TLOADING::Image1Click() { hide(); }

void TLOADING::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The main window is built next without returning to the event loop: draw now.
    repaint();
    QCoreApplication::processEvents();
}

void TLOADING::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    Image1Click();
}

} // namespace pemtra
