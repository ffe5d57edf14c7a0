/*
 * Builds the setup wizard's dialog from tables and keeps its widgets in line with the form in
 * WizardUnitState, which holds the real values. A user's change is written into the form, the
 * matching rule runs on the form, and ShowForm copies the result back to the widgets with their
 * signals blocked, so showing a value never counts as a change. Page changes go through
 * PageChange, which runs the engine and then follows the page it chose. Timer1 re-evaluates LEDs
 * and warnings twice a second, while Warning_Flash blinks the notice. The two "Go!" buttons store
 * the form once warnings are acknowledged and the password is granted.
 */
#include "wizard/windows/QuickSetupWindow.h"

#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "platform/windows/Link.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/PasswordDialog.h"
#include "platform/windows/Printers.h"
#include "platform/windows/WindowFit.h"
#include "wizard/WizardFlow.h"
#include "wizard/windows/WizardExampleWindows.h"
#include "wizard/windows/WizardMessagesWindow.h"
#include "wizard/windows/WizardResultsWindow.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace pemtra {

std::array<TQuickSetup *, 3> QuickSetupWindows{};

namespace {

// Not owned, and shared by the wizard windows. It is null until registration, so each use tests it
// first; the registered object must outlive the windows that call it.
WizardMainCommands *RegisteredWizardCommands = nullptr;

// These are indexes into config.pages and into the tabs alike, because the pages are added in
// index order. Moving a page means changing them and the page numbers in the tables below.
constexpr int SummaryPage = 13;
constexpr int FinalPage = 14;
constexpr int DigitalIoPage = 11;
// From these software-version indexes on the drive has the restart functions
// and the newer sleep and start-level rules.
constexpr int RestartSoftwareIndex = 3;
constexpr int NewerSoftwareIndex = 5;

// The frame colours of the chosen choice and of the others.
constexpr int32_t ChosenFrameColour = 0xEAFEFF;
constexpr int32_t OtherFrameColour = 0xFDF7F2;

// The "\r" characters are the line breaks of the message.
const QString AcknowledgeFirstText =
    QStringLiteral("Please acknowledge warnings before continuing!\r\rClick on \"View Warnings\" button.");

// What a user change of a list runs besides selecting its position.
enum class ListHandler {
    Units,       // P102Change
    SleepUnits,  // P201Change
    Multiplex,   // P301Change (in the network wizard the add-pump rule)
    HandReference,
    PowerUpMonitor,
    SignalType,
    PageChange,
    LagMode,
    AddPump,
    RemovePump,
};

// Ties a list's name to the rule that a user's choice in it starts. ListChanged takes the first
// row with the name, so a list may stand here once only.
struct ListHandlerRow {
    const char *list;
    ListHandler handler;
};

// A list missing from this table is stored and redrawn without a further rule.
constexpr ListHandlerRow ListHandlers[] = {
    {"P102", ListHandler::Units},         {"P410", ListHandler::Units},        {"B512", ListHandler::Units},
    {"B509", ListHandler::Units},         {"B501", ListHandler::Units},        {"P208", ListHandler::Units},
    {"P407", ListHandler::Units},         {"P408", ListHandler::Units},        {"L502", ListHandler::Units},
    {"P101", ListHandler::SleepUnits},    {"B101", ListHandler::SleepUnits},   {"B102", ListHandler::SleepUnits},
    {"P201", ListHandler::SleepUnits},    {"P301", ListHandler::Multiplex},    {"O101", ListHandler::Multiplex},
    {"O106", ListHandler::Multiplex},     {"P501", ListHandler::HandReference}, {"O102", ListHandler::PowerUpMonitor},
    {"H308", ListHandler::SignalType},    {"H201", ListHandler::PageChange},   {"H202", ListHandler::PageChange},
    {"P901", ListHandler::AddPump},       {"P902", ListHandler::AddPump},      {"P904", ListHandler::AddPump},
    {"P908", ListHandler::AddPump},       {"P919", ListHandler::AddPump},      {"P905", ListHandler::LagMode},
    {"P912", ListHandler::RemovePump},
};

// The edits that are no parameter: each has its own exit routine.
struct DerivedEdit {
    const char *name;
    int page;
    const char *caption;
    void (*exit)(WizardForm &);
};

// The page number is where BuildPages puts the edit, and a null caption leaves the first column
// empty. EditLeft calls the exit routine in place of the range check that parameter edits get.
const DerivedEdit DerivedEdits[] = {
    {"MotorRPM", 1, "Motor RPM", MotorRpmExit},
    {"D101E", 3, nullptr, SetpointEngineeringExit},
    {"SignalLevel", 4, nullptr, SignalLevelExit},
    {"MIN_MOTOR_SPEED", 6, nullptr, MinMotorSpeedExit},
    {"MotorRPM2", 6, "Sleep Level (RPM)", MotorRpm2Exit},
};

// A radio button of a choice with the pictures and buttons that check it.
struct ChoiceControl {
    // The id serves twice: as the button's id in its group, which ShowChoices compares with the
    // form's choice, and as the value given to the select function. A choice with `shown` false is
    // still built, but hidden.
    const char *radio;
    const char *caption;
    int id;
    const char *picture;  // nullptr: none
    const char *button;
    const char *buttonCaption;
    const char *shape;   // nullptr: none
    const char *arrow;   // nullptr: none
    bool shown;
};

// The pump-count choices by the wizard's variant; the network wizard has none.
std::vector<ChoiceControl> PumpCountChoices(PumpCountVariant variant)
{
    // The entries are filled by position, so they must follow the field order of ChoiceControl.
    // The object names of radio, shape and arrow are the same in both variants; pictures and
    // captions differ.
    switch (variant) {
    case PumpCountVariant::OnePump:
        return {{"P0", "Simplex (Single Pump)", 0, "Image12", "BitBtn2", "Select Simplex System", "Shape_1PUMP",
                 "ArrowStep1A", true},
                {"P1", "System with 2 Pumps", 1, "Image13", "DuplexTriplexSelect", "Select Duplex/Triplex System",
                 "Shape_2Pump", "ArrowStep1B", true},
                {"P2", "System with 3 Pumps", 2, "Image58", "BitBtn4", "Select Multi-Pump Network", "Shape_3Pump",
                 "ArrowStep1C", true}};
    // The one-pump choice is hidden but present, so id 0 still has a button in the group.
    case PumpCountVariant::TwoOrThreePumps:
        return {{"P0", "System with 1 Pump", 0, nullptr, "BitBtn2", "Select Simplex System", "Shape_1PUMP",
                 "ArrowStep1A", false},
                {"P1", "System with 2 Pumps", 1, "Image12", "DuplexTriplexSelect", "Select System", "Shape_2Pump",
                 "ArrowStep1B", true},
                {"P2", "System with 3 Pumps", 2, "Image13", "BitBtn4", "Select System", "Shape_3Pump", "ArrowStep1C",
                 true}};
    // The network wizard gets its pump list from AddNetworkPumpRow instead.
    case PumpCountVariant::PumpSystems:
        return {};
    }
    return {};
}

// The start and set-point sources; the communication choice is never shown.
const ChoiceControl RunChoices[] = {
    {"RUN0", "Keypad", 0, "Image35", "SelectRun0", "Select", "SHAPE_SEQ0", "RUN0_SELECTED", true},
    {"RUN1", "Terminals", 1, "Image18", "SelectRun1", "Select", "SHAPE_SEQ1", "RUN1_SELECTED", true},
    {"RUN2", "Communication", 2, "Image19", "SelectRun2", "Select", "SHAPE_SEQ2", "RUN2_SELECTED", false},
};
// The last entry has no frame, so its marker holds a null shape, which Timer1Timer skips.
const ChoiceControl ReferenceChoices[] = {
    {"REF0", "Keypad", 0, "Image34", "REF0_SELECT", "Select", "SHAPE_REF0", "REF0_SELECTED", true},
    {"REF1", "Terminal A1", 1, "Image15", "REF1_SELECT", "Select", "SHAPE_REF1", "REF1_SELECTED", true},
    {"REF2", "Communication", 2, "Image16", "REF2_SELECT", "Select", nullptr, "REF2_SELECTED", false},
};

struct NamedCaption {
    const char *name;
    const char *caption;
};

// The place in this array is the sleep mode, the radio id and the argument of SelectSleepMode.
// ShowSleepLevelEdit relies on "Motor RPM" being number 3.
const NamedCaption SleepModes[] = {
    {"SleepOutputFreq", "Output Frequency"}, {"SleepOutputCurrent", "Output Current"},
    {"SleepFeedback", "Feedback"},           {"RPM_SLEEP", "Motor RPM"},
    {"SleepFlow", "Flow"},
};

// The order is fixed by the form: the first three belong to restartP407 and the last three to
// restartP408. Box 4, "Loss of Prime", is therefore restartP408[1].
const NamedCaption RestartBoxes[] = {
    {"P407_L1", "Low Feedback Level"},       {"P407_L2", "High Feedback Level"},
    {"P407_L3", "Transducer Loss"},          {"P408_L1", "Not Maintaining Set-Point"},
    {"P408_L2", "Loss of Prime"},            {"P408_L3", "Pump Over-Cycling"},
};
// Runs parallel to RestartBoxes and to the indicators' restartLeds, so LED i always belongs to box
// i.
const char *const RestartLeds[] = {"P407_LED1", "P407_LED2", "P407_LED3", "P408_LED1", "P408_LED2", "P408_LED3"};

struct LedPlace {
    WizardLed led;
    int page;
    WizardFunction function;
    const char *reviewLed;  // its LED on the Summary page
};

// Adds to each LED rule what only the window needs: the page it stands on, the function its
// "Disable" button switches off and its copy on the Summary page. AddFunctionLeds joins the two
// tables by the LED value.
const LedPlace LedPlaces[] = {
    {WizardLed::StartLevel, 5, WizardFunction::StartLevel, "SYSTEM_START_LED_REVIEW"},
    {WizardLed::Sleep, 6, WizardFunction::Sleep, "SLEEP_MODE_LED_REVIEW"},
    {WizardLed::Restart, 8, WizardFunction::Restart, "AUTO_RESTART_LED_REVIEW"},
    {WizardLed::Precharge, 9, WizardFunction::Precharge, "PRECHARGE_LED_REVIEW"},
    {WizardLed::Thrust, 9, WizardFunction::Thrust, "THRUST_LED_REVIEW"},
    {WizardLed::OverCycling, 7, WizardFunction::OverCycling, "OVERCYCLING_LED_REVIEW"},
    {WizardLed::Protection, 7, WizardFunction::Protection, "SETPOINT_OFF_LED_REVIEW"},
    {WizardLed::LowFeedback, 7, WizardFunction::LowFeedback, "LOW_LEVEL_FEEDBACK_LED_REVIEW"},
    {WizardLed::HighFeedback, 7, WizardFunction::HighFeedback, "HIGH_LEVEL_FEEDBACK_LED_REVIEW"},
    {WizardLed::FeedbackLoss, 4, WizardFunction::FeedbackLoss, "FEEDBACK_LOSS_LED_REVIEW"},
};

// The example buttons and the window each opens.
struct ExampleButton {
    const char *name;
    int page;
    WizardExampleWindow *(*window)();  // nullptr until made at program start
};

// Each entry holds a function and not the pointer, so the global is read when the button is
// clicked. A pointer stored here would keep the value it had when the table was set up.
const ExampleButton ExampleButtons[] = {
    {"BitBtn8", 4, []() -> WizardExampleWindow * { return WExample; }},
    {"BitBtn9", 5, []() -> WizardExampleWindow * { return WExample2; }},
    {"ProtectionHelp", 7, []() -> WizardExampleWindow * { return WExample3; }},
    {"PrechargeHelp", 9, []() -> WizardExampleWindow * { return WExample5; }},
    {"ThrustHelp", 9, []() -> WizardExampleWindow * { return WExample6; }},
};

const QString AccelerationExamples = QStringLiteral(
    "Example 1:\rAcceleration time (C1-01) set to 20.0 sec. Maximum frequency (E1-04) set to 60Hz, and reference "
    "frequency set to 45Hz.\rIt will take (45Hz / 60Hz) x 20 is 15 sec. to ramp up the pump motor from 0 to "
    "45Hz\r\rExample 2:\rAcceleration time (C1-01) set to 20 sec. Maximum frequency (E1-04) set to 60Hz\rPump Motor "
    "is running at 20Hz, reference is changed to 50Hz. It will take (50Hz - 20Hz) / 60Hz x 20 sec is 10 "
    "seconds\rto ramp pump motor speed to 50Hz.\r\rExample 3:\rDeceleration time (C1-02) set to 30 sec. Maximum "
    "frequency (E1-04) set to 60Hz, and reference frequency set to 20Hz.\rPump Motor is running at 50Hz, reference "
    "is changed to 30Hz. It will take (50Hz - 30Hz) / 60Hz x 30 sec is 10 seconds\rto decelerate the pump motor "
    "speed to 30Hz.");

// A row of the Summary page: its link, the page the link opens and the texts beside it.
struct SummaryRow {
    const char *link;  // nullptr: unnamed
    const char *caption;
    int page;  // -1: no action
    std::initializer_list<const char *> texts;
    const char *reviewLed;
};

// The text names are the label names under which the engine leaves the summary captions, so a
// renamed label would stay empty. A row may have two texts, which are stacked. "Multiplex_OPR" is
// no function LED: ShowPageState lights it.
const SummaryRow SummaryRows[] = {
    {"OvcURL6", "Pump System:", 0, {"PUMP_SYSTEM_01"}, nullptr},
    {nullptr, "Pump Motor Setup:", 1, {"PUMP_MOTOR_SETUP"}, nullptr},
    {nullptr, "Start Control:", 2, {"PUMP_START_MODE"}, nullptr},
    {nullptr, "Set-Point Setting Mode:", 3, {"PUMP_REF_MODE"}, nullptr},
    {nullptr, "Feedback Maximum Scaling:", 4, {"PUMP_SCALING"}, nullptr},
    {nullptr, "Feedback Loss Detection:", 4, {"PUMP_FEEDBACK_LOSS"}, "FEEDBACK_LOSS_LED_REVIEW"},
    {nullptr, "Automatic Regulation (PI Ctrl):", 4, {"PI_CONTROL", "PI_CONTROL2"}, nullptr},
    {nullptr, "System Start Level:", 5, {"PUMP_START_LEVEL"}, "SYSTEM_START_LED_REVIEW"},
    {nullptr, "Minimum Pump Speed:", 6, {"PUMP_MIN_SPEED"}, nullptr},
    {nullptr, "Sleep Mode:", 6, {"PUMP_SLEEP_MODE"}, "SLEEP_MODE_LED_REVIEW"},
    {nullptr, "Hand Mode Reference:", 7, {"HANDMODE_REF"}, nullptr},
    {nullptr, "Low Level Feedback Detection:", 7, {"LOW_FEEDBACK"}, "LOW_LEVEL_FEEDBACK_LED_REVIEW"},
    {nullptr, "High Level Feedback Detection:", 7, {"HIGH_FEEDBACK"}, "HIGH_LEVEL_FEEDBACK_LED_REVIEW"},
    {nullptr, "Not Maintaining Set-Point:", 7, {"NOT_MAINTAIN_SETPOINT"}, "SETPOINT_OFF_LED_REVIEW"},
    {nullptr, "Pump Over-Cycling:", 7, {"PUMP_OVER_CYCLING"}, "OVERCYCLING_LED_REVIEW"},
    {nullptr, "Acceleration / Deceleration Time:", 7, {"ACC_DEC_TIME"}, nullptr},
    {nullptr, "Automatic Restart Operation:", 8, {"AUTO_RESTART_INFO"}, "AUTO_RESTART_LED_REVIEW"},
    {"OvcURL15", "Pre-Charge:", 9, {"SPECIAL_START", "SPECIAL_START2"}, "PRECHARGE_LED_REVIEW"},
    {nullptr, "Thrust Bearing:", 9, {"SPECIAL_STARTA", "SPECIAL_START2A"}, "THRUST_LED_REVIEW"},
    {"OvcURL18", "Multi Pump (Multiplex) Operation:", 10, {"MULTIPLEX_OPERATION", "MULTIPLEX_OPERATION2"},
     "Multiplex_OPR"},
    {nullptr, "S3", 11, {"H1S"}, nullptr},
    {nullptr, "S4", 11, {"H2S"}, nullptr},
    {nullptr, "S5", 11, {"H3S"}, nullptr},
    {nullptr, "S6", 11, {"H4S"}, nullptr},
    {nullptr, "S7", 11, {"H5S"}, nullptr},
    {nullptr, "M1-M2", 11, {"M1M2"}, nullptr},
    {nullptr, "M3-M4", 11, {"M3M4"}, nullptr},
    {nullptr, "Power-up:", 12, {"Line1"}, nullptr},
    {nullptr, "Monitor Line 2:", 12, {"Line2"}, nullptr},
    {nullptr, "Monitor Line 3:", 12, {"Line3"}, nullptr},
};

// Controls each summary variant hides from the start: the single-pump wizard
// has no multiplex line; the network wizard shows its lag line but hides its
// pre-charge half, which stays bound and computed.
QStringList HiddenFromStart(SummaryVariant variant)
{
    // The names are looked up among the finished widgets, so the constructor uses this list after
    // BuildPages.
    switch (variant) {
    case SummaryVariant::SinglePump:
        return {QStringLiteral("OvcURL18"), QStringLiteral("MULTIPLEX_OPERATION"), QStringLiteral("MULTIPLEX_OPERATION2"),
                QStringLiteral("Multiplex_OPR")};
    case SummaryVariant::ContactorMultiplex:
        return {QStringLiteral("MULTIPLEX_OPERATION2")};
    case SummaryVariant::NetworkMultiplex:
        return {QStringLiteral("P401"),         QStringLiteral("P401Label"),     QStringLiteral("P401Ext"),
                QStringLiteral("P402"),         QStringLiteral("P402Label"),     QStringLiteral("P402Ext"),
                QStringLiteral("P403"),         QStringLiteral("P403Label"),     QStringLiteral("P403Ext"),
                QStringLiteral("PrechargeHelp"), QStringLiteral("PRECHARGE_ACTIVE_LED"),
                QStringLiteral("PRECHARGE_ACTIVE_LED_LABEL"), QStringLiteral("OvcURL15"),
                QStringLiteral("PRECHARGE_LED_REVIEW"), QStringLiteral("SPECIAL_START"), QStringLiteral("SPECIAL_START2"),
                QStringLiteral("P903Ext"),      QStringLiteral("P919Label"),     QStringLiteral("P919Ext"),
                QStringLiteral("P908Ext")};
    }
    return {};
}

// The multiplex details box shows the two network lines or the four contactor sentences.
int MultiplexDetailsShown(SummaryVariant variant) { return variant == SummaryVariant::NetworkMultiplex ? 2 : 4; }

void SetShown(QWidget *widget, bool shown)
{
    // Asks isHidden and not isVisible, because a widget on a page that is not in front is never
    // visible even if it is meant to be shown. A null widget is accepted, so callers may pass a
    // failed name lookup.
    if (widget && widget->isHidden() == shown) widget->setVisible(shown);
}

} // namespace

