/*
 * Shows the drive's state on lamps, gauges, pump pictures and fault labels, fed either by the
 * polling loop or by a demo timer. Both sources end in StatusRegisterBlock; RefreshStatusDisplay
 * turns that block into a display model, and ShowDisplayModel writes the model to the controls.
 * The window is itself the StatusLoop whose BeginLoop, RunPass and EndLoop it extends. Start,
 * Stop, Demo and Close work through flags shared in StatusWindowState and PollingState, and a
 * start that is still queued must be cancelled along with them. Reports are read back from the
 * controls, not from the block.
 */
#include "operation/windows/StatusWindow.h"

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "drive_model/ValueConversions.h"
#include "operation/StatusBlock.h"
#include "operation/windows/ReportExportPage.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramOptions.h"
#include "drive_model/ProjectInformation.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/windows/PumpPicture.h"
#include "platform/windows/SevenSegmentDisplay.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace pemtra {

namespace {

const QColor StatusLampGreen(0, 220, 0);
const QColor StatusLampRed(230, 0, 0);
const QColor StatusLampYellow(255, 210, 0);

platform::Led *MakeStatusLamp(QWidget *parent, const QString &name, const QColor &colour)
{
    auto *lamp = new platform::Led(parent);
    lamp->setObjectName(name);
    lamp->setColour(colour);
    return lamp;
}

QLabel *MakeStatusValue(QWidget *parent, const QString &name, const QString &text)
{
    return platform::MakeLabel(parent, text, {.Name = name, .PlainText = true});
}

platform::AngularGauge *MakeStatusGauge(QWidget *parent, const QString &name)
{
    auto *gauge = new platform::AngularGauge(parent);
    gauge->setObjectName(name);
    gauge->setMinimumSize(170, 170);
    return gauge;
}

platform::SevenSegmentDisplay *MakeStatusDigits(QWidget *parent, const QString &name)
{
    auto *display = new platform::SevenSegmentDisplay(parent);
    display->setObjectName(name);
    display->setDigitCount(6);
    // The same "0.0" that StopDemo puts back.
    display->setText(FormatFixed(0, 1));
    return display;
}

// A lamp with its caption beside it, as one row of a grid.
void AddStatusLampRow(QGridLayout *grid, int row, platform::Led *lamp, const QString &caption)
{
    // Rows use columns 0 and 1 only; the Fault and Alarm rows put their text into column 2.
    grid->addWidget(lamp, row, 0);
    grid->addWidget(platform::MakeLabel(lamp->parentWidget(), caption, {.PlainText = true}), row, 1);
}

// One row of a grid: a caption, then labels each made with its name and start
// text (a label without a name, such as a unit, only shows its text).
struct StatusRowLabel {
    // Where the new label's pointer is stored, or null when no member needs it.
    QLabel **label;
    const char *name;
    const char *text;
};

void AddStatusLabelRow(QGridLayout *grid, int row, const char *caption, std::initializer_list<StatusRowLabel> labels)
{
    // The grid must already be installed on its group box, as the callers do by passing the box to
    // the grid's constructor; otherwise there is no parent widget to own the labels.
    QWidget *parent = grid->parentWidget();
    grid->addWidget(platform::MakeLabel(parent, QLatin1String(caption), {.PlainText = true}), row, 0);
    int column = 1;
    for (const StatusRowLabel &l : labels) {
        QLabel *label = MakeStatusValue(parent, QLatin1String(l.name), QLatin1String(l.text));
        // The unit labels EXT2 to EXT4 pass null here; ReportInput finds them later by object
        // name, so those names must stay as they are.
        if (l.label) *l.label = label;
        grid->addWidget(label, row, column++);
    }
}

// The gauges' three sections: low, normal and high feedback.
QList<platform::GaugeSection> StatusGaugeSections(const StatusGaugeRange &range)
{
    // Each entry pairs the value at which a section ends with its colour, in rising order from
    // yellow through green to red.
    return {{range.sectionEnds[0], StatusLampYellow}, {range.sectionEnds[1], StatusLampGreen},
            {range.sectionEnds[2], StatusLampRed}};
}

} // namespace

