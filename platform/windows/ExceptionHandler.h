#pragma once
// What happens to an exception that no handler caught: the application object
// delivers every event through NotifyGuarded, and anything thrown out of event
// handling ends the program with an error box. Windows install their handler
// when they are created; the one installed last is in force.

#include <QString>
#include <functional>

namespace pemtra {

inline constexpr char ProgramAbortedText[] = " Program Aborted!";
// The ending of the handlers of the about box, the flash tool's error window,
// the keypad, the keypad's windows, the status window and the monitor panel.
inline constexpr char ProgramAbortedSpacedText[] = " Program Aborted !";

// Makes this handler the one in force: `ending` follows the exception's
// message; `clearsAppRunning` false keeps AppState.AppRunning as it is.
void InstallExceptionHandler(const QString &ending, bool clearsAppRunning = true);

// The ending text of the handler in force.
QString InstalledExceptionEnding();

// The handler in force: clears AppState.AppRunning (unless the handler says
// otherwise), shows "EXCEPTION ERROR : " + message + ending in an error box
// and ends the program at once.
[[noreturn]] void HandleUnhandledException(const QString &message);

// Runs `deliver` (one event delivery); an exception thrown out of it goes to
// HandleUnhandledException. A stop thrown as ProgramStopped passes through.
bool NotifyGuarded(const std::function<bool()> &deliver);

} // namespace pemtra