// Replaces the earlier registration. A null pointer leaves the wizards without a link to the main
// program.
void RegisterWizardMainCommands(WizardMainCommands *commands)
{
    RegisteredWizardCommands = commands;
}

// Keeps a reference to the unit's state, which must outlive the window.
TQuickSetup::TQuickSetup(WizardUnitState &unit, QWidget *parent) : QDialog(parent), m_unit(unit)
{
    const WizardConfig &config = *unit.form.config;
    // Drops the first letter of the class name, so "TQuickSetup" would become "QuickSetup".
    setObjectName(config.windowClass.mid(1));
    setWindowTitle(config.caption);
    auto *layout = new QVBoxLayout(this);
    WizardPages = new QTabWidget(this);
    WizardPages->setObjectName(QStringLiteral("WizardPages"));
    // Every step's tab stays in sight: the window is as wide as its tabs.
    WizardPages->tabBar()->setUsesScrollButtons(false);
    layout->addWidget(WizardPages);
    // Runs before currentChanged is connected below. Adding the first tab makes it current and
    // would otherwise start a page change on a half-built window.
    BuildPages();

    auto *warningRow = new QHBoxLayout;
    auto *mainWarning = platform::MakeLabel(
        this, QStringLiteral("Warnings Active! Click on 'View Warnings' button to view active warnings. "),
        {.Name = QStringLiteral("MAIN_WARNING"), .PlainText = true});
    auto *warningLabel = platform::MakeLabel(this, QString(), {.Name = QStringLiteral("WarningLabel"), .PlainText = true});
    // Entered by hand since the two labels are not made by AddLabel; the flash timer and
    // ShowWarningState find them by name.
    m_labels.insert(mainWarning->objectName(), mainWarning);
    m_labels.insert(warningLabel->objectName(), warningLabel);
    mainWarning->hide();
    warningLabel->hide();
    warningRow->addWidget(mainWarning);
    warningRow->addWidget(warningLabel);
    warningRow->addStretch();
    layout->addLayout(warningRow);

    auto *buttons = new QHBoxLayout;
    PrevStep1 = platform::MakeButton(this, QStringLiteral("PrevStep1"), QStringLiteral("&Previous Step"));
    NextStep1 = platform::MakeButton(this, QStringLiteral("NextStep1"), QStringLiteral("&Next Step"));
    StepSummary = platform::MakeButton(this, QStringLiteral("StepSummary"), QStringLiteral("Summary"));
    Help = platform::MakeButton(this, QStringLiteral("Help"), QStringLiteral("&Help"));
    Print_Button = platform::MakeButton(this, QStringLiteral("Print_Button"), QStringLiteral("&Print"));
    CloseWizard = platform::MakeButton(this, QStringLiteral("CloseWizard"), QStringLiteral("&Close"));
    for (QPushButton *button : {PrevStep1, NextStep1, StepSummary, Help, Print_Button, CloseWizard})
        buttons->addWidget(button);
    layout->addLayout(buttons);
    // Holds until the first ShowForm, when ShowPageState takes over with the engine's flags.
    PrevStep1->setEnabled(false);

    connect(PrevStep1, &QPushButton::clicked, this, &TQuickSetup::BackStepButtonClick);
    connect(NextStep1, &QPushButton::clicked, this, &TQuickSetup::NextPageClick);
    // Every page but the Summary carries the jump to it.
    connect(StepSummary, &QPushButton::clicked, this, [this] { SetActivePage(SummaryPage); });
    // Reached by clicks on a tab and by SetActivePage. Code that only moves the tab to match the
    // form blocks this signal and then sets the summary button itself.
    connect(WizardPages, &QTabWidget::currentChanged, this, [this](int index) {
        StepSummary->setVisible(index != SummaryPage);
        PageChanged(index);
    });
    connect(Help, &QPushButton::clicked, this, [] { GetHelp(QString::fromLatin1(HelpTopic::SetupWizard)); });
    connect(Print_Button, &QPushButton::clicked, this, [this] {
        if (platform::PrintWindowImage(this) == platform::PrintResult::Failed)
            platform::showWarning(QStringLiteral("The selected printer is currently unavailable."));
    });
    // QDialog answers a close by calling reject(), so this button, the title bar's cross and
    // Escape all lead to the same exit question.
    connect(CloseWizard, &QPushButton::clicked, this, &QDialog::close);

    // Neither timer starts here: ShowRoutine starts this one at each showing, and ShowWarningState
    // starts and stops the flashing.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TQuickSetup::Timer1Timer);
    Warning_Flash = new QTimer(this);
    Warning_Flash->setObjectName(QStringLiteral("Warning_Flash"));
    Warning_Flash->setInterval(500);
    connect(Warning_Flash, &QTimer::timeout, this, &TQuickSetup::Warning_FlashTimer);

    // Comes after BuildPages, since the names must exist as child widgets. A name without a widget
    // is passed over.
    for (const QString &name : HiddenFromStart(config.summary))
        if (QWidget *widget = findChild<QWidget *>(name)) widget->hide();
    {
        // The engine has not loaded the form yet, so setting the start page must not run a page
        // change.
        const QSignalBlocker blocker(WizardPages);
        WizardPages->setCurrentIndex(m_unit.form.activePage);
    }
    StepSummary->setVisible(m_unit.form.activePage != SummaryPage);
}

