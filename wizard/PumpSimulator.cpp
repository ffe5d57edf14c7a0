/*
 * Simulates a drive that runs one to three pumps, with start level, precharge, staging, sleep,
 * protective faults and a PI-controlled output. SimulatorStep reads the panel inputs and
 * parameters, advances a run-state machine and its timers, and ends with a target percent.
 * SimulatorRampTick, called separately, moves the output percent toward that target, and the next
 * step turns it into frequency and rpm. Both work on the global SimulatorState, so a result
 * depends on what earlier calls left there. Call ResetSimulatorRecords before a new simulation;
 * the lamp, label and text functions near the end only read.
 */
#include "wizard/PumpSimulator.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ValueConversions.h"
#include "platform/MessageLayer.h"

#include <algorithm>
#include <cmath>

namespace pemtra {

// Timers, latched faults and the output carry over here from step to step. The timers hold step
// counts, not seconds; SimElapsed does the conversion.
SimulatorStateRecord SimulatorState;

namespace {

// A division by 0 inside a step ends that step, as it would have ended it with
// an exception; no NaN or infinity reaches the ramp or a display.
struct SimulatorStepAbandoned {};

// The exception unwinds to SimulatorStep, which skips the remaining phases. Whatever the step had
// already written stays written.
float SimDivide(float dividend, float divisor)
{
    if (divisor == 0) throw SimulatorStepAbandoned{};
    return dividend / divisor;
}

int SimRound(double value) { return static_cast<int>(std::nearbyint(value)); }

// 65 model steps are one second of parameter time.
constexpr double SimStepsPerSecond = 65;

// With 2 seconds this becomes true at a count of 130. Callers test before they increment, so 130
// steps are counted and the next one acts; a time of 0 has elapsed at once.
bool SimElapsed(uint32_t counter, float seconds) { return counter >= seconds * SimStepsPerSecond; }

// True only when all bits of the mask are set, unlike SimInput and SimStatus, where one common bit
// is enough.
bool SimAll(uint16_t word, uint16_t mask) { return (word & mask) == mask; }
void SimSet(uint16_t &word, uint16_t mask) { word = static_cast<uint16_t>(word | mask); }
void SimClear(uint16_t &word, uint16_t mask) { word = static_cast<uint16_t>(word & ~mask); }
void SimAssign(uint16_t &word, uint16_t mask, bool on) { on ? SimSet(word, mask) : SimClear(word, mask); }

// Needs a string of at least five characters, as positions 0, 1, 3 and 4 are read: "P1-03" becomes
// P, 1 and 0 * 10 + 3 = 3. A number not in the table yields 0.
float SimParam(const char *number)
{
    // "P1-03": letter, group, two digits.
    return GetParameterValue(QLatin1Char(number[0]), QLatin1Char(number[1]),
                             (number[3] - '0') * 10 + (number[4] - '0'));
}

SimulatorStateRecord &S() { return SimulatorState; }

bool SimInput(uint16_t bit) { return (S().SimInputWord & bit) != 0; }
bool SimStatus(uint16_t bit) { return (S().SimStatusWord & bit) != 0; }
bool SimThrustActive() { return SimStatus(SimStatusThrustActive); }
bool SimPrechargeInProgress()
{
    // Armed alone means in progress. Done can stay set while state 1 arms again, so a restart
    // after sleep under the same run command does not precharge a second time.
    return SimStatus(SimStatusPrechargeArmed) && !SimStatus(SimStatusPrechargeDone);
}
bool SimStabilising() { return (S().SimStagingWord & SimStagingStabilising) != 0; }
bool SimSleepEnabled() { return SimStatus(SimStatusSleepEnabled); }

// The water level is good: the low-water input closed or open as P1-15 says.
bool SimWaterGood()
{
    return S().Parameters.P115 > 0 ? SimInput(SimInputLowWater) : !SimInput(SimInputLowWater);
}

// The target percent of a frequency: limited to E1-04.
float SimFrequencyTarget(float frequency)
{
    // With E1-04 at 60, a frequency of 30 gives 50 percent and 75 gives 100. E1-04 at 0 abandons
    // the step.
    const float maximum = S().Parameters.E104;
    return SimDivide(std::min(frequency, maximum) * 100, maximum);
}

// The multi-step set-point selected by the inputs, 0 for none.
int SimMultiStep()
{
    // The two inputs form a binary number: the first alone gives 1, the second alone 2, both
    // together 3.
    return (SimInput(SimInputMultiStep1) ? 1 : 0) + (SimInput(SimInputMultiStep2) ? 2 : 0);
}

// The multi-step set-point k as a frequency, at most E1-04.
float SimMultiStepFrequency(int k)
{
    const SimulatorParameters &p = S().Parameters;
    // A k other than 1 or 2 picks d1-04, so callers must rule out 0 first. A set-point of 45 on a
    // feedback maximum of 100 becomes frequency 45; on a maximum of 50 it becomes 90 and is cut to
    // E1-04.
    const float setpoint = k == 1 ? p.D102 : k == 2 ? p.D103 : p.D104;
    return std::min(SimDivide(setpoint * 100, S().SimFeedbackMax), p.E104);
}

// The fault-reset input's function code.
constexpr int SimResetFunction = 0x14;

// Turns the switches into function bits by their H1 codes, then handles the run command, alarms
// and fault reset. The parameters must be loaded already, since the codes come from the loaded
// copy.
void UpdateSimulatorInputs(const SimulatorPanelInputs &inputs)
{
    SimulatorStateRecord &s = S();
    // Taken before the run bit is overwritten below; the release of the reset lock needs the value
    // left by the previous step.
    const bool runBefore = SimStatus(SimStatusRunCommand);
    // Input bits are rebuilt from nothing in each step, while the fault word is left alone: an
    // external fault stays latched after its switch opens.
    s.SimInputWord = 0;
    s.SimInputProgrammedWord = 0;
    SimClear(s.SimDriveWord, SimDriveResetRequest);
    for (size_t i = 0; i < inputs.Switches.size(); ++i) {
        const int f = SimRound(s.Parameters.H1[i]);
        if (inputs.Switches[i]) {
            if (f == 0x03) SimSet(s.SimInputWord, SimInputMultiStep1);
            else if (f == 0x04) SimSet(s.SimInputWord, SimInputMultiStep2);
            else if (f == SimResetFunction) {
                // After a refused reset the lock keeps a reset switch that is still closed from
                // asking again, and so from raising the warning on each step.
                if (!s.SimResetLock) SimSet(s.SimDriveWord, SimDriveResetRequest);
            } else if (f >= 0x20 && f <= 0x2F) SimSet(s.SimFaultWord, SimFaultExternal);
            else if (f >= 0x80 && f <= 0x86) SimSet(s.SimInputWord, static_cast<uint16_t>(1u << (f - 0x80)));
        } else {
            // Releases the lock once the reset switch is open, the run switch is on and the run
            // bit was off. During a fault SimPhaseOutputs clears the run bit, so opening the reset
            // switch is then enough even if the run switch stays on.
            if (f == SimResetFunction && !runBefore && inputs.RunSwitch) s.SimResetLock = false;
            // This code works inverted: its bit is set while the switch is open.
            if (f == 0x87) SimSet(s.SimInputWord, SimInputThermostatClosed);
        }
        // Records which functions are assigned, whatever the switch position; 0x87 gives 1 << 7 =
        // 0x80. The low-water checks need this to tell an open input from one that is not
        // assigned.
        if (f >= 0x80 && f <= 0x87) SimSet(s.SimInputProgrammedWord, static_cast<uint16_t>(1u << (f - 0x80)));
    }
    SimAssign(s.SimStatusWord, SimStatusRunCommand, inputs.RunSwitch);
    // Alarms are raised anew in each step, so the previous set is kept before clearing.
    // SimPhaseTarget takes its precharge decision from this kept word.
    s.SimShownAlarmWord = s.SimAlarmWord;
    DecodeFeedbackScaling();
    s.SimAlarmWord = 0;
    // A fault latched later in a step by SimPhaseFaults becomes a drive fault here in the next
    // step, which is when the output is stopped.
    if (s.SimFaultWord != 0) {
        SimSet(s.SimDriveWord, SimDriveFault);
        if (s.SimDriveWord & SimDriveResetRequest) RequestSimulatorFaultReset(inputs.RunSwitch);
    }
}

void SimPhaseInputs(const SimulatorPanelInputs &inputs)
{
    SimulatorStateRecord &s = S();
    // A valve position of 25 with a feedback maximum of 100 adds 75 to the feedback, and position
    // 100 adds nothing. With the run switch off the contribution is 0.
    s.SimValveFeedback =
        inputs.RunSwitch ? static_cast<float>((100 - SimRound(inputs.ValvePosition)) * s.SimFeedbackMax / 100) : 0;
    // Must come before UpdateSimulatorInputs, which looks up the H1 codes in the loaded copy.
    LoadSimulatorParameters();
    UpdateSimulatorInputs(inputs);
    const SimulatorParameters &p = s.Parameters;
    s.SimMotorCurrent = static_cast<float>(inputs.MotorCurrent);
    s.SimSetpoint = static_cast<float>(inputs.SetpointDisplay);
    s.SimFeedback = std::min(static_cast<float>(inputs.FeedbackDisplay) + s.SimValveFeedback, s.SimFeedbackMax);
    // Ramp times and minimum frequency are restored from the parameters in each step, so the
    // changes that later phases make to them end by themselves when their condition ends.
    s.SimAccelTime = p.C101;
    s.SimDecelTime = p.C102;
    s.SimMinFrequency = p.P106;
    // A feedback maximum of 0 abandons the step here, before the run state is touched.
    s.SimSetpointPercent = SimDivide(s.SimSetpoint * 100, s.SimFeedbackMax);
    s.SimFeedbackPercent = SimDivide(s.SimFeedback * 100, s.SimFeedbackMax);
    // The disable input wins over both ways of enabling sleep, a non-zero P2-02 and the activate
    // input.
    SimAssign(s.SimStatusWord, SimStatusSleepEnabled,
              !SimInput(SimInputDisableSleep) && (p.P202 != 0 || SimInput(SimInputActivateSleep)));
    // The hand input takes over from whatever state is current. When it is released, state 6 falls
    // back to 1, so automatic running begins again from stopped.
    if (SimInput(SimInputHand)) {
        s.SimRunState = 6;
    } else {
        if (!SimStatus(SimStatusRunCommand)) {
            // Dropping the run command ends the fault stop and forgets a finished precharge, so
            // the next run precharges again if P4-03 asks for it.
            SimClear(s.SimStatusWord, SimStatusFaultStop | SimStatusPrechargeDone);
            s.SimPrechargeTimer = 0;
            SimAssign(s.SimStatusWord, SimStatusThrustArmed, p.P405 > 0);
        }
        if (s.SimRunState == 6) s.SimRunState = 1;
    }
    if (s.SimRunState == 1) {
        // Precharge is armed only in state 1; raising P4-03 during a run therefore has no effect
        // until the drive has stopped.
        SimAssign(s.SimStatusWord, SimStatusPrechargeArmed, p.P403 > 0);
        SimAssign(s.SimStatusWord, SimStatusThrustArmed, p.P405 > 0);
    }
    // P1-01 counts the additional pumps: 0 gives one pump in total, 2 gives three. Negative values
    // count as 0.
    s.SimMaxPumps = static_cast<uint16_t>(std::max(0, SimRound(p.P101)) + 1);
}

// The state 1 ending of a sleep check: an over-cycle counted.
void SimSleepCheckEnds()
{
    // The count stops at P2-06, so it can reach the limit tested in SimPhaseOverCycling but not
    // run past it.
    SimulatorStateRecord &s = S();
    s.SimStartTimer = 0;
    s.SimRunState = 1;
    if (s.SimCycleCount < s.Parameters.P206) ++s.SimCycleCount;
    s.SimCycleTimer = 0;
}

// Runs one pump directly, without start level, precharge, sleep or staging. Precharge is marked
// done so that SimPrechargeInProgress is false; a fault stop leaves the drive waiting with no
// pump.
void SimStateHand()
{
    SimulatorStateRecord &s = S();
    ResetMultiplexState();
    SimSet(s.SimStatusWord, SimStatusPrechargeDone);
    SimClear(s.SimStatusWord, SimStatusSleepArmed);
    if (SimStatus(SimStatusFaultStop)) {
        SimSet(s.SimStatusWord, SimStatusWaiting);
        s.SimPumpsRunning = 0;
    } else {
        s.SimStartTimer = 0;
        SimClear(s.SimStatusWord, SimStatusWaiting | SimStatusSleepCondition | SimStatusPumpFault);
        s.SimPumpsRunning = 1;
    }
}

void SimStateStopped()
{
    SimulatorStateRecord &s = S();
    ResetMultiplexState();
    s.SimPumpsRunning = 0;
    s.SimPrechargeTimer = 0;
    SimClear(s.SimStatusWord, SimStatusSleepArmed);
    const bool run = SimStatus(SimStatusRunCommand);
    // With P1-04 at 0 the drive starts directly in state 2. Otherwise the output must first have
    // come to zero, and state 3 then checks the start level.
    if (run && !SimStatus(SimStatusFaultStop) && !SimInput(SimInputActivateSleep) &&
        (s.Parameters.P104 == 0 || (s.SimDriveWord & SimDriveZero))) {
        s.SimStartTimer = 0;
        if (s.Parameters.P104 != 0) {
            SimSet(s.SimStatusWord, SimStatusWaiting);
            s.SimRunState = 3;
        } else {
            s.SimRunState = 2;
            s.SimPumpsRunning = 1;
        }
    } else {
        SimSet(s.SimStatusWord, SimStatusWaiting);
        // Over-cycles are forgotten only when the run command is off. A drive that returns here
        // from sleep keeps its count, which is what lets repeated sleep cycles add up.
        if (!run) {
            s.SimCycleCount = 0;
            s.SimCycleTimer = 0;
        }
    }
}

// Waits until the feedback has stayed below the start level for P1-05 seconds without a break; a
// single step at or above the level restarts the delay.
void SimStateStartDelay()
{
    SimulatorStateRecord &s = S();
    if (!SimStatus(SimStatusRunCommand)) {
        s.SimRunState = 1;
        return;
    }
    SimSet(s.SimStatusWord, SimStatusWaiting);
    const float level = s.Parameters.P104;
    // A negative P1-04 is relative to the set-point: set-point 50 with -10 gives a level of 40.
    // Set-point 5 would give -5 and is raised to 0.
    s.SimStartLevel = level >= 0 ? level : std::max(0.0f, s.SimSetpoint + level);
    if (s.SimFeedback < s.SimStartLevel) {
        if (SimElapsed(s.SimStartTimer, s.Parameters.P105)) {
            s.SimRunState = 2;
            s.SimPumpsRunning = 1;
        } else {
            SimSet(s.SimAlarmWord, SimAlarmStartTimer);
            ++s.SimStartTimer;
        }
    } else {
        s.SimStartTimer = 0;
        SimSet(s.SimAlarmWord, SimAlarmWaitStartLevel);
    }
}

// Keeps the precharge alarm up until an end condition is met. A disabling input or P4-03 at 0
// counts as finished at once, which also clears the armed bit.
void SimPrecharge()
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    bool done = true;
    if (!SimInput(SimInputDisablePrecharge) && p.P403 > 0) {
        if (SimStatus(SimStatusPrechargeDone)) return;
        SimSet(s.SimAlarmWord, SimAlarmPrecharge);
        const bool lowWaterProgrammed = (s.SimInputProgrammedWord & SimInputLowWater) != 0;
        // Ends on feedback above P4-01, on good water when P4-01 is not used and a low-water input
        // is assigned, or on time. P4-03 is in minutes: 2 allows 2 * 60 * 65 = 7800 steps.
        done = (p.P401 > 0 && s.SimFeedback > p.P401) || (p.P401 <= 0 && lowWaterProgrammed && SimWaterGood()) ||
               s.SimPrechargeTimer > p.P403 * 60 * SimStepsPerSecond;
        if (!done) ++s.SimPrechargeTimer;
    }
    if (done) {
        SimClear(s.SimStatusWord, SimStatusPrechargeArmed);
        SimSet(s.SimStatusWord, SimStatusPrechargeDone);
        s.SimPrechargeTimer = 0;
    }
}

// Sleep needs two bits together: armed, which persists between steps, and the condition, which
// SimStateRunning clears before each call. Both must hold for P2-03 seconds, or the timer starts
// again.
void SimSleep()
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    const bool fixed = SimInput(SimInputFixedSpeed);
    const bool evaluated = SimSleepEnabled() && s.SimPumpsRunning == 1 && !fixed && !SimStabilising() &&
                           !SimThrustActive() && !SimPrechargeInProgress();
    if (!evaluated) {
        s.SimSleepTimer = 0;
        SimClear(s.SimStatusWord, SimStatusSleepCondition);
        // With several pumps, while stabilising or at fixed speed the armed bit is set in advance,
        // so sleep can be timed as soon as one pump runs normally. During thrust or precharge with
        // one pump it is cleared instead, and the level must be exceeded again.
        SimAssign(s.SimStatusWord, SimStatusSleepArmed,
                  s.SimPumpsRunning > 1 || SimStabilising() || (s.SimPumpsRunning == 1 && fixed));
        return;
    }
    switch (SimRound(p.P201)) {
    case 0:
        // The output must first rise above the level and then come back to it. With P2-02 at 40,
        // an output of 45 arms and a later 38 sets the condition; a drive that has not yet
        // exceeded 40 does not fall asleep while accelerating.
        SimSet(s.SimStatusWord, s.SimOutputFrequency > p.P202 ? SimStatusSleepArmed : SimStatusSleepCondition);
        break;
    case 3:
        SimSet(s.SimStatusWord, s.SimMotorRpm > p.P202 ? SimStatusSleepArmed : SimStatusSleepCondition);
        break;
    case 1:
        if (s.SimMotorCurrent < p.P202) SimSet(s.SimStatusWord, SimStatusSleepCondition);
        SimSet(s.SimStatusWord, SimStatusSleepArmed);
        break;
    case 2:
        // Feedback works the other way round: sleep follows from a value above P2-02. Here, as
        // with motor current, arming needs no earlier crossing of the level.
        if (s.SimFeedback > p.P202) SimSet(s.SimStatusWord, SimStatusSleepCondition);
        SimSet(s.SimStatusWord, SimStatusSleepArmed);
        break;
    default:
        break;
    }
    // The activate input replaces both tests but still has to last for the P2-03 delay.
    if (SimInput(SimInputActivateSleep)) SimSet(s.SimStatusWord, SimStatusSleepCondition | SimStatusSleepArmed);
    if (SimAll(s.SimStatusWord, SimStatusSleepCondition | SimStatusSleepArmed)) {
        if (SimElapsed(s.SimSleepTimer, p.P203)) {
            s.SimRunState = 4;
            s.SimSleepTimer = s.SimStartTimer = s.SimDropTimer = 0;
        } else {
            ++s.SimSleepTimer;
        }
    } else {
        s.SimSleepTimer = 0;
    }
}

