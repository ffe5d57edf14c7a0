/*
 * Lets the user pick how one monitor slot draws its value, working on the shared MeterSettings
 * record. The constructor builds the kind buttons, samples and lists once; showEvent then loads
 * the slot's stored choices into them, so one window can serve all four slots. A click on a
 * sample, or a new row in the LED or trace colour list, also checks the matching kind. Accept
 * writes the controls back to the slot. MeterSettings.MeterPanel must be set before the window is
 * shown and left alone until it closes, since loading and storing both take the slot from it.
 */
#include "operation/windows/MeterSelectionWindow.h"

#include "operation/MeterRules.h"
#include "operation/MonitorState.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/LinearGauge.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "platform/windows/SlidingScale.h"
#include "platform/windows/StripChart.h"
#include "platform/windows/Tank.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

namespace pemtra {

TSETMONI *SETMONI = nullptr;

namespace {

// The kind each sample stands for, in the order of TSETMONI's samples.
constexpr int SampleKinds[] = {MeterAngularGauge, MeterLinearGauge, MeterSlidingScale, MeterLedDisplay,
                               MeterLedDisplay,   MeterTrending,    MeterTank};

// COLORBOX has rows 0 to 3; this must follow the list if a colour is added.
constexpr int LastLedColour = 3;  // "Yellow"
// SIGCOLORBOX has rows 0 to 4; a larger stored number is shown as this last row.
constexpr int LastTraceColour = 4; // "Lime"

// The slot the dialog edits, within the slots there are.
size_t EditedSlot() { return static_cast<size_t>(std::clamp(MeterSettings.MeterPanel, 1, 4)); }

using platform::ColourFromNumber;

// A sample gauge at 60 of 0..100 with the zones of that range.
void ShowSampleGauge(platform::ScaleGauge *gauge, const char *name)
{
    gauge->setObjectName(QString::fromLatin1(name));
    gauge->setRange(0, 100);
    gauge->setValue(60);
    QList<platform::GaugeSection> sections;
    // The range given here must match setRange above, or the coloured zones would not fit the
    // scale.
    for (const MeterZone &zone : MeterColourZones(0, 100)) sections.append({zone.End, ColourFromNumber(zone.Colour)});
    gauge->setSections(sections);
}

// Keeps the order of the shared texts, because the row number is what Accept stores as the time
// span.
QStringList TimeSpanItems()
{
    QStringList items;
    for (const QString &text : TimeSpanTexts()) items << text;
    return items;
}

} // namespace

TSETMONI::TSETMONI(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SETMONI"));
    setWindowTitle(QStringLiteral("Meter Selection"));
    setModal(true);

    m_kinds = new QButtonGroup(this);
    auto kindButton = [this](const char *name, const char *caption, int kind) {
        auto *button = new QRadioButton(QString::fromLatin1(caption), this);
        button->setObjectName(QString::fromLatin1(name));
        // The kind serves as the button's id, so checkedId() gives the number to store and
        // button(kind) finds the button to check.
        m_kinds->addButton(button, kind);
        return button;
    };
    L1S = kindButton("L1S", "Angular Gauge", MeterAngularGauge);
    LN1S = kindButton("LN1S", "Linear Gauge", MeterLinearGauge);
    LS1S = kindButton("LS1S", "Sliding Scale", MeterSlidingScale);
    DIG = kindButton("DIG", "LED Display", MeterLedDisplay);
    Trend = kindButton("Trend", "Trending", MeterTrending);
    Tank = kindButton("Tank", "Tank", MeterTank);

    L1 = new platform::AngularGauge(this);
    ShowSampleGauge(L1, "L1");
    LN1 = new platform::LinearGauge(this);
    ShowSampleGauge(LN1, "LN1");
    LS1 = new platform::SlidingScale(this);
    LS1->setObjectName(QStringLiteral("LS1"));
    LS1->setSpan(40);
    LS1->setValue(60);
    DIG1 = new platform::SevenSegmentDisplay(this);
    DIG1->setObjectName(QStringLiteral("DIG1"));
    DIG1->setText(QStringLiteral("60.0"));
    DIG1->setSegmentColour(ColourFromNumber(LedColourValue(0)));
    DIG1B = new platform::LedBar(this);
    DIG1B->setObjectName(QStringLiteral("DIG1B"));
    DIG1B->setValue(12);
    CHART01 = new platform::StripChart(1, this);
    CHART01->setObjectName(QStringLiteral("CHART01"));
    CHART01->setTimeLabelFormat(QStringLiteral(" "));
    TANK1 = new platform::Tank(this);
    TANK1->setObjectName(QStringLiteral("TANK1"));
    TANK1->setRange(0, 100);
    TANK1->setValue(60);
    // eventFilter turns a position in this array into a kind through SampleKinds, so both must
    // change together. The digits and the bar are two entries for the one LED kind.
    m_samples = {L1, LN1, LS1, DIG1, DIG1B, CHART01, TANK1};
    for (QWidget *sample : m_samples) sample->installEventFilter(this);

    // The row number goes to LedColourValue and into the slot's settings, so reordering these
    // texts would change what a stored number means.
    COLORBOX = platform::MakeList(this, QStringLiteral("COLORBOX"),
                                  {QStringLiteral("Lime"), QStringLiteral("Red"), QStringLiteral("Blue"),
                                   QStringLiteral("Yellow")});
    TIMEBASE = platform::MakeList(this, QStringLiteral("TIMEBASE"), TimeSpanItems());
    SIGCOLORBOX = platform::MakeList(this, QStringLiteral("SIGCOLORBOX"),
                                     {QStringLiteral("Black"), QStringLiteral("Red"), QStringLiteral("Blue"),
                                      QStringLiteral("Yellow"), QStringLiteral("Lime")});
    // TIMEBASE has no handler: choosing a span leaves the checked kind as it is, and the row is
    // read on Accept.
    connect(COLORBOX, &QComboBox::currentIndexChanged, this, &TSETMONI::COLORBOXChange);
    connect(SIGCOLORBOX, &QComboBox::currentIndexChanged, this, &TSETMONI::SIGCOLORBOXChange);
    Sig1Color = new QFrame(this);
    Sig1Color->setObjectName(QStringLiteral("Sig1Color"));
    Sig1Color->setFrameShape(QFrame::Box);
    // Without this the frame would not paint the palette colour that ShowTraceColour gives it.
    Sig1Color->setAutoFillBackground(true);
    Sig1Color->setFixedSize(24, 16);

    SpeedButton1 = platform::MakeButton(this, QStringLiteral("SpeedButton1"), QStringLiteral("&Accept"));
    BitBtn1 = platform::MakeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("&Cancel"));
    connect(SpeedButton1, &QPushButton::clicked, this, &TSETMONI::SpeedButton1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TSETMONI::BitBtn1Click);

