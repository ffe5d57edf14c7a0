/*
 * Runs a modal pump station simulator: it shows the model's state as lamps, pictures, displays and
 * a chart, and feeds the panel's switches and sliders back into the model. CaseTimer drives
 * AdvanceClockTo, which hands the window to m_clock and then redraws everything from the global
 * SimulatorState. Sliders hold whole numbers, so a decimals property on each one scales its
 * position. showEvent loads parameters, scales the sliders and starts the timers, while done stops
 * them and resets the model. After a parameter edit a polling timer waits for the editor to close,
 * then rescales the panel and, on a changed pumping mode, restarts the run.
 */
#include "wizard/windows/SimulatorWindow.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/StripChartData.h"
#include "platform/Waits.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "platform/windows/StripChart.h"
#include "platform/windows/Tank.h"
#include "platform/windows/WindowFit.h"
#include "wizard/windows/SimulatorPictures.h"

#include <QApplication>
#include <QCheckBox>
#include <QDial>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

namespace pemtra {

// Stays null until it is assigned elsewhere; SimulatorClick checks it before opening the window.
TSimulator *Simulator = nullptr;

namespace {

// Names the dynamic property that tells how many decimals a slider's whole-number position
// carries: position 455 with 1 decimal stands for 45.5. SliderValue and MoveSlider both rely on
// it.
constexpr char SimDecimalsProperty[] = "tickDecimals";
// Chart time is counted in days, so 20 seconds become 20 / 86400 of a day.
constexpr double SimChartSpanDays = 20.0 / 86400;

int SimWindowRound(double value) { return static_cast<int>(std::nearbyint(value)); }

// The clamp keeps the factor between 1 and 1000000, so dividing by it cannot divide by zero.
double SimTenPower(int decimals) { return std::pow(10.0, std::clamp(decimals, 0, 6)); }

// The seven-segment display's text of a value.
QString SimDisplayText(double value, int decimals) { return FormatFixed(value, std::max(0, decimals)); }

// The displays keep one size whatever room the window gives them.
void SimFixDisplaySize(QWidget *display) { display->setFixedSize(110, 34); }

QGroupBox *SimGroup(QWidget *parent, const char *name, const QString &title)
{
    auto *group = new QGroupBox(title, parent);
    group->setObjectName(QLatin1String(name));
    return group;
}

// The pictures of a pump page, by name: motors and pump lamps per pump, pipes
// per pump.
struct SimPipeSet {
    int pump;
    const char *pattern;  // %1: the page
    int count;            // 0: one pipe without a number
};

} // namespace

// Builds the widgets first, then the timers whose handlers use them. Of the timers only Tank
// starts here; the clock, the chart and the delayed set-point start in showEvent, and m_editDone
// starts when the parameter editor is requested.
TSimulator::TSimulator(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TSimulator"));
    setWindowTitle(QStringLiteral("Pump Simulator"));

    auto *top = new QHBoxLayout(this);
    PumpSystem = new QStackedWidget(this);
    PumpSystem->setObjectName(QStringLiteral("PumpSystem"));
    BuildPumpPages();
    auto *left = new QVBoxLayout;
    left->addWidget(PumpSystem);
    PumpChart1 = new platform::StripChart(2, this);
    PumpChart1->setObjectName(QStringLiteral("PumpChart1"));
    PumpChart1->setChannelColour(0, Qt::red);
    PumpChart1->setChannelColour(1, Qt::blue);
    PumpChart1->setYRange(0, 120);
    PumpChart1->setYAxisTitle(QStringLiteral("(%)"));
    PumpChart1->setXAxisTitle(QStringLiteral("Time (sec.)"));
    PumpChart1->setTimeLabelFormat(QStringLiteral("hh:mm:ss"));
    left->addWidget(PumpChart1, 1);
    top->addLayout(left, 3);
    auto *panel = new QWidget(this);
    BuildControls(panel);
    top->addWidget(panel, 2);

    CaseTimer = new QTimer(this);
    CaseTimer->setObjectName(QStringLiteral("CaseTimer"));
    // The 5 ms tick is only a wake-up. Model time comes from m_elapsed, so a late or dropped tick
    // loses no simulated time.
    CaseTimer->setInterval(5);
    CaseTimer->setTimerType(Qt::PreciseTimer);
    // A step may warn in a box: never inside a request's wait (the heartbeat
    // may read the drive under the simulator); the clock catches up after it.
    connect(CaseTimer, &QTimer::timeout, this, [this] {
        // m_elapsed keeps running while ticks are skipped, so the first tick let through passes
        // the whole elapsed time to the clock.
        if (!RequestInFlight()) AdvanceClockTo(m_elapsed.elapsed());
    });
    CHARTTIMER = new QTimer(this);
    CHARTTIMER->setObjectName(QStringLiteral("CHARTTIMER"));
    // Twenty points a second, or about 400 across the chart's 20 second span.
    CHARTTIMER->setInterval(50);
    connect(CHARTTIMER, &QTimer::timeout, this, &TSimulator::CHARTTIMERTimer);
    // Inside this class the name Tank means this timer, so the level picture's type has to be
    // written platform::Tank.
    Tank = new QTimer(this);
    Tank->setObjectName(QStringLiteral("Tank"));
    Tank->setInterval(1000);
    connect(Tank, &QTimer::timeout, this, &TSimulator::TankTimer);
    Tank->start();
    InitializationTimer = new QTimer(this);
    InitializationTimer->setObjectName(QStringLiteral("InitializationTimer"));
    InitializationTimer->setInterval(500);
    connect(InitializationTimer, &QTimer::timeout, this, &TSimulator::InitializationTimerTimer);
    // The interval at which FinishParameterEdit checks whether the editor has closed.
    m_editDone.setInterval(50);
    connect(&m_editDone, &QTimer::timeout, this, &TSimulator::FinishParameterEdit);

    ResetRunState();
    ResetSimulatorState();
}

// UpdateSimulatorView finds the lamps of the control panel again by this object name, so a renamed
// lamp must be renamed there too.
platform::Led *TSimulator::AddLamp(QWidget *parent, const char *name, const QColor &colour)
{
    auto *lamp = new platform::Led(parent);
    lamp->setObjectName(QLatin1String(name));
    lamp->setColour(colour);
    return lamp;
}

// The name is the key for later findChild lookups, and the text may stay empty until a refresh
// fills it.
QLabel *TSimulator::NamedLabel(QWidget *parent, const char *name, const QString &text)
{
    return platform::MakeLabel(parent, text, {.Name = QLatin1String(name)});
}

// The order of adding fixes the page index: page 0 has one pump, page 1 two and page 2 three.
// UpdateSimulatorView passes SimulatorPumpPage's result to the stack as such an index.
void TSimulator::BuildPumpPages()
{
    for (int page = 0; page < 3; ++page) PumpSystem->addWidget(BuildPumpPage(page));
}

// Builds the page for page + 1 pumps and records its tank, valve, valve slider and feedback
// display at the page's index. Some names count pages from 0 and others from 1: page 1 holds
// PUMP2_MODE1 and ValvePercent1, but also PumpTank2 and VALVE2.
QWidget *TSimulator::BuildPumpPage(int page)
{
    static const char *const pageNames[] = {"One_Pump_Tab", "two_pump_tab", "cxTabSheet2"};
    auto *widget = new QWidget(PumpSystem);
    widget->setObjectName(QLatin1String(pageNames[page]));
    auto *grid = new QGridLayout(widget);
    const QString mode = QString::number(page);

    auto *tank = new platform::Tank(widget);
    tank->setObjectName(QStringLiteral("PumpTank%1").arg(page + 1));
    tank->setValue(50);
    Tanks[static_cast<size_t>(page)] = tank;
    tank->setFixedWidth(60);
    // The tank fills column 0 beside rows 0 to 5, from the pump rows down to the feedback display.
    grid->addWidget(tank, 0, 0, 6, 1);

    // One row per pump: lamp, motor and its pipes.
    for (int pump = 1; pump <= page + 1; ++pump) {
        auto *row = new QHBoxLayout;
        // The bytes qPrintable returns live only until the end of this statement, which is enough
        // because AddLamp copies them into the object name.
        platform::Led *pumpLamp = AddLamp(widget, qPrintable(QStringLiteral("PUMP%1_MODE%2").arg(pump).arg(mode)), Qt::green);
        row->addWidget(pumpLamp);
        auto *motor = new MotorPicture(widget);
        motor->setObjectName(QStringLiteral("MOTOR%1_MODE%2").arg(pump).arg(mode));
        // UpdateSimulatorView reads this number back to decide which pump's running state the
        // motor follows.
        motor->setProperty("pump", pump);
        motor->setFixedSize(motor->sizeHint());
        // Motor and lamp are kept as a pair, since both show the same pump's state.
        m_motors.push_back({motor, pumpLamp});
        row->addWidget(motor);
        // Pump 1 gets three pipes and each further pump five, so page 2 has 3 + 5 + 5 = 13 of them
        // besides its two main pipes.
        const int pipes = pump == 1 ? 3 : 5;
        for (int n = 1; n <= pipes; ++n) {
            // Odd pipe numbers lie flat and even ones stand upright.
            auto *pipe = new PipePicture(n % 2 ? Qt::Horizontal : Qt::Vertical, widget);
            pipe->setObjectName(QStringLiteral("Pump%1_Pipe%2_Mode%3").arg(pump).arg(n).arg(mode));
            pipe->setProperty("pump", pump);
            pipe->setFixedSize(pipe->sizeHint());
            m_pipes.push_back(pipe);
            row->addWidget(pipe);
        }
        row->addStretch();
        // Pump rows take grid rows 0 to 2 at most, which leaves row 3 free for the main pipes on
        // each page.
        grid->addLayout(row, pump - 1, 1);
    }
    for (int n = 1; n <= 2; ++n) {
        auto *pipe = new PipePicture(Qt::Horizontal, widget);
        pipe->setObjectName(QStringLiteral("MainPipe%1_Mode%2").arg(n).arg(mode));
        // The main pipes follow pump 1, so they flow whenever the drive runs, whatever the staged
        // pumps do.
        pipe->setProperty("pump", 1);
        // Only the height is fixed; the width is left to the grid.
        pipe->setFixedHeight(pipe->sizeHint().height());
        m_pipes.push_back(pipe);
        grid->addWidget(pipe, 3, n);
    }
    auto *valve = new ValvePicture(widget);
    valve->setObjectName(QStringLiteral("VALVE%1").arg(page + 1));
    valve->setFixedSize(valve->sizeHint());
    Valves[static_cast<size_t>(page)] = valve;
    grid->addWidget(valve, 4, 1);
    auto *valveSlider = new QSlider(Qt::Horizontal, widget);
    valveSlider->setObjectName(page == 0 ? QStringLiteral("ValvePercent") : QStringLiteral("ValvePercent%1").arg(page));
    valveSlider->setRange(0, 100);
    // Set before the connection is made; the valve picture starts open by itself, so the two
    // already agree.
    valveSlider->setValue(100);
    // Only a fully opened slider shows an open valve: 100 draws it open, 99 already draws it
    // closed. The model still gets the exact position through PanelInputs.
    connect(valveSlider, &QSlider::valueChanged, valve, [valve](int position) { valve->setOpen(position >= 100); });
    ValveSliders[static_cast<size_t>(page)] = valveSlider;
    grid->addWidget(valveSlider, 4, 2);

    auto *feedback = new platform::SevenSegmentDisplay(widget);
    feedback->setObjectName(QStringLiteral("FB_MODE%1").arg(mode));
    SimFixDisplaySize(feedback);
    FeedbackDisplays[static_cast<size_t>(page)] = feedback;
    grid->addWidget(feedback, 5, 1);
    grid->addWidget(NamedLabel(widget, qPrintable(QStringLiteral("FB_UNIT%1").arg(page + 1))), 5, 2);

    // The staging notes of the pages with more than one pump.
    if (page == 1) {
        // These labels start empty and get their texts from SimulatorStagingLabels during
        // UpdateSimulatorView.
        grid->addWidget(NamedLabel(widget, "PUMP2_ON"), 6, 1);
        grid->addWidget(NamedLabel(widget, "PUMP2_OFF"), 6, 2);
        grid->addWidget(NamedLabel(widget, "TurnOnOff_Label", QStringLiteral("Turn on / turn off conditions")), 7, 1, 1, 2);
    } else if (page == 2) {
        grid->addWidget(NamedLabel(widget, "PUMP2_ON2"), 6, 1);
        grid->addWidget(NamedLabel(widget, "PUMP2_OFF2"), 6, 2);
        grid->addWidget(NamedLabel(widget, "PUMP3_ON"), 7, 1);
        grid->addWidget(NamedLabel(widget, "PUMP3_OFF"), 7, 2);
        grid->addWidget(NamedLabel(widget, "TurnOnOff_Label2", QStringLiteral("Turn on / turn off conditions")), 8, 1, 1, 2);
    }
    // Row 9 lies below the last row any page uses, so it takes up the spare height and keeps the
    // rest at the top.
    grid->setRowStretch(9, 1);
    grid->setColumnStretch(3, 1);
    return widget;
}

// Fills three columns through one pointer, column, which the helper lambdas capture by reference:
// a group lands in whichever column the pointer names at the time of the call, so the order of the
// blocks matters.
void TSimulator::BuildControls(QWidget *panel)
{
    // Three columns side by side, so the window fits a laptop's height: the
    // lamps; the inputs with set-point and feedback; the signal monitor with
    // the window's buttons.
    auto *columns = new QHBoxLayout(panel);
    columns->setContentsMargins(0, 0, 0, 0);
    auto *lamps = new QVBoxLayout;
    auto *controls = new QVBoxLayout;
    auto *monitors = new QVBoxLayout;
    for (QVBoxLayout *each : {lamps, controls, monitors}) columns->addLayout(each);
    QVBoxLayout *column = lamps;

    // The lamps, grouped as the station's panel shows them.
    struct LampRow {
        const char *name;
        const char *caption;
        QColor colour;
    };
    const auto lampGroup = [&](const char *name, const char *title, std::initializer_list<LampRow> rows) {
        QGroupBox *group = SimGroup(panel, name, QLatin1String(title));
        auto *grid = new QGridLayout(group);
        int r = 0;
        for (const LampRow &row : rows) {
            grid->addWidget(AddLamp(group, row.name, row.colour), r, 0);
            // A null caption marks the row whose text changes while running. Its label is kept in
            // PumpProtectionLabel, so exactly one row may leave the caption out.
            if (row.caption) grid->addWidget(platform::MakeLabel(group, QLatin1String(row.caption)), r, 1);
            else {
                PumpProtectionLabel = NamedLabel(group, "PumpProtectionLabel");
                grid->addWidget(PumpProtectionLabel, r, 1);
            }
            ++r;
        }
        grid->setColumnStretch(1, 1);
        column->addWidget(group);
    };
    const QColor green(0, 200, 0), red(230, 0, 0), amber(255, 170, 0);
    lampGroup("SystemStatus", "System Status",
              {{"SYSTEM_OK_LED", "System OK", green},
               {"DRIVE_FAULT_LED", "Drive Fault", red},
               {"START_LED", "Start Timer Active", amber},
               {"SLEEP_LED", "Sleep / Wait for Start", amber},
               {"THRUST_LED", "Thrust Bearing Active", amber},
               {"PRECHARGE_LED", "Pre-Charge Active", amber}});
    lampGroup("SystemAlarms", "System Alarms",
              {{"LOW_FEEDBACK_ALARM", "Low Feedback Sensed", amber},
               {"HIGH_FEEDBACK_ALARM", "High Feedback Sensed", amber},
               {"OVER_CYCLING_ALARM", "Pump Over Cycling", amber}});
    lampGroup("SystemFaults", "System Faults",
              {{"PUMP_PROTECTION_FAULT_LED", nullptr, red},
               {"LOW_FEEDBACK_FAULT_LED", "Low Feedback / Water", red},
               {"HIGH_FEEDBACK_FAULT_LED", "High Feedback", red},
               {"PUMP_OVER_CYCLING_FAULT_LED", "Pump Over Cycling", red},
               {"THERMOSTAT_FAULT_LED", "Thermostat", red},
               {"EXT_PUMP_FAULT_LED", "External Pump Fault", red}});
    lampGroup("OutputContacts", "Output Contact Status",
              {{"M1M2LED", "Output M1-M2", green}, {"M3M4LED", "Output M3-M4", green}});

    column = controls;
    // The input terminals: switch lamps, the reset and the hand knob.
    QGroupBox *inputs = SimGroup(panel, "InputTerminals", QStringLiteral("Input Terminals Control"));
    auto *inputGrid = new QGridLayout(inputs);
    // The switches stay down once pressed. No handler is connected to them; PanelInputs reads
    // their state when a step needs it.
    const auto switchLamp = [inputs](const QString &name, const QString &caption) {
        QPushButton *button = platform::MakeButton(inputs, name, caption);
        button->setCheckable(true);
        return button;
    };
    S1 = switchLamp(QStringLiteral("S1"), QStringLiteral("RUN"));
    S1Label = NamedLabel(inputs, "S1Label");
    inputGrid->addWidget(S1, 0, 0);
    inputGrid->addWidget(S1Label, 0, 1);
    // Index 0 to 4 stands for terminals S3 to S7, and the same index picks the matching label and
    // parameter number in RefreshInputLabels.
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("S%1").arg(i + 3);
        InputSwitches[static_cast<size_t>(i)] = switchLamp(name, name);
        InputLabels[static_cast<size_t>(i)] = NamedLabel(inputs, qPrintable(name + QStringLiteral("Label")));
        inputGrid->addWidget(InputSwitches[static_cast<size_t>(i)], i + 1, 0);
        inputGrid->addWidget(InputLabels[static_cast<size_t>(i)], i + 1, 1);
    }
    RESETBUTTON = platform::MakeButton(inputs, QStringLiteral("RESETBUTTON"), QStringLiteral("RESET"));
    // Lit (checked) while a fault is latched; the click itself lights nothing.
    RESETBUTTON->setCheckable(true);
    RESETBUTTON->setEnabled(false);
    // A click also toggles the checked state of this checkable button; the next
    // UpdateSimulatorView sets it again from the fault word.
    connect(RESETBUTTON, &QPushButton::clicked, this, &TSimulator::RESETBUTTONClick);
    inputGrid->addWidget(RESETBUTTON, 6, 0);
    HANDMODEPOT = new QDial(inputs);
    HANDMODEPOT->setObjectName(QStringLiteral("HANDMODEPOT"));
    HANDMODEPOT->setRange(0, 100);
    HANDMODEPOT->setNotchesVisible(true);
    inputGrid->addWidget(HANDMODEPOT, 6, 1);
    column->addWidget(inputs);