// Whether the staging condition of P3-01 holds: `frequencyPart` and
// `feedbackPart` are its two halves.
bool SimStagingCondition(bool frequencyPart, bool feedbackPart)
{
    switch (SimRound(S().Parameters.P301)) {
    case 0: return frequencyPart;
    case 1: return feedbackPart;
    case 2: return frequencyPart && feedbackPart;
    default: return false;
    }
}

// One side of staging (add or remove) with its condition `met`: counts its
// delay unless stabilising, and when the delay is over starts stabilising and
// says that the pump change is due. A condition not met stops both counts.
bool SimStagingChangeDue(bool met, uint16_t conditionBit, uint32_t &timer, float delaySeconds)
{
    SimulatorStateRecord &s = S();
    // The bit shows that this side is counting and makes SimStaging skip the opposite side, so
    // adding and removing are not timed against each other.
    SimAssign(s.SimStagingWord, conditionBit, met);
    if (!met) {
        s.SimAddTimer = s.SimRemoveTimer = 0;
        return false;
    }
    if (SimStabilising()) return false;
    if (!SimElapsed(timer, delaySeconds)) {
        ++timer;
        return false;
    }
    // From here further changes are held off until SimStaging has counted P3-11. The condition bit
    // is dropped so that it does not block the opposite side afterwards.
    SimSet(s.SimStagingWord, SimStagingStabilising);
    timer = s.SimStabilizeTimer = 0;
    SimClear(s.SimStagingWord, conditionBit);
    return true;
}

