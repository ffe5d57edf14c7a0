#pragma once
// The records of the monitor panel and its dialogs: the meters chosen per
// slot, the custom scaling per signal, the panel's loop and PI tuner state,
// the last decoded reading and the signals behind the four lists.

#include "platform/AppState.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace pemtra {

// Meter kinds of a slot.
enum MeterKindCode : int32_t {
    MeterAngularGauge = 0,
    MeterLinearGauge = 1,
    MeterSlidingScale = 2,
    MeterLedDisplay = 3,
    MeterTrending = 4,
    MeterTank = 5,
};

// Index 0 of the arrays is unused: slots count from 1.
struct MeterSettingsRecord {
    int32_t MeterPanel = 1;  // the slot whose meter the dialog edits
    int32_t KindAtShow = 0;
    std::array<int32_t, 5> MeterKind{};
    std::array<int32_t, 5> LedColour{};    // 0 Lime, 1 Red, 2 Blue, 3 Yellow
    std::array<int32_t, 6> TimeSpan{};     // 0..26; [5] is the PI chart's
    std::array<int32_t, 5> TraceColour{};  // 0 Black, 1 Red, 2 Blue, 3 Yellow, 4 Lime
};

struct ScaleSettingsRecord {
    int32_t ScaleSignal = 1;  // the signal the dialog edits, 1..6
    int16_t ScaleMode = 0;    // 0: monitor signals
    std::array<double, 7> MonitorScaleMax{0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0};
    std::array<bool, 7> MonitorScaleActive{};  // kept in memory only
};

// The result of the last DecodeMonitorValue.
struct MonitorReadingRecord {
    static constexpr int TextLength = 10;
    QString Text = QStringLiteral("0");  // empty: no value
    double Value = 0;
    int32_t Decimals = 0;
    double Minimum = 0;
    double Maximum = 100.0;
};

struct MonitorPanelStateRecord {
    bool StopRequested = false;
    bool KeypadRequested = false;
    bool KeepAliveDue = false;
    bool PidOn = false;
    int16_t PidMode = 0;  // register 421 as last read
    uint16_t PGainRaw = 0;
    uint16_t ITimeRaw = 0;
    uint16_t DTimeRaw = 0;
    bool PGainChanged = false;
    bool ITimeChanged = false;
    bool DTimeChanged = false;
    std::array<uint16_t, 3> PidRaw{};  // registers 56, 57, 58 of the last PI step
    uint16_t Divisor = 0;  // decimals of display types 9 and 10
    int16_t ListsSoftwareNumber = 1000;
    int32_t ChartPoint = 0;
    int32_t DemoSlot = 0;
    bool ShowMeterDialog = true;
    double PiIntegral = 0;
    double PiError = 0;
    double PiOutput = 0;
};

// Item i of each of the four signal lists is MonitorTable row Rows[i] (1-based).
struct MonitorSignalMapRecord {
    static constexpr int MaxRows = 70;
    std::vector<uint16_t> Rows;
};

extern MeterSettingsRecord MeterSettings;
extern ScaleSettingsRecord ScaleSettings;
extern MonitorReadingRecord MonitorReading;
extern MonitorPanelStateRecord MonitorPanelState;
extern MonitorSignalMapRecord MonitorSignalMap;

// Every record above back to its start value.
void ResetMonitorState(StateReset kind);

} // namespace pemtra
