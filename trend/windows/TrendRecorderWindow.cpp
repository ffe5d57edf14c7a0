/*
 * Builds the modal trend recorder window in code, connects its controls and serves as the view
 * through which the trend core reads settings and plots samples. Commands go to m_loop for live
 * polling, to Playback for recording and playback, or to DemoTimer for simulated values. Samples
 * come back through AddChartRow, SetChartValue and the label setters, and while they stream in,
 * HoldPainting gathers the changes and PaintFrame shows them together. On showing, FormShow loads
 * the stored settings and then FormActivate fills the signal lists; done() stops the run and
 * writes the settings back. PollingState.TrendRecording, TrendPlaybackMode and
 * TrendViewState.ViewReady decide which handlers act, so the order in which they are set matters.
 */
#include "trend/windows/TrendRecorderWindow.h"

#include "trend/TrendRecording.h"

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/StripChartData.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/PasswordDialog.h"
#include "trend/TrendSignals.h"
#include "platform/windows/ColourDialog.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/Led.h"
#include "platform/windows/StripChart.h"
#include "platform/ProgramEvents.h"
#include "trend/TrendPlayback.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendPlaybackWindows.h"
#include "trend/windows/TrendRecorderPlayback.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace pemtra {

// The constructor does not set this pointer. The destructor puts it back to null when it still
// points to the window being destroyed, so code that uses it has to expect null.
TTrender *Trender = nullptr;

namespace {

const QString ChartPlotHint = QStringLiteral("Click here to activate cursor, right button to hide cursor");
// Length of one painting frame in milliseconds: 1000 / 16 gives at most about 62 repaints a
// second, however fast the samples arrive.
constexpr int FrameMs = 16;
constexpr int32_t NoSignalBackground = 16509401;  // the lists' light blue
const QString SwatchHint = QStringLiteral("Click here to change trace color");
const QString SignalColorsHint = QStringLiteral("Change signal colors");

// The parent owns the new widget and deletes it, so the window's member pointers are never deleted
// by hand. The object name is the same as the member's name, or empty for plain captions.
template <typename Widget>
Widget *MakeTrendControl(QWidget *parent, const QString &name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(name);
    return widget;
}

// PlainText keeps a text with characters such as < from being read as markup.
QLabel *MakeTrendText(QWidget *parent, const QString &name, const QString &text)
{
    return platform::MakeLabel(parent, text, {.Name = name, .PlainText = true});
}

QCheckBox *MakeTrendBox(QWidget *parent, const QString &name, const QString &caption)
{
    auto *box = MakeTrendControl<QCheckBox>(parent, name);
    box->setText(caption);
    return box;
}

// A swatch is both display and store: the chosen colour lives in its palette, written by
// PaintSwatch and read back by SwatchColour. A frame has no click signal, so clicks reach it
// through eventFilter.
QFrame *MakeTrendSwatch(QWidget *parent, const QString &name)
{
    auto *swatch = MakeTrendControl<QFrame>(parent, name);
    swatch->setFrameShape(QFrame::Box);
    // Without this the frame would not fill itself with the palette's Window colour and the swatch
    // would show nothing of its colour.
    swatch->setAutoFillBackground(true);
    swatch->setFixedSize(24, 16);
    swatch->setToolTip(SwatchHint);
    return swatch;
}

// The timer is only prepared here, not started, so each caller decides when ticks begin.
QTimer *MakeTrendTimer(QObject *parent, const QString &name, int intervalMs)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace

// The order of the steps counts: pages, buttons, menus and timers are built first, then the layout
// takes them, then ConnectHandlers connects them, then the start values are set, and Playback is
// made last because it works on the finished window.
TTrender::TTrender(QWidget *parent) : QDialog(parent), REGIST(TrendSettingsPath)
{
    setObjectName(QStringLiteral("Trender"));
    setWindowTitle(QStringLiteral("Trend Recorder Tolvane Pemtra Software : "));
    setModal(true);
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText));

    MainPageControl = MakeTrendControl<QTabWidget>(this, QStringLiteral("MainPageControl"));
    TrenderPage = BuildTrenderPage();
    SetupPage = BuildSetupPage();
    ExportPage = MakeTrendControl<QWidget>(this, QStringLiteral("ExportPage"));
    NetworkPage = BuildNetworkPage();
    MainPageControl->addTab(TrenderPage, QStringLiteral("Trender"));
    MainPageControl->addTab(SetupPage, QStringLiteral("Setup"));
    MainPageControl->addTab(ExportPage, QStringLiteral("Export / E-Mail"));
    MainPageControl->addTab(NetworkPage, QStringLiteral("Network"));
    // The page is hidden, not left out, because FormShow still resets the NODE lists on it. It can
    // be hidden only after addTab has given it an index.
    MainPageControl->setTabVisible(MainPageControl->indexOf(NetworkPage), false);

    // The tool bar above the pages.
    START1 = platform::MakeButton(this, QStringLiteral("START1"), QStringLiteral("Start"));
    STOP1 = platform::MakeButton(this, QStringLiteral("STOP1"), QStringLiteral("Stop"));
    CLEAR1 = platform::MakeButton(this, QStringLiteral("CLEAR1"), QStringLiteral("&Clear"));
    PlayBack1 = platform::MakeButton(this, QStringLiteral("PlayBack1"), QStringLiteral("&Playback"));
    Recording1 = platform::MakeButton(this, QStringLiteral("Recording1"), QStringLiteral("On"),
                                      QStringLiteral("Recorder ON"));
    Recording_Off1 = platform::MakeButton(this, QStringLiteral("Recording_Off1"), QStringLiteral("Off"),
                                          QStringLiteral("Recorder OFF"));
    SaveRecord1 = platform::MakeButton(this, QStringLiteral("SaveRecord1"), QStringLiteral("&Save"),
                                       QStringLiteral("Save Trend Data"));
    Preview = platform::MakeButton(this, QStringLiteral("Preview"), QStringLiteral("Preview"),
                                   QStringLiteral("Trend Report Preview"));
    Print1 = platform::MakeButton(this, QStringLiteral("Print1"), QStringLiteral("Print"),
                                  QStringLiteral("Print Trend Report"));
    DemoMode = platform::MakeButton(this, QStringLiteral("DemoMode"), QStringLiteral("Demo On/Off"),
                                    QStringLiteral("Run Demo Mode"));
    DigitalOperator2 =
        platform::MakeButton(this, QStringLiteral("DigitalOperator2"), QStringLiteral("Digital Operator"));
    HelpButton = platform::MakeButton(this, QStringLiteral("HelpButton"), QStringLiteral("Help"));
    CloseButton = platform::MakeButton(this, QStringLiteral("CloseButton"), QStringLiteral("Close"));
    TRGLED = MakeTrendControl<platform::Led>(this, QStringLiteral("TRGLED"));
    RECORDLED = MakeTrendControl<platform::Led>(this, QStringLiteral("RECORDLED"));
    RECORDLED->setColour(Qt::red);

    auto *toolBar = new QHBoxLayout;
    for (QWidget *control : std::initializer_list<QWidget *>{START1, STOP1, CLEAR1, PlayBack1})
        toolBar->addWidget(control);
    toolBar->addSpacing(12);
    toolBar->addWidget(MakeTrendText(this, QString(), QStringLiteral("Record:")));
    for (QWidget *control : std::initializer_list<QWidget *>{RECORDLED, Recording1, Recording_Off1, SaveRecord1})
        toolBar->addWidget(control);
    toolBar->addSpacing(12);
    toolBar->addWidget(MakeTrendText(this, QString(), QStringLiteral("Trigger:")));
    toolBar->addWidget(TRGLED);
    toolBar->addSpacing(12);
    for (QWidget *control : std::initializer_list<QWidget *>{Preview, Print1, DemoMode, DigitalOperator2})
        toolBar->addWidget(control);
    toolBar->addStretch(1);
    toolBar->addWidget(HelpButton);
    toolBar->addWidget(CloseButton);

    StatusPanel1 = MakeTrendText(this, QStringLiteral("StatusPanel1"), QString());
    StatusPanel2 = MakeTrendText(this, QStringLiteral("StatusPanel2"), QString());
    Timedisplay = MakeTrendText(this, QStringLiteral("Timedisplay"), QStringLiteral("-"));
    Datedisplay = MakeTrendText(this, QStringLiteral("Datedisplay"), QString());
    Timelabel = MakeTrendText(this, QStringLiteral("Timelabel"), QString());
    auto *statusBar = MakeTrendControl<QStatusBar>(this, QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(StatusPanel1);
    statusBar->addWidget(StatusPanel2, 1);
    statusBar->addPermanentWidget(Timelabel);
    statusBar->addPermanentWidget(Datedisplay);
    statusBar->addPermanentWidget(Timedisplay);

    BuildMenus();
    BuildTimers();

    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addLayout(toolBar);
    layout->addWidget(MainPageControl, 1);
    layout->addWidget(statusBar);

    // Single shot, so one HoldPainting leads to one PaintFrame; the next frame starts only when
    // something new arrives.
    m_frame = new QTimer(this);
    m_frame->setSingleShot(true);
    m_frame->setInterval(FrameMs);
    connect(m_frame, &QTimer::timeout, this, &TTrender::PaintFrame);

    // Has to follow the building of pages, menus and timers, since it uses their pointers. From
    // here on, start values set from code run the handlers too.
    ConnectHandlers();

    // The start values of the controls.
    for (const TrendSpan &span : TrendSpanTable) TimeBase->addItem(QLatin1String(span.Text));
    // The handlers are already connected, so a change of item here runs TIMEBASEChange. The choice
    // lasts only until ApplySettings puts in the stored item.
    TimeBase->setCurrentIndex(1);
    m_chartHint = ChartPlotHint;
    // Channels count from 1 in the window's arrays and in the core, while the chart counts its
    // traces from 0. Channel 1 is therefore slot [1] here and trace 0 in OSC1, and slot [0] stays
    // unused.
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        W[i]->setCurrentIndex(0);
        // Matches the 100.00 that BuildScalingPanel writes into MAXL, so the first check of a
        // typed limit compares with what the user sees.
        m_customMaximum[i] = 100;
        PaintSwatch(SIGCOLOR[i], platform::ColourFromNumber(TrendDefaultColours[i]));
        OSC1->setChannelColour(k - 1, platform::ColourFromNumber(TrendDefaultColours[i]));
        OSC1->setChannelWidth(k - 1, TrendTraceWidth(0));
        platform::SetListBackground(Signal[i], platform::ColourFromNumber(NoSignalBackground));
    }
    PaintSwatch(CSRCLR, Qt::black);
    TrendViewState.DemoActive = false;
    MainPageControl->setCurrentIndex(0);

    // Hands the core a plain pointer to this window for its recording messages, so the destructor
    // has to take it back.
    RegisterTrendRecordControls(this);
    // Turn_record_off, SetRecordingButtons and StopAutomaticPlayback use this pointer, so nothing
    // that leads to them may run earlier in the constructor.
    Playback = new TrendRecorderPlayback(*this);
    // The status line turns OFFLINE at once, not at the next tick of Timer2.
    connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, this, [this] { Timer2Timer(*Playback); });
}

