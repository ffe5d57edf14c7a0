#pragma once

#include <QApplication>

namespace pemtra {

// The application object: every event is delivered under the program's
// unhandled-exception handler, so an exception thrown by any handler ends the
// program with its error box instead of tearing through the event loop.
class TPemtraApplication : public QApplication {
public:
    TPemtraApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

protected:
    // A request to quit from outside (a termination signal, the session
    // ending) ends the message loop at once: the main window's shut-down
    // questions would wait for an answer nobody may be there to give.
    bool event(QEvent *event) override;
};

} // namespace pemtra
