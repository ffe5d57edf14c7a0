#pragma once
// Blocking waits that keep the user interface running: a nested event loop
// per wait, counted in ticks of the main window's timers. Every wait keeps its
// own deadline, also when another wait starts inside it.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>

namespace pemtra {

// The status of the innermost wait of each kind.
struct TimerWaitsRecord {
    uint16_t DelayTarget = 0;
    uint16_t DelayCount = 0;
    bool DelayDone = true;
    uint16_t Delay2Target = 0;
    uint16_t Delay2Count = 0;
    bool Delay2Done = true;
};

extern TimerWaitsRecord TimerWaits;

// The main window's three tick timers: `Delay` (25 ms), `DelayTimer2` (1 ms)
// and the reply `WatchdogTimer`, whose ticks the drive link counts. One set for the process; the main window
// starts it when it is created.
class TickTimers : public QObject {
public:
    static TickTimers &instance();

    void start();
    bool running() const { return Delay.isActive(); }

    // The reply time-out is ten ticks of this interval (ms).
    void setWatchdogInterval(int milliseconds);
    int watchdogInterval() const { return WatchdogTimer.interval(); }

    QTimer Delay;
    QTimer DelayTimer2;
    QTimer WatchdogTimer;

private:
    TickTimers();
    void DelayTimerTimer();
    void DelayTimer2Timer();
};

void WaitDelay(uint16_t ticks);   // ticks of `Delay`
void WaitDelay2(uint16_t ticks);  // ticks of `DelayTimer2`

// Runs a nested event loop until `condition` holds. It is checked at once and
// again on every WakeWaits(); tick handlers call that, and so must every event
// source that can make a waiting condition true (a reply arriving), so a wait
// ends on that event, not on the next tick. Returns false when the wait was
// cut short because the program is ending (every event loop was told to
// exit): the caller then gives up instead of waiting on.
bool WaitUntil(const std::function<bool()> &condition);
void WakeWaits();

} // namespace pemtra
