/*
 * Exceptions that escape an event delivery become an error box and a program stop. One shared
 * record, replaced whole by each install, supplies the box's ending and decides whether the
 * running flag is cleared. A second shared flag marks a box in progress.
 */
#include "platform/windows/ExceptionHandler.h"

#include "platform/AppState.h"
#include "platform/ProgramStop.h"

#include <exception>

namespace pemtra {

namespace {

struct HandlerInForce {
    QString Ending = QString::fromLatin1(ProgramAbortedText);
    bool ClearsAppRunning = true;
};

HandlerInForce &handler()
{
    static HandlerInForce instance;
    return instance;
}

bool &handling()
{
    static bool active = false;
    return active;
}

} // namespace

void InstallExceptionHandler(const QString &ending, bool clearsAppRunning)
{
    handler() = {ending, clearsAppRunning};
}

QString InstalledExceptionEnding() { return handler().Ending; }

void HandleUnhandledException(const QString &message)
{
    const HandlerInForce current = handler();
    if (current.ClearsAppRunning) AppState.AppRunning = false;
    // A second exception while the box is open (its event loop delivers
    // events) must not stack boxes: the program is ending anyway.
    if (handling()) platform::stopProgram(message);
    handling() = true;
    // Clears the flag when the stop leaves as an exception, so a later failure can show its box
    // again.
    struct Reset {
        ~Reset() { handling() = false; }
    } reset;
    platform::showErrorAndStop(QStringLiteral("EXCEPTION ERROR : ") + message + current.Ending);
}

bool NotifyGuarded(const std::function<bool()> &deliver)
{
    try {
        return deliver();
    } catch (const platform::ProgramStopped &) {
        // Rethrown ahead of the clauses below, since the catch-all would treat a deliberate stop
        // as a failure.
        throw;
    } catch (const std::exception &error) {
        HandleUnhandledException(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        HandleUnhandledException(QStringLiteral("Unknown exception"));
    }
}

} // namespace pemtra