// --- Building -------------------------------------------------------------------

QWidget *TQuickSetup::AddPage(int index)
{
    // Must be called for index 0, 1, 2 and so on, because addTab appends: the tab's position is
    // then the page's index, which setTabVisible and SetActivePage rely on.
    const WizardPage &page = m_unit.form.config->pages[static_cast<size_t>(index)];
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("Page%1").arg(index));
    auto *grid = new QGridLayout(widget);
    // The page's own buttons (examples, scaling, defaults) stand at the right
    // of its heading, clear of the rows below.
    auto *heading = new QHBoxLayout;
    heading->addWidget(platform::MakeLabel(widget, page.heading, {.PlainText = true}));
    heading->addStretch();
    // Kept so that AddPageButton can put buttons into this row later, after the page has its other
    // contents.
    m_headingRows[static_cast<size_t>(index)] = heading;
    grid->addLayout(heading, 0, 0, 1, -1);
    // The longer pages scroll rather than stretch the window.
    auto *scroll = new QScrollArea;
    // Lets the page grow with the scroll area; without it the page would keep its own size inside
    // a larger window.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(widget);
    WizardPages->addTab(scroll, page.tab);
    WizardPages->setTabVisible(index, page.tabVisible);
    // Stores the page inside the scroll area, not the scroll area, so rows and labels get the
    // right parent.
    m_pages[static_cast<size_t>(index)] = widget;
    return widget;
}

namespace {

// Appends `widgets` as one row of the page's grid.
void AppendRow(QWidget *page, std::initializer_list<QWidget *> widgets)
{
    // The cast is unchecked: whatever is passed as the page must have a QGridLayout, as the pages
    // and the automatic start panel do.
    auto *grid = static_cast<QGridLayout *>(page->layout());
    const int row = grid->rowCount();
    int column = 0;
    for (QWidget *widget : widgets) {
        // A null widget still uses up its column, so the units of fields without a title stay
        // below the other units.
        if (widget) grid->addWidget(widget, row, column);
        ++column;
    }
}

} // namespace

// Gives an edit its three ties to the form: typing stores the raw text, and leaving the edit runs
// the rule for it. With returnChecks the Return key runs that rule too.
QLineEdit *TQuickSetup::AddEdit(QWidget *page, const QString &name, bool returnChecks)
{
    auto *edit = new platform::NumericEdit(page, name, 0, {.Minus = true, .Return = returnChecks});
    m_edits.insert(name, edit);
    // textEdited comes from the user's typing only, not from setText, so showing a form value does
    // not write it back.
    connect(edit, &QLineEdit::textEdited, this, [this, name](const QString &text) { m_unit.form.SetText(name, text); });
    connect(edit, &platform::NumericEdit::left, this, [this, name] { EditLeft(name); });
    if (returnChecks) connect(edit, &platform::NumericEdit::returnTyped, this, [this, name] { EditLeft(name); });
    return edit;
}

// The name is also the key into the form's label captions: ShowForm puts the caption stored under
// that name over the text given here.
QLabel *TQuickSetup::AddLabel(QWidget *page, const QString &name, const QString &text)
{
    QLabel *label = platform::MakeLabel(page, text, {.Name = name, .PlainText = true});
    m_labels.insert(name, label);
    return label;
}

// Buttons, radio buttons, LEDs and panels share the map m_named, so a name used twice would hide
// the first widget from later lookups.
QPushButton *TQuickSetup::AddButton(QWidget *page, const QString &name, const QString &caption)
{
    QPushButton *button = platform::MakeButton(page, name, caption);
    m_named.insert(name, button);
    return button;
}

QRadioButton *TQuickSetup::AddRadio(QWidget *page, QButtonGroup *group, const QString &name, const QString &caption,
                                    int id)
{
    auto *radio = new QRadioButton(caption, page);
    radio->setObjectName(name);
    group->addButton(radio, id);
    m_named.insert(name, radio);
    return radio;
}

QPushButton *TQuickSetup::AddPageButton(int page, const QString &name, const QString &caption)
{
    // Needs AddPage for that page first, since both the page and its heading row are taken from
    // there.
    QPushButton *button = AddButton(m_pages[static_cast<size_t>(page)], name, caption);
    m_headingRows[static_cast<size_t>(page)]->addWidget(button);
    return button;
}

// The map keeps plain widgets, so users of an LED cast it back and skip it if the cast fails.
platform::Led *TQuickSetup::AddLed(QWidget *page, const QString &name)
{
    auto *led = new platform::Led(page);
    led->setObjectName(name);
    m_named.insert(name, led);
    return led;
}

// Builds the row of one parameter: title, edit or list, and unit. The names of the labels are the
// control's name with "Label" or "Ext" added; for P103 that is "P103Label" and "P103Ext".
void TQuickSetup::AddField(int page, const QString &control, bool listKind, bool shown, bool hasTitle, bool hasUnit)
{
    // The automatic start settings lie on their own panel of the start page.
    QWidget *parent = control == QLatin1String("P410") || control == QLatin1String("P411")
                          ? m_named.value(QStringLiteral("AutoStartPanel"))
                          : m_pages[static_cast<size_t>(page)];
    QLabel *title = hasTitle ? AddLabel(parent, control + QStringLiteral("Label")) : nullptr;
    QWidget *widget = nullptr;
    if (listKind) {
        QComboBox *list = platform::MakeList(parent, control);
        // The items change with the drive and the choices: the list widens with them.
        list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        m_lists.insert(control, list);
        // `activated` is sent for a user's choice only, not when ShowForm sets the index, so the
        // list rules do not run on a redraw.
        connect(list, &QComboBox::activated, this, [this, control](int index) { ListChanged(control, index); });
        widget = list;
    } else {
        // P103 alone also checks its value on Return.
        widget = AddEdit(parent, control, control == QLatin1String("P103"));
    }
    QLabel *unit = hasUnit ? AddLabel(parent, control + QStringLiteral("Ext")) : nullptr;
    AppendRow(parent, {title, widget, unit});
    // A list's unit label keeps its caption for the summary's texts, but a
    // unit beside a list of choices means nothing: it is never shown.
    if (listKind && unit) unit->hide();
    // A hidden field is built and entered in the maps like the others, so the form can fill it and
    // other code can show it later.
    if (shown) return;
    for (QWidget *hidden : {static_cast<QWidget *>(title), widget, static_cast<QWidget *>(unit)})
        if (hidden) hidden->hide();
}

