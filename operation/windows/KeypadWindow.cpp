/*
 * Shows the drive's keypad as a Qt dialog and turns key presses, knob turns and typed references
 * into commands. The constructor builds the widgets once. Each showing then runs FormShow, which
 * takes the polling turn and starts Timer1. A timer cycle passes the dialog and m_display to the
 * free RunKeypadCycle, and ShowKeypadDisplay draws a display model into the widgets. User actions
 * go to free functions with a snapshot of the lamps, and what some of them return comes back
 * through ApplyOutcome. Closing must run FormCloseQuery before FormClose, because both read m_demo
 * and the second clears it.
 */
#include "operation/windows/KeypadWindow.h"

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "operation/OperationState.h"
#include "operation/windows/OperatorFront.h"
#include "platform/AppState.h"
#include "platform/ProgramEvents.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "platform/windows/NumericEdit.h"

#include <QAction>
#include <QComboBox>
#include <QDial>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace pemtra {

// The destructor resets this when it points at the dialog being destroyed, so it does not dangle.
TOPERATOR *OPERATOR = nullptr;

namespace {

// Delay before the first cycle, both after a showing and after the link comes back; RunKeypadCycle
// then changes the interval to CycleMs.
constexpr int FirstCycleMs = 100;
constexpr int CycleMs = 2;
// Half a blink: each tick flips the state, so a full on and off takes 1000 ms. The wait for the
// link uses the same pace.
constexpr int BlinkMs = 500;

// The spot is in the parent's coordinates. A lamp that a layout will place can pass an empty
// point, since the layout moves it anyway.
platform::Led *MakeLamp(QWidget *parent, const QString &name, const QColor &colour, QPoint spot)
{
    auto *lamp = new platform::Led(parent);
    lamp->setObjectName(name);
    lamp->setColour(colour);
    lamp->setGeometry(QRect(spot, QSize(OperatorFront::LampSize, OperatorFront::LampSize)));
    return lamp;
}

// The rectangle is in the parent's coordinates, so a label inside REFSHAPE or FAULTDISPLAY is
// placed relative to that frame and not to the front picture.
QLabel *MakeDisplayLabel(QWidget *parent, const QString &name, const QRect &at)
{
    QLabel *label = platform::MakeLabel(parent, QString(), {.Name = name, .PlainText = true});
    label->setGeometry(at);
    label->setStyleSheet(QStringLiteral("color: rgb(120, 255, 160); font-family: monospace;"));
    return label;
}

} // namespace

// The parent and window flags are remembered at once because ShowKeypadOver may change both, and
// ReturnHome needs the first values to undo that.
TOPERATOR::TOPERATOR(QWidget *parent) : QDialog(parent), m_home(parent), m_homeFlags(windowFlags())
{
    setObjectName(QStringLiteral("OPERATOR"));
    setWindowTitle(QStringLiteral("Keypad"));
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Qt's default coarse timer may be off by some 5 percent; the precise type aims at millisecond
    // accuracy, which the 2 ms interval depends on.
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setInterval(FirstCycleMs);
    CommLostTimer = new QTimer(this);
    CommLostTimer->setObjectName(QStringLiteral("CommLostTimer"));
    CommLostTimer->setInterval(BlinkMs);
    BlinkTimer = new QTimer(this);
    BlinkTimer->setObjectName(QStringLiteral("BlinkTimer"));
    BlinkTimer->setInterval(BlinkMs);
    connect(Timer1, &QTimer::timeout, this, &TOPERATOR::Timer1Timer);
    connect(CommLostTimer, &QTimer::timeout, this, &TOPERATOR::CommLostTimerTimer);
    connect(BlinkTimer, &QTimer::timeout, this, &TOPERATOR::BlinkTimerTimer);
    // Offline the cycle does not run; whether the link is back is looked at
    // at the pace the display blinks, which is all the screen needs.
    LinkWaitTimer = new QTimer(this);
    LinkWaitTimer->setObjectName(QStringLiteral("LinkWaitTimer"));
    LinkWaitTimer->setInterval(BlinkMs);
    connect(LinkWaitTimer, &QTimer::timeout, this, &TOPERATOR::LinkWaitTimerTimer);

    // The menu must exist before the layout takes m_menu, just as Image4 must exist before
    // BuildFront puts lamps and labels on it.
    BuildMenu();
    auto *layout = new QVBoxLayout(this);
    layout->setMenuBar(m_menu);
    Image4 = new OperatorFront(this);
    BuildFront();
    layout->addWidget(Image4, 0, Qt::AlignHCenter);
    Node1 = platform::MakeList(this, QStringLiteral("Node1"));
    // Filled when the keypad shows: it takes the width of its longest item then.
    Node1->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(Node1);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    BuildPages();
    layout->addWidget(PageControl);

    // Comes after all building, since it hides and fills widgets that would still be null earlier.
    FormCreate();
    RegisterKeypadLine(this);
    // A hidden keypad has nothing to redraw and a demo does not depend on the link, so both ignore
    // the signal. Otherwise the offline state is drawn first and then the cycle gives way to the
    // link wait.
    connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, this, [this] {
        if (!isVisible() || m_demo) return;
        ShowKeypadLinkOffline(*this, m_display);
        WaitForLink();
    });
}

TOPERATOR::~TOPERATOR()
{
    // The comparison keeps a registration that another keypad has made in the meantime; only its
    // own entry is withdrawn.
    if (RegisteredKeypadLine() == this) RegisterKeypadLine(nullptr);
    if (OPERATOR == this) OPERATOR = nullptr;
    if (m_owner) m_owner->removeEventFilter(this);
}

