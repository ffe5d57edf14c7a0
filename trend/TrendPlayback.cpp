/*
 * Turns a recorded trend file into chart rows and then moves a time window over them. A load goes
 * from PlaybackClick through the scan, which sets TrendPlaybackRows, to PlaybackTrendFile,
 * LoadTrendData and ReadTrendDataLines, so the row count has to be known before the data pass
 * starts. That pass leaves the first axis span and the time of the last row in shared state, and
 * the transport, the slide bar and Timer1 take their limits from there. TrendPlaybackMode gates
 * the moves, while TrendAutoPlayback decides whether Timer1 makes them itself and how HOME
 * behaves.
 */
#include "trend/TrendPlayback.h"

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/TextFileMachinery.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/StripChartData.h"
#include "trend/TrendFile.h"
#include "trend/TrendPlaybackView.h"
#include "trend/TrendRecorderView.h"
#include "trend/TrendRecording.h"
#include "trend/TrendSignals.h"
#include "trend/TrendState.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <exception>
#include <optional>

namespace pemtra {

namespace {

using platform::MessageIcon;

constexpr char PlaybackFileFilter[] = "Pemtra Trend Recorder Files (*.PTO)|*.PTO|";
constexpr double SecondsPerDay = 86400.0;

// Switched as a group: AUTOMATIC leaves just HOMEStartPoint1 enabled, and EndAutomaticPlayback
// enables the whole group again.
constexpr TrendControl TransportButtons[] = {TrendControl::FastReverse1, TrendControl::Reverse1,
                                             TrendControl::Forward1,     TrendControl::FastForward1,
                                             TrendControl::HOMEStartPoint1, TrendControl::AutomaticPlayback1};

void EnableChannelLabels(TrendPlaybackView &view, bool enabled)
{
    for (int k = 1; k <= TrendChannelCount; ++k) view.Recorder().EnableChannelControls(k, enabled);
}

// The end of automatic playback, by HOME, by Timer1 at the end of the
// recording or with no signal shown.
void EndAutomaticPlayback(TrendPlaybackView &view, int timerInterval)
{
    // Reverses what AUTOMATIC sets up. With the flag cleared, the next Timer1 tick no longer
    // shifts the axis and puts the timer back to the clock interval, whatever interval is passed
    // here.
    TrendAutoPlayback = false;
    EnableChannelLabels(view, true);
    view.SetPlaybackTimerInterval(timerInterval);
    view.EnableControl(TrendControl::Speedbar, false);
    view.EnableControl(TrendControl::PLAYBACKBAR, true);
    for (TrendControl c : TransportButtons) view.EnableControl(c, true);
}

void ShowLoadedFile(TrendPlaybackView &view, const QString &shownName, const QString &path)
{
    const QDate modified = QFileInfo(path).lastModified().date();
    view.SetCaption(QStringLiteral("Trend Recorder Tolvane Pemtra Software : ") + shownName + QStringLiteral(" : ") +
                    modified.toString(QStringLiteral("MM/dd/yyyy")));
    // Back to "1:" and "-" so that nothing from an earlier file stays. The first plotted row fills
    // in the channels that have a signal; the others keep these texts.
    for (int k = 1; k <= TrendChannelCount; ++k) {
        view.Recorder().SetValueLabel(k, QString::number(k) + QLatin1Char(':'));
        view.Recorder().SetScaleLabel(k, QStringLiteral("-"));
    }
}

// Refused and Empty are kept apart because a refused scan has already told the user why, so a
// caller can leave out the "no data" box.
enum class PlaybackScan { Refused, Empty, Playable };

// Scans `path` into TrendPlaybackRows; a refused file (the scan showed why)
// or one without rows hides the loading window.
PlaybackScan ScanPlaybackFile(TrendPlaybackView &view, const QString &path)
{
    view.ShowLoadingWindow();
    const bool scanned = ScanTrendFile(path, TrendPlaybackRows, view.ScanView());
    // A playable file leaves the loading window open, since the data pass follows directly; the
    // caller hides it after the load.
    if (scanned && TrendPlaybackRows >= 1) return PlaybackScan::Playable;
    view.HideLoadingWindow();
    return scanned ? PlaybackScan::Empty : PlaybackScan::Refused;
}

void NoDataInFile() { platform::showMessage(MessageIcon::Information, QStringLiteral("File contains no data!")); }

// The last step of every PlaybackClick: the controls back and the first page shown.
void PlaybackControlsBack(TrendPlaybackView &view)
{
    for (TrendControl c : {TrendControl::Print1, TrendControl::PlayBack1, TrendControl::CopytoClipboard1,
                           TrendControl::RealVal, TrendControl::ZoomModeOn1, TrendControl::CursorModeOn1,
                           TrendControl::ScrollModeOn1, TrendControl::NormalModeOn1})
        view.EnableControl(c, true);
    // In playback-only mode the trigger and sampling controls stay disabled, as they serve live
    // recording.
    if (!AppState.TrendOffline) {
        for (TrendControl c : {TrendControl::Trigger1, TrendControl::SampleBox, TrendControl::CustRate})
            view.EnableControl(c, true);
        SetRecordingButtons(view);
    }
    view.Recorder().ShowTrenderTab();
}

// "hh", "mm", "ss" (and "zzz") at characters 1-2, 4-5, 7-8 (and 10-12) of a
// time field, as a fraction of a day; nothing when it is no time of day.
std::optional<double> TimeFieldOfDay(const QString &text, bool milliseconds)
{
    // The length is checked first: 12 characters with milliseconds, 8 without. The loop ends at
    // the first part that is no number, so a later good part cannot hide the failure. The
    // separators themselves are not compared.
    bool ok = text.size() >= (milliseconds ? 12 : 8);
    int parts[4] = {0, 0, 0, 0};
    for (int i = 0; ok && i < (milliseconds ? 4 : 3); ++i)
        parts[i] = text.mid(i * 3, i == 3 ? 3 : 2).toInt(&ok);
    if (!ok || !QTime::isValid(parts[0], parts[1], parts[2], parts[3])) return std::nullopt;
    // Example: "12:34:56.789" gives 12 * 3600 + 34 * 60 + 56 + 0.789 = 45296.789 s, which is about
    // 0.524268 of a day. Without milliseconds parts[3] is still 0.
    return (parts[0] * 3600 + parts[1] * 60 + parts[2] + parts[3] / 1000.0) / SecondsPerDay;
}

// The day a file's times belong to: the date it was last changed, at midnight.
double PlaybackBaseDate(const QString &path)
{
    const QDate date = QFileInfo(path).lastModified().date();
    if (!date.isValid()) return platform::ChartTimeNow();
    return platform::ChartTimeOf(QDateTime(date, QTime(0, 0)));
}

// Plot_array for a played row. The scaling of a channel is the same for every
// row of a file, so the labels and the Y axis are set by the first row alone
// and every later row only puts its value into the chart.
class PlaybackPlotter {
public:
    // The real-value setting is read once here, so all rows of one load are plotted in the same
    // unit even if messages are handled in between.
    explicit PlaybackPlotter(TrendPlaybackView &view) : m_view(view), m_realValues(view.Recorder().RealValuesShown()) {}
    void Plot(int channel, double value)
    {
        const auto c = static_cast<size_t>(channel);
        const double minimum = TrendFileContent.ScaleMinimum[c];
        const double maximum = TrendFileContent.ScaleMaximum[c];
        // One flag per channel, because a channel without a signal never gets here and each of the
        // others needs its own first call to PlotTrendChannel.
        if (!m_labelled[c]) {
            m_labelled[c] = true;
            PlotTrendChannel(m_view.Recorder(), 0, minimum, maximum, value, channel);
            return;
        }
        // Writes into TrendCurrentRow, so the row must have been added to the chart before Plot is
        // called.
        m_view.Recorder().SetChartValue(TrendCurrentRow, channel,
                                        m_realValues ? value : TrendPlotPercent(value, minimum, maximum));
    }

private:
    TrendPlaybackView &m_view;
    bool m_realValues;
    TrendChannels<bool> m_labelled{};
};

} // namespace

// `path` doubles as the success mark: each branch that cannot play leaves it empty, which skips
// the load but still reaches PlaybackControlsBack.
void PlaybackClick(TrendPlaybackView &view)
{
    if (TrendViewState.DemoActive) {
        PollingState.TrendRecording = false;
        view.EndDemoForPlayback();
    }
    // HOME ends a running automatic playback here, which also gives back the slide bar and the
    // transport buttons; clearing the flag alone would leave them disabled.
    if (TrendAutoPlayback) HOME(view);
    // Cleared before the scan, so that a value left by an earlier file cannot decide how this
    // file's times are read.
    TrendFileContent.HasMilliseconds = false;
    TrendAutoPlayback = false;
    // The load lets window messages through, so these controls are disabled to keep the user from
    // starting another load or changing the mode halfway.
    for (TrendControl c : {TrendControl::Speedbar, TrendControl::PlayBack1, TrendControl::Print1,
                           TrendControl::Trigger1, TrendControl::SampleBox, TrendControl::CustRate,
                           TrendControl::SaveRecord1, TrendControl::ZoomModeOn1, TrendControl::CursorModeOn1,
                           TrendControl::ScrollModeOn1, TrendControl::NormalModeOn1, TrendControl::RealVal,
                           TrendControl::CopytoClipboard1})
        view.EnableControl(c, false);
    for (int k = 1; k <= TrendChannelCount; ++k) view.Recorder().SetScaleLabel(k, QStringLiteral("-"));

    QString path;
    QString shownName;
    QString logText;
    switch (view.ChooseTrendSource()) {
    case TrendPlaybackSource::LastRecording:
        path = TrendRecordingPath();
        if (!QFileInfo::exists(path)) {
            view.HideLoadingWindow();
            platform::showMessage(MessageIcon::Information, QStringLiteral("Data File does not exist"));
            path.clear();
            break;
        }
        // The recording is played as it is now: what follows goes nowhere.
        if (TrendRecordingOn) CloseTrendFile();
        RecordingButtonsOff(view);
        TrendStopRequested = false;
        // Only the empty file gets a box here; for a refused one the scan has already shown its
        // own message.
        if (const PlaybackScan scan = ScanPlaybackFile(view, path); scan != PlaybackScan::Playable) {
            if (scan == PlaybackScan::Empty) NoDataInFile();
            path.clear();
            break;
        }
        shownName = QStringLiteral("PTOSC.TMP");
        logText = QStringLiteral("Trend Recorder: Load temporary playback file");
        break;
    case TrendPlaybackSource::FileFromDisk:
        path = platform::askOpenFileName(QStringLiteral("Open Pemtra Trend Recorder Files"),
                                         QString::fromLatin1(PlaybackFileFilter), QStringLiteral("*.PTO"));
        if (path.isEmpty()) {
            view.HideLoadingWindow();
            break;
        }
        TrendStopRequested = false;
        if (ScanPlaybackFile(view, path) != PlaybackScan::Playable) {
            NoDataInFile();
            path.clear();
            break;
        }
        shownName = QFileInfo(path).fileName();
        logText = QStringLiteral("Trend Recorder: Load playback file, ") + path;
        break;
    case TrendPlaybackSource::Cancelled: break;
    }
    if (!path.isEmpty()) {
        ShowLoadedFile(view, shownName, path);
        view.ShowLoadingWindow();
        // Must be set before PlaybackTrendFile, because PLAYBACKBARChange returns at once outside
        // playback mode.
        TrendPlaybackMode = true;
        view.LogEvent(logText);
        PlaybackTrendFile(view, path);
        view.HideLoadingWindow();
    }
    PlaybackControlsBack(view);
}

// Example with 40 list entries: position 7 selects item 7 and stores selection 8, as
// TrendSignalSelection counts from 1. Position 45 falls back to item 0 and selection 1. With empty
// lists the item is -1 and the selection 0.
void ApplyTrendFileSignals(TrendPlaybackView &view)
{
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto c = static_cast<size_t>(k);
        int item = static_cast<int>(RoundHalfEven(TrendFileContent.SignalIndex[c]));
        if (item < 0 || item >= TrendSignalMap.Count) {
            // Not in the lists of the software selected now: no signal here,
            // and no values are plotted for it.
            item = TrendSignalMap.Count > 0 ? 0 : -1;
            // The zero is what keeps the data pass from plotting this channel; it tests
            // SignalIndex, not the list.
            TrendFileContent.SignalIndex[c] = 0;
        }
        view.SelectSignalItem(k, item);
        TrendSignalSelection[c] = item + 1;
    }
}