// Builds the pages, buttons, status bar and menus, then the two timers. Nothing is polled yet: the
// demo timer is created stopped and the loop waits for Start. FormShow sets the state that has to
// be fresh at each opening.
TStatFault::TStatFault(QWidget *parent)
    : QDialog(parent), ReportSource(StatusReportTemplateName, StatusReportSubject)
{
    setObjectName(QStringLiteral("StatFault"));
    setWindowTitle(QStringLiteral("Status and Fault Diagnoses"));
    setModal(true);
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedSpacedText));

    MonitorSelection = new QTabWidget(this);
    MonitorSelection->setObjectName(QStringLiteral("MonitorSelection"));
    // ExportEMail1Click opens the export page by its index, 3, so a tab added or moved here must
    // be matched there.
    MonitorSelection->addTab(BuildStatusPage(), QStringLiteral("Status"));
    MonitorSelection->addTab(BuildInputOutputPage(), QStringLiteral("I/O Status"));
    MonitorSelection->addTab(BuildAlarmFaultPage(), QStringLiteral("Alarm / Fault"));
    MonitorSelection->addTab(BuildExportPage(), QStringLiteral("Export / E-Mail"));

    StartB1 = platform::MakeButton(this, QStringLiteral("StartB1"), QStringLiteral("Start"));
    StopB1 = platform::MakeButton(this, QStringLiteral("StopB1"), QStringLiteral("Stop"));
    DemoButton = platform::MakeButton(this, QStringLiteral("DemoButton"), QStringLiteral("Demo On/Off"));
    DigitalOperator2 =
        platform::MakeButton(this, QStringLiteral("DigitalOperator2"), QStringLiteral("Digital Operator"));
    Preview = platform::MakeButton(this, QStringLiteral("Preview"), QStringLiteral("Preview"),
                                   QStringLiteral("Status Report Preview"));
    Print = platform::MakeButton(this, QStringLiteral("Print"), QStringLiteral("Print"),
                                 QStringLiteral("Print Status Report"));
    HelpButton = platform::MakeButton(this, QStringLiteral("HelpButton"), QStringLiteral("Help"));
    CloseButton = platform::MakeButton(this, QStringLiteral("CloseButton"), QStringLiteral("Close"));
    connect(Preview, &QPushButton::clicked, this, &TStatFault::PreviewClick);
    connect(Print, &QPushButton::clicked, this, &TStatFault::PrintClick);
    connect(StartB1, &QPushButton::clicked, this, &TStatFault::StartStatClick);
    connect(StopB1, &QPushButton::clicked, this, &TStatFault::STOPBClick);
    connect(DemoButton, &QPushButton::clicked, this, &TStatFault::DemoModeClick);
    connect(DigitalOperator2, &QPushButton::clicked, this, &TStatFault::DigitalOperatorClick);
    connect(HelpButton, &QPushButton::clicked, this, &TStatFault::HELPClick);
    connect(CloseButton, &QPushButton::clicked, this, &TStatFault::CloseBClick);

    StatusPanel1 = platform::MakeLabel(this, QString(), {.Name = QStringLiteral("StatusPanel1"), .PlainText = true});
    StatusPanel2 = platform::MakeLabel(this, QString(), {.Name = QStringLiteral("StatusPanel2"), .PlainText = true});
    auto *statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("StatusBar1"));
    statusBar->setSizeGripEnabled(false);
    statusBar->addWidget(StatusPanel1);
    statusBar->addWidget(StatusPanel2, 1);

    // Creates MainMenu1, which the layout takes as its menu bar further down; the call has to come
    // before that.
    BuildMenus();

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {StartB1, StopB1, DemoButton, DigitalOperator2, Preview, Print})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(HelpButton);
    buttons->addWidget(CloseButton);
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(MainMenu1);
    layout->addWidget(MonitorSelection, 1);
    layout->addLayout(buttons);
    layout->addWidget(statusBar);

    // This timer is also the demo flag: there is no separate variable, and the whole window asks
    // DemoTimer->isActive() to learn whether the demo runs.
    DemoTimer = new QTimer(this);
    DemoTimer->setObjectName(QStringLiteral("DemoTimer"));
    DemoTimer->setInterval(500);
    connect(DemoTimer, &QTimer::timeout, this, &TStatFault::DemoTimerTimer);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TStatFault::Timer1Timer);
    // Runs from construction on and is not stopped when the window closes, so its handler may
    // touch only what exists while the window is hidden.
    Timer1->start();
    // The program-wide event object outlives this window; with the window as receiver, Qt drops
    // the connection when the window is destroyed.
    connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, this, &TStatFault::ShowLinkOffline);

    MonitorSelection->setCurrentIndex(0);
}

// Requests the stop and withdraws a queued start, so that the queue does not later start a loop on
// a destroyed window.
TStatFault::~TStatFault()
{
    StatusWindowState.StopRequested = true;
    CancelPollingStart(*this);
}