// The PC control entries run the same slots as the ON and OFF buttons, and SetPcControlsEnabled
// enables each entry together with its button.
void TOPERATOR::BuildMenu()
{
    m_menu = new QMenuBar(this);
    QMenu *control = m_menu->addMenu(QStringLiteral("&Control"));
    const auto item = [this](QMenu *menu, const char *name, const char *caption) {
        QAction *action = menu->addAction(QString::fromLatin1(caption));
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    On2 = item(control, "On2", "PC Control ON");
    Off2 = item(control, "Off2", "PC Control OFF");
    control->addSeparator();
    Exit1 = item(control, "Exit1", "E&xit");
    QMenu *help = m_menu->addMenu(QStringLiteral("&Help"));
    GetHelp1 = item(help, "GetHelp1", "&Help");
    connect(On2, &QAction::triggered, this, &TOPERATOR::On1Click);
    connect(Off2, &QAction::triggered, this, &TOPERATOR::Off1Click);
    connect(Exit1, &QAction::triggered, this, &TOPERATOR::ExitClick);
    connect(GetHelp1, &QAction::triggered, this, &TOPERATOR::HELPClick);
}

// Everything here has a fixed place on Image4 instead of a layout. Siblings stack in the order
// they are created, so the order of creation decides what covers what.
void TOPERATOR::BuildFront()
{
    const QColor green(0, 220, 0);
    const QColor red(255, 40, 40);
    FWDLED = MakeLamp(Image4, QStringLiteral("FWDLED"), green, OperatorFront::LampSpot(0));
    REVLED = MakeLamp(Image4, QStringLiteral("REVLED"), green, OperatorFront::LampSpot(1));
    // The dark twins lie under the lit lamps, at the same spot.
    CSEQ2 = MakeLamp(Image4, QStringLiteral("CSEQ2"), green, OperatorFront::LampSpot(2));
    CSEQ = MakeLamp(Image4, QStringLiteral("CSEQ"), green, OperatorFront::LampSpot(2));
    CREF2 = MakeLamp(Image4, QStringLiteral("CREF2"), green, OperatorFront::LampSpot(3));
    CREF = MakeLamp(Image4, QStringLiteral("CREF"), green, OperatorFront::LampSpot(3));
    FAULTLED = MakeLamp(Image4, QStringLiteral("FAULTLED"), red, OperatorFront::LampSpot(4));

    const QRect area = OperatorFront::DisplayArea();
    // Leaves 6 pixels free on each side: x starts 6 in from the left, and the width is 12 less
    // than the area's.
    const int x = area.left() + 6;
    const int w = area.width() - 12;
    // The reference line's box holds its label, its two reference boxes and their units.
    REFSHAPE = new QFrame(Image4);
    REFSHAPE->setObjectName(QStringLiteral("REFSHAPE"));
    REFSHAPE->setFrameShape(QFrame::Box);
    REFSHAPE->setGeometry(x - 2, area.top() + 4, w + 4, 28);
    // Turns a position on Image4 into one inside REFSHAPE. The frame starts at x - 2, so the label
    // asked for at x lands at 2 and a box asked for at x + 74 lands at 76.
    const auto inShape = [this](int left, int width) { return QRect(left - REFSHAPE->x(), 3, width, 22); };
    REFLABEL = MakeDisplayLabel(REFSHAPE, QStringLiteral("REFLABEL"), inShape(x, 70));
    auto referenceBox = [this](const char *name) {
        auto *box = new platform::NumericEdit(REFSHAPE, QString::fromLatin1(name), 10, {.Minus = false});
        // The box is compared with REF1 when the signal arrives, not now: the member is assigned
        // only after this lambda has returned the box.
        connect(box, &platform::NumericEdit::left, this, [this, box] {
            if (box == REF1) REF1Exit();
            else REF2Exit();
        });
        // Its typed keys go through REF1KeyPress first.
        box->installEventFilter(this);
        // Entered only by the user: a box that got the window's first focus by
        // itself would be "left" whenever the display hides it, and send its value.
        box->setFocusPolicy(Qt::ClickFocus);
        return box;
    };
    REF1 = referenceBox("REF1");
    REF1->setGeometry(inShape(x + 74, 110));
    // Both boxes share one place, as do the two unit labels. ShowReferenceLine shows at most one
    // of each pair.
    REF2 = referenceBox("REF2");
    REF2->setGeometry(inShape(x + 74, 110));
    REFEXT = MakeDisplayLabel(REFSHAPE, QStringLiteral("REFEXT"), inShape(x + 190, 110));
    REFEXT_HAND = MakeDisplayLabel(REFSHAPE, QStringLiteral("REFEXT_HAND"), inShape(x + 190, 110));
    REFEXT_HAND->setText(QStringLiteral("Hz"));
    SIGMAIN = MakeDisplayLabel(Image4, QStringLiteral("SIGMAIN"), QRect(x, area.top() + 7, w, 22));
    AutoSetpointLabel = MakeDisplayLabel(Image4, QStringLiteral("AutoSetpointLabel"), QRect(x, area.top() + 36, w - 50, 20));
    // The set-point label beside it ends 56 pixels before the area's right edge and this one
    // begins 47 before it, so the two share the row with a gap of 9 pixels.
    ReadyLabel = MakeDisplayLabel(Image4, QStringLiteral("ReadyLabel"), QRect(area.right() - 46, area.top() + 36, 40, 20));
    ReadyLabel->setText(QStringLiteral("Rdy"));
    SIG1 = MakeDisplayLabel(Image4, QStringLiteral("SIG1"), QRect(x, area.top() + 60, w, 20));
    SIG2 = MakeDisplayLabel(Image4, QStringLiteral("SIG2"), QRect(x, area.top() + 84, w, 20));

    // Created last, so it lies above the other children of Image4. Its solid background covers the
    // whole display area, and a fault can be shown without hiding the lines beneath.
    FAULTDISPLAY = new QFrame(Image4);
    FAULTDISPLAY->setObjectName(QStringLiteral("FAULTDISPLAY"));
    FAULTDISPLAY->setGeometry(area);
    FAULTDISPLAY->setStyleSheet(QStringLiteral("background-color: rgb(20, 40, 30);"));
    FLT0L = MakeDisplayLabel(FAULTDISPLAY, QStringLiteral("FLT0L"), QRect(6, 8, area.width() - 12, 22));
    FLT0F = MakeDisplayLabel(FAULTDISPLAY, QStringLiteral("FLT0F"), QRect(6, 36, area.width() - 12, 44));
    FLT0F->setWordWrap(true);
    FLT0F1 = MakeDisplayLabel(FAULTDISPLAY, QStringLiteral("FLT0F1"), QRect(6, 84, area.width() - 12, 22));
}

// The order in which the tabs are added is relied on elsewhere: FormCreate selects page 0, and
// ApplyOutcome selects page 1 to reach the monitors.
void TOPERATOR::BuildPages()
{
    // "Control": the keys, the run and stop lamps, PC control.
    auto *control = new QWidget;
    auto *keys = new QGridLayout(control);
    const auto key = [control](const char *name, const char *caption) {
        return platform::MakeButton(control, QString::fromLatin1(name), QString::fromLatin1(caption));
    };
    Image14 = key("Image14", "MONITOR");
    UPKEY1 = key("UPKEY1", "UP");
    DOWNKEY1 = key("DOWNKEY1", "DOWN");
    Image11 = key("Image11", "DATA/ENTER");
    Image12 = key("Image12", "ESC");
    Image13 = key("Image13", "MENU");
    Run = key("Run", "AUTO");
    HAND = key("HAND", "HAND");
    STOP1 = key("STOP1", "OFF");
    Image10 = key("Image10", "RESET");
    ON1 = key("ON1", "ON");
    OFF1 = key("OFF1", "OFF");
    HelpButton = key("HelpButton", "Help");
    // The operator's keys are pictures: pressing one leaves the focus where it
    // was, so a reference box being typed in is not left by it.
    for (QPushButton *picture : {Image14, UPKEY1, DOWNKEY1, Image11, Image12, Image13, Run, HAND, STOP1, Image10})
        picture->setFocusPolicy(Qt::NoFocus);
    RUNLED = MakeLamp(control, QStringLiteral("RUNLED"), QColor(0, 220, 0), QPoint());
    STOPLED = MakeLamp(control, QStringLiteral("STOPLED"), QColor(255, 40, 40), QPoint());
    // The grid would otherwise be free to resize the lamps; the fixed size keeps them equal to
    // those on the front.
    RUNLED->setFixedSize(OperatorFront::LampSize, OperatorFront::LampSize);
    STOPLED->setFixedSize(OperatorFront::LampSize, OperatorFront::LampSize);
    COMMLOSTLABEL = platform::MakeLabel(control, QStringLiteral("Warning Communication Lost"),
                                        {.Name = QStringLiteral("COMMLOSTLABEL"), .PlainText = true});
    QFont bold = COMMLOSTLABEL->font();
    bold.setBold(true);
    COMMLOSTLABEL->setFont(bold);
    // Sets the colour and m_commLostLit together, so the first blink starts from a known state.
    LightCommLostWarning(true);
    // It blinks in place: its room stays while it is hidden, and a blink
    // changes only the colour of its text. Shown or hidden twice a second,
    // it laid the page out again each time, the keys jumped, and the whole
    // page was drawn again (on every core of the machine) for a few letters.
    QSizePolicy blinking = COMMLOSTLABEL->sizePolicy();
    blinking.setRetainSizeWhenHidden(true);
    COMMLOSTLABEL->setSizePolicy(blinking);

    keys->addWidget(Image14, 0, 0);
    keys->addWidget(UPKEY1, 0, 1);
    keys->addWidget(DOWNKEY1, 0, 2);
    keys->addWidget(Image11, 1, 0);
    keys->addWidget(Image12, 1, 1);
    keys->addWidget(Image13, 1, 2);
    keys->addWidget(Run, 2, 0);
    keys->addWidget(HAND, 2, 1);
    keys->addWidget(STOP1, 2, 2);
    keys->addWidget(Image10, 3, 2);
    auto *lamps = new QHBoxLayout;
    lamps->addWidget(RUNLED);
    lamps->addWidget(platform::MakeLabel(control, QStringLiteral("RUN")));
    lamps->addWidget(STOPLED);
    lamps->addWidget(platform::MakeLabel(control, QStringLiteral("STOP")));
    lamps->addStretch(1);
    keys->addLayout(lamps, 3, 0, 1, 2);
    keys->addWidget(COMMLOSTLABEL, 4, 0, 1, 3);
    auto *pc = new QHBoxLayout;
    pc->addWidget(platform::MakeLabel(control, QStringLiteral("PC Control:")));
    pc->addWidget(ON1);
    pc->addWidget(OFF1);
    pc->addStretch(1);
    pc->addWidget(HelpButton);
    keys->addLayout(pc, 5, 0, 1, 3);
    PageControl->addTab(control, QStringLiteral("Control"));

    connect(Run, &QPushButton::clicked, this, &TOPERATOR::RunClick);
    connect(HAND, &QPushButton::clicked, this, &TOPERATOR::HANDClick);
    connect(STOP1, &QPushButton::clicked, this, &TOPERATOR::STOP1Click);
    // RESET, UP and DOWN act when the button goes down, while the other keys act on a completed
    // click. Sliding off the button before letting go therefore does not cancel these three.
    connect(Image10, &QPushButton::pressed, this, &TOPERATOR::RESET2MouseDown);
    connect(ON1, &QPushButton::clicked, this, &TOPERATOR::On1Click);
    connect(OFF1, &QPushButton::clicked, this, &TOPERATOR::Off1Click);
    connect(UPKEY1, &QPushButton::pressed, this, &TOPERATOR::UPKEYMouseDown);
    connect(DOWNKEY1, &QPushButton::pressed, this, &TOPERATOR::DOWNKEYMouseDown);
    connect(Image14, &QPushButton::clicked, this, &TOPERATOR::Image14Click);
    connect(HelpButton, &QPushButton::clicked, this, &TOPERATOR::HELPClick);

    // "Monitors": the monitor of each display line, and what the reference line shows.
    auto *monitors = new QWidget;
    auto *grid = new QGridLayout(monitors);
    // Holds the addresses of the members and not their values, so the loop below can assign the
    // new lists to the members themselves.
    QComboBox **lists[] = {&Monitor1, &Monitor2, &Monitor3, &Monitor4, &Monitor5};
    const char *captions[] = {"Main line:", "Line 2:", "Line 3:"};
    for (int i = 0; i < 5; ++i) {
        *lists[i] = platform::MakeList(monitors, QStringLiteral("Monitor%1").arg(i + 1));
        (*lists[i])->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        // Only the first three lists have a display line and a caption. The fourth and fifth are
        // created and hidden, and they must exist because FormShow and SetMonitorListsEnabled walk
        // through all five.
        if (i < 3) {
            grid->addWidget(platform::MakeLabel(monitors, QString::fromLatin1(captions[i])), i, 0);
            grid->addWidget(*lists[i], i, 1);
        } else {
            (*lists[i])->hide();
        }
    }
    // Radio buttons with the same parent exclude each other in Qt. ChosenDisplay relies on this
    // when it tests them one by one.
    const auto radio = [monitors](const char *name, const char *caption) {
        auto *button = new QRadioButton(QString::fromLatin1(caption), monitors);
        button->setObjectName(QString::fromLatin1(name));
        return button;
    };
    SELECTION01 = radio("SELECTION01", "System Set-Point");
    SELECTION02 = radio("SELECTION02", "Hand Reference");
    SELECTION03 = radio("SELECTION03", "Monitor");
    SELECTION01->setChecked(true);
    grid->addWidget(SELECTION01, 3, 0, 1, 2);
    grid->addWidget(SELECTION02, 4, 0, 1, 2);
    grid->addWidget(SELECTION03, 5, 0, 1, 2);
    PageControl->addTab(monitors, QStringLiteral("Monitors"));

    // "Set-Point" and "Hand ": the knobs.
    const auto knobPage = [this](const char *knobName, QDial *&knob, QLabel *&maximum, const char *maxName) {
        auto *page = new QWidget;
        auto *row = new QHBoxLayout(page);
        knob = new QDial(page);
        knob->setObjectName(QString::fromLatin1(knobName));
        // Knob positions are whole steps from 0 to 100, and Qt clamps values outside that range.
        // The box can therefore hold a finer value than its knob can show.
        knob->setRange(0, 100);
        knob->setNotchesVisible(true);
        maximum = platform::MakeLabel(page, QString(), {.Name = QString::fromLatin1(maxName), .PlainText = true});
        row->addWidget(knob);
        auto *labels = new QVBoxLayout;
        labels->addWidget(platform::MakeLabel(page, QStringLiteral("Maximum:")));
        labels->addWidget(maximum);
        row->addLayout(labels);
        return page;
    };
    QWidget *setpointPage = knobPage("FKNOB", FKNOB, MaxFreqLabel, "MaxFreqLabel");
    REFEXT2 = platform::MakeLabel(setpointPage, QString(), {.Name = QStringLiteral("REFEXT2"), .PlainText = true});
    setpointPage->layout()->addWidget(REFEXT2);
    PageControl->addTab(setpointPage, QStringLiteral("Set-Point"));
    PageControl->addTab(knobPage("FKNOB2", FKNOB2, MaxFreqLabel2, "MaxFreqLabel2"), QStringLiteral("Hand "));

    connect(FKNOB, &QDial::sliderPressed, this, &TOPERATOR::FKNOBMouseDown);
    // Qt sends this for every change of value, including those made by setValue. Code that places
    // a knob itself must block the signal, or the box is overwritten with the knob's text.
    connect(FKNOB, &QDial::valueChanged, this, &TOPERATOR::FKNOBPositionChange);
    connect(FKNOB, &QDial::sliderReleased, this, &TOPERATOR::FKNOBMouseUp);
    connect(FKNOB2, &QDial::sliderPressed, this, &TOPERATOR::FKNOB2MouseDown);
    connect(FKNOB2, &QDial::valueChanged, this, &TOPERATOR::FKNOB2PositionChange);
    connect(FKNOB2, &QDial::sliderReleased, this, &TOPERATOR::FKNOB2MouseUp);
}

// Puts the widgets into the set-point view with no fault and no warning. It runs once per dialog,
// whereas FormShow prepares each showing.
void TOPERATOR::FormCreate()
{
    // While this is false, BlinkTimerTimer leaves BlinkPhase alone.
    KeypadState.StopLatched = false;
    KeypadState.BlinkPhase = false;
    SIGMAIN->hide();
    REF2->hide();
    REFEXT_HAND->hide();
    REFLABEL->show();
    REFSHAPE->show();
    REFEXT->show();
    REFLABEL->setText(m_display.REFLABEL);
    CSEQ->hide();
    CREF->hide();
    // Until a cycle reads the drive's ready bit; a demo never does.
    ReadyLabel->hide();
    COMMLOSTLABEL->hide();
    FAULTDISPLAY->hide();
    PageControl->setCurrentIndex(0);
}

void TOPERATOR::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. They must not prepare the keypad again in the middle of a session.
    if (!event->spontaneous()) FormShow();
}

