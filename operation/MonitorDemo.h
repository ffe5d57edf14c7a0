#pragma once
// The monitor panel's demo without a drive: made-up values on the four meter
// slots in turn and a PI chart point per tick, either wandering on their own
// (Auto) or following the set-point and feedback sliders through a simulated
// PI controller.

#include "operation/MonitorLoop.h"

#include <QString>
#include <array>
#include <cstdint>

namespace pemtra {

// A discrete PI controller in percent: the error set-point - feedback, the
// integral grown by error / `integralTime` (unchanged below 0.01) and kept
// within 0..100, and the output error x `gain` + integral within 0..100. Keeps
// its state in MonitorPanelState (PiError, PiIntegral, PiOutput).
double SimulatePiStep(double integralTime, double gain, double feedback, double setpoint);

// What the demo shows on one slot.
struct DemoSlotValue {
    QString unit;       // the slot's unit labels
    uint16_t raw = 0;
    double value = 0;   // raw / 10, or / 100 for the frequency
    double maximum = 0; // the range is 0 to it
};

// Slot 1 to 4 with the random draw `draw` (0..9, 0..19, 0..99 and 0..19 by
// slot): set-point and feedback in PSI (or, with Auto unchecked, the
// SetPoint and Feedback sliders' positions), frequency and voltage.
DemoSlotValue DemoSlotReading(int slot, bool autoMode, int setPointPosition, int feedbackPosition, uint32_t draw);

// One demo tick's meter slot, MonitorPanelState.DemoSlot: a fresh draw, the
// reading in MonitorReading (a text, decimals 0, range 0 to the maximum), the
// full scale the slot stands for (FeedbackMax, MaxFrequency or MaxVoltage),
// and DemoSlot advanced 1, 2, 3, 4, 1, ... Gives the slot shown and its value;
// the window shows the unit and the slot's meters.
DemoSlotValue DemoTickSlot(bool autoMode, int setPointPosition, int feedbackPosition, int &slot);

// One demo PI chart point and where the sliders go.
struct DemoPidValues {
    PidChartPoint point;
    int feedbackSlider = -1;  // -1: the slider stays
    int setPointSlider = -1;
};

// Auto: feedback 48 + 8u, input 52 + 5u, output 50 + 5u with the three draws
// `u` (0 to below 1), and the sliders follow. Otherwise the sliders (0..200)
// give feedback and set-point in percent, the knobs the PI controller's gain
// (P knob / 100) and integral time (I knob / 100).
DemoPidValues DemoPidPoint(bool autoMode, int setPointPosition, int feedbackPosition, int gainKnob, int integralKnob,
                           const std::array<double, 3> &u);
// The same with fresh draws.
DemoPidValues DemoTickPidPoint(bool autoMode, int setPointPosition, int feedbackPosition, int gainKnob,
                               int integralKnob);

} // namespace pemtra