QWidget *TStatFault::BuildStatusPage()
{
    auto *page = new QWidget(this);

    auto *lamps = new QGroupBox(QStringLiteral("Drive Status"), page);
    READY = MakeStatusLamp(lamps, QStringLiteral("READY"), StatusLampGreen);
    RUN = MakeStatusLamp(lamps, QStringLiteral("RUN"), StatusLampGreen);
    STOP = MakeStatusLamp(lamps, QStringLiteral("STOP"), StatusLampRed);
    FAULT = MakeStatusLamp(lamps, QStringLiteral("FAULT"), StatusLampRed);
    ALARM = MakeStatusLamp(lamps, QStringLiteral("ALARM"), StatusLampYellow);
    HB = MakeStatusLamp(lamps, QStringLiteral("HB"), StatusLampGreen);
    CURRENT_FAULT = MakeStatusValue(lamps, QStringLiteral("CURRENT_FAULT"), QStringLiteral("-"));
    // Hidden until a display model asks for it; ShowDisplayModel sets the visibility on each
    // refresh, and ClearReadings hides it again.
    CURRENT_FAULT->setVisible(false);
    auto *lampGrid = new QGridLayout(lamps);
    AddStatusLampRow(lampGrid, 0, READY, QStringLiteral("Ready"));
    AddStatusLampRow(lampGrid, 1, RUN, QStringLiteral("Run"));
    AddStatusLampRow(lampGrid, 2, STOP, QStringLiteral("Stop"));
    AddStatusLampRow(lampGrid, 3, FAULT, QStringLiteral("Fault"));
    // Sits beside the Fault lamp, in the column the lamp rows leave free.
    lampGrid->addWidget(CURRENT_FAULT, 3, 2);
    AddStatusLampRow(lampGrid, 4, ALARM, QStringLiteral("Alarm"));
    AddStatusLampRow(lampGrid, 5, HB, QStringLiteral("Communication"));
    lampGrid->setColumnStretch(2, 1);

    auto *pumps = new QGroupBox(QStringLiteral("Pumps"), page);
    auto *pumpGrid = new QGridLayout(pumps);
    for (int i = 0; i < 3; ++i) {
        // Array index and name differ by one: PUMP[0] is named PUMP1 and captioned "Pump 1".
        PUMP[i] = new platform::PumpPicture(pumps);
        PUMP[i]->setObjectName(QStringLiteral("PUMP%1").arg(i + 1));
        pumpGrid->addWidget(PUMP[i], 0, i);
        pumpGrid->addWidget(platform::MakeLabel(pumps, QStringLiteral("Pump %1").arg(i + 1), {.PlainText = true}), 1,
                            i, Qt::AlignHCenter);
    }
    PUMP_MODE = MakeStatusValue(pumps, QStringLiteral("PUMP_MODE"), QStringLiteral("Auto Mode"));
    pumpGrid->addWidget(PUMP_MODE, 2, 0, 1, 3, Qt::AlignHCenter);

    auto *values = new QGroupBox(QStringLiteral("Monitor"), page);
    auto *valueGrid = new QGridLayout(values);
    // The value labels start at "0.00", the text StopDemo returns them to. Their units are fixed
    // texts that no refresh changes.
    AddStatusLabelRow(valueGrid, 0, "Output Frequency", {{&U02, "U02", "0.00"}, {nullptr, "EXT2", "Hz"}});
    AddStatusLabelRow(valueGrid, 1, "Output Current", {{&U03, "U03", "0.00"}, {nullptr, "EXT3", "A"}});
    AddStatusLabelRow(valueGrid, 2, "Output Voltage", {{&U04, "U04", "0.00"}, {nullptr, "EXT4", "V"}});
    for (QLabel *value : {U02, U03, U04}) value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *gauges = new QGroupBox(QStringLiteral("Set-Point and Feedback"), page);
    auto *gaugeGrid = new QGridLayout(gauges);
    // L1 and SETPOINT show the set-point, L2 and FEEDBACK the feedback; ShowDisplayModel gives
    // both gauges the same range and unit.
    L1 = MakeStatusGauge(gauges, QStringLiteral("L1"));
    L2 = MakeStatusGauge(gauges, QStringLiteral("L2"));
    SETPOINT = MakeStatusDigits(gauges, QStringLiteral("SETPOINT"));
    FEEDBACK = MakeStatusDigits(gauges, QStringLiteral("FEEDBACK"));
    ResetMax1 = platform::MakeButton(gauges, QStringLiteral("ResetMax1"), QStringLiteral("Reset Max"));
    ResetMax2 = platform::MakeButton(gauges, QStringLiteral("ResetMax2"), QStringLiteral("Reset Max"));
    connect(ResetMax1, &QPushButton::clicked, this, &TStatFault::Reset1Click);
    connect(ResetMax2, &QPushButton::clicked, this, &TStatFault::Reset2Click);
    gaugeGrid->addWidget(platform::MakeLabel(gauges, QStringLiteral("Set-Point"), {.PlainText = true}), 0, 0,
                         Qt::AlignHCenter);
    gaugeGrid->addWidget(platform::MakeLabel(gauges, QStringLiteral("Feedback"), {.PlainText = true}), 0, 1,
                         Qt::AlignHCenter);
    gaugeGrid->addWidget(L1, 1, 0);
    gaugeGrid->addWidget(L2, 1, 1);
    gaugeGrid->addWidget(SETPOINT, 2, 0, Qt::AlignHCenter);
    gaugeGrid->addWidget(FEEDBACK, 2, 1, Qt::AlignHCenter);
    gaugeGrid->addWidget(ResetMax1, 3, 0, Qt::AlignHCenter);
    gaugeGrid->addWidget(ResetMax2, 3, 1, Qt::AlignHCenter);

    Gauge1 = new platform::LedBar(page);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));

    auto *left = new QVBoxLayout;
    left->addWidget(lamps);
    left->addWidget(pumps);
    left->addWidget(values);
    left->addStretch(1);
    auto *top = new QHBoxLayout;
    top->addLayout(left);
    top->addWidget(gauges, 1);
    auto *layout = new QVBoxLayout(page);
    layout->addLayout(top, 1);
    layout->addWidget(Gauge1);
    return page;
}

QWidget *TStatFault::BuildInputOutputPage()
{
    auto *page = new QWidget(this);
    auto *inputs = new QGroupBox(QStringLiteral("Digital Inputs"), page);
    auto *inputGrid = new QGridLayout(inputs);
    // The index is the terminal number less one, S[0] being S1; ShowDisplayModel and ReportInput
    // rely on the same order.
    for (int i = 0; i < 7; ++i) {
        S[i] = MakeStatusLamp(inputs, QStringLiteral("S%1").arg(i + 1), StatusLampGreen);
        AddStatusLampRow(inputGrid, i, S[i], QStringLiteral("S%1").arg(i + 1));
    }
    auto *outputs = new QGroupBox(QStringLiteral("Digital Outputs"), page);
    auto *outputGrid = new QGridLayout(outputs);
    M1 = MakeStatusLamp(outputs, QStringLiteral("M1"), StatusLampGreen);
    M3 = MakeStatusLamp(outputs, QStringLiteral("M3"), StatusLampGreen);
    AddStatusLampRow(outputGrid, 0, M1, QStringLiteral("M1-M2"));
    AddStatusLampRow(outputGrid, 1, M3, QStringLiteral("M3-M4"));
    // The empty third row takes the spare height, which keeps the two output lamps at the top
    // beside the seven inputs.
    outputGrid->setRowStretch(2, 1);
    auto *layout = new QHBoxLayout(page);
    layout->addWidget(inputs);
    layout->addWidget(outputs);
    layout->addStretch(1);
    return page;
}