    // Set-point and feedback: slider, display, edit, percent box.
    const auto sliderRow = [&](const char *groupName, const QString &title, const char *sliderName,
                               const char *displayName, const char *editName, const char *percentName,
                               const char *unitName, QSlider *&slider, platform::SevenSegmentDisplay *&display,
                               platform::NumericEdit *&edit, QCheckBox *&percent) {
        QGroupBox *group = SimGroup(panel, groupName, title);
        auto *row = new QGridLayout(group);
        // The slider, display, edit and box are reference parameters, so these assignments fill
        // the window's members directly.
        slider = new QSlider(Qt::Horizontal, group);
        slider->setObjectName(QLatin1String(sliderName));
        slider->setProperty(SimDecimalsProperty, 0);
        display = new platform::SevenSegmentDisplay(group);
        display->setObjectName(QLatin1String(displayName));
        SimFixDisplaySize(display);
        edit = new platform::NumericEdit(group, QLatin1String(editName), 6);
        percent = new QCheckBox(QStringLiteral("Check to switch to (%) readout"), group);
        percent->setObjectName(QLatin1String(percentName));
        row->addWidget(slider, 0, 0, 1, 2);
        row->addWidget(display, 1, 0);
        row->addWidget(edit, 1, 1);
        row->addWidget(NamedLabel(group, unitName), 1, 2);
        row->addWidget(percent, 2, 0, 1, 3);
        column->addWidget(group);
    };
    sliderRow("Setpoint_setup", QStringLiteral("Set-Point"), "SetPoint", "SETPOINT_DISPLAY", "Setpoint_edit",
              "SetPoint_PCT", "SP_UNIT", SetPoint, SETPOINT_DISPLAY, Setpoint_edit, SetPoint_PCT);
    sliderRow("Feedback_setup", QStringLiteral("Feedback"), "Feedback", "FEEDBACK_DISPLAY", "Feedback_edit",
              "Feedback_PCT", "FB_UNIT", Feedback, FEEDBACK_DISPLAY, Feedback_edit, Feedback_PCT);
    // The handlers also write to SETPOINT1 and FEEDBACK1, which are created further down, so no
    // slider may change its value before those exist.
    connect(SetPoint, &QSlider::valueChanged, this, &TSimulator::SetPointPositionChange);
    connect(Feedback, &QSlider::valueChanged, this, &TSimulator::FeedbackPositionChange);
    connect(Setpoint_edit, &platform::NumericEdit::left, this, &TSimulator::Setpoint_editExit);
    connect(Feedback_edit, &platform::NumericEdit::left, this, &TSimulator::Feedback_editExit);
    connect(SetPoint_PCT, &QCheckBox::toggled, this, &TSimulator::SetPoint_PCTClick);
    connect(Feedback_PCT, &QCheckBox::toggled, this, &TSimulator::Feedback_PCTClick);

