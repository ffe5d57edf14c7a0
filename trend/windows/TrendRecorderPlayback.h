#pragma once
// Recording, saving and playback on the trend window: the window's controls
// seen through the view that the trend core drives, and its buttons, slide
// bar, speed bar, sample box and timers connected to the core's handlers.

#include "trend/TrendPlaybackView.h"

#include <QObject>

namespace pemtra {

class TLoadTrendWindow;
class TOSCTRANSFER;
class TTrender;

class TrendRecorderPlayback : public QObject, public TrendPlaybackView {
    Q_OBJECT
public:
    // Lives as long as the window; makes the source choice and the loading window.
    explicit TrendRecorderPlayback(TTrender &window);

    TrendRecorderView &Recorder() override;
    TrendScanView *ScanView() override;
    void EnableControl(TrendControl control, bool enabled) override;
    void Enable_control() override;
    void Disable_control() override;

    int AddChartRowAt(double time) override;
    double XAxisMinimum() const override;
    double XAxisMaximum() const override;
    void SetXAxis(double minimum, double maximum) override;
    void ShiftXAxis(double delta) override;
    void ShowDateTimeLabels() override;
    void SetYAxisMinimum(double minimum) override;
    void SetYAxisMaximum(double maximum) override;
    double YAxisMaximum() const override;
    bool AutoScalingOn() const override;
    void SwitchAutoScalingOn() override;
    TrendChartMode ChartMode() const override;
    void SetChartPlotMode() override;
    void SetChartHint(const QString &hint) override;

    void SelectSignalItem(int channel, int item) override;
    bool ChannelSwitchTicked(int channel) const override;
    void SetChannelSwitch(int channel, bool ticked) override;

    void SetPlaybackBarRange(int minimum, int maximum) override;
    void SetPlaybackBarPosition(int position) override;
    void ShowRowReadout(int rows) override;
    int SpeedbarPosition() const override;
    void SetCaption(const QString &caption) override;

    void SetPlaybackTimerInterval(int intervalMs) override;
    void StopPlaybackTimer() override;
    void StartPlaybackTimer() override;
    bool AmPmTicked() const override;
    void ShowClock(const QString &time, const QString &date) override;
    void ShowTriggerLamp(bool on) override;
    void ShowRecordLamp(bool on) override;
    void SetSwatchOutline(int channel, bool solid) override;

    bool DemoTimerRunning() const override;
    void ShowStatus(const QString &panel1, const QString &panel2) override;
    void ShowElapsedTime(const QString &text) override;

    void EndDemoForPlayback() override;
    TrendPlaybackSource ChooseTrendSource() override;
    void ShowLoadingWindow() override;
    void HideLoadingWindow() override;
    void SetLoadPercent(int percent) override;
    void LogEvent(const QString &text) override;

private:
    void Connect();
    TOSCTRANSFER &Source();
    TLoadTrendWindow &Loading();

    TTrender &m_window;
    TOSCTRANSFER *m_source = nullptr;
};

} // namespace pemtra