QWidget *TStatFault::BuildAlarmFaultPage()
{
    auto *page = new QWidget(this);

    auto *alarms = new QGroupBox(QStringLiteral("Pump Control"), page);
    auto *alarmGrid = new QGridLayout(alarms);
    ALARM_LED = MakeStatusLamp(alarms, QStringLiteral("ALARM_LED"), StatusLampYellow);
    PRECHARGE_ACTIVE_LED = MakeStatusLamp(alarms, QStringLiteral("PRECHARGE_ACTIVE_LED"), StatusLampGreen);
    THURST_BEARING_ACTIVE_LED = MakeStatusLamp(alarms, QStringLiteral("THURST_BEARING_ACTIVE_LED"), StatusLampGreen);
    SLEEP_ACTIVE_LED = MakeStatusLamp(alarms, QStringLiteral("SLEEP_ACTIVE_LED"), StatusLampGreen);
    Alarm_Description = MakeStatusValue(alarms, QStringLiteral("Alarm_Description"), QStringLiteral("-"));
    AddStatusLampRow(alarmGrid, 0, ALARM_LED, QStringLiteral("Alarm"));
    alarmGrid->addWidget(Alarm_Description, 0, 2);
    AddStatusLampRow(alarmGrid, 1, PRECHARGE_ACTIVE_LED, QStringLiteral("Pre-Charge Active"));
    AddStatusLampRow(alarmGrid, 2, THURST_BEARING_ACTIVE_LED, QStringLiteral("Thrust Bearing Active"));
    AddStatusLampRow(alarmGrid, 3, SLEEP_ACTIVE_LED, QStringLiteral("Sleep Active"));
    alarmGrid->setColumnStretch(2, 1);

    auto *faults = new QGroupBox(QStringLiteral("Faults"), page);
    auto *faultGrid = new QGridLayout(faults);
    // In each row the first label takes the short code and the second the description; ReportInput
    // and ShowDisplayModel pair them the same way.
    AddStatusLabelRow(faultGrid, 0, "Current Fault",
                      {{&CURRENT_FAULT2, "CURRENT_FAULT2", "-"}, {&FAULT_CUR, "FAULT_CUR", "-"}});
    AddStatusLabelRow(faultGrid, 1, "Last Fault", {{&LAST_FAULT, "LAST_FAULT", "-"}, {&FAULT_DES, "FAULT_DES", "-"}});
    AddStatusLabelRow(faultGrid, 2, "2nd Fault", {{&FAULT2ND, "FAULT2ND", "-"}, {&FAULT_DES2, "FAULT_DES2", "-"}});
    AddStatusLabelRow(faultGrid, 3, "3rd Fault", {{&FAULT3RD, "FAULT3RD", "-"}, {&FAULT_DES3, "FAULT_DES3", "-"}});
    AddStatusLabelRow(faultGrid, 4, "4th Fault", {{&FAULT4TH, "FAULT4TH", "-"}, {&FAULT_DES4, "FAULT_DES4", "-"}});
    faultGrid->setColumnStretch(2, 1);

    auto *trace = new QGroupBox(QStringLiteral("Signals at Fault"), page);
    auto *traceGrid = new QGridLayout(trace);
    // Runs parallel to traceCaptions: entry 3, U207, belongs to "U2-07 Output Voltage". A row
    // added to one list needs its partner at the same place in the other, or the captions shift
    // and the loop below reads past their end.
    const StatusRowLabel traceRows[] = {
        {&U203, "U203", "0.00"}, {&U204, "U204", "0.00"}, {&U205, "U205", "0.0"},
        {&U207, "U207", "0.0"},  {&U208, "U208", "0"},    {&U209, "U209", "0.0"},
        {&U211, "U211", "00000000"}, {&U212, "U212", "00000000"}};
    const char *traceCaptions[] = {"U2-03 Frequency Reference", "U2-04 Output Frequency", "U2-05 Output Current",
                                   "U2-07 Output Voltage",      "U2-08 DC Bus Voltage",   "U2-09 Output Power",
                                   "U2-11 Input Terminals",     "U2-12 Output Terminals"};
    int row = 0;
    for (const StatusRowLabel &value : traceRows) {
        // The call stores the new label through value.label, so the pointer may be used only after
        // it.
        AddStatusLabelRow(traceGrid, row, traceCaptions[row], {value});
        (*value.label)->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ++row;
    }
    UpdateLabel = MakeStatusValue(trace, QStringLiteral("UpdateLabel"), QStringLiteral("Please wait updating signals..."));
    UpdateLabel->setVisible(false);
    BitBtn1 = platform::MakeButton(trace, QStringLiteral("BitBtn1"), QStringLiteral("Update"));
    connect(BitBtn1, &QPushButton::clicked, this, &TStatFault::BitBtn1Click);
    // After the loop row is 8, the first free row below the eight signals.
    traceGrid->addWidget(UpdateLabel, row, 0);
    traceGrid->addWidget(BitBtn1, row, 1);

    auto *left = new QVBoxLayout;
    left->addWidget(alarms);
    left->addWidget(faults);
    left->addStretch(1);
    auto *layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addWidget(trace);
    return page;
}