void SimStaging()
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    // Clearing the whole word also drops the bits for pumps 2 and 3, and with them their output
    // contacts.
    if (!(p.P101 > 0) || SimThrustActive() || SimPrechargeInProgress()) {
        s.SimStagingWord = 0;
        return;
    }
    const bool fixed = SimInput(SimInputFixedSpeed);
    if (s.SimPumpsRunning >= 1 && s.SimPumpsRunning < s.SimMaxPumps && !fixed &&
        !(s.SimStagingWord & SimStagingRemove) && s.SimOutputFrequency >= s.SimMinFrequency) {
        const bool met = SimStagingCondition(s.SimOutputFrequency >= p.P302, s.SimSetpoint - s.SimFeedback > p.P303);
        if (SimStagingChangeDue(met, SimStagingAdd, s.SimAddTimer, p.P304)) {
            // The bit is chosen from the count before the increment: one pump running means pump 2
            // is next, otherwise pump 3. Removal below mirrors this, so the pump added last goes
            // first.
            SimSet(s.SimStagingWord, s.SimPumpsRunning == 1 ? SimStagingPump2 : SimStagingPump3);
            ++s.SimPumpsRunning;
        }
    }
    if (s.SimPumpsRunning >= 2 && !fixed && !(s.SimStagingWord & SimStagingAdd)) {
        // Each pump has its own off level: P3-09 while two are running, P3-10 while three are.
        const float offLevel = s.SimPumpsRunning == 2 ? p.P309 : p.P310;
        const bool met = SimStagingCondition(s.SimOutputFrequency <= offLevel, s.SimFeedback - s.SimSetpoint > p.P305);
        if (SimStagingChangeDue(met, SimStagingRemove, s.SimRemoveTimer, p.P306)) {
            SimClear(s.SimStagingWord, s.SimPumpsRunning == 3 ? SimStagingPump3 : SimStagingPump2);
            --s.SimPumpsRunning;
        }
    }
    if (SimStabilising()) {
        if (SimElapsed(s.SimStabilizeTimer, p.P311)) {
            SimClear(s.SimStagingWord, SimStagingStabilising);
            s.SimStabilizeTimer = 0;
        } else {
            ++s.SimStabilizeTimer;
        }
    } else {
        s.SimStabilizeTimer = 0;
    }
}

