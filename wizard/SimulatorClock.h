#pragma once
// The pump simulator's time base: a model clock that follows real time. The
// caller's timer tells it how much time has passed; it then runs, in time
// order, the model steps (65 to the second) and output ramp ticks (60 to the
// second) that fell due, catching up after a stall. A fast timer only
// decides how often the clock looks; it never sets the pace, so the model's
// seconds are real seconds whatever the timer's grain.

#include <cstdint>

namespace pemtra {

// What the clock runs.
class SimulatorWork {
public:
    virtual ~SimulatorWork() = default;
    virtual void Step() = 0;
    virtual void RampTick() = 0;
};

class SimulatorClock {
public:
    static constexpr int64_t StepsPerSecond = 65;
    static constexpr int64_t RampTicksPerSecond = 60;

    // Time starts again at 0 with nothing run.
    void Restart();
    // Runs what fell due up to `elapsedMs` since the restart. A call made while
    // an earlier one still runs (a box shown inside a step) returns at once:
    // the earlier call, or the next one, catches up.
    void AdvanceTo(int64_t elapsedMs, SimulatorWork &work);

    int64_t steps() const { return m_steps; }
    int64_t rampTicks() const { return m_ticks; }

private:
    int64_t m_steps = 0;
    int64_t m_ticks = 0;
    bool m_running = false;
};

} // namespace pemtra
