#include "wizard/SimulatorClock.h"

namespace pemtra {

void SimulatorClock::Restart()
{
    m_steps = 0;
    m_ticks = 0;
}

void SimulatorClock::AdvanceTo(int64_t elapsedMs, SimulatorWork &work)
{
    if (m_running) return;
    m_running = true;
    // Step n falls due at n / 65 s and tick n at n / 60 s; both compared in
    // units of 1 / (65 * 60 * 1000) s so that no rounding reorders them.
    const int64_t now = elapsedMs * StepsPerSecond * RampTicksPerSecond;
    for (;;) {
        const int64_t nextStep = (m_steps + 1) * RampTicksPerSecond * 1000;
        const int64_t nextTick = (m_ticks + 1) * StepsPerSecond * 1000;
        const bool stepDue = nextStep <= now;
        const bool tickDue = nextTick <= now;
        if (!stepDue && !tickDue) break;
        if (stepDue && (!tickDue || nextStep <= nextTick)) {
            ++m_steps;
            work.Step();
        } else {
            ++m_ticks;
            work.RampTick();
        }
    }
    m_running = false;
}

} // namespace pemtra