TTrender::~TTrender()
{
    // Asks the polling to stop and cancels a pending start before the window goes, then takes back
    // the pointer registered with the core, so that neither goes on using a destroyed window.
    TrendStopRequested = true;
    CancelPollingStart(m_loop);
    RegisterTrendRecordControls(nullptr);
    if (Trender == this) Trender = nullptr;
}

// ------------------------------------------------------------------ building

QWidget *TTrender::BuildTrenderPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("TrenderPage"));

    OSC1 = new platform::StripChart(TrendChannelCount, page);
    OSC1->setObjectName(QStringLiteral("OSC1"));
    OSC1->setCapacity(99999);
    OSC1->setXAxisTitle(QStringLiteral("Time"));
    OSC1->setYAxisTitle(QStringLiteral("%"));
    OSC1->setYRange(0, 120);
    OSC1->setYLabelDecimals(2);
    OSC1->setLegendWidth(150);
    OSC1->setLegendVisible(false);
    OSC1->setToolTip(ChartPlotHint);
    OSC1->setMinimumSize(480, 240);

    // Per channel: swatch, list, on/off box, width, value and scaling.
    auto *channelRows = new QGridLayout;
    channelRows->addWidget(MakeTrendText(page, QString(), QStringLiteral("Signal Values")), 0, 5);
    channelRows->addWidget(MakeTrendText(page, QString(), QStringLiteral("Signal Scaling")), 0, 6);
    const QStringList widths{QStringLiteral("1X"), QStringLiteral("2X"), QStringLiteral("3X"), QStringLiteral("4X")};
    // Row 0 of the grid holds the headings, so channel k can use its own number as the row.
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        const QString n = QString::number(k);
        SIGCOLOR[i] = MakeTrendSwatch(page, QStringLiteral("SIGCOLOR") + n);
        Signal[i] = platform::MakeList(page, QStringLiteral("Signal") + n);
        Signal[i]->setMinimumContentsLength(24);
        SCC[i] = MakeTrendBox(page, QStringLiteral("S%1CC").arg(k), QString());
        SCC[i]->setToolTip(QStringLiteral("Turn signal On or Off"));
        W[i] = platform::MakeList(page, QStringLiteral("W") + n, widths);
        SC[i] = MakeTrendText(page, QStringLiteral("S%1C").arg(k), n + QStringLiteral(":"));
        SC[i]->setMinimumWidth(140);
        SIGSCALE[i] = MakeTrendText(page, QStringLiteral("SIG%1SCALE").arg(k), QStringLiteral("-"));
        SIGSCALE[i]->setMinimumWidth(120);
        channelRows->addWidget(MakeTrendText(page, QString(), n + QStringLiteral(":")), k, 0);
        channelRows->addWidget(SIGCOLOR[i], k, 1);
        channelRows->addWidget(Signal[i], k, 2);
        channelRows->addWidget(SCC[i], k, 3);
        channelRows->addWidget(W[i], k, 4);
        channelRows->addWidget(SC[i], k, 5);
        channelRows->addWidget(SIGSCALE[i], k, 6);
    }
    channelRows->setColumnStretch(5, 1);

    // The view and playback controls under the chart.
    ZoomModeOn1 = platform::MakeButton(page, QStringLiteral("ZoomModeOn1"), QStringLiteral("Zoom"));
    ScrollModeOn1 = platform::MakeButton(page, QStringLiteral("ScrollModeOn1"), QStringLiteral("Scroll"));
    NormalModeOn1 = platform::MakeButton(page, QStringLiteral("NormalModeOn1"), QStringLiteral("Normal"));
    CursorModeOn1 = platform::MakeButton(page, QStringLiteral("CursorModeOn1"), QStringLiteral("Cursor"));
    HOMEStartPoint1 = platform::MakeButton(page, QStringLiteral("HOMEStartPoint1"), QStringLiteral("|<"),
                                           QStringLiteral("Rewind to starting point"));
    FastReverse1 = platform::MakeButton(page, QStringLiteral("FastReverse1"), QStringLiteral("<<"),
                                        QStringLiteral("Fast reverse"));
    Reverse1 = platform::MakeButton(page, QStringLiteral("Reverse1"), QStringLiteral("<"), QStringLiteral("Reverse"));
    Forward1 = platform::MakeButton(page, QStringLiteral("Forward1"), QStringLiteral(">"), QStringLiteral("Forward"));
    FastForward1 = platform::MakeButton(page, QStringLiteral("FastForward1"), QStringLiteral(">>"),
                                        QStringLiteral("Fast forward"));
    AutomaticPlayback1 = platform::MakeButton(page, QStringLiteral("AutomaticPlayback1"), QStringLiteral("Auto"),
                                              QStringLiteral("Automatic Playback"));
    PLAYBACKBAR = MakeTrendControl<QScrollBar>(page, QStringLiteral("PLAYBACKBAR"));
    PLAYBACKBAR->setOrientation(Qt::Horizontal);
    // A range of 0 to 0 leaves the bar nothing to move over. It starts disabled; FormShow enables
    // it for playback-only use and RestoreControls after a run.
    PLAYBACKBAR->setRange(0, 0);
    PLAYBACKBAR->setEnabled(false);
    POSREADOUT = MakeTrendText(page, QStringLiteral("POSREADOUT"), QStringLiteral("0"));
    POSREADOUT->setMinimumWidth(50);
    Speedbar = MakeTrendControl<QSlider>(page, QStringLiteral("Speedbar"));
    Speedbar->setOrientation(Qt::Horizontal);
    // The range sets the limits of what SpeedbarPosition can hand to the core: 1 at the left end,
    // 20 at the right, 10 at the start.
    Speedbar->setRange(1, 20);
    Speedbar->setValue(10);
    Speedbar->setToolTip(QStringLiteral("Playback Speed"));
    Speedbar->setMaximumWidth(120);
    Speedbar->setEnabled(false);
    BitBtn1 = platform::MakeButton(page, QStringLiteral("BitBtn1"), QStringLiteral("Colors"), SignalColorsHint);

    auto *view = new QHBoxLayout;
    for (QWidget *control : std::initializer_list<QWidget *>{NormalModeOn1, CursorModeOn1, ScrollModeOn1, ZoomModeOn1})
        view->addWidget(control);
    view->addSpacing(12);
    for (QWidget *control : std::initializer_list<QWidget *>{HOMEStartPoint1, FastReverse1, Reverse1, Forward1,
                                                             FastForward1, AutomaticPlayback1})
        view->addWidget(control);
    view->addWidget(PLAYBACKBAR, 1);
    view->addWidget(POSREADOUT);
    view->addWidget(MakeTrendText(page, QString(), QStringLiteral("Speed:")));
    view->addWidget(Speedbar);
    view->addWidget(BitBtn1);

    auto *layout = new QVBoxLayout(page);
    layout->addWidget(OSC1, 1);
    layout->addLayout(view);
    layout->addLayout(channelRows);
    return page;
}