    column = monitors;
    // The signal monitor.
    QGroupBox *monitor = SimGroup(panel, "SignalMonitor", QStringLiteral("Signal Monitor"));
    auto *grid = new QGridLayout(monitor);
    const auto display = [monitor](const char *name) {
        auto *d = new platform::SevenSegmentDisplay(monitor);
        d->setObjectName(QLatin1String(name));
        SimFixDisplaySize(d);
        return d;
    };
    Set_point_label = NamedLabel(monitor, "Set_point_label", QStringLiteral("Set-Point"));
    Feedback_Label = NamedLabel(monitor, "Feedback_Label", QStringLiteral("Feedback"));
    SETPOINT1 = display("SETPOINT1");
    FEEDBACK1 = display("FEEDBACK1");
    FOUT = display("FOUT");
    MOTORRPM_OUTPUT = display("MOTORRPM_OUTPUT");
    grid->addWidget(Set_point_label, 0, 0);
    grid->addWidget(SETPOINT1, 0, 1);
    grid->addWidget(Feedback_Label, 1, 0);
    grid->addWidget(FEEDBACK1, 1, 1);
    grid->addWidget(platform::MakeLabel(monitor, QStringLiteral("Output Frequency")), 2, 0);
    grid->addWidget(FOUT, 2, 1);
    grid->addWidget(platform::MakeLabel(monitor, QStringLiteral("Motor (RPM)")), 3, 0);
    grid->addWidget(MOTORRPM_OUTPUT, 3, 1);
    Output_Current = new QSlider(Qt::Horizontal, monitor);
    Output_Current->setObjectName(QStringLiteral("Output_Current"));
    Output_Current->setProperty(SimDecimalsProperty, 0);
    // The handler writes to AMP_VALUE, which the next line creates, so the slider must not move in
    // between.
    connect(Output_Current, &QSlider::valueChanged, this, &TSimulator::Output_CurrentPositionChange);
    AMP_VALUE = NamedLabel(monitor, "AMP_VALUE");
    grid->addWidget(platform::MakeLabel(monitor, QStringLiteral("Motor Current")), 4, 0);
    grid->addWidget(Output_Current, 4, 1);
    grid->addWidget(AMP_VALUE, 5, 1);
    grid->addWidget(platform::MakeLabel(monitor, QStringLiteral("Amps")), 5, 0);
    PIDOUTPUT = display("PIDOUTPUT");
    // Kept hidden but still updated; the PI_OUTPUT label shows the same value with a percent sign.
    PIDOUTPUT->hide();
    PI_OUTPUT = NamedLabel(monitor, "PI_OUTPUT");
    grid->addWidget(PI_OUTPUT, 6, 1);
    column->addWidget(monitor);

