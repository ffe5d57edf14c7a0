#pragma once
// The reply time-out of a drive request: ten ticks of the main window's
// `WatchdogTimer` (whose interval is the response delay), counted in LinkState.

namespace pemtra {

// Starts the reply watchdog for a new request: ten ticks from now.
void ArmReplyWatchdog();

// One tick of `WatchdogTimer`: the tenth marks the reply as expired.
void WatchdogTimerTimer();

} // namespace pemtra
