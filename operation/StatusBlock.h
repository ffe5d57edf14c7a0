#pragma once
// The status and fault window's drive reads and what its lamps, gauges and
// labels show for the words read, without the window.

#include "operation/OperationState.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace pemtra {

// One read for the status loop: toggles the heartbeat lamp; fails at once
// once Stop was asked for or the link is offline, so a pass in progress ends
// at its next read instead of waiting on a drive that is gone.
bool ReadStatusRegister(uint8_t station, uint16_t reg, uint16_t &value);

// One pass over StatusRegisterBlock in the drive's order, the fault trace
// while StatusWindowState.FirstPass is set, then the Modbus/TCP keep-alive.
// The first failed read ends the pass and the words not yet read keep their
// values; a failed fault-trace read leaves FirstPass set so the next pass
// tries the trace again. True when every read of the pass succeeded.
bool ReadStatusBlock();

// True when every bit of `mask` is set in `word`.
bool HasAllBits(uint16_t word, uint16_t mask);

// The gauges' scale for a full scale F: sections end at 0.2 F, 0.8 F and F,
// the position runs from 0 to F.
struct StatusGaugeRange {
    double fullScale = 0;
    std::array<double, 3> sectionEnds{};
    // Decimals of the scale's numbers: those of the feedback scaling.
    int labelDecimals = 0;
};

// A fault code as the window shows it.
struct StatusFaultText {
    QString shortCode;
    QString description;
};

// What the window shows for one block.
struct StatusDisplayModel {
    bool ready = false;
    bool stop = false;
    bool run = false;
    bool fault = false;
    bool currentFaultVisible = false;
    bool m1 = false;
    bool m3 = false;
    std::array<bool, 7> inputs{};       // S1..S7
    std::array<bool, 3> pumpsRunning{};  // each pipe flows while its pump runs

    QString u02, u03, u04;
    QString u203, u204, u205, u207, u208, u209;
    QString u211, u212;

    // Empty while F is 0: the gauges keep the range they have.
    std::optional<StatusGaugeRange> gaugeRange;
    double setpointPosition = 0;  // L1 and SETPOINT
    double feedbackPosition = 0;  // L2 and FEEDBACK
    QString gaugeUnit;

    bool alarm = false;  // ALARM_LED and the "Status" page's ALARM
    QString alarmDescription;
    QString pumpMode;
    bool prechargeActive = false;
    bool thrustBearingActive = false;
    bool sleepActive = false;

    // Filled only when the window is not in demo mode; the labels keep their
    // texts otherwise.
    bool faultsShown = false;
    StatusFaultText currentFault;
    std::array<StatusFaultText, 4> faultHistory{};
};

// The display for `block`; `demoMode` (AppState.DemoMode) leaves the fault
// labels alone.
StatusDisplayModel BuildStatusDisplay(const StatusRegisterBlockRecord &block, bool demoMode);

} // namespace pemtra