    auto *buttons = new QHBoxLayout;
    Edit_Item_Button = platform::MakeButton(panel, QStringLiteral("Edit_Item_Button"), QStringLiteral("Parameters"));
    CloseButton = platform::MakeButton(panel, QStringLiteral("CloseButton"), QStringLiteral("Close"),
                                       QStringLiteral("Close simulator"));
    connect(Edit_Item_Button, &QPushButton::clicked, this, &TSimulator::Edit_Item_ButtonClick);
    // Closing a visible QDialog goes through reject to done, so this button also stops the timers
    // and resets the model.
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(Edit_Item_Button);
    buttons->addWidget(CloseButton);
    column->addStretch();
    column->addLayout(buttons);
    // The monitor column already has its stretch above the buttons, which pushes them to the
    // bottom; the other two get theirs after the last group.
    for (QVBoxLayout *each : {lamps, controls}) each->addStretch();
}

// Looks a child up by name once and caches it, which matters because UpdateSimulatorView asks for
// dozens of names on each redraw. The QPointer turns null if the widget is deleted, and the search
// is then repeated. The cache key is the name alone, so a name must be asked for with the same
// type each time, and callers use the result directly, so the child must exist.
template <typename Widget>
Widget *TSimulator::Named(const char *name)
{
    QPointer<QWidget> &found = m_named[QLatin1String(name)];
    if (!found) found = findChild<Widget *>(QLatin1String(name));
    return static_cast<Widget *>(found.data());
}

