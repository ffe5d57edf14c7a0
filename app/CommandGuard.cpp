/*
 * Answers from the shared transfer state and holds the window to repaint in a QPointer, which
 * turns null when that window is destroyed.
 */
#include "app/CommandGuard.h"

#include "comm/TransferState.h"

#include <QPointer>
#include <QWidget>

namespace pemtra {

namespace {
QPointer<QWidget> &commandWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

bool IsTransferBusy() { return TransferState.Busy; }

void EndCommand()
{
    if (QWidget *window = commandWindow()) window->repaint();
}

void SetCommandWindow(QWidget *window) { commandWindow() = window; }

} // namespace pemtra
