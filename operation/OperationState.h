#pragma once
// The records of drive operation: what the status and fault window shares
// with the keypad.

#include "platform/AppState.h"

#include <QString>
#include <cstdint>

namespace pemtra {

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

// Every record above back to its start value.
void ResetOperationState(StateReset kind);

} // namespace pemtra