void SimStateRunning()
{
    SimulatorStateRecord &s = S();
    if (!SimStatus(SimStatusRunCommand)) {
        s.SimPrechargeTimer = 0;
        // After the run command is dropped the state stays 2 while the output ramps down, and
        // changes to 1 only when the output has reached zero.
        if (s.SimDriveWord & SimDriveZero) {
            s.SimStartTimer = 0;
            s.SimRunState = 1;
        }
        return;
    }
    SimClear(s.SimStatusWord, SimStatusWaiting | SimStatusSleepCondition);
    // Precharge goes first because sleep and staging both stand aside while it is in progress. The
    // minimum frequency is raised next, since staging compares the output with it.
    SimPrecharge();
    if (SimStatus(SimStatusThrustArmed)) s.SimMinFrequency = std::max(s.SimMinFrequency, s.Parameters.P405);
    SimSleep();
    SimStaging();
}

void SimStateSleepCheck()
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    // The check ends early when the output has ramped below the minimum frequency or when P2-04 is
    // 0. Either way SimSleepCheckEnds counts a cycle and goes to state 1.
    if (!(p.P204 > 0 && SimSleepEnabled() && s.SimPumpsRunning == 1 && s.SimOutputFrequency >= s.SimMinFrequency)) {
        SimSleepCheckEnds();
        return;
    }
    SimSet(s.SimStatusWord, SimStatusWaiting);
    if (!SimElapsed(s.SimDropTimer, p.P205)) {
        ++s.SimDropTimer;
        // With P2-04 at 5 and a set-point of 50, feedback of 44 within the P2-05 time is a drop of
        // 6: the drive returns to running and no cycle is counted.
        if (s.SimSetpoint - s.SimFeedback > p.P204) s.SimRunState = 2;
    } else {
        SimSleepCheckEnds();
    }
}

// States are 1 stopped, 2 running, 3 start delay, 4 sleep check and 6 hand. One handler runs per
// step, so a state entered here is first handled in the next step.
void SimPhaseRunStates()
{
    switch (S().SimRunState) {
    case 6: SimStateHand(); break;
    case 1: SimStateStopped(); break;
    case 3: SimStateStartDelay(); break;
    case 2: SimStateRunning(); break;
    case 4: SimStateSleepCheck(); break;
    default: break;
    }
}

void SimPhaseThrust()
{
    SimulatorStateRecord &s = S();
    // This is the frequency from the end of the previous step, as SimPhaseOutputValues runs last.
    // At exactly 0 thrust is not active; SimPhaseTarget still aims at P4-05 to get the output
    // moving.
    const float frequency = std::fabs(s.SimOutputFrequency);
    if (SimStatus(SimStatusThrustArmed) && frequency > 0 && frequency < s.Parameters.P405) {
        SimSet(s.SimStatusWord, SimStatusThrustActive);
        SimSet(s.SimAlarmWord, SimAlarmThrust);
        s.SimAccelTime = s.Parameters.P404;
        s.SimDecelTime = s.Parameters.P406;
        s.SimPIOutput = 0;
    } else {
        SimClear(s.SimStatusWord, SimStatusThrustActive);
    }
}

void SimPhaseOverCycling()
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    // Either parameter at 0 turns the supervision off and discards the count.
    if (!(p.P206 > 0 && p.P208 > 0)) {
        s.SimCycleCount = 0;
        s.SimCycleTimer = 0;
        return;
    }
    if (s.SimRunState != 6 && !SimThrustActive() && !SimPrechargeInProgress() && SimSleepEnabled() &&
        s.SimCycleCount >= p.P206) {
        switch (SimRound(p.P208)) {
        // P2-08 selects the reaction: 1 raises an alarm and keeps the count, 2 latches a fault, 3
        // just starts counting again. Restarting the cycle timer for the alarm keeps the count
        // from decaying while the alarm stands.
        case 1:
            SimSet(s.SimAlarmWord, SimAlarmOverCycling);
            s.SimCycleTimer = 0;
            break;
        case 2:
            SimSet(s.SimFaultWord, SimFaultOverCycling);
            s.SimCycleCount = 0;
            s.SimCycleTimer = 0;
            break;
        case 3:
            s.SimCycleCount = 0;
            s.SimCycleTimer = 0;
            break;
        default:
            break;
        }
    }
    if (s.SimRunState == 2 && (s.SimDriveWord & SimDriveRunning) && SimSleepEnabled()) {
        // Each stretch of running longer than P2-07 seconds takes one cycle off the count, so only
        // sleep cycles that follow closely add up to the limit.
        if (s.SimCycleTimer > p.P207 * SimStepsPerSecond) {
            s.SimCycleCount = std::max(0, s.SimCycleCount - 1);
            s.SimCycleTimer = 0;
        } else {
            ++s.SimCycleTimer;
        }
    } else {
        s.SimCycleTimer = 0;
    }
}

