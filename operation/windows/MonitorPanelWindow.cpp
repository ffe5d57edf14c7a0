/*
 * Shows four drive signals on exchangeable meters, charts the PI loop on a second tab and reports
 * on both through a third. Values come either from the polling loop m_loop or from DemoTimer,
 * which makes them up; both use the same drawing methods, so one must stop before the other
 * starts. The flags and settings that steer this, such as PollingState, LinkState and
 * MeterSettings, are shared records outside the window. setVisible prepares the panel before it
 * appears, and done stops the timers and closes the loop when it goes.
 */
#include "operation/windows/MonitorPanelWindow.h"

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/ValueConversions.h"
#include "operation/MeterRules.h"
#include "operation/MonitorDemo.h"
#include "operation/MonitorSetupFile.h"
#include "operation/MonitorState.h"
#include "operation/OperationState.h"
#include "operation/windows/MeterSelectionWindow.h"
#include "operation/windows/ReportExportPage.h"
#include "operation/windows/SignalScalingWindow.h"
#include "platform/AppState.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramOptions.h"
#include "platform/StripChartData.h"
#include "platform/Waits.h"
#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/ColourDialog.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/LinearGauge.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "platform/windows/SlidingScale.h"
#include "platform/windows/StripChart.h"
#include "platform/windows/Tank.h"
#include "platform/windows/WindowFit.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDial>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

namespace pemtra {

TMoni *Moni = nullptr;

namespace {

// Slots count from 1 to 4, and the loops here leave entry 0 of the arrays indexed by slot alone.
// SigColor and the report's arrays start at 0 instead.
constexpr int MonitorSlotCount = 4;
// The entry after the four slots in MeterSettings.TimeSpan, where the PI chart keeps its own span.
constexpr int PiChartSpan = 5;
constexpr int32_t NoSignalBackground = 16509401;  // red 217, green 234, blue 251
// The dynamic property that carries a slot number on a widget, so one event filter can tell which
// slot a press belongs to.
const char *const SlotTag = "tag";

const QString NotActiveHint = QStringLiteral("Click here to activate cursor");
const QString ColourHint = QStringLiteral("Press here to change color");

// The unit labels below the signal lists, as the slots name them.
const char *const UnitLabelNames[] = {"", "LN1Label1", "LN2Label1", "LN3LABEL1", "LN4LABEL1"};

// Serves classes whose constructor takes just a parent, timers and menu bars as well as widgets.
// The parent owns the result.
template <typename Widget>
Widget *MakeMonitorControl(QWidget *parent, const QString &name)
{
    auto *widget = new Widget(parent);
    widget->setObjectName(name);
    return widget;
}

QFrame *MakeMonitorPanel(QWidget *parent, const QString &name)
{
    auto *panel = MakeMonitorControl<QFrame>(parent, name);
    panel->setFrameShape(QFrame::StyledPanel);
    return panel;
}

QLabel *MakeMonitorText(QWidget *parent, const QString &name, const QString &text)
{
    return platform::MakeLabel(parent, text, {.Name = name, .PlainText = true});
}

// Leaves a label alone when its colour is already right: UpdateMeterSlot calls this for four
// labels on each value, and setting a palette can cause a repaint.
void PaintLabelText(QLabel *label, const QColor &colour)
{
    if (label->palette().color(QPalette::WindowText) == colour) return;
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// The colour shows as a filled area only because BuildPiTunerPage turns on the swatch's background
// filling.
void PaintSwatch(QFrame *swatch, const QColor &colour)
{
    QPalette palette = swatch->palette();
    palette.setColor(QPalette::Window, colour);
    palette.setColor(QPalette::WindowText, colour);
    swatch->setPalette(palette);
}

// The strip chart's X axis from now over span `index`, titled with it.
void RestartChartAxis(platform::StripChart *chart, int32_t index)
{
    // Callers hand in a stored setting or a list's current row unchecked, so the index goes
    // through TimeSpanIndex before it is used on the table.
    const int i = TimeSpanIndex(index);
    const double now = platform::ChartTimeNow();
    // Chart time counts in days, so a span of one hour adds 1/24, about 0.0417.
    chart->setXRange(now, now + TimeSpanTable[static_cast<size_t>(i)].Days);
    chart->setXAxisTitle(TimeSpanTitle(i));
}

} // namespace

// Gives the widget to show or hide for a kind. The LED and tank kinds answer with their
// surrounding panel, so that the digits and bar, or the tank and its scale, come and go together.
// A number outside the kinds gives null, so a caller with a stored number has to compare it rather
// than use the result directly.
QWidget *MonitorMeterSlot::Meter(int kind) const
{
    switch (kind) {
    case MeterAngularGauge: return L;
    case MeterLinearGauge: return LN;
    case MeterSlidingScale: return LS;
    case MeterLedDisplay: return DIGP;
    case MeterTrending: return CHART;
    case MeterTank: return TankPanel;
    default: return nullptr;
    }
}

TMoni::TMoni(QWidget *parent) : QDialog(parent), ReportSource(MonitorReportTemplateName, MonitorReportSubject)
{
    setObjectName(QStringLiteral("Moni"));
    setWindowTitle(QStringLiteral("Monitor Panel"));
    setModal(true);
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedSpacedText));

    MonitorSelection = new QTabWidget(this);
    MonitorSelection->setObjectName(QStringLiteral("MonitorSelection"));
    // The order of the tabs matters: 0 is the monitor, 1 the PI tuner and 2 the export page, and
    // StartBClick and the page buttons use these numbers.
    MonitorSelection->addTab(BuildMonitorPage(), QStringLiteral("Monitor"));
    MonitorSelection->addTab(BuildPiTunerPage(), QStringLiteral("PI Tuner"));
    MonitorSelection->addTab(BuildExportPage(), QStringLiteral("Export / E-Mail"));

    Start1 = platform::MakeButton(this, QStringLiteral("Start1"), QStringLiteral("Start"));
    Stop1 = platform::MakeButton(this, QStringLiteral("Stop1"), QStringLiteral("Stop"));
    OpenFile = platform::MakeButton(this, QStringLiteral("OpenFile"), QStringLiteral("Open"),
                                    QStringLiteral("Open Configuration File"));
    SaveFile = platform::MakeButton(this, QStringLiteral("SaveFile"), QStringLiteral("Save"),
                                    QStringLiteral("Save Signal Selection"));
    DemoButton = platform::MakeButton(this, QStringLiteral("DemoButton"), QStringLiteral("Demo On/Off"));
    HelpButton = platform::MakeButton(this, QStringLiteral("HelpButton"), QStringLiteral("Help"));
    Preview = platform::MakeButton(this, QStringLiteral("Preview"), QStringLiteral("Preview"));
    Print = platform::MakeButton(this, QStringLiteral("Print"), QStringLiteral("Print"));
    CloseButton = platform::MakeButton(this, QStringLiteral("CloseButton"), QStringLiteral("Close"));
    DigitalOperator2 =
        platform::MakeButton(this, QStringLiteral("DigitalOperator2"), QStringLiteral("Digital Operator"));
    connect(Preview, &QPushButton::clicked, this, &TMoni::PreviewClick);
    connect(Print, &QPushButton::clicked, this, &TMoni::print1Click);
    connect(Start1, &QPushButton::clicked, this, &TMoni::StartBClick);
    connect(Stop1, &QPushButton::clicked, this, &TMoni::STOPBClick);
    connect(OpenFile, &QPushButton::clicked, this, &TMoni::OpenFileClick);
    connect(SaveFile, &QPushButton::clicked, this, &TMoni::SaveFileClick);
    connect(DemoButton, &QPushButton::clicked, this, &TMoni::DemoModeClick);
    connect(HelpButton, &QPushButton::clicked, this, &TMoni::HELPClick);
    connect(CloseButton, &QPushButton::clicked, this, &TMoni::ExitButtonClick);
    connect(DigitalOperator2, &QPushButton::clicked, this, &TMoni::DigitalOperatorClick);

    StatusPanel1 = MakeMonitorText(this, QStringLiteral("StatusPanel1"), QString());
    StatusPanel2 = MakeMonitorText(this, QStringLiteral("StatusPanel2"), QString());
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(StatusPanel1);
    statusBar->addWidget(StatusPanel2, 1);