void TOPERATOR::FormShow()
{
    // Arms the closing code in done for this showing.
    m_closing = false;
    ClearKeypadForShowing();
    BlinkTimer->start();
    CommLostTimer->stop();
    {
        const QSignalBlocker blocker(Node1);
        Node1->clear();
        Node1->addItem(QStringLiteral("No Network"));
        Node1->setCurrentIndex(0);
    }
    Node1->setEnabled(false);
    FAULTDISPLAY->hide();

    // Still set when a running keypad is shown again, as eventFilter does after its owner hides.
    // The preparation is then skipped, so the user's monitor choices and the running cycle
    // survive.
    if (!PollingState.KeypadActive) {
        // Offline the flag stays false, so closing and opening again repeats the preparation, and
        // WaitForLink finds no session to wait for.
        if (LinkState.Online) PollingState.KeypadActive = true;
        WaitForKeypadTurn();
        // Locked until the lists are filled; the preparation's own answer decides at the end
        // whether they open.
        SetMonitorListsEnabled(false);
        const KeypadShowing showing = PrepareKeypadShowing();
        // Kept for the whole showing: it decides whether closing touches the polling state and
        // whether a lost link matters.
        m_demo = showing.demo;
        setWindowTitle(showing.caption);
        REFEXT->setText(showing.units);
        REFEXT2->setText(showing.units);
        if (showing.demo) MaxFreqLabel2->setText(showing.MaxFreqLabel2);
        SetPcControlsEnabled(showing.pcControlsEnabled, showing.pcControlsEnabled);
        if (showing.startCycle) {
            // The last model drawn may have left these disabled for a busy key, and that command
            // does not carry over into a new showing.
            REF1->setEnabled(true);
            STOP1->setEnabled(true);
            // Passing the delay also resets the interval, which an earlier cycle has left at 2 ms.
            Timer1->start(FirstCycleMs);
        }
        if (showing.listsRefilled) {
            QComboBox *lists[] = {Monitor1, Monitor2, Monitor3, Monitor4, Monitor5};
            for (size_t i = 0; i < std::size(lists); ++i) {
                // Clearing and refilling move the current index several times; the block keeps
                // those passing values from anyone listening to the list.
                const QSignalBlocker blocker(lists[i]);
                lists[i]->clear();
                lists[i]->addItems(showing.monitorEntries);
                lists[i]->setCurrentIndex(KeypadDefaultMonitorEntries[i]);
            }
        }
        SetMonitorListsEnabled(showing.monitorListsEnabled);
    }
    ShowKeypadSetpointZero(*this);
}