// Turns a position into a value by dividing by ten to the slider's decimals: 455 with 1 decimal
// gives 45.5.
double TSimulator::SliderValue(const QSlider *slider) const
{
    return slider->value() / SimTenPower(slider->property(SimDecimalsProperty).toInt());
}

// The inverse of SliderValue: 45.5 with 1 decimal moves to 455. QSlider limits the position to its
// range and emits valueChanged only when the position really changes.
void TSimulator::MoveSlider(QSlider *slider, double value)
{
    slider->setValue(SimWindowRound(value * SimTenPower(slider->property(SimDecimalsProperty).toInt())));
}

// Takes a snapshot of the panel for one model step. Values are in the units the displays show, not
// in slider positions.
SimulatorPanelInputs TSimulator::PanelInputs() const
{
    SimulatorPanelInputs inputs;
    inputs.RunSwitch = S1->isChecked();
    for (size_t i = 0; i < InputSwitches.size(); ++i) inputs.Switches[i] = InputSwitches[i]->isChecked();
    // Only the visible page's valve counts. An empty stack reports index -1, which the max turns
    // into 0.
    inputs.ValvePosition = ValveSliders[static_cast<size_t>(std::max(0, PumpSystem->currentIndex()))]->value();
    inputs.MotorCurrent = SliderValue(Output_Current);
    inputs.SetpointDisplay = SliderValue(SetPoint);
    inputs.FeedbackDisplay = SliderValue(Feedback);
    inputs.HandKnobPercent = HANDMODEPOT->value();
    return inputs;
}

// The panel is read afresh for each step, so a switch moved between two steps takes effect at the
// next one.
void TSimulator::Step() { SimulatorStep(PanelInputs()); }

void TSimulator::RampTick() { SimulatorRampTick(); }

// Lets the clock catch up to the given time since StartCaseTimer. The window is redrawn once if
// any step was counted, however many steps the call ran, and not at all otherwise.
void TSimulator::AdvanceClockTo(int64_t elapsedMs)
{
    const int64_t before = m_clock.steps();
    m_clock.AdvanceTo(elapsedMs, *this);
    if (m_clock.steps() != before) UpdateSimulatorView();
}

// The clock and the stopwatch must restart together, because AdvanceTo is given the milliseconds
// counted by m_elapsed; restarting one alone would make the two disagree.
void TSimulator::StartCaseTimer()
{
    m_clock.Restart();
    m_elapsed.start();
    CaseTimer->start();
}