    BuildMenus();

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {Start1, Stop1, OpenFile, SaveFile, DemoButton, DigitalOperator2, Preview, Print})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(HelpButton);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(MonitorSelection, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);

    Timer1 = MakeMonitorControl<QTimer>(this, QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TMoni::Timer1Timer);
    // Refreshes the status bar twice a second. It starts with the window object and done() leaves
    // it running.
    Timer1->start();
    // Neither an interval nor a start is given here; StartHeartBeat supplies both.
    PanelHeartBeat = MakeMonitorControl<QTimer>(this, QStringLiteral("PanelHeartBeat"));
    connect(PanelHeartBeat, &QTimer::timeout, this, &TMoni::PanelHeartBeatTimer);
    DemoTimer = MakeMonitorControl<QTimer>(this, QStringLiteral("DemoTimer"));
    DemoTimer->setInterval(100);
    connect(DemoTimer, &QTimer::timeout, this, &TMoni::DemoTimerTimer);
    // The loss of the link arrives as a program event, so the panel need not wait for a Timer1
    // tick to notice it.
    connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, this, &TMoni::ShowLinkOffline);

    // The record is shared, so it is blanked first: the first drawing of the slots must not pick
    // up a reading from elsewhere.
    MonitorReading = MonitorReadingRecord{};
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) UpdateMeterSlot(slot);
    PKNOB->setValue(200);
    IKNOB->setValue(50);
    // The two setValue calls above already write their texts through valueChanged. The derivative
    // knob still stands at 0 and has emitted nothing, so the texts are written here for all three.
    for (PiKnob knob : {PiKnob::Gain, PiKnob::IntegralTime, PiKnob::DerivativeTime}) ShowKnobText(knob);
    MonitorSelection->setCurrentIndex(0);
}

TMoni::~TMoni()
{
    // The stop request is raised before a polling start is cancelled: the loop belongs to this
    // object and must not go on after it.
    MonitorPanelState.StopRequested = true;
    CancelPollingStart(m_loop);
    // Clears the global only while it still points here, as another panel may have taken its
    // place.
    if (Moni == this) Moni = nullptr;
}

// ------------------------------------------------------------------ building

QWidget *TMoni::BuildMonitorPage()
{
    auto *page = new QWidget(this);
    auto *meters = new QGridLayout;
    // Slots 1 and 2 fill the upper row, 3 and 4 the lower: slot 3 gives row (3 - 1) / 2 = 1 and
    // column (3 - 1) % 2 = 0.
    for (int slot = 1; slot <= MonitorSlotCount; ++slot)
        meters->addWidget(BuildSlot(slot, page), (slot - 1) / 2, (slot - 1) % 2);

    SignalPages = MakeMonitorControl<QTabWidget>(page, QStringLiteral("SignalPages"));
    SignalPages->addTab(BuildSignalsPage(), QStringLiteral("Signals"));
    GoPITuner = platform::MakeButton(page, QStringLiteral("GoPITuner"), QStringLiteral("PI Tuner"));
    connect(GoPITuner, &QPushButton::clicked, this, &TMoni::GoPITunerClick);

    auto *side = new QVBoxLayout;
    side->addWidget(SignalPages, 1);
    side->addWidget(GoPITuner);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(meters, 1);
    layout->addLayout(side);
    return page;
}

// Makes the gauges and buttons of one slot and stores them in Slots. BuildSignalsPage and
// BuildPiTunerPage fill the rest of the same entry, so UpdateMeterSlot and MonSigChange must not
// run before all three pages are built.
QWidget *TMoni::BuildSlot(int slot, QWidget *parent)
{
    MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
    const QString n = QString::number(slot);
    auto *box = new QGroupBox(QStringLiteral("Monitor %1").arg(slot), parent);
    box->setObjectName(QStringLiteral("MeterPanel") + n);

    s.L = MakeMonitorControl<platform::AngularGauge>(box, QStringLiteral("L") + n);
    s.LN = MakeMonitorControl<platform::LinearGauge>(box, QStringLiteral("LN") + n);
    s.LS = MakeMonitorControl<platform::SlidingScale>(box, QStringLiteral("LS") + n);
    s.DIGP = MakeMonitorPanel(box, QStringLiteral("DIG%1P").arg(slot));
    s.DIG = MakeMonitorControl<platform::SevenSegmentDisplay>(s.DIGP, QStringLiteral("DIG") + n);
    s.DIG->setDigitCount(7);
    s.DIGB = MakeMonitorControl<platform::LedBar>(s.DIGP, QStringLiteral("DIG%1B").arg(slot));
    // UpdateMeterSlot writes the bar as a whole number against this full scale, while the gauges
    // take the value itself.
    s.DIGB->setMaximum(100);
    auto *digits = new QVBoxLayout(s.DIGP);
    digits->addWidget(s.DIG);
    digits->addWidget(s.DIGB);
    s.CHART = new platform::StripChart(1, box);
    s.CHART->setObjectName(QStringLiteral("CHART0") + n);
    s.CHART->setTimeLabelFormat(QStringLiteral(" "));
    s.TankPanel = MakeMonitorPanel(box, QStringLiteral("TankPanel") + n);
    s.TANK = MakeMonitorControl<platform::Tank>(s.TankPanel, QStringLiteral("TANK") + n);
    s.TANK_SCALE = MakeMonitorControl<platform::LinearGauge>(s.TankPanel, QStringLiteral("TANK%1_SCALE").arg(slot));
    auto *tank = new QHBoxLayout(s.TankPanel);
    tank->addWidget(s.TANK_SCALE);
    tank->addWidget(s.TANK, 1);

    s.EXTLABEL = MakeMonitorText(box, QStringLiteral("EXTLABEL") + n, QString());
    s.ResetMax = platform::MakeButton(box, QStringLiteral("ResetMax") + n, QStringLiteral("Reset Max"));
    s.SetScale = platform::MakeButton(box, QStringLiteral("SetScale") + n, QStringLiteral("Set Scale"));
    s.SetMeter = platform::MakeButton(box, QStringLiteral("SetMeter") + n, QStringLiteral("Meter Type"));
    // The slot is captured by value, because this function has long returned when a click comes.
    connect(s.ResetMax, &QPushButton::clicked, this, [this, slot] { ResetMaxClick(slot); });
    connect(s.SetScale, &QPushButton::clicked, this, [this, slot] { SetScaleClick(slot); });
    connect(s.SetMeter, &QPushButton::clicked, this, [this, slot] { MonitorSetup(slot); });

    auto *meters = new QVBoxLayout;
    for (int kind = MeterAngularGauge; kind <= MeterTank; ++kind) {
        QWidget *meter = s.Meter(kind);
        meter->setProperty(SlotTag, slot);
        meter->installEventFilter(this);
        meter->setMinimumHeight(120);
        // The six meters share one layout, which gives no room to hidden widgets, so the visible
        // one fills the box. The angular gauge is shown until ShowMeterKind applies the stored
        // kind.
        meter->setVisible(kind == MeterAngularGauge);
        meters->addWidget(meter, 1);
    }
    // A press lands on the innermost widget under the mouse, so the parts inside the LED and tank
    // panels carry the tag and the filter too.
    for (QWidget *inner : std::initializer_list<QWidget *>{s.DIG, s.DIGB, s.TANK, s.TANK_SCALE}) {
        inner->setProperty(SlotTag, slot);
        inner->installEventFilter(this);
    }
    auto *row = new QHBoxLayout;
    row->addWidget(s.EXTLABEL, 1);
    for (QPushButton *button : {s.ResetMax, s.SetScale, s.SetMeter}) row->addWidget(button);
    auto *layout = new QVBoxLayout(box);
    layout->addLayout(meters, 1);
    layout->addLayout(row);
    return box;
}

