/*
 * Keeps everything the code under test sets on the window in plain public members and answers its
 * questions from them, so a test steers a run through fields such as source, speed and switches
 * and afterwards checks others such as caption, log and percents. Calls about the time axis go to
 * chart. A row goes into both chart and recorder, and clearing empties both, so one row number
 * fits the times in the one and the values in the other. A load can be broken off from inside,
 * when SetLoadPercent reaches abortAtPercent and raises LoadCancelled.
 */
#pragma once
// The trend window as recording, saving and playback see it, for the tests:
// the recorder's stand-in for lists, rows and labels, a real chart model for
// the time axis (it refuses a row earlier than the last, as the chart does),
// and what the routines enabled, showed and chose.

#include "platform/AppState.h"
#include "platform/StripChartData.h"
#include "tests/TrendViewStandIn.h"
#include "trend/TrendFile.h"
#include "trend/TrendPlaybackView.h"

#include <map>
#include <vector>

namespace pemtra::test {

// Only the closing of the loading window is counted; unit and scaling edits are accepted and
// dropped.
struct TrendScanStandIn : TrendScanView {
    void CloseLoadingWindow() override { ++closed; }
    void SetUnitEdits(const TrendChannels<QString> &) override {}
    void SetScalingBoxes(const TrendChannels<bool> &) override {}
    int closed = 0;
};

// The recorder's stand-in whose chart rows are those of the chart model.
class TrendRecorderOnChart : public TrendViewStandIn {
public:
    explicit TrendRecorderOnChart(platform::StripChartData &data) : m_data(data) {}
    // Rows are numbered by the recorder and by the chart model alike; if only one were emptied,
    // the next row would get a different index in each.
    void ClearChart() override
    {
        TrendViewStandIn::ClearChart();
        m_data.clear();
    }

private:
    platform::StripChartData &m_data;
};

class TrendPlaybackStandIn : public TrendPlaybackView {
public:
    TrendRecorderView &Recorder() override { return recorder; }
    TrendScanView *ScanView() override { return &scan; }
    void EnableControl(TrendControl control, bool enabled) override { enabledControls[control] = enabled; }
    // In playback-only mode (AppState.TrendOffline) the signal lists and the trigger stay disabled
    // even though the other controls come back.
    void Enable_control() override
    {
        EnableControl(TrendControl::PlayBack1, true);
        EnableControl(TrendControl::Scaling, true);
        EnableControl(TrendControl::SignalLists, !AppState.TrendOffline);
        EnableControl(TrendControl::Trigger1, !AppState.TrendOffline);
    }
    void Disable_control() override
    {
        // Trigger1 is not in this list, so it keeps the state it had.
        for (TrendControl c : {TrendControl::PlayBack1, TrendControl::SignalLists, TrendControl::Scaling})
            EnableControl(c, false);
    }

    int AddChartRowAt(double time) override
    {
        const int index = chart.addPoint(time);
        // Adds the recorder's row for the same point; without it, values set through the recorder
        // would land in a row other than the one returned here.
        recorder.AddChartRow();
        return index;
    }
    double XAxisMinimum() const override { return chart.xMinimum(); }
    double XAxisMaximum() const override { return chart.xMaximum(); }
    void SetXAxis(double minimum, double maximum) override { chart.setXRange(minimum, maximum); }
    // Both ends move by the same delta, so the visible span stays as it was. Times are in days:
    // one second is 1/86400.
    void ShiftXAxis(double delta) override { chart.setXRange(chart.xMinimum() + delta, chart.xMaximum() + delta); }
    void ShowDateTimeLabels() override { dateTimeLabels = true; }
    void SetYAxisMinimum(double minimum) override { yMinimum = minimum; }
    void SetYAxisMaximum(double maximum) override { yMaximum = maximum; }
    double YAxisMaximum() const override { return yMaximum; }
    bool AutoScalingOn() const override { return autoScaling; }
    void SwitchAutoScalingOn() override { autoScaling = true; }
    TrendChartMode ChartMode() const override { return chartMode; }
    void SetChartPlotMode() override { chartMode = TrendChartMode::Plot; }
    void SetChartHint(const QString &hint) override { chartHint = hint; }