// First half of closing: gives polling back by dropping KeypadActive and setting the token to 1. A
// demo leaves both as they are.
void TOPERATOR::FormCloseQuery()
{
    KeypadState.Exiting = true;
    if (!m_demo) {
        PollingState.KeypadActive = false;
        PollingState.Token = 1;
    }
    Timer1->stop();
}

// Second half of closing: stops all four timers, so none fires into a closed keypad. It must
// follow FormCloseQuery, which needs m_demo before it is cleared here.
void TOPERATOR::FormClose()
{
    BlinkTimer->stop();
    Timer1->stop();
    CommLostTimer->stop();
    LinkWaitTimer->stop();
    if (!m_demo) PollingState.Token = 1;
    // Cleared last, because the line above still has to know whether this was a demo.
    m_demo = false;
}

void TOPERATOR::done(int result)
{
    // Closing can enter done more than once for one showing. The flag lets the closing steps run
    // only the first time, until FormShow resets it.
    if (!m_closing) {
        m_closing = true;
        FormCloseQuery();
        FormClose();
    }
    QDialog::done(result);
    // Comes after the base class has hidden the dialog, so the change of parent is not seen on
    // screen.
    ReturnHome();
}

void TOPERATOR::CloseKeypad()
{
    // A window that is not showing gets no close event; its close handling
    // still runs (the main window's online opener closes it before showing it).
    if (isVisible()) {
        // Reaches the same two closing steps by way of done, so they are not called here as well.
        close();
        return;
    }
    FormCloseQuery();
    FormClose();
}