QWidget *TMoni::BuildSignalsPage()
{
    auto *page = new QWidget(this);
    auto *grid = new QGridLayout(page);
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
        const QString n = QString::number(slot);
        s.MonSig = platform::MakeList(page, QStringLiteral("MonSig") + n);
        s.Node = platform::MakeList(page, QStringLiteral("Node") + n);
        // Filled when the panel shows: each takes the width of its longest item then.
        for (QComboBox *list : {s.MonSig, s.Node}) list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        s.V = MakeMonitorControl<platform::AnalogDisplay>(page, QStringLiteral("V") + n);
        s.UnitLabel = MakeMonitorText(page, QLatin1String(UnitLabelNames[slot]), QString());
        // This signal also comes when code changes the row, which is why FormShow, OpenFileClick
        // and DemoModeClick block it while they set the lists.
        connect(s.MonSig, &QComboBox::currentIndexChanged, this, [this, slot] { MonSigChange(slot); });
        // Each slot takes two grid rows, the lists above the value and its unit: slot 3 uses rows
        // 4 and 5.
        const int row = (slot - 1) * 2;
        grid->addWidget(platform::MakeLabel(page, QStringLiteral("Signal %1").arg(slot), {.Buddy = s.MonSig}), row, 0);
        grid->addWidget(s.MonSig, row, 1);
        grid->addWidget(s.Node, row, 2);
        grid->addWidget(s.V, row + 1, 1);
        grid->addWidget(s.UnitLabel, row + 1, 2);
    }
    // Slot 1's unit label chooses its meter, as its meters do.
    Slots[1].UnitLabel->setProperty(SlotTag, 1);
    Slots[1].UnitLabel->installEventFilter(this);
    // The slots end at row 7; giving the stretch to the empty row 8 pushes them to the top.
    grid->setRowStretch(MonitorSlotCount * 2, 1);
    return page;
}

QWidget *TMoni::BuildPiTunerPage()
{
    auto *page = new QWidget(this);

    // Channel 0 is the feedback, 1 the input and 2 the output. The value labels, the swatches and
    // the points given to AddPidChartPoint keep this order, so a change here has to be made in all
    // of them.
    PIDCHART = new platform::StripChart(3, page);
    PIDCHART->setObjectName(QStringLiteral("PIDCHART"));
    PIDCHART->setTitle(QStringLiteral("PI Tuner"));
    PIDCHART->setTimeLabelFormat(QStringLiteral("hh:mm:ss ap"));
    PIDCHART->setYAxisTitle(QStringLiteral("%"));
    PIDCHART->setYRange(0, 120);
    PIDCHART->setChannelColour(0, platform::ColourFromNumber(ColourRed));
    PIDCHART->setChannelColour(1, platform::ColourFromNumber(ColourBlack));
    PIDCHART->setChannelColour(2, platform::ColourFromNumber(ColourBlue));
    PIDCHART->setCursorColour(platform::ColourFromNumber(ColourLime));
    // The hint belongs to a chart at rest; StartPidChart replaces it and StopPidChart brings it
    // back.
    PIDCHART->setToolTip(NotActiveHint);
    PIDCHART->installEventFilter(this);
    connect(PIDCHART, &platform::StripChart::cursorMoved, this, &TMoni::PIDCHARTCursorChange);

    auto *values = new QGridLayout;
    // Holds the addresses of the window's own members, so that the loop below can make each label
    // and store it in its place.
    const std::array<std::pair<QLabel **, const char *>, 3> valueLabels{
        {{&PFBV, "PFBV"}, {&PINV, "PINV"}, {&POTV, "POTV"}}};
    const char *const captions[] = {"PI Feedback:", "PI Input:", "PI Output:"};
    const ColourValue swatches[] = {ColourRed, ColourBlack, ColourBlue};
    for (size_t k = 0; k < valueLabels.size(); ++k) {
        *valueLabels[k].first = MakeMonitorText(page, QLatin1String(valueLabels[k].second), QStringLiteral("0.0 %"));
        SigColor[k] = MakeMonitorPanel(page, QStringLiteral("Sig%1Color").arg(k + 1));
        SigColor[k]->setAutoFillBackground(true);
        SigColor[k]->setFixedSize(20, 14);
        SigColor[k]->setToolTip(ColourHint);
        SigColor[k]->installEventFilter(this);
        PaintSwatch(SigColor[k], platform::ColourFromNumber(swatches[k]));
        const int row = static_cast<int>(k);
        values->addWidget(SigColor[k], row, 0);
        values->addWidget(MakeMonitorText(page, QString(), QLatin1String(captions[k])), row, 1);
        values->addWidget(*valueLabels[k].first, row, 2);
    }

    TIMEBASE = platform::MakeList(page, QStringLiteral("TIMEBASE"));
    for (const QString &text : TimeSpanTexts()) TIMEBASE->addItem(text);
    // Set before the signal is connected, so that building the page does not run TIMEBASEChange
    // and overwrite the stored span.
    TIMEBASE->setCurrentIndex(5);
    connect(TIMEBASE, &QComboBox::currentIndexChanged, this, &TMoni::TIMEBASEChange);
    ClearGraph = platform::MakeButton(page, QStringLiteral("ClearGraph"), QStringLiteral("Clear"),
                                      QStringLiteral("Clear Chart"));
    CopyGraph = platform::MakeButton(page, QStringLiteral("CopyGraph"), QStringLiteral("Copy"),
                                     QStringLiteral("Copy chart to clipboard"));
    BitBtn2 = platform::MakeButton(page, QStringLiteral("BitBtn2"), QStringLiteral("Monitors"));
    connect(ClearGraph, &QPushButton::clicked, this, &TMoni::ClearGraphClick);
    connect(CopyGraph, &QPushButton::clicked, this, &TMoni::CopyGraphClick);
    connect(BitBtn2, &QPushButton::clicked, this, &TMoni::BitBtn2Click);

    // The knobs with their labels, plus and minus buttons and Set buttons.
    auto *knobs = new QGridLayout;
    // One table row per knob. The double pointers refer to members of the window, which the loop
    // below fills as it makes the widgets.
    struct KnobControls {
        QDial **dial;
        const char *name;
        const char *caption;
        QLabel **label;
        const char *labelName;
        QPushButton **plus;
        const char *plusName;
        QPushButton **minus;
        const char *minusName;
        QPushButton **set;
        const char *setName;
        const char *setCaption;
        PiKnob knob;
    };
    const KnobControls knobControls[] = {
        {&PKNOB, "PKNOB", "P-Gain", &PGAIN_LBL, "PGAIN_LBL", &GainP, "GainP", &GainM, "GainM", &PGB, "PGB",
         "Set P-Gain", PiKnob::Gain},
        {&IKNOB, "IKNOB", "I-Time (s)", &ITIME_LBL, "ITIME_LBL", &IPlus, "IPlus", &IMinus, "IMinus", &ITB, "ITB",
         "Set I-Time", PiKnob::IntegralTime},
        {&DKNOB, "DKNOB", "D-Time (s)", &DTIME_LBL, "DTIME_LBL", &DPlus, "DPlus", &DMinus, "DMinus", &DTB, "DTB",
         "Set", PiKnob::DerivativeTime},
    };
    int column = 0;
    for (const KnobControls &c : knobControls) {
        QDial *dial = *c.dial = MakeMonitorControl<QDial>(page, QLatin1String(c.name));
        // A knob turns in whole steps from 0 to the maximum of its rule; PiKnobText converts the
        // position into the text shown below it.
        dial->setRange(0, PiKnobRuleOf(c.knob).maximum);
        dial->setNotchesVisible(true);
        *c.label = MakeMonitorText(page, QLatin1String(c.labelName), QString());
        *c.plus = platform::MakeButton(page, QLatin1String(c.plusName), QStringLiteral("+"));
        *c.minus = platform::MakeButton(page, QLatin1String(c.minusName), QStringLiteral("-"));
        *c.set = platform::MakeButton(page, QLatin1String(c.setName), QLatin1String(c.setCaption));
        // A plain copy for the lambdas to hold, since the table ends with this function.
        const PiKnob knob = c.knob;
        connect(dial, &QDial::valueChanged, this, [this, knob] { ShowKnobText(knob); });
        connect(*c.plus, &QPushButton::clicked, this, [this, knob] { MoveKnob(knob, 1); });
        connect(*c.minus, &QPushButton::clicked, this, [this, knob] { MoveKnob(knob, -1); });
        connect(*c.set, &QPushButton::clicked, this, [this, knob] { SetClick(knob); });
        knobs->addWidget(MakeMonitorText(page, QString(), QLatin1String(c.caption)), 0, column, 1, 2);
        knobs->addWidget(dial, 1, column, 1, 2);
        knobs->addWidget(*c.label, 2, column, 1, 2, Qt::AlignHCenter);
        knobs->addWidget(*c.minus, 3, column);
        knobs->addWidget(*c.plus, 3, column + 1);
        knobs->addWidget(*c.set, 4, column, 1, 2);
        // A knob spans two grid columns because its minus and plus buttons sit side by side; the
        // second knob thus starts at column 2 and the third at column 4.
        column += 2;
    }
    // The derivative time stays out of sight; Start enables it for a drive with PID.
    for (QWidget *control : std::initializer_list<QWidget *>{DKNOB, DTIME_LBL, DPlus, DMinus, DTB})
        control->setVisible(false);
    for (QWidget *control : std::initializer_list<QWidget *>{DKNOB, DPlus, DMinus, DTB}) control->setEnabled(false);
    // Older layouts kept a second set of derivative controls on the same
    // handlers; they stay out of sight with the first.
    iKnob3 = MakeMonitorControl<QDial>(page, QStringLiteral("iKnob3"));
    iKnob3->setRange(0, PiKnobRuleOf(PiKnob::DerivativeTime).maximum);
    BitBtn12 = platform::MakeButton(page, QStringLiteral("BitBtn12"), QStringLiteral("-"));
    BitBtn13 = platform::MakeButton(page, QStringLiteral("BitBtn13"), QStringLiteral("Set"));
    BitBtn14 = platform::MakeButton(page, QStringLiteral("BitBtn14"), QStringLiteral("+"));
    connect(iKnob3, &QDial::valueChanged, this, [this] { ShowKnobText(PiKnob::DerivativeTime); });
    // MoveKnob turns DKNOB here, the one dial that Knob() returns for the derivative time.
    connect(BitBtn12, &QPushButton::clicked, this, [this] { MoveKnob(PiKnob::DerivativeTime, -1); });
    connect(BitBtn13, &QPushButton::clicked, this, [this] { SetClick(PiKnob::DerivativeTime); });
    connect(BitBtn14, &QPushButton::clicked, this, [this] { MoveKnob(PiKnob::DerivativeTime, 1); });
    for (QWidget *control : std::initializer_list<QWidget *>{iKnob3, BitBtn12, BitBtn13, BitBtn14})
        control->setVisible(false);

    // The four meter values and the demo's controls.
    auto *meters = new QGridLayout;
    // A second view of the four slots for this tab: UpdateMeterSlot writes V and VA alike, so the
    // values can be followed while tuning.
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
        s.MTR = MakeMonitorText(page, QStringLiteral("MTR0%1").arg(slot), QString());
        s.VA = MakeMonitorControl<platform::AnalogDisplay>(page, QStringLiteral("V%1A").arg(slot));
        meters->addWidget(s.MTR, slot - 1, 0);
        meters->addWidget(s.VA, slot - 1, 1);
    }
    NODE5 = platform::MakeList(page, QStringLiteral("NODE5"));
    NODE5->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    PIDAUTO = MakeMonitorControl<QCheckBox>(page, QStringLiteral("PIDAUTO"));
    PIDAUTO->setText(QStringLiteral("Auto"));
    PIDAUTO->setChecked(true);
    PIDAUTO->setToolTip(QStringLiteral("Check for automatic demo mode or uncheck to control demo."));
    // clicked comes from the user's click and not from setChecked, so FormShow calls PIDAUTOClick
    // itself to bring the sliders in line with the box.
    connect(PIDAUTO, &QCheckBox::clicked, this, &TMoni::PIDAUTOClick);
    SetPoint = MakeMonitorControl<QSlider>(page, QStringLiteral("SetPoint"));
    Feedback = MakeMonitorControl<QSlider>(page, QStringLiteral("Feedback"));
    for (QSlider *slider : {SetPoint, Feedback}) {
        slider->setOrientation(Qt::Vertical);
        slider->setRange(0, 200);
    }
    // Starting positions for the demo. DemoTimerTimer passes both sliders to the demo's rules on
    // each tick and moves them when the rules answer with a new position.
    SetPoint->setValue(100);
    Feedback->setValue(50);
    auto *demo = new QHBoxLayout;
    demo->addWidget(PIDAUTO);
    demo->addWidget(SetPoint);
    demo->addWidget(Feedback);
    demo->addWidget(NODE5);

    auto *tools = new QHBoxLayout;
    tools->addWidget(MakeMonitorText(page, QString(), QStringLiteral("Time Span:")));
    tools->addWidget(TIMEBASE);
    tools->addWidget(ClearGraph);
    tools->addWidget(CopyGraph);
    tools->addStretch(1);
    tools->addWidget(BitBtn2);

    auto *right = new QVBoxLayout;
    right->addLayout(values);
    right->addLayout(knobs);
    right->addLayout(meters);
    right->addLayout(demo);
    right->addStretch(1);
    auto *left = new QVBoxLayout;
    left->addWidget(PIDCHART, 1);
    left->addLayout(tools);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addLayout(right);
    return page;
}