// Hands this window over as the report source, so an export takes its contents from ReportContents
// at the moment it asks for them. The page is built with this window as parent, which keeps the
// source alive as long as the page. The mail controls are copied into members; the pointers refer
// to the same controls.
QWidget *TStatFault::BuildExportPage()
{
    const ReportExportPage page =
        BuildReportExportPage(this, QStringLiteral("Select format to export status and diagnostics overview"), *this);
    Addr = page.Addr;
    SUBJECT = page.SUBJECT;
    Memo1 = page.Memo1;
    MAILSTAT = page.MAILSTAT;
    CreateMail = page.CreateMail;
    return page.Page;
}

// Creates the menu items and connects them to the same handlers as the buttons, so both ways run
// through the same checks.
void TStatFault::BuildMenus()
{
    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    const auto addItem = &platform::MakeMenuItem;
    QMenu *file = MainMenu1->addMenu(QStringLiteral("File"));
    Start1 = addItem(file, "Start1", QStringLiteral("Start"));
    Stop1 = addItem(file, "Stop1", QStringLiteral("Stop"));
    file->addSeparator();
    PrintPreview1 = addItem(file, "PrintPreview1", QStringLiteral("Print preview"));
    Print1 = addItem(file, "Print1", QStringLiteral("Print..."));
    ExportEMail1 = addItem(file, "ExportEMail1", QStringLiteral("&Export/E-Mail"));
    file->addSeparator();
    DemoMode1 = addItem(file, "DemoMode1", QStringLiteral("Demo Mode"));
    file->addSeparator();
    Exit1 = addItem(file, "Exit1", QStringLiteral("E&xit"));
    QMenu *control = MainMenu1->addMenu(QStringLiteral("Control"));
    DigitalOperator1 = addItem(control, "DigitalOperator1", QStringLiteral("&Digital Operator"));
    EnableOperator1 = addItem(control, "EnableOperator1", QStringLiteral("&Enable Operator"));
    // Must be checkable: ShowOperatorCommands reads the tick, and a trigger then flips it before
    // the signal is sent.
    EnableOperator1->setCheckable(true);
    QMenu *help = MainMenu1->addMenu(QStringLiteral("Help"));
    Help1 = addItem(help, "Help1", QStringLiteral("Help"));

    connect(PrintPreview1, &QAction::triggered, this, &TStatFault::PreviewClick);
    connect(Print1, &QAction::triggered, this, &TStatFault::PrintClick);
    connect(Start1, &QAction::triggered, this, &TStatFault::StartStatClick);
    connect(Stop1, &QAction::triggered, this, &TStatFault::STOPBClick);
    connect(ExportEMail1, &QAction::triggered, this, &TStatFault::ExportEMail1Click);
    connect(DemoMode1, &QAction::triggered, this, &TStatFault::DemoModeClick);
    connect(Exit1, &QAction::triggered, this, &TStatFault::CloseBClick);
    connect(DigitalOperator1, &QAction::triggered, this, &TStatFault::DigitalOperatorClick);
    // The item ticks itself; the commands follow its tick.
    connect(EnableOperator1, &QAction::triggered, this, &TStatFault::ShowOperatorCommands);
    connect(Help1, &QAction::triggered, this, &TStatFault::HELPClick);
}

void TStatFault::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous show comes from the window system, for example on restoring a minimised
    // window. Resetting there would stop a running demo, so only shows made by the program reset
    // the window.
    if (!event->spontaneous()) FormShow();
}

// Brings the window to its opening state: operator commands by the program option, heartbeat and
// bar restarted, demo stopped and the caption set by the link. It does not start polling.
void TStatFault::FormShow()
{
    // The option is inverted: with the keypad warning on, the item starts unticked and the
    // operator commands are hidden.
    EnableOperator1->setChecked(!ProgramOptions.ShowKeypadWarning);
    // setChecked does not send triggered, so the commands have to be brought in line by hand.
    ShowOperatorCommands();
    StatusWindowState.HeartbeatLit = false;
    HB->setLit(false);
    Setbar(0);
    PollingState.Token = 1;
    DemoTimer->stop();
    setWindowTitle(StatusCaption(LinkState.Online));
}

// Runs on the offline notice and again from EndLoop when the loop left for that reason. It only
// sets fixed states, so a second run changes nothing more.
void TStatFault::ShowLinkOffline()
{
    setWindowTitle(StatusCaption(false));
    // Called directly so that the status bar changes now and not up to half a second later.
    Timer1Timer();
    // A running demo does not depend on the link, so its values stay.
    if (!DemoTimer->isActive()) ClearReadings();
}

// Takes live readings off the display: lamps go out, gauges drop to their minimum, and the numbers
// give way to NoReadingText, so that no zero can be taken for a measured value. The fault lists
// and the signals stored at the fault keep their last texts.
void TStatFault::ClearReadings()
{
    StopPumps();
    for (platform::Led *lamp : {READY, RUN, STOP, FAULT, ALARM, HB, ALARM_LED, PRECHARGE_ACTIVE_LED,
                                THURST_BEARING_ACTIVE_LED, SLEEP_ACTIVE_LED, M1, M3})
        lamp->setLit(false);
    for (platform::Led *lamp : S) lamp->setLit(false);
    // Cleared together with the HB lamp; Timer1Timer copies this flag to the lamp and would
    // otherwise light it again at its next tick.
    StatusWindowState.HeartbeatLit = false;
    CURRENT_FAULT->setVisible(false);
    for (platform::AngularGauge *gauge : {L1, L2}) gauge->setValue(gauge->minimum());
    for (platform::SevenSegmentDisplay *display : {SETPOINT, FEEDBACK}) display->setText(NoReadingText);
    for (QLabel *value : {U02, U03, U04}) value->setText(NoReadingText);
    Alarm_Description->setText(QStringLiteral("-"));
}

