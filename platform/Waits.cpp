#include "platform/Waits.h"

#include "platform/ProgramEvents.h"

#include <QEventLoop>
#include <QMetaObject>
#include <algorithm>
#include <utility>
#include <vector>

namespace pemtra {

TimerWaitsRecord TimerWaits;

namespace {

struct PendingWait {
    const std::function<bool()> *condition;
    QEventLoop *loop;
    bool satisfied;
};

struct TickCounter {
    uint16_t target;
    uint16_t count;
    bool done;
};

int g_requestsInFlight = 0;

// Every turn that may have to wait for a request's end.
std::vector<TurnOutsideRequests *> &outsideTurns()
{
    static std::vector<TurnOutsideRequests *> turns;
    return turns;
}

std::vector<PendingWait> &pendingWaits()
{
    static std::vector<PendingWait> waits;
    return waits;
}

// Active tick waits of each timer, innermost last.
std::vector<TickCounter *> &delayCounters(int which)
{
    static std::vector<TickCounter *> counters[2];
    return counters[which];
}

// TimerWaits shows the innermost wait of each kind, as the status of "the" wait.
void MirrorTimerWaits()
{
    const auto &d1 = delayCounters(0);
    TimerWaits.DelayDone = d1.empty() || d1.back()->done;
    TimerWaits.DelayTarget = d1.empty() ? 0 : d1.back()->target;
    TimerWaits.DelayCount = d1.empty() ? 0 : d1.back()->count;
    const auto &d2 = delayCounters(1);
    TimerWaits.Delay2Done = d2.empty() || d2.back()->done;
    TimerWaits.Delay2Target = d2.empty() ? 0 : d2.back()->target;
    TimerWaits.Delay2Count = d2.empty() ? 0 : d2.back()->count;
}

void CountTick(int which)
{
    for (TickCounter *counter : delayCounters(which)) {
        if (counter->done) continue;
        ++counter->count;
        if (counter->count >= counter->target) {
            counter->done = true;
            counter->count = 0;
        }
    }
    MirrorTimerWaits();
}

void WaitTicks(int which, uint16_t ticks)
{
    TickTimers &timers = TickTimers::instance();
    // The 1 ms timer only runs while someone waits on it, so an idle program does not wake a thousand times a second.
    if (which == 1 && !timers.DelayTimer2.isActive()) timers.DelayTimer2.start();
    TickCounter counter{ticks, 0, false};
    auto &counters = delayCounters(which);
    counters.push_back(&counter);
    MirrorTimerWaits();
    WaitUntil([&counter] { return counter.done; });
    counters.erase(std::find(counters.begin(), counters.end(), &counter));
    if (which == 1 && counters.empty()) timers.DelayTimer2.stop();
    MirrorTimerWaits();
}

} // namespace

TickTimers &TickTimers::instance()
{
    static TickTimers *timers = new TickTimers;  // lives to the end of the process, like the main window's timers
    return *timers;
}

TickTimers::TickTimers()
{
    Delay.setInterval(25);
    DelayTimer2.setInterval(1);
    DelayTimer2.setTimerType(Qt::PreciseTimer);
    WatchdogTimer.setInterval(25);
    QObject::connect(&Delay, &QTimer::timeout, this, [this] { DelayTimerTimer(); });
    QObject::connect(&DelayTimer2, &QTimer::timeout, this, [this] { DelayTimer2Timer(); });
}

bool TickTimers::delayNeeded() const
{
    return m_delayHolders > 0 || !pendingWaits().empty() || !delayCounters(0).empty();
}

void TickTimers::delayWanted()
{
    if (!Delay.isActive() && delayNeeded()) Delay.start();
}

void TickTimers::holdDelay()
{
    ++m_delayHolders;
    delayWanted();
}

void TickTimers::releaseDelay()
{
    if (m_delayHolders > 0) --m_delayHolders;
}

void TickTimers::setWatchdogInterval(int milliseconds)
{
    WatchdogTimer.setInterval(std::max(milliseconds, 1));
}

void TickTimers::DelayTimerTimer()
{
    CountTick(0);
    WakeWaits();
    // Stopped at a tick, not when the last wait ends: a wait that follows at once keeps the pace.
    if (!delayNeeded()) Delay.stop();
}

void TickTimers::DelayTimer2Timer()
{
    CountTick(1);
    WakeWaits();
}

void WaitDelay(uint16_t ticks) { WaitTicks(0, ticks); }
void WaitDelay2(uint16_t ticks) { WaitTicks(1, ticks); }

bool WaitUntil(const std::function<bool()> &condition)
{
    if (condition()) return true;
    QEventLoop loop;
    auto &waits = pendingWaits();
    waits.push_back({&condition, &loop, false});
    TickTimers::instance().delayWanted();
    // Only WakeWaits quits this loop, once the condition holds. Any other return
    // means the application exits every loop; calling exec again would return at
    // once and spin, so the wait ends here. Inside a request the window
    // system keeps the user's input queued for the loops after it (Waits.h).
    loop.exec(g_requestsInFlight > 0 ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    const auto self = std::find_if(waits.begin(), waits.end(), [&](const PendingWait &w) { return w.loop == &loop; });
    const bool satisfied = self->satisfied;
    waits.erase(self);
    return satisfied || condition();
}

void WakeWaits()
{
    // Only checks and quits: a quit loop returns, and unregisters, after this handler.
    for (PendingWait &wait : pendingWaits()) {
        if (!wait.satisfied && (*wait.condition)()) {
            wait.satisfied = true;
            wait.loop->quit();
        }
    }
}

RequestInFlightScope::RequestInFlightScope()
{
    if (g_requestsInFlight++ > 0) return;
    for (TurnOutsideRequests *turn : outsideTurns())
        if (turn->m_everyRequest) turn->m_pending = true;
    emit ProgramEvents::instance().requestBegan();
}

RequestInFlightScope::~RequestInFlightScope()
{
    if (--g_requestsInFlight > 0) return;
    // Posted, not run here: the request's caller goes on first, and a turn
    // that finds the next request already in flight waits for that one.
    for (TurnOutsideRequests *turn : outsideTurns())
        if (turn->m_pending) QMetaObject::invokeMethod(turn, [turn] { turn->runPending(); }, Qt::QueuedConnection);
}

bool RequestInFlight() { return g_requestsInFlight > 0; }

TurnOutsideRequests::TurnOutsideRequests(QObject *parent, std::function<void()> work)
    : QObject(parent), m_work(std::move(work))
{
    outsideTurns().push_back(this);
}

TurnOutsideRequests::~TurnOutsideRequests() { std::erase(outsideTurns(), this); }

void TurnOutsideRequests::run()
{
    if (RequestInFlight()) {
        m_pending = true;
        return;
    }
    m_pending = false;
    m_work();
}

void TurnOutsideRequests::post()
{
    if (m_pending) return;
    m_pending = true;
    if (!RequestInFlight()) QMetaObject::invokeMethod(this, [this] { runPending(); }, Qt::QueuedConnection);
}

void TurnOutsideRequests::runPending()
{
    if (!m_pending || RequestInFlight()) return;
    m_pending = false;
    m_work();
}

} // namespace pemtra