QWidget *TMoni::BuildExportPage()
{
    // The page comes from shared code, which gets this window as its report source; the members
    // below just keep the pointers it hands back.
    const ReportExportPage page = BuildReportExportPage(this, QStringLiteral("Export"), *this);
    Addr = page.Addr;
    SUBJECT = page.SUBJECT;
    Memo1 = page.Memo1;
    MAILSTAT = page.MAILSTAT;
    CreateMail = page.CreateMail;
    return page.Page;
}

void TMoni::BuildMenus()
{
    MainMenu1 = MakeMonitorControl<QMenuBar>(this, QStringLiteral("MainMenu1"));
    const auto addItem = &platform::MakeMenuItem;
    QMenu *file = MainMenu1->addMenu(QStringLiteral("&File"));
    StartB = addItem(file, "StartB", QStringLiteral("Start"));
    StopB = addItem(file, "StopB", QStringLiteral("Stop"));
    file->addSeparator();
    PrintPreview1 = addItem(file, "PrintPreview1", QStringLiteral("Print preview"));
    Print1 = addItem(file, "Print1", QStringLiteral("Print..."));
    Export1 = addItem(file, "Export1", QStringLiteral("&Export"));
    file->addSeparator();
    DemoMode = addItem(file, "DemoMode", QStringLiteral("Demo Mode"));
    file->addSeparator();
    Exit1 = addItem(file, "Exit1", QStringLiteral("E&xit"));
    QMenu *control = MainMenu1->addMenu(QStringLiteral("&Control"));
    DigitalOperator1 = addItem(control, "DigitalOperator1", QStringLiteral("&Digital Operator"));
    EnableOperator1 = addItem(control, "EnableOperator1", QStringLiteral("&Enable Operator"));
    EnableOperator1->setCheckable(true);
    PITuner1 = addItem(control, "PITuner1", QStringLiteral("&PI Tuner"));

    connect(PrintPreview1, &QAction::triggered, this, &TMoni::PreviewClick);
    connect(Print1, &QAction::triggered, this, &TMoni::print1Click);
    connect(StartB, &QAction::triggered, this, &TMoni::StartBClick);
    connect(StopB, &QAction::triggered, this, &TMoni::STOPBClick);
    connect(Export1, &QAction::triggered, this, &TMoni::Export1Click);
    connect(DemoMode, &QAction::triggered, this, &TMoni::DemoModeClick);
    connect(Exit1, &QAction::triggered, this, &TMoni::ExitButtonClick);
    connect(DigitalOperator1, &QAction::triggered, this, &TMoni::DigitalOperatorClick);
    // The item ticks itself; the commands follow its tick.
    connect(EnableOperator1, &QAction::triggered, this, &TMoni::ShowOperatorCommands);
    connect(PITuner1, &QAction::triggered, this, &TMoni::GoPITunerClick);
}

// -------------------------------------------------------------------- report

void TMoni::PreviewClick() { platform::PreviewReportOf(*this); }

// The print prepares anew, as the preview does: the chart of this moment.
void TMoni::print1Click() { platform::PrintReportOf(*this); }

