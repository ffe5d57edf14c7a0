#pragma once
// The pump simulator's model of the drive's pump control: start level and
// delay, pre-charge, thrust bearing, PI control of the feedback, sleep,
// staging of a second and third pump, over-cycling protection, feedback
// alarms and faults. It runs on the program's own parameter set and on what
// the simulator window's switches and sliders say; it never talks to a drive
// and owns no timer: its caller steps it (65 steps are one second of
// parameter time) and ticks the output ramp.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace pemtra {

// The parameter copies the model works on, refreshed at every step. In network
// mode the staging copies hold the P9 values that stand in for them.
struct SimulatorParameters {
    float E104 = 60;  // maximum frequency
    float E204 = 2;   // motor poles, 0 read as 2
    float P101 = 0;   // pump mode as loaded
    float P102 = 0, P103 = 0, P104 = 0, P105 = 0, P106 = 0, P107 = 0, P108 = 0, P109 = 0, P110 = 0;
    float P111 = 0, P112 = 0, P113 = 0, P114 = 0, P115 = 0;
    float P201 = 0, P202 = 0, P203 = 0, P204 = 0, P205 = 0, P206 = 0, P207 = 0, P208 = 0;
    float P301 = 0, P302 = 0, P303 = 0, P304 = 0, P305 = 0, P306 = 0, P309 = 0, P310 = 0, P311 = 0, P312 = 0;
    float P401 = 0, P402 = 0, P403 = 0, P404 = 0, P405 = 0, P406 = 0;
    float P501 = 0, P502 = 0;
    float P925 = 0;
    float B103 = 0;
    float C101 = 0, C102 = 0, C105 = 100, C106 = 100;
    float D102 = 0, D103 = 0, D104 = 0;
    std::array<float, 5> H1{};  // H1-01..H1-05, the functions of S3..S7
};

// What the window's switches and sliders say at a step.
struct SimulatorPanelInputs {
    bool RunSwitch = false;             // S1, "AUTO RUN"
    std::array<bool, 5> Switches{};     // S3..S7
    double ValvePosition = 100;         // the valve slider of the pump page shown
    double MotorCurrent = 0;            // the current slider, amperes
    double SetpointDisplay = 0;         // the set-point slider's display
    double FeedbackDisplay = 0;         // the feedback slider's display
    double HandKnobPercent = 0;         // HANDMODEPOT
};

struct SimulatorStateRecord {
    uint16_t SimRunState = 1;
    uint16_t SimStatusWord = 0;
    uint16_t SimInputWord = 0;
    uint16_t SimInputProgrammedWord = 0;
    uint16_t SimAlarmWord = 0;
    // The alarm word of the previous step, as the window's lamps show it.
    uint16_t SimShownAlarmWord = 0;
    uint16_t SimFaultWord = 0;
    uint16_t SimStagingWord = 0;
    uint16_t SimOutputWord = 0;
    uint16_t SimDriveWord = 0;
    bool SimResetLock = false;

    float SimSetpoint = 0, SimFeedback = 0;
    float SimSetpointPercent = 0, SimFeedbackPercent = 0;
    float SimValveFeedback = 0;
    float SimFeedbackMax = 0;
    int32_t SimFeedbackDecimals = 0;
    float SimMotorCurrent = 0;
    float SimTargetPercent = 0;
    float SimOutputPercent = 0, SimOutputFrequency = 0;
    double SimMotorRpm = 0;
    float SimPIOutput = 0, SimPIIntegral = 0, SimPIError = 0;
    // The PI output before its minimum-frequency floor (PIDOUTPUT, PI_OUTPUT).
    float SimPIDisplay = 0;
    float SimMinFrequency = 0;
    float SimAccelTime = 100, SimDecelTime = 100;
    float SimStartLevel = 0;
    uint16_t SimPumpsRunning = 0;
    uint16_t SimMaxPumps = 1;
    int32_t SimCycleCount = 0;

    uint32_t SimStartTimer = 0, SimSleepTimer = 0, SimDropTimer = 0, SimPrechargeTimer = 0;
    uint32_t SimLowFeedbackTimer = 0, SimHighFeedbackTimer = 0, SimSetpointTimer = 0, SimPrimeTimer = 0;
    uint32_t SimCycleTimer = 0, SimAddTimer = 0, SimRemoveTimer = 0, SimStabilizeTimer = 0;

    SimulatorParameters Parameters;
};

extern SimulatorStateRecord SimulatorState;