void TOPERATOR::SetKeypadTimer(bool on)
{
    if (on) {
        // Starts with the interval set last, which is 2 ms once a cycle has run. Starting a timer
        // that is already running begins its wait again.
        Timer1->start();
    } else {
        Timer1->stop();
    }
}

void TOPERATOR::ShowKeypadOver(QObject *window)
{
    // A keypad already on screen is only brought forward; its owner stays the same even if another
    // window asked.
    if (isVisible()) {
        raise();
        activateWindow();
        return;
    }
    // An object that is not a widget gives null, and the keypad then opens over the parent it
    // already has.
    auto *owner = qobject_cast<QWidget *>(window);
    if (owner && owner != parentWidget()) {
        // Qt blocks every window outside a modal one; as its child the keypad stays usable.
        setParent(owner, Qt::Window);
        m_owner = owner;
        // Watches for the owner being hidden, which eventFilter takes as the moment to leave it.
        owner->installEventFilter(this);
    }
    show();
    raise();
    activateWindow();
}

// Does two jobs: it offers typed keys to REF1KeyPress before the reference box sees them, and it
// takes the keypad away from an owner that hides. Returning true swallows the event.
bool TOPERATOR::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == REF1 || watched == REF2) && event->type() == QEvent::KeyPress) {
        const auto *press = static_cast<QKeyEvent *>(event);
        // Each key is reduced to one character: both Enter keys become a carriage return,
        // Backspace a backspace, and a typed 5 stays 5. Ctrl combinations are left out so that
        // shortcuts such as paste reach the box.
        QChar key;
        if (press->key() == Qt::Key_Return || press->key() == Qt::Key_Enter) {
            key = QLatin1Char('\r');
        } else if (press->key() == Qt::Key_Backspace) {
            key = QLatin1Char('\b');
        } else if (!press->text().isEmpty() && press->text().at(0).isPrint() &&
                   !(press->modifiers() & Qt::ControlModifier)) {
            key = press->text().at(0);
        } else {
            // Keys without a character (arrows, Delete, Home) and shortcuts keep their work.
            return QDialog::eventFilter(watched, event);
        }
        // The sense is reversed: REF1KeyPress says true when the box may have the key, while a
        // filter says true to stop it.
        return !REF1KeyPress(static_cast<QLineEdit *>(watched), key);
    }
    // The owner is freed after use: the keypad goes home before that, and
    // stays up when it was.
    if (watched == m_owner && event->type() == QEvent::Hide) {
        // Must be read before ReturnHome, because setParent hides the window and the answer would
        // then be false every time.
        const bool wasShowing = isVisible();
        ReturnHome();
        if (wasShowing) show();
    }
    return QDialog::eventFilter(watched, event);
}