// Collects the texts as the widgets show them, so that the report agrees with the screen and needs
// no rounding or units of its own.
MonitorReportInput TMoni::ReportInput() const
{
    MonitorReportInput input;
    input.Project = {ProjectInfo.ProjectName, ProjectInfo.UserName, ProjectInfoLines()};
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        const MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
        // The report counts its signals from 0, so slot 1 goes to entry 0 and slot 4 to entry 3.
        const auto i = static_cast<size_t>(slot - 1);
        input.Signals[i] = s.MonSig->currentText();
        input.Values[i] = s.V->text();
        input.Units[i] = s.V->unitsText();
    }
    input.PidSignals = {PFBV->text(), PINV->text(), POTV->text()};
    input.Gain = PGAIN_LBL->text();
    input.IntegralTime = ITIME_LBL->text();
    // A chart on a page the user never opened was never laid out: it is drawn
    // at a size that reads on the page.
    if (!PIDCHART->isVisible()) PIDCHART->resize(QSize(640, 320));
    QImage chart(PIDCHART->size(), QImage::Format_RGB32);
    // A new QImage starts with undefined pixels, so it is filled before the chart draws on it;
    // whatever the chart leaves unpainted comes out white on paper.
    chart.fill(Qt::white);
    PIDCHART->render(&chart);
    input.Chart = chart;
    input.Online = LinkState.Online;
    input.DemoRunning = DemoTimer->isActive();
    return input;
}

platform::ReportFill TMoni::ReportContents() const { return MonitorReportFill(ReportInput()); }

QWidget *TMoni::ReportOwner() const { return window(); }

// ------------------------------------------------------------------- showing

void TMoni::setVisible(bool visible)
{
    // The showing runs before the window goes up: it fills the signal lists,
    // and the window is measured with them.
    const bool showing = visible && !isVisible();
    // The flag was taken before the base call changes isVisible(). A second setVisible(true) on an
    // open panel therefore resets nothing.
    if (showing) {
        FormShow();
        FitToSignalLists();
    }
    QDialog::setVisible(visible);
    if (showing) {
        // Comes after the base call, since a window must be up before it can be brought to the
        // front.
        raise();
        activateWindow();
    }
}

void TMoni::FitToSignalLists()
{
    // Each list as wide as its longest item; the panel grows to what they
    // need (within the screen, its frame included) and keeps a size the user gave it.
    for (QComboBox *list : {Slots[1].MonSig, Slots[2].MonSig, Slots[3].MonSig, Slots[4].MonSig, Slots[1].Node,
                            Slots[2].Node, Slots[3].Node, Slots[4].Node, NODE5})
        list->setMinimumWidth(list->sizeHint().width());
    // Activating the layout makes it take in the new minimum widths, so that sizeHint() below
    // already counts them.
    if (QLayout *panel = layout()) panel->activate();
    // Grows but does not shrink: a panel 800 wide with a hint of 900 becomes 900, and with a hint
    // of 700 it stays at 800.
    QSize size = this->size().expandedTo(sizeHint());
    size = size.boundedTo(platform::WindowRoom(this));
    // The minimum hint is applied last and so wins over the screen limit, which could otherwise
    // squeeze the controls below the size they need.
    resize(size.expandedTo(minimumSizeHint()));
}

// Puts the panel into its starting state before it appears; setVisible calls it when the window
// goes from hidden to shown. The order matters: settings and lists are loaded first, then the axes
// and the slots' looks are derived from them.
void TMoni::FormShow()
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    MonitorSelection->setCurrentIndex(0);
    s.KeepAliveDue = false;
    EnableOperator1->setChecked(!ProgramOptions.ShowKeypadWarning);
    // setChecked does not emit triggered, so the operator commands have to be brought in line by
    // hand.
    ShowOperatorCommands();
    s.PiIntegral = 0;
    s.PiError = 0;

    PIDCHART->addPoint(platform::ChartTimeNow());
    // Also stores the list's present row as the span. With no poll running, ReadMeterSettings
    // follows and line and setting are matched again below.
    TIMEBASEChange();
    AddEventLogEntry(QStringLiteral("Monitor Panel: ACTIVATED"));

    setWindowTitle(MonitorPanelCaption(LinkState.Online));

    // Knob changes noted during an earlier showing must not count for this one.
    s.PGainChanged = false;
    s.ITimeChanged = false;
    s.DTimeChanged = false;
    for (QComboBox *node : {Slots[1].Node, Slots[2].Node, Slots[3].Node, Slots[4].Node, NODE5}) {
        const QSignalBlocker blocker(node);
        node->clear();
        node->addItem(QStringLiteral("No Network"));
        node->setCurrentIndex(0);
    }
    ResetMaximumIndicators();

    // A running poll works with these settings, lists and full scales, so they are loaded only
    // while none is active.
    if (!PollingState.MonitorPolling) {
        ReadMeterSettings();
        for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
            ApplyMeterColours(slot);
            ShowMeterKind(slot);
        }
        {
            // Blocked because TIMEBASEChange would write the row straight back into the setting it
            // came from. RestartPiChartAxis further down applies the new span.
            const QSignalBlocker blocker(TIMEBASE);
            TIMEBASE->setCurrentIndex(TimeSpanIndex(MeterSettings.TimeSpan[PiChartSpan]));
        }
        ScaleSettings.ScaleMode = 0;

        // The lists are filled anew only for a drive software other than the one they were made
        // for, so the chosen signals survive closing and reopening the panel.
        if (static_cast<int>(DriveSelection.SoftwareNumber) != s.ListsSoftwareNumber) {
            QStringList names;
            const bool filled = FillMonitorSignalLists(QLatin1Char('U'), QStringLiteral("1"), names);
            for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
                QComboBox *list = Slots[static_cast<size_t>(slot)].MonSig;
                const QSignalBlocker blocker(list);
                list->clear();
                list->addItems(names);
                // Row 0 stands for no signal: MonSigChange counts only rows above 0 as chosen.
                if (filled) list->setCurrentIndex(0);
            }
            // Without names there is nothing to choose, so the lists are switched off and the rest
            // of the preparation is skipped. ListsSoftwareNumber keeps its old value, which makes
            // the next showing try this drive again.
            if (!filled) {
                SetSignalListsEnabled(false);
                return;
            }
            s.ListsSoftwareNumber = static_cast<int16_t>(DriveSelection.SoftwareNumber);
        }
        SetSignalListsEnabled(true);
        MonitorReading.Text.clear();
        MonitorReading.Value = 0;
        ClearSlotUnits();
        ShowNoReadings();

        if (AppState.DemoMode) {
            s.PidOn = true;
            EnableDerivativeControls();
            DemoMode->setEnabled(true);
        } else {
            DemoMode->setEnabled(false);
            // Starting full scales for work with a drive. In demo mode DemoModeClick sets the same
            // three maxima when the demo is switched on or off.
            MonitorFullScaleRecord &f = MonitorFullScale;
            f.MaxFrequency = 60;
            f.FeedbackMax = 1000;
            f.UnitText.clear();
            f.MaxVoltage = 460;
            s.Divisor = 100;
            ControlRegisters.OperationRegister = 1;
            ControlRegisters.SetpointRegister = 640;
        }
    }

    RestartMeterTimeAxes();
    RestartPiChartAxis();
    // The lists were set with their signals blocked, so the colours, captions and extreme marks
    // are brought up to date here.
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) MonSigChange(slot);
    PIDAUTOClick();
}

// Names the demo first, because it can run with or without a link. Polling counts as active only
// together with a link, since the flag may still be set when the link has just gone.
void TMoni::Timer1Timer()
{
    const bool online = LinkState.Online;
    StatusPanel1->setText(online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"));
    QString state;
    if (DemoTimer->isActive()) state = QStringLiteral(" STATUS: DEMO RUNNING");
    else if (PollingState.MonitorPolling && online) state = QStringLiteral(" STATUS: ACTIVE");
    else if (online) state = QStringLiteral(" STATUS: OFF (Click start button to activate monitor real-time)");
    else state = QStringLiteral(" STATUS: OFF");
    StatusPanel2->setText(state);
}

void TMoni::ShowLinkOffline()
{
    setWindowTitle(MonitorPanelCaption(false));
    // Called directly so that the status bar does not lag behind the title by up to half a second.
    Timer1Timer();
    // The demo makes its own values and needs no link, so its meters go on undisturbed.
    if (DemoTimer->isActive()) return;
    ResetAllGauges();
    // ResetAllGauges does not touch the VA displays of the PI tuner tab; this call covers them
    // too.
    ShowNoReadings();
    const QString noPercent = NoReadingText + QStringLiteral(" %");
    ShowPidTexts({noPercent, noPercent, noPercent});
}

void TMoni::ShowNoReadings()
{
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        const MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
        for (platform::AnalogDisplay *display : {s.V, s.VA}) display->setText(NoReadingText);
        s.DIG->setText(NoReadingText);
    }
}

