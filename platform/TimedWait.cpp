#include "platform/TimedWait.h"

#include "platform/Waits.h"

#include <QTimer>
#include <algorithm>
#include <chrono>

namespace pemtra::platform {

qint64 SteadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool TimedWaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    // A flag set by the timer, not a clock reading: a timer may fire a hair
    // early, and the wait must still end when it does.
    bool expired = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&expired] {
        expired = true;
        WakeWaits();
    });
    timer.start(std::max(timeoutMs, 0));
    return WaitUntil([&] { return expired || condition(); });
}

bool WaitUntilOrTimeout(const std::function<bool()> &condition, int timeoutMs)
{
    if (condition()) return true;
    TimedWaitUntil(condition, timeoutMs);
    return condition();
}

} // namespace pemtra::platform