// The file's signals go into the lists first, because the switches, chart channels and labels set
// below are all read back from that selection.
void PlaybackTrendFile(TrendPlaybackView &view, const QString &path)
{
    view.SetChartPlotMode();
    view.EnableControl(TrendControl::CLEAR1, false);
    ApplyTrendFileSignals(view);
    for (int k = 1; k <= TrendChannelCount; ++k) view.SetChannelSwitch(k, view.Recorder().SelectedSignalItem(k) > 0);
    for (int k = 1; k <= TrendChannelCount; ++k) {
        // The check comes before the MonitorTable lookup, so a channel without a signal shows "-"
        // and its position is never used as an index.
        const bool signal = TrendChannelHasSignal(k);
        view.Recorder().ShowChartChannel(k, signal,
                                         signal ? MonitorTable[TrendChannelPosition(k)].Name : QStringLiteral("-"));
        view.Recorder().EnableChannelControls(k, signal);
    }
    // The lists and the scaling stay disabled during the load, since changing them while rows are
    // added would mix settings within one chart. Enable_control below is the counterpart.
    view.Disable_control();
    // The bar runs over the rows that will be loaded, so its end is the last row shown.
    if (TrendPlaybackRows > TrendChartRowLimit) TrendPlaybackRows = TrendChartRowLimit;
    view.EnableControl(TrendControl::PLAYBACKBAR, true);
    view.SetPlaybackBarRange(1, TrendPlaybackRows);
    view.ShowRowReadout(TrendPlaybackRows);
    view.SetPlaybackBarPosition(1);
    // Setting the bar from code runs no change handler, so it is called by hand; it also replaces
    // the row total in the read-out with position 1. The load sets the axis anew at its first row.
    PLAYBACKBARChange(view, 1);

    LoadTrendData(view, path);

    view.Enable_control();
    view.EnableControl(TrendControl::PLAYBACKBAR, true);
    if (!AppState.TrendOffline) {
        for (TrendControl c : {TrendControl::CLEAR1, TrendControl::SampleBox, TrendControl::CustRate})
            view.EnableControl(c, true);
    }
    view.SetXAxis(TrendViewState.SavedAxisMin, TrendViewState.SavedAxisMax);
    // Ranging 0 starts the Y axis at 0; the other settings leave room for negative values down to
    // -120.
    view.SetYAxisMinimum(view.Recorder().YAxisRanging() == 0 ? 0.0 : -120.0);
}