// Harmless to call twice: a keypad already at home returns before setParent, which would hide it
// for nothing.
void TOPERATOR::ReturnHome()
{
    if (m_owner) m_owner->removeEventFilter(this);
    m_owner = nullptr;
    if (parentWidget() == m_home) return;
    setParent(m_home, m_homeFlags);
}

void TOPERATOR::RunKeypadCycle()
{
    // Stopped first so that no timeout can start a second cycle while this one is working. The
    // timer runs again only when something starts it, such as SetKeypadTimer.
    Timer1->stop();
    // Changes the 100 ms starting delay to the working pace. Setting the interval of a stopped
    // timer does not start it.
    if (Timer1->interval() != CycleMs) Timer1->setInterval(CycleMs);
    ::pemtra::RunKeypadCycle(*this, m_display);
    // A cycle that found the link offline (or lost it) is the last until it is back.
    if (!LinkState.Online) WaitForLink();
}

void TOPERATOR::WaitForLink()
{
    Timer1->stop();
    // The cycle is stopped in any case, but without a session, or in a demo, there is no cycle to
    // bring back and so nothing to wait for.
    if (!PollingState.KeypadActive || m_demo) return;
    LinkWaitTimer->start();
    // The RUN lamp it blinks is drawn by the cycles alone.
    BlinkTimer->stop();
}

void TOPERATOR::LinkWaitTimerTimer()
{
    if (!LinkState.Online) return;
    // Stopped even if the test below fails, since a keypad closed or hidden meanwhile should not
    // go on asking.
    LinkWaitTimer->stop();
    // The cycle starts again as at the showing.
    if (PollingState.KeypadActive && !m_demo && isVisible() && !Timer1->isActive()) {
        BlinkTimer->start();
        Timer1->start(FirstCycleMs);
    }
}

void TOPERATOR::Timer1Timer() { KeypadTimerTick(); }

void TOPERATOR::BlinkTimerTimer()
{
    // Only flips the shared phase and touches no widget. Without a latched stop the phase keeps
    // its last value.
    if (KeypadState.StopLatched) KeypadState.BlinkPhase = !KeypadState.BlinkPhase;
}

void TOPERATOR::CommLostTimerTimer()
{
    // Asks whether the label itself was hidden, not whether it can be seen. With another tab in
    // front isVisible would be false, and every tick would take the branch that shows the label.
    if (!COMMLOSTLABEL->isHidden()) {
        LightCommLostWarning(!m_commLostLit);
        return;
    }
    // The first tick after a loss shows the label lit, so the warning appears about 500 ms after
    // the timer starts and alternates from then on.
    LightCommLostWarning(true);
    COMMLOSTLABEL->show();
}