// Copies the model into the widgets and is called after the clock has stepped. It reads
// SimulatorState and leaves the sliders alone, so redrawing does not alter the panel inputs of the
// next step.
void TSimulator::UpdateSimulatorView()
{
    const SimulatorStateRecord &s = SimulatorState;
    const auto lamp = [this](const char *name) { return Named<platform::Led>(name); };
    // An empty result leaves the contact's lamp as it was.
    for (const auto &[name, number] : {std::pair{"M1M2LED", 1}, std::pair{"M3M4LED", 2}})
        if (const std::optional<bool> lit = SimulatorContactLamp(GetParameterValue(QLatin1Char('H'), QLatin1Char('2'), number)))
            lamp(name)->setLit(*lit);
    const uint16_t alarms = s.SimShownAlarmWord;
    lamp("START_LED")->setLit(alarms & SimAlarmStartTimer);
    lamp("SLEEP_LED")->setLit(alarms & SimAlarmWaitStartLevel);
    lamp("PRECHARGE_LED")->setLit(alarms & SimAlarmPrecharge);
    // Needs both the alarm bit and the active status bit; either one alone leaves the lamp dark.
    lamp("THRUST_LED")->setLit((alarms & SimAlarmThrust) && (s.SimStatusWord & SimStatusThrustActive));
    lamp("LOW_FEEDBACK_ALARM")->setLit(alarms & SimAlarmLowFeedback);
    lamp("HIGH_FEEDBACK_ALARM")->setLit(alarms & SimAlarmHighFeedback);
    lamp("OVER_CYCLING_ALARM")->setLit(alarms & SimAlarmOverCycling);
    const uint16_t faults = s.SimFaultWord;
    lamp("LOW_FEEDBACK_FAULT_LED")->setLit(faults & SimFaultLowFeedback);
    lamp("HIGH_FEEDBACK_FAULT_LED")->setLit(faults & SimFaultHighFeedback);
    lamp("PUMP_OVER_CYCLING_FAULT_LED")->setLit(faults & SimFaultOverCycling);
    lamp("THERMOSTAT_FAULT_LED")->setLit(faults & SimFaultThermostat);
    lamp("EXT_PUMP_FAULT_LED")->setLit(faults & SimFaultExternal);
    // The drive fault comes from the drive word, apart from the system faults above, and System OK
    // is its exact opposite.
    const bool driveFault = s.SimDriveWord & SimDriveFault;
    lamp("DRIVE_FAULT_LED")->setLit(driveFault);
    lamp("SYSTEM_OK_LED")->setLit(!driveFault);
    const PumpProtectionLamp protection = SimulatorPumpProtectionLamp();
    lamp("PUMP_PROTECTION_FAULT_LED")->setLit(protection.Lit);
    PumpProtectionLabel->setText(protection.Caption);
    // Any bit in the fault word both enables RESET and lights it; a cleared word greys it out
    // again.
    RESETBUTTON->setEnabled(faults != 0);
    RESETBUTTON->setChecked(faults != 0);

    // Switching the page also switches which valve slider PanelInputs reads.
    const int page = SimulatorPumpPage();
    if (PumpSystem->currentIndex() != page) PumpSystem->setCurrentIndex(page);
    const bool running = s.SimDriveWord & SimDriveRunning;
    // A higher output gives a shorter animation step: 0 % gives 101 ms, 50 % gives 51 ms and 100 %
    // gives 1 ms.
    const int interval = 101 - SimWindowRound(s.SimOutputPercent);
    // Pump 1 follows the drive itself and the others follow their staging bits. Any number other
    // than 1 or 2 is taken as pump 3.
    const auto pumpOn = [&](int pump) {
        return pump == 1 ? running : pump == 2 ? (s.SimStagingWord & SimStagingPump2) != 0
                                               : (s.SimStagingWord & SimStagingPump3) != 0;
    };
    for (const auto &[motor, pumpLamp] : m_motors) {
        const int pump = motor->property("pump").toInt();
        // Only pump 1 turns with the drive's speed; the staged pumps keep their own interval and
        // are just switched on or off.
        if (pump == 1) motor->setInterval(interval);
        motor->setRunning(pumpOn(pump));
        pumpLamp->setLit(pumpOn(pump));
    }
    for (PipePicture *pipe : m_pipes) {
        const int pump = pipe->property("pump").toInt();
        if (pump == 1) pipe->setInterval(interval);
        pipe->setFlowing(pumpOn(pump));
    }

    // Fills the unit labels and also returns the text, which the staging labels need. Without
    // staging labels the old texts stay in place.
    const QString unit = ShowUnits();
    if (const std::optional<StagingLabels> labels = SimulatorStagingLabels(unit)) {
        const auto set = [this](const char *name, const QString &text) { Named<QLabel>(name)->setText(text); };
        set("PUMP2_ON", labels->Pump2On);
        set("PUMP2_ON2", labels->Pump2On);
        set("PUMP3_ON", labels->Pump3On);
        set("PUMP2_OFF", labels->Pump2Off);
        set("PUMP2_OFF2", labels->Pump2Off);
        set("PUMP3_OFF", labels->Pump3Off);
        for (const char *name : {"TurnOnOff_Label", "TurnOnOff_Label2"})
            Named<QLabel>(name)->setVisible(labels->NotesShown);
    }
    // The displays of all three pages are written, so a page that comes to the front already shows
    // the current value.
    for (platform::SevenSegmentDisplay *display : FeedbackDisplays)
        display->setText(SimDisplayText(s.SimFeedback, s.SimFeedbackDecimals));
    FOUT->setText(SimDisplayText(s.SimOutputFrequency, 0));
    MOTORRPM_OUTPUT->setText(SimDisplayText(s.SimMotorRpm, 0));
    PIDOUTPUT->setText(SimDisplayText(s.SimPIDisplay, 2));
    PI_OUTPUT->setText(FormatFixed(s.SimPIDisplay, 2) + QStringLiteral(" %"));
}

// Shared by set-point and feedback. It brings the display, the edit and the monitor readout in
// line with the slider; only the readout follows the percent box.
void TSimulator::SliderPositionChange(QSlider *slider, platform::SevenSegmentDisplay *display, QLineEdit *edit,
                                      QCheckBox *percent, platform::SevenSegmentDisplay *readout)
{
    const int decimals = slider->property(SimDecimalsProperty).toInt();
    const double value = SliderValue(slider);
    display->setText(SimDisplayText(value, decimals));
    edit->setText(FormatFixed(value, decimals));
    const double maximum = slider->maximum() / SimTenPower(decimals);
    // The percentage is taken of the slider's maximum: 30 out of 150 reads 20.0. A maximum of 0,
    // as with a zero feedback range, reads 0 instead of dividing by it.
    if (percent->isChecked()) readout->setText(SimDisplayText(maximum == 0 ? 0 : value * 100 / maximum, 1));
    else readout->setText(SimDisplayText(value, decimals));
}

void TSimulator::SetPointPositionChange()
{
    SliderPositionChange(SetPoint, SETPOINT_DISPLAY, Setpoint_edit, SetPoint_PCT, SETPOINT1);
}

void TSimulator::FeedbackPositionChange()
{
    SliderPositionChange(Feedback, FEEDBACK_DISPLAY, Feedback_edit, Feedback_PCT, FEEDBACK1);
}

// Takes over a typed value with 0 and the slider's maximum passed as its limits.
void TSimulator::EditExit(QLineEdit *edit, QSlider *slider)
{
    const double maximum = slider->maximum() / SimTenPower(slider->property(SimDecimalsProperty).toInt());
    const double value = SimulatorEditValue(edit->text(), 0, maximum);
    // Written here as well as in the slider's handler, because that handler does not run when the
    // slider already stands at this position, and the typed text would then remain.
    edit->setText(FormatFixed(value, SimulatorState.SimFeedbackDecimals));
    MoveSlider(slider, value);
}

void TSimulator::Setpoint_editExit() { EditExit(Setpoint_edit, SetPoint); }

void TSimulator::Feedback_editExit() { EditExit(Feedback_edit, Feedback); }

// Serves the box's toggled signal, and showEvent calls it through its two wrappers to fill the
// readouts and captions at the start. The caption borrows the text of FB_UNIT for both quantities,
// so ShowUnits must have run before: with the unit text bar it becomes "Set-Point (bar)".
void TSimulator::PercentClick(QCheckBox *percent, QLabel *label, const char *percentText, const char *unitText)
{
    percent == SetPoint_PCT ? SetPointPositionChange() : FeedbackPositionChange();
    label->setText(percent->isChecked()
                       ? QLatin1String(percentText)
                       : QLatin1String(unitText) + findChild<QLabel *>(QStringLiteral("FB_UNIT"))->text() +
                             QLatin1Char(')'));
}