// Counts toward a fault: after `seconds` of steps the fault is latched and the
// counter starts again.
void SimCountToFault(uint32_t &counter, float seconds, uint16_t fault)
{
    if (SimElapsed(counter, seconds)) {
        SimSet(S().SimFaultWord, fault);
        counter = 0;
    } else {
        ++counter;
    }
}

void SimPhaseFaults()
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    // Supervision stops when the output is at zero. Faults already latched stay in the fault word.
    if (!(s.SimDriveWord & SimDriveRunning)) {
        s.SimLowFeedbackTimer = s.SimHighFeedbackTimer = 0;
        SimClear(s.SimStatusWord, SimStatusHighFeedback | SimStatusLowFeedback);
        return;
    }
    const bool running = s.SimRunState == 2;
    if (SimInput(SimInputThermostatOpen) || SimInput(SimInputThermostatClosed)) SimSet(s.SimFaultWord, SimFaultThermostat);
    if (running && !SimPrechargeInProgress() && (s.SimInputProgrammedWord & SimInputLowWater) && !SimWaterGood())
        SimSet(s.SimFaultWord, SimFaultLowFeedback);
    const float difference = s.SimSetpoint - s.SimFeedback;
    if (running && !SimStabilising() && p.P112 > 0 && !SimThrustActive() && !SimPrechargeInProgress()) {
        if (p.P111 > 0 && std::fabs(difference) > p.P111) SimCountToFault(s.SimSetpointTimer, p.P112, SimFaultSetpointNotMet);
        else s.SimSetpointTimer = 0;
        // Prime loss means low current although the output is within 1 of E1-04 and the full
        // number of pumps is running. It shares the P1-12 delay with the set-point fault but has
        // its own counter.
        if (s.SimOutputFrequency >= p.E104 - 1 && s.SimMotorCurrent < p.P114 && s.SimPumpsRunning == s.SimMaxPumps &&
            p.P114 > 0)
            SimCountToFault(s.SimPrimeTimer, p.P112, SimFaultPrimeLoss);
        else s.SimPrimeTimer = 0;
    } else {
        s.SimSetpointTimer = s.SimPrimeTimer = 0;
    }
    if (running) {
        if (SimStatus(SimStatusLowFeedback)) {
            SimSet(s.SimAlarmWord, SimAlarmLowFeedback);
            // P1-13 is a hysteresis: with P1-07 at 20 and P1-13 at 5 the condition begins below 20
            // and ends above 25. At 22 it still counts toward the fault.
            if (s.SimFeedback > p.P107 + p.P113) {
                SimClear(s.SimStatusWord, SimStatusLowFeedback);
                s.SimLowFeedbackTimer = 0;
            } else {
                SimCountToFault(s.SimLowFeedbackTimer, p.P108, SimFaultLowFeedback);
            }
        } else if (s.SimFeedback < p.P107) {
            SimSet(s.SimStatusWord, SimStatusLowFeedback);
            s.SimLowFeedbackTimer = 0;
        }
    } else {
        SimClear(s.SimStatusWord, SimStatusLowFeedback);
    }
    // Unlike low feedback, high feedback is watched in any run state while the output is turning.
    // With P1-09 at 90 and P1-13 at 5 it begins above 90 and ends below 85.
    if (SimStatus(SimStatusHighFeedback)) {
        SimSet(s.SimAlarmWord, SimAlarmHighFeedback);
        if (s.SimFeedback < p.P109 - p.P113) {
            SimClear(s.SimStatusWord, SimStatusHighFeedback);
            s.SimHighFeedbackTimer = 0;
        } else {
            SimCountToFault(s.SimHighFeedbackTimer, p.P110, SimFaultHighFeedback);
        }
    } else if (s.SimFeedback > p.P109) {
        SimSet(s.SimStatusWord, SimStatusHighFeedback);
        s.SimHighFeedbackTimer = 0;
    }
    // Close to the set-point the second pair of ramp times applies. This phase comes after
    // SimPhaseThrust and excludes active thrust, so the thrust times are not overwritten.
    if (p.P312 > 0 && !SimThrustActive() && !SimPrechargeInProgress() && s.SimRunState != 1 && s.SimRunState != 6 &&
        std::fabs(difference) < p.P312) {
        s.SimAccelTime = p.C105;
        s.SimDecelTime = p.C106;
    }
}

void SimPhaseOutputs()
{
    SimulatorStateRecord &s = S();
    // Prime loss is not in this mask, so that fault alone stops the drive without setting the
    // pump-fault contact.
    SimAssign(s.SimStatusWord, SimStatusPumpFault,
              (s.SimFaultWord & (SimFaultLowFeedback | SimFaultHighFeedback | SimFaultSetpointNotMet |
                                 SimFaultOverCycling | SimFaultThermostat | SimFaultExternal)) != 0);
    s.SimOutputWord = 0;
    SimAssign(s.SimOutputWord, 0x1, (s.SimStagingWord & SimStagingPump2) != 0);
    SimAssign(s.SimOutputWord, 0x2, (s.SimStagingWord & SimStagingPump3) != 0);
    SimAssign(s.SimOutputWord, 0x4, SimStatus(SimStatusPumpFault));
    if (s.SimDriveWord & SimDriveFault) {
        // Clears the whole status word, so the contacts have to be derived above it and the
        // fault-stop bit set after it. This repeats in each step while the drive fault stands.
        ResetRunState();
        SimSet(s.SimStatusWord, SimStatusFaultStop);
        SimClear(s.SimStatusWord, SimStatusRunCommand);
    } else {
        SimClear(s.SimStatusWord, SimStatusFaultStop);
    }
}