// Dark means transparent text, not a hidden label; m_commLostLit remembers which of the two the
// next tick must leave.
void TOPERATOR::LightCommLostWarning(bool lit)
{
    m_commLostLit = lit;
    QPalette palette = COMMLOSTLABEL->palette();
    palette.setColor(QPalette::WindowText, lit ? QColor(Qt::red) : QColor(Qt::transparent));
    COMMLOSTLABEL->setPalette(palette);
}

KeypadDisplaySelection TOPERATOR::ChosenDisplay() const
{
    if (SELECTION02->isChecked()) return KeypadDisplaySelection::HandReference;
    if (SELECTION03->isChecked()) return KeypadDisplaySelection::Monitor;
    // The set-point is the answer whenever neither of the other two buttons is checked.
    return KeypadDisplaySelection::Setpoint;
}

void TOPERATOR::ChooseDisplay(KeypadDisplaySelection selection)
{
    QRadioButton *button = selection == KeypadDisplaySelection::HandReference ? SELECTION02
                           : selection == KeypadDisplaySelection::Monitor     ? SELECTION03
                                                                              : SELECTION01;
    button->setChecked(true);
}

// Positions count from 1: an entry at index 4 gives 5. An empty list has index -1, which would
// give 0 and is raised to 1, and a line outside 1 to 3 also gives 1.
int TOPERATOR::MonitorPosition(int line) const
{
    const QComboBox *lists[] = {Monitor1, Monitor2, Monitor3};
    if (line < 1 || line > 3) return 1;
    return std::max(lists[line - 1]->currentIndex() + 1, 1);
}

QString TOPERATOR::SetpointText() const { return REF1->text(); }

QString TOPERATOR::HandReferenceText() const { return REF2->text(); }

void TOPERATOR::ShowSetpoint(const QString &text) { REF1->setText(text); }

void TOPERATOR::ShowHandReference(const QString &text, int knobPosition)
{
    REF2->setText(text);
    // The drive's value stands in the box, not the knob's rounding of it.
    const QSignalBlocker blocker(FKNOB2);
    FKNOB2->setValue(knobPosition);
}

// SIGMAIN and the framed reference line occupy the same row, so exactly one of them is visible.
// Inside the frame only the box and unit of the chosen reference show.
void TOPERATOR::ShowReferenceLine(KeypadDisplaySelection selection)
{
    const bool setpoint = selection == KeypadDisplaySelection::Setpoint;
    const bool hand = selection == KeypadDisplaySelection::HandReference;
    SIGMAIN->setVisible(!setpoint && !hand);
    REFLABEL->setVisible(setpoint || hand);
    REFSHAPE->setVisible(setpoint || hand);
    REF1->setVisible(setpoint);
    REFEXT->setVisible(setpoint);
    REF2->setVisible(hand);
    REFEXT_HAND->setVisible(hand);
}

// Draws the complete model on each call. Apart from the empty texts noted below and the blink
// timer, the result does not depend on what was drawn before.
void TOPERATOR::ShowKeypadDisplay(const KeypadDisplayModel &model)
{
    const KeypadLeds &leds = model.leds;
    FWDLED->setLit(leds.FWDLED);
    REVLED->setLit(leds.REVLED);
    FAULTLED->setLit(leds.FAULTLED);
    RUNLED->setLit(leds.RUNLED);
    STOPLED->setLit(leds.STOPLED);
    CSEQ->setLit(leds.CSEQ);
    // The lit lamp and its twin are always shown in opposition, so one of the two stands at the
    // spot.
    CSEQ->setVisible(leds.CSEQ);
    CSEQ2->setVisible(!leds.CSEQ);
    CREF->setLit(leds.CREF);
    CREF->setVisible(leds.CREF);
    CREF2->setVisible(!leds.CREF);
    ReadyLabel->setVisible(model.ready);

    if (model.commLost) {
        // Started only when idle: a start on a running timer begins its 500 ms again, and drawing
        // more often than that would keep the warning from ever appearing.
        if (!CommLostTimer->isActive()) CommLostTimer->start();
    } else {
        CommLostTimer->stop();
        COMMLOSTLABEL->hide();
    }
    FAULTDISPLAY->setVisible(model.faultDisplayVisible);
    FLT0L->setText(model.FLT0L);
    FLT0F->setText(model.FLT0F);
    FLT0F1->setText(model.FLT0F1);

    // An empty caption means the title stays as it is. MaxFreqLabel2 follows the same rule below,
    // while the other texts are written even when empty.
    if (!model.caption.isEmpty()) setWindowTitle(model.caption);
    REFEXT->setText(model.units);
    REFEXT2->setText(model.units);
    MaxFreqLabel->setText(model.MaxFreqLabel);
    if (!model.MaxFreqLabel2.isEmpty()) MaxFreqLabel2->setText(model.MaxFreqLabel2);
    ShowReferenceLine(model.referenceLine);
    REFLABEL->setText(model.REFLABEL);
    AutoSetpointLabel->setText(model.AutoSetpointLabel);
    SIGMAIN->setText(model.SIGMAIN);
    SIG1->setText(model.SIG1);
    SIG2->setText(model.SIG2);
    SetPcControlsEnabled(model.pcOnEnabled, model.pcOffEnabled);

    // busyKey holds a single value, so at most one of these five controls is disabled, and drawing
    // a model with another value enables it again.
    STOP1->setEnabled(model.busyKey != KeypadKey::Stop);
    Run->setEnabled(model.busyKey != KeypadKey::Run);
    HAND->setEnabled(model.busyKey != KeypadKey::Hand);
    REF1->setEnabled(model.busyKey != KeypadKey::Setpoint);
    REF2->setEnabled(model.busyKey != KeypadKey::HandReference);
}

