/*
 * Times out a drive's reply through shared LinkState: arming clears the count and flag, ticks
 * advance the count, and expiry sets the flag that a waiting request polls.
 */
#include "comm/ReplyWatchdog.h"

#include "comm/CommState.h"
#include "platform/Waits.h"

namespace pemtra {

void ArmReplyWatchdog()
{
    TickTimers &timers = TickTimers::instance();
    // The static initializer connects once; a second connection would count each tick twice.
    static const bool connected = [&timers] {
        QObject::connect(&timers.WatchdogTimer, &QTimer::timeout, &timers, [] { WatchdogTimerTimer(); });
        return true;
    }();
    (void)connected;
    LinkState.WatchdogTicks = 0;
    LinkState.ReplyExpired = false;
    // A running timer keeps its phase, so the first tick may come early.
    if (!timers.WatchdogTimer.isActive()) timers.WatchdogTimer.start();
}

void WatchdogTimerTimer()
{
    // An expired time-out counts nothing until the next request arms it again.
    if (LinkState.ReplyExpired) {
        TickTimers::instance().WatchdogTimer.stop();
        return;
    }
    ++LinkState.WatchdogTicks;
    if (LinkState.WatchdogTicks > 9) {
        LinkState.ReplyExpired = true;
        LinkState.WatchdogTicks = 0;
        TickTimers::instance().WatchdogTimer.stop();
        // Lets waits see ReplyExpired at once.
        WakeWaits();
    }
}

} // namespace pemtra
