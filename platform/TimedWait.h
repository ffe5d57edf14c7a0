#pragma once
// A wait on a port event with a time-out, on the program's one wait mechanism:
// the event loop keeps running, and the port's events wake the wait.

#include <functional>

namespace pemtra::platform {

// Runs WaitUntil until `condition` holds or `timeoutMs` passed; returns the condition.
bool WaitUntilOrTimeout(const std::function<bool()> &condition, int timeoutMs);

} // namespace pemtra::platform