// The order of the steps sets the order of the rows, since each AppendRow goes below the last:
// choices, then parameters, then derived edits, then LEDs and warnings.
void TQuickSetup::BuildPages()
{
    const WizardConfig &config = *m_unit.form.config;
    for (int i = 0; i < static_cast<int>(config.pages.size()); ++i) AddPage(i);

    QWidget *startPage = m_pages[2];
    auto *autoStart = new QWidget(startPage);
    autoStart->setObjectName(QStringLiteral("AutoStartPanel"));
    // AppendRow needs a grid in the panel, because P410 and P411 are laid out in it.
    new QGridLayout(autoStart);
    // AddField looks the panel up by this name, so it must be registered before the fields are
    // added.
    m_named.insert(autoStart->objectName(), autoStart);
    autoStart->hide();

    AddChoicePages();
    for (const WizardField &field : config.fields)
        AddField(field.page, field.control, field.kind == WizardFieldKind::List, field.shown, field.hasTitle,
                 field.hasUnit);
    // The panel goes into the page after the fields are built, which puts it below the other start
    // settings.
    AppendRow(startPage, {autoStart});

    // These edits have no entry in config.fields, so they are added separately and have no unit
    // label.
    for (const DerivedEdit &derived : DerivedEdits) {
        QWidget *page = m_pages[static_cast<size_t>(derived.page)];
        QLabel *caption = derived.caption ? platform::MakeLabel(page, QString::fromLatin1(derived.caption), {.PlainText = true})
                                          : nullptr;
        AppendRow(page, {caption, AddEdit(page, QString::fromLatin1(derived.name))});
    }
    QWidget *setPointPage = m_pages[3];
    AppendRow(setPointPage, {AddLabel(setPointPage, QStringLiteral("D101Label"))});
    connect(AddPageButton(3, QStringLiteral("BtnSetScaling"), QStringLiteral("Set Scaling / Units")),
            &QPushButton::clicked, this, [this] { SetActivePage(4); });
    QWidget *scalingPage = m_pages[4];
    // The labels start empty. ShowForm fills SETPOINT_DISPLAY from the set-point value and others
    // from the captions the form holds under these names.
    for (const char *name : {"SCALING_ARROW", "SCALING_UNITS", "SETPOINT_DISPLAY", "SignalLevelExt", "B513_LBL", "FBActualLevel",
                             "Feedback_loss_level_warning"})
        AppendRow(scalingPage, {AddLabel(scalingPage, QString::fromLatin1(name))});
    m_labels.value(QStringLiteral("Feedback_loss_level_warning"))
        ->setText(QStringLiteral("Warning: Increase level to activate feedback loss detection"));
    connect(AddPageButton(4, QStringLiteral("BtnSetSetpoint"), QStringLiteral("Set Set-Point")),
            &QPushButton::clicked, this, [this] { SetActivePage(3); });
    // The feedback wiring example, on the scaling page and on the digital I/O page.
    for (const auto &[wiring, pageIndex] : {std::pair{"BitBtn3", 4}, std::pair{"BitBtn22", DigitalIoPage}}) {
        // Both buttons go through H308Change, so the signal type's rule runs again even if only
        // the picture is wanted. Before the form counts as shown, no example opens.
        connect(AddPageButton(pageIndex, QString::fromLatin1(wiring), QStringLiteral("Feedback Signal Wiring Example")),
                &QPushButton::clicked, this, [this] { H308Change(m_unit.form.wizardShown); });
    }
    QWidget *sleepPage = m_pages[6];
    AppendRow(sleepPage, {AddLabel(sleepPage, QStringLiteral("MIN_SPEED_RPM_LABEL"))});
    for (const char *name : {"Label_sleep_rpm", "Label_sleep_rpm2"}) AppendRow(sleepPage, {AddLabel(sleepPage, QString::fromLatin1(name))});
    auto *minSpeedNote = AddLabel(sleepPage, QStringLiteral("Sleep_min_speed"),
                                  QStringLiteral("Sleep is active at minimum speed"));
    AppendRow(sleepPage, {minSpeedNote});
    auto *startLevelLink = new platform::TLink(QStringLiteral("Set Start Level"), sleepPage);
    startLevelLink->setObjectName(QStringLiteral("Sleep_Start_Level_Info3"));
    m_named.insert(startLevelLink->objectName(), startLevelLink);
    AppendRow(sleepPage, {startLevelLink});
    // The link stands on page 6, so the page before the active one is page 5, where the start
    // level is set.
    connect(startLevelLink, &platform::TLink::clicked, this, [this] { SetActivePage(m_unit.form.activePage - 1); });
    connect(AddPageButton(6, QStringLiteral("BitBtn10"), QStringLiteral("Example")), &QPushButton::clicked, this,
            [this] {
                // The example window may not exist yet; then the button does nothing.
                if (!WExample4) return;
                // The tab is chosen at the click, so it follows the sleep mode selected at that
                // moment.
                WExample4->OpenOnTab(m_unit.form.Position(QStringLiteral("P201")));
                WExample4->exec();
            });
    QWidget *protectionPage = m_pages[7];
    connect(AddPageButton(7, QStringLiteral("BitBtn7"), QStringLiteral("Example")), &QPushButton::clicked,
            this, [] { platform::showMessage(platform::MessageIcon::Information, AccelerationExamples); });
    AppendRow(protectionPage, {AddLabel(protectionPage, QStringLiteral("hand_Label"))});
    for (const ExampleButton &example : ExampleButtons) {
        // The function pointer is copied into the handler, which calls it at each click and so
        // meets the window even if it was made after this dialog.
        connect(AddPageButton(example.page, QString::fromLatin1(example.name), QStringLiteral("Example")), &QPushButton::clicked,
                this, [window = example.window] {
                    if (WizardExampleWindow *shown = window()) shown->exec();
                });
    }
    QWidget *thrustPage = m_pages[9];
    for (const char *name : {"THRUST_ACCEL_TIME", "ThrustAccTime", "ThrustDecTime"})
        AppendRow(thrustPage, {AddLabel(thrustPage, QString::fromLatin1(name))});
    QWidget *ioPage = m_pages[static_cast<size_t>(DigitalIoPage)];
    DefaultButton = AddPageButton(DigitalIoPage, QStringLiteral("DefaultButton"), QStringLiteral("Set to default"));
    // Goes back to the positions noted in digitalInputsAtShowing, not to fixed factory values. The
    // array must follow the order H101 to H105 used here.
    connect(DefaultButton, &QPushButton::clicked, this, [this] {
        const char *inputs[] = {"H101", "H102", "H103", "H104", "H105"};
        for (size_t i = 0; i < std::size(inputs); ++i)
            m_unit.form.Select(QString::fromLatin1(inputs[i]), m_unit.digitalInputsAtShowing[i]);
        ShowForm();
    });
    AppendRow(ioPage, {AddLed(ioPage, QStringLiteral("DigitalInputAdditionalSettings"))});
    QWidget *monitorPage = m_pages[12];
    AppendRow(monitorPage, {AddLabel(monitorPage, QStringLiteral("powerup_monitor_note"),
                                     QStringLiteral("User defined monitor selected"))});
    // Page 10 is needless for a single pump in these variants, so it gets a notice that
    // ShowPageState shows when the engine's multiplexStepShown is set.
    if (config.pumpCount != PumpCountVariant::PumpSystems) {
        QWidget *multiplexPage = m_pages[10];
        AppendRow(multiplexPage,
                  {AddLabel(multiplexPage, QStringLiteral("MultiplexStep"),
                            QStringLiteral("This Step is only required when a Multiplex System (Multi-Pump) is "
                                           "Selected in Step 1.\nClick Next to Continue..."))});
    }
    // LEDs and warnings go below the fields; the Summary and Final pages have no fields and are
    // built whole by their own routines.
    AddFunctionLeds();
    AddSummaryPage();
    AddFinalPage();
    // Every page carries its buttons; the grids take the rest of the height.
    for (QWidget *page : m_pages) static_cast<QGridLayout *>(page->layout())->setRowStretch(200, 1);
}

