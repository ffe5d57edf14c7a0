#include "comm/ReplyWatchdog.h"

#include "comm/CommState.h"
#include "platform/Waits.h"

namespace pemtra {

void ArmReplyWatchdog()
{
    TickTimers &timers = TickTimers::instance();
    static const bool connected = [&timers] {
        QObject::connect(&timers.WatchdogTimer, &QTimer::timeout, &timers, [] { WatchdogTimerTimer(); });
        return true;
    }();
    (void)connected;
    timers.start();
    LinkState.WatchdogTicks = 0;
    LinkState.ReplyExpired = false;
}

void WatchdogTimerTimer()
{
    if (LinkState.ReplyExpired) return;
    ++LinkState.WatchdogTicks;
    if (LinkState.WatchdogTicks > 9) {
        LinkState.ReplyExpired = true;
        LinkState.WatchdogTicks = 0;
        WakeWaits();
    }
}

} // namespace pemtra