    // at throws std::out_of_range for a channel outside the array, so a wrong channel number shows
    // up in the test instead of writing elsewhere.
    void SelectSignalItem(int channel, int item) override { recorder.items.at(static_cast<size_t>(channel)) = item; }
    bool ChannelSwitchTicked(int channel) const override { return switches.at(static_cast<size_t>(channel)); }
    void SetChannelSwitch(int channel, bool ticked) override { switches.at(static_cast<size_t>(channel)) = ticked; }

    void SetPlaybackBarRange(int minimum, int maximum) override { barRange = {minimum, maximum}; }
    void SetPlaybackBarPosition(int position) override { barPosition = position; }
    void ShowRowReadout(int rows) override { readout = rows; }
    int SpeedbarPosition() const override { return speed; }
    void SetCaption(const QString &text) override { caption = text; }

    void SetPlaybackTimerInterval(int intervalMs) override { timerInterval = intervalMs; }
    void StopPlaybackTimer() override { timerRunning = false; }
    void StartPlaybackTimer() override { timerRunning = true; }
    bool AmPmTicked() const override { return amPm; }
    void ShowClock(const QString &time, const QString &date) override { clock = {time, date}; }
    void ShowTriggerLamp(bool on) override { triggerLamp = on; }
    void ShowRecordLamp(bool on) override { recordLamp = on; }
    void SetSwatchOutline(int channel, bool solid) override { outlines.at(static_cast<size_t>(channel)) = solid; }

    bool DemoTimerRunning() const override { return demoRunning; }
    void ShowStatus(const QString &panel1, const QString &panel2) override { status = {panel1, panel2}; }
    void ShowElapsedTime(const QString &text) override { elapsed = text; }

    void EndDemoForPlayback() override { ++demoEnded; }
    TrendPlaybackSource ChooseTrendSource() override { return source; }
    void ShowLoadingWindow() override { loadingShown = true; }
    void HideLoadingWindow() override { loadingShown = false; }
    void SetLoadPercent(int percent) override
    {
        percents.push_back(percent);
        // The percent is noted before this check, so the one that set off the abort is still in
        // percents. A negative abortAtPercent fails the first condition and the load runs through.
        if (abortAtPercent >= 0 && percent >= abortAtPercent) FileReaderState.LoadCancelled = true;
    }
    void LogEvent(const QString &text) override { log.push_back(text); }

    bool Enabled(TrendControl control) const
    {
        const auto it = enabledControls.find(control);
        // A control that has been neither enabled nor disabled yet counts as disabled, so clearing
        // the map lets a test prove that a call enabled it.
        return it != enabledControls.end() && it->second;
    }
    // The X value of a chart row.
    double RowTime(int index) const { return chart.time(index).value_or(-1); }

    // Declared before recorder, which holds a reference to it.
    platform::StripChartData chart{TrendChannelCount};
    TrendRecorderOnChart recorder{chart};
    TrendScanStandIn scan;
    std::map<TrendControl, bool> enabledControls;
    bool dateTimeLabels = false;
    double yMinimum = 0;
    double yMaximum = 120;
    bool autoScaling = false;
    TrendChartMode chartMode = TrendChartMode::Cursor;
    QString chartHint;
    TrendChannels<bool> switches{};
    std::pair<int, int> barRange{};
    int barPosition = 0;
    int readout = 0;
    int speed = 10;
    QString caption;
    int timerInterval = 250;
    bool timerRunning = true;
    bool amPm = false;
    std::pair<QString, QString> clock;
    bool triggerLamp = false;
    bool recordLamp = false;
    TrendChannels<bool> outlines{};
    bool demoRunning = false;
    std::pair<QString, QString> status;
    QString elapsed;
    int demoEnded = 0;
    TrendPlaybackSource source = TrendPlaybackSource::Cancelled;
    bool loadingShown = false;
    std::vector<int> percents;
    // The loading window's Abort pressed once the bar reaches this percent; -1 never.
    int abortAtPercent = -1;
    std::vector<QString> log;
};

} // namespace pemtra::test