// Shows or hides the menu item and the button together, by the tick of EnableOperator1.
void TStatFault::ShowOperatorCommands()
{
    const bool enabled = EnableOperator1->isChecked();
    DigitalOperator1->setVisible(enabled);
    DigitalOperator2->setVisible(enabled);
}

// Starts polling unless it already runs or the drive is offline; the offline case only shows a
// message. A running demo is ended first, since it would go on writing invented values into the
// same register block.
void TStatFault::StartStatClick()
{
    if (PollingState.StatusPolling) return;
    if (!LinkState.Online) {
        platform::showMessage(
            platform::MessageIcon::Confirmation,
            QStringLiteral("You are currently OFFLINE, in order to view status real-time you must first establish "
                           "communication with the unit.\rSelect the \"Go Online\" option from the main window to "
                           "establish communication."),
            platform::ButtonOk);
        return;
    }
    if (DemoTimer->isActive()) StopDemo();
    // Queued while another exchange holds the line: the loop then starts from
    // the event loop, and Stop, Close or Demo before that forget it.
    if (StartPollingLoop(*this) == PollingStart::Queued) m_startWaiting = true;
}

// Marks the queued start as used up, lets the base class prepare the loop and sets the bar to 0.
// From here on PollingState.StatusPolling, not m_startWaiting, is what Stop and Demo have to deal
// with.
bool TStatFault::BeginLoop()
{
    m_startWaiting = false;
    StatusLoop::BeginLoop();
    Setbar(0);
    return true;
}

bool TStatFault::RunPass()
{
    // The base class does the pass first; only then does the display take over the register block.
    StatusLoop::RunPass();
    // A pass in which the link went offline shows nothing of it: the words
    // read before are no reading once the notice cleared the display.
    if (LinkState.Online) RefreshStatusDisplay();
    return true;
}

// Tidies up after the last pass: pumps stand still and the heartbeat goes dark, flag and lamp
// together. With the link still up, this override leaves the other readings as the last pass
// showed them.
void TStatFault::EndLoop()
{
    StatusLoop::EndLoop();
    StopPumps();
    StatusWindowState.HeartbeatLit = false;
    HB->setLit(false);
    // A loop that left because the link went offline ends as the notice does.
    if (!LinkState.Online) ShowLinkOffline();
}

QObject *TStatFault::KeypadOwner() { return this; }

// Stops both the running and the flowing picture; ShowDisplayModel sets the two from one value, so
// they must also end together.
void TStatFault::StopPumps()
{
    for (platform::PumpPicture *pump : PUMP) {
        pump->setRunning(false);
        pump->setFlowing(false);
    }
}

// Ends whichever source is active. With the demo running it only ends the demo and returns;
// otherwise it stops the loop, cancels a queued start and releases the keypad.
void TStatFault::STOPBClick()
{
    if (DemoTimer->isActive()) {
        StopDemo();
        return;
    }
    StatusWindowState.StopRequested = true;
    // Cleared here and not left to the loop's end, so the status bar and the Demo button see
    // polling as off at once.
    PollingState.StatusPolling = false;
    // A start that is still queued has no loop to see the stop request, so it has to be withdrawn
    // separately, and its mark cleared with it.
    CancelPollingStart(*this);
    m_startWaiting = false;
    ReleaseKeypadForStop();
}

// Ends the demo and puts the start texts back, zeros and dashes, where ClearReadings would show
// NoReadingText. The next start then does not begin on demo values.
void TStatFault::StopDemo()
{
    DemoTimer->stop();
    PollingState.StatusPolling = false;
    StopPumps();
    for (platform::AngularGauge *gauge : {L1, L2}) {
        gauge->setValue(0);
        // The peak marker is set back as well, or the highest demo value would stay on the gauge
        // during real polling.
        gauge->setMaximumIndicator(0);
    }
    SETPOINT->setText(FormatFixed(0, 1));
    FEEDBACK->setText(FormatFixed(0, 1));
    for (QLabel *value : {U02, U03, U04}) value->setText(QStringLiteral("0.00"));
    for (platform::Led *lamp : {READY, RUN, STOP, ALARM, ALARM_LED, FAULT, PRECHARGE_ACTIVE_LED,
                                THURST_BEARING_ACTIVE_LED, M1, M3})
        lamp->setLit(false);
    for (platform::Led *lamp : S) lamp->setLit(false);
    for (QLabel *label : {Alarm_Description, CURRENT_FAULT2, FAULT_CUR, LAST_FAULT, FAULT_DES})
        label->setText(QStringLiteral("-"));
}

// Requests the stop and drops a pending keypad request before closing. The rest of the shutdown
// follows in FormClose, which done calls.
void TStatFault::CloseBClick()
{
    StatusWindowState.StopRequested = true;
    StatusWindowState.KeypadRequested = false;
    // close() sends a close event to this same window; the flag tells closeEvent that this handler
    // already ran. It is taken back afterwards so that the close box works at the next opening.
    m_closingByButton = true;
    close();
    m_closingByButton = false;
}

void TStatFault::closeEvent(QCloseEvent *event)
{
    // The close box goes through the Close button's handler first.
    if (!m_closingByButton) CloseBClick();
    // The base class turns the close into reject(), which leads to done and so to FormClose.
    QDialog::closeEvent(event);
}

// Accept, reject and the Escape key all arrive here, also when CloseBClick never ran, which makes
// this the place where polling is sure to be shut down. The cleanup comes before the base class
// hides the window and ends the modal run.
void TStatFault::done(int result)
{
    FormClose();
    QDialog::done(result);
}