void TMoni::HELPClick() { GetHelp(QString::fromLatin1(HelpTopic::MonitorPanel)); }

void TMoni::GoPITunerClick() { MonitorSelection->setCurrentIndex(1); }

void TMoni::BitBtn2Click() { MonitorSelection->setCurrentIndex(0); }

void TMoni::Export1Click() { MonitorSelection->setCurrentIndex(2); }

// Brings the look of a slot in line with its list. Row 0 and the -1 of an empty list both count as
// no signal and give gray digits on the pale background.
void TMoni::MonSigChange(int slot)
{
    // The marks on the gauges belong to the signal shown before, so they start over with the new
    // one.
    ResetMaxClick(slot);
    MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
    const bool chosen = s.MonSig->currentIndex() > 0;
    const QColor background =
        chosen ? QColor(Qt::yellow) : platform::ColourFromNumber(NoSignalBackground);
    const QColor digits = chosen ? QColor(Qt::black) : QColor(Qt::gray);
    platform::SetListBackground(s.MonSig, background);
    for (platform::AnalogDisplay *display : {s.V, s.VA}) {
        display->setBackgroundColour(background);
        display->setDigitColour(digits);
    }
    s.MTR->setText(s.MonSig->currentText());
    PaintLabelText(s.MTR, digits);
}

void TMoni::ShowOperatorCommands()
{
    const bool enabled = EnableOperator1->isChecked();
    DigitalOperator1->setVisible(enabled);
    DigitalOperator2->setVisible(enabled);
}

// Goes through the menu item itself, so the tick flips and ShowOperatorCommands runs just as after
// a click in the menu.
void TMoni::EnableOperator1Click() { EnableOperator1->trigger(); }

// ----------------------------------------------------------- start and stop

void TMoni::StartBClick()
{
    // The demo and the loop draw on the same meters, so the demo has to end before the loop
    // starts.
    if (DemoTimer->isActive()) STOPBClick();
    // The export page shows no meters, so a start from there leads to the monitor tab. A start
    // from the PI tuner stays where it is.
    if (MonitorSelection->currentIndex() == 2) MonitorSelection->setCurrentIndex(0);
    m_loop.Start();
}

void TMoni::STOPBClick()
{
    PanelHeartBeat->stop();
    // DemoModeClick stops a running poll before it starts the demo, so with the demo active there
    // is only the demo to end.
    if (DemoTimer->isActive()) {
        StopDemo();
        return;
    }
    m_loop.Stop();
}

void TMoni::StopDemo()
{
    DemoTimer->stop();
    PollingState.MonitorPolling = false;
    if (LinkState.Online) {
        SetSignalListsEnabled(true);
        return;
    }
    // Without a link the lists stay closed and the gauges are cleared, so that the last invented
    // values do not remain on show.
    SetSignalListsEnabled(false);
    ResetAllGauges();
}

void TMoni::ExitButtonClick()
{
    // The loop is closed first, and the flag keeps closeEvent from doing it again. It is cleared
    // afterwards, so that the close box gets its full handling the next time.
    m_loop.Close();
    m_closingByButton = true;
    close();
    m_closingByButton = false;
}

void TMoni::closeEvent(QCloseEvent *event)
{
    // The close box does what Close does; the window is closing already.
    if (!m_closingByButton) m_loop.Close();
    MonitorPanelState.StopRequested = true;
    // For a visible dialog the base class calls reject(), which leads to done(), where the timers
    // are stopped.
    QDialog::closeEvent(event);
}

// Close, the close box and the Escape key all end up here. The timers stop first, so that no tick
// draws on the meters while the loop is being closed.
void TMoni::done(int result)
{
    PanelHeartBeat->stop();
    DemoTimer->stop();
    PollingState.MonitorPolling = false;
    MonitorPanelState.StopRequested = true;
    // ExitButtonClick or closeEvent may have closed the loop already, so Close() has to bear being
    // called more than once.
    m_loop.Close();
    StorePiChartTimeSpan();
    QDialog::done(result);
}

// The interval itself carries the state from tick to tick: PanelHeartBeatTick takes the present
// one and answers with the next. Stopping and starting around it lets the new interval count from
// now.
void TMoni::PanelHeartBeatTimer()
{
    PanelHeartBeat->stop();
    PanelHeartBeat->setInterval(PanelHeartBeatTick(PanelHeartBeat->interval()));
    PanelHeartBeat->start();
}

void TMoni::DigitalOperatorClick()
{
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForKeypad)) return;
    // A running poll has to share the drive line with the keypad, so the polling state and the
    // panel's request flag go along with the call.
    OpenKeypadFromPoller(this, PollingState.MonitorPolling, MonitorPanelState.KeypadRequested);
}

// -------------------------------------------------------------------- meters

// Each meter draws itself anew only when what it shows changed, and then
// through the usual update: the loop paints it when it next processes events,
// between two requests, never while one waits for its answer.
void TMoni::UpdateMeterSlot(int slot)
{
    // Looks after the captions of all four slots on each call, because DemoModeClick sets the
    // lists with their signals blocked and MonSigChange does not run then.
    for (int n = 1; n <= MonitorSlotCount; ++n) {
        const MonitorMeterSlot &other = Slots[static_cast<size_t>(n)];
        if (other.MTR->text() != other.MonSig->currentText()) other.MTR->setText(other.MonSig->currentText());
        PaintLabelText(other.MTR, other.MonSig->currentIndex() > 0 ? QColor(Qt::black) : QColor(Qt::gray));
    }
    // Within the loop the link's notices come in first: when it went offline
    // meanwhile, its notice left the meters without a reading, and one from
    // before the loss is not shown after it. The demo's tick processes no
    // events: a Stop run inside it would have its reset meters filled again.
    if (PollingState.MonitorPolling && !RequestInFlight()) {
        QCoreApplication::processEvents();
        // processEvents may have run a Stop click or the offline notice, so polling and link are
        // read anew here instead of relying on the test above.
        if (PollingState.MonitorPolling && !LinkState.Online) return;
    }

    MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
    // The unit is read back from the slot's label, so ShowSlotUnit has to run before this call, as
    // it does in DemoTimerTimer.
    const MeterSlotView view = BuildMeterSlotView(slot, s.UnitLabel->text(), s.L->minimum(), s.LN->minimum());
    // With no value the displays say so and the method ends. No chart point is added, which spares
    // the trace a false zero, and the ranges stay as they were.
    if (!view.HasValue) {
        for (QWidget *control : std::initializer_list<QWidget *>{s.V, s.VA, s.L, s.LN, s.LS})
            control->setEnabled(false);
        for (platform::AnalogDisplay *display : {s.V, s.VA}) display->setText(NoReadingText);
        return;
    }
    const QString text = FormatFixed(view.Value, view.Decimals);
    for (platform::AnalogDisplay *display : {s.V, s.VA}) {
        display->setEnabled(true);
        display->setText(text);
        display->setUnitsText(view.UnitsText);
    }
    s.DIG->setText(text);
    for (QWidget *gauge : std::initializer_list<QWidget *>{s.L, s.LN, s.LS}) gauge->setEnabled(true);
    // The slot's hidden meters take the value as well as the visible one, so a change of kind
    // finds them up to date and the chart with its history.
    s.L->setValue(view.Value);
    s.LN->setValue(view.Value);
    s.LS->setValue(view.Value);
    s.TANK->setValue(view.Value);
    s.TANK_SCALE->setValue(view.Value);

    const int point = s.CHART->addPoint(platform::ChartTimeNow());
    MonitorPanelState.ChartPoint = point;
    // A negative index means there is no point to write to, and the value is then left out of the
    // chart.
    if (point >= 0) s.CHART->setChannelValue(point, 0, view.Value);

    // The round gauge, the straight gauge and the chart each get a range of their own; the sliding
    // scale knows just the width of the window it shows.
    const SlotMeterRanges &r = view.Ranges;
    s.L->setRange(r.Angular.Minimum, r.Angular.Maximum);
    s.LN->setRange(r.Linear.Minimum, r.Linear.Maximum);
    s.CHART->setYRange(r.Chart.Minimum, r.Chart.Maximum);
    s.LS->setSpan(r.SlidingSpan);
    // The tank and the scale beside it must share one range, or the level would not match the
    // figures.
    s.TANK->setRange(MonitorReading.Minimum, MonitorReading.Maximum);
    s.TANK_SCALE->setRange(MonitorReading.Minimum, MonitorReading.Maximum);

    s.L->setLabelDecimals(view.Decimals);
    s.LN->setLabelDecimals(view.Decimals);
    s.LS->setLabelDecimals(view.Decimals);
    s.TANK_SCALE->setLabelDecimals(view.Decimals);
    s.CHART->setYLabelDecimals(view.Decimals);

    // The zone ends are values on the scale, so the sections are rebuilt along with the ranges.
    QList<platform::GaugeSection> sections;
    for (const MeterZone &zone : view.Zones) sections.append({zone.End, platform::ColourFromNumber(zone.Colour)});
    s.L->setSections(sections);
    s.LN->setSections(sections);
    // Rounds to the nearest whole step; in the default rounding mode a half goes to the even
    // neighbour, so 42.5 gives 42 and 43.5 gives 44.
    s.DIGB->setValue(static_cast<int>(std::nearbyint(view.LedBar)));
}

