#pragma once
// What recording, saving and playback need of the trend window beyond the
// recorder's view: the enabling of named controls, the chart's time axis and
// modes, the signal lists' selection, the slide bar and its read-out, the
// clock and status labels, the lamps, the source choice and the loading
// window. The window implements it; boxes go through platform::MessageLayer
// and file dialogs through platform::FileDialogs, not through this view.
//
// Channels are 1 to 6 (chart channel k - 1).

#include <QString>

namespace pemtra {

class TrendRecorderView;
class TrendScanView;

// The window's controls that these routines enable and disable by name.
enum class TrendControl {
    PlayBack1,
    Print1,
    Trigger1,
    SampleBox,
    CustRate,
    SaveRecord1,
    Recording1,
    Recording_Off1,
    CLEAR1,
    ZoomModeOn1,
    CursorModeOn1,
    ScrollModeOn1,
    NormalModeOn1,
    RealVal,
    CopytoClipboard1,
    Scaling,
    SignalLists,  // Signal1..Signal6
    Speedbar,
    PLAYBACKBAR,
    FastReverse1,
    Reverse1,
    Forward1,
    FastForward1,
    HOMEStartPoint1,
    AutomaticPlayback1,
};

// The chart's mouse modes.
enum class TrendChartMode { Plot, ZoomBox, Cursor, ScrollXY };

// The source choice "Trend File": 0 cancelled or closed, 1 the last
// recording, 2 a file from disk.
enum class TrendPlaybackSource { Cancelled = 0, LastRecording = 1, FileFromDisk = 2 };

class TrendPlaybackView {
public:
    virtual ~TrendPlaybackView() = default;

    // The same window as the recorder sees it (lists, chart rows, labels).
    virtual TrendRecorderView &Recorder() = 0;
    // What a scan shows in the window (closing the loading window, units, scaling boxes).
    virtual TrendScanView *ScanView() = 0;

    virtual void EnableControl(TrendControl control, bool enabled) = 0;
    // Enable_control: PlayBack1 and Scaling; the six lists and the trigger
    // panel unless in playback-only mode, where they are disabled.
    virtual void Enable_control() = 0;
    // Disable_control: PlayBack1, the six lists and Scaling.
    virtual void Disable_control() = 0;

    // --- the chart's time axis and modes (times are chart times, in days)
    // Adds a row at `time`; its index, or -1 for a time before the last row's.
    virtual int AddChartRowAt(double time) = 0;
    virtual double XAxisMinimum() const = 0;
    virtual double XAxisMaximum() const = 0;
    virtual void SetXAxis(double minimum, double maximum) = 0;
    // Moves both ends of the X axis by `delta` days.
    virtual void ShiftXAxis(double delta) = 0;
    virtual void ShowDateTimeLabels() = 0;
    virtual void SetYAxisMinimum(double minimum) = 0;
    virtual void SetYAxisMaximum(double maximum) = 0;
    virtual double YAxisMaximum() const = 0;
    virtual bool AutoScalingOn() const = 0;
    // Ticks AutoScaleCheckBox, MaxScaleAdjust and MinScaleAdjust.
    virtual void SwitchAutoScalingOn() = 0;
    virtual TrendChartMode ChartMode() const = 0;
    virtual void SetChartPlotMode() = 0;
    virtual void SetChartHint(const QString &hint) = 0;

    // --- signal lists and on/off boxes (set from code: no change handler runs)
    virtual void SelectSignalItem(int channel, int item) = 0;
    virtual bool ChannelSwitchTicked(int channel) const = 0;
    virtual void SetChannelSwitch(int channel, bool ticked) = 0;

    // --- slide bar, read-out, speed, caption
    // Sets the bar's range without running its change handler.
    virtual void SetPlaybackBarRange(int minimum, int maximum) = 0;
    // Sets the bar's position without running its change handler.
    virtual void SetPlaybackBarPosition(int position) = 0;
    // POSREADOUT.
    virtual void ShowRowReadout(int rows) = 0;
    // Speedbar, 1 to 20.
    virtual int SpeedbarPosition() const = 0;
    virtual void SetCaption(const QString &caption) = 0;

    // --- Timer1
    virtual void SetPlaybackTimerInterval(int intervalMs) = 0;
    virtual void StopPlaybackTimer() = 0;
    virtual void StartPlaybackTimer() = 0;
    virtual bool AmPmTicked() const = 0;
    // Timedisplay and Datedisplay.
    virtual void ShowClock(const QString &time, const QString &date) = 0;
    // TRGLED, RECORDLED, and the outline of a channel's colour swatch.
    virtual void ShowTriggerLamp(bool on) = 0;
    virtual void ShowRecordLamp(bool on) = 0;
    virtual void SetSwatchOutline(int channel, bool solid) = 0;

    // --- Timer2 and Elapsedtime
    virtual bool DemoTimerRunning() const = 0;
    virtual void ShowStatus(const QString &panel1, const QString &panel2) = 0;
    virtual void ShowElapsedTime(const QString &text) = 0;

    // --- windows and the event log
    // The demo's end before a playback: DemoTimer stopped and the window's
    // show handler run again.
    virtual void EndDemoForPlayback() = 0;
    virtual TrendPlaybackSource ChooseTrendSource() = 0;
    virtual void ShowLoadingWindow() = 0;
    virtual void HideLoadingWindow() = 0;
    // LoadBar, 0 to 100.
    virtual void SetLoadPercent(int percent) = 0;
    virtual void LogEvent(const QString &text) = 0;
};

} // namespace pemtra
