// Time of loading a trend file for playback: the scan that checks a file of
// 50,000 data lines with six signals, then the data pass that adds every row
// to a real strip chart with drawing suspended. Goal: under 100 ms together.
// Run with QT_QPA_PLATFORM=offscreen (the default when unset).
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/ValueConversions.h"
#include "platform/windows/StripChart.h"
#include "trend/TrendFile.h"
#include "trend/TrendPlayback.h"
#include "trend/TrendPlaybackView.h"
#include "trend/TrendRecorderView.h"
#include "trend/TrendSignals.h"
#include "trend/TrendState.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTime>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace pemtra;

// Sets both how many data lines WriteRecording writes and how many points the chart must hold
// after a load, so the check in the timed loop follows a change made here.
constexpr int kRows = 50000;

// The trend window as far as the load touches it: a real chart, and nothing
// behind the buttons and labels.
class ChartOnlyView : public TrendRecorderView, public TrendPlaybackView {
public:
    // The chart gets its channels at construction, one for each signal column that WriteRecording
    // puts in a data line.
    ChartOnlyView() : m_chart(TrendChannelCount) { m_chart.resize(1600, 900); }

    // TrendRecorderView
    int SelectedSignalItem(int) const override { return 1; }
    // Item 0 here and the empty level text below are fixed answers, so no trigger settings come
    // from this view.
    int TriggerChannelItem() const override { return 0; }
    void SetTriggerChannelItem(int) override {}
    QString TriggerLevelText() const override { return {}; }
    bool SingleShotTicked() const override { return false; }
    // Stamps the row with the current time, unlike AddChartRowAt below, which takes the time from
    // its caller.
    int AddChartRow() override { return m_chart.addPoint(platform::ChartTimeNow()); }
    void ClearChart() override { m_chart.clear(); }
    // The view interfaces count channels from 1 and the chart from 0, hence the subtraction here
    // and in the channel methods below: channel 1 goes to chart channel 0, channel 6 to chart
    // channel 5.
    void SetChartValue(int row, int channel, double value) override { m_chart.setChannelValue(row, channel - 1, value); }
    std::optional<double> ChartValue(int row, int channel) const override { return m_chart.data().value(row, channel - 1); }
    // Passed on to the real chart, so the load is timed with the chart's own suspend and resume
    // instead of empty calls.
    void SuspendDrawing() override { m_chart.suspendDrawing(); }
    void ResumeDrawing() override { m_chart.resumeDrawing(); }
    void ShowChartChannel(int channel, bool shown, const QString &title) override
    {
        m_chart.setChannelVisible(channel - 1, shown);
        m_chart.setChannelTitle(channel - 1, title);
    }
    void StartTimeAxis(double minimum, double maximum) override { m_chart.setXRange(minimum, maximum); }
    void SetYAxisRange(double minimum, double maximum) override { m_chart.setYRange(minimum, maximum); }
    bool RealValuesShown() const override { return false; }
    int YAxisRanging() const override { return 1; }
    bool ScalingTicked(int) const override { return false; }
    QString UnitEditText(int) const override { return {}; }
    void SetUnitEditText(int, const QString &) override {}
    void SetValueLabel(int, const QString &) override {}
    void SetScaleLabel(int, const QString &) override {}
    void EnableChannelControls(int, bool) override {}
    void ApplyChannelSwitches() override {}
    void ShowTrenderTab() override {}
    void StopAutomaticPlayback() override {}
    void DisableControlsForRun() override {}
    void RestoreControls(TrendRestoreSet) override {}
    void StartHeartBeat(int) override {}
    void SetHeartBeatInterval(int) override {}
    void StopHeartBeat() override {}
    // The chart serves as the window object; it is a member, so the pointer is valid as long as
    // this view exists.
    QObject *Window() override { return &m_chart; }