QWidget *TTrender::BuildSetupPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("SetupPage"));

    auto *timeBox = MakeTrendControl<QGroupBox>(page, QStringLiteral("TimeBasePanel"));
    timeBox->setTitle(QStringLiteral("Time Base"));
    TimeBase = platform::MakeList(timeBox, QStringLiteral("TimeBase"));
    PKNOB = MakeTrendControl<QScrollBar>(timeBox, QStringLiteral("PKNOB"));
    PKNOB->setOrientation(Qt::Horizontal);
    PKNOB->setRange(1, 100);
    PKNOB->setValue(50);
    Timebase_label = MakeTrendText(timeBox, QStringLiteral("Timebase_label"), QString());
    MinTime_Label = MakeTrendText(timeBox, QStringLiteral("MinTime_Label"), QString());
    auto *time = new QGridLayout(timeBox);
    time->addWidget(MakeTrendText(timeBox, QString(), QStringLiteral("Range:")), 0, 0);
    time->addWidget(TimeBase, 0, 1);
    time->addWidget(MakeTrendText(timeBox, QString(), QStringLiteral("Time Span")), 1, 0);
    time->addWidget(PKNOB, 1, 1);
    time->addWidget(MinTime_Label, 2, 0);
    time->addWidget(Timebase_label, 2, 1);

    auto *chartBox = MakeTrendControl<QGroupBox>(page, QStringLiteral("ChartPanel"));
    chartBox->setTitle(QStringLiteral("Chart"));
    // The order has to stay the same as in the styles array of GridSelectChange, and the stored
    // settings keep the item's number, not its text.
    GridSelect = platform::MakeList(chartBox, QStringLiteral("GridSelect"),
                                    {QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dots"),
                                     QStringLiteral("Dot Dash Dot"), QStringLiteral("Dash Dot Dot"),
                                     QStringLiteral("None")});
    AMPM = MakeTrendBox(chartBox, QStringLiteral("AMPM"), QStringLiteral("12 Hr am/pm X-axis"));
    Showlegend1 = MakeTrendBox(chartBox, QStringLiteral("Showlegend1"), QStringLiteral("Show legend"));
    RealVal = MakeTrendBox(chartBox, QStringLiteral("RealVal"), QStringLiteral("Display Actual Values on Y-Axis"));
    // ApplyYRange goes by position: item 0 starts the axis at 0, the other at -120.
    YAXISRANGING = platform::MakeList(chartBox, QStringLiteral("YAXISRANGING"),
                                      {QStringLiteral("0 - 120%"), QStringLiteral("-120% to 120%")});
    AutoScaleCheckBox = MakeTrendBox(chartBox, QStringLiteral("AutoScaleCheckBox"), QStringLiteral("Automatic Scaling"));
    MaxScaleAdjust = MakeTrendBox(chartBox, QStringLiteral("MaxScaleAdjust"), QStringLiteral("Maximum Adjust Enabled"));
    MinScaleAdjust = MakeTrendBox(chartBox, QStringLiteral("MinScaleAdjust"), QStringLiteral("Minimum Adjust Enabled"));
    // Ticked before ConnectHandlers runs, so the chart hears nothing of it; ApplySettings hands it
    // the scaling flags later.
    MaxScaleAdjust->setChecked(true);
    MinScaleAdjust->setChecked(true);
    // Item 0 reads "1", so the position is already the chart's number for that trace.
    TimeSelect = platform::MakeList(chartBox, QStringLiteral("TimeSelect"),
                                    {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                     QStringLiteral("5"), QStringLiteral("6")});
    CSRCLR = MakeTrendSwatch(chartBox, QStringLiteral("CSRCLR"));
    // Takes away the hint from MakeTrendSwatch, which speaks of the trace colour and would be
    // wrong for the cursor's swatch.
    CSRCLR->setToolTip(QString());
    auto *chart = new QGridLayout(chartBox);
    chart->addWidget(MakeTrendText(chartBox, QString(), QStringLiteral("Grid:")), 0, 0);
    chart->addWidget(GridSelect, 0, 1);
    chart->addWidget(AMPM, 1, 0, 1, 2);
    chart->addWidget(Showlegend1, 2, 0, 1, 2);
    chart->addWidget(RealVal, 3, 0, 1, 2);
    chart->addWidget(MakeTrendText(chartBox, QString(), QStringLiteral("Y-Axis:")), 4, 0);
    chart->addWidget(YAXISRANGING, 4, 1);
    chart->addWidget(AutoScaleCheckBox, 5, 0, 1, 2);
    chart->addWidget(MaxScaleAdjust, 6, 0, 1, 2);
    chart->addWidget(MinScaleAdjust, 7, 0, 1, 2);
    chart->addWidget(MakeTrendText(chartBox, QString(), QStringLiteral("Cursor Signal:")), 8, 0);
    chart->addWidget(TimeSelect, 8, 1);
    chart->addWidget(MakeTrendText(chartBox, QString(), QStringLiteral("Cursor Color:")), 9, 0);
    chart->addWidget(CSRCLR, 9, 1);

    Trigger1 = MakeTrendControl<QGroupBox>(page, QStringLiteral("Trigger1"));
    Trigger1->setTitle(QStringLiteral("Trigger"));
    // Auto comes first so that item n is signal n. TriggerchannelChange uses the item directly as
    // the channel number.
    Triggerchannel = platform::MakeList(Trigger1, QStringLiteral("Triggerchannel"),
                                        {QStringLiteral("Auto"), QStringLiteral("Signal 1"), QStringLiteral("Signal 2"),
                                         QStringLiteral("Signal 3"), QStringLiteral("Signal 4"),
                                         QStringLiteral("Signal 5"), QStringLiteral("Signal 6")});
    // The position carries the meaning: EdgeChange takes item 1 as the falling edge.
    Edge = platform::MakeList(Trigger1, QStringLiteral("Edge"), {QStringLiteral("Rise"), QStringLiteral("Fall")});
    TRIGGERLEV = platform::MakeEdit(Trigger1, QStringLiteral("TRIGGERLEV"), 8);
    TRIGGERLEV->setText(QStringLiteral("0.00"));
    Singleshot = MakeTrendBox(Trigger1, QStringLiteral("Singleshot"), QString());
    auto *trigger = new QGridLayout(Trigger1);
    trigger->addWidget(MakeTrendText(Trigger1, QString(), QStringLiteral("Channel:")), 0, 0);
    trigger->addWidget(Triggerchannel, 0, 1);
    trigger->addWidget(MakeTrendText(Trigger1, QString(), QStringLiteral("Edge:")), 1, 0);
    trigger->addWidget(Edge, 1, 1);
    trigger->addWidget(MakeTrendText(Trigger1, QString(), QStringLiteral("Level:")), 2, 0);
    trigger->addWidget(TRIGGERLEV, 2, 1);
    trigger->addWidget(Singleshot, 3, 0);
    trigger->addWidget(MakeTrendText(Trigger1, QString(), QStringLiteral("Single shot")), 3, 1);

    auto *rateBox = MakeTrendControl<QGroupBox>(page, QStringLiteral("RatePanel"));
    rateBox->setTitle(QStringLiteral("Recording Rate"));
    // CustRateClick recognises "Custom" by its position, 5, so a new rate put in before it means
    // changing that number too.
    SampleBox = platform::MakeList(rateBox, QStringLiteral("SampleBox"),
                                   {QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("10"),
                                    QStringLiteral("15"), QStringLiteral("20"), QStringLiteral("Custom")});
    CustRate = platform::MakeButton(rateBox, QStringLiteral("CustRate"), QStringLiteral("Set Custom Rate"));
    auto *rate = new QHBoxLayout(rateBox);
    rate->addWidget(SampleBox);
    rate->addWidget(CustRate);

    BitBtn2 = platform::MakeButton(page, QStringLiteral("BitBtn2"), QStringLiteral("Trender"));
    BitBtn3 = platform::MakeButton(page, QStringLiteral("BitBtn3"), QStringLiteral("Signal Colors"), SignalColorsHint);
    Scaling = BuildScalingPanel(page);
    // The panel is only hidden. Its boxes and edits go on holding the custom scaling that
    // ApplySettings fills in, CurrentSettings saves and the core reads through ScalingTicked and
    // UnitEditText.
    Scaling->setVisible(false);

    auto *left = new QVBoxLayout;
    left->addWidget(timeBox);
    left->addWidget(Trigger1);
    left->addWidget(rateBox);
    left->addStretch(1);
    auto *right = new QVBoxLayout;
    right->addWidget(chartBox);
    right->addWidget(BitBtn3);
    right->addStretch(1);
    right->addWidget(BitBtn2);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right);
    columns->addStretch(1);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(columns, 1);
    layout->addWidget(Scaling);
    return page;
}

QGroupBox *TTrender::BuildScalingPanel(QWidget *parent)
{
    auto *panel = MakeTrendControl<QGroupBox>(parent, QStringLiteral("Scaling"));
    panel->setTitle(QStringLiteral("Custom Scaling"));
    auto *grid = new QGridLayout(panel);
    grid->addWidget(MakeTrendText(panel, QString(), QStringLiteral("Unit")), 0, 1);
    grid->addWidget(MakeTrendText(panel, QString(), QStringLiteral("Minimum")), 0, 2);
    grid->addWidget(MakeTrendText(panel, QString(), QStringLiteral("Maximum")), 0, 3);
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        const QString n = QString::number(k);
        CB[i] = MakeTrendBox(panel, QStringLiteral("CB") + n,
                             k == 1 ? QStringLiteral("Signal 1") : QStringLiteral("Signal %1:").arg(k));
        SIGUNIT[i] = platform::MakeEdit(panel, QStringLiteral("SIG%1UNIT").arg(k), 3);
        MINL[i] = platform::MakeEdit(panel, QStringLiteral("MINL") + n, 8);
        MAXL[i] = platform::MakeEdit(panel, QStringLiteral("MAXL") + n, 8);
        // The texts have to agree with m_customMinimum and m_customMaximum, which ScaleLimitExit
        // uses as the last accepted limits.
        MINL[i]->setText(QStringLiteral("0.00"));
        MAXL[i]->setText(QStringLiteral("100.00"));
        grid->addWidget(CB[i], k, 0);
        grid->addWidget(SIGUNIT[i], k, 1);
        grid->addWidget(MINL[i], k, 2);
        grid->addWidget(MAXL[i], k, 3);
    }
    return panel;
}

QWidget *TTrender::BuildNetworkPage()
{
    auto *page = new QWidget(this);
    page->setObjectName(QStringLiteral("NetworkPage"));
    auto *grid = new QGridLayout(page);
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        // One fixed entry in a disabled list; FormShow puts the same state back each time the
        // window is shown.
        NODE[i] = platform::MakeList(page, QStringLiteral("NODE%1").arg(k), {QStringLiteral("No Network")});
        NODE[i]->setEnabled(false);
        grid->addWidget(MakeTrendText(page, QString(), QStringLiteral("Signal %1:").arg(k)), k - 1, 0);
        grid->addWidget(NODE[i], k - 1, 1);
    }
    grid->setRowStretch(TrendChannelCount, 1);
    return page;
}

