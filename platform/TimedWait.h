#pragma once
// A wait on a port event with a time-out, on the program's one wait mechanism:
// the event loop keeps running, and the port's events wake the wait.

#include <QtGlobal>
#include <functional>

namespace pemtra::platform {

// Milliseconds of the system's steady clock: never going back, the same
// reading for every part of the program that compares when things happened.
qint64 SteadyMs();

// Runs WaitUntil until `condition` holds or `timeoutMs` passed; returns the condition.
bool WaitUntilOrTimeout(const std::function<bool()> &condition, int timeoutMs);
// The same wait, giving WaitUntil's own answer: false when the program is
// ending and no wait runs any more, so the caller gives up.
bool TimedWaitUntil(const std::function<bool()> &condition, int timeoutMs);

} // namespace pemtra::platform