// Does what Stop does for the loop and stops the demo timer too, whichever of them was active.
// Unlike StopDemo it leaves the values on the controls.
void TStatFault::FormClose()
{
    StatusWindowState.StopRequested = true;
    PollingState.StatusPolling = false;
    CancelPollingStart(*this);
    m_startWaiting = false;
    ReleaseKeypadForStop();
    DemoTimer->stop();
}

// Switches between three states. Polling or a queued start is stopped and the demo takes over; a
// running demo is stopped and nothing follows; an idle window starts the demo. The first demo
// values appear with the first tick, half a second later.
void TStatFault::DemoModeClick()
{
    const bool demoRunning = DemoTimer->isActive();
    if ((PollingState.StatusPolling || m_startWaiting) && !demoRunning) {
        // Has to come before the timer starts: STOPBClick takes an active demo timer as a demo to
        // stop, and would end the new demo and leave the loop alone.
        STOPBClick();
        DemoTimer->start();
    } else if (demoRunning) {
        // With the timer active this goes to StopDemo, which also resets the display.
        STOPBClick();
    } else {
        DemoTimer->start();
    }
}

// No data is made here; RefreshStatusDisplay sees the active timer and fills the block itself.
void TStatFault::DemoTimerTimer() { RefreshStatusDisplay(); }

// Copies the shared flags to the status bar, the update note and the HB lamp twice a second. The
// code that changes those flags therefore need not touch these controls.
void TStatFault::Timer1Timer()
{
    const bool online = LinkState.Online;
    // The note stays up while the first-pass flag stands and goes at the next tick once the flag
    // is cleared or the link is down.
    UpdateLabel->setVisible(online && StatusWindowState.FirstPass);
    StatusPanel1->setText(StatusLinkText(online));
    StatusPanel2->setText(StatusActivityText(DemoTimer->isActive(), PollingState.StatusPolling, online));
    // Every read of a pass toggles the heartbeat; the lamp shows where it stands.
    HB->setLit(StatusWindowState.HeartbeatLit);
}

void TStatFault::DigitalOperatorClick()
{
    // The password is asked before anything else, so a refusal leaves the polling and the keypad
    // request as they were.
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForKeypad)) return;
    OpenKeypadFromPoller(this, PollingState.StatusPolling, StatusWindowState.KeypadRequested);
}

// trigger() flips the tick and sends the signal that ShowOperatorCommands is connected to;
// setChecked would change the tick alone.
void TStatFault::EnableOperator1Click() { EnableOperator1->trigger(); }

// Reads nothing itself: online it raises the first-pass flag and shows the waiting note at once,
// without waiting for Timer1. Offline it only makes sure that the note is hidden.
void TStatFault::BitBtn1Click()
{
    if (LinkState.Online) {
        StatusWindowState.FirstPass = true;
        UpdateLabel->setVisible(true);
    } else {
        UpdateLabel->setVisible(false);
    }
}

void TStatFault::Reset1Click() { L1->resetMaximumIndicator(); }

void TStatFault::Reset2Click() { L2->resetMaximumIndicator(); }

// Index 3 is the fourth tab, as the constructor adds them.
void TStatFault::ExportEMail1Click() { MonitorSelection->setCurrentIndex(3); }

void TStatFault::PreviewClick() { platform::PreviewReportOf(*this); }

void TStatFault::PrintClick() { platform::PrintReportOf(*this); }

// Collects the report from the controls, so the paper shows what the screen shows, whether the
// values come from the drive, the demo or a cleared display.
StatusReportInput TStatFault::ReportInput() const
{
    StatusReportInput input;
    input.Project = {ProjectInfo.ProjectName, ProjectInfo.UserName, ProjectInfoLines()};
    input.Setpoint = SETPOINT->text();
    // The gauge's caption holds the unit; ShowDisplayModel writes it there at each refresh.
    input.SetpointUnit = L1->caption();
    input.Feedback = FEEDBACK->text();
    input.FeedbackUnit = L2->caption();
    const std::array<QLabel *, 3> monitors{U02, U03, U04};
    for (size_t i = 0; i < monitors.size(); ++i) {
        input.Monitors[i] = monitors[i]->text();
        // Output frequency, index 0, has its unit in EXT2, hence the 2 added. A label that is not
        // found gives an empty unit and no failure.
        const auto *unit = findChild<QLabel *>(QStringLiteral("EXT%1").arg(i + 2));
        input.MonitorUnits[i] = unit ? unit->text() : QString();
    }
    input.Ready = READY->isLit();
    input.Run = RUN->isLit();
    input.Stop = STOP->isLit();
    input.Alarm = ALARM->isLit();
    input.Fault = FAULT->isLit();
    input.Precharge = PRECHARGE_ACTIVE_LED->isLit();
    input.ThrustBearing = THURST_BEARING_ACTIVE_LED->isLit();
    input.Sleep = SLEEP_ACTIVE_LED->isLit();
    input.AlarmDescription = Alarm_Description->text();
    // The order is fixed by the report: current fault first, then from the last fault back to the
    // fourth.
    const std::array<std::pair<QLabel *, QLabel *>, 5> faults{{{CURRENT_FAULT2, FAULT_CUR},
                                                               {LAST_FAULT, FAULT_DES},
                                                               {FAULT2ND, FAULT_DES2},
                                                               {FAULT3RD, FAULT_DES3},
                                                               {FAULT4TH, FAULT_DES4}}};
    for (size_t i = 0; i < faults.size(); ++i) input.Faults[i] = {faults[i].first->text(), faults[i].second->text()};
    for (size_t i = 0; i < S.size(); ++i) input.Inputs[i] = S[i]->isLit();
    input.M1 = M1->isLit();
    input.M3 = M3->isLit();
    input.Online = LinkState.Online;
    input.DemoRunning = DemoTimer->isActive();
    return input;
}