void TTrender::BuildMenus()
{
    MainMenu1 = MakeTrendControl<QMenuBar>(this, QStringLiteral("MainMenu1"));
    // A short name for the factory function, which also gives each item its object name.
    const auto addItem = &platform::MakeMenuItem;
    File1 = MainMenu1->addMenu(QStringLiteral("&File"));
    File1->setObjectName(QStringLiteral("File1"));
    StartB = addItem(File1, "StartB", QStringLiteral("Start"));
    StopB = addItem(File1, "StopB", QStringLiteral("Stop"));
    File1->addSeparator();
    PrintPreview1 = addItem(File1, "PrintPreview1", QStringLiteral("Print preview"));
    PrintMenu1 = addItem(File1, "PrintMenu1", QStringLiteral("Print..."));
    PrintMenu1->setShortcut(QKeySequence(QStringLiteral("Ctrl+P")));
    Export1 = addItem(File1, "Export1", QStringLiteral("&Export"));
    Export1->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    File1->addSeparator();
    DemoMode1 = addItem(File1, "DemoMode1", QStringLiteral("Demo Mode"));
    DemoMode1->setShortcut(QKeySequence(QStringLiteral("Alt+D")));
    File1->addSeparator();
    Exit1 = addItem(File1, "Exit1", QStringLiteral("E&xit"));

    Edit1 = MainMenu1->addMenu(QStringLiteral("&Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    CopytoClipboard1 = addItem(Edit1, "CopytoClipboard1", QStringLiteral("Copy"));
    CopytoClipboard1->setShortcut(QKeySequence(QStringLiteral("Ctrl+C")));
    SignalColors1 = addItem(Edit1, "SignalColors1", QStringLiteral("Signal Colors"));
    Comments1 = addItem(Edit1, "Comments1", QStringLiteral("Trend Information"));
    Comments1->setShortcut(QKeySequence(QStringLiteral("Alt+I")));

    Control1 = MainMenu1->addMenu(QStringLiteral("&Control"));
    Control1->setObjectName(QStringLiteral("Control1"));
    DigitalOperator1 = addItem(Control1, "DigitalOperator1", QStringLiteral("&Digital Operator"));
    EnableOperator1 = addItem(Control1, "EnableOperator1", QStringLiteral("&Enable Operator"));
    // A checkable item flips its tick before it sends triggered, so the handler connected to it
    // reads the new state.
    EnableOperator1->setCheckable(true);

    HelpMenu1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    HelpMenu1->setObjectName(QStringLiteral("HelpMenu1"));
    Help1 = addItem(HelpMenu1, "Help1", QStringLiteral("Help"));
}

// The intervals are start values only: CloseBClick resets Timer1's, and the heartbeat's changes
// from tick to tick. Only Timer2 starts here; Timer1 and Elapsedtime wait for FormShow and
// DemoTimer for DemoModeClick.
void TTrender::BuildTimers()
{
    Timer1 = MakeTrendTimer(this, QStringLiteral("Timer1"), 250);
    Timer2 = MakeTrendTimer(this, QStringLiteral("Timer2"), 500);
    Elapsedtime = MakeTrendTimer(this, QStringLiteral("Elapsedtime"), 1000);
    DemoTimer = MakeTrendTimer(this, QStringLiteral("DemoTimer"), 100);
    PanelHeartBeat = MakeTrendTimer(this, QStringLiteral("PanelHeartBeat"), 1000);
    // Ticks come from the event loop, so none can arrive while the constructor is still at work
    // and Playback is not yet made.
    Timer2->start();
}

// Connects the controls whose handlers belong to the window itself. Recording, playback, the
// sample box and the timers Timer1, Timer2 and Elapsedtime are left to TrendRecorderPlayback.
// Several controls share one handler: Start, for instance, is reached from the button and from the
// File menu.
void TTrender::ConnectHandlers()
{
    connect(START1, &QPushButton::clicked, this, &TTrender::StartBClick);
    connect(STOP1, &QPushButton::clicked, this, &TTrender::StopBClick);
    connect(CLEAR1, &QPushButton::clicked, this, &TTrender::ClearBClick);
    connect(CloseButton, &QPushButton::clicked, this, &TTrender::CloseBClick);
    connect(DemoMode, &QPushButton::clicked, this, &TTrender::DemoModeClick);
    connect(DigitalOperator2, &QPushButton::clicked, this, &TTrender::DigitalOperatorClick);
    connect(HelpButton, &QPushButton::clicked, this, &TTrender::HELPClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TTrender::SetSignalColorsClick);
    connect(BitBtn3, &QPushButton::clicked, this, &TTrender::SetSignalColorsClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TTrender::BitBtn2Click);
    connect(CustRate, &QPushButton::clicked, this, &TTrender::CustRateClick);
    connect(CursorModeOn1, &QPushButton::clicked, this, &TTrender::CursorModeOn1Click);
    connect(NormalModeOn1, &QPushButton::clicked, this, &TTrender::NormalModeOn1Click);
    connect(ScrollModeOn1, &QPushButton::clicked, this, &TTrender::ScrollModeOn1Click);
    connect(ZoomModeOn1, &QPushButton::clicked, this, &TTrender::ZoomModeOn1Click);

    connect(StartB, &QAction::triggered, this, &TTrender::StartBClick);
    connect(StopB, &QAction::triggered, this, &TTrender::StopBClick);
    connect(Exit1, &QAction::triggered, this, &TTrender::CloseBClick);
    connect(Export1, &QAction::triggered, this, &TTrender::Export1Click);
    connect(DemoMode1, &QAction::triggered, this, &TTrender::DemoModeClick);
    connect(CopytoClipboard1, &QAction::triggered, this, &TTrender::CopytoClipboard1Click);
    connect(SignalColors1, &QAction::triggered, this, &TTrender::SetSignalColorsClick);
    connect(Comments1, &QAction::triggered, this, &TTrender::Comments1Click);
    connect(DigitalOperator1, &QAction::triggered, this, &TTrender::DigitalOperatorClick);
    // The item ticks itself; the commands follow its tick.
    connect(EnableOperator1, &QAction::triggered, this, [this] {
        DigitalOperator1->setVisible(EnableOperator1->isChecked());
        DigitalOperator2->setVisible(EnableOperator1->isChecked());
    });
    connect(Help1, &QAction::triggered, this, &TTrender::HELPClick);

    connect(TimeBase, &QComboBox::currentIndexChanged, this, &TTrender::TIMEBASEChange);
    // Range and knob together give the visible span, so both lead to the same handler, which reads
    // the two afresh.
    connect(PKNOB, &QScrollBar::valueChanged, this, &TTrender::TIMEBASEChange);
    connect(GridSelect, &QComboBox::currentIndexChanged, this, &TTrender::GridSelectChange);
    connect(YAXISRANGING, &QComboBox::currentIndexChanged, this, &TTrender::YAXISRANGINGChange);
    connect(TimeSelect, &QComboBox::currentIndexChanged, this, &TTrender::TimeSelectChange);
    connect(Edge, &QComboBox::currentIndexChanged, this, &TTrender::EdgeChange);
    connect(Triggerchannel, &QComboBox::currentIndexChanged, this, &TTrender::TriggerchannelChange);
    // A check box runs its handler whenever its state changes, from code too.
    connect(AMPM, &QCheckBox::toggled, this, &TTrender::AMPMClick);
    connect(Showlegend1, &QCheckBox::toggled, this, &TTrender::Showlegend1Click);
    connect(RealVal, &QCheckBox::toggled, this, &TTrender::REALVALClick);
    connect(AutoScaleCheckBox, &QCheckBox::toggled, this, &TTrender::AutoScaleCheckBoxClick);
    connect(MaxScaleAdjust, &QCheckBox::toggled, this, &TTrender::MaxScaleAdjustClick);
    connect(MinScaleAdjust, &QCheckBox::toggled, this, &TTrender::MinScaleAdjustClick);
    connect(TRIGGERLEV, &QLineEdit::editingFinished, this, &TTrender::TRIGGERLEVExit);
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        // k is captured by value: the lambda runs long after the loop has ended, and each
        // connection needs its own channel number.
        connect(W[i], &QComboBox::currentIndexChanged, this, [this, k] { WChange(k); });
        connect(SCC[i], &QCheckBox::toggled, this, [this, k] { SCCClick(k); });
        connect(Signal[i], &QComboBox::currentIndexChanged, this, [this, k] { SignalChange(k); });
        // editingFinished comes on Enter or when the edit loses the focus, not for each key, so a
        // half-typed limit is not checked.
        connect(MINL[i], &QLineEdit::editingFinished, this, [this, k] { ScaleLimitExit(k, true); });
        connect(MAXL[i], &QLineEdit::editingFinished, this, [this, k] { ScaleLimitExit(k, false); });
        // Frames, the chart and the two setup controls give no signal for what is needed here, so
        // their raw events pass through eventFilter first.
        SIGCOLOR[i]->installEventFilter(this);
    }
    CSRCLR->installEventFilter(this);
    OSC1->installEventFilter(this);
    TimeBase->installEventFilter(this);
    TRIGGERLEV->installEventFilter(this);
    connect(OSC1, &platform::StripChart::cursorMoved, this, &TTrender::OSC1CursorChange);

    connect(PanelHeartBeat, &QTimer::timeout, this, &TTrender::PanelHeartBeatTimer);
    connect(DemoTimer, &QTimer::timeout, this, &TTrender::DemoTimerTimer);
}

// Returning true ends the event here; returning false or calling the base lets the watched control
// have it. Swatch clicks are used up, chart clicks are passed on.
bool TTrender::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The range list takes no keys, so a key pressed while it has the focus cannot change the time
    // base by accident.
    if (watched == TimeBase && type == QEvent::KeyPress) return true;
    if (watched == TRIGGERLEV && type == QEvent::KeyPress) {
        // Lets through digits, minus, point, Backspace and Enter, one key at a time. "7" passes;
        // "e", a cursor key or Ctrl+V is swallowed. The text as a whole is not checked here;
        // TRIGGERLEVExit reads the number from it.
        const auto *key = static_cast<QKeyEvent *>(event);
        const QString text = key->text();
        const bool allowed = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Return ||
                             key->key() == Qt::Key_Enter || text == QLatin1String("-") ||
                             text == QLatin1String(".") || (text.size() == 1 && text[0].isDigit());
        return !allowed;
    }
    if (type == QEvent::MouseButtonPress) {
        // The cast is valid only because the event type has been tested just above.
        const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
        if (watched == OSC1) {
            OSC1MouseDown(button);
            // A cursor click goes on to the chart, which moves its cursor there.
            return false;
        }
        if (watched == CSRCLR) {
            CSRCLRMouseDown();
            return true;
        }
        for (int k = 1; k <= TrendChannelCount; ++k)
            if (watched == SIGCOLOR[static_cast<size_t>(k)]) {
                SIGCOLORMouseDown(k);
                return true;
            }
    }
    // Qt sends an ordinary press before the double click, so OSC1MouseDown has already run once,
    // and in Plot mode a left double click turns the cursor on as well as changing the window's
    // size.
    if (watched == OSC1 && type == QEvent::MouseButtonDblClick) OSC1DblClick();
    return QDialog::eventFilter(watched, event);
}

QColor TTrender::SwatchColour(const QFrame *swatch) { return swatch->palette().color(QPalette::Window); }

// Changes only the Window role on a copy of the palette, so the frame's other colours stay as they
// were. SwatchColour reads the same role back.
void TTrender::PaintSwatch(QFrame *swatch, const QColor &colour)
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    swatch->setPalette(palette);
}

// True when the recorder may only play back files. Handlers ask this before they enable live
// controls such as the signal lists, the trigger and Record.
bool TTrender::PlaybackOnly() const { return AppState.TrendOffline; }

// ------------------------------------------------------------------- showing

void TTrender::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Loading the settings then would reset a window already in use, so only a show from
    // the program goes on. FormShow has to come first: FormActivate fills the lists in a window
    // whose settings are in place.
    if (event->spontaneous()) return;
    FormShow();
    FormActivate();
}