void TOPERATOR::SetMonitorListsEnabled(bool enabled)
{
    for (QComboBox *list : {Monitor1, Monitor2, Monitor3, Monitor4, Monitor5}) list->setEnabled(enabled);
}

void TOPERATOR::SetPcControlsEnabled(bool onEnabled, bool offEnabled)
{
    ON1->setEnabled(onEnabled);
    On2->setEnabled(onEnabled);
    OFF1->setEnabled(offEnabled);
    Off2->setEnabled(offEnabled);
}

KeypadLamps TOPERATOR::Lamps() const
{
    // The link state is read live, but the lamps come from m_display. A command therefore judges
    // the drive by the display model last filled in.
    return {.online = LinkState.Online, .seq = m_display.leds.CSEQ, .ref = m_display.leds.CREF,
            .alarm = m_display.leds.FAULTLED};
}

// Carries out what a command asks of the window. Text and knob position are optional, and one left
// out changes nothing; the box argument selects which pair they go to.
void TOPERATOR::ApplyOutcome(const KeypadCommandOutcome &outcome, KeypadBox box)
{
    const bool hand = box == KeypadBox::HandReference;
    if (outcome.boxText) (hand ? REF2 : REF1)->setText(*outcome.boxText);
    if (outcome.knobPosition) {
        // A knob put there by a command leaves its box as the command set it.
        QDial *knob = hand ? FKNOB2 : FKNOB;
        // Otherwise the knob's change would run its PositionChange slot and replace the text set
        // just above.
        const QSignalBlocker blocker(knob);
        knob->setValue(*outcome.knobPosition);
    }
    if (outcome.showMonitor) {
        PageControl->setCurrentIndex(1);
        SELECTION03->setChecked(true);
    }
    if (outcome.close) {
        // No further cycle may start while the window closes. Closing stands last because it also
        // resets the state of this showing.
        Timer1->stop();
        close();
    }
}

void TOPERATOR::RunClick() { KeypadRunClick(Lamps()); }

void TOPERATOR::HANDClick() { KeypadHandClick(Lamps()); }

void TOPERATOR::STOP1Click() { KeypadStopClick(Lamps()); }

void TOPERATOR::RESET2MouseDown() { KeypadResetMouseDown(Lamps()); }

void TOPERATOR::On1Click() { KeypadPcOnClick(); }

void TOPERATOR::Off1Click() { KeypadPcOffClick(); }

// The helper turns the current index and the number of entries into the new index. Only the main
// line's list moves.
void TOPERATOR::UPKEYMouseDown() { Monitor1->setCurrentIndex(KeypadMainMonitorUp(Monitor1->currentIndex(), Monitor1->count())); }

void TOPERATOR::DOWNKEYMouseDown()
{
    Monitor1->setCurrentIndex(KeypadMainMonitorDown(Monitor1->currentIndex(), Monitor1->count()));
}

void TOPERATOR::Image14Click() { ApplyOutcome(KeypadMonitorKeyClick()); }

void TOPERATOR::HELPClick() { GetHelp(QString::fromLatin1(HelpTopic::DigitalOperator)); }

// The command sees the lamps first, and the window closes only if the outcome asks for it.
void TOPERATOR::ExitClick() { ApplyOutcome(KeypadExitClick(Lamps())); }

void TOPERATOR::FKNOBMouseDown() { SetpointKnobMouseDown(); }

// Follows the knob while it is dragged and changes only the text; the outcome of the new value is
// applied on release, in FKNOBMouseUp.
void TOPERATOR::FKNOBPositionChange() { REF1->setText(SetpointKnobPositionChange(FKNOB->value())); }

void TOPERATOR::FKNOBMouseUp() { ApplyOutcome(SetpointKnobMouseUp(Lamps()), KeypadBox::Setpoint); }

void TOPERATOR::FKNOB2MouseDown() { HandKnobMouseDown(); }

void TOPERATOR::FKNOB2PositionChange() { REF2->setText(HandKnobPositionChange(FKNOB2->value())); }

void TOPERATOR::FKNOB2MouseUp() { ApplyOutcome(HandKnobMouseUp(Lamps()), KeypadBox::HandReference); }

// Runs when the user leaves the box and takes the text as it stands then. The outcome may write a
// different text back.
void TOPERATOR::REF1Exit() { ApplyOutcome(SetpointBoxExit(Lamps(), REF1->text()), KeypadBox::Setpoint); }

void TOPERATOR::REF2Exit() { ApplyOutcome(HandReferenceBoxExit(Lamps(), REF2->text()), KeypadBox::HandReference); }

bool TOPERATOR::REF1KeyPress(QLineEdit *box, QChar key)
{
    const KeypadBox which = box == REF2 ? KeypadBox::HandReference : KeypadBox::Setpoint;
    // The text is passed as it was before the key: typing 5 after 12 gives the text 12 and the key
    // 5.
    const KeypadCommandOutcome outcome = KeypadBoxKeyPress(which, key, Lamps(), box->text());
    ApplyOutcome(outcome, which);
    // Told to the filter after the outcome is applied, so a key that passes is typed into whatever
    // text the command has left in the box.
    return outcome.keyPasses;
}

} // namespace pemtra