void LoadTrendData(TrendPlaybackView &view, const QString &path)
{
    TrendRecorderView &chart = view.Recorder();
    // Drawing is resumed and the chart cleared before the row check, so a file without rows leaves
    // an empty chart that still draws.
    chart.ResumeDrawing();
    chart.ClearChart();
    if (TrendPlaybackRows >= TrendChartRowLimit) TrendPlaybackRows = TrendChartRowLimit;
    TrendCurrentRow = 0;
    if (TrendPlaybackRows == 0) {
        platform::showWarning(QStringLiteral("DATA FILE CONTAINS NO INFORMATION!"));
        return;
    }
    chart.ClearChart();
    chart.SuspendDrawing();
    // The Y axis starts very low for real values, so that larger values in the data pass exceed it
    // and switch auto scaling on.
    if (chart.RealValuesShown()) view.SetYAxisMaximum(0.1);
    TrendPlaybackFileName = QFileInfo(path).fileName();
    const bool read = ReadTrendDataLines(view, path, 1, TrendPlaybackRows);
    // Reached after a failed read too, because ReadTrendDataLines turns standard exceptions into
    // false; otherwise the chart would stay frozen.
    chart.ResumeDrawing();
    // A cancelled or broken load leaves no partial recording in the chart.
    if (!read) chart.ClearChart();
}