void TTrender::FormShow()
{
    TrendViewStateRecord &v = TrendViewState;
    v.ElapsedStart = platform::ChartTimeNow();
    MainPageControl->setCurrentIndex(0);
    // setChecked does not send triggered, so the handler connected in ConnectHandlers does not run
    // and the visibility of the two operator commands has to be set by hand on the next lines.
    EnableOperator1->setChecked(!ProgramOptions.ShowKeypadWarning);
    DigitalOperator1->setVisible(EnableOperator1->isChecked());
    DigitalOperator2->setVisible(EnableOperator1->isChecked());
    // While this is false, TIMEBASEChange leaves the axis alone and handlers such as AMPMClick and
    // REALVALClick return at once. Loading stored settings can then tick RealVal without asking
    // the user whether to clear the data.
    v.ViewReady = false;
    v.HeartbeatDue = false;
    const double now = platform::ChartTimeNow();
    // Shows the last span up to the present moment. The span may still be that of an earlier
    // showing; the call of TIMEBASEChange at the end sets the width for the loaded settings.
    OSC1->setXRange(now - v.Span, now);
    AddEventLogEntry(QStringLiteral("Trend Recorder: ACTIVATED"));
    Timer1->start();
    Elapsedtime->start();
    TIMEBASEChange();

    // A run in progress keeps its settings, chart and mode; without one the window starts afresh.
    if (!PollingState.TrendRecording) {
        v.DemoActive = false;
        DemoTimer->stop();
        TrendPlaybackMode = false;
        // Has to come before ViewReady is set, so that the handlers it sets off stay quiet.
        ApplySettings(ReadTrendSettings(REGIST));
        v.ViewReady = true;
        ShowRecordCount(TrendRecordLineCount);
        setWindowTitle(QStringLiteral("Trend Recorder Tolvane Pemtra Software"));
        OSC1->clear();
        OSC1->update();
        // Serves waiting events so that the emptied window is drawn. Handlers can run at this
        // point, when the settings are in place but FormActivate has not yet filled the signal
        // lists.
        QCoreApplication::processEvents();
        const bool playbackOnly = PlaybackOnly();
        SaveRecord1->setEnabled(!playbackOnly);
        CopytoClipboard1->setEnabled(!playbackOnly);
        // Both bars are built disabled, and with playback as the only use there is no live run
        // whose end would enable them.
        if (playbackOnly) {
            PLAYBACKBAR->setEnabled(true);
            Speedbar->setEnabled(true);
        }
        // A recording file left from before counts as unsaved data, so that it can still be saved
        // instead of being reported as "No data recorded!".
        if (QFile::exists(TrendRecordingPath())) {
            TrendRecordFilePresent = true;
            TrendRecordUnsaved = true;
        }
        raise();
        activateWindow();
        Timedisplay->setText(QStringLiteral("-"));
        for (int k = 1; k <= TrendChannelCount; ++k) {
            SIGSCALE[static_cast<size_t>(k)]->setText(QStringLiteral("-"));
            SC[static_cast<size_t>(k)]->setText(QStringLiteral("%1:").arg(k));
        }
        setCursor(Qt::PointingHandCursor);
    }

    for (int k = 1; k <= TrendChannelCount; ++k) {
        QComboBox *node = NODE[static_cast<size_t>(k)];
        const QSignalBlocker blocker(node);
        node->setEnabled(false);
        node->clear();
        node->addItem(QStringLiteral("No Network"));
        node->setCurrentIndex(0);
    }
    ApplyYRange();
    // The earlier calls ran with ViewReady false and worked out only the span and its labels. In a
    // fresh window this one sets the chart's axis and the saved axis limits.
    TIMEBASEChange();
}

void TTrender::FormActivate()
{
    // Enabling controls or refilling the lists would disturb a run. The demo counts as a run too,
    // since its tick sets the same flag.
    if (PollingState.TrendRecording) return;
    const bool playbackOnly = PlaybackOnly();
    SampleBox->setEnabled(!playbackOnly);
    CustRate->setEnabled(!playbackOnly);
    Trigger1->setEnabled(!playbackOnly);
    ResetTrendFullScaleDefaults();

    QStringList names;
    // Refills names only when the signals on offer have changed. For an unchanged list the user's
    // choices stay as they are, and only the enabled states below are set.
    const TrendListsRefresh refresh = RefreshTrendSignalLists(names);
    if (refresh != TrendListsRefresh::Unchanged) {
        for (int k = 1; k <= TrendChannelCount; ++k) {
            const auto i = static_cast<size_t>(k);
            SIGSCALE[i]->setText(QStringLiteral("-"));
            SC[i]->setText(QStringLiteral("-"));
            // Unticking a ticked box runs SCCClick, which hides the trace in the chart.
            SCC[i]->setChecked(false);
            // Clearing and refilling moves the list's position to -1 and then to 0; without the
            // blocker each step would run SignalChange on a half-filled list.
            const QSignalBlocker blocker(Signal[i]);
            Signal[i]->clear();
            Signal[i]->addItems(names);
        }
        if (refresh == TrendListsRefresh::Empty) {
            // Without signals there is nothing to record or print, so the lists are locked and the
            // recording state and buttons below are left untouched.
            Print1->setEnabled(false);
            CLEAR1->setEnabled(false);
            for (int k = 1; k <= TrendChannelCount; ++k) Signal[static_cast<size_t>(k)]->setEnabled(false);
            return;
        }
        for (int k = 1; k <= TrendChannelCount; ++k) {
            const QSignalBlocker blocker(Signal[static_cast<size_t>(k)]);
            Signal[static_cast<size_t>(k)]->setCurrentIndex(0);
        }
    }
    Print1->setEnabled(true);
    CLEAR1->setEnabled(!playbackOnly);
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        Signal[i]->setEnabled(!playbackOnly);
        // Keeps the names cut to the fixed length TrendSignalNameLength; a longer list entry loses
        // its end here, not in the list.
        TrendSignalNames[i] = Signal[i]->currentText().left(TrendSignalNameLength);
    }
    TrendRecordingOn = false;
    Recording1->setEnabled(!playbackOnly);
    Recording_Off1->setEnabled(false);
}

void TTrender::ApplySettings(const TrendSettingsRecord &s)
{
    {
        // The boxes with a blocker are followed by a direct call that sets the chart. Their
        // handlers would do nothing here anyway while ViewReady is false.
        const QSignalBlocker blocker(Showlegend1);
        Showlegend1->setChecked(s.Legend);
    }
    OSC1->setLegendVisible(s.Legend);
    {
        const QSignalBlocker blocker(AMPM);
        AMPM->setChecked(s.AmPm);
    }
    // Called directly because AMPMClick skips the chart until ViewReady is true.
    ApplyTimeFormat();
    {
        const QSignalBlocker blocker(GridSelect);
        GridSelect->setCurrentIndex(s.Grid);
    }
    GridSelectChange();
    for (int k = 1; k <= TrendChannelCount; ++k) {
        // Chart and swatch get the same colour. The swatch has to follow, since the next colour
        // dialog starts from what it shows.
        const QColor colour = platform::ColourFromNumber(s.Colour[static_cast<size_t>(k)]);
        OSC1->setChannelColour(k - 1, colour);
        PaintSwatch(SIGCOLOR[static_cast<size_t>(k)], colour);
    }
    {
        const QSignalBlocker blocker(YAXISRANGING);
        YAXISRANGING->setCurrentIndex(s.YScale);
    }
    ApplyYRange();
    {
        // Both are set under blockers so that the span is worked out once, from the new pair, and
        // not from a new range with an old knob position.
        const QSignalBlocker timeBase(TimeBase);
        const QSignalBlocker knob(PKNOB);
        TimeBase->setCurrentIndex(s.TimeBase);
        PKNOB->setValue(s.Knob);
    }
    TIMEBASEChange();
    // The boxes' handlers apply a changed state; the chart takes all three
    // here as well, so it follows the boxes also where a box kept its state.
    AutoScaleCheckBox->setChecked(s.AutoY);
    MaxScaleAdjust->setChecked(s.MaxY);
    MinScaleAdjust->setChecked(s.MinY);
    OSC1->setAutoScaleMaximum(s.MaxY);
    OSC1->setAutoScaleMinimum(s.MinY);
    OSC1->setAutoScale(s.AutoY);
    // No blocker here: a change runs REALVALClick, which returns because ViewReady is still false.
    // The axis title is therefore set on the next line.
    RealVal->setChecked(s.RealValues);
    OSC1->setYAxisTitle(s.RealValues ? QStringLiteral("Actual Values") : QStringLiteral("%"));
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        const QSignalBlocker blocker(W[i]);
        W[i]->setCurrentIndex(s.Width[i]);
        OSC1->setChannelWidth(k - 1, TrendTraceWidth(s.Width[i]));
    }
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        const QSignalBlocker minimum(MINL[i]);
        const QSignalBlocker maximum(MAXL[i]);
        MINL[i]->setText(s.ScaleMinimum[i]);
        MAXL[i]->setText(s.ScaleMaximum[i]);
        // The numbers are kept beside the texts, because ScaleLimitExit checks a new limit against
        // the opposite number and restores a refused edit from its own.
        m_customMinimum[i] = ReadLeadingNumber(s.ScaleMinimum[i]);
        m_customMaximum[i] = ReadLeadingNumber(s.ScaleMaximum[i]);
        CB[i]->setChecked(s.ScaleActive[i]);
        SIGUNIT[i]->setText(s.Unit[i]);
    }
}

// Gathers the control states that ApplySettings reads, so a setting added to one has to be added
// to the other. Trace colours are not gathered: SIGCOLORMouseDown stores each at the moment it is
// picked.
TrendSettingsRecord TTrender::CurrentSettings() const
{
    TrendSettingsRecord s;
    s.Legend = Showlegend1->isChecked();
    s.AmPm = AMPM->isChecked();
    s.Grid = GridSelect->currentIndex();
    s.YScale = YAXISRANGING->currentIndex();
    s.TimeBase = TimeBase->currentIndex();
    s.Knob = PKNOB->value();
    s.AutoY = AutoScaleCheckBox->isChecked();
    s.MaxY = MaxScaleAdjust->isChecked();
    s.MinY = MinScaleAdjust->isChecked();
    s.RealValues = RealVal->isChecked();
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        s.Width[i] = W[i]->currentIndex();
        s.ScaleMinimum[i] = MINL[i]->text();
        s.ScaleMaximum[i] = MAXL[i]->text();
        s.ScaleActive[i] = CB[i]->isChecked();
        s.Unit[i] = SIGUNIT[i]->text();
    }
    return s;
}

// Reached by two ways. The Close button runs CloseBClick, which sets the flag and calls close(),
// so its work must not be done again here. The title bar comes here first with the flag unset. In
// both cases QDialog::closeEvent goes on to done().
void TTrender::closeEvent(QCloseEvent *event)
{
    // The close box does what Close does; the window is closing already.
    if (!m_closingByButton) CloseBClick();
    QDialog::closeEvent(event);
}

void TTrender::done(int result)
{
    // The window's close, also by Escape: sampling and recording stop as by Stop.
    StopBClick();
    // StopBClick returns early when a demo was running, so the stop flag, the polling state and
    // the timers are dealt with again here, whatever was active.
    TrendStopRequested = true;
    PollingState.TrendRecording = false;
    CancelPollingStart(m_loop);
    ReleaseKeypadForStop();
    SetChartMode(platform::StripChart::Mode::Plot, ChartPlotHint);
    Timer1->stop();
    DemoTimer->stop();
    Elapsedtime->stop();
    PanelHeartBeat->stop();
    // Shows texts still waiting and releases the chart's held drawing, which the frame timer might
    // no longer get to do.
    PaintFrame();
    // Written after everything has stopped and before the dialog closes, while the controls still
    // hold the user's last choices.
    WriteTrendSettings(REGIST, CurrentSettings());
    QDialog::done(result);
}

void TTrender::BitBtn2Click() { MainPageControl->setCurrentIndex(0); }

void TTrender::Export1Click() { MainPageControl->setCurrentIndex(MainPageControl->indexOf(ExportPage)); }

void TTrender::HELPClick() { GetHelp(QString::fromLatin1(HelpTopic::TrendRecorder)); }

// ----------------------------------------------------- start, stop, close