void TSimulator::SetPoint_PCTClick() { PercentClick(SetPoint_PCT, Set_point_label, "Set-Point (%)", "Set-Point ("); }

void TSimulator::Feedback_PCTClick() { PercentClick(Feedback_PCT, Feedback_Label, "Feedback (%)", "Feedback ("); }

void TSimulator::Output_CurrentPositionChange()
{
    AMP_VALUE->setText(FormatFixed(SliderValue(Output_Current), Output_Current->property(SimDecimalsProperty).toInt()) +
                       QStringLiteral(" A"));
}

// Gives both sliders the range and decimals of the feedback scaling while keeping the values they
// show. Going from 0 to 1 decimals with a maximum of 150, position 45 becomes 450 in a range of 0
// to 1500.
void TSimulator::ApplyFeedbackScaling()
{
    // The same limits as in SimTenPower, so the decimals stored on the slider always match the
    // factor used for them.
    const int decimals = std::clamp(SimulatorState.SimFeedbackDecimals, 0, 6);
    const int maximum = SimWindowRound(SimulatorState.SimFeedbackMax * SimTenPower(decimals));
    for (QSlider *slider : {SetPoint, Feedback}) {
        // Must be read before the property changes, since the old position only makes sense with
        // the old decimals.
        const double value = SliderValue(slider);
        // While property, range and position change one after the other the slider is briefly
        // inconsistent, so its handler must not run in between.
        const QSignalBlocker blocker(slider);
        slider->setProperty(SimDecimalsProperty, decimals);
        // A negative maximum becomes 0, leaving a slider that cannot move.
        slider->setRange(0, std::max(0, maximum));
        MoveSlider(slider, value);
    }
    // Called by hand because the signals were blocked above.
    SetPointPositionChange();
    FeedbackPositionChange();
}

// Sets the motor current slider from 0 to the rated current and puts it in the middle, dropping
// any earlier position. With 12.5 A and 1 decimal the range is 0 to 125 and the slider starts at
// 62, or 6.2 A.
void TSimulator::ApplyCurrentRange()
{
    float rated = GetParameterValue(QLatin1Char('E'), QLatin1Char('2'), 1);
    // A rating that rounds to 0 would leave the slider no useful range, so 100 takes its place;
    // 0.4 is replaced as well, not only 0.
    if (SimWindowRound(rated) == 0) rated = 100;
    const float resolution = DriveRatings.CurrentResolution;
    // The comparisons are exact and against float literals, so the resolution has to hold just
    // these float values; anything else counts as 1 decimal.
    const int decimals = resolution == 1.0f ? 0 : resolution == 0.1f ? 1 : resolution == 0.01f ? 2 : 1;
    const QSignalBlocker blocker(Output_Current);
    Output_Current->setProperty(SimDecimalsProperty, decimals);
    Output_Current->setRange(0, SimWindowRound(rated * SimTenPower(decimals)));
    Output_Current->setValue(Output_Current->maximum() / 2);
    // The signals are blocked here, so the label has to be refreshed by hand.
    Output_CurrentPositionChange();
}

// P102 is held as a float and rounded to the whole number that selects the unit text. The text
// goes to the panel and to all three pump pages.
QString TSimulator::ShowUnits()
{
    const QString unit = SystemUnitsText(static_cast<uint16_t>(SimWindowRound(SimulatorState.Parameters.P102)));
    for (const char *name : {"SP_UNIT", "FB_UNIT", "FB_UNIT1", "FB_UNIT2", "FB_UNIT3"})
        Named<QLabel>(name)->setText(unit);
    return unit;
}

// The labels for S3 to S7 show the texts of H1 parameters 1 to 5, in that order.
void TSimulator::RefreshInputLabels()
{
    for (int i = 0; i < 5; ++i)
        InputLabels[static_cast<size_t>(i)]->setText(ParameterValueText(QLatin1Char('H'), QLatin1Char('1'), i + 1));
}

void TSimulator::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A spontaneous event comes from the window system, such as when a minimised window is
    // restored. Going on would restart the clock and reload the parameters in the middle of a run.
    if (event->spontaneous()) return;
    setWindowTitle(QStringLiteral("Pemtra Simulator"));
    S1Label->setText(QStringLiteral("AUTO RUN"));
    RefreshInputLabels();
    const double now = platform::ChartTimeNow();
    // The time axis covers the 20 seconds from now on.
    PumpChart1->setXRange(now, now + SimChartSpanDays);
    StartCaseTimer();
    CHARTTIMER->start();
    Tank->start();
    // ApplyFeedbackScaling reads the decimals and maximum from SimulatorState, so loading and
    // decoding have to come before it.
    LoadSimulatorParameters();
    DecodeFeedbackScaling();
    ApplyFeedbackScaling();
    ApplyCurrentRange();
    // Every unit label before the window is measured, so each has its room.
    ShowUnits();
    // No box was toggled, but the readouts and captions need filling; the captions take their unit
    // from the labels ShowUnits has just set.
    SetPoint_PCTClick();
    Feedback_PCTClick();
    InitializationTimer->start();
    // The input labels just filled change the window's size: it is laid out
    // again and centred at that size, so its title bar stays on the screen.
    platform::FitWindowToText(this);
    adjustPosition(parentWidget());
}

// Puts the model and the switches back to rest, both on closing and after a change of pumping
// mode. The timers are stopped by the callers beforehand.
void TSimulator::ResetModelAndSwitches()
{
    ResetRunState();
    ResetMultiplexState();
    ResetSimulatorState();
    ResetSimulatorPI();
    // The chart plots the percentage, and the animation interval is derived from it, so both start
    // again from standstill.
    SimulatorState.SimOutputFrequency = SimulatorState.SimOutputPercent = 0;
    // PanelInputs reads the switches directly, so one left down would count as pressed in the
    // first step of the next run.
    S1->setChecked(false);
    for (QPushButton *button : InputSwitches) button->setChecked(false);
}

