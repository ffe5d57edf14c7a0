#pragma once
// The records of drive operation: what the status and fault window shares
// with the keypad.

#include "platform/AppState.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace pemtra {

// What a display of a value polled from the drive shows while it holds no
// reading (the link went offline, the loop stopped, nothing read yet): never
// a number, which would read as the drive's own.
inline const QString NoReadingText = QStringLiteral("----");

// The drive words the status window's loop reads, one per register, in the
// order they are read (all 0 until read; Start clears them).
struct StatusRegisterBlockRecord {
    uint16_t StatusWord = 0;       // 32: bit 0 running, 3 fault, 5 pump 2, 6 pump 3
    uint16_t OutputFrequency = 0;  // 65, 0.01 Hz
    uint16_t FeedbackScaling = 0;  // 1538, P1-03
    uint16_t SystemUnits = 0;      // 1537, P1-02
    uint16_t OutputCurrent = 0;    // 38, 0.1 A
    uint16_t OutputVoltage = 0;    // 37, 0.1 V
    uint16_t DcBusVoltage = 0;     // 49
    uint16_t Setpoint = 0;         // 1824, tenths
    uint16_t Feedback = 0;         // 1825, tenths
    uint16_t InputTerminals = 0;   // 43, bits 0..6 = S1..S7
    uint16_t OutputTerminals = 0;  // 45
    uint16_t PumpAlarms = 0;       // 1830
    uint16_t PumpStatus = 0;       // 1831
    uint16_t PumpMode = 0;         // no register fills it
    uint16_t FaultCode = 0;        // 128
    uint16_t FaultHistory1 = 0;    // 144..147: last to 4th
    uint16_t FaultHistory2 = 0;
    uint16_t FaultHistory3 = 0;
    uint16_t FaultHistory4 = 0;
    // The signals at the time of the last fault, read on the first pass only.
    uint16_t FaultFrequencyReference = 0;  // 130, 0.01 Hz
    uint16_t FaultOutputFrequency = 0;     // 131
    uint16_t FaultOutputCurrent = 0;       // 132, kept in tenths of an ampere
    uint16_t FaultOutputVoltage = 0;       // 134, 0.1 V
    uint16_t FaultDcBusVoltage = 0;        // 135
    uint16_t FaultOutputPower = 0;         // 136, 0.1 kW
    uint16_t FaultInputTerminals = 0;      // 138
    uint16_t FaultOutputTerminals = 0;     // 139
};

extern StatusRegisterBlockRecord StatusRegisterBlock;

struct StatusWindowStateRecord {
    bool StopRequested = false;
    // The next block read includes the fault-trace registers.
    bool FirstPass = false;
    // The user asked for the keypad while the loop ran.
    bool KeypadRequested = false;
    // The heartbeat lamp, toggled by every read attempt.
    bool HeartbeatLit = false;
    // The last FaultCodeText lookup; callers copy them out before the next one.
    QString FaultShortCode;
    QString FaultDescription;
};

extern StatusWindowStateRecord StatusWindowState;

// The keypad emulation's state, one per program.
struct KeypadStateRecord {
    static constexpr int MaxMonitors = 70;
    static constexpr int MonitorNameLength = 30;

    bool DriveRunning = false;  // the last status word: bit 0 set, bit 3 clear
    bool StopLatched = false;   // a STOP or RESET went out; a RUN or HAND clears it
    bool BlinkPhase = false;    // toggled every 500 ms while StopLatched
    double MaxFrequency = 60.0;  // Hz
    double SetpointMax = 145.0;
    int32_t SetpointDecimals = 0;
    int32_t HandBit = 0;    // operation-command bit of the input set to Hand Mode
    int32_t HandProbe = 0;  // input-function register probed next (1..5)
    int32_t MonitorLine = 0;  // monitor line refreshed next (1..3)
    int32_t MonitorCount = 0;
    // MonitorTable indexes behind the monitor lists, 1-based, in table order.
    std::vector<uint16_t> KeypadMonitorList;
    QString MainMonitorName;
    int32_t ListsControlMode = 9;  // the control mode the lists were filled for
    bool SetpointShown = false;
    bool Exiting = false;
    bool KnobPressed = false;
    bool HandKnobPressed = false;
    // The last number each reference box (REF1, REF2) held; a box left with
    // text that is no number gets it back.
    QString LastSetpointText;
    QString LastHandReferenceText;
    // Pending requests, served one per cycle in this order.
    bool RequestStop = false;
    bool RequestRun = false;
    bool RequestHand = false;
    bool RequestReset = false;
    bool RequestSetpoint = false;
    bool RequestHandReference = false;
    bool RequestPcOn = false;
    bool RequestPcOff = false;
};

extern KeypadStateRecord KeypadState;

// Every record above back to its start value.
void ResetOperationState(StateReset kind);

} // namespace pemtra