// The first matching case wins: fault, waiting, hand, run switch, then stopping. Within a run,
// precharge and thrust come before multi-step, fixed speed and PI control.
void SimPhaseTarget(const SimulatorPanelInputs &inputs)
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    const int k = SimMultiStep();
    // A fault takes the output to 0 at once, while waiting only sets the target to 0 and lets the
    // ramp bring the output down.
    if (s.SimDriveWord & SimDriveFault) {
        s.SimPIOutput = s.SimOutputFrequency = s.SimOutputPercent = 0;
        // The ramp must not lift the stopped output again before the next step.
        s.SimTargetPercent = 0;
        ResetSimulatorPI();
    } else if (SimStatus(SimStatusWaiting)) {
        ResetSimulatorPI();
        s.SimTargetPercent = 0;
    } else if (SimInput(SimInputHand)) {
        if (k > 0) {
            s.SimTargetPercent = SimDivide(SimMultiStepFrequency(k) * 100, p.E104);
        } else {
            ResetSimulatorPI();
            if (p.P501 == 0) {
                const float knob = static_cast<float>(inputs.HandKnobPercent);
                // A knob below the thrust frequency is raised to it: 10 percent of 60 is 6, and
                // with P4-05 at 20 the target becomes 33.3 percent.
                s.SimTargetPercent = knob * p.E104 / 100 < p.P405 ? SimDivide(p.P405 * 100, p.E104) : knob;
            } else {
                s.SimTargetPercent = SimFrequencyTarget(std::max(p.P502, p.P405));
            }
        }
    } else if (inputs.RunSwitch) {
        if (s.SimShownAlarmWord & SimAlarmPrecharge) {
            ResetSimulatorPI();
            s.SimTargetPercent = SimFrequencyTarget(std::max(p.P405, p.P402));
        } else if (SimStatus(SimStatusThrustArmed) && std::fabs(s.SimOutputFrequency) < p.P405) {
            ResetSimulatorPI();
            s.SimTargetPercent = SimFrequencyTarget(p.P405);
        } else if (k > 0) {
            // In automatic running a multi-step frequency is held at or above the minimum
            // frequency; the hand case above has no such floor.
            s.SimTargetPercent = std::max(SimDivide(SimMultiStepFrequency(k) * 100, p.E104),
                                          SimFrequencyTarget(s.SimMinFrequency));
            s.SimPIOutput = s.SimTargetPercent;
        } else if (SimInput(SimInputFixedSpeed)) {
            ResetSimulatorPI();
            s.SimTargetPercent = SimFrequencyTarget(p.P302);
        } else {
            s.SimPIOutput = SimulatePIControl(false, false, s.SimSetpoint, s.SimFeedback, SimParam("b5-02"),
                                              SimParam("b5-03"));
            s.SimTargetPercent = s.SimPIOutput;
        }
    } else if (SimRound(p.B103) == 1) {
        ResetSimulatorPI();
        s.SimOutputFrequency = s.SimOutputPercent = 0;
        s.SimTargetPercent = 0;
    } else {
        s.SimTargetPercent = 0;
    }
}

void SimPhaseOutputValues()
{
    SimulatorStateRecord &s = S();
    const SimulatorParameters &p = s.Parameters;
    // The percent comes from SimulatorRampTick. The next step's thrust, sleep and staging checks
    // work with the frequency stored here.
    s.SimOutputFrequency = s.SimOutputPercent * p.E104 / 100;
    // Speed is 120 times frequency over E2-04: 60 with 4 gives 1800.
    s.SimMotorRpm = p.E204 > 0 ? double(s.SimOutputFrequency) * 120 / p.E204 : 0;
    // Zero is judged on the rounded frequency, so 0.4 already counts as stopped. The zero and
    // running bits are exact opposites.
    const bool zero = SimRound(s.SimOutputFrequency) == 0;
    SimAssign(s.SimDriveWord, SimDriveZero, zero);
    SimAssign(s.SimDriveWord, SimDriveRunning, !zero);
}

} // namespace

// Scans the table from index 1, ignoring case, and returns the first match. The 0 for a missing
// entry looks the same as a stored 0.
float GetParameterValue(QChar letter, QChar group, int number)
{
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        if (def.GroupLetter.toUpper() == letter.toUpper() && def.GroupDigit.toUpper() == group.toUpper() &&
            def.Number == number)
            return def.ActiveValue();
    }
    return 0;
}

// The ten-thousands digit gives the decimals and the rest the maximum: 11450 means 145.0 and 21000
// means 10.00, while 100 is taken as it is. The round values 10000, 20000 and 30000 are handled
// first, because the formulas would turn them into 0.
SimulatorFeedbackScaling DecodeSimulatorFeedbackScaling(float p103)
{
    const int whole = SimRound(p103);
    const int d = whole / 10000;
    SimulatorFeedbackScaling result{p103, d};
    if (whole == 30000) result.Maximum = 10;
    else if (whole == 20000) result.Maximum = 100;
    else if (whole == 10000) result.Maximum = 1000;
    else if (whole > 60000) result.Maximum = 6000;
    else if (d == 1) result.Maximum = (p103 - 10000) / 10;
    else if (d == 2) result.Maximum = (p103 - 20000) / 100;
    else if (d == 3) result.Maximum = (p103 - 30000) / 1000;
    return result;
}

void DecodeFeedbackScaling()
{
    const SimulatorFeedbackScaling scaling = DecodeSimulatorFeedbackScaling(SimParam("P1-03"));
    SimulatorState.SimFeedbackMax = scaling.Maximum;
    SimulatorState.SimFeedbackDecimals = scaling.Decimals;
}