    // TrendPlaybackView
    TrendRecorderView &Recorder() override { return *this; }
    TrendScanView *ScanView() override { return nullptr; }
    void EnableControl(TrendControl, bool) override {}
    void Enable_control() override {}
    void Disable_control() override {}
    int AddChartRowAt(double time) override { return m_chart.addPoint(time); }
    double XAxisMinimum() const override { return m_chart.xMinimum(); }
    double XAxisMaximum() const override { return m_chart.xMaximum(); }
    // Does the same as StartTimeAxis above: both replace the two ends of the time axis in one
    // call.
    void SetXAxis(double minimum, double maximum) override { m_chart.setXRange(minimum, maximum); }
    void ShiftXAxis(double delta) override { m_chart.scrollX(delta); }
    void ShowDateTimeLabels() override {}
    // setYRange takes both ends, so the end that is not being changed is read back from the chart.
    // With a range of 0 to 120, a new minimum of 10 gives 10 to 120.
    void SetYAxisMinimum(double minimum) override { m_chart.setYRange(minimum, m_chart.yMaximum()); }
    void SetYAxisMaximum(double maximum) override { m_chart.setYRange(m_chart.yMinimum(), maximum); }
    double YAxisMaximum() const override { return m_chart.yMaximum(); }
    bool AutoScalingOn() const override { return m_chart.autoScale(); }
    void SwitchAutoScalingOn() override { m_chart.setAutoScale(true); }
    TrendChartMode ChartMode() const override { return TrendChartMode::Plot; }
    void SetChartPlotMode() override {}
    void SetChartHint(const QString &) override {}
    void SelectSignalItem(int, int) override {}
    bool ChannelSwitchTicked(int) const override { return true; }
    void SetChannelSwitch(int, bool) override {}
    void SetPlaybackBarRange(int, int) override {}
    void SetPlaybackBarPosition(int) override {}
    void ShowRowReadout(int) override {}
    int SpeedbarPosition() const override { return 10; }
    void SetCaption(const QString &) override {}
    void SetPlaybackTimerInterval(int) override {}
    void StopPlaybackTimer() override {}
    void StartPlaybackTimer() override {}
    bool AmPmTicked() const override { return false; }
    void ShowClock(const QString &, const QString &) override {}
    void ShowTriggerLamp(bool) override {}
    void ShowRecordLamp(bool) override {}
    void SetSwatchOutline(int, bool) override {}
    bool DemoTimerRunning() const override { return false; }
    void ShowStatus(const QString &, const QString &) override {}
    void ShowElapsedTime(const QString &) override {}
    void EndDemoForPlayback() override {}
    // The benchmark passes its path straight to the load, so a request to choose a source is
    // answered as cancelled.
    TrendPlaybackSource ChooseTrendSource() override { return TrendPlaybackSource::Cancelled; }
    void ShowLoadingWindow() override {}
    void HideLoadingWindow() override {}
    void SetLoadPercent(int) override {}
    void LogEvent(const QString &) override {}

    const platform::StripChart &Chart() const { return m_chart; }

private:
    platform::StripChart m_chart;
};