void TQuickSetup::AddChoicePages()
{
    const WizardConfig &config = *m_unit.form.config;
    QWidget *pumpPage = m_pages[0];
    // Made for the network wizard too, where it stays empty: ShowChoices and Timer1Timer walk
    // through the group without a null test.
    m_pumpGroup = new QButtonGroup(this);
    // Builds one set of choices for a page. `select` is the form's routine for the set and gets
    // the chosen id, so pump count, start source and set-point source share this code.
    auto addChoices = [this](QWidget *page, QButtonGroup *group, const auto &choices, auto select) {
        for (const ChoiceControl &choice : choices) {
            QRadioButton *radio = AddRadio(page, group, QString::fromLatin1(choice.radio),
                                           QString::fromLatin1(choice.caption), choice.id);
            radio->setToolTip(QStringLiteral("Select this option"));
            connect(radio, &QRadioButton::toggled, this, [this, select, id = choice.id](bool on) {
                // Picking another button sends two signals, one from the button that goes off.
                // Acting on the new one only runs the rule once per choice.
                if (!on) return;
                select(m_unit.form, id);
                ShowForm();
            });
            QPushButton *picture = nullptr;
            if (choice.picture) {
                picture = AddButton(page, QString::fromLatin1(choice.picture), QString());
                picture->setFlat(true);
                picture->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
                picture->setToolTip(QStringLiteral("Click here to select system"));
                // Checking the radio button is all the picture does, so the rule has one way in.
                // If the button is checked already there is no signal and nothing runs again.
                connect(picture, &QPushButton::clicked, radio, [radio] { radio->setChecked(true); });
            }
            QPushButton *button = AddButton(page, QString::fromLatin1(choice.button), QString::fromLatin1(choice.buttonCaption));
            button->setToolTip(QStringLiteral("Select"));
            connect(button, &QPushButton::clicked, radio, [radio] { radio->setChecked(true); });
            // The marker starts hidden, and Timer1Timer blinks it for the chosen button.
            QLabel *arrow = choice.arrow ? AddLabel(page, QString::fromLatin1(choice.arrow), QStringLiteral("\u25B6")) : nullptr;
            if (arrow) arrow->hide();
            QWidget *shape = nullptr;
            if (choice.shape) {
                shape = new QWidget(page);
                shape->setObjectName(QString::fromLatin1(choice.shape));
                // Without this a plain widget would not paint the palette colour that Timer1Timer
                // gives it.
                shape->setAutoFillBackground(true);
                shape->setMinimumSize(16, 16);
                m_named.insert(shape->objectName(), shape);
            }
            // Null parts are stored as they are, so a reader of the map must test both.
            m_markers.insert(radio, {arrow, shape});
            AppendRow(page, {arrow, picture, radio, button, shape});
            // The radio button stays in its group although it is hidden, so a choice loaded into
            // the form can be checked even if the user cannot pick it.
            if (!choice.shown)
                for (QWidget *widget : {static_cast<QWidget *>(radio), static_cast<QWidget *>(picture),
                                        static_cast<QWidget *>(button), shape})
                    if (widget) widget->hide();
        }
    };
    // The handlers copy the id, so the temporary list of choices may go away after the call.
    addChoices(pumpPage, m_pumpGroup, PumpCountChoices(config.pumpCount), SelectPumpCount);
    if (config.pumpCount == PumpCountVariant::PumpSystems) AddNetworkPumpRow(pumpPage);

    m_runGroup = new QButtonGroup(this);
    addChoices(m_pages[2], m_runGroup, RunChoices, SelectRunSource);
    QWidget *startPage = m_pages[2];
    QPushButton *autoRun = AddButton(startPage, QStringLiteral("AutoRun"), QStringLiteral("Automatic Start"));
    AppendRow(startPage, {autoRun});
    autoRun->setContextMenuPolicy(Qt::CustomContextMenu);
    // The left click swaps the button for the panel, while the right click below opens the panel
    // and leaves the button in place.
    connect(autoRun, &QPushButton::clicked, this, [this, autoRun] {
        m_named.value(QStringLiteral("AutoStartPanel"))->show();
        autoRun->hide();
    });
    connect(autoRun, &QWidget::customContextMenuRequested, this,
            [this] { m_named.value(QStringLiteral("AutoStartPanel"))->show(); });
    m_refGroup = new QButtonGroup(this);
    addChoices(m_pages[3], m_refGroup, ReferenceChoices, SelectReferenceSource);

    QWidget *sleepPage = m_pages[6];
    AppendRow(sleepPage, {platform::MakeLabel(sleepPage, QStringLiteral(" Select Sleep Mode "), {.PlainText = true})});
    m_sleepGroup = new QButtonGroup(this);
    for (int mode = 0; mode < static_cast<int>(std::size(SleepModes)); ++mode) {
        // The loop index becomes the radio id and so the sleep mode, which is why SleepModes must
        // keep its order.
        QRadioButton *radio = AddRadio(sleepPage, m_sleepGroup, QString::fromLatin1(SleepModes[mode].name),
                                       QString::fromLatin1(SleepModes[mode].caption), mode);
        AppendRow(sleepPage, {radio});
        connect(radio, &QRadioButton::toggled, this, [this, mode](bool on) {
            if (!on) return;
            SelectSleepMode(m_unit.form, mode);
            // The choice between frequency and RPM decides which of the two sleep level edits is
            // on view, and ShowForm does not decide that.
            ShowSleepLevelEdit();
            ShowForm();
        });
    }
    m_minSpeedGroup = new QButtonGroup(this);
    const NamedCaption minSpeed[] = {{"MinOutputFreq", "Minimum Frequency"}, {"MinMotorSpeed", "Minimum Motor Speed"}};
    for (int id = 0; id < 2; ++id) {
        QRadioButton *radio = AddRadio(sleepPage, m_minSpeedGroup, QString::fromLatin1(minSpeed[id].name),
                                       QString::fromLatin1(minSpeed[id].caption), id);
        AppendRow(sleepPage, {radio});
        connect(radio, &QRadioButton::toggled, this, [this, id](bool on) {
            if (!on) return;
            WizardForm &form = m_unit.form;
            // Exactly one of the two edits is enabled: id 0 opens P106 and id 1 opens
            // MIN_MOTOR_SPEED. The widgets follow when ShowForm copies the flags.
            form.choices.minMotorSpeed = id == 1;
            form.Control(QStringLiteral("P106")).enabled = id == 0;
            form.Control(QStringLiteral("MIN_MOTOR_SPEED")).enabled = id == 1;
            ShowForm();
        });
    }

    QWidget *restartPage = m_pages[8];
    AppendRow(restartPage, {AddLabel(restartPage, QStringLiteral("Restart_Label"), QStringLiteral("Restart after:"))});
    for (size_t i = 0; i < m_restartBoxes.size(); ++i) {
        auto *box = new QCheckBox(QString::fromLatin1(RestartBoxes[i].caption), restartPage);
        box->setObjectName(QString::fromLatin1(RestartBoxes[i].name));
        m_named.insert(box->objectName(), box);
        m_restartBoxes[i] = box;
        // LED and box are made in the same pass, so they share a row and an index.
        AppendRow(restartPage, {AddLed(restartPage, QString::fromLatin1(RestartLeds[i])), box});
        connect(box, &QCheckBox::toggled, this, [this, i](bool on) {
            // Boxes 0 to 2 go to restartP407 and 3 to 5 to restartP408, so box 5 sets
            // restartP408[2]. StoreRestartChoices comes after the change because it works from
            // these flags.
            WizardChoices &c = m_unit.form.choices;
            (i < 3 ? c.restartP407[i] : c.restartP408[i - 3]) = on;
            StoreRestartChoices(m_unit.form);
            ShowForm();
        });
    }
}

void TQuickSetup::AddNetworkPumpRow(QWidget *page)
{
    AppendRow(page, {platform::MakeLabel(page, QStringLiteral("Select number of Pumps in your system:"), {.PlainText = true})});
    PumpSystems = platform::MakeList(page, QStringLiteral("PumpSystems"));
    // Position 0 is two pumps and position 6 is eight, so the number of pumps is the position plus
    // 2.
    for (int n = 2; n <= 8; ++n) PumpSystems->addItem(QStringLiteral("%1 Pumps").arg(n));
    m_named.insert(PumpSystems->objectName(), PumpSystems);
    AppendRow(page, {PumpSystems});
    connect(PumpSystems, &QComboBox::activated, this, [this](int index) {
        // The form keeps the list position, not the number of pumps.
        m_unit.form.pumpSystems = index;
        ShowNetworkPumps();
    });
    auto *row = new QWidget(page);
    auto *pumps = new QHBoxLayout(row);
    // Each of the eight places gets three buttons one above the other, 24 in all: a pump inside
    // the system, its last pump, and a place not in use. ShowNetworkPumps leaves one of the three
    // on view.
    for (int k = 1; k <= 8; ++k) {
        auto *position = new QWidget(row);
        auto *stack = new QVBoxLayout(position);
        for (const char *suffix : {"", "END", "OFF"}) {
            QPushButton *picture = AddButton(position, QStringLiteral("PumpSystem%1%2").arg(k).arg(QLatin1String(suffix)),
                                             QStringLiteral("%1").arg(k));
            picture->setFlat(true);
            picture->hide();
            stack->addWidget(picture);
            // A click on the first position makes the smallest system: two pumps.
            connect(picture, &QPushButton::clicked, this, [this, k] {
                // Place k becomes position k - 2: a click on 5 gives position 3, which is five
                // pumps. For place 1 the result -1 is raised to 0.
                const int position = std::max(k - 2, 0);
                {
                    const QSignalBlocker blocker(PumpSystems);
                    PumpSystems->setCurrentIndex(position);
                }
                // The list is only a view, so the form must be given the position as well;
                // ShowNetworkPumps reads it from there.
                m_unit.form.pumpSystems = position;
                ShowNetworkPumps();
            });
        }
        pumps->addWidget(position);
    }
    AppendRow(page, {row});
}

void TQuickSetup::AddFunctionLeds()
{
    for (const LedPlace &place : LedPlaces) {
        // The rule is searched by LED and not by index, so the two tables need not be in the same
        // order. A place without a rule is skipped.
        const WizardLedRule *rule = nullptr;
        for (const WizardLedRule &r : WizardLedRules())
            if (r.led == place.led) rule = &r;
        if (!rule) continue;
        QWidget *page = m_pages[static_cast<size_t>(place.page)];
        platform::Led *led = AddLed(page, QString::fromLatin1(rule->ledName));
        // A rule with an empty caption name gets no label, and the column stays free.
        QLabel *caption = *rule->captionLabel ? AddLabel(page, QString::fromLatin1(rule->captionLabel)) : nullptr;
        QPushButton *disable = AddButton(page, QString::fromLatin1(rule->disableButton), QStringLiteral("Disable"));
        // ShowIndicators decides when the button appears: with the LED for most functions, by a
        // flag of its own for sleep.
        disable->hide();
        AppendRow(page, {led, caption, disable});
        // The function is copied, since the loop variable is gone when the button is clicked.
        connect(disable, &QPushButton::clicked, this, [this, function = place.function] {
            DisableFunction(m_unit.form, function);
            ShowForm();
        });
    }
    for (const WizardWarningRule &rule : WizardWarningRules()) {
        // Warnings 22 and 23 are placed on the digital I/O page whatever the configuration says.
        // For the other codes warningPages must hold a real page index, as it is used to pick the
        // page without a check.
        const int page = rule.code >= 22 ? DigitalIoPage : m_unit.form.config->warningPages[static_cast<size_t>(rule.code)];
        QWidget *parent = m_pages[static_cast<size_t>(page)];
        QLabel *label = AddLabel(parent, QString::fromLatin1(rule.label), QString::fromLatin1(rule.caption));
        label->setWordWrap(true);
        // Uses the flags as they stand, so a warning left from an earlier use is on view until the
        // next evaluation.
        label->setVisible(m_unit.indicators.warnings[static_cast<size_t>(rule.code)]);
        AppendRow(parent, {label});
    }
}

void TQuickSetup::AddSummaryPage()
{
    const WizardConfig &config = *m_unit.form.config;
    QWidget *page = m_pages[static_cast<size_t>(SummaryPage)];
    int unnamed = 0;
    for (const SummaryRow &row : SummaryRows) {
        auto *link = new platform::TLink(QString::fromLatin1(row.caption), page);
        // The counter goes up for rows without a name only: "Pump Motor Setup:" is SummaryLink1,
        // and the named pre-charge row uses up no number.
        link->setObjectName(row.link ? QString::fromLatin1(row.link) : QStringLiteral("SummaryLink%1").arg(++unnamed));
        m_named.insert(link->objectName(), link);
        // A link to a page whose tab the wizard hides does nothing.
        if (config.pages[static_cast<size_t>(row.page)].tabVisible)
            connect(link, &platform::TLink::clicked, this, [this, target = row.page] { SetActivePage(target); });
        // Lit by PageChange from the function LEDs, except for the multiplex LED.
        platform::Led *review = row.reviewLed ? AddLed(page, QString::fromLatin1(row.reviewLed)) : nullptr;
        // The texts get a holder of their own, so a row with two of them still takes one row of
        // the grid.
        auto *texts = new QWidget(page);
        auto *lines = new QVBoxLayout(texts);
        lines->setContentsMargins(0, 0, 0, 0);
        for (const char *text : row.texts) {
            QLabel *label = AddLabel(texts, QString::fromLatin1(text));
            label->setWordWrap(true);
            lines->addWidget(label);
        }
        AppendRow(page, {link, review, texts});
    }
    MultiInfo = AddButton(page, QStringLiteral("MultiInfo"), QStringLiteral("Details"));
    // Comes into view when the engine sets multiInfoShown in the page state.
    MultiInfo->hide();
    connect(MultiInfo, &QPushButton::clicked, this, [this] {
        platform::showMessage(platform::MessageIcon::Information,
                              MultiplexDetailsText(m_unit.multiplexDetails,
                                                   MultiplexDetailsShown(m_unit.form.config->summary)));
    });
    // The "View Warnings" button moves aside for the warning notice.
    auto *holder = new QWidget(page);
    // The holder has no layout, so the button keeps the place that move() gives it. Its width
    // leaves room for the shifted position 533 that ShowWarningState uses.
    holder->setMinimumSize(640, 30);
    WarningReviewButton2 = AddButton(holder, QStringLiteral("WarningReviewButton2"), QStringLiteral("View Warnings"));
    WarningReviewButton2->move(6, 0);
    WarningReviewButton2->hide();
    // "CHECK_WARNING2" here and "Check_Warning" on the Final page are different labels, switched
    // together.
    QLabel *checkWarning = AddLabel(page, QStringLiteral("CHECK_WARNING2"), QStringLiteral("Warnings Active!"));
    checkWarning->hide();
    AppendRow(page, {MultiInfo, checkWarning, holder});
    connect(WarningReviewButton2, &QPushButton::clicked, this, &TQuickSetup::WarningMemoClick);
}