// Status bits.
enum : uint16_t {
    SimStatusSleepEnabled = 0x0001,
    SimStatusWaiting = 0x0002,
    SimStatusRunCommand = 0x0008,
    SimStatusHighFeedback = 0x0020,
    SimStatusLowFeedback = 0x0040,
    SimStatusFaultStop = 0x0080,
    SimStatusSleepCondition = 0x0100,
    SimStatusPumpFault = 0x0400,
    SimStatusSleepArmed = 0x0800,
    SimStatusPrechargeArmed = 0x1000,
    SimStatusPrechargeDone = 0x2000,
    SimStatusThrustArmed = 0x4000,
    SimStatusThrustActive = 0x8000,
};
// Input bits.
enum : uint16_t {
    SimInputHand = 0x1,
    SimInputDisableSleep = 0x2,
    SimInputActivateSleep = 0x4,
    SimInputThermostatOpen = 0x8,
    SimInputDisablePrecharge = 0x10,
    SimInputLowWater = 0x20,
    SimInputFixedSpeed = 0x40,
    SimInputThermostatClosed = 0x80,
    SimInputMultiStep1 = 0x100,
    SimInputMultiStep2 = 0x200,
};
// Alarm bits.
enum : uint16_t {
    SimAlarmLowFeedback = 0x1,
    SimAlarmHighFeedback = 0x2,
    SimAlarmStartTimer = 0x4,
    SimAlarmWaitStartLevel = 0x8,
    SimAlarmPrecharge = 0x10,
    SimAlarmOverCycling = 0x20,
    SimAlarmThrust = 0x40,
};
// Fault bits.
enum : uint16_t {
    SimFaultLowFeedback = 0x1,
    SimFaultHighFeedback = 0x2,
    SimFaultSetpointNotMet = 0x4,
    SimFaultOverCycling = 0x8,
    SimFaultThermostat = 0x10,
    SimFaultExternal = 0x100,
    SimFaultPrimeLoss = 0x200,
};
// Staging bits.
enum : uint16_t {
    SimStagingAdd = 0x1,
    SimStagingRemove = 0x2,
    SimStagingStabilising = 0x4,
    SimStagingPump2 = 0x8,
    SimStagingPump3 = 0x20,
};
// Drive bits.
enum : uint16_t {
    SimDriveZero = 0x1,
    SimDriveRunning = 0x2,
    SimDriveFault = 0x4,
    SimDriveResetRequest = 0x8,
};

// The warning of a refused fault reset.
inline constexpr const char *SimResetRefusedText = "Remove run command first before resetting the Pemtra!";

// The value in the active control-mode column of the first parameter whose
// letter and group match (either case) and whose number matches; 0 when
// there is none.
float GetParameterValue(QChar letter, QChar group, int number);

void LoadSimulatorParameters();
// SimFeedbackMax and SimFeedbackDecimals from the loaded P1-03.
void DecodeFeedbackScaling();
// The feedback maximum and its decimals of a P1-03 value.
struct SimulatorFeedbackScaling {
    float Maximum = 0;
    int32_t Decimals = 0;
};
SimulatorFeedbackScaling DecodeSimulatorFeedbackScaling(float p103);

float SimulatePIControl(bool reset, bool hold, float setpoint, float feedback, float gain, float integralTime);
// Integral cleared, result 0, SimPIOutput 0.
void ResetSimulatorPI();

// One step of the model on what the window's controls say now.
void SimulatorStep(const SimulatorPanelInputs &inputs);
// One tick of the output ramp toward SimTargetPercent.
void SimulatorRampTick();

// A fault reset asked for by the RESET button (`runSwitch`: S1). Refused,
// with the warning, while the run command or S1 is on: that refusal also
// locks resets by the input.
void RequestSimulatorFaultReset(bool runSwitch);

void ResetRunState();
void ResetMultiplexState();
void ResetSimulatorState();
// The model's start values, as the program has them before the window's
// first showing.
void ResetSimulatorRecords();

// The pump page (0, 1, 2) for the loaded pump mode and P9-25.
int SimulatorPumpPage();
// An output contact lamp with function `function` (H2-01, H2-02): lit or
// dark, or nothing for a function that leaves the lamp as it is.
std::optional<bool> SimulatorContactLamp(float function);
// The caption of the pump protection lamp, and whether the lamp is lit.
struct PumpProtectionLamp {
    bool Lit = false;
    QString Caption;
};
PumpProtectionLamp SimulatorPumpProtectionLamp();

// The turn-on and turn-off labels of the pump pages, by P3-01 and the loaded
// staging values; `unit` is the feedback unit's text. Nothing for a P3-01
// that leaves the labels as they are.
struct StagingLabels {
    QString Pump2On, Pump3On;
    QString Pump2Off, Pump3Off;
    bool NotesShown = false;
};
std::optional<StagingLabels> SimulatorStagingLabels(const QString &unit);

// The text of a parameter's current value: the value with its scale's
// decimals and unit, or a list parameter's option text; empty when there is
// no such parameter in the active control mode.
QString ParameterValueText(QChar letter, QChar group, int number);

} // namespace pemtra