// Copies the parameters once per step so that its phases work from one set. SimParam is still
// called directly for P1-03 and the b5 values.
void LoadSimulatorParameters()
{
    SimulatorParameters &p = SimulatorState.Parameters;
    p.E104 = SimParam("E1-04");
    p.E204 = SimParam("E2-04");
    // E2-04 is the divisor of the speed calculation, so a missing or zero value becomes 2.
    if (p.E204 == 0) p.E204 = 2;
    const float pumpMode = SimParam("P1-01");
    p.P925 = SimParam("P9-25");
    const bool network = SimRound(pumpMode) == 3;
    // In mode 3 the pump count comes from P9-25: above 2 gives three pumps, otherwise two, once
    // SimPhaseInputs has added one.
    p.P101 = network ? (p.P925 > 2 ? 2.0f : 1.0f) : pumpMode;
    p.P102 = SimParam("P1-02");
    p.P103 = SimParam("P1-03");
    p.P104 = SimParam("P1-04");
    p.P105 = SimParam("P1-05");
    p.P106 = SimParam("P1-06");
    p.P107 = SimParam("P1-07");
    p.P108 = SimParam("P1-08");
    p.P109 = SimParam("P1-09");
    p.P110 = SimParam("P1-10");
    p.P111 = SimParam("P1-11");
    p.P112 = SimParam("P1-12");
    p.P113 = SimParam("P1-13");
    p.P114 = SimParam("P1-14");
    p.P115 = SimParam("P1-15");
    p.P201 = SimParam("P2-01");
    p.P202 = SimParam("P2-02");
    const int version = DriveSelection.SoftwareVersionIndex;
    // Must follow the loading of P1-06. For these versions a zero P2-02 becomes the minimum
    // frequency, which also enables sleep, because a non-zero P2-02 is the enabling test.
    if (version >= 5 && version <= 255 && SimRound(p.P201) == 0 && p.P202 == 0) p.P202 = p.P106;
    p.P203 = SimParam("P2-03");
    p.P204 = SimParam("P2-04");
    p.P205 = SimParam("P2-05");
    p.P206 = SimParam("P2-06");
    p.P207 = SimParam("P2-07");
    p.P208 = SimParam("P2-08");
    // Mode 3 fills the same staging fields from the P9 group, so SimStaging needs no separate
    // case. One off level serves both pumps, and P312 at 0 turns off the ramp times near the
    // set-point.
    if (network) {
        p.P301 = SimParam("P9-08");
        p.P302 = SimParam("P9-09");
        p.P303 = SimParam("P9-10");
        p.P304 = SimParam("P9-11");
        p.P305 = SimParam("P9-14");
        p.P306 = SimParam("P9-15");
        p.P309 = p.P310 = SimParam("P9-13");
        p.P311 = SimParam("P9-16");
        p.P312 = 0;
    } else {
        p.P301 = SimParam("P3-01");
        p.P302 = SimParam("P3-02");
        p.P303 = SimParam("P3-03");
        p.P304 = SimParam("P3-04");
        p.P305 = SimParam("P3-05");
        p.P306 = SimParam("P3-06");
        p.P309 = SimParam("P3-09");
        p.P310 = SimParam("P3-10");
        p.P311 = SimParam("P3-11");
        p.P312 = SimParam("P3-12");
    }
    p.P401 = SimParam("P4-01");
    p.P402 = SimParam("P4-02");
    p.P403 = SimParam("P4-03");
    p.P404 = SimParam("P4-04");
    p.P405 = SimParam("P4-05");
    p.P406 = SimParam("P4-06");
    p.P501 = SimParam("P5-01");
    p.P502 = SimParam("P5-02");
    p.B103 = SimParam("b1-03");
    p.C101 = SimParam("C1-01");
    p.C102 = SimParam("C1-02");
    p.C105 = SimParam("C1-05");
    p.C106 = SimParam("C1-06");
    p.D102 = SimParam("d1-02");
    p.D103 = SimParam("d1-03");
    p.D104 = SimParam("d1-04");
    // Entry 0 holds H1-01 and belongs to the first switch; the two arrays are matched by index.
    for (int i = 0; i < 5; ++i) p.H1[static_cast<size_t>(i)] = GetParameterValue(QLatin1Char('H'), QLatin1Char('1'), i + 1);
}

// Returns a percent of E1-04. Hold clears the integral and skips the calculation; reset clears it
// and goes on. In hand no error is computed, but inversion and the minimum floor still apply.
float SimulatePIControl(bool reset, bool hold, float setpoint, float feedback, float gain, float integralTime)
{
    SimulatorStateRecord &s = S();
    float output = 0;
    if (hold) {
        s.SimPIIntegral = 0;
    } else {
        if (!SimInput(SimInputHand)) {
            s.SimPIError = s.SimFeedbackMax == 0 ? 0 : (setpoint - feedback) / s.SimFeedbackMax * 100;
            if (reset) s.SimPIIntegral = 0;
            // Set-point 60, feedback 50 and maximum 100 give an error of 10; an integral time of
            // 0.5 then adds 10 * 0.1 = 1 per call. Limiting the sum to 0..100 keeps a long error
            // from piling up.
            if (integralTime > 0) s.SimPIIntegral += s.SimPIError * (0.05f / integralTime);
            s.SimPIIntegral = std::clamp(s.SimPIIntegral, 0.0f, 100.0f);
            output = s.SimPIError * gain + s.SimPIIntegral;
        }
        output = std::clamp(output, 0.0f, 100.0f);
        if (SimParam("b5-09") > 0) output = 100 - output;
        // The displayed value is taken after inversion but before the floor, so it can be lower
        // than the returned output.
        s.SimPIDisplay = output;
        const float maximum = s.Parameters.E104;
        // A minimum frequency of 30 with E1-04 at 60 gives a floor of 50 percent.
        const float floor = maximum == 0 ? 100 : std::min(s.SimMinFrequency, maximum) * 100 / maximum;
        output = std::max(output, floor);
    }
    // Overrides the floor as well: while thrust is armed and the output is below P4-05, the PI
    // returns 0.
    if (SimStatus(SimStatusThrustArmed) && std::fabs(s.SimOutputFrequency) < s.Parameters.P405) output = 0;
    return output;
}

void ResetSimulatorPI()
{
    // Hold makes the call clear the integral and leave the error and displayed value alone.
    SimulatePIControl(true, true, 0, 0, 0, 0);
    SimulatorState.SimPIOutput = 0;
}

void SimulatorStep(const SimulatorPanelInputs &inputs)
{
    // The order matters: states first, then the phases that adjust ramp times and latch faults,
    // then contacts and target. If a division by 0 ends the step, skipped phases leave their
    // earlier results in place.
    try {
        SimPhaseInputs(inputs);
        SimPhaseRunStates();
        SimPhaseThrust();
        SimPhaseOverCycling();
        SimPhaseFaults();
        SimPhaseOutputs();
        SimPhaseTarget(inputs);
        SimPhaseOutputValues();
    } catch (const SimulatorStepAbandoned &) {
        // The next step starts afresh.
    }
}

void SimulatorRampTick()
{
    SimulatorStateRecord &s = S();
    // The lower limit keeps a ramp time of 0 from dividing by zero below.
    s.SimAccelTime = std::max(s.SimAccelTime, 0.01f);
    s.SimDecelTime = std::max(s.SimDecelTime, 0.01f);
    // A time of 10 allows 0.167 percent per tick. The step depends on the number of calls, not on
    // measured time, so the caller must tick at a steady rate.
    const float up = 1.67f / s.SimAccelTime;
    const float down = 1.67f / s.SimDecelTime;
    const float t = s.SimTargetPercent;
    const float o = s.SimOutputPercent;
    const float gap = std::fabs(t - o);
    if (gap < 0.01f) {
        s.SimOutputPercent = t;
    } else if (gap < down && gap < up && std::fabs(t) < 0.001f && std::fabs(o) < 0.001f) {
        s.SimOutputPercent = 0;
    } else if (t < o) {
        // The limit at the target keeps the last step from overshooting; rising works the same way
        // with min.
        s.SimOutputPercent = std::max(t, o - down);
        if (std::fabs(s.SimOutputPercent) <= down) s.SimOutputPercent = 0;
    } else {
        s.SimOutputPercent = std::min(t, o + up);
    }
}