void TQuickSetup::AddFinalPage()
{
    // The network variant is told by its pump choice and changes nothing but the wording.
    const bool network = m_unit.form.config->pumpCount == PumpCountVariant::PumpSystems;
    QWidget *page = m_pages[static_cast<size_t>(FinalPage)];
    // GO1 writes to the drive and needs a connection; GO2 changes the program's own set and works
    // offline.
    GO1 = AddButton(page, QStringLiteral("GO1"), QStringLiteral("Go!"));
    GO2 = AddButton(page, QStringLiteral("GO2"), QStringLiteral("Go!"));
    AppendRow(page, {GO1, platform::MakeLabel(page,
                                              network ? QStringLiteral("Transfer Wizard Parameters to the Pemtra Controllers")
                                                      : QStringLiteral("Transfer Wizard Parameters to the Pemtra Controller"),
                                              {.PlainText = true})});
    AppendRow(page, {GO2, platform::MakeLabel(page, QStringLiteral("Transfer Wizard Parameters to Main Program Memory"),
                                              {.PlainText = true})});
    WarningReviewButton = AddButton(page, QStringLiteral("WarningReviewButton"), QStringLiteral("View Warnings"));
    WarningReviewButton->hide();
    QLabel *checkWarning = AddLabel(page, QStringLiteral("Check_Warning"), QStringLiteral("Warnings Active!"));
    checkWarning->hide();
    // Opposite of the label before it: ShowWarningState keeps one of the two on view.
    QLabel *checkOk = AddLabel(page, QStringLiteral("CHECK_OK"), QStringLiteral("No active warnings"));
    AppendRow(page, {WarningReviewButton, checkWarning, checkOk});
    connect(GO1, &QPushButton::clicked, this, &TQuickSetup::TransmitParameters);
    connect(GO2, &QPushButton::clicked, this, &TQuickSetup::SaveParaClick);
    connect(WarningReviewButton, &QPushButton::clicked, this, &TQuickSetup::WarningMemoClick);
}

// --- Showing ------------------------------------------------------------------------

void TQuickSetup::showEvent(QShowEvent *event)
{
    // Runs first because it shows and hides fields, and the size hints measured next depend on
    // that. The base class gets the event when the contents are ready.
    ShowRoutine();
    FitToTallestPage();
    QDialog::showEvent(event);
}

void TQuickSetup::FitToTallestPage()
{
    // A scroll area asks for a modest size whatever its page holds; the
    // window asks for what its largest step needs, so the steps show whole
    // where the screen has the room and scroll only where it has not.
    QSize missing;
    // Looks for the page with the largest shortage, separately in width and height, so the result
    // may combine two pages.
    for (int i = 0; i < WizardPages->count(); ++i)
        if (const auto *scroll = qobject_cast<const QScrollArea *>(WizardPages->widget(i))) {
            // As wide as the step needs to scroll no sideways (its wrapped texts
            // wrap), as high as it likes to be.
            const QWidget *page = scroll->widget();
            // Adds the frame on both sides. The minimum width is enough since long texts wrap, but
            // the height is the preferred one.
            const QSize content =
                QSize(page->minimumSizeHint().width(), page->sizeHint().height()) + QSize(2, 2) * scroll->frameWidth();
            // Room for a vertical scroll bar is kept, because a bar that takes width from the page
            // would bring on a horizontal one.
            const int scrollBar = scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll);
            // Only what the scroll area's own hint lacks is noted. A page 700 wide with a bar of
            // 16 and a hint of 400 is short of 316.
            missing = missing.expandedTo(content + QSize(scrollBar, 0) - scroll->sizeHint());
        }
    // The frame and its title bar stay on the screen, too.
    const QSize room = platform::WindowRoom(this);
    // `missing` starts as the invalid size of -1 by -1 and may stay negative if the pages fit;
    // raising it to 0 keeps it from shrinking the window.
    const QSize wanted = (sizeHint() + missing.expandedTo(QSize(0, 0))).boundedTo(room);
    // Grows the window but does not shrink it, unless the screen is smaller. From 900 by 600 with
    // 1000 by 500 wanted it becomes 1000 by 600. The minimum size wins over the screen's room.
    resize(size().expandedTo(wanted).boundedTo(room.expandedTo(minimumSize())));
}

void TQuickSetup::ShowRoutine()
{
    WizardForm &form = m_unit.form;
    // Back to the closed state first; the position of P410 decides further down whether the panel
    // opens.
    m_named.value(QStringLiteral("AutoStartPanel"))->hide();
    m_named.value(QStringLiteral("AutoRun"))->show();
    m_unit.page.previousEnabled = false;
    m_unit.page.nextEnabled = true;
    // The guarded part: a fault skips the rest of it and leaves the wizard not
    // shown, and then neither "Go!" may store the half-loaded controls.
    try {
        // Loads the form from the drive model. The code below reads list positions and choices, so
        // it has to come after this call.
        ShowWizard(m_unit, WizardMessages);
    } catch (const std::exception &) {
    }
    // wizardShown tells whether the loading went through; GoAllowed and both buttons obey this
    // flag.
    m_goBlocked = !form.wizardShown;
    // Started after a failed loading too, so LEDs and warnings stay live.
    Timer1->start();

    const int version = DriveSelection.SoftwareVersionIndex;
    for (const char *name : {"P406Label", "P406Ext", "P406"}) SetShown(findChild<QWidget *>(QString::fromLatin1(name)), version >= RestartSoftwareIndex);
    // Only the three boxes of P407 can come into view. The three of P408 stay hidden at any
    // version but keep following the form.
    for (size_t i = 0; i < m_restartBoxes.size(); ++i) SetShown(m_restartBoxes[i], i < 3 && version >= RestartSoftwareIndex);
    SetShown(m_labels.value(QStringLiteral("Restart_Label")), version >= RestartSoftwareIndex);
    // Called by hand, as loading the form sends no list signals and the note, the label and the
    // enabling depend on these positions.
    O102Change();
    P501Change();
    // A position above 0 means automatic start is in use, so its settings are opened at once in
    // place of the button.
    const bool autoStart = form.Position(QStringLiteral("P410")) > 0;
    SetShown(m_named.value(QStringLiteral("AutoStartPanel")), autoStart);
    SetShown(m_named.value(QStringLiteral("AutoRun")), !autoStart);
    const bool newer = version >= NewerSoftwareIndex;
    // Sleeping by flow exists from version index 5 on; before that the choice is visible but
    // cannot be picked.
    m_named.value(QStringLiteral("SleepFlow"))->setEnabled(newer);
    for (const char *name : {"Label_sleep_rpm", "Label_sleep_rpm2"}) SetShown(m_labels.value(QString::fromLatin1(name)), !newer);
    // The evaluation does not set this flag in each of its cases, so it gets a start value that
    // fits the drive's version.
    m_unit.indicators.sleepDisableButton = !newer;
    if (!newer) m_unit.indicators.sleepMinSpeedNote = false;
    ShowSleepLevelEdit();
    ShowNetworkPumps();
    {
        // The page was set during loading, so only the tab has to follow; an open signal would run
        // the page change again.
        const QSignalBlocker blocker(WizardPages);
        WizardPages->setCurrentIndex(form.activePage);
    }
    StepSummary->setVisible(form.activePage != SummaryPage);
    ShowForm();
    GO1->setEnabled(!m_goBlocked);
    GO2->setEnabled(!m_goBlocked);
}

void TQuickSetup::ShowSleepLevelEdit()
{
    // Older drives sleep by frequency; the RPM choice shows the level in RPM instead.
    const bool inRpm = m_unit.form.choices.sleepMode == 3 && DriveSelection.SoftwareVersionIndex < NewerSoftwareIndex;
    SetShown(Edit(QStringLiteral("P202")), !inRpm);
    SetShown(Edit(QStringLiteral("MotorRPM2")), inRpm);
}

void TQuickSetup::ShowNetworkPumps()
{
    // The list exists in the network wizard alone; elsewhere there is nothing to draw.
    if (!PumpSystems) return;
    const int position = m_unit.form.pumpSystems;
    // With no position chosen the pictures keep their state.
    if (position < 0) return;
    // Position 2 makes four pumps: places 1 to 3 show the plain picture, place 4 the end picture
    // and places 5 to 8 the unused one.
    const int size = position + 2;
    for (int k = 1; k <= 8; ++k) {
        SetShown(m_named.value(QStringLiteral("PumpSystem%1").arg(k)), k < size);
        SetShown(m_named.value(QStringLiteral("PumpSystem%1END").arg(k)), k == size);
        SetShown(m_named.value(QStringLiteral("PumpSystem%1OFF").arg(k)), k > size);
    }
}

void TQuickSetup::P501Change()
{
    // Positions other than 0 and 1 leave the label with its last text.
    const bool potentiometer = m_unit.form.Position(QStringLiteral("P501")) == 0;
    const bool keypad = m_unit.form.Position(QStringLiteral("P501")) == 1;
    if (potentiometer) m_labels.value(QStringLiteral("hand_Label"))->setText(QStringLiteral("Set Hand Reference with Potentiometer on Panel"));
    if (keypad) m_labels.value(QStringLiteral("hand_Label"))->setText(QStringLiteral("Enter Hand Reference on Keypad"));
}