void TTrender::StartBClick()
{
    // Also true while the demo runs, because each demo tick sets the flag; Start then does nothing
    // until the demo is stopped.
    if (PollingState.TrendRecording) return;
    m_loop.Start();
}

// Serves the Stop button and menu, the second press of Demo and the closing of the window, so it
// has to work also when nothing is running.
void TTrender::StopBClick()
{
    PanelHeartBeat->stop();
    TrendPlaybackMode = false;
    // DemoModeClick starts only its timer and neither m_loop nor the lock on the controls, so
    // stopping the timer and clearing the flag is enough and the live part is skipped.
    if (DemoTimer->isActive()) {
        DemoTimer->stop();
        PollingState.TrendRecording = false;
        return;
    }
    m_loop.Stop();
    DemoTimer->stop();
    Enable_control();
    Print1->setEnabled(true);
    if (!PlaybackOnly()) CLEAR1->setEnabled(true);
    PlayBack1->setEnabled(true);
    // The recording buttons below belong to live use and stay as they are when only playback is
    // allowed.
    if (PlaybackOnly()) return;
    // A recording still open goes through Turn_record_off in the core. Otherwise the buttons
    // simply return to "ready to record": On, Save and Copy enabled, Off disabled.
    if (TrendRecordingOn) {
        Recording1->setEnabled(false);
        Recording_Off1->setEnabled(true);
        Turn_record_off();
    } else {
        Recording1->setEnabled(true);
        SaveRecord1->setEnabled(true);
        CopytoClipboard1->setEnabled(true);
        Recording_Off1->setEnabled(false);
    }
}

// Empties the chart and sets the axis title by RealVal. Only in percent does the range go back to
// the choice in YAXISRANGING; with actual values the present range is kept.
void TTrender::ClearBClick()
{
    if (RealVal->isChecked()) {
        OSC1->setYAxisTitle(QStringLiteral("Actual Values"));
    } else {
        OSC1->setYAxisTitle(QStringLiteral("%"));
        ApplyYRange();
    }
    StopAutomaticPlayback();
    OSC1->clear();
}

// Ends playback and polling, settles an open recording and then closes. closeEvent calls it too,
// so the title bar's close box asks the same question about the data as the button does.
void TTrender::CloseBClick()
{
    StopAutomaticPlayback();
    PollingState.TrendRecording = false;
    Timer1->setInterval(250);
    m_loop.Close();
    if (TrendRecordingOn) {
        // The question comes before the file is closed and the flag cleared, but the answer
        // decides only about saving: the file is closed for Yes and No alike, and before
        // SaveScopeFile1 runs.
        const platform::ModalResult answer = platform::showMessage(
            platform::MessageIcon::Information, QStringLiteral("Save recorder data?"),
            platform::ButtonYes | platform::ButtonNo);
        CloseTrendFile();
        if (answer == platform::ModalResult::Yes) {
            // Recording may have been on without any data coming in; the user is then told so
            // instead of being offered an empty file.
            if (TrendRecordUnsaved)
                SaveScopeFile1();
            else
                platform::showMessage(platform::MessageIcon::Information, QStringLiteral("No data recorded!"),
                                      platform::ButtonOk);
        }
    }
    // Has to be false before close(): done() calls StopBClick, which would otherwise find a
    // recording still on and run Turn_record_off for it.
    TrendRecordingOn = false;
    for (int k = 1; k <= TrendChannelCount; ++k) SCC[static_cast<size_t>(k)]->setEnabled(true);
    // Tells closeEvent that this method has already run. Without it the two would call each other.
    // It is reset afterwards so that a window shown again closes in the normal way.
    m_closingByButton = true;
    close();
    m_closingByButton = false;
}

// Nothing opens unless the password check passes. The polling state and the request flag go along,
// since the keypad may be asked for while the trend is polling.
void TTrender::DigitalOperatorClick()
{
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForKeypad)) return;
    OpenKeypadFromPoller(this, PollingState.TrendRecording, TrendKeypadRequested);
}

// trigger() flips the tick and sends triggered, so the handler in ConnectHandlers changes the
// visibility just as for a click in the menu.
void TTrender::EnableOperator1Click() { EnableOperator1->trigger(); }

// Signal lists and trigger come back only for live use; in playback-only use the call puts them in
// the disabled state.
void TTrender::Enable_control()
{
    PlayBack1->setEnabled(true);
    Scaling->setEnabled(true);
    const bool live = !PlaybackOnly();
    for (int k = 1; k <= TrendChannelCount; ++k) Signal[static_cast<size_t>(k)]->setEnabled(live);
    Trigger1->setEnabled(live);
}

// Leaves the trigger group as it is; DisableControlsForRun is the wider lock for a live run.
void TTrender::Disable_control()
{
    PlayBack1->setEnabled(false);
    for (int k = 1; k <= TrendChannelCount; ++k) Signal[static_cast<size_t>(k)]->setEnabled(false);
    Scaling->setEnabled(false);
}

void TTrender::Turn_record_off() { pemtra::Turn_record_off(*Playback); }

void TTrender::SetRecordingButtons() { pemtra::SetRecordingButtons(*Playback); }

// TrendHeartBeatTick gets the present interval and returns the next, so the rate can change at
// each tick. The timer rests during the call and the new interval counts from its end.
void TTrender::PanelHeartBeatTimer()
{
    PanelHeartBeat->stop();
    PanelHeartBeat->setInterval(TrendHeartBeatTick(PanelHeartBeat->interval()));
    PanelHeartBeat->start();
}

// ---------------------------------------------------------------- the view

void TTrender::TIMEBASEChange()
{
    // Keeps the left edge of the axis and changes only its width. With the edge at 10 and a new
    // span of 5 the axis runs from 10 to 15.
    TrendViewStateRecord &v = TrendViewState;
    const int item = TimeBase->currentIndex();
    const int knob = PKNOB->value();
    v.Span = TrendVisibleSpan(item, knob);
    Timebase_label->setText(TrendSpanLabel(item, knob));
    MinTime_Label->setText(TrendMinTimeLabel(item));
    // Span and labels are brought up to date in any case; only the chart has to wait until the
    // settings are loaded.
    if (!v.ViewReady) return;
    // In playback the saved left edge counts, so a zoomed or scrolled chart returns to the stored
    // position; otherwise the chart's present edge is kept.
    const double minimum = TrendPlaybackMode ? v.SavedAxisMin : OSC1->xMinimum();
    OSC1->setXRange(minimum, minimum + v.Span);
    // Read back from the chart and not taken from the sums above, so the saved limits are those
    // the chart really uses. OSC1MouseDown restores them.
    v.SavedAxisMin = OSC1->xMinimum();
    v.SavedAxisMax = OSC1->xMaximum();
}

void TTrender::GridSelectChange()
{
    using Grid = platform::StripChart::GridStyle;
    // In the order of the GridSelect items: item 3, "Dot Dash Dot", gives DashDot. A position
    // outside 0 to 5, such as -1 for no choice, falls back to Solid.
    const Grid styles[] = {Grid::Solid, Grid::Dash, Grid::Dot, Grid::DashDot, Grid::DashDotDot, Grid::None};
    const int item = GridSelect->currentIndex();
    OSC1->setGridStyle(item >= 0 && item <= 5 ? styles[item] : Grid::Solid);
}

void TTrender::ApplyTimeFormat()
{
    // With "ap" in a Qt time format, hh counts to 12: a quarter past two in the afternoon reads
    // 02:15:00.000 pm, and 14:15:00.000 without it.
    OSC1->setTimeLabelFormat(AMPM->isChecked() ? QStringLiteral("hh:mm:ss.zzz ap") : QStringLiteral("hh:mm:ss.zzz"));
}

void TTrender::AMPMClick()
{
    if (TrendViewState.ViewReady) ApplyTimeFormat();
}

void TTrender::Showlegend1Click()
{
    if (TrendViewState.ViewReady) OSC1->setLegendVisible(Showlegend1->isChecked());
}

// Item 0 gives 0 to 120; any other position, also -1 for no choice, gives -120 to 120.
void TTrender::ApplyYRange() { OSC1->setYRange(YAXISRANGING->currentIndex() == 0 ? 0 : -120, 120); }

void TTrender::REALVALClick()
{
    // The box has already changed when this runs. Percent and actual values cannot share one
    // chart, so the change costs the data on show and has to be confirmed.
    if (!TrendViewState.ViewReady) return;
    const platform::ModalResult answer = platform::showMessage(
        platform::MessageIcon::Warning,
        QStringLiteral("Switching the Y-axis readout will clear the current trend recorder data!\r\rReload the trend "
                       "file or click start to start the trender when online, Proceed?"),
        platform::ButtonYes | platform::ButtonNo);
    if (answer != platform::ModalResult::Yes) {
        // No keeps the chart and puts the box back as it was.
        const QSignalBlocker blocker(RealVal);
        RealVal->setChecked(!RealVal->isChecked());
        return;
    }
    // ClearBClick reads the box in its new state and so sets the matching axis title as well.
    ClearBClick();
    if (!RealVal->isChecked()) ApplyYRange();
}

void TTrender::YAXISRANGINGChange()
{
    if (TrendViewState.ViewReady) ApplyYRange();
}

void TTrender::AutoScaleCheckBoxClick() { OSC1->setAutoScale(AutoScaleCheckBox->isChecked()); }

void TTrender::MaxScaleAdjustClick() { OSC1->setAutoScaleMaximum(MaxScaleAdjust->isChecked()); }

void TTrender::MinScaleAdjustClick() { OSC1->setAutoScaleMinimum(MinScaleAdjust->isChecked()); }

void TTrender::WChange(int channel)
{
    OSC1->setChannelWidth(channel - 1, TrendTraceWidth(W[static_cast<size_t>(channel)]->currentIndex()));
}

// A cancelled dialog returns an invalid colour and changes nothing. A chosen one goes to the
// chart, the swatch and the stored settings at once, without waiting for the window to close.
void TTrender::SIGCOLORMouseDown(int channel)
{
    QFrame *swatch = SIGCOLOR[static_cast<size_t>(channel)];
    const QColor colour = platform::AskColour(SwatchColour(swatch), this);
    if (!colour.isValid()) return;
    OSC1->setChannelColour(channel - 1, colour);
    PaintSwatch(swatch, colour);
    WriteTrendColour(REGIST, channel, platform::ColourNumber(colour));
}

// Unlike a trace colour, the cursor's is not written to the settings here.
void TTrender::CSRCLRMouseDown()
{
    const QColor colour = platform::AskColour(SwatchColour(CSRCLR), this);
    if (!colour.isValid()) return;
    OSC1->setCursorColour(colour);
    PaintSwatch(CSRCLR, colour);
}

void TTrender::TimeSelectChange() { m_cursorChannel = TimeSelect->currentIndex(); }

