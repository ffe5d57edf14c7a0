#pragma once
// Blocking waits that keep the user interface running: a nested event loop
// per wait, counted in ticks of the main window's timers. Every wait keeps its
// own deadline, also when another wait starts inside it.

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <utility>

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
// and the reply `WatchdogTimer`, whose ticks the drive link counts. One set
// for the process. Each runs only while something counts its ticks, so an
// idle program does not wake for them: `Delay` while a wait waits (every
// wait wakes on its tick) or a holder holds it, `DelayTimer2` while a wait
// counts it, the watchdog from the reply time-out's start to its expiry.
class TickTimers : public QObject {
public:
    static TickTimers &instance();

    // Something outside the waits counts on every tick of `Delay` (an open
    // serial port looks at its driver on it): it runs while one holds it.
    void holdDelay();
    void releaseDelay();
    // Starts `Delay` when anything counts on it and it is not running.
    void delayWanted();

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
    bool delayNeeded() const;

    int m_delayHolders = 0;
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

// The rule of every wait above: while a request to the drive is in flight
// (from its first frame to its last answer, its failure or its own "Error
// Detected" box), a wait handles no user input. Clicks and keys that come
// meanwhile stay queued, in order, and are handled once the request has
// ended, so no command, window or loop starts inside a request's wait and
// holds the request (and the line) until it ends. The request's own windows
// are the exceptions: its error box runs a loop of its own, and a transfer
// handles its Abort between its requests. No box hands what was held to a
// window it blocks: the input waits until the box has closed, whether the
// box is the request's own or one that comes as the request ends; input for
// a window that a box blocked before the request began, or that closed
// meanwhile, is dropped (platform/windows/HeldInput.h). Timers still run
// inside the wait: one whose work needs the line skips its turn while
// RequestInFlight() holds (and never counts that as the drive's failure);
// one that would open a window runs its turn once the request has ended
// (TurnOutsideRequests).
class RequestInFlightScope {
public:
    RequestInFlightScope();
    ~RequestInFlightScope();
    RequestInFlightScope(const RequestInFlightScope &) = delete;
    RequestInFlightScope &operator=(const RequestInFlightScope &) = delete;
};
bool RequestInFlight();

// A timer's (or a notice's) work that must not run inside a request's wait.
// run() does it at once while no request is in flight; asked while one is,
// it is done from the event loop at the first moment none is, once however
// often it was asked meanwhile.
class TurnOutsideRequests : public QObject {
public:
    TurnOutsideRequests(QObject *parent, std::function<void()> work);
    ~TurnOutsideRequests() override;
    void run();
    // Always from the event loop (never inside the caller), at the first moment no request is in flight.
    void post();
    // From now on asked as each request begins, so it is pending from then
    // until it has been done after the request.
    void afterEveryRequest() { m_everyRequest = true; }
    bool pending() const { return m_pending; }

private:
    friend class RequestInFlightScope;
    void runPending();

    std::function<void()> m_work;
    bool m_pending = false;
    bool m_everyRequest = false;
};

} // namespace pemtra