void TQuickSetup::O102Change()
{
    // A user-defined power-up monitor needs its own choice in o1-01.
    const bool userMonitor = m_unit.form.Position(QStringLiteral("O102")) >= 3;
    SetShown(m_labels.value(QStringLiteral("powerup_monitor_note")), userMonitor);
    // Changes the form only: the list itself is enabled by the next ShowForm, which the callers
    // run.
    m_unit.form.Control(QStringLiteral("O101")).enabled = userMonitor;
    if (QComboBox *o101 = List(QStringLiteral("O101")))
        o101->setStyleSheet(userMonitor ? QStringLiteral("QComboBox { background: yellow; }")
                                        : QStringLiteral("QComboBox { background: white; }"));
}

void TQuickSetup::H308Change(bool openExample)
{
    // The rule goes first, since it may change what the form shows. The example then opens over a
    // page that is up to date, and exec() holds this call until it is closed.
    FeedbackSignalTypeChanged(m_unit.form);
    ShowForm();
    if (openExample && WExample7) {
        WExample7->OpenForSignalType(m_unit.form.Position(QStringLiteral("H308")));
        WExample7->exec();
    }
}

// --- Events -------------------------------------------------------------------------

void TQuickSetup::EditLeft(const QString &name)
{
    WizardForm &form = m_unit.form;
    // Takes the text from the widget again, so the rule below works on what stands in the edit.
    if (QLineEdit *edit = Edit(name)) form.SetText(name, edit->text());
    const auto derived = std::find_if(std::begin(DerivedEdits), std::end(DerivedEdits),
                                      [&](const DerivedEdit &d) { return name == QLatin1String(d.name); });
    // A derived edit converts its value into a parameter through its own routine; an ordinary one
    // is checked against its range under its own name.
    if (derived != std::end(DerivedEdits))
        derived->exit(form);
    else
        CheckRange(form, name);
    // Puts back the outcome, so a value corrected by the rule replaces the one typed.
    ShowForm();
}

void TQuickSetup::ListChanged(const QString &name, int position)
{
    WizardForm &form = m_unit.form;
    // Comes before the handlers, since they read the position from the form and not from the
    // widget.
    form.Select(name, position);
    const auto row = std::find_if(std::begin(ListHandlers), std::end(ListHandlers),
                                  [&](const ListHandlerRow &r) { return name == QLatin1String(r.list); });
    if (row == std::end(ListHandlers)) {
        ShowForm();
        return;
    }
    switch (row->handler) {
    case ListHandler::Units:
        // The units of scaling and sleep level both hang on the chosen unit, so both are set anew.
        SetEngineeringUnits2(form);
        SetSleepUnits2(form);
        // A list without a selection would give a negative position, and as an unsigned 16-bit
        // number -1 would be 65535; it is taken as 0 instead.
        form.labels[QStringLiteral("SCALING_UNITS")] =
            SystemUnitsText(static_cast<uint16_t>(std::max(form.Position(QStringLiteral("P102")), 0)));
        break;
    case ListHandler::SleepUnits:
        SetSleepUnits2(form);
        break;
    case ListHandler::Multiplex:
        // The same lists occur in the network wizard, where they steer the add-pump settings.
        if (form.config->pumpCount == PumpCountVariant::PumpSystems)
            ApplyAddPumpEnabling(form);
        else
            ApplyMultiplexEnabling(form);
        break;
    case ListHandler::HandReference:
        P501Change();
        break;
    case ListHandler::PowerUpMonitor:
        O102Change();
        break;
    case ListHandler::SignalType:
        // Returns at once, because H308Change has redrawn the form already.
        H308Change(form.wizardShown);
        return;
    case ListHandler::PageChange:
        // The contactor outputs decide warnings 22 and 23, which the timed evaluation does not
        // touch, so a whole page change is run on the same page. It ends with a redraw of its own.
        PageChange();
        return;
    case ListHandler::LagMode:
        // Lag mode, add-pump and remove-pump lists enable or disable other controls; the widgets
        // change with the ShowForm at the end.
        ApplyLagModeEnabling(form);
        break;
    case ListHandler::AddPump:
        ApplyAddPumpEnabling(form);
        break;
    case ListHandler::RemovePump:
        ApplyRemovePumpEnabling(form);
        break;
    }
    ShowForm();
}

void TQuickSetup::NextPageClick()
{
    // On the last page the same index comes back, and SetActivePage then does nothing.
    SetActivePage(NextWizardPage(*m_unit.form.config, m_unit.form.activePage));
}

void TQuickSetup::BackStepButtonClick()
{
    SetActivePage(PreviousWizardPage(*m_unit.form.config, m_unit.form.activePage));
}

void TQuickSetup::PageChanged(int index)
{
    // A tab widget without pages reports -1. An index equal to the form's page is a tab that only
    // followed the form and needs no second run.
    if (index < 0 || m_unit.form.activePage == index) return;
    m_unit.form.activePage = index;
    PageChange();
}

void TQuickSetup::SetActivePage(int page)
{
    // Also turns away the page already open, so a caller who needs the page change to run
    // regardless must call PageChange itself.
    if (page < 0 || page >= WizardPages->count() || page == m_unit.form.activePage) return;
    // The tab's change notice runs the page change; a tab the bar would not
    // make current (a hidden one) gives none.
    const int changes = m_pageChanges;
    // The signal arrives within this call. If PageChange ran, the counter has moved; if it has
    // not, the page change is started by hand, so the step happens once in either case.
    WizardPages->setCurrentIndex(page);
    if (m_pageChanges == changes) PageChanged(page);
}

void TQuickSetup::PageChange()
{
    WizardForm &form = m_unit.form;
    // Counted before anything else, so SetActivePage sees the run however it ends up choosing the
    // page.
    ++m_pageChanges;
    // The digital input check may send the wizard to the digital I/O page,
    // which the engine's own run there covers.
    pemtra::RunPageChange(m_unit, WizardMessages);
    {
        // The form's page may differ now from the one asked for. Blocking keeps this correction
        // from starting another page change.
        const QSignalBlocker blocker(WizardPages);
        WizardPages->setCurrentIndex(form.activePage);
    }
    StepSummary->setVisible(form.activePage != SummaryPage);
    // The Summary page's LEDs are renewed here and not by the timer, so they match the summary
    // texts written in the same run.
    for (const LedPlace &place : LedPlaces)
        if (auto *review = dynamic_cast<platform::Led *>(m_named.value(QString::fromLatin1(place.reviewLed))))
            review->setLit(m_unit.indicators.Led(place.led));
    // The network's lead and lag lines show their sentences as hints.
    if (form.config->summary == SummaryVariant::NetworkMultiplex) {
        // Other variants show such sentences through the "Details" button; here the first two go
        // to the two lines.
        Label(QStringLiteral("MULTIPLEX_OPERATION"))->setToolTip(m_unit.multiplexDetails[0]);
        Label(QStringLiteral("MULTIPLEX_OPERATION2"))->setToolTip(m_unit.multiplexDetails[1]);
    }
    ShowForm();
}

void TQuickSetup::Timer1Timer()
{
    // The order matters: the indicators are renewed, then drawn, then the warning list follows
    // them, and last the notice is drawn from the state that left.
    EvaluateWizard(m_unit.form, m_unit.indicators);
    // The marker of each group's choice blinks and its frame is filled; a
    // group with no choice keeps its look.
    for (QButtonGroup *group : {m_pumpGroup, m_runGroup, m_refGroup}) {
        const QAbstractButton *chosen = group->checkedButton();
        // Also skips the empty pump group of the network wizard.
        if (!chosen) continue;
        for (QAbstractButton *button : group->buttons()) {
            const auto [arrow, shape] = m_markers.value(button);
            // isHidden turns the marker over on each tick for the chosen button; the others are
            // hidden straight away.
            if (arrow) arrow->setVisible(button == chosen && arrow->isHidden());
            if (!shape) continue;
            QPalette palette = shape->palette();
            // The palette is set on each tick, so a new choice gets its colour at the next tick,
            // at most half a second later.
            palette.setColor(QPalette::Window, platform::ColourFromNumber(button == chosen ? ChosenFrameColour : OtherFrameColour));
            shape->setPalette(palette);
        }
    }
    // Blinks in the same rhythm as the markers, with or without a choice.
    if (QLabel *arrow = Label(QStringLiteral("SCALING_ARROW"))) arrow->setVisible(arrow->isHidden());
    // Renews LEDs and warning labels only. Edits and lists are left alone, so a tick does not
    // disturb typing.
    ShowIndicators();
    FollowWarnings(m_unit, WizardMessages);
    ShowWarningState();
}

void TQuickSetup::Warning_FlashTimer()
{
    for (const char *name : {"MAIN_WARNING", "WarningLabel"}) {
        QLabel *label = m_labels.value(QString::fromLatin1(name));
        // Both labels start hidden and are turned over together, so they flash in step.
        label->setVisible(label->isHidden());
    }
}

void TQuickSetup::WarningMemoClick()
{
    // Acknowledged warnings are still items, so the window opens for them too.
    if (WizardMessages.items.empty()) {
        platform::showMessage(platform::MessageIcon::None, QStringLiteral("No Warnings are currently active."));
        return;
    }
    if (!WizardMessagesWindow) return;
    WizardMessagesWindow->exec();
    // A code without a page gives -1 and leaves the wizard where it is.
    const int page = WarningPage(*m_unit.form.config, WizardMessagesWindow->SelectedWarningCode);
    if (page >= 0) SetActivePage(page);
    // Run in any case: SetActivePage does nothing for the page already open, and what the user did
    // in the warnings window must still reach the page state.
    PageChange();
}

// --- "Go!" ----------------------------------------------------------------------------

bool TQuickSetup::GoAllowed()
{
    // Gives no message; the buttons are disabled in this state anyway.
    if (m_goBlocked) return false;
    // Only warnings not yet acknowledged stop the storing, so a setup with known warnings can be
    // sent.
    if (m_unit.page.unacknowledged) {
        platform::showNotice(AcknowledgeFirstText);
        return false;
    }
    return true;
}