// In cursor mode the value labels are read again, because a channel switched off shows "-" and one
// switched on needs its value.
void TTrender::SCCClick(int channel)
{
    OSC1->setChannelVisible(channel - 1, SCC[static_cast<size_t>(channel)]->isChecked());
    OSC1->update();
    if (OSC1->mode() == platform::StripChart::Mode::Cursor) OSC1CursorChange();
}

// Item 0 stands for no signal. Ticking or unticking the box runs SCCClick, so the trace appears or
// goes with the choice; the yellow background marks a channel in use.
void TTrender::SignalChange(int channel)
{
    const auto i = static_cast<size_t>(channel);
    const bool chosen = Signal[i]->currentIndex() > 0;
    SC[i]->setEnabled(chosen);
    SCC[i]->setEnabled(chosen);
    SCC[i]->setChecked(chosen);
    platform::SetListBackground(Signal[i], chosen ? QColor(Qt::yellow) : platform::ColourFromNumber(NoSignalBackground));
}

// An empty tooltip means that hints are switched off for a run. The new hint is then only
// remembered, and SetChartHints(true) shows it later.
void TTrender::SetChartMode(platform::StripChart::Mode mode, const QString &hint)
{
    OSC1->setMode(mode);
    m_chartHint = hint;
    if (!OSC1->toolTip().isEmpty()) OSC1->setToolTip(hint);
}

void TTrender::SetChartHints(bool on) { OSC1->setToolTip(on ? m_chartHint : QString()); }

void TTrender::CursorModeOn1Click()
{
    // The demo needs the Plot mode that it sets at its start, so this and the other mode buttons
    // do nothing while it runs.
    if (DemoTimer->isActive()) return;
    SetChartMode(platform::StripChart::Mode::Cursor,
                 QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor"));
}

void TTrender::NormalModeOn1Click()
{
    if (DemoTimer->isActive()) return;
    SetChartMode(platform::StripChart::Mode::Plot, ChartPlotHint);
}

void TTrender::ScrollModeOn1Click()
{
    if (DemoTimer->isActive()) return;
    SetChartMode(platform::StripChart::Mode::Scroll, QStringLiteral("Hold left mouse button down to scroll"));
}

void TTrender::ZoomModeOn1Click()
{
    if (DemoTimer->isActive()) return;
    SetChartMode(platform::StripChart::Mode::Zoom, QStringLiteral("Hold right mouse button down to draw zoom box"));
}

void TTrender::OSC1MouseDown(Qt::MouseButton button)
{
    using Mode = platform::StripChart::Mode;
    // Zoom and Scroll use the mouse buttons themselves, and during a run the axis belongs to the
    // incoming data, so a click changes nothing in these cases.
    if (OSC1->mode() == Mode::Zoom || OSC1->mode() == Mode::Scroll || PollingState.TrendRecording) return;
    if (button == Qt::LeftButton) {
        OSC1->update();
        // Puts back the saved axis before the cursor appears, so that the cursor works on the
        // whole span and not on a section left from zooming or scrolling.
        OSC1->setXRange(TrendViewState.SavedAxisMin, TrendViewState.SavedAxisMax);
        SetChartMode(Mode::Cursor, QStringLiteral("CURSOR MODE: Click right mouse button to hide cursor"));
    } else if (button == Qt::RightButton) {
        SetChartMode(Mode::Plot, ChartPlotHint);
    }
}

void TTrender::OSC1DblClick()
{
    if (windowState() == Qt::WindowNoState) setWindowState(Qt::WindowMaximized);
    else setWindowState(Qt::WindowNoState);
}

// Runs for each move of the cursor and writes one label per channel. The texts go straight to the
// labels and not through SetValueLabel, so they do not wait for a frame.
void TTrender::OSC1CursorChange()
{
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        if (!SCC[i]->isChecked()) {
            SC[i]->setText(QStringLiteral("%1: -").arg(k));
            continue;
        }
        // The position is the channel's row in MonitorTable, which supplies scale, type and unit;
        // zero or less means that the channel has no signal.
        const int position = TrendChannelPosition(k);
        const std::optional<double> x = OSC1->cursorValue(k - 1);
        // A channel without a signal or a value at the cursor reads nothing.
        if (position <= 0 || !x) {
            SC[i]->setText(QStringLiteral("%1: -").arg(k));
            continue;
        }
        const ParameterDef &def = MonitorTable[position];
        if (!RealVal->isChecked()) ApplyYRange();
        // A loaded recording brings its own limits and units, which can differ from those of the
        // live sample. Taking the wrong pair would turn the same chart point into a different
        // value.
        const double minimum = TrendPlaybackMode ? TrendFileContent.ScaleMinimum[i] : TrendSample.Minimum[i];
        const double maximum = TrendPlaybackMode ? TrendFileContent.ScaleMaximum[i] : TrendSample.Maximum[i];
        const double v = TrendCursorRealValue(*x, RealVal->isChecked(), minimum, maximum);
        const QString unit = TrendPlaybackMode ? TrendFileContent.Units[i] : def.Unit;
        // Text and unit go into one arg call, so a percent sign in either is not taken for another
        // place marker.
        SC[i]->setText(QStringLiteral("%1: %2 %3").arg(k).arg(TrendCursorText(v, def.Scale, def.Type), unit));
    }
}

// Writes the number back as the program reads it, so the edit shows the level in use. setText does
// not send editingFinished, so this does not call itself.
void TTrender::TRIGGERLEVExit()
{
    TriggerSettings.Level = ReadLeadingNumber(TRIGGERLEV->text());
    TRIGGERLEV->setText(TrendTriggerLevelText(TriggerSettings.Level));
}

void TTrender::EdgeChange() { TriggerSettings.FallingEdge = Edge->currentIndex() == 1; }

void TTrender::TriggerchannelChange()
{
    // Auto during a run only takes the trigger out of action; outside a run it sets the channel to
    // 0. A numbered item whose channel has no signal also disarms: item 3 does so while the third
    // list stands at "no signal".
    const int item = Triggerchannel->currentIndex();
    if (item == 0) {
        if (PollingState.TrendRecording) TriggerSettings.Armed = false;
        else TriggerSettings.Channel = 0;
        return;
    }
    if (item >= 1 && item <= TrendChannelCount && Signal[static_cast<size_t>(item)]->currentIndex() <= 0)
        TriggerSettings.Armed = false;
}

void TTrender::CustRateClick()
{
    // Without Dialogs the old rate stays. The new rate takes effect at once only if "Custom" is
    // the chosen item; otherwise it is just kept in TrendSampleRate.
    if (Dialogs) TrendSampleRate = Dialogs->AskSampleRate();
    if (SampleBox->currentIndex() == 5) RecordDecimation = TrendSampleRate;
}

void TTrender::SetSignalColorsClick()
{
    if (Dialogs) Dialogs->ShowSignalColors();
}

void TTrender::Comments1Click()
{
    DialogResults.ReportInfoViewOnly = false;
    ShowReportInformation();
}

void TTrender::CopytoClipboard1Click() { OSC1->copyToClipboard(); }

// One handler for both edits of a channel. The typed text is checked against the opposite limit: a
// new minimum against m_customMaximum and a new maximum against m_customMinimum.
void TTrender::ScaleLimitExit(int channel, bool minimum)
{
    const auto i = static_cast<size_t>(channel);
    QLineEdit *edit = minimum ? MINL[i] : MAXL[i];
    const std::optional<double> value =
        AcceptTrendScaleLimit(edit->text(), minimum ? m_customMaximum[i] : m_customMinimum[i], minimum);
    // A refused entry is replaced by the last accepted limit, with two decimals, so edit and
    // stored number agree again. After the start values a refused maximum goes back to 100.00.
    if (!value) {
        platform::showWarning(QStringLiteral("Minimum level exceeds maximum level!"));
        const QSignalBlocker blocker(edit);
        edit->setText(FormatFixed(minimum ? m_customMinimum[i] : m_customMaximum[i], 2));
        return;
    }
    (minimum ? m_customMinimum : m_customMaximum)[i] = *value;
    const QSignalBlocker blocker(edit);
    edit->setText(FormatFixed(*value, 2));
}

// -------------------------------------------------------------------- demo

void TTrender::DemoModeClick()
{
    // Runs for each press, so it starts the demo or stops it. The simulated values would mix with
    // real ones, so it refuses while the link is online.
    TrendPlaybackMode = false;
    if (LinkState.Online) {
        platform::showMessage(platform::MessageIcon::None, QStringLiteral("Demo mode can only be used offline."),
                              platform::ButtonOk);
        MainPageControl->setCurrentIndex(0);
        return;
    }
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        {
            // Channels 1 and 2 take list items 1 and 2, the others item 0. The count is the limit:
            // with only two items in the list, channel 2 also gets item 1. The blocker keeps
            // SignalChange from running twice, as it is called just below.
            const QSignalBlocker blocker(Signal[i]);
            Signal[i]->setCurrentIndex(k <= 2 ? std::min(k, Signal[i]->count() - 1) : 0);
        }
        SignalChange(k);
    }
    TrendViewState.DemoActive = true;
    // The selection counts from 1 where the list counts from 0: list item 1 becomes selection 2.
    TrendSignalSelection[1] = Signal[1]->currentIndex() + 1;
    TrendSignalSelection[2] = Signal[2]->currentIndex() + 1;
    // With the timer running, StopBClick takes its demo branch and ends the demo.
    if (DemoTimer->isActive()) {
        StopBClick();
    } else {
        DemoTimer->start();
        MonitorFullScaleRecord &f = MonitorFullScale;
        for (int k = 1; k <= TrendChannelCount; ++k)
            f.SlotUnitText[static_cast<size_t>(k)] = k <= 2 ? QStringLiteral("PSI") : QString();
        OSC1->suspendDrawing();
        OSC1->clear();
        OSC1->resumeDrawing();
        // The chart has just been emptied, so the row left from an earlier run no longer exists.
        TrendCurrentRow = 0;
        SetChartMode(platform::StripChart::Mode::Plot, ChartPlotHint);
        const double now = platform::ChartTimeNow();
        // The axis starts at the present moment and looks ahead by one span, so the trace grows
        // from the left edge. FormShow does the reverse and looks back.
        OSC1->setXRange(now, now + TrendViewState.Span);
        TrendViewState.SavedAxisMin = OSC1->xMinimum();
        TrendViewState.SavedAxisMax = OSC1->xMaximum();
        for (int k = 1; k <= TrendChannelCount; ++k) OSC1->setChannelVisible(k - 1, k <= 2);
        OSC1->setChannelTitle(0, QStringLiteral("Demo (Simulation)"));
        SCC[1]->setChecked(true);
        SCC[2]->setChecked(true);
        // Custom scaling is switched off for the two demo channels, so ScalingTicked answers false
        // and the demo's 0 to 100 is not overruled by the user's limits.
        CB[1]->setChecked(false);
        CB[2]->setChecked(false);
    }
    MainPageControl->setCurrentIndex(0);
}

