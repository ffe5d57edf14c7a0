/*
 * Wraps event delivery in the exception guard and handles the quit event itself.
 */
#include "app/PemtraApplication.h"

#include "platform/windows/ExceptionHandler.h"

namespace pemtra {

TPemtraApplication::TPemtraApplication(int &argc, char **argv) : QApplication(argc, argv) {}

bool TPemtraApplication::notify(QObject *receiver, QEvent *event)
{
    // The delivery is passed as a lambda so that it runs inside the guard, not before it.
    return NotifyGuarded([&] { return QApplication::notify(receiver, event); });
}

bool TPemtraApplication::event(QEvent *event)
{
    if (event->type() == QEvent::Quit) {
        QCoreApplication::exit(0);
        event->accept();
        return true;
    }
    return QApplication::event(event);
}

} // namespace pemtra