    auto *meters = new QGridLayout;
    auto *ledSample = new QHBoxLayout;
    ledSample->addWidget(DIG1);
    ledSample->addWidget(DIG1B);
    // The LED row's null sample makes the loop below place the layout that holds both the digits
    // and the bar.
    const std::pair<QRadioButton *, QWidget *> rows[] = {
        {L1S, L1}, {LN1S, LN1}, {LS1S, LS1}, {DIG, nullptr}, {Trend, CHART01}, {Tank, TANK1},
    };
    int row = 0;
    for (const auto &[button, sample] : rows) {
        meters->addWidget(button, row, 0);
        if (sample) meters->addWidget(sample, row, 1);
        else meters->addLayout(ledSample, row, 1);
        ++row;
    }

    auto *choices = new QVBoxLayout;
    choices->addWidget(platform::MakeLabel(this, QStringLiteral("LED Color:"), {.Buddy = COLORBOX}));
    choices->addWidget(COLORBOX);
    choices->addWidget(platform::MakeLabel(this, QStringLiteral("Time Span:"), {.Buddy = TIMEBASE}));
    choices->addWidget(TIMEBASE);
    choices->addWidget(platform::MakeLabel(this, QStringLiteral("Color:"), {.Buddy = SIGCOLORBOX}));
    auto *trace = new QHBoxLayout;
    trace->addWidget(SIGCOLORBOX, 1);
    trace->addWidget(Sig1Color);
    choices->addLayout(trace);
    choices->addStretch(1);
    choices->addWidget(platform::MakeLabel(this, QStringLiteral("Note: All meters use automatic scaling during operation."),
                                           {.WordWrap = true, .PlainText = true}));
    choices->addWidget(platform::MakeLabel(this, QStringLiteral("Select meter then press accept."),
                                           {.WordWrap = true, .PlainText = true}));