// Takes a new snapshot at each call, so every preview, print or export gets the values of its own
// moment.
platform::ReportFill TStatFault::ReportContents() const { return StatusReportFill(ReportInput()); }

QWidget *TStatFault::ReportOwner() const { return window(); }

void TStatFault::HELPClick() { GetHelp(QString::fromLatin1(HelpTopic::StatusAndDiagnosticsPanel)); }

// Moves the bar and, as a side effect, flips the heartbeat: a flag that was false is true
// afterwards, and the lamp follows at once. FormShow clears the flag just before its call, so the
// window opens with the heartbeat lit.
void TStatFault::Setbar(int position)
{
    Gauge1->setValue(position);
    StatusWindowState.HeartbeatLit = !StatusWindowState.HeartbeatLit;
    HB->setLit(StatusWindowState.HeartbeatLit);
}

// The single way from register block to screen, used by each online pass and each demo tick.
void TStatFault::RefreshStatusDisplay()
{
    // In the demo the block is overwritten with made-up registers before the model is built, so
    // everything after this line treats demo and drive data alike.
    if (DemoTimer->isActive()) FillDemoStatusBlock(StatusRegisterBlock);
    ShowDisplayModel(BuildStatusDisplay(StatusRegisterBlock, AppState.DemoMode));
    HB->setLit(StatusWindowState.HeartbeatLit);
}

// Writes a finished model to the controls and decides nothing about the drive itself. The lamps,
// signal texts, gauges and pump state are set on each call; the fault texts only when the model
// carries them.
void TStatFault::ShowDisplayModel(const StatusDisplayModel &m)
{
    READY->setLit(m.ready);
    STOP->setLit(m.stop);
    RUN->setLit(m.run);
    FAULT->setLit(m.fault);
    CURRENT_FAULT->setVisible(m.currentFaultVisible);
    M1->setLit(m.m1);
    M3->setLit(m.m3);
    for (size_t i = 0; i < S.size(); ++i) S[i]->setLit(m.inputs[i]);
    for (size_t i = 0; i < PUMP.size(); ++i) {
        // One value drives both properties: a pump that runs is also shown with flow.
        PUMP[i]->setRunning(m.pumpsRunning[i]);
        PUMP[i]->setFlowing(m.pumpsRunning[i]);
    }

    U02->setText(m.u02);
    U03->setText(m.u03);
    U04->setText(m.u04);
    U203->setText(m.u203);
    U204->setText(m.u204);
    U205->setText(m.u205);
    U207->setText(m.u207);
    U208->setText(m.u208);
    U209->setText(m.u209);
    U211->setText(m.u211);
    U212->setText(m.u212);

    for (platform::AngularGauge *gauge : {L1, L2}) {
        // Without a range in the model, the gauges keep the scale and sections they had; only the
        // unit is renewed. The range is set before the values further down, so that the needles
        // are placed on the new scale.
        if (m.gaugeRange) {
            gauge->setRange(0, m.gaugeRange->fullScale);
            gauge->setSections(StatusGaugeSections(*m.gaugeRange));
            gauge->setLabelDecimals(m.gaugeRange->labelDecimals);
        }
        gauge->setCaption(m.gaugeUnit);
    }
    L1->setValue(m.setpointPosition);
    L2->setValue(m.feedbackPosition);
    // The digits are formatted from the same number as the needle, so the two cannot disagree.
    SETPOINT->setText(FormatFixed(m.setpointPosition, 1));
    FEEDBACK->setText(FormatFixed(m.feedbackPosition, 1));

    ALARM_LED->setLit(m.alarm);
    // The same alarm state lights two lamps: ALARM on the Status page and ALARM_LED on the Alarm /
    // Fault page.
    ALARM->setLit(m.alarm);
    Alarm_Description->setText(m.alarmDescription);
    PUMP_MODE->setText(m.pumpMode);
    PRECHARGE_ACTIVE_LED->setLit(m.prechargeActive);
    THURST_BEARING_ACTIVE_LED->setLit(m.thrustBearingActive);
    SLEEP_ACTIVE_LED->setLit(m.sleepActive);

    // Without fault data the earlier codes and descriptions stay. Anything that has to follow each
    // refresh must stand above this line.
    if (!m.faultsShown) return;
    // The code appears twice, beside the Fault lamp and in the fault list; only the first is
    // hidden and shown by the model.
    CURRENT_FAULT->setText(m.currentFault.shortCode);
    CURRENT_FAULT2->setText(m.currentFault.shortCode);
    FAULT_CUR->setText(m.currentFault.description);
    const std::array<std::pair<QLabel *, QLabel *>, 4> history{
        {{LAST_FAULT, FAULT_DES}, {FAULT2ND, FAULT_DES2}, {FAULT3RD, FAULT_DES3}, {FAULT4TH, FAULT_DES4}}};
    // Entry 0 of the history is the last fault and entry 3 the fourth, the order in which the rows
    // were built.
    for (size_t i = 0; i < history.size(); ++i) {
        history[i].first->setText(m.faultHistory[i].shortCode);
        history[i].second->setText(m.faultHistory[i].description);
    }
}

} // namespace pemtra
