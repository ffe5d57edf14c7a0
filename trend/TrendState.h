#pragma once
// The trend recorder's program-wide records: the signal lists and each
// channel's choice, the last values and plot scaling, the sampling loop's
// flags, the trigger, the recording file's state and what the last trend
// file scan found. Channels are numbered 1 to 6; index 0 of every per-channel
// array is unused.

#include "platform/AppState.h"

#include <QString>
#include <array>
#include <cstdint>

namespace pemtra {

constexpr int TrendChannelCount = 6;
// The live chart holds rows 0 to 49,999; the next row starts it again.
constexpr int TrendChartRowLimit = 50000;
// A trend file holds at most this many data lines.
constexpr int TrendFileLineLimit = 50000;

template <typename T>
using TrendChannels = std::array<T, TrendChannelCount + 1>;

// The items of the six signal lists (all six hold the same): entry j names
// the MonitorTable position shown as item j - 1.
struct TrendSignalMapRecord {
    static constexpr int Capacity = 70;
    int32_t Count = 0;
    std::array<uint16_t, Capacity + 1> Positions{};  // [1..Count]
};
extern TrendSignalMapRecord TrendSignalMap;

// Per channel the selected item of its list plus one (0: none selected).
extern TrendChannels<int32_t> TrendSignalSelection;
// The selected items' texts, at most 30 characters each.
constexpr int TrendSignalNameLength = 30;
extern TrendChannels<QString> TrendSignalNames;
// The software-version index the lists were built for; 9999 until the first build.
extern uint16_t TrendListsVersion;

// Per channel the value last shown and the plot range last passed, and the
// unit the channel's unit edit holds (the window keeps it equal to the edit).
struct TrendSampleRecord {
    TrendChannels<double> Value{};
    TrendChannels<double> Minimum{};
    TrendChannels<double> Maximum{};
    TrendChannels<QString> Unit;
};
extern TrendSampleRecord TrendSample;

// The chart row that receives channel values.
extern int32_t TrendCurrentRow;
// Ends the sampling loop at the next point it looks.
extern bool TrendStopRequested;
// Recording to the trend file is switched on.
extern bool TrendRecordingOn;
// The keypad was asked for while the loop ran; the loop shows it at the end of its pass.
extern bool TrendKeypadRequested;
// Every n-th complete row goes to the trend file (1: every row), 1 to 9999.
extern uint16_t RecordDecimation;
// A trend file is being played back.
extern bool TrendPlaybackMode;

struct TriggerSettingsRecord {
    int32_t Channel = 0;  // 0 Auto (no trigger), 1 to 6
    double Level = 0;
    bool FallingEdge = false;
    bool Armed = false;
};
extern TriggerSettingsRecord TriggerSettings;

// What the window's view state gives the loop: the keep-alive is due, the
// span of the time axis (days) and the axis the run started with.
struct TrendViewStateRecord {
    bool HeartbeatDue = false;
    double Span = 0.000034722;  // about 3 s
    double SavedAxisMin = 0;
    double SavedAxisMax = 0;
    bool DemoActive = false;
    // False while the window applies its stored settings at show.
    bool ViewReady = false;
    // The start of the elapsed-time display (chart time).
    double ElapsedStart = 0;
};
extern TrendViewStateRecord TrendViewState;

// The recording file "PTOSC.TMP".
extern bool TrendRecordFileOpen;
extern int32_t TrendRecordLineCount;  // data lines since the header, 0 to 50,000
extern bool TrendRecordFilePresent;
extern bool TrendRecordUnsaved;

// What the last scan of a trend file found.
struct TrendFileContentRecord {
    static constexpr int UnitLength = 3;
    static constexpr int TimeTextLength = 20;
    TrendChannels<double> SignalIndex{};
    TrendChannels<double> ScaleMinimum{};
    TrendChannels<double> ScaleMaximum{};
    TrendChannels<QString> Units;
    TrendChannels<bool> ScaleActive{};
    bool UnitsComplete = false;
    bool ScaleActiveComplete = false;
    TrendChannels<double> DataValue{};
    QString TimeText;
    bool HasMilliseconds = false;
};
extern TrendFileContentRecord TrendFileContent;

// Playback: automatic playback runs, the data lines the scan counted (at
// most 50,000 once loaded), the X value of the last row (chart time), the
// played file's name without its folder, and the lamps' blink phases.
extern bool TrendAutoPlayback;
extern int32_t TrendPlaybackRows;
extern double TrendPlaybackLastTime;
extern QString TrendPlaybackFileName;
extern bool TriggerLedPhase;
extern bool RecordLedPhase;

// The custom recording rate n that "Sample Rate" edits (10 at start, never
// stored), and the rate as it was when that window was last shown.
extern uint16_t SampleRate;
extern uint16_t SampleRateOnShow;

// What the trigger setup window "Triggering" keeps; nothing reads it.
struct TriggerDialogRecord {
    uint16_t Channel = 0;
    double Level = 0;
    bool FallingEdge = false;
};
extern TriggerDialogRecord TriggerDialogSettings;

// Every record above back to its start value.
void ResetTrendState(StateReset kind);

} // namespace pemtra