// A tick processes no events, so nothing runs inside it to move the row both
// of its signals go to: not a click that stops or restarts the demo, nor the
// restarted demo's first tick. The window is served between the ticks.
void TTrender::DemoTimerTimer()
{
    try {
        // Set at each tick, so the rest of the window treats the demo as a run: Start is ignored,
        // chart clicks change nothing and HoldPainting gathers the changes.
        PollingState.TrendRecording = true;
        OSC1->suspendDrawing();
        // AddChartRow may take a hold of its own through HoldPainting. The chart then stays still
        // after the resumeDrawing below until PaintFrame lets go of that one.
        TrendCurrentRow = AddChartRow();
        QRandomGenerator *random = QRandomGenerator::global();
        // bounded(10) gives 0 to 9, so this value lies between 75.0 and 75.9; with bounded(30) the
        // next lies between 75.0 and 77.9. The second trace therefore wavers more than the first.
        PlotTrendChannel(*this, 1, 0.0, 100.0, (750 + random->bounded(10)) / 10.0, 1);
        PlotTrendChannel(*this, 1, 0.0, 100.0, (750 + random->bounded(30)) / 10.0, 2);
        OSC1->resumeDrawing();
    } catch (...) {
        // A failed tick is dropped; the next one comes as usual.
        while (OSC1->isDrawingSuspended()) OSC1->resumeDrawing();
    }
}

// ------------------------------------------------------------- painting

void TTrender::HoldPainting()
{
    // Holding pays only while values stream in to a visible window. Otherwise m_frameHeld stays as
    // it is and a change shows at once.
    const bool streaming = PollingState.TrendRecording || DemoTimer->isActive();
    if (!streaming || !isVisible() || m_frameHeld) return;
    // Marks the frame as open, so further calls within it do not suspend again. PaintFrame resumes
    // once for this one suspend.
    m_frameHeld = true;
    OSC1->suspendDrawing();
    m_frame->start();
}

void TTrender::PaintFrame()
{
    // Also called from done(). The flag makes a call without an open frame do nothing, so drawing
    // is not resumed more often than it was held.
    if (!m_frameHeld) return;
    m_frameHeld = false;
    m_frame->stop();
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        // exchange takes the waiting text and leaves the slot empty, so a label is written only if
        // something new came in during the frame.
        if (m_pendingValue[i]) SC[i]->setText(*std::exchange(m_pendingValue[i], std::nullopt));
        if (m_pendingScale[i]) SIGSCALE[i]->setText(*std::exchange(m_pendingScale[i], std::nullopt));
    }
    // Comes after the labels, so numbers and traces of the same samples appear together.
    OSC1->resumeDrawing();
}

// ------------------------------------------------------- TrendRecorderView

int TTrender::SelectedSignalItem(int channel) const { return Signal[static_cast<size_t>(channel)]->currentIndex(); }

int TTrender::TriggerChannelItem() const { return Triggerchannel->currentIndex(); }

void TTrender::SetTriggerChannelItem(int item) { Triggerchannel->setCurrentIndex(item); }

QString TTrender::TriggerLevelText() const { return TRIGGERLEV->text(); }

bool TTrender::SingleShotTicked() const { return Singleshot->isChecked(); }

int TTrender::AddChartRow()
{
    // Holds the painting before the row exists; otherwise the chart could draw the new row while
    // its values are still missing. The returned row number is what SetChartValue expects.
    HoldPainting();
    return OSC1->addPoint(platform::ChartTimeNow());
}

void TTrender::ClearChart() { OSC1->clear(); }

void TTrender::SetChartValue(int row, int channel, double value) { OSC1->setChannelValue(row, channel - 1, value); }

std::optional<double> TTrender::ChartValue(int row, int channel) const
{
    return OSC1->data().value(row, channel - 1);
}

void TTrender::SuspendDrawing() { OSC1->suspendDrawing(); }

void TTrender::ResumeDrawing() { OSC1->resumeDrawing(); }

void TTrender::ShowChartChannel(int channel, bool shown, const QString &title)
{
    OSC1->setChannelVisible(channel - 1, shown);
    OSC1->setChannelTitle(channel - 1, title);
}

// Sets the mode on the chart directly, so unlike SetChartMode it leaves the remembered hint alone.
void TTrender::StartTimeAxis(double minimum, double maximum)
{
    OSC1->setMode(platform::StripChart::Mode::Plot);
    OSC1->setXRange(minimum, maximum);
}

void TTrender::SetYAxisRange(double minimum, double maximum) { OSC1->setYRange(minimum, maximum); }

bool TTrender::RealValuesShown() const { return RealVal->isChecked(); }

int TTrender::YAxisRanging() const { return YAXISRANGING->currentIndex(); }

bool TTrender::ScalingTicked(int channel) const { return CB[static_cast<size_t>(channel)]->isChecked(); }

QString TTrender::UnitEditText(int channel) const { return SIGUNIT[static_cast<size_t>(channel)]->text(); }

void TTrender::SetUnitEditText(int channel, const QString &text) { SIGUNIT[static_cast<size_t>(channel)]->setText(text); }

void TTrender::SetValueLabel(int channel, const QString &text)
{
    // Opens a frame if values are streaming. Within it a later text replaces an earlier one: of
    // three values that arrive in 16 ms only the last is shown.
    HoldPainting();
    if (m_frameHeld) m_pendingValue[static_cast<size_t>(channel)] = text;
    else SC[static_cast<size_t>(channel)]->setText(text);
}

void TTrender::SetScaleLabel(int channel, const QString &text)
{
    HoldPainting();
    if (m_frameHeld) m_pendingScale[static_cast<size_t>(channel)] = text;
    else SIGSCALE[static_cast<size_t>(channel)]->setText(text);
}

void TTrender::EnableChannelControls(int channel, bool enabled)
{
    SC[static_cast<size_t>(channel)]->setEnabled(enabled);
    SCC[static_cast<size_t>(channel)]->setEnabled(enabled);
}

// Makes the traces follow the On/Off boxes again, for example after ShowChartChannel has shown or
// hidden them without touching the boxes.
void TTrender::ApplyChannelSwitches()
{
    for (int k = 1; k <= TrendChannelCount; ++k) OSC1->setChannelVisible(k - 1, SCC[static_cast<size_t>(k)]->isChecked());
}

void TTrender::ShowTrenderTab() { MainPageControl->setCurrentIndex(0); }

// Does nothing unless automatic playback is on, so ClearBClick and CloseBClick can call it without
// asking first.
void TTrender::StopAutomaticPlayback()
{
    if (TrendAutoPlayback) HOME(*Playback);
}

// Locks what could disturb a live run. Start, Stop, Close and the time base stay usable, so the
// user can end the run and change the span. The chart's hints go off so that they do not cover the
// moving traces.
void TTrender::DisableControlsForRun()
{
    for (QWidget *control : std::initializer_list<QWidget *>{
             SampleBox, CustRate, PlayBack1, Scaling, PLAYBACKBAR, Speedbar, FastReverse1, Reverse1, Forward1,
             FastForward1, HOMEStartPoint1, AutomaticPlayback1, RealVal, ZoomModeOn1, CursorModeOn1, ScrollModeOn1,
             NormalModeOn1, Print1, CLEAR1, Recording1, Recording_Off1, SaveRecord1, Trigger1})
        control->setEnabled(false);
    for (int k = 1; k <= TrendChannelCount; ++k) Signal[static_cast<size_t>(k)]->setEnabled(false);
    CopytoClipboard1->setEnabled(false);
    SetChartHints(false);
}

// Undoes DisableControlsForRun as far as the given set allows. The first group comes back in each
// case, the live controls only when live use is allowed.
void TTrender::RestoreControls(TrendRestoreSet set)
{
    for (QWidget *control : std::initializer_list<QWidget *>{
             Print1, PLAYBACKBAR, Speedbar, FastReverse1, Reverse1, Forward1, FastForward1, HOMEStartPoint1,
             AutomaticPlayback1, RealVal, ZoomModeOn1, CursorModeOn1, ScrollModeOn1, NormalModeOn1, Scaling})
        control->setEnabled(true);
    SetChartHints(true);
    // A run that has ended leaves no trigger waiting, so the next one has to arm it again.
    TriggerSettings.Armed = false;
    if (!PlaybackOnly()) {
        CLEAR1->setEnabled(true);
        SampleBox->setEnabled(true);
        CustRate->setEnabled(true);
    }
    SetRecordingButtons();
    // Playback and trigger come back for sets A and C, the signal lists for C and D. C therefore
    // restores both, A only the first and D only the second.
    if (set == TrendRestoreSet::A || set == TrendRestoreSet::C) {
        PlayBack1->setEnabled(true);
        Trigger1->setEnabled(true);
    }
    if (set == TrendRestoreSet::C || set == TrendRestoreSet::D)
        for (int k = 1; k <= TrendChannelCount; ++k) Signal[static_cast<size_t>(k)]->setEnabled(true);
}

void TTrender::StartHeartBeat(int intervalMs) { PanelHeartBeat->start(intervalMs); }

// On a running timer Qt starts the wait over with the new interval; on a stopped one the value is
// kept for the next start.
void TTrender::SetHeartBeatInterval(int intervalMs) { PanelHeartBeat->setInterval(intervalMs); }

void TTrender::StopHeartBeat() { PanelHeartBeat->stop(); }

// ------------------------------------------------------ TrendRecordControls

void TTrender::ShowRecordCount(int count) { POSREADOUT->setText(QString::number(count)); }

void TTrender::RecordingSwitchedOff()
{
    Recording1->setEnabled(true);
    Recording_Off1->setEnabled(false);
}

// ------------------------------------------------------------ TrendScanView

void TTrender::CloseLoadingWindow()
{
    // The loading window is made only when needed, so there may be none to hide.
    if (LoadWindow) LoadWindow->HideLoading();
}

void TTrender::SetUnitEdits(const TrendChannels<QString> &units)
{
    for (int k = 1; k <= TrendChannelCount; ++k)
        SIGUNIT[static_cast<size_t>(k)]->setText(units[static_cast<size_t>(k)]);
}

// Slot 0 of the given array is passed over, as channels start at 1.
void TTrender::SetScalingBoxes(const TrendChannels<bool> &ticked)
{
    for (int k = 1; k <= TrendChannelCount; ++k) CB[static_cast<size_t>(k)]->setChecked(ticked[static_cast<size_t>(k)]);
}

} // namespace pemtra
