#include "trend/windows/TrendRecorderWindow.h"

#include "platform/StripChartData.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/Led.h"
#include "platform/windows/StripChart.h"
#include "trend/TrendPlayback.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendPlaybackWindows.h"
#include "trend/windows/TrendRecorderPlayback.h"

#include <QAction>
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

namespace pemtra {

TTrender *Trender = nullptr;

namespace {

const QString TrendSettingsPath = QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\OSC\\SETTINGS2");
const QString ChartPlotHint = QStringLiteral("Click here to activate cursor, right button to hide cursor");
const QString SwatchHint = QStringLiteral("Click here to change trace color");
const QString SignalColorsHint = QStringLiteral("Change signal colors");

template <typename Widget>
Widget *MakeTrendControl(QWidget *parent, const QString &name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(name);
    return widget;
}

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

QFrame *MakeTrendSwatch(QWidget *parent, const QString &name)
{
    auto *swatch = MakeTrendControl<QFrame>(parent, name);
    swatch->setFrameShape(QFrame::Box);
    swatch->setAutoFillBackground(true);
    swatch->setFixedSize(24, 16);
    swatch->setToolTip(SwatchHint);
    return swatch;
}

QTimer *MakeTrendTimer(QObject *parent, const QString &name, int intervalMs)
{
    auto *timer = new QTimer(parent);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    return timer;
}

} // namespace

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

    RegisterTrendRecordControls(this);
    Playback = new TrendRecorderPlayback(*this);
}

TTrender::~TTrender()
{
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
    PLAYBACKBAR->setRange(0, 0);
    PLAYBACKBAR->setEnabled(false);
    POSREADOUT = MakeTrendText(page, QStringLiteral("POSREADOUT"), QStringLiteral("0"));
    POSREADOUT->setMinimumWidth(50);
    Speedbar = MakeTrendControl<QSlider>(page, QStringLiteral("Speedbar"));
    Speedbar->setOrientation(Qt::Horizontal);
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
    GridSelect = platform::MakeList(chartBox, QStringLiteral("GridSelect"),
                                    {QStringLiteral("Solid"), QStringLiteral("Dash"), QStringLiteral("Dots"),
                                     QStringLiteral("Dot Dash Dot"), QStringLiteral("Dash Dot Dot"),
                                     QStringLiteral("None")});
    AMPM = MakeTrendBox(chartBox, QStringLiteral("AMPM"), QStringLiteral("12 Hr am/pm X-axis"));
    Showlegend1 = MakeTrendBox(chartBox, QStringLiteral("Showlegend1"), QStringLiteral("Show legend"));
    RealVal = MakeTrendBox(chartBox, QStringLiteral("RealVal"), QStringLiteral("Display Actual Values on Y-Axis"));
    YAXISRANGING = platform::MakeList(chartBox, QStringLiteral("YAXISRANGING"),
                                      {QStringLiteral("0 - 120%"), QStringLiteral("-120% to 120%")});
    AutoScaleCheckBox = MakeTrendBox(chartBox, QStringLiteral("AutoScaleCheckBox"), QStringLiteral("Automatic Scaling"));
    MaxScaleAdjust = MakeTrendBox(chartBox, QStringLiteral("MaxScaleAdjust"), QStringLiteral("Maximum Adjust Enabled"));
    MinScaleAdjust = MakeTrendBox(chartBox, QStringLiteral("MinScaleAdjust"), QStringLiteral("Minimum Adjust Enabled"));
    MaxScaleAdjust->setChecked(true);
    MinScaleAdjust->setChecked(true);
    TimeSelect = platform::MakeList(chartBox, QStringLiteral("TimeSelect"),
                                    {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                                     QStringLiteral("5"), QStringLiteral("6")});
    CSRCLR = MakeTrendSwatch(chartBox, QStringLiteral("CSRCLR"));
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
    Triggerchannel = platform::MakeList(Trigger1, QStringLiteral("Triggerchannel"),
                                        {QStringLiteral("Auto"), QStringLiteral("Signal 1"), QStringLiteral("Signal 2"),
                                         QStringLiteral("Signal 3"), QStringLiteral("Signal 4"),
                                         QStringLiteral("Signal 5"), QStringLiteral("Signal 6")});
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
    EnableOperator1->setCheckable(true);

    HelpMenu1 = MainMenu1->addMenu(QStringLiteral("&Help"));
    HelpMenu1->setObjectName(QStringLiteral("HelpMenu1"));
    Help1 = addItem(HelpMenu1, "Help1", QStringLiteral("Help"));
}

void TTrender::BuildTimers()
{
    Timer1 = MakeTrendTimer(this, QStringLiteral("Timer1"), 250);
    Timer2 = MakeTrendTimer(this, QStringLiteral("Timer2"), 500);
    Elapsedtime = MakeTrendTimer(this, QStringLiteral("Elapsedtime"), 1000);
    DemoTimer = MakeTrendTimer(this, QStringLiteral("DemoTimer"), 100);
    PanelHeartBeat = MakeTrendTimer(this, QStringLiteral("PanelHeartBeat"), 1000);
    Timer2->start();
}

// ------------------------------------------------------- TrendRecorderView

int TTrender::SelectedSignalItem(int channel) const { return Signal[static_cast<size_t>(channel)]->currentIndex(); }

int TTrender::TriggerChannelItem() const { return Triggerchannel->currentIndex(); }

void TTrender::SetTriggerChannelItem(int item) { Triggerchannel->setCurrentIndex(item); }

QString TTrender::TriggerLevelText() const { return TRIGGERLEV->text(); }

bool TTrender::SingleShotTicked() const { return Singleshot->isChecked(); }

int TTrender::AddChartRow() { return OSC1->addPoint(platform::ChartTimeNow()); }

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

void TTrender::SetValueLabel(int channel, const QString &text) { SC[static_cast<size_t>(channel)]->setText(text); }

void TTrender::SetScaleLabel(int channel, const QString &text) { SIGSCALE[static_cast<size_t>(channel)]->setText(text); }

void TTrender::EnableChannelControls(int channel, bool enabled)
{
    SC[static_cast<size_t>(channel)]->setEnabled(enabled);
    SCC[static_cast<size_t>(channel)]->setEnabled(enabled);
}

void TTrender::ApplyChannelSwitches()
{
    for (int k = 1; k <= TrendChannelCount; ++k) OSC1->setChannelVisible(k - 1, SCC[static_cast<size_t>(k)]->isChecked());
}

void TTrender::ShowTrenderTab() { MainPageControl->setCurrentIndex(0); }

void TTrender::StopAutomaticPlayback()
{
    if (TrendAutoPlayback) HOME(*Playback);
}

void TTrender::DisableControlsForRun() {}

void TTrender::RestoreControls(TrendRestoreSet) {}

void TTrender::StartHeartBeat(int intervalMs) { PanelHeartBeat->start(intervalMs); }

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
    if (LoadWindow) LoadWindow->HideLoading();
}

void TTrender::SetUnitEdits(const TrendChannels<QString> &units)
{
    for (int k = 1; k <= TrendChannelCount; ++k)
        SIGUNIT[static_cast<size_t>(k)]->setText(units[static_cast<size_t>(k)]);
}

void TTrender::SetScalingBoxes(const TrendChannels<bool> &ticked)
{
    for (int k = 1; k <= TrendChannelCount; ++k) CB[static_cast<size_t>(k)]->setChecked(ticked[static_cast<size_t>(k)]);
}

} // namespace pemtra
