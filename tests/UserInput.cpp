/*
 * Turns a widget and a gesture into window system events, addressed to the widget's top-level
 * native window and not to the widget itself. Each queueing function first gets that window
 * through WindowOf and returns false, with a test failure recorded, when there is none. The mouse
 * functions then map a point of the widget to window and screen coordinates. The events wait in
 * Qt's queue, so a caller must let an event loop run before it looks for their effect.
 */
#include "tests/UserInput.h"

#include <QWidget>
#include <QWindow>
#include <gtest/gtest.h>
#include <qpa/qwindowsysteminterface.h>

namespace pemtra::test {

namespace {

using Async = QWindowSystemInterface::AsynchronousDelivery;

// windowHandle() is null until the top-level widget has a native window, normally from being
// shown, so a widget never shown fails here as a null one does.
QWindow *WindowOf(QWidget *widget)
{
    QWidget *top = widget ? widget->window() : nullptr;
    QWindow *window = top ? top->windowHandle() : nullptr;
    if (!window) ADD_FAILURE() << "no window to give input to";
    return window;
}

} // namespace

bool QueueUserClick(QWidget *widget, QPoint at)
{
    QWindow *window = WindowOf(widget);
    if (!window) return false;
    // (-1, -1) is the default argument, so that exact point cannot be clicked.
    if (at == QPoint(-1, -1)) at = widget->rect().center();
    const QPointF local = widget->mapTo(widget->window(), at);
    const QPointF global = widget->mapToGlobal(at);
    QWindowSystemInterface::handleMouseEvent<Async>(window, local, global, Qt::LeftButton, Qt::LeftButton,
                                                    QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Async>(window, local, global, Qt::NoButton, Qt::LeftButton,
                                                    QEvent::MouseButtonRelease);
    return true;
}

bool QueueUserKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers, const QString &text)
{
    QWindow *window = WindowOf(widget);
    if (!window) return false;
    // Only the window is named: an earlier queued click can still move the focus before this key
    // arrives.
    QWindowSystemInterface::handleKeyEvent<Async>(window, QEvent::KeyPress, key, modifiers, text);
    QWindowSystemInterface::handleKeyEvent<Async>(window, QEvent::KeyRelease, key, modifiers, text);
    return true;
}

bool QueueUserWheel(QWidget *widget, int notches)
{
    QWindow *window = WindowOf(widget);
    if (!window) return false;
    const QPoint at = widget->rect().center();
    const QPointF local = widget->mapTo(widget->window(), at);
    const QPointF global = widget->mapToGlobal(at);
    // A notch of an ordinary wheel: 15 degrees, in eighths of a degree.
    const QPoint angle(0, notches * 120);
    // Queued: nothing here makes the window system deliver at once.
    QWindowSystemInterface::handleWheelEvent(window, local, global, QPoint(), angle);
    return true;
}

bool QueueUserClose(QWidget *widget)
{
    QWindow *window = WindowOf(widget);
    if (!window) return false;
    QWindowSystemInterface::handleCloseEvent<Async>(window);
    return true;
}

int QueuedUserInput() { return QWindowSystemInterface::windowSystemEventsQueued(); }

} // namespace pemtra::test