bool ReadTrendDataLines(TrendPlaybackView &view, const QString &path, int first, int last)
{
    bool anySignal = false;
    // ApplyTrendFileSignals may have zeroed positions, so a file can end up with nothing to plot;
    // it then counts as not read.
    for (int k = 1; k <= TrendChannelCount; ++k) anySignal = anySignal || TrendFileContent.SignalIndex[static_cast<size_t>(k)] != 0;
    if (!anySignal) return false;

    double baseDate = PlaybackBaseDate(path);
    double previousX = baseDate;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ReportTrendFileError(1);
        return false;
    }
    // The whole file is taken into memory and closed before the loop, so it is not held open while
    // messages are handled.
    const QByteArray bytes = file.readAll();
    // readAll returns whatever bytes it got and reports no failure itself, so the error state has
    // to be asked for.
    if (file.error() != QFileDevice::NoError) {
        ReportTrendFileError(1);
        return false;
    }
    file.close();

    BeginTrendFileRead();
    try {
        TrendLoadMessagePump pump;
        PlaybackPlotter plotter(view);
        const bool realValues = view.Recorder().RealValuesShown();
        const bool milliseconds = TrendFileContent.HasMilliseconds;
        double firstTime = 0;  // of a file without milliseconds
        // -1 equals no real percentage, so the first data row always updates the bar.
        int shownPercent = -1;
        int row = 0;
        qsizetype from = 0;
        while (from < bytes.size()) {
            // Tested once per line, before the pump runs, so an Abort handled by the pump takes
            // effect at the next line.
            if (FileReaderState.LoadCancelled) return false;
            pump.Pump();
            qsizetype end = bytes.indexOf('\n', from);
            // The last line may lack a line feed; the end of the buffer then closes it.
            if (end < 0) end = bytes.size();
            qsizetype length = end - from;
            if (length > 0 && bytes.at(from + length - 1) == '\r') --length;
            const QString line = QString::fromLatin1(bytes.constData() + from, length);
            // Moved on before the `continue` below; otherwise a line that is not data would be
            // parsed forever.
            from = end + 1;
            // Parsing fills TrendFileContent with the time text and the values used below. Other
            // lines are not counted, so `row` numbers data rows alone, starting at 1.
            if (ParseTrendFileLine(line) != TrendFileLine::DataLine) continue;

            ++row;
            const int percent = static_cast<int>(RoundHalfEven(100.0 * row / TrendPlaybackRows));
            // The window is updated only when the whole percentage changes: with 50,000 rows that
            // is about once every 500 rows.
            if (percent != shownPercent) {
                shownPercent = percent;
                view.SetLoadPercent(percent);
            }
            if (row < first) continue;
            if (row > last) return true;

            double x = 0;
            if (milliseconds) {
                const std::optional<double> time = TimeFieldOfDay(TrendFileContent.TimeText, true);
                if (!time) return false;
                // A time of day before the previous row's: the recording passed midnight.
                if (*time + baseDate < previousX) baseDate += 1;
                // Example: 0.999999 followed by 0.000001 becomes 1.000001 relative to the first
                // day. X has to keep rising, since AddChartRowAt answers -1 for a time before the
                // last row's.
                x = *time + baseDate;
                previousX = x;
            } else {
                // Without milliseconds several rows can share one second, so only the first row's
                // time is read and the rest are spaced evenly: row 11 lies 10 * 0.000001 day, or
                // 0.864 s, after row 1. A time text that is not 8 characters long starts at 0.
                if (row == 1) {
                    std::optional<double> time = 0.0;
                    if (TrendFileContent.TimeText.size() == 8) time = TimeFieldOfDay(TrendFileContent.TimeText, false);
                    if (!time) return false;
                    firstTime = *time;
                }
                x = firstTime + baseDate + (row - 1) * TrendRowSpacingNoMilliseconds;
            }
            // The end of the recording for the forward steps, the slide bar and automatic
            // playback.
            if (row == last) TrendPlaybackLastTime = x;
            // The first row fixes the span that HOME returns to and that the slide bar measures
            // from, saved as the chart reports it.
            if (row == 1) {
                view.SetXAxis(x, x + TrendViewState.Span);
                TrendViewState.SavedAxisMin = view.XAxisMinimum();
                TrendViewState.SavedAxisMax = view.XAxisMaximum();
                view.ShowDateTimeLabels();
            }
            // Has to come before the plotting below, because the plotter writes into this row.
            TrendCurrentRow = view.AddChartRowAt(x);
            // One value above the axis is enough, and once auto scaling is on the search is
            // skipped for the remaining rows.
            if (realValues && !view.AutoScalingOn()) {
                for (int k = 1; k <= TrendChannelCount; ++k) {
                    const auto c = static_cast<size_t>(k);
                    if (TrendFileContent.SignalIndex[c] > 0 && TrendFileContent.DataValue[c] > view.YAxisMaximum()) {
                        view.SwitchAutoScalingOn();
                        break;
                    }
                }
            }
            for (int k = 1; k <= TrendChannelCount; ++k) {
                const auto c = static_cast<size_t>(k);
                if (TrendFileContent.SignalIndex[c] > 0) plotter.Plot(k, TrendFileContent.DataValue[c]);
            }
            if (TrendCurrentRow >= TrendChartRowLimit) TrendCurrentRow = 0;
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

void FASTREVERSE(TrendPlaybackView &view)
{
    // Moves only while the left edge is later than the first span's start.
    if (TrendPlaybackMode && view.XAxisMinimum() > TrendViewState.SavedAxisMin) view.ShiftXAxis(-TrendPlaybackFastStep);
}

void REVNORMAL(TrendPlaybackView &view)
{
    if (TrendPlaybackMode && view.XAxisMinimum() > TrendViewState.SavedAxisMin) view.ShiftXAxis(-TrendPlaybackStep);
}

namespace {
bool PlaybackEndNotPassed(const TrendPlaybackView &view)
{
    // A negative last time means that no end is known, so moving on is allowed. A right edge
    // exactly at the last row still counts as not passed.
    return TrendPlaybackLastTime < 0 || !(view.XAxisMaximum() > TrendPlaybackLastTime);
}
} // namespace

void FWDNORMAL(TrendPlaybackView &view)
{
    if (TrendPlaybackMode && PlaybackEndNotPassed(view)) view.ShiftXAxis(TrendPlaybackStep);
}

void FASTFORWARD(TrendPlaybackView &view)
{
    if (TrendPlaybackMode && PlaybackEndNotPassed(view)) view.ShiftXAxis(TrendPlaybackFastStep);
}

void HOME(TrendPlaybackView &view)
{
    // Other commands call HOME to end automatic playback, which may run
    // without a file loaded, so that part does not wait for playback mode.
    if (TrendAutoPlayback) {
        // While automatic playback runs, HOME only ends it and leaves the axis where it is; a
        // second call goes back to the first span.
        EndAutomaticPlayback(view, PlaybackSpeedInterval(view.SpeedbarPosition()));
        return;
    }
    if (TrendPlaybackMode) view.SetXAxis(TrendViewState.SavedAxisMin, TrendViewState.SavedAxisMax);
}

void AUTOMATIC(TrendPlaybackView &view)
{
    // The same command switches off again, through the same routine that HOME uses.
    if (TrendAutoPlayback) {
        EndAutomaticPlayback(view, PlaybackSpeedInterval(view.SpeedbarPosition()));
        return;
    }
    TrendAutoPlayback = true;
    EnableChannelLabels(view, false);
    view.SetPlaybackTimerInterval(PlaybackSpeedInterval(view.SpeedbarPosition()));
    view.EnableControl(TrendControl::Speedbar, true);
    view.EnableControl(TrendControl::PLAYBACKBAR, false);
    // HOMEStartPoint1 is left as the button that stops the playback; Speedbar stays usable for
    // changing the pace.
    for (TrendControl c : TransportButtons) view.EnableControl(c, c == TrendControl::HOMEStartPoint1);
}

void PLAYBACKBARChange(TrendPlaybackView &view, int position)
{
    if (!TrendPlaybackMode) return;
    // Also protects the division by the row count below.
    if (TrendPlaybackRows <= 0) {
        view.SetPlaybackBarPosition(0);
        return;
    }
    view.ShowRowReadout(position);
    // Example: a recording of 100 s with 200 rows at position 50 starts the window 100 / 200 * 50
    // = 25 s after its beginning. At the last position the left edge stands on the last row's
    // time.
    const double offset =
        (TrendPlaybackLastTime - TrendViewState.SavedAxisMin) / TrendPlaybackRows * position;
    const double minimum = TrendViewState.SavedAxisMin + offset;
    view.SetXAxis(minimum, minimum + TrendViewState.Span);
}

// Each tick moves the chart by 0.1 s, so position 17 (525 - 425 = 100 ms) runs at about real time,
// position 1 at a fifth of it and position 20 at four times. Position 21 would give 0.
int PlaybackSpeedInterval(int speedbarPosition) { return 525 - 25 * speedbarPosition; }

void Timer1Timer(TrendPlaybackView &view)
{
    try {
        const QDateTime now = QDateTime::currentDateTime();
        view.ShowClock(now.time().toString(view.AmPmTicked() ? QStringLiteral("hh:mm:ss ap") : QStringLiteral("hh:mm:ss")),
                       now.date().toString(QStringLiteral("MM/dd/yyyy")));
        switch (view.ChartMode()) {
        case TrendChartMode::Plot:
            view.SetChartHint(QStringLiteral("DRAW MODE: Click here to activate the measurement cursor"));
            break;
        case TrendChartMode::ZoomBox:
            view.SetChartHint(QStringLiteral("ZOOM MODE: Hold right mouse button down to draw zoom box"));
            break;
        case TrendChartMode::Cursor:
            view.SetChartHint(QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor"));
            break;
        case TrendChartMode::ScrollXY: view.SetChartHint(QStringLiteral("Hold left mouse button down to scroll")); break;
        }
        // Counts the channels that have a signal and are switched on; automatic playback with none
        // of them would move an empty chart.
        int shown = 0;
        for (int k = 1; k <= TrendChannelCount; ++k)
            if (view.Recorder().SelectedSignalItem(k) > 0 && view.ChannelSwitchTicked(k)) ++shown;
        // Set on every tick, so a moved Speedbar takes effect at the next tick and the clock
        // interval returns by itself after automatic playback.
        view.SetPlaybackTimerInterval(TrendAutoPlayback ? PlaybackSpeedInterval(view.SpeedbarPosition())
                                                        : TrendClockIntervalMs);
        if (shown == 0 && TrendAutoPlayback) {
            // The timer is stopped while the box is open, so that further ticks do not raise the
            // same box again.
            view.StopPlaybackTimer();
            platform::showWarning(QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
            view.StartPlaybackTimer();
            EndAutomaticPlayback(view, TrendClockIntervalMs);
        }
        // Tests the flag again, because the block above may just have ended the playback. Past the
        // last row HOME finds the flag still set and so ends the playback instead of rewinding.
        if (TrendAutoPlayback) {
            if (TrendPlaybackLastTime >= 0 && view.XAxisMaximum() > TrendPlaybackLastTime)
                HOME(view);
            else
                view.ShiftXAxis(TrendPlaybackStep);
        }

        if (TriggerSettings.Armed) {
            // The lamp shows the phase before the toggle and the outline uses the one after it, so
            // the trigger channel's outline is solid while the lamp is lit and not solid while it
            // is dark.
            view.ShowTriggerLamp(TriggerLedPhase);
            TriggerLedPhase = !TriggerLedPhase;
            for (int k = 1; k <= TrendChannelCount; ++k)
                view.SetSwatchOutline(k, !(k == TriggerSettings.Channel && TriggerLedPhase));
        } else {
            // The phase is reset so that the next arming starts with a dark lamp; the outlines are
            // made solid in case the last tick left one open.
            TriggerLedPhase = false;
            view.ShowTriggerLamp(false);
            for (int k = 1; k <= TrendChannelCount; ++k) view.SetSwatchOutline(k, true);
        }
        if (TrendRecordingOn) {
            view.ShowRecordLamp(RecordLedPhase);
            RecordLedPhase = !RecordLedPhase;
        } else {
            // Same reset as for the trigger lamp, so each recording starts blinking from the dark
            // phase.
            RecordLedPhase = false;
            view.ShowRecordLamp(false);
        }
    } catch (const std::exception &) {
        // A tick that fails is simply the next tick's to do.
    }
}

void Timer2Timer(TrendPlaybackView &view)
{
    QString status;
    // The order decides: a demo is reported even when the link is online, and ACTIVE needs both a
    // running recorder and an online link.
    if (view.DemoTimerRunning())
        status = QStringLiteral(" STATUS: DEMO RUNNING");
    else if (PollingState.TrendRecording && LinkState.Online)
        status = QStringLiteral(" STATUS: ACTIVE");
    else if (LinkState.Online)
        status = QStringLiteral(" STATUS: OFF (Click start button to activate trend-recorder real-time)");
    else
        status = QStringLiteral(" STATUS: OFF");
    view.ShowStatus(LinkState.Online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"), status);
}

void ElapsedtimeTimer(TrendPlaybackView &view)
{
    const double now = platform::ChartTimeNow();
    if (!PollingState.TrendRecording) {
        // While nothing is sampled the start keeps following the clock, so the count begins at the
        // last idle tick and needs no call from the start of a run.
        TrendViewState.ElapsedStart = now;
        return;
    }
    // Chart times are in days: a difference of 0.0007 day is 60.48 s, cut to 60 and shown as
    // 00:01:00.
    const auto seconds = static_cast<int>(std::floor((now - TrendViewState.ElapsedStart) * SecondsPerDay));
    // QTime wraps at midnight, so a run of 24 hours shows 00:00:00 and counts on from there.
    view.ShowElapsedTime(QTime(0, 0).addSecs(seconds).toString(QStringLiteral("hh:mm:ss")));
}

} // namespace pemtra
