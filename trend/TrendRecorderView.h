#pragma once
// What the trend recorder's core needs of its window: the signal lists, the
// trigger panel, the strip chart OSC1, the channel labels and unit edits, and
// the enabling of the controls around a run. The window implements it; the
// core never converts or formats for it beyond what it passes here.
//
// Channels are 1 to 6 (chart channel k - 1).

#include <QString>
#include <optional>

class QObject;

namespace pemtra {

// The controls a run's end or a refused start gives back (besides the common
// part: print, playback bar and speed, playback and view buttons, real-values
// box, scaling panel, chart hints; clear, sample box and custom rate unless
// playback only; the recording buttons by TrendRecordingOn).
enum class TrendRestoreSet {
    A,  // end of the loop: also PlayBack1 and the trigger panel
    B,  // end of the loop after a read that found the stop: nothing more
    C,  // no channel has a signal: also PlayBack1, the trigger panel and the six lists
    D,  // failed start-up read: also the six lists
};

class TrendRecorderView {
public:
    virtual ~TrendRecorderView() = default;

    // --- signal lists and trigger panel
    // The selected item (0-based) of list Signal1..Signal6, -1 when none is.
    virtual int SelectedSignalItem(int channel) const = 0;
    // The trigger channel list: item 0 "Auto", 1 to 6 the channels.
    virtual int TriggerChannelItem() const = 0;
    virtual void SetTriggerChannelItem(int item) = 0;
    virtual QString TriggerLevelText() const = 0;
    virtual bool SingleShotTicked() const = 0;

    // --- the chart
    // Adds a row at the current date and time; its index (rows count from 0).
    virtual int AddChartRow() = 0;
    virtual void ClearChart() = 0;
    virtual void SetChartValue(int row, int channel, double value) = 0;
    virtual std::optional<double> ChartValue(int row, int channel) const = 0;
    virtual void SuspendDrawing() = 0;
    // Resumes drawing and refreshes.
    virtual void ResumeDrawing() = 0;
    virtual void ShowChartChannel(int channel, bool shown, const QString &title) = 0;
    // Plot mode with a date-time X axis from `minimum` to `maximum` (chart times).
    virtual void StartTimeAxis(double minimum, double maximum) = 0;
    virtual void SetYAxisRange(double minimum, double maximum) = 0;
    // RealVal, "Display Actual Values on Y-Axis".
    virtual bool RealValuesShown() const = 0;
    // YAXISRANGING: 0 "0 - 120%", 1 "-120% to 120%".
    virtual int YAxisRanging() const = 0;

    // --- channel labels
    // CB1..CB6: the channel's unit edit holds a unit of the user's.
    virtual bool ScalingTicked(int channel) const = 0;
    virtual QString UnitEditText(int channel) const = 0;
    virtual void SetUnitEditText(int channel, const QString &text) = 0;
    virtual void SetValueLabel(int channel, const QString &text) = 0;
    virtual void SetScaleLabel(int channel, const QString &text) = 0;
    // The value label S1C..S6C and the on/off box S1CC..S6CC of a channel.
    virtual void EnableChannelControls(int channel, bool enabled) = 0;
    // S1CCClick..S6CCClick: the on/off boxes applied to the chart channels.
    virtual void ApplyChannelSwitches() = 0;

    // --- controls around a run
    virtual void ShowTrenderTab() = 0;
    // HOME: stops automatic playback when it runs.
    virtual void StopAutomaticPlayback() = 0;
    // Start: the controls a run disables (sample box, playback, lists, view
    // and recording buttons, ...) and the chart's hints off.
    virtual void DisableControlsForRun() = 0;
    virtual void RestoreControls(TrendRestoreSet set) = 0;
    // PanelHeartBeat: started with an interval, or only its interval set.
    virtual void StartHeartBeat(int intervalMs) = 0;
    virtual void SetHeartBeatInterval(int intervalMs) = 0;
    virtual void StopHeartBeat() = 0;
    // The window the keypad is shown over.
    virtual QObject *Window() = 0;
};

} // namespace pemtra