// A recording of six signals over 50,000 rows, with milliseconds.
QString WriteRecording(const QTemporaryDir &dir)
{
    // The file lies in the caller's temporary directory, which is deleted with the QTemporaryDir
    // object; the caller must keep that object while it uses the path.
    const QString path = dir.filePath(QStringLiteral("bench.PTO"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return {};
    // The header holds one entry per channel in each section: S1 to S6 the signal positions, V and
    // Z the ends of the scaling, U the units. The file is opened without text translation, so the
    // line ends are written out as \r\n.
    QByteArray text = "[FILE INFO]\r\n\r\n[DRIVE TYPE]\r\n\r\n" + DriveCodeFromIndex2(34).toLatin1() +
                      "\r\n\r\n[FLASH NO.]\r\n\r\n30030\r\n\r\n[TREND RECORDER SIGNALS PEMTRA]\r\n\r\n"
                      "S1= 1;S2= 2;S3= 3;S4= 4;S5= 5;S6= 6;\r\n\r\n"
                      "[TREND RECORDER MIN SCALING]\r\n\r\nV1=0.00;V2=0.00;V3=-100.00;V4=0.00;V5=0.00;V6=0.00;\r\n\r\n"
                      "[TREND RECORDER MAX SCALING]\r\n\r\nZ1=60.00;Z2=460.00;Z3=100.00;Z4=20.00;Z5=1.00;Z6=6000.00;\r\n\r\n"
                      "[TREND RECORDER UNITS]\r\n\r\nU1=Hz;U2=V;U3=%;U4=A;U5=;U6=RPM;\r\n\r\n[TREND RECORDER DATA]\r\n";
    // Rows are 50 ms apart, so row 1 is at 08:00:00:050 and the last, row 49,999, at 08:41:39:950.
    // The times rise throughout and stay clear of midnight, where QTime would wrap to 0.
    const QTime start(8, 0);
    for (int row = 0; row < kRows; ++row) {
        QString line;
        // The values swing between 5 and 55, faster for higher channels; in row 0 the sine is 0
        // and all six are 30.
        for (int k = 1; k <= TrendChannelCount; ++k)
            line += QStringLiteral("S%1=").arg(k) + TrendFileValueField(30 + 25 * std::sin(row * 0.001 * k)) +
                    QLatin1Char(';');
        line += QStringLiteral("TM=") + start.addMSecs(row * 50).toString(QStringLiteral("hh:mm:ss:zzz")) +
                QStringLiteral(";\r\n");
        text += line.toLatin1();
    }
    // The text goes out in one write. The QFile closes when the function returns, which flushes
    // it, so the scan finds the whole file.
    file.write(text);
    return path;
}

} // namespace

static void BM_ScanAndLoadTrendFile(benchmark::State &state)
{
    // The signal lists of the built-in monitor table, which the file's positions select.
    DriveSelection.ControlMode = 0;
    DriveSelection.SoftwareVersionIndex = 6;
    DriveRatings.RatedCurrent = 20.0f;
    // The library may call this function several times while it settles the iteration count.
    // Resetting the count and both list numbers gives the table build the same start each time.
    MonitorTable.Count = 0;
    RunningListNumber = 0;
    LastMonitorListNumber = 0;
    BuildMonitorTable(BuildNew);
    QStringList names;
    // Comes after BuildMonitorTable because the signal lists are made from that table.
    FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names);
    QTemporaryDir dir;
    const QString path = WriteRecording(dir);
    // Created once outside the timed loop, so building the chart is not part of the measured time.
    ChartOnlyView view;
    for (auto _ : state) {
        int rows = 0;
        if (!ScanTrendFile(path, rows)) state.SkipWithError("the file was refused");
        // The row count found by the scan and the playback mode are program-wide state, set before
        // the data pass starts.
        TrendPlaybackRows = rows;
        TrendPlaybackMode = true;
        PlaybackTrendFile(view, path);
        // Keeps a load that added too few rows from passing as a fast one.
        if (view.Chart().data().pointCount() != kRows) state.SkipWithError("rows missing");
    }
    state.counters["rows"] = kRows;
}
BENCHMARK(BM_ScanAndLoadTrendFile)->Unit(benchmark::kMillisecond);

// The first pass alone.
static void BM_ScanTrendFile(benchmark::State &state)
{
    // Writing the recording stays outside the timed loop here too. The time by which
    // BM_ScanAndLoadTrendFile exceeds this one is roughly the cost of the data pass.
    QTemporaryDir dir;
    const QString path = WriteRecording(dir);
    for (auto _ : state) {
        int rows = 0;
        ScanTrendFile(path, rows);
    }
}
BENCHMARK(BM_ScanTrendFile)->Unit(benchmark::kMillisecond);
