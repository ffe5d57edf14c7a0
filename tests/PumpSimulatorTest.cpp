// The pump simulator's model, stepped by hand on a small parameter table:
// the ramp, the PI floor, the run states, staging, protections, faults and
// resets, and the clock that paces steps and ramp ticks.

#include "SimulatorTables.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "wizard/PumpSimulator.h"
#include "wizard/SimulatorClock.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace pemtra::test {
namespace {

// Drives the model in two ways. Steps runs model steps alone, so the ramp doesn't move the output
// between them; Run lets the clock call Step and RampTick on this fixture in real-time proportion,
// 65 steps and 60 ticks a second. The state is the global SimulatorState, which tests also write
// directly to reach a situation without waiting for it.
class SimulatorModel : public ::testing::Test, public SimulatorWork {
protected:
    void SetUp() override
    {
        // The parameters must be in the table before Restart, whose step already works with them.
        AddSimulatorParameters();
        Restart();
        clock.Restart();
    }

    // The model at rest as the window keeps it: stepped with every switch off.
    static void Restart()
    {
        // Being static, Restart can't touch the panel, the clock or the elapsed time. A test that
        // restarts midway keeps its switches and sliders unless it resets them itself.
        ResetSimulatorRecords();
        SimulatorStep({});
    }

    static void Set(const char *number, float value) { SetSimulatorParameter(number, value); }

    void Step() override { SimulatorStep(panel); }
    void RampTick() override { SimulatorRampTick(); }
    // A delay of 1 s is 65 steps, and the tests below see it take effect on the step after that,
    // which is why 66 turns up so often.
    void Steps(int n)
    {
        for (int i = 0; i < n; ++i) SimulatorStep(panel);
    }
    // The RUN switch on with these slider values.
    void RunWith(float setpoint, float feedback = 0)
    {
        // Only these three inputs change; switches, valve and hand knob keep their values.
        panel.RunSwitch = true;
        panel.SetpointDisplay = setpoint;
        panel.FeedbackDisplay = feedback;
    }
    // Real time of model and ramp together.
    void Run(double seconds)
    {
        // The clock takes absolute time, so the total is carried on across calls and restarts of
        // the model; starting again at 0 would run nothing.
        elapsedMs += static_cast<int64_t>(seconds * 1000);
        clock.AdvanceTo(elapsedMs, *this);
    }

    static const SimulatorStateRecord &S() { return SimulatorState; }
    // The output as the last step left it, in percent and in hertz of 60 Hz.
    static void SetOutput(float percent)
    {
        // Both fields are written because the frequency is otherwise brought up to date only by a
        // step. For example 50 % is stored with 30 Hz.
        SimulatorState.SimOutputPercent = percent;
        SimulatorState.SimOutputFrequency = percent * 60 / 100;
    }

    DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
    SimulatorPanelInputs panel;
    SimulatorClock clock;
    int64_t elapsedMs = 0;
};

TEST(SimulatorFeedbackScaling, DecodesMaximumAndDecimalsOfP103)
{
    // The ten-thousands digit gives the decimals. For 1 to 3 the remaining digits are divided by
    // that power of ten: 21234 is 1234 / 100 = 12.34. A remainder of 0 counts as 10000, so 30000
    // gives 10000 / 1000 = 10. The rows with 4 and 6 are not divided, and 45000 even keeps its
    // leading digit.
    struct Case {
        float p103;
        float maximum;
        int decimals;
    } cases[] = {
        {10150, 15.0f, 1}, {30000, 10, 3}, {20000, 100, 2}, {10000, 1000, 1}, {65000, 6000, 6},
        {500, 500, 0},     {21234, 12.34f, 2}, {31234, 1.234f, 3}, {45000, 45000, 4}, {0, 0, 0},
    };
    for (const Case &c : cases) {
        const SimulatorFeedbackScaling s = DecodeSimulatorFeedbackScaling(c.p103);
        EXPECT_FLOAT_EQ(s.Maximum, c.maximum) << c.p103;
        EXPECT_EQ(s.Decimals, c.decimals) << c.p103;
    }
}

TEST_F(SimulatorModel, RampTickMovesTowardTheTargetByTheRampTimes)
{
    // With 10 s a tick moves 1.67 / 10 = 0.167 %, so 60 ticks a second cover 100 % in about 10 s.
    // From 49.9 the sum would be 50.067 and is cut to 50.
    struct Case {
        float accel, decel, target, output, expected;
        const char *what;
    } cases[] = {
        {10, 10, 50, 0, 0.167f, "up by 1.67 / accel"},
        {10, 10, 50, 49.9f, 50, "up, never past the target"},
        {10, 10, 0, 50, 49.833f, "down by 1.67 / decel"},
        {10, 10, 0, 0.3f, 0, "down to a magnitude within one step: 0"},
        {10, 10, 0.1f, 0.3f, 0, "the one-tick dip below a small target"},
        {10, 10, 40, 40, 40, "target reached: unchanged"},
        {10, 10, 40, 40.005f, 40, "within 0.01: the target"},
        {0, 10, 50, 0, 50, "an accel time of 0 counts as 0.01"},
        {10, 0, 0, 80, 0, "a decel time of 0 counts as 0.01"},
    };
    for (const Case &c : cases) {
        // Written straight into the state, with no model step in between, because a step sets the
        // ramp times and the target itself.
        SimulatorState.SimAccelTime = c.accel;
        SimulatorState.SimDecelTime = c.decel;
        SimulatorState.SimTargetPercent = c.target;
        SimulatorState.SimOutputPercent = c.output;
        SimulatorRampTick();
        EXPECT_NEAR(S().SimOutputPercent, c.expected, 1e-4) << c.what;
    }
}

TEST_F(SimulatorModel, SmallTargetFromAboveDipsForOneTickThenHolds)
{
    SimulatorState.SimAccelTime = SimulatorState.SimDecelTime = 10;
    // The first tick takes 0.3 to 0.133, which is less than one step of 0.167 and becomes 0. The
    // second would rise to 0.167 but stops at the target of 0.1, and the third stays there.
    SimulatorState.SimTargetPercent = 0.1f;
    SimulatorState.SimOutputPercent = 0.3f;
    SimulatorRampTick();
    EXPECT_EQ(S().SimOutputPercent, 0);
    SimulatorRampTick();
    EXPECT_FLOAT_EQ(S().SimOutputPercent, 0.1f);
    SimulatorRampTick();
    EXPECT_FLOAT_EQ(S().SimOutputPercent, 0.1f);
}

TEST_F(SimulatorModel, PIControlClampsInvertsAndKeepsTheMinimumFloor)
{
    // Parameters are loaded and the scaling decoded before the minimum frequency is overwritten;
    // the other way round, loading could replace the 30 Hz.
    LoadSimulatorParameters();
    DecodeFeedbackScaling();
    SimulatorState.SimMinFrequency = 30;  // floor 50 %
    // Error 10 % x gain 2 = 20 %, integral 10 x 0.05 = 0.5: 20.5, raised to the floor.
    EXPECT_FLOAT_EQ(SimulatePIControl(false, false, 60, 50, 2, 1), 50);
    EXPECT_FLOAT_EQ(S().SimPIDisplay, 20.5f);
    EXPECT_FLOAT_EQ(S().SimPIIntegral, 0.5f);
    // Inverts the output: 100 - 20.5 = 79.5, which lies above the floor of 50 and so passes
    // unchanged.
    Set("b5-09", 1);
    EXPECT_FLOAT_EQ(SimulatePIControl(true, false, 60, 50, 2, 1), 79.5f);
    // Hold clears the integral and gives 0, floor or not.
    EXPECT_EQ(SimulatePIControl(false, true, 60, 50, 2, 1), 0);
    EXPECT_EQ(S().SimPIIntegral, 0);
    // A feedback maximum of 0 makes no error rather than a division by 0.
    SimulatorState.SimFeedbackMax = 0;
    // Inversion and floor are both taken out, since either could turn the expected 0 into another
    // value.
    Set("b5-09", 0);
    SimulatorState.SimMinFrequency = 0;
    EXPECT_EQ(SimulatePIControl(true, false, 60, 50, 2, 1), 0);
}

TEST_F(SimulatorModel, StartLevelDecidesWhenTheRunCommandStartsThePump)
{
    // A negative P1-04 is added to the set-point: 50 - 10 = 40, while 5 - 10 = -5 is raised to 0.
    struct Case {
        float p104;
        float setpoint, feedback;
        // Run states as these tests meet them: 1 stopped, 2 running, 3 waiting to start, 4 sleep
        // check, 6 hand mode.
        int stateAfterOneStep;
        float startLevel;
        const char *what;
    } cases[] = {
        {0, 50, 60, 2, 0, "no start level: at once"},
        {40, 50, 60, 3, 40, "feedback above the level: waits"},
        {-10, 50, 60, 3, 40, "negative: relative to the set-point"},
        {-10, 5, 60, 3, 0, "relative, never below 0"},
    };
    for (const Case &c : cases) {
        Restart();
        Set("P1-04", c.p104);
        // Restart leaves the panel alone, so the previous row's inputs are cleared here.
        panel = {};
        panel.RunSwitch = true;
        panel.SetpointDisplay = c.setpoint;
        panel.FeedbackDisplay = c.feedback;
        Steps(1);
        EXPECT_EQ(S().SimRunState, c.stateAfterOneStep) << c.what;
        if (c.stateAfterOneStep == 3) {
            // The first step only enters state 3; the start level and its alarm are worked out by
            // the step that runs in that state.
            Steps(1);
            EXPECT_FLOAT_EQ(S().SimStartLevel, c.startLevel) << c.what;
            EXPECT_TRUE(S().SimAlarmWord & SimAlarmWaitStartLevel) << c.what;
        }
    }
}

TEST_F(SimulatorModel, StartDelayRunsWhileFeedbackStaysBelowTheLevel)
{
    Set("P1-04", 40);
    Set("P1-05", 1);
    RunWith(50, 30);
    Steps(1);
    ASSERT_EQ(S().SimRunState, 3);
    // P1-05 of 1 s is 65 steps: after them the pump still waits, and the next step starts it.
    Steps(65);
    EXPECT_EQ(S().SimRunState, 3);
    EXPECT_TRUE(S().SimAlarmWord & SimAlarmStartTimer);
    Steps(1);
    EXPECT_EQ(S().SimRunState, 2);
    EXPECT_EQ(S().SimPumpsRunning, 1);
    // Feedback back above the level starts the count again.
    Restart();
    // The panel still asks for RUN with a feedback of 30, so the count is under way but well short
    // of 65 when the feedback goes above 40.
    Steps(30);
    panel.FeedbackDisplay = 45;
    Steps(1);
    EXPECT_EQ(S().SimStartTimer, 0u);
}

TEST_F(SimulatorModel, PIRunRampsTheOutputAndFollowsTheFeedback)
{
    RunWith(60, 20);
    Run(2);
    // Ticks move only the percentage. Without this extra step, frequency and speed would still
    // belong to the output before the last tick.
    Steps(1);  // frequency and speed of the last ramp tick
    EXPECT_EQ(S().SimRunState, 2);
    EXPECT_GT(S().SimTargetPercent, 50);
    // 10 s from 0 to 100 %: 2 s give about 20 %.
    EXPECT_NEAR(S().SimOutputPercent, 20, 2);
    EXPECT_NEAR(S().SimOutputFrequency, S().SimOutputPercent * 60 / 100, 1e-3);
    // Synchronous speed of a four-pole motor: at 20 % the output is 12 Hz, and 12 x 120 / 4 gives
    // 360 rpm.
    EXPECT_NEAR(S().SimMotorRpm, S().SimOutputFrequency * 120 / 4, 1e-3);
    EXPECT_TRUE(S().SimDriveWord & SimDriveRunning);
}

TEST_F(SimulatorModel, StoppingCoastsOrRampsByTheStoppingMethod)
{
    for (const float method : {1.0f, 0.0f}) {
        Restart();
        Set("b1-03", method);
        panel.RunSwitch = true;
        panel.SetpointDisplay = 100;
        Run(3);
        const float before = S().SimOutputPercent;
        // Three seconds of ramp give about 30 %. Without a clear output at this point, coasting
        // and ramping down could not be told apart.
        ASSERT_GT(before, 10);
        panel.RunSwitch = false;
        Run(0.1);
        if (method == 1) EXPECT_EQ(S().SimOutputPercent, 0);
        else EXPECT_NEAR(S().SimOutputPercent, before - 6 * 0.167f, 0.2);
    }
}

TEST_F(SimulatorModel, SleepByOutputFrequencyArmsOnlyAfterTheOutputWasAbove)
{
    Set("P2-01", 0);
    // The level is 20 Hz. An output of 0 is already below it, yet must not count as a reason to
    // sleep before the output has once been above.
    Set("P2-02", 20);
    Set("P2-03", 1);
    Set("P2-04", 5);  // a sleep check that holds state 4
    Set("P2-05", 10);
    RunWith(50, 50);  // no error: the output stays at 0
    Steps(5);
    ASSERT_EQ(S().SimRunState, 2);
    EXPECT_FALSE(S().SimStatusWord & SimStatusSleepArmed);
    EXPECT_EQ(S().SimSleepTimer, 0u);
    // Above the level once, then down to it: the sleep timer runs into state 4.
    SetOutput(50);
    Steps(1);
    EXPECT_TRUE(S().SimStatusWord & SimStatusSleepArmed);
    SetOutput(10);
    // The 65 steps of the delay and a small margin; P2-05 of 10 s keeps the sleep check from
    // ending within them.
    Steps(67);
    EXPECT_EQ(S().SimRunState, 4);
}

TEST_F(SimulatorModel, SleepCheckReturnsToRunOnADropOrStopsAndCountsACycle)
{
    Set("P2-02", 20);
    Set("P2-04", 5);
    Set("P2-05", 1);
    Set("P2-06", 3);
    Set("P2-08", 1);
    Set("P1-06", 0);
    RunWith(50, 50);
    Steps(2);
    // Enters the sleep check directly rather than through the sleep delay.
    SimulatorState.SimRunState = 4;
    Steps(1);
    EXPECT_EQ(S().SimRunState, 4);
    EXPECT_TRUE(S().SimStatusWord & SimStatusWaiting);
    // From 50 to 40 is more than the 5 of P2-04, so the pump is still needed and runs again.
    panel.FeedbackDisplay = 40;  // a drop of 10
    Steps(1);
    EXPECT_EQ(S().SimRunState, 2);
    // No drop during P2-05: stopped, one cycle counted.
    panel.FeedbackDisplay = 50;
    SimulatorState.SimRunState = 4;
    // The drop time of the first check must not shorten the second one, which needs its full 65
    // steps and one more.
    SimulatorState.SimDropTimer = 0;
    Steps(66);
    EXPECT_EQ(S().SimRunState, 1);
    // One cycle is below the 3 of P2-06, so the over-cycling reaction stays out of this test.
    EXPECT_EQ(S().SimCycleCount, 1);
}

TEST_F(SimulatorModel, StagingAddsAndRemovesPumpsAfterTheirDelays)
{
    Set("P1-01", 2);
    Set("P3-01", 0);
    Set("P3-02", 55);
    Set("P3-04", 1);
    Set("P3-09", 30);
    Set("P3-10", 30);
    Set("P3-06", 1);
    Set("P3-11", 1);
    RunWith(100);
    Steps(2);
    ASSERT_EQ(S().SimRunState, 2);
    // 100 % is 60 Hz, above the 55 Hz of P3-02. As only steps follow, no ramp tick moves the
    // output away from it while the delays run.
    SetOutput(100);
    Steps(1);
    EXPECT_TRUE(S().SimStagingWord & SimStagingAdd);
    // Together with the step before, this makes the 66 steps that the 1 s of P3-04 takes.
    Steps(65);
    EXPECT_EQ(S().SimPumpsRunning, 2);
    EXPECT_TRUE(S().SimStagingWord & SimStagingPump2);
    EXPECT_TRUE(S().SimStagingWord & SimStagingStabilising);
    EXPECT_EQ(S().SimOutputWord & 0x1, 0x1);
    // Stabilising holds the next pump back for P3-11.
    Steps(30);
    EXPECT_EQ(S().SimPumpsRunning, 2);
    // 36 steps complete the stabilising time begun with the 30 above, and 66 more are the add
    // delay of pump 3.
    Steps(36 + 66);
    EXPECT_EQ(S().SimPumpsRunning, 3);
    EXPECT_TRUE(S().SimStagingWord & SimStagingPump3);
    // Low output removes pump 3 first.
    SetOutput(10);
    panel.SetpointDisplay = 0;
    Steps(66 + 66);
    EXPECT_EQ(S().SimPumpsRunning, 2);
    EXPECT_FALSE(S().SimStagingWord & SimStagingPump3);
}

TEST_F(SimulatorModel, NetworkModeMapsDriveCountAndStagingParameters)
{
    // P9-25 is the number of drives and is limited to 3 pumps, as the row with 8 shows; the page
    // is one less than the pumps.
    struct Case {
        float p925;
        uint16_t maxPumps;
        int page;
    } cases[] = {{2, 2, 1}, {3, 3, 2}, {8, 3, 2}};
    // In this mode P9-09 takes the place of P3-02, and P9-13 serves both P3-09 and P3-10. P3-12
    // counts as 0 although 5 is set, which is why it gets a value here.
    Set("P1-01", 3);
    Set("P9-09", 44);
    Set("P9-13", 22);
    Set("P3-12", 5);
    for (const Case &c : cases) {
        Set("P9-25", c.p925);
        Steps(1);
        EXPECT_EQ(S().SimMaxPumps, c.maxPumps) << c.p925;
        EXPECT_EQ(SimulatorPumpPage(), c.page) << c.p925;
        EXPECT_EQ(S().Parameters.P302, 44);
        EXPECT_EQ(S().Parameters.P309, 22);
        EXPECT_EQ(S().Parameters.P310, 22);
        EXPECT_EQ(S().Parameters.P312, 0);
    }
    // Outside network mode the page follows P1-01 directly, and a mode it doesn't know, such as 7,
    // gives page 0. No step is needed for a change to be seen.
    for (const auto &[mode, page] : {std::pair{0.0f, 0}, {1.0f, 1}, {2.0f, 2}, {7.0f, 0}}) {
        Set("P1-01", mode);
        EXPECT_EQ(SimulatorPumpPage(), page) << mode;
    }
}

TEST_F(SimulatorModel, PrechargeRunsAtItsFrequencyUntilTheFeedbackPassesItsLevel)
{
    Set("P4-01", 30);
    Set("P4-02", 45);
    Set("P4-03", 1);
    // The feedback of 20 is below the level of 30 in P4-01, so precharge has to start.
    RunWith(80, 20);
    Steps(3);
    EXPECT_TRUE(S().SimAlarmWord & SimAlarmPrecharge);
    EXPECT_TRUE(S().SimStatusWord & SimStatusPrechargeArmed);
    EXPECT_FLOAT_EQ(S().SimTargetPercent, 75);  // 45 Hz of 60
    panel.FeedbackDisplay = 35;
    Steps(1);
    EXPECT_TRUE(S().SimStatusWord & SimStatusPrechargeDone);
    EXPECT_FALSE(S().SimStatusWord & SimStatusPrechargeArmed);
    // The target follows the lamp, one step behind.
    Steps(2);
    EXPECT_FALSE(S().SimAlarmWord & SimAlarmPrecharge);
    EXPECT_EQ(S().SimTargetPercent, S().SimPIOutput);
}

TEST_F(SimulatorModel, ThrustBearingTakesItsRampTimesBelowItsFrequency)
{
    // P4-04 and P4-06 are the acceleration and deceleration times, P4-05 the frequency below which
    // they apply.
    Set("P4-04", 2);
    Set("P4-06", 3);
    Set("P4-05", 12);
    RunWith(80);
    Steps(2);
    EXPECT_FLOAT_EQ(S().SimTargetPercent, 20);  // 12 Hz of 60
    SetOutput(10);  // 6 Hz
    Steps(1);
    EXPECT_TRUE(S().SimStatusWord & SimStatusThrustActive);
    EXPECT_TRUE(S().SimAlarmWord & SimAlarmThrust);
    EXPECT_FLOAT_EQ(S().SimAccelTime, 2);
    EXPECT_FLOAT_EQ(S().SimDecelTime, 3);
    // 50 % is 30 Hz, above the 12 Hz, so the normal ramp time of 10 s is back.
    SetOutput(50);
    Steps(1);
    EXPECT_FALSE(S().SimStatusWord & SimStatusThrustActive);
    EXPECT_FLOAT_EQ(S().SimAccelTime, 10);
}

TEST_F(SimulatorModel, OverCyclingModesActOnceTheCountReachesP206)
{
    // Each row starts with the count at its limit: mode 1 raises an alarm and keeps the count,
    // mode 2 latches a fault and clears it, mode 3 only clears it.
    struct Case {
        float mode;
        uint16_t alarm;
        uint16_t fault;
        int countAfter;
    } cases[] = {{1, SimAlarmOverCycling, 0, 2}, {2, 0, SimFaultOverCycling, 0}, {3, 0, 0, 0}};
    for (const Case &c : cases) {
        Restart();
        Set("P2-02", 20);
        Set("P2-06", 2);
        Set("P2-08", c.mode);
        // Set after Restart, which would put the count back to its start value.
        SimulatorState.SimCycleCount = 2;
        panel.RunSwitch = true;
        Steps(1);
        EXPECT_EQ(S().SimAlarmWord & SimAlarmOverCycling, c.alarm) << c.mode;
        EXPECT_EQ(S().SimFaultWord & SimFaultOverCycling, c.fault) << c.mode;
        EXPECT_EQ(S().SimCycleCount, c.countAfter) << c.mode;
    }
}

TEST_F(SimulatorModel, ALatchedFaultStopsTheDriveAndOnlyAResetWithoutRunClearsIt)
{
    Set("H1-05", 0x87);  // thermostat, normally closed: S7 off is a fault
    RunWith(80);
    // The fifth entry is S7. It has to be on before the run, or the normally closed contact would
    // latch its fault at once.
    panel.Switches = {false, false, false, false, true};
    Run(1);
    ASSERT_TRUE(S().SimDriveWord & SimDriveRunning);
    panel.Switches[4] = false;
    Steps(1);
    EXPECT_TRUE(S().SimFaultWord & SimFaultThermostat);
    // The first step latches the fault; the drive stops on the one after.
    Steps(1);
    EXPECT_TRUE(S().SimDriveWord & SimDriveFault);
    EXPECT_TRUE(S().SimStatusWord & SimStatusFaultStop);
    EXPECT_EQ(S().SimRunState, 1);
    EXPECT_EQ(S().SimOutputPercent, 0);
    EXPECT_EQ(S().SimTargetPercent, 0);

    // The cause is removed first, since with the contact still open the next step would latch the
    // fault again after a reset.
    panel.Switches[4] = true;
    RequestSimulatorFaultReset(panel.RunSwitch);
    EXPECT_EQ(messages.last().text, QString::fromLatin1(SimResetRefusedText));
    // A refusal also sets the lock, and the fault stays latched until a request comes without the
    // run command.
    EXPECT_TRUE(S().SimResetLock);
    EXPECT_NE(S().SimFaultWord, 0);
    panel.RunSwitch = false;
    Steps(1);
    RequestSimulatorFaultReset(panel.RunSwitch);
    EXPECT_EQ(S().SimFaultWord, 0);
    Steps(1);
    EXPECT_FALSE(S().SimDriveWord & SimDriveFault);
}

TEST_F(SimulatorModel, FaultResetInputIsLockedAfterARefusal)
{
    Set("H1-01", 0x14);
    // The fault is put in directly; no cause is simulated, so nothing latches it again after the
    // reset.
    SimulatorState.SimFaultWord = SimFaultHighFeedback;
    panel.RunSwitch = true;
    panel.Switches[0] = true;
    Steps(1);
    EXPECT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(S().SimResetLock);
    // The input stays on: no further request, no further box.
    Steps(3);
    EXPECT_EQ(messages.shown().size(), 1u);
    panel.RunSwitch = false;
    // Taking the run command away is not enough: while the input stays on, the lock holds and no
    // reset is made.
    Steps(2);
    EXPECT_TRUE(S().SimResetLock);
    EXPECT_NE(S().SimFaultWord, 0);
    // Switched off while S1 is on and the run command of the last step was off: unlocked.
    panel.Switches[0] = false;
    panel.RunSwitch = true;
    Steps(1);
    EXPECT_FALSE(S().SimResetLock);
    panel.RunSwitch = false;
    Steps(1);
    // With the lock gone and RUN off, switching the input on counts as a new request and clears
    // the fault.
    panel.Switches[0] = true;
    Steps(1);
    EXPECT_EQ(S().SimFaultWord, 0);
}

TEST_F(SimulatorModel, InputFunctionsComeFromTheSwitchesOfH1)
{
    // The programmed word follows the assignment, whatever the switch does, and the multi-step
    // functions don't appear in it. Function 0x87 is normally closed, so its input bit is set
    // while the switch is off.
    struct Case {
        float function;
        int switchIndex;
        bool on;
        uint16_t input;
        uint16_t programmed;
    } cases[] = {
        {0x80, 2, true, SimInputHand, SimInputHand},
        {0x80, 2, false, 0, SimInputHand},
        {0x85, 0, true, SimInputLowWater, SimInputLowWater},
        {0x87, 4, false, SimInputThermostatClosed, SimInputThermostatClosed},
        {0x87, 4, true, 0, SimInputThermostatClosed},
        {0x03, 1, true, SimInputMultiStep1, 0},
        {0x04, 3, true, SimInputMultiStep2, 0},
    };
    for (const Case &c : cases) {
        Restart();
        // Clears all five assignments, so neither the defaults nor the previous row add bits to
        // the words compared below.
        for (const char *n : {"H1-01", "H1-02", "H1-03", "H1-04", "H1-05"}) Set(n, 0);
        Set(("H1-0" + std::to_string(c.switchIndex + 1)).c_str(), c.function);
        panel.Switches = {};
        panel.Switches[static_cast<size_t>(c.switchIndex)] = c.on;
        Steps(1);
        EXPECT_EQ(S().SimInputWord, c.input) << c.function << " " << c.on;
        EXPECT_EQ(S().SimInputProgrammedWord, c.programmed) << c.function << " " << c.on;
    }
    // External pump fault variants latch a fault.
    Set("H1-01", 0x2A);
    panel.Switches = {true, false, false, false, false};
    Steps(1);
    EXPECT_TRUE(S().SimFaultWord & SimFaultExternal);
}

TEST_F(SimulatorModel, HandModeFromEitherOfTwoSwitchesAndItsReferences)
{
    // Two inputs carry hand mode and only the second is on: an off switch must not cancel the one
    // that is on. RUN stays off throughout.
    Set("H1-01", 0x80);
    Set("H1-03", 0x80);
    panel.Switches = {false, false, true, false, false};
    panel.HandKnobPercent = 40;
    Steps(1);
    EXPECT_EQ(S().SimRunState, 6);
    EXPECT_EQ(S().SimPumpsRunning, 1);
    EXPECT_FLOAT_EQ(S().SimTargetPercent, 40);
    // Knob below the thrust frequency: the thrust frequency.
    Set("P4-05", 30);
    Steps(1);
    EXPECT_FLOAT_EQ(S().SimTargetPercent, 50);
    // Multi-step 2: d1-03 in percent of the feedback maximum, as hertz, at most E1-04.
    Set("H1-02", 0x04);
    panel.Switches[1] = true;
    // With a maximum of 100 this is 45 Hz, or 75 % of 60 Hz. The 80 below would be 80 Hz and is
    // cut to 60, which is 100 %.
    Set("d1-03", 45);
    Steps(1);
    EXPECT_FLOAT_EQ(S().SimTargetPercent, 75);
    Set("d1-03", 80);
    Steps(1);
    EXPECT_FLOAT_EQ(S().SimTargetPercent, 100);
    // Hand off: stopped again.
    panel.Switches = {};
    Steps(1);
    EXPECT_EQ(S().SimRunState, 1);
}

TEST_F(SimulatorModel, FeedbackAlarmsTurnIntoFaultsAfterTheirDelays)
{
    // Alarm at 20, fault after 2 s, hysteresis of 5: the condition ends only at 25, so a feedback
    // of 24 keeps the delay running. The three runs add up to 2.5 s.
    Set("P1-07", 20);
    Set("P1-08", 2);
    Set("P1-13", 5);
    RunWith(80, 10);
    Run(1);
    ASSERT_TRUE(S().SimStatusWord & SimStatusLowFeedback);
    EXPECT_TRUE(S().SimAlarmWord & SimAlarmLowFeedback);
    EXPECT_FALSE(S().SimFaultWord & SimFaultLowFeedback);
    // Above the level but within the hysteresis: still counting.
    panel.FeedbackDisplay = 24;
    Run(0.5);
    EXPECT_TRUE(S().SimStatusWord & SimStatusLowFeedback);
    panel.FeedbackDisplay = 10;
    Run(1);
    EXPECT_TRUE(S().SimFaultWord & SimFaultLowFeedback);

    Restart();
    // Switches the low side off, leaving the high feedback as the only cause of a fault.
    Set("P1-07", 0);
    Set("P1-09", 70);
    // With no delay the fault must follow within the half second, without a spell as a mere alarm.
    Set("P1-10", 0);
    panel.FeedbackDisplay = 90;
    panel.SetpointDisplay = 100;
    Run(0.5);
    EXPECT_TRUE(S().SimFaultWord & SimFaultHighFeedback);
}

TEST_F(SimulatorModel, AValveClosedWhileRunningRaisesTheFeedback)
{
    panel.RunSwitch = true;
    panel.FeedbackDisplay = 30;
    // A quarter closed adds 100 - 75 = 25 to the slider's 30. With the slider at 90 the sum of 115
    // is cut to 100.
    panel.ValvePosition = 75;
    Steps(2);
    EXPECT_FLOAT_EQ(S().SimValveFeedback, 25);
    EXPECT_FLOAT_EQ(S().SimFeedback, 55);
    panel.FeedbackDisplay = 90;
    Steps(1);
    EXPECT_FLOAT_EQ(S().SimFeedback, 100);  // at most the maximum
}

TEST_F(SimulatorModel, AZeroDivisorEndsTheStepWithoutNaN)
{
    RunWith(80);
    Run(1);
    const float before = S().SimOutputPercent;
    // Dividing by this maximum would give an infinite value or NaN, and a NaN once stored would
    // carry through every later calculation with it.
    Set("P1-03", 0);  // feedback maximum 0
    Steps(3);
    EXPECT_FALSE(std::isnan(S().SimSetpointPercent));
    EXPECT_FALSE(std::isnan(S().SimTargetPercent));
    Set("P1-03", 100);
    Set("E1-04", 0);
    Run(1);
    EXPECT_FALSE(std::isnan(S().SimOutputPercent));
    EXPECT_FALSE(std::isnan(S().SimOutputFrequency));
    // The output reached before must survive the steps that end early.
    EXPECT_GE(S().SimOutputPercent, before);
}

TEST_F(SimulatorModel, ResetsPutTheModelBackToItsStartValues)
{
    RunWith(80);
    Set("P1-01", 2);
    Run(2);
    SimulatorState.SimFaultWord = SimFaultExternal;
    SimulatorState.SimStagingWord = SimStagingPump2;
    SimulatorState.SimAddTimer = 9;
    // The resets are called from the narrowest to the widest: staging, then run state, then
    // everything. In the reverse order the last one would hide what the others leave alone.
    ResetMultiplexState();
    EXPECT_EQ(S().SimStagingWord, 0);
    EXPECT_EQ(S().SimAddTimer, 0u);
    ResetRunState();
    EXPECT_EQ(S().SimRunState, 1);
    EXPECT_EQ(S().SimStatusWord, 0);
    EXPECT_EQ(S().SimPumpsRunning, 0);
    EXPECT_NE(S().SimFaultWord, 0);  // faults stay for the fault reset
    ResetSimulatorState();
    EXPECT_EQ(S().SimFaultWord, 0);
    EXPECT_EQ(S().SimOutputPercent, 0);
    // A full reset gives fixed start values, not those of the parameters; the ramp time used in
    // the other tests is 10.
    EXPECT_EQ(S().SimAccelTime, 100);
    EXPECT_EQ(S().Parameters.E104, 60);
}

TEST_F(SimulatorModel, ReadsParametersByLetterAndGroupInEitherCase)
{
    Set("b5-02", 3.5f);
    // The capital B finds b5-02, and a parameter that doesn't exist reads as 0 instead of failing.
    EXPECT_FLOAT_EQ(GetParameterValue(QLatin1Char('B'), QLatin1Char('5'), 2), 3.5f);
    EXPECT_EQ(GetParameterValue(QLatin1Char('Z'), QLatin1Char('9'), 1), 0);
    // Older software has no P2-02 replacement; newer takes P1-06 for an unset P2-02.
    Set("P1-06", 25);
    DriveSelection.SoftwareVersionIndex = 4;
    // The model works on a loaded copy of the parameters, so a changed software version shows only
    // after loading again.
    LoadSimulatorParameters();
    EXPECT_EQ(S().Parameters.P202, 0);
    DriveSelection.SoftwareVersionIndex = 5;
    LoadSimulatorParameters();
    EXPECT_EQ(S().Parameters.P202, 25);
}

TEST_F(SimulatorModel, ValueTextsOfParameters)
{
    ParameterDef &numeric = ParameterTable[FindParameterIndex(QStringLiteral("P3-02"))];
    // A scale of 10 means one decimal in the text.
    numeric.Scale = 10;
    numeric.Unit = QStringLiteral("Hz");
    // All four values are alike, so the result doesn't depend on which of them is the active one.
    numeric.Values = {42.5f, 42.5f, 42.5f, 42.5f};
    EXPECT_EQ(ParameterValueText(QLatin1Char('p'), QLatin1Char('3'), 2), QStringLiteral("42.5 Hz"));
    ParameterDef &list = ParameterTable[FindParameterIndex(QStringLiteral("H1-01"))];
    list.Type = 1;
    AddOptionText(list, QStringLiteral("80 Hand Mode"), true, true, true, true);
    // The first flag is control mode 0. With it false the option has no text there, although its
    // number matches.
    AddOptionText(list, QStringLiteral("14 Fault Reset"), false, true, true, true);
    list.Values = {0x80, 0x80, 0x80, 0x80};
    EXPECT_EQ(ParameterValueText(QLatin1Char('H'), QLatin1Char('1'), 1), QStringLiteral("80 Hand Mode"));
    // The leading number of an option text is hexadecimal, so 0x14 belongs to the text that begins
    // with 14.
    list.Values = {0x14, 0x14, 0x14, 0x14};  // not in control mode 0
    EXPECT_EQ(ParameterValueText(QLatin1Char('H'), QLatin1Char('1'), 1), QString());
    EXPECT_EQ(ParameterValueText(QLatin1Char('Q'), QLatin1Char('1'), 1), QString());
}

TEST_F(SimulatorModel, StagingLabelsFollowP301)
{
    Set("P3-02", 50);
    Set("P3-03", 2.5f);
    Set("P3-05", 4);
    Set("P3-09", 30);
    Set("P3-10", 35);
    const QString unit = QStringLiteral("PSI");
    // P3-01 chooses what the labels name: 0 the frequency, 1 the feedback, 2 both. The feedback
    // part of the off labels is P3-05 for both pumps, while each has its own frequency.
    struct Case {
        float p301;
        const char *on, *off2, *off3;
        bool notes;
    } cases[] = {
        {0, "50.0Hz", "30.0Hz", "35.0Hz", false},
        {1, "2.5PSI", "4.0PSI", "4.0PSI", true},
        {2, "50.0Hz & 2.5PSI", "30.0Hz & 4.0PSI", "35.0Hz & 4.0PSI", true},
    };
    for (const Case &c : cases) {
        Set("P3-01", c.p301);
        LoadSimulatorParameters();
        const auto labels = SimulatorStagingLabels(unit);
        // Fatal when there are no labels, because the lines below dereference the optional.
        ASSERT_TRUE(labels) << c.p301;
        EXPECT_EQ(labels->Pump2On, QString::fromLatin1(c.on));
        EXPECT_EQ(labels->Pump3On, QString::fromLatin1(c.on));
        EXPECT_EQ(labels->Pump2Off, QString::fromLatin1(c.off2));
        EXPECT_EQ(labels->Pump3Off, QString::fromLatin1(c.off3));
        EXPECT_EQ(labels->NotesShown, c.notes);
    }
    // An unknown selection gives no labels at all rather than empty texts.
    Set("P3-01", 5);
    EXPECT_FALSE(SimulatorStagingLabels(unit));
}

TEST_F(SimulatorModel, LampTextsOfProtectionAndContacts)
{
    // Version 3 shows one fault at a time by name. In version 2 the lamp still lights for a prime
    // loss alone, but its caption is a dash, and both faults together share one caption.
    struct Case {
        int version;
        uint16_t faults;
        bool lit;
        const char *caption;
    } cases[] = {
        {3, 0, false, "Set-Point Not Met"},         {3, SimFaultSetpointNotMet, true, "Set-Point Not Met"},
        {3, SimFaultPrimeLoss, true, "Prime Loss"}, {2, SimFaultPrimeLoss, true, "-"},
        {2, SimFaultPrimeLoss | SimFaultSetpointNotMet, true, "PPF / Prime Loss"},
    };
    for (const Case &c : cases) {
        DriveSelection.SoftwareVersionIndex = c.version;
        SimulatorState.SimFaultWord = c.faults;
        const PumpProtectionLamp lamp = SimulatorPumpProtectionLamp();
        EXPECT_EQ(lamp.Lit, c.lit);
        EXPECT_EQ(lamp.Caption, QString::fromLatin1(c.caption));
    }
    SimulatorState.SimOutputWord = 0x4;
    // The output word has only bit 2 set, which 0x42 finds and 0x40 doesn't. The empty result for
    // 0x00 is a third answer, not the same as off.
    EXPECT_EQ(SimulatorContactLamp(0x42), std::optional<bool>(true));
    EXPECT_EQ(SimulatorContactLamp(0x40), std::optional<bool>(false));
    EXPECT_EQ(SimulatorContactLamp(0x00), std::nullopt);
}

// Records the order in which the clock runs its work.
struct OrderRecorder : SimulatorWork {
    std::string order;
    SimulatorClock *clock = nullptr;
    int64_t nestedAt = -1;
    void Step() override
    {
        order += 'S';
        // A box shown inside a step lets the timer fire again.
        if (clock && nestedAt >= 0) clock->AdvanceTo(nestedAt, *this);
    }
    void RampTick() override { order += 'T'; }
};

TEST(SimulatorClockPacing, RunsStepsAndTicksInTimeOrderAtTheirRates)
{
    SimulatorClock clock;
    OrderRecorder work;
    // 5 ms is before the first step at 15.4 ms, so nothing is due.
    clock.AdvanceTo(5, work);
    EXPECT_EQ(work.order, "");
    // Steps at 15.4, 30.8, 46.2 ms, ticks at 16.7, 33.3, 50 ms.
    clock.AdvanceTo(50, work);
    EXPECT_EQ(work.order, "STSTST");
    // One second in all: 65 steps and 60 ticks.
    clock.AdvanceTo(1000, work);
    EXPECT_EQ(clock.steps(), 65);
    EXPECT_EQ(clock.rampTicks(), 60);
    // A stall of two seconds is caught up at once.
    clock.AdvanceTo(3000, work);
    EXPECT_EQ(clock.steps(), 195);
    EXPECT_EQ(clock.rampTicks(), 180);
    // Going back in time runs nothing; a restart starts again.
    clock.AdvanceTo(2000, work);
    // Counts stay as they are when time goes back, so nothing is run twice or taken away.
    EXPECT_EQ(clock.steps(), 195);
    clock.Restart();
    clock.AdvanceTo(1000, work);
    EXPECT_EQ(clock.steps(), 65);
}

TEST(SimulatorClockPacing, ACallInsideAStepDoesNotRunTheWorkAgain)
{
    SimulatorClock clock;
    OrderRecorder work;
    work.clock = &clock;
    // If the nested call were obeyed, it would run a whole second of work from within the first
    // step. Only the outer call's step at 15.4 ms and tick at 16.7 ms may appear.
    work.nestedAt = 1000;
    clock.AdvanceTo(20, work);
    EXPECT_EQ(work.order, "ST");
}

} // namespace
} // namespace pemtra::test