void TQuickSetup::TransmitParameters()
{
    if (!GoAllowed()) return;
    // Offline nothing is stored. Even if the connection comes up here, the routine returns and the
    // user has to press the button again.
    if (!LinkState.Online) {
        if (platform::showMessage(platform::MessageIcon::Confirmation,
                                  QStringLiteral("This option is only available when communication with the Pemtra "
                                                 "has been established!\r\rWould you like to setup communication now?"),
                                  platform::ButtonYes | platform::ButtonNo) != platform::ModalResult::Yes)
            return;
        if (RegisteredWizardCommands) RegisteredWizardCommands->CommunicationSetup();
        if (LinkState.Online) platform::showNotice(QStringLiteral("Please click GO and try again."));
        return;
    }
    // An editor's Accept asks the same password before it changes the program's set.
    bool passwordAsked = false;
    // Comes before StoreWizard, so a refused password leaves the program's set unchanged. The flag
    // tells WriteParameters whether the password was asked for here.
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForEdit, &passwordAsked)) return;
    // The write sends the program's parameter set, so the wizard's values must be in it first.
    // They stay there, marked as modified, if the write is turned away.
    StoreWizard(m_unit.form);
    AppState.Modified = true;
    ShowForm();
    // Reset before the write starts, so a value of true later on belongs to this transfer.
    TransferState.ValuesApplied = false;
    // A write the line turned away sent nothing: no results as after a
    // transfer; the wizard stays on its Final page for Go! again.
    if (RegisteredWizardCommands && !RegisteredWizardCommands->WriteParameters(passwordAsked)) return;
    FinishGo();
}

void TQuickSetup::SaveParaClick()
{
    if (!GoAllowed()) return;
    if (!SettingsPasswordGranted(ProgramOptions.PasswordForEdit)) return;
    // The same storing as in TransmitParameters, without the connection and the write, so the flag
    // for applied values is left alone.
    StoreWizard(m_unit.form);
    AppState.Modified = true;
    ShowForm();
    FinishGo();
}

void TQuickSetup::FinishGo()
{
    {
        // Lives in a block of its own, so the results window is gone before its parent is closed.
        TWizardView results(this);
        results.exec();
    }
    // Leads to reject() and its question, so the user may still answer No and stay in the wizard.
    close();
}

void TQuickSetup::reject()
{
    // Any answer but Yes leaves the window open with both timers running.
    if (platform::showMessage(platform::MessageIcon::Confirmation, QStringLiteral("Exit the Pemtra setup wizard?"),
                              platform::ButtonYes | platform::ButtonNo) != platform::ModalResult::Yes)
        return;
    // Stopped so that a closed wizard is not evaluated any more; the next showing starts them
    // again through ShowRoutine and ShowWarningState.
    Timer1->stop();
    Warning_Flash->stop();
    QDialog::reject();
}

// --- Mirroring the form ------------------------------------------------------------------

void TQuickSetup::ShowForm()
{
    const WizardForm &form = m_unit.form;
    for (auto it = m_edits.constBegin(); it != m_edits.constEnd(); ++it) {
        // A name the form does not know gives a default control, so such an edit shows that
        // control's values and causes no fault.
        const WizardControl control = form.controls.value(it.key());
        QLineEdit *edit = it.value();
        // Text that is already right is left alone, which keeps the cursor and the selection of
        // the edit in use.
        if (edit->text() != control.text) {
            const QSignalBlocker blocker(edit);
            edit->setText(control.text);
        }
        edit->setEnabled(control.enabled);
    }
    for (auto it = m_lists.constBegin(); it != m_lists.constEnd(); ++it) {
        const WizardControl control = form.controls.value(it.key());
        QComboBox *list = it.value();
        const QSignalBlocker blocker(list);
        QStringList shown;
        for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
        // The items are rebuilt only if they differ from the form's, which saves work on the many
        // redraws without a change.
        if (shown != control.items) {
            list->clear();
            list->addItems(control.items);
        }
        // Set after the items, because clearing a list drops its index. An index of -1 shows the
        // list with nothing chosen.
        list->setCurrentIndex(control.index);
        list->setEnabled(control.enabled);
        list->setMaxVisibleItems(control.dropDownCount);
    }
    // Goes through the form's captions and not the window's labels, so a label without a caption
    // keeps its text and a caption without a label is ignored.
    for (auto it = form.labels.constBegin(); it != form.labels.constEnd(); ++it)
        if (QLabel *label = m_labels.value(it.key())) label->setText(it.value());
    // Follows the loop over the captions, so the formatted number wins for this label.
    if (QLabel *display = Label(QStringLiteral("SETPOINT_DISPLAY")))
        display->setText(FormatFixed(form.setpointDisplay.value, form.setpointDisplay.precision, 32));
    if (PumpSystems && form.pumpSystems >= 0 && PumpSystems->currentIndex() != form.pumpSystems) {
        const QSignalBlocker blocker(PumpSystems);
        PumpSystems->setCurrentIndex(form.pumpSystems);
    }
    // The rest of the form's state goes through three routines, the last two of which the timer
    // and the page change also depend on.
    ShowChoices();
    ShowIndicators();
    ShowPageState();
}

void TQuickSetup::ShowChoices()
{
    const WizardChoices &c = m_unit.form.choices;
    // The engine has run the choices' handlers; showing them runs nothing again.
    auto showChecked = [](QButtonGroup *group, int id) {
        for (QAbstractButton *button : group->buttons()) {
            const QSignalBlocker blocker(button);
            // An exclusive group refuses to uncheck its checked button, so the rule is lifted for
            // each change. That makes it possible to show no choice at all, when no id matches.
            group->setExclusive(false);
            // With its signals blocked the button does not call the select routine, which would
            // end in ShowForm again.
            button->setChecked(group->id(button) == id);
            group->setExclusive(true);
        }
    };
    showChecked(m_pumpGroup, c.pumpCount);
    showChecked(m_runGroup, c.runSource);
    showChecked(m_refGroup, c.refSource);
    showChecked(m_sleepGroup, c.sleepMode);
    // Turns the flag into the id of the second or first radio button.
    showChecked(m_minSpeedGroup, c.minMotorSpeed ? 1 : 0);
    for (size_t i = 0; i < m_restartBoxes.size(); ++i) {
        // Without this each redraw would store the restart choices and start another one.
        const QSignalBlocker blocker(m_restartBoxes[i]);
        m_restartBoxes[i]->setChecked(i < 3 ? c.restartP407[i] : c.restartP408[i - 3]);
    }
}

void TQuickSetup::ShowIndicators()
{
    const WizardIndicators &ind = m_unit.indicators;
    for (const WizardLedRule &rule : WizardLedRules()) {
        // The lookup by name allows for missing widgets: an LED that is not there is skipped.
        const bool on = ind.Led(rule.led);
        if (auto *led = dynamic_cast<platform::Led *>(m_named.value(QString::fromLatin1(rule.ledName)))) led->setLit(on);
        if (QLabel *caption = m_labels.value(QString::fromLatin1(rule.captionLabel)))
            caption->setText(on ? QStringLiteral("Enabled") : QStringLiteral("Disabled"));
        // Most "Disable" buttons appear with their LED. Sleep has its own flag, since on newer
        // software its button is not offered.
        const bool buttonShown = rule.led == WizardLed::Sleep ? ind.sleepDisableButton : on;
        SetShown(m_named.value(QString::fromLatin1(rule.disableButton)), buttonShown);
        // Sleep cannot work without a start level, so the link to that setting is offered while
        // the start LED is off.
        if (rule.led == WizardLed::StartLevel) SetShown(m_named.value(QStringLiteral("Sleep_Start_Level_Info3")), !on);
    }
    for (const WizardWarningRule &rule : WizardWarningRules())
        SetShown(m_labels.value(QString::fromLatin1(rule.label)), ind.warnings[static_cast<size_t>(rule.code)]);
    if (auto *led = dynamic_cast<platform::Led *>(m_named.value(QStringLiteral("DigitalInputAdditionalSettings"))))
        led->setLit(ind.digitalInputLed);
    SetShown(m_labels.value(QStringLiteral("Sleep_min_speed")), ind.sleepMinSpeedNote);
    SetShown(m_labels.value(QStringLiteral("Feedback_loss_level_warning")), ind.feedbackLossLevelWarning);
    SetShown(m_labels.value(QStringLiteral("THRUST_ACCEL_TIME")), ind.thrustAccelTimeShown);
    SetShown(m_labels.value(QStringLiteral("ThrustAccTime")), ind.thrustAccelTimeShown);
    SetShown(m_labels.value(QStringLiteral("ThrustDecTime")), ind.thrustDecelTimeShown);
    for (size_t i = 0; i < ind.restartLeds.size(); ++i)
        if (auto *led = dynamic_cast<platform::Led *>(m_named.value(QString::fromLatin1(RestartLeds[i])))) {
            // The colour is set before the LED is lit, also for dark ones, so it is right when the
            // box is checked.
            led->setColour(ind.restartLeds[i].red ? QColor(255, 0, 0) : QColor(0, 255, 0));
            led->setLit(ind.restartLeds[i].lit);
        }
}

void TQuickSetup::ShowPageState()
{
    const WizardPageState &page = m_unit.page;
    // Shows the engine's view of the page as it is; the window makes no decision about the step
    // buttons here.
    SetShown(m_labels.value(QStringLiteral("MultiplexStep")), page.multiplexStepShown);
    PrevStep1->setEnabled(page.previousEnabled);
    NextStep1->setEnabled(page.nextEnabled);
    SetShown(MultiInfo, page.multiInfoShown);
    if (auto *lit = dynamic_cast<platform::Led *>(m_named.value(QStringLiteral("Multiplex_OPR")))) lit->setLit(page.multiplexLit);
    ShowWarningState();
}

void TQuickSetup::ShowWarningState()
{
    const WizardPageState &page = m_unit.page;
    SetShown(m_labels.value(QStringLiteral("Check_Warning")), page.unacknowledged);
    SetShown(m_labels.value(QStringLiteral("CHECK_WARNING2")), page.unacknowledged);
    SetShown(m_labels.value(QStringLiteral("CHECK_OK")), !page.unacknowledged);
    // Written while the label may be hidden, so the right number is there when the flash timer
    // shows it.
    m_labels.value(QStringLiteral("WarningLabel"))->setText(page.warningCountText);
    if (page.unacknowledged) {
        // Starting a running timer begins its interval anew. This routine is called at each tick
        // of Timer1, which has the same 500 ms, so without the test the flash might never come.
        if (!Warning_Flash->isActive()) Warning_Flash->start();
    } else {
        Warning_Flash->stop();
        // The timer may stop while the labels are in their visible half, so they are hidden by
        // hand.
        SetShown(m_labels.value(QStringLiteral("MAIN_WARNING")), false);
        SetShown(m_labels.value(QStringLiteral("WarningLabel")), false);
    }
    SetShown(WarningReviewButton, page.viewWarningsShown);
    SetShown(WarningReviewButton2, page.viewWarningsShown);
    // Makes way for the notice while it is on view and moves back to the left edge afterwards. The
    // button on the Final page keeps its place.
    WarningReviewButton2->move(page.unacknowledged ? 533 : 6, 0);
}

} // namespace pemtra