    auto *body = new QHBoxLayout;
    body->addLayout(meters, 1);
    body->addLayout(choices);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    buttons->addWidget(BitBtn1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
}

// Checks the button of a kind. A number outside the six kinds leaves no button checked;
// checkedId() is then -1, which Accept answers by keeping KindAtShow.
void TSETMONI::CheckKind(int kind)
{
    if (QAbstractButton *button = m_kinds->button(kind)) {
        button->setChecked(true);
        return;
    }
    // A kind without a button: none checked.
    m_kinds->setExclusive(false);
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted for this
    // loop and put back after it.
    for (QAbstractButton *button : m_kinds->buttons()) button->setChecked(false);
    m_kinds->setExclusive(true);
}

void TSETMONI::ShowTraceColour(int traceColour)
{
    QPalette palette = Sig1Color->palette();
    palette.setColor(QPalette::Window, ColourFromNumber(TraceColourValue(traceColour)));
    Sig1Color->setPalette(palette);
}

void TSETMONI::showEvent(QShowEvent *event)
{
    const size_t slot = EditedSlot();
    // Noted before the user can change anything: Cancel, and Accept with no kind checked, both
    // fall back on it.
    MeterSettings.KindAtShow = MeterSettings.MeterKind[slot];
    CheckKind(MeterSettings.KindAtShow);
    {
        // Only the user's choice in a list checks a kind.
        const QSignalBlocker ledBlocker(COLORBOX);
        // If these signals got through, a slot stored as a tank could open with "Trending"
        // checked, just because its trace colour differs from the one shown last.
        const QSignalBlocker spanBlocker(TIMEBASE);
        const QSignalBlocker traceBlocker(SIGCOLORBOX);
        // A colour the list does not hold shows lime on the meter, so the list says "Lime".
        const int32_t led = MeterSettings.LedColour[slot];
        COLORBOX->setCurrentIndex(led >= 0 && led <= LastLedColour ? led : 0);
        TIMEBASE->setCurrentIndex(TimeSpanIndex(MeterSettings.TimeSpan[slot]));
        // Likewise black for a trace colour below the list.
        SIGCOLORBOX->setCurrentIndex(std::clamp(MeterSettings.TraceColour[slot], 0, LastTraceColour));
    }
    // The list's signal was blocked, so the swatch is painted here by hand.
    ShowTraceColour(MeterSettings.TraceColour[slot]);
    QDialog::showEvent(event);
}

// Watches the samples for mouse presses and looks up the kind by position: a press on TANK1, entry
// 6, gives MeterTank. The press is not consumed here; the base class decides what becomes of it.
bool TSETMONI::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        const auto at = std::find(m_samples.begin(), m_samples.end(), watched);
        if (at != m_samples.end()) CheckKind(SampleKinds[at - m_samples.begin()]);
    }
    return QDialog::eventFilter(watched, event);
}

// Picking an LED colour implies wanting the LED meter. The sample digits take the colour at once,
// while the slot's setting waits for Accept.
void TSETMONI::COLORBOXChange()
{
    CheckKind(MeterLedDisplay);
    DIG1->setSegmentColour(ColourFromNumber(LedColourValue(COLORBOX->currentIndex())));
}

void TSETMONI::SIGCOLORBOXChange()
{
    CheckKind(MeterTrending);
    ShowTraceColour(SIGCOLORBOX->currentIndex());
}

// Stores all four choices whatever the kind, so a span picked for a tank is there if the slot
// later becomes a chart. The writes come before accept(), because TMoni::MonitorSetup reads the
// record as soon as exec() returns.
void TSETMONI::SpeedButton1Click()
{
    const size_t slot = EditedSlot();
    const int kind = m_kinds->checkedId();
    // With no button checked the id is -1, which must not end up in the settings.
    MeterSettings.MeterKind[slot] = kind >= 0 ? kind : MeterSettings.KindAtShow;
    MeterSettings.LedColour[slot] = COLORBOX->currentIndex();
    MeterSettings.TimeSpan[slot] = TIMEBASE->currentIndex();
    MeterSettings.TraceColour[slot] = SIGCOLORBOX->currentIndex();
    accept();
}

// The colours and the span need no undoing, as this window writes them on Accept alone.
void TSETMONI::BitBtn1Click()
{
    MeterSettings.MeterKind[EditedSlot()] = MeterSettings.KindAtShow;
    reject();
}

} // namespace pemtra