void TMoni::ResetAllGauges()
{
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
        // The needles go back to their start; the numbers say that nothing is read.
        s.L->setValue(0);
        s.LN->setValue(0);
        s.LS->setValue(0);
        s.DIG->setText(NoReadingText);
        s.V->setText(NoReadingText);
        s.DIGB->setValue(0);
        // An empty tank stands at its minimum, which need not be 0: on a range of -50 to 50 a
        // value of 0 would draw it half full.
        s.TANK->setValue(s.TANK->minimum());
        s.TANK_SCALE->setValue(s.TANK_SCALE->minimum());
    }
}

// Starts the marks of the lowest and highest value over. With a gauge at 30 on a scale of 0 to
// 100, the low mark goes to 30 and the high mark to 0, the bottom of the scale.
void TMoni::ResetMaxClick(int slot)
{
    const MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
    for (platform::ScaleGauge *gauge : std::initializer_list<platform::ScaleGauge *>{s.L, s.LN}) {
        gauge->setMinimumIndicator(gauge->value());
        gauge->setMaximumIndicator(gauge->minimum());
    }
}

void TMoni::SetScaleClick(int slot)
{
    // One scaling window serves all slots, so it learns the slot from this record, which must be
    // set before exec() blocks.
    ScaleSettings.ScaleSignal = slot;
    if (SCALE) SCALE->exec();
}

// Lets the user choose a slot's meter and then applies the slot's settings. With ShowMeterDialog
// off it applies what MeterSettings already holds, which is how OpenFileClick uses it.
void TMoni::MonitorSetup(int slot)
{
    MeterSettings.MeterPanel = slot;
    if (MonitorPanelState.ShowMeterDialog && SETMONI) SETMONI->exec();
    // MeterSettings holds the right choice once exec() returns, after Accept as after Cancel, so
    // the dialog's result is not looked at.
    StoreSlotMeterSettings(slot);
    ApplyMeterColours(slot);
    // Restarts the axes of all four charts and not just this one, which keeps them on a common
    // starting time.
    RestartMeterTimeAxes();
    ShowMeterKind(slot);
}

void TMoni::ApplyMeterColours(int slot)
{
    const auto n = static_cast<size_t>(slot);
    const MonitorMeterSlot &s = Slots[n];
    s.DIG->setSegmentColour(platform::ColourFromNumber(LedColourValue(MeterSettings.LedColour[n])));
    s.CHART->setChannelColour(0, platform::ColourFromNumber(TraceColourValue(MeterSettings.TraceColour[n])));
}

// Shows the one meter whose kind is stored. A number outside the six kinds matches none of them,
// and the slot then shows no meter.
void TMoni::ShowMeterKind(int slot)
{
    const MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
    const int32_t chosen = MeterSettings.MeterKind[static_cast<size_t>(slot)];
    for (int kind = MeterAngularGauge; kind <= MeterTank; ++kind) s.Meter(kind)->setVisible(kind == chosen);
}

void TMoni::ClearSlotUnits()
{
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) ShowSlotUnit(slot, QString());
}

// ------------------------------------------------------ the loop's controls

int TMoni::SelectedSignalItem(int slot) const { return Slots[static_cast<size_t>(slot)].MonSig->currentIndex(); }

void TMoni::SetSignalListsEnabled(bool enabled)
{
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) Slots[static_cast<size_t>(slot)].MonSig->setEnabled(enabled);
}

void TMoni::ResetMaximumIndicators()
{
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) ResetMaxClick(slot);
}

void TMoni::RestartMeterTimeAxes()
{
    for (int slot = 1; slot <= MonitorSlotCount; ++slot)
        RestartChartAxis(Slots[static_cast<size_t>(slot)].CHART, MeterSettings.TimeSpan[static_cast<size_t>(slot)]);
}

// Lifts the disabling alone. The controls were also hidden when the page was built, and this does
// not bring them into view.
void TMoni::EnableDerivativeControls()
{
    for (QWidget *control : std::initializer_list<QWidget *>{DTB, DKNOB, DPlus, DMinus}) control->setEnabled(true);
}

// The switch names each kind of knob and has no default, so a compiler can warn when one is added.
// The derivative time takes the return below it.
QDial *TMoni::Knob(PiKnob knob) const
{
    switch (knob) {
    case PiKnob::Gain: return PKNOB;
    case PiKnob::IntegralTime: return IKNOB;
    case PiKnob::DerivativeTime: break;
    }
    return DKNOB;
}

int TMoni::KnobPosition(PiKnob knob) const { return Knob(knob)->value(); }

// QDial holds the value within its range, so a position beyond the knob's maximum ends at the
// maximum. A changed value also renews the label through valueChanged.
void TMoni::SetKnobPosition(PiKnob knob, int position) { Knob(knob)->setValue(position); }

void TMoni::ShowKnobText(PiKnob knob)
{
    QLabel *label = knob == PiKnob::Gain ? PGAIN_LBL : knob == PiKnob::IntegralTime ? ITIME_LBL : DTIME_LBL;
    label->setText(PiKnobText(knob, KnobPosition(knob)));
}

void TMoni::StartPidChart()
{
    // Ends the cursor mode that a click on the resting chart may have started, before the axis
    // restarts at the present time.
    PIDCHART->setMode(platform::StripChart::Mode::Plot);
    TIMEBASEChange();
    PIDCHART->setToolTip(QStringLiteral("PID Chart"));
}

void TMoni::StopPidChart() { PIDCHART->setToolTip(NotActiveHint); }

void TMoni::AddPidChartPoint(const PidChartPoint &point)
{
    const int index = PIDCHART->addPoint(platform::ChartTimeNow());
    MonitorPanelState.ChartPoint = index;
    ShowPidTexts(point.texts);
    // The texts above are shown even when the chart takes no point, so the labels keep up with the
    // readings.
    if (index < 0) return;
    for (size_t k = 0; k < point.values.size(); ++k)
        PIDCHART->setChannelValue(index, static_cast<int>(k), point.values[k]);
}

void TMoni::ShowPidTexts(const std::array<QString, 3> &texts)
{
    PFBV->setText(texts[0]);
    PINV->setText(texts[1]);
    POTV->setText(texts[2]);
}

// UnitLabel is more than a display: UpdateMeterSlot reads the unit back from it to build the
// slot's view.
void TMoni::ShowSlotUnit(int slot, const QString &unit)
{
    const MonitorMeterSlot &s = Slots[static_cast<size_t>(slot)];
    s.L->setCaption(unit);
    s.UnitLabel->setText(unit);
    s.EXTLABEL->setText(unit);
}

void TMoni::StartHeartBeat(int intervalMs)
{
    PanelHeartBeat->setInterval(intervalMs);
    PanelHeartBeat->start();
}

// On a stopped timer this starts nothing; on a running one the wait begins anew with the new
// interval.
void TMoni::SetHeartBeatInterval(int intervalMs) { PanelHeartBeat->setInterval(intervalMs); }