// Closing, rejecting and accepting the dialog all pass through here. The object can be shown again
// afterwards, so the timers are stopped rather than left to step a hidden window, and a pending
// editor check is dropped with them.
void TSimulator::done(int result)
{
    CaseTimer->stop();
    CHARTTIMER->stop();
    Tank->stop();
    InitializationTimer->stop();
    m_editDone.stop();
    m_editPending = false;
    ResetModelAndSwitches();
    PumpChart1->clear();
    QDialog::done(result);
}

// The switches take their font size from the Set-Point label and RESET takes its own from the
// Feedback group, so the buttons keep to the size of the text around them.
void TSimulator::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    QFont switches = S1->font();
    switches.setPointSizeF(Set_point_label->font().pointSizeF());
    S1->setFont(switches);
    for (QPushButton *button : InputSwitches) button->setFont(switches);
    QFont reset = RESETBUTTON->font();
    reset.setPointSizeF(findChild<QGroupBox *>(QStringLiteral("Feedback_setup"))->font().pointSizeF());
    RESETBUTTON->setFont(reset);
}

// F1 opens the simulation help and goes no further. Other keys keep QDialog's behaviour, so Escape
// rejects the dialog and ends up in done.
void TSimulator::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_F1) {
        GetHelp(QString::fromLatin1(HelpTopic::Simulation));
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSimulator::RESETBUTTONClick() { RequestSimulatorFaultReset(S1->isChecked()); }

// Adds one point with the PI value on the red channel and the output percentage on the blue one. A
// negative index means there is no point to fill.
void TSimulator::CHARTTIMERTimer()
{
    const SimulatorStateRecord &s = SimulatorState;
    const int index = PumpChart1->addPoint(platform::ChartTimeNow());
    if (index < 0) return;
    const float frequency = std::fabs(s.SimOutputFrequency);
    // While the thrust start is armed and the frequency, regardless of sign, lies strictly between
    // 0 and P405, the PI value is drawn as 0. With P405 at 30, a frequency of 12 draws 0, while 0
    // or 30 draws SimPIDisplay.
    const bool thrustStart = (s.SimStatusWord & SimStatusThrustArmed) && frequency > 0 && frequency < s.Parameters.P405;
    PumpChart1->setChannelValue(index, 0, thrustStart ? 0 : s.SimPIDisplay);
    PumpChart1->setChannelValue(index, 1, s.SimOutputPercent);
}

// Makes the water appear to move while the drive runs: bounded(3) yields 0 to 2, so the level
// wavers between 50 and 52. It has no link to the model's feedback.
void TSimulator::TankTimer()
{
    if (!(SimulatorState.SimDriveWord & SimDriveRunning)) return;
    for (platform::Tank *tank : Tanks) tank->setValue(50 + QRandomGenerator::global()->bounded(3));
}

// Stops itself at once, so it acts a single time per showing. It moves the slider to the set-point
// in d1 number 1; a value of 0 or less leaves the slider where it is.
void TSimulator::InitializationTimerTimer()
{
    InitializationTimer->stop();
    const float setpoint = GetParameterValue(QLatin1Char('d'), QLatin1Char('1'), 1);
    if (setpoint > 0) MoveSlider(SetPoint, setpoint);
}

// Notes the pumping mode and drive count before the editor opens, so that FinishParameterEdit can
// tell whether they changed.
void TSimulator::Edit_Item_ButtonClick()
{
    m_editPumpMode = SimWindowRound(GetParameterValue(QLatin1Char('P'), QLatin1Char('1'), 1));
    const int version = DriveSelection.SoftwareVersionIndex;
    // Outside versions 5 to 255 the count is noted as 0 without reading the parameter.
    m_editDriveCount = version >= 5 && version <= 255
                           ? SimWindowRound(GetParameterValue(QLatin1Char('P'), QLatin1Char('9'), 25))
                           : 0;
    RunMainCommand(MainCommand::ParameterEdit);
    // The menu returns at once; the editor it opens runs later. The check waits
    // for both, so that it sees the edited pump mode.
    m_editPending = true;
    m_editDone.start();
}

// Polls every 50 ms until the editing is over. An early return leaves the timer running, so the
// check is tried again at the next tick.
void TSimulator::FinishParameterEdit()
{
    if (!m_editPending) {
        m_editDone.stop();
        return;
    }
    // An open popup means the menu is still up, and a request in flight means the parameters
    // cannot be read yet.
    if (QApplication::activePopupWidget() || RequestInFlight()) return;
    // This window is modal itself while exec runs, so only a different modal window means that the
    // editor is still open.
    if (QWidget *modal = QApplication::activeModalWidget(); modal && modal != this) return;
    // Cleared before the message below, so that a tick arriving while the box is open cannot start
    // the same work twice.
    m_editPending = false;
    m_editDone.stop();

    const int mode = SimWindowRound(GetParameterValue(QLatin1Char('P'), QLatin1Char('1'), 1));
    const int drives = SimWindowRound(GetParameterValue(QLatin1Char('P'), QLatin1Char('9'), 25));
    // The drive count matters only in mode 3: there a change from 2 to 3 drives resets the
    // simulator, while in mode 1 it does not.
    if (mode != m_editPumpMode || (mode == 3 && drives != m_editDriveCount)) {
        // Stopped before the message, so the model and the chart stand still while the user reads
        // it.
        CaseTimer->stop();
        CHARTTIMER->stop();
        platform::showMessage(platform::MessageIcon::Information,
                              QStringLiteral("Pumping Mode has changed, Pemtra simulator will now be reset."));
        ResetModelAndSwitches();
        StartCaseTimer();
        PumpChart1->clear();
        CHARTTIMER->start();
    }
    // Done even when the mode stayed the same, since the edit may have changed the input
    // functions, the scaling or the rated current.
    RefreshInputLabels();
    DecodeFeedbackScaling();
    ApplyFeedbackScaling();
    ApplyCurrentRange();
    // Comes after the rescaling, because the slider limits the set-point to its current range.
    // Here a set-point of 0 is taken over too.
    MoveSlider(SetPoint, GetParameterValue(QLatin1Char('d'), QLatin1Char('1'), 1));
}

// Blocks until the dialog is closed, and does nothing while no simulator window exists.
void SimulatorClick()
{
    if (Simulator) Simulator->exec();
}

} // namespace pemtra