// Refused with a warning while the drive is commanded to run; otherwise it clears all faults
// together. A cause that is still present latches its fault again in a later step.
void RequestSimulatorFaultReset(bool runSwitch)
{
    SimulatorStateRecord &s = S();
    if (SimStatus(SimStatusRunCommand) || runSwitch) {
        s.SimResetLock = true;
        platform::showWarning(QString::fromLatin1(SimResetRefusedText));
        return;
    }
    s.SimFaultWord = 0;
    SimClear(s.SimStatusWord, SimStatusFaultStop);
    SimClear(s.SimDriveWord, SimDriveFault);
}

// Leaves the fault and alarm words alone, because SimPhaseOutputs calls it during a fault that
// must stay latched.
void ResetRunState()
{
    SimulatorStateRecord &s = S();
    s.SimStatusWord = 0;
    s.SimStagingWord = 0;
    s.SimRunState = 1;
    s.SimPumpsRunning = 0;
    s.SimLowFeedbackTimer = s.SimHighFeedbackTimer = s.SimSleepTimer = s.SimStartTimer = s.SimDropTimer = 0;
    s.SimCycleCount = 0;
    s.SimMinFrequency = 0;
}

// Hand and stopped states call this in each step, which drops pumps 2 and 3 and restarts their
// delays.
void ResetMultiplexState()
{
    SimulatorStateRecord &s = S();
    s.SimStagingWord = 0;
    s.SimAddTimer = s.SimRemoveTimer = s.SimStabilizeTimer = 0;
}

void ResetSimulatorState()
{
    SimulatorStateRecord &s = S();
    s.SimResetLock = false;
    s.SimSetpoint = s.SimFeedback = s.SimSetpointPercent = s.SimFeedbackPercent = 0;
    s.SimAlarmWord = s.SimShownAlarmWord = s.SimFaultWord = s.SimDriveWord = s.SimInputWord = s.SimOutputWord = 0;
    // Non-zero values for the maximum frequency and ramp times let conversions and the ramp work
    // before the first step loads the real parameters.
    s.Parameters.E104 = 60;
    s.SimAccelTime = s.SimDecelTime = 100;
    s.Parameters.C105 = s.Parameters.C106 = 100;
    s.SimOutputPercent = s.SimOutputFrequency = 0;
    s.SimPIIntegral = s.SimPIError = 0;
    s.SimTargetPercent = 0;
}

void ResetSimulatorRecords()
{
    // Defaults come first, since the two calls after it put in the start values that differ, such
    // as run state 1.
    SimulatorState = SimulatorStateRecord{};
    ResetRunState();
    ResetSimulatorState();
}

// Mode 3 depends on P9-25: 2 selects page 1, other values page 2. An unlisted mode gives page 0.
int SimulatorPumpPage()
{
    switch (SimRound(SimParam("P1-01"))) {
    case 1: return 1;
    case 2: return 2;
    case 3: return SimRound(SimParam("P9-25")) == 2 ? 1 : 2;
    default: return 0;
    }
}

// The function codes map to the contact bits set in SimPhaseOutputs: pump 2, pump 3 and pump
// fault. An empty result means the simulator has no say over that contact.
std::optional<bool> SimulatorContactLamp(float function)
{
    switch (SimRound(function)) {
    case 0x40: return (SimulatorState.SimOutputWord & 0x1) != 0;
    case 0x41: return (SimulatorState.SimOutputWord & 0x2) != 0;
    case 0x42: return (SimulatorState.SimOutputWord & 0x4) != 0;
    default: return std::nullopt;
    }
}

PumpProtectionLamp SimulatorPumpProtectionLamp()
{
    const uint16_t faults = SimulatorState.SimFaultWord;
    const bool notMet = faults & SimFaultSetpointNotMet;
    // Set-point not met takes precedence when both faults are latched. The caption is filled in
    // even when the lamp is not lit.
    const bool onlyPrime = !notMet && (faults & SimFaultPrimeLoss);
    const bool newer = DriveSelection.SoftwareVersionIndex >= 3;
    PumpProtectionLamp lamp;
    lamp.Lit = notMet || onlyPrime;
    if (newer) lamp.Caption = onlyPrime ? QStringLiteral("Prime Loss") : QStringLiteral("Set-Point Not Met");
    else lamp.Caption = onlyPrime ? QStringLiteral("-") : QStringLiteral("PPF / Prime Loss");
    return lamp;
}

// The levels come from the loaded copy, so LoadSimulatorParameters must have run before. An
// unknown P3-01 gives no labels.
std::optional<StagingLabels> SimulatorStagingLabels(const QString &unit)
{
    const SimulatorParameters &p = SimulatorState.Parameters;
    const auto v = [](float value) { return FormatFixed(value, 1); };
    const QString hz = QStringLiteral("Hz");
    const QString and_ = QStringLiteral("Hz & ");
    StagingLabels labels;
    switch (SimRound(SimParam("P3-01"))) {
    case 0:
        labels.Pump2On = labels.Pump3On = v(p.P302) + hz;
        labels.Pump2Off = v(p.P309) + hz;
        labels.Pump3Off = v(p.P310) + hz;
        labels.NotesShown = false;
        return labels;
    case 1:
        labels.Pump2On = labels.Pump3On = v(p.P303) + unit;
        labels.Pump2Off = labels.Pump3Off = v(p.P305) + unit;
        labels.NotesShown = true;
        return labels;
    case 2:
        labels.Pump2On = labels.Pump3On = v(p.P302) + and_ + v(p.P303) + unit;
        labels.Pump2Off = v(p.P309) + and_ + v(p.P305) + unit;
        labels.Pump3Off = v(p.P310) + and_ + v(p.P305) + unit;
        labels.NotesShown = true;
        return labels;
    default:
        return std::nullopt;
    }
}

// Unlike GetParameterValue it skips entries that do not exist in the current control mode. Numbers
// are returned with their unit and option parameters as the item text; no match gives an empty
// string.
QString ParameterValueText(QChar letter, QChar group, int number)
{
    const int mode = DriveSelection.ControlMode;
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        if (def.GroupLetter.toUpper() != letter.toUpper() || def.GroupDigit.toUpper() != group.toUpper() ||
            def.Number != number || !def.ExistsInMode.at(static_cast<size_t>(mode)))
            continue;
        if (def.Type == 0) return FormatValueByScale(def.ActiveValue(), def.Scale) + QLatin1Char(' ') + def.Unit;
        if (def.Type != 1 && def.Type != 2) return {};
        const int code = SimRound(def.ActiveValue());
        for (int n = 1; n <= def.Options.Count; ++n) {
            const QString &item = def.Options.Items.at(static_cast<size_t>(n));
            // The item's code must equal the value and the item must be enabled for this control
            // mode. Items are counted from 1.
            if (OptionItemCode(item, 1) == code && def.Options.ModeFlags.at(static_cast<size_t>(n)).at(static_cast<size_t>(mode)))
                return item;
        }
        return {};
    }
    return {};
}

} // namespace pemtra