// ------------------------------------------------------------------ PI tuner

void TMoni::SetClick(PiKnob knob)
{
    // The password is asked for only where the knob's rule wants it. A refusal ends here, and
    // PiSetClick is not reached.
    if (PiSetNeedsPassword(knob) && !SettingsPasswordGranted(true)) return;
    PiSetClick(knob);
}

// The plus button passes 1 and the minus button -1; what one step is worth is decided by
// MovePiKnob. The label follows through the dial's signal.
void TMoni::MoveKnob(PiKnob knob, int steps) { SetKnobPosition(knob, MovePiKnob(knob, KnobPosition(knob), steps)); }

void TMoni::TIMEBASEChange()
{
    MeterSettings.TimeSpan[PiChartSpan] = TIMEBASE->currentIndex();
    RestartPiChartAxis();
}

void TMoni::RestartPiChartAxis() { RestartChartAxis(PIDCHART, TIMEBASE->currentIndex()); }

void TMoni::PIDCHARTClick()
{
    // The cursor is for reading a chart at rest. While points still come in, the click is ignored
    // and the chart stays in plot mode.
    if (PollingState.MonitorPolling || DemoTimer->isActive()) return;
    PIDCHART->setMode(platform::StripChart::Mode::Cursor);
}

void TMoni::PIDCHARTCursorChange()
{
    std::array<QString, 3> texts;
    for (size_t k = 0; k < texts.size(); ++k) {
        const std::optional<double> value = PIDCHART->cursorValue(static_cast<int>(k));
        // The three values are gathered before a label changes, so the labels show either one
        // common cursor position or what they showed before.
        if (!value) return;
        texts[k] = FormatFixed(*value, 2, 5) + QStringLiteral(" %");
    }
    ShowPidTexts(texts);
}

void TMoni::ClearGraphClick()
{
    if (PollingState.MonitorPolling) return;
    PIDCHART->clear();
    // The cleared chart begins again at the present time, with the full span ahead of it.
    RestartPiChartAxis();
}

void TMoni::CopyGraphClick() { PIDCHART->copyToClipboard(); }

void TMoni::SigColorMouseDown(int channel)
{
    if (PollingState.MonitorPolling) return;
    const QColor colour = platform::AskColour(PIDCHART->channelColour(channel), this);
    // An invalid colour means that none was chosen; the trace and its swatch then keep the colour
    // they share.
    if (!colour.isValid()) return;
    PIDCHART->setChannelColour(channel, colour);
    PaintSwatch(SigColor[static_cast<size_t>(channel)], colour);
}

bool TMoni::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == PIDCHART) {
            // This press is not consumed, unlike the two cases below, so the chart itself can get
            // it as well.
            PIDCHARTClick();
        } else if (const auto swatch = std::find(SigColor.begin(), SigColor.end(), watched); swatch != SigColor.end()) {
            // The swatch's position in SigColor is its channel number: the second swatch gives
            // channel 1, the input.
            SigColorMouseDown(static_cast<int>(swatch - SigColor.begin()));
            return true;
        } else if (const QVariant slot = watched->property(SlotTag); slot.isValid()) {
            MonitorSetup(slot.toInt());
            // Consumed once the meter dialog is done, so that the press does not travel on to the
            // widget or its panel and open the dialog again.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ------------------------------------------------------------- setup files

void TMoni::SaveFileClick()
{
    // Ends the poll or the demo before saving. Nothing here starts it again; that is left to the
    // user.
    STOPBClick();
    MonitorSetupSignals chosen;
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        const QComboBox *list = Slots[static_cast<size_t>(slot)].MonSig;
        // An empty list has row -1; its slot keeps the entries that MonitorSetupSignals starts
        // with.
        if (list->currentIndex() < 0) continue;
        chosen.SignalText[static_cast<size_t>(slot)] = list->currentText();
        chosen.SignalIndex[static_cast<size_t>(slot)] = list->currentIndex();
    }
    SaveMonitorSetup(chosen);
}

void TMoni::OpenFileClick()
{
    STOPBClick();
    const MonitorSetupLoad load = LoadMonitorSetup();
    // With nothing loaded the panel keeps its signals and meters, though the readings were stopped
    // above.
    if (!load.Loaded) return;
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        const auto n = static_cast<size_t>(slot);
        // The signal and the meter kind are optional one by one, so a setup that lacks either
        // leaves that part of the slot as it is.
        if (const std::optional<int> item = load.SignalItem[n]) {
            QComboBox *list = Slots[n].MonSig;
            {
                const QSignalBlocker blocker(list);
                list->setCurrentIndex(*item);
            }
            // setCurrentIndex emits nothing when the row is already the current one. Blocking the
            // signal and calling the handler directly makes it run exactly once for a loaded
            // signal.
            MonSigChange(slot);
        }
        if (const std::optional<int32_t> kind = load.MeterKind[n]) {
            // MonitorSetup is borrowed here to store and apply the loaded kind without asking. The
            // dialog is allowed again right after it, or later clicks on a meter would open
            // nothing.
            MonitorPanelState.ShowMeterDialog = false;
            MeterSettings.MeterKind[n] = *kind;
            MonitorSetup(slot);
            MonitorPanelState.ShowMeterDialog = true;
        }
    }
}

// ---------------------------------------------------------------------- demo

void TMoni::DemoModeClick()
{
    MonitorFullScaleRecord &f = MonitorFullScale;
    f.MaxFrequency = 60;
    f.FeedbackMax = 1000;
    f.MaxVoltage = 460;
    f.UnitText.clear();
    ClearSlotUnits();
    // The demo's turn through the meters begins again at slot 1.
    MonitorPanelState.DemoSlot = 1;

    // The command is a switch: with the demo running it ends it, and the lists open again only if
    // there is a link to choose signals for.
    if (DemoTimer->isActive()) {
        STOPBClick();
        SetSignalListsEnabled(LinkState.Online);
        return;
    }
    // The loop has to give up the meters before the demo starts to fill them.
    if (PollingState.MonitorPolling) STOPBClick();
    DemoTimer->start();
    // Slots count from 1, so entry 0 is a filler: slots 1 to 4 get rows 1, 2, 5 and 6. A list too
    // short for its row keeps its present choice.
    const int demoItems[] = {0, 1, 2, 5, 6};
    for (int slot = 1; slot <= MonitorSlotCount; ++slot) {
        QComboBox *list = Slots[static_cast<size_t>(slot)].MonSig;
        const QSignalBlocker blocker(list);
        if (demoItems[slot] < list->count()) list->setCurrentIndex(demoItems[slot]);
    }
    ResetMaximumIndicators();
    // A click may have left the chart in cursor mode, and the demo's points need plot mode.
    PIDCHART->setMode(platform::StripChart::Mode::Plot);
    RestartPiChartAxis();
    RestartMeterTimeAxes();
}

// Ten times a second, draws one slot and adds one point to the PI chart. DemoTickSlot names the
// slot through its last argument, and the meters are then drawn by the same methods that serve
// real readings.
void TMoni::DemoTimerTimer()
{
    // Repeated on each tick, so the lists stay closed for as long as the demo runs, even if they
    // were opened in the meantime.
    SetSignalListsEnabled(false);
    const bool autoMode = PIDAUTO->isChecked();
    int slot = 1;
    const DemoSlotValue shown = DemoTickSlot(autoMode, SetPoint->value(), Feedback->value(), slot);
    ShowSlotUnit(slot, shown.unit);
    UpdateMeterSlot(slot);

    const DemoPidValues pid =
        DemoTickPidPoint(autoMode, SetPoint->value(), Feedback->value(), PKNOB->value(), IKNOB->value());
    // A negative position means that the demo leaves this slider where it is.
    if (pid.feedbackSlider >= 0) Feedback->setValue(pid.feedbackSlider);
    if (pid.setPointSlider >= 0) SetPoint->setValue(pid.setPointSlider);
    AddPidChartPoint(pid.point);
}

void TMoni::PIDAUTOClick()
{
    const bool automatic = PIDAUTO->isChecked();
    // Disabling keeps the user's hand off the sliders; DemoTimerTimer can still move them from
    // code while the demo runs by itself.
    SetPoint->setEnabled(!automatic);
    Feedback->setEnabled(!automatic);
}

} // namespace pemtra
