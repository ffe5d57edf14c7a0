/*
 * Joins the playback and recording logic to the widgets of the trend window. Signals from the
 * buttons, boxes and timers go out to free functions, which receive this object and act on the
 * window through its methods, so that they need not touch a widget themselves. Two kinds of setter
 * matter here: those for the signal lists and the playback bar block the widget's signals, so that
 * a change made by code does not come back as a user's action, while those for the check boxes
 * count on the box's handler to do the work.
 */
#include "trend/windows/TrendRecorderPlayback.h"

#include "comm/PollingState.h"
#include "platform/AppState.h"
#include "platform/Waits.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/Led.h"
#include "platform/windows/StripChart.h"
#include "trend/TrendPlayback.h"
#include "trend/TrendRecording.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendPlaybackWindows.h"
#include "trend/windows/TrendRecorderWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>

namespace pemtra {

using Mode = platform::StripChart::Mode;

// The window is also the QObject parent, so this object is deleted along with it at the latest.
TrendRecorderPlayback::TrendRecorderPlayback(TTrender &window) : QObject(&window), m_window(window)
{
    // The connections read the window's widget pointers, so the window must have created its
    // controls and timers before it makes this object.
    Connect();
}

void TrendRecorderPlayback::Connect()
{
    TTrender &w = m_window;
    connect(w.PlayBack1, &QPushButton::clicked, this, [this] { PlaybackClick(*this); });
    connect(w.Recording1, &QPushButton::clicked, this, [this] { RecordingClick(*this); });
    connect(w.Recording_Off1, &QPushButton::clicked, this, [this] { Turn_record_off(*this); });
    connect(w.SaveRecord1, &QPushButton::clicked, this, [this] { SaveRecordClick(*this); });
    // This signal also comes when code changes the index, not just on the user's choice.
    connect(w.SampleBox, &QComboBox::currentIndexChanged, this, [this](int entry) { SampleboxChange(*this, entry); });
    connect(w.FastReverse1, &QPushButton::clicked, this, [this] { FASTREVERSE(*this); });
    connect(w.Reverse1, &QPushButton::clicked, this, [this] { REVNORMAL(*this); });
    connect(w.Forward1, &QPushButton::clicked, this, [this] { FWDNORMAL(*this); });
    connect(w.FastForward1, &QPushButton::clicked, this, [this] { FASTFORWARD(*this); });
    connect(w.HOMEStartPoint1, &QPushButton::clicked, this, [this] { HOME(*this); });
    connect(w.AutomaticPlayback1, &QPushButton::clicked, this, [this] { AUTOMATIC(*this); });
    // The bar reports moves made by code as well, which is why the two setters for it further down
    // block its signals.
    connect(w.PLAYBACKBAR, &QScrollBar::valueChanged, this, [this](int position) { PLAYBACKBARChange(*this, position); });
    // The tick may warn in a box, so never inside a request's wait.
    auto *tick = new TurnOutsideRequests(this, [this] { Timer1Timer(*this); });
    connect(w.Timer1, &QTimer::timeout, tick, &TurnOutsideRequests::run);
    // Unlike Timer1, these two timers are connected directly, so their ticks are not held back
    // while a request waits.
    connect(w.Timer2, &QTimer::timeout, this, [this] { Timer2Timer(*this); });
    connect(w.Elapsedtime, &QTimer::timeout, this, [this] { ElapsedtimeTimer(*this); });
}

TrendRecorderView &TrendRecorderPlayback::Recorder() { return m_window; }

TrendScanView *TrendRecorderPlayback::ScanView() { return &m_window; }

// Most controls are a single widget, which the switch picks and the last line enables or disables.
// The entries that are not one widget do their work in the switch and return. A value without a
// case leaves the pointer null, and the call then does nothing.
void TrendRecorderPlayback::EnableControl(TrendControl control, bool enabled)
{
    TTrender &w = m_window;
    QWidget *widget = nullptr;
    switch (control) {
    case TrendControl::PlayBack1: widget = w.PlayBack1; break;
    case TrendControl::Print1: widget = w.Print1; break;
    case TrendControl::Trigger1: widget = w.Trigger1; break;
    case TrendControl::SampleBox: widget = w.SampleBox; break;
    case TrendControl::CustRate: widget = w.CustRate; break;
    case TrendControl::SaveRecord1: widget = w.SaveRecord1; break;
    case TrendControl::Recording1: widget = w.Recording1; break;
    case TrendControl::Recording_Off1: widget = w.Recording_Off1; break;
    case TrendControl::CLEAR1: widget = w.CLEAR1; break;
    case TrendControl::ZoomModeOn1: widget = w.ZoomModeOn1; break;
    case TrendControl::CursorModeOn1: widget = w.CursorModeOn1; break;
    case TrendControl::ScrollModeOn1: widget = w.ScrollModeOn1; break;
    case TrendControl::NormalModeOn1: widget = w.NormalModeOn1; break;
    case TrendControl::RealVal: widget = w.RealVal; break;
    case TrendControl::Scaling: widget = w.Scaling; break;
    case TrendControl::Speedbar: widget = w.Speedbar; break;
    case TrendControl::PLAYBACKBAR: widget = w.PLAYBACKBAR; break;
    case TrendControl::FastReverse1: widget = w.FastReverse1; break;
    case TrendControl::Reverse1: widget = w.Reverse1; break;
    case TrendControl::Forward1: widget = w.Forward1; break;
    case TrendControl::FastForward1: widget = w.FastForward1; break;
    case TrendControl::HOMEStartPoint1: widget = w.HOMEStartPoint1; break;
    case TrendControl::AutomaticPlayback1: widget = w.AutomaticPlayback1; break;
    // An action is not a QWidget, so it cannot go through the common pointer.
    case TrendControl::CopytoClipboard1: w.CopytoClipboard1->setEnabled(enabled); return;
    case TrendControl::SignalLists:
        // One control value stands for all six lists; slot 0 is unused, so the loop begins at 1.
        for (int k = 1; k <= TrendChannelCount; ++k) w.Signal[static_cast<size_t>(k)]->setEnabled(enabled);
        return;
    }
    if (widget) widget->setEnabled(enabled);
}

void TrendRecorderPlayback::Enable_control() { m_window.Enable_control(); }

void TrendRecorderPlayback::Disable_control() { m_window.Disable_control(); }

int TrendRecorderPlayback::AddChartRowAt(double time) { return m_window.OSC1->addPoint(time); }

double TrendRecorderPlayback::XAxisMinimum() const { return m_window.OSC1->xMinimum(); }

double TrendRecorderPlayback::XAxisMaximum() const { return m_window.OSC1->xMaximum(); }

void TrendRecorderPlayback::SetXAxis(double minimum, double maximum) { m_window.OSC1->setXRange(minimum, maximum); }

void TrendRecorderPlayback::ShiftXAxis(double delta) { m_window.OSC1->scrollX(delta); }

void TrendRecorderPlayback::ShowDateTimeLabels() { m_window.ApplyTimeFormat(); }

// The chart takes both ends of the range at once, so the present maximum is handed back to it:
// with 0 to 100 on show, a minimum of -20 gives -20 to 100.
void TrendRecorderPlayback::SetYAxisMinimum(double minimum)
{
    m_window.OSC1->setYRange(minimum, m_window.OSC1->yMaximum());
}

// Counterpart of SetYAxisMinimum, keeping the lower end. The order matters when both ends move:
// from 0 to 100 up to 200 to 300, setting the maximum first avoids an intermediate range of 200 to
// 100.
void TrendRecorderPlayback::SetYAxisMaximum(double maximum)
{
    m_window.OSC1->setYRange(m_window.OSC1->yMinimum(), maximum);
}

double TrendRecorderPlayback::YAxisMaximum() const { return m_window.OSC1->yMaximum(); }

bool TrendRecorderPlayback::AutoScalingOn() const { return m_window.OSC1->autoScale(); }

// The boxes are worked through in this order, automatic scaling first. A box that is ticked
// already sends no signal, so its handler does not run again.
void TrendRecorderPlayback::SwitchAutoScalingOn()
{
    // Each box applies itself to the chart as it is ticked.
    for (QCheckBox *box : {m_window.AutoScaleCheckBox, m_window.MaxScaleAdjust, m_window.MinScaleAdjust})
        box->setChecked(true);
}

// Translates the chart's own mode into the one the playback logic knows, which keeps that logic
// free of the chart's type.
TrendChartMode TrendRecorderPlayback::ChartMode() const
{
    switch (m_window.OSC1->mode()) {
    case Mode::Plot: return TrendChartMode::Plot;
    case Mode::Zoom: return TrendChartMode::ZoomBox;
    case Mode::Cursor: return TrendChartMode::Cursor;
    case Mode::Scroll: return TrendChartMode::ScrollXY;
    }
    // Covers a value outside the four cases, which then counts as plotting.
    return TrendChartMode::Plot;
}

void TrendRecorderPlayback::SetChartPlotMode() { m_window.OSC1->setMode(Mode::Plot); }

// An empty tool tip is the sign that hints are off. A hint passed at that time is dropped and not
// kept for later, and passing an empty one switches the hints off so that this method cannot bring
// them back.
void TrendRecorderPlayback::SetChartHint(const QString &hint)
{
    // While a run has the hints switched off they stay off.
    if (!m_window.OSC1->toolTip().isEmpty()) m_window.OSC1->setToolTip(hint);
}

// Items count from 0 and TrendSignalSelection from 1, so selection 3 is item 2, and item -1 shows
// an empty list box. With the signals blocked no handler of the list runs, so the caller has to
// see to the shared selection and name itself.
void TrendRecorderPlayback::SelectSignalItem(int channel, int item)
{
    QComboBox *list = m_window.Signal[static_cast<size_t>(channel)];
    const QSignalBlocker blocker(list);
    list->setCurrentIndex(item);
}

bool TrendRecorderPlayback::ChannelSwitchTicked(int channel) const
{
    return m_window.SCC[static_cast<size_t>(channel)]->isChecked();
}

// The signals are deliberately left on here, in contrast to SelectSignalItem. When the box already
// has the wanted state nothing is sent and the chart is not touched.
void TrendRecorderPlayback::SetChannelSwitch(int channel, bool ticked)
{
    // The box's own handler applies it to the chart channel.
    m_window.SCC[static_cast<size_t>(channel)]->setChecked(ticked);
}

// A new range can move the bar: at position 800, a range of 0 to 500 pulls it back to 500. The
// blocker keeps PLAYBACKBARChange from taking that for a move by the user.
void TrendRecorderPlayback::SetPlaybackBarRange(int minimum, int maximum)
{
    const QSignalBlocker blocker(m_window.PLAYBACKBAR);
    m_window.PLAYBACKBAR->setRange(minimum, maximum);
}

// Only the signal is held back; the bar itself still moves on the screen. Without the blocker, a
// bar that follows the playback would set off PLAYBACKBARChange in the middle of the step that
// moved it.
void TrendRecorderPlayback::SetPlaybackBarPosition(int position)
{
    const QSignalBlocker blocker(m_window.PLAYBACKBAR);
    m_window.PLAYBACKBAR->setValue(position);
}

void TrendRecorderPlayback::ShowRowReadout(int rows) { m_window.ShowRecordCount(rows); }

int TrendRecorderPlayback::SpeedbarPosition() const { return m_window.Speedbar->value(); }

void TrendRecorderPlayback::SetCaption(const QString &caption) { m_window.setWindowTitle(caption); }

// On a running timer Qt starts the wait again with the new interval; on a stopped one the value is
// kept for the next start.
void TrendRecorderPlayback::SetPlaybackTimerInterval(int intervalMs) { m_window.Timer1->setInterval(intervalMs); }

void TrendRecorderPlayback::StopPlaybackTimer() { m_window.Timer1->stop(); }

void TrendRecorderPlayback::StartPlaybackTimer() { m_window.Timer1->start(); }

bool TrendRecorderPlayback::AmPmTicked() const { return m_window.AMPM->isChecked(); }

void TrendRecorderPlayback::ShowClock(const QString &time, const QString &date)
{
    m_window.Timedisplay->setText(time);
    m_window.Datedisplay->setText(date);
}

void TrendRecorderPlayback::ShowTriggerLamp(bool on) { m_window.TRGLED->setLit(on); }

void TrendRecorderPlayback::ShowRecordLamp(bool on) { m_window.RECORDLED->setLit(on); }

// Changes the outline only; the fill, which shows the trace colour, is left alone.
void TrendRecorderPlayback::SetSwatchOutline(int channel, bool solid)
{
    m_window.SIGCOLOR[static_cast<size_t>(channel)]->setFrameShape(solid ? QFrame::Box : QFrame::NoFrame);
}

bool TrendRecorderPlayback::DemoTimerRunning() const { return m_window.DemoTimer->isActive(); }

void TrendRecorderPlayback::ShowStatus(const QString &panel1, const QString &panel2)
{
    m_window.StatusPanel1->setText(panel1);
    m_window.StatusPanel2->setText(panel2);
}

void TrendRecorderPlayback::ShowElapsedTime(const QString &text) { m_window.Timelabel->setText(text); }

// A demo switched on since the window was shown: the window is shown afresh.
void TrendRecorderPlayback::EndDemoForPlayback()
{
    m_window.DemoTimer->stop();
    PollingState.TrendRecording = false;
    // Comes last so that the show routine finds the demo timer stopped and the polling flag off,
    // and so that whatever it switches on stays on.
    m_window.FormShow();
}

TrendPlaybackSource TrendRecorderPlayback::ChooseTrendSource()
{
    // The cast goes by number, so both enumerations must agree: 0 for none, 1 for the last
    // recording, 2 for a file from disk. A new source needs the same number in each.
    return static_cast<TrendPlaybackSource>(Source().ChooseSource());
}

// Centred on the main window, which the trend window belongs to.
void TrendRecorderPlayback::ShowLoadingWindow() { Loading().ShowLoading(m_window.parentWidget()); }

void TrendRecorderPlayback::HideLoadingWindow() { Loading().HideLoading(); }

void TrendRecorderPlayback::SetLoadPercent(int percent) { Loading().SetPercent(percent); }

// The program's own windows once start-up has made them (after the trend
// window), otherwise windows of this trend window's own.
TOSCTRANSFER &TrendRecorderPlayback::Source()
{
    // The choice is made once and then kept: a program window created after the first use does not
    // replace the one made here. A window made here has the trend window as parent and is deleted
    // with it.
    if (!m_source) m_source = TrendSourceWindow ? TrendSourceWindow : new TOSCTRANSFER(&m_window);
    return *m_source;
}

TLoadTrendWindow &TrendRecorderPlayback::Loading()
{
    // The pointer is kept in the trend window and not in this object, so code of the window can
    // reach the same loading window. One that is already set there is used as it is.
    if (!m_window.LoadWindow)
        m_window.LoadWindow = TrendLoadWindow ? TrendLoadWindow : new TLoadTrendWindow(&m_window);
    return *m_window.LoadWindow;
}

void TrendRecorderPlayback::LogEvent(const QString &text) { AddEventLogEntry(text); }

} // namespace pemtra
