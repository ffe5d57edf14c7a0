/*
 * Produces made-up monitor readings and PI chart points for demo mode. DemoTickSlot serves one
 * slot per call, writes its value into MonitorReading and the full-scale record, and moves on to
 * the next slot. DemoTickPidPoint draws random numbers and hands them to DemoPidPoint, which uses
 * them in automatic mode and otherwise runs SimulatePiStep on the slider and knob positions. The
 * slot counter and the controller's integral persist in MonitorPanelState between calls.
 */
#include "operation/MonitorDemo.h"

#include "drive_model/DriveState.h"
#include "drive_model/ValueConversions.h"
#include "operation/MonitorState.h"

#include <QRandomGenerator>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace pemtra {

namespace {

struct DemoSlotRule {
    const char *unit;
    uint16_t base;
    uint32_t spread;  // the draw is 0 to spread - 1
    double divisor;
    double maximum;
};

constexpr DemoSlotRule DemoSlotRules[] = {
    {"PSI", 1400, 10, 10.0, 200.0},
    {"PSI", 1400, 20, 10.0, 200.0},
    {"Hz", 4500, 100, 100.0, 60.0},
    {"V", 3450, 20, 10.0, 460.0},
};

const DemoSlotRule &DemoRule(int slot) { return DemoSlotRules[std::clamp(slot, 1, 4) - 1]; }

// A generator seeded anew from the clock, as every demo tick's draws are.
QRandomGenerator DemoGenerator()
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // The upper half of the clock count is folded into the lower, so both halves affect the 32-bit
    // seed.
    return QRandomGenerator(static_cast<quint32>(ticks) ^ static_cast<quint32>(ticks >> 32));
}

} // namespace

double SimulatePiStep(double integralTime, double gain, double feedback, double setpoint)
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    s.PiError = setpoint - feedback;
    // Each call adds error over integral time with no time step, so the speed depends on how often
    // it is called. Below 0.01 the integral stands still, which also avoids dividing by 0.
    if (integralTime >= 0.01) s.PiIntegral += s.PiError / integralTime;
    s.PiIntegral = std::clamp(s.PiIntegral, 0.0, 100.0);
    // With gain 1, integral time 2, setpoint 60, feedback 50 and an integral of 0, the error 10
    // makes the integral 5 and the output 15; the next call gives 10 and 20. Limiting the integral
    // as well keeps it from growing while the output is at its end.
    s.PiOutput = std::clamp(s.PiError * gain + s.PiIntegral, 0.0, 100.0);
    return s.PiOutput;
}

DemoSlotValue DemoSlotReading(int slot, bool autoMode, int setPointPosition, int feedbackPosition, uint32_t draw)
{
    const DemoSlotRule &rule = DemoRule(slot);
    DemoSlotValue shown;
    shown.unit = QString::fromLatin1(rule.unit);
    shown.raw = static_cast<uint16_t>(rule.base + draw);
    // In manual mode the slider replaces the draw. The factor 10 cancels the divisor of slots 1
    // and 2, so position 140 shows 140 PSI; negative positions count as 0.
    if (!autoMode && slot == 1) shown.raw = static_cast<uint16_t>(std::max(setPointPosition, 0) * 10);
    if (!autoMode && slot == 2) shown.raw = static_cast<uint16_t>(std::max(feedbackPosition, 0) * 10);
    shown.value = shown.raw / rule.divisor;
    shown.maximum = rule.maximum;
    return shown;
}

DemoSlotValue DemoTickSlot(bool autoMode, int setPointPosition, int feedbackPosition, int &slot)
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    // The slot goes back to the caller through the reference, and the clamp brings a counter
    // outside 1 to 4 back into the cycle.
    slot = std::clamp(s.DemoSlot, 1, 4);
    QRandomGenerator generator = DemoGenerator();
    const DemoSlotValue shown =
        DemoSlotReading(slot, autoMode, setPointPosition, feedbackPosition, generator.bounded(DemoRule(slot).spread));
    MonitorReadingRecord &reading = MonitorReading;
    reading.Value = shown.value;
    reading.Decimals = 0;
    reading.Minimum = 0;
    reading.Maximum = shown.maximum;
    reading.Text = FormatFixed(shown.value, 0, MonitorReadingRecord::TextLength);
    MonitorFullScaleRecord &f = MonitorFullScale;
    // Keeps the full-scale record in step with the demo maxima; slots 1 and 2 share the feedback
    // maximum, 200.
    switch (slot) {
    case 1:
    case 2: f.FeedbackMax = static_cast<float>(shown.maximum); break;
    case 3: f.MaxFrequency = static_cast<float>(shown.maximum); break;
    default: f.MaxVoltage = static_cast<float>(shown.maximum); break;
    }
    // Steps 1, 2, 3, 4 and back to 1.
    s.DemoSlot = slot % 4 + 1;
    return shown;
}

DemoPidValues DemoPidPoint(bool autoMode, int setPointPosition, int feedbackPosition, int gainKnob, int integralKnob,
                           const std::array<double, 3> &u)
{
    DemoPidValues demo;
    if (autoMode) {
        const double feedback = 48 + 8 * u[0];
        demo.point = MakePidChartPoint({feedback, 52 + 5 * u[1], 50 + 5 * u[2]});
        // The slider has 200 positions for 100 percent, so a feedback of 52 puts it at 104; the
        // set point's 100 is 50 percent.
        demo.feedbackSlider = static_cast<int>(std::nearbyint(feedback / 100 * 200));
        demo.setPointSlider = 100;
        return demo;
    }
    const double feedback = feedbackPosition * 100 / 200.0;
    const double setpoint = setPointPosition * 100 / 200.0;
    // Knob positions are hundredths: 150 is a gain of 1.5, and an integral knob at 0 freezes the
    // integral.
    const double output = SimulatePiStep(integralKnob / 100.0, gainKnob / 100.0, feedback, setpoint);
    // PiError is set by the SimulatePiStep call above, so the point must be built after it.
    demo.point = MakePidChartPoint({feedback, MonitorPanelState.PiError, output});
    return demo;
}

DemoPidValues DemoTickPidPoint(bool autoMode, int setPointPosition, int feedbackPosition, int gainKnob,
                               int integralKnob)
{
    QRandomGenerator generator = DemoGenerator();
    const std::array<double, 3> u{generator.generateDouble(), generator.generateDouble(), generator.generateDouble()};
    return DemoPidPoint(autoMode, setPointPosition, feedbackPosition, gainKnob, integralKnob, u);
}

} // namespace pemtra
