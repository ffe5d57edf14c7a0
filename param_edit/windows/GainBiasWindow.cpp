/*
 * Turns the lowest and highest level of an input signal into gain and bias percentages and hands
 * them over on Transfer. GainBiasSettings holds the working values and the controls mirror it:
 * leaving an edit stores its limited value, while a new signal kind, preset or burden conversion
 * changes the settings first and ShowLevels then copies them to the edits. Calculation reads the
 * settings and writes the Gain and Bias labels, and the transfer reads those labels, so it has to
 * follow a calculation that succeeded. Each opening clears the transferred flags, which tells the
 * caller whether this opening delivered a result.
 */
#include "param_edit/windows/GainBiasWindow.h"

#include "param_edit/GainBias.h"
#include "param_edit/ParamEditState.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/NumericEdit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pemtra {

// Null until the window has been created, so users of the pointer check it before opening the
// calculator.
TBG *BG = nullptr;

namespace {

// A connection picture: a framed caption standing for the wiring drawing.
QLabel *MakeConnectionPicture(QWidget *parent, const QString &name, const QString &caption)
{
    QLabel *picture = platform::MakeLabel(parent, caption, {name, nullptr, true, true});
    picture->setFrameShape(QFrame::Box);
    picture->setAlignment(Qt::AlignCenter);
    picture->setMinimumSize(180, 90);
    return picture;
}

// Keeps an edit's number and writes it back with one decimal.
void StoreGainBiasEdit(platform::NumericEdit *edit, double &setting, double value)
{
    // The setting takes the value as passed and just the text is rounded: 3.14159 is stored in
    // full while the edit shows 3.1. Leaving the edit again reads the shown text, so the stored
    // value then follows the rounded one.
    setting = value;
    edit->setText(GainBiasText(value));
}

void SelectGainBiasItem(QComboBox *list, int index)
{
    // Without the blocker, setting the index would run FuncSelChange or presetChange. In
    // ApplyGainBiasPreset that would apply the signal kind on top of the range the preset has just
    // set. Callers that want the follow-up work call it themselves.
    const QSignalBlocker quiet(list);
    list->setCurrentIndex(index);
}

} // namespace

TBG::TBG(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BG"));
    setWindowTitle(QStringLiteral("Analog Input Gain and Bias Adjustment Calculator"));
    setModal(true);

    auto *signalGroup = new QGroupBox(QStringLiteral("Signal Selection"), this);
    TERMA1 = new QRadioButton(QStringLiteral("Terminal A1"), signalGroup);
    TERMA1->setObjectName(QStringLiteral("TERMA1"));
    TERMA1->setChecked(true);
    TERMA2 = new QRadioButton(QStringLiteral("Terminal A2"), signalGroup);
    TERMA2->setObjectName(QStringLiteral("TERMA2"));
    FuncSel = platform::MakeList(signalGroup, QStringLiteral("FuncSel"),
                                 {QStringLiteral("0 - 10V"), QStringLiteral("4 - 20mA"), QStringLiteral("0 - 20mA")});
    // Matches the checked TERMA1: the signal kind can be chosen for terminal A2 alone, and
    // SelectTerminal enables the list when that terminal is picked.
    FuncSel->setEnabled(false);

    const platform::NumericKeys levelKeys{true, true};
    MINLEV = new platform::NumericEdit(this, QStringLiteral("MINLEV"), 8, levelKeys);
    MINLEV->setText(QStringLiteral("0.0"));
    MAXLEV = new platform::NumericEdit(this, QStringLiteral("MAXLEV"), 0, levelKeys);
    MAXLEV->setText(QStringLiteral("10.0"));
    MinLabel = platform::MakeLabel(this, QStringLiteral("Volt"), {QStringLiteral("MinLabel")});
    MaxLabel = platform::MakeLabel(this, QStringLiteral("Volt"), {QStringLiteral("MaxLabel")});
    Custom = new QCheckBox(QStringLiteral("Custom"), this);
    Custom->setObjectName(QStringLiteral("Custom"));
    Custom->setChecked(true);
    preset = platform::MakeList(this, QStringLiteral("preset"), GainBiasPresetItems(0));
    preset->setEnabled(false);

    Custom2 = new QCheckBox(QStringLiteral("Use A1 for current feedback signal (e.g. flow meter)"), this);
    Custom2->setObjectName(QStringLiteral("Custom2"));
    const platform::NumericKeys burdenKeys{false, false};
    ResistorValue = new platform::NumericEdit(this, QStringLiteral("ResistorValue"), 8, burdenKeys);
    ResistorValue->setText(QStringLiteral("240.0"));
    MINLEV2 = new platform::NumericEdit(this, QStringLiteral("MINLEV2"), 8, burdenKeys);
    MINLEV2->setText(QStringLiteral("4.0"));
    MAXLEV2 = new platform::NumericEdit(this, QStringLiteral("MAXLEV2"), 0, burdenKeys);
    MAXLEV2->setText(QStringLiteral("20.0"));
    for (QWidget *edit : {static_cast<QWidget *>(ResistorValue), static_cast<QWidget *>(MINLEV2),
                          static_cast<QWidget *>(MAXLEV2)})
        edit->setEnabled(false);

    Gain = platform::MakeLabel(this, QStringLiteral("100.0"), {QStringLiteral("Gain")});
    Bias = platform::MakeLabel(this, QStringLiteral("0.0"), {QStringLiteral("Bias")});
    Calcu = platform::MakeButton(this, QStringLiteral("Calcu"), QStringLiteral("&Calculate"));
    F3OK = platform::MakeButton(this, QStringLiteral("F3OK"), QStringLiteral("&Transfer"));
    CloseB = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));
    Help = platform::MakeButton(this, QStringLiteral("Help"), QStringLiteral("&help"));

    SCH1 = MakeConnectionPicture(this, QStringLiteral("SCH1"), QStringLiteral("A1 - AC: voltage input"));
    SCH2 = MakeConnectionPicture(this, QStringLiteral("SCH2"),
                                 QStringLiteral("A1 - AC: current through burden resistor"));
    SCH3 = MakeConnectionPicture(this, QStringLiteral("SCH3"), QStringLiteral("A2 - AC: voltage input"));
    SCH4 = MakeConnectionPicture(this, QStringLiteral("SCH4"), QStringLiteral("A2 - AC: current input"));
    SCH2->hide();
    SCH3->hide();
    SCH4->hide();

    // Connected after the starting values are in place, so filling the lists above runs no
    // handler. The radio buttons and check boxes use clicked, which setChecked() does not emit, so
    // they react to the user and not to code.
    connect(TERMA1, &QRadioButton::clicked, this, &TBG::TERMA1Click);
    connect(TERMA2, &QRadioButton::clicked, this, &TBG::TERMA2Click);
    connect(FuncSel, &QComboBox::currentIndexChanged, this, &TBG::FuncSelChange);
    connect(Custom, &QCheckBox::clicked, this, &TBG::CustomClick);
    connect(preset, &QComboBox::currentIndexChanged, this, &TBG::presetChange);
    connect(Custom2, &QCheckBox::clicked, this, &TBG::Custom2Click);
    connect(MINLEV, &platform::NumericEdit::returnTyped, this, &TBG::MINLEVReturn);
    connect(MAXLEV, &platform::NumericEdit::returnTyped, this, &TBG::MAXLEVReturn);
    connect(MINLEV, &platform::NumericEdit::left, this, &TBG::MINLEVExit);
    connect(MAXLEV, &platform::NumericEdit::left, this, &TBG::MAXLEVExit);
    connect(MINLEV2, &platform::NumericEdit::left, this, &TBG::MINLEV2Exit);
    connect(MAXLEV2, &platform::NumericEdit::left, this, &TBG::MAXLEV2Exit);
    connect(ResistorValue, &platform::NumericEdit::left, this, &TBG::ResistorValueExit);
    connect(Calcu, &QPushButton::clicked, this, &TBG::CalcuClick);
    connect(F3OK, &QPushButton::clicked, this, &TBG::F3OKClick);
    connect(CloseB, &QPushButton::clicked, this, &TBG::CloseBClick);
    connect(Help, &QPushButton::clicked, this, &TBG::HelpClick);

    auto *signalLayout = new QVBoxLayout(signalGroup);
    signalLayout->addWidget(TERMA1);
    signalLayout->addWidget(TERMA2);
    signalLayout->addWidget(FuncSel);

    auto *range = new QGridLayout;
    range->addWidget(platform::MakeLabel(this, QStringLiteral("Minimum (0%):")), 0, 0);
    range->addWidget(MINLEV, 0, 1);
    range->addWidget(MinLabel, 0, 2);
    range->addWidget(platform::MakeLabel(this, QStringLiteral("Maximum (100%):")), 1, 0);
    range->addWidget(MAXLEV, 1, 1);
    range->addWidget(MaxLabel, 1, 2);
    range->addWidget(Custom, 2, 0);
    range->addWidget(preset, 2, 1, 1, 2);

    auto *burden = new QGridLayout;
    burden->addWidget(Custom2, 0, 0, 1, 3);
    burden->addWidget(platform::MakeLabel(this, QStringLiteral("Resistor:")), 1, 0);
    burden->addWidget(ResistorValue, 1, 1);
    burden->addWidget(platform::MakeLabel(this, QStringLiteral("Ohm")), 1, 2);
    burden->addWidget(platform::MakeLabel(this, QStringLiteral("Minimum:")), 2, 0);
    burden->addWidget(MINLEV2, 2, 1);
    burden->addWidget(platform::MakeLabel(this, QStringLiteral("mA")), 2, 2);
    burden->addWidget(platform::MakeLabel(this, QStringLiteral("Maximum:")), 3, 0);
    burden->addWidget(MAXLEV2, 3, 1);
    burden->addWidget(platform::MakeLabel(this, QStringLiteral("mA")), 3, 2);

    auto *result = new QGridLayout;
    result->addWidget(platform::MakeLabel(this, QStringLiteral("Gain:")), 0, 0);
    result->addWidget(Gain, 0, 1);
    result->addWidget(platform::MakeLabel(this, QStringLiteral("%")), 0, 2);
    result->addWidget(platform::MakeLabel(this, QStringLiteral("Bias:")), 1, 0);
    result->addWidget(Bias, 1, 1);
    result->addWidget(platform::MakeLabel(this, QStringLiteral("%")), 1, 2);

    auto *pictures = new QVBoxLayout;
    for (QLabel *picture : {SCH1, SCH2, SCH3, SCH4}) pictures->addWidget(picture);
    pictures->addStretch(1);

    auto *inputs = new QVBoxLayout;
    inputs->addWidget(signalGroup);
    inputs->addLayout(range);
    inputs->addLayout(burden);
    inputs->addLayout(result);
    auto *body = new QHBoxLayout;
    body->addLayout(inputs, 1);
    body->addLayout(pictures);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(Help);
    buttons->addStretch(1);
    buttons->addWidget(Calcu);
    buttons->addWidget(F3OK);
    buttons->addWidget(CloseB);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addLayout(buttons);
}

void TBG::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Clears both flags before anything else, so closing without a transfer reports nothing to the
// caller. The lists are set quietly and no gain is calculated here, so the labels keep the texts
// of the last calculation. ResistorValueExit stores the shown resistor again and, with Custom2
// checked, converts the burden currents, which can bring up a warning while the window opens.
void TBG::FormShow()
{
    GainBiasResult.A1Transferred = false;
    GainBiasResult.A2Transferred = false;
    SelectGainBiasItem(FuncSel, GainBiasSettings.SignalKind);
    SelectGainBiasItem(preset, GainBiasSettings.PresetIndex);
    ResistorValueExit();
}

void TBG::ShowLevels()
{
    MINLEV->setText(GainBiasText(GainBiasSettings.MinLevel));
    MAXLEV->setText(GainBiasText(GainBiasSettings.MaxLevel));
}

void TBG::ShowPicture(QLabel *picture)
{
    for (QLabel *each : {SCH1, SCH2, SCH3, SCH4}) each->setVisible(each == picture);
}

void TBG::TERMA1Click() { SelectTerminal(0); }

void TBG::TERMA2Click() { SelectTerminal(1); }

void TBG::SelectTerminal(int terminal)
{
    // Stored before the rest because FuncSelChange reads the terminal from the settings. The
    // terminal number also serves as the list index below: 0 picks "0 - 10V" and 1 picks "4 -
    // 20mA".
    GainBiasSettings.Terminal = static_cast<int16_t>(terminal);
    // A1 takes voltage only; A2 starts on 4 - 20mA.
    SelectGainBiasItem(FuncSel, terminal);
    FuncSel->setEnabled(terminal == 1);
    {
        // Clearing and refilling the list changes its current index along the way. Blocked, those
        // passing values do not reach presetChange, which would apply a preset for each of them.
        const QSignalBlocker quiet(preset);
        preset->clear();
        preset->addItems(GainBiasPresetItems(terminal));
        preset->setCurrentIndex(StartPresetIndex(terminal));
    }
    FuncSelChange();
    CalculateGainBias(true);
}

// Brings the whole window in line with the chosen signal kind. The kind goes into the settings
// first, and ShowLevels then displays the range found there, so the order matters. It is also
// called directly by handlers that change the terminal or a check box, since the enabled states
// and the picture depend on those too.
void TBG::FuncSelChange()
{
    const int kind = FuncSel->currentIndex();
    ApplySignalKind(kind);
    const QString unit = SignalRange(kind).Unit;
    MinLabel->setText(unit);
    MaxLabel->setText(unit);
    ShowLevels();

    const bool a1 = GainBiasSettings.Terminal == 0;
    // The burden resistor applies to a voltage input on A1. With kind 0, terminal 0 and Custom2
    // checked, the resistor and current edits open and MINLEV and MAXLEV lock, as their levels
    // then come from the conversion. With kind 1 on A2 it is the other way round and Custom2
    // itself is disabled.
    const bool burdenInUse = kind == 0 && a1 && Custom2->isChecked();
    Custom2->setEnabled(kind == 0 && a1);
    for (QWidget *edit : {static_cast<QWidget *>(ResistorValue), static_cast<QWidget *>(MINLEV2),
                          static_cast<QWidget *>(MAXLEV2)})
        edit->setEnabled(burdenInUse);
    MINLEV->setEnabled(!burdenInUse);
    MAXLEV->setEnabled(!burdenInUse);

    // A current kind together with A1 matches no branch and leaves the picture as it was.
    if (kind == 0 && a1) ShowPicture(burdenInUse ? SCH2 : SCH1);
    else if (kind == 0) ShowPicture(SCH3);
    else if (!a1 && (kind == 1 || kind == 2)) ShowPicture(SCH4);

    CalculateGainBias(true);
}

void TBG::CustomClick()
{
    if (Custom->isChecked()) {
        preset->setEnabled(false);
        MINLEV->setEnabled(true);
        MAXLEV->setEnabled(true);
        FuncSel->setEnabled(GainBiasSettings.Terminal == 1);
        // Runs after the enabling above because it has the last word on it: with the burden
        // resistor in use it disables MINLEV and MAXLEV again.
        FuncSelChange();
        return;
    }
    preset->setEnabled(true);
    for (QWidget *control : {static_cast<QWidget *>(MINLEV), static_cast<QWidget *>(MAXLEV),
                             static_cast<QWidget *>(FuncSel), static_cast<QWidget *>(Custom2),
                             static_cast<QWidget *>(ResistorValue), static_cast<QWidget *>(MINLEV2),
                             static_cast<QWidget *>(MAXLEV2)})
        control->setEnabled(false);
    ApplyGainBiasPreset();
}

void TBG::ApplyGainBiasPreset()
{
    // The namespace is needed: inside the class the plain name finds this method, which takes no
    // argument and hides the free function.
    pemtra::ApplyGainBiasPreset(preset->currentIndex());
    ShowLevels();
    // Only the item: units, enabled states and picture stay as they were.
    SelectGainBiasItem(FuncSel, GainBiasSettings.SignalKind);
    CalculateGainBias(true);
}

void TBG::presetChange()
{
    ApplyGainBiasPreset();
    CalculateGainBias(true);
}

void TBG::Custom2Click()
{
    // Goes first because it applies the signal kind to the settings; the conversion then replaces
    // the levels with those of the burden currents, and the gain is worked out again from them. By
    // Ohm's law the starting values, 240 Ohm with 4 and 20 mA, correspond to 0.96 and 4.8 V. If
    // the conversion is refused, the second calculation is left out.
    FuncSelChange();
    if (ConvertBurdenCurrent(true)) CalculateGainBias(true);
}

void TBG::MINLEVReturn()
{
    // Return goes through TypedSignalLevel, leaving the edit through LimitedSignalLevel. Neither
    // recalculates, so Gain and Bias keep their old texts until Calculate, Transfer or another
    // change that calculates.
    StoreGainBiasEdit(MINLEV, GainBiasSettings.MinLevel, TypedSignalLevel(MINLEV->text()));
}

void TBG::MAXLEVReturn()
{
    StoreGainBiasEdit(MAXLEV, GainBiasSettings.MaxLevel, TypedSignalLevel(MAXLEV->text()));
}

void TBG::MINLEVExit()
{
    StoreGainBiasEdit(MINLEV, GainBiasSettings.MinLevel, LimitedSignalLevel(MINLEV->text()));
}

void TBG::MAXLEVExit()
{
    StoreGainBiasEdit(MAXLEV, GainBiasSettings.MaxLevel, LimitedSignalLevel(MAXLEV->text()));
}

void TBG::ResistorValueExit()
{
    StoreGainBiasEdit(ResistorValue, GainBiasSettings.BurdenResistor,
                      LimitedBurdenResistor(ResistorValue->text()));
    ConvertBurdenCurrent(true);
}

void TBG::MINLEV2Exit()
{
    StoreGainBiasEdit(MINLEV2, GainBiasSettings.BurdenMinCurrent, LimitedBurdenCurrent(MINLEV2->text()));
    // A refusal stays silent here and the shown levels remain. MAXLEV2Exit works the same way but
    // also renews gain and bias once the conversion has succeeded.
    ConvertBurdenCurrent(false);
}

void TBG::MAXLEV2Exit()
{
    StoreGainBiasEdit(MAXLEV2, GainBiasSettings.BurdenMaxCurrent, LimitedBurdenCurrent(MAXLEV2->text()));
    if (ConvertBurdenCurrent(false)) CalculateGainBias(false);
}

bool TBG::ConvertBurdenCurrent(bool showMessages)
{
    // An unchecked box counts as success, so callers can go straight on to the calculation with
    // the levels already in the settings.
    if (!Custom2->isChecked()) return true;
    const QString refusal = ConvertBurdenCurrentToLevels();
    if (!refusal.isEmpty()) {
        if (showMessages) platform::showWarning(refusal);
        return false;
    }
    ShowLevels();
    return true;
}

bool TBG::CalculateGainBias(bool showMessages)
{
    // Takes its input from GainBiasSettings, not from the edits, so a typed number counts once its
    // edit has stored it. On a refusal the method returns before the labels are touched, and they
    // still show the last valid result.
    const GainBiasCalculation result = CalculateGainBiasTexts();
    if (!result.valid()) {
        if (showMessages) platform::showWarning(result.Refusal);
        return false;
    }
    Gain->setText(result.GainText);
    Bias->setText(result.BiasText);
    return true;
}

void TBG::CalcuClick() { CalculateGainBias(true); }

bool TBG::TransferClick()
{
    QString bias = Bias->text();
    // The label texts themselves are what is transferred. The bias goes in as a variable because
    // the call may change it; the label takes over the returned text on success, so the window
    // shows what was handed on.
    const QString refusal = TransferGainBias(Gain->text(), bias);
    if (!refusal.isEmpty()) {
        platform::showWarning(refusal);
        return false;
    }
    Bias->setText(bias);
    return true;
}

void TBG::F3OKClick()
{
    // Calculates first so that the labels match the current settings before they are transferred.
    // If either step is refused, the window stays open for a correction.
    if (CalculateGainBias(true) && TransferClick()) accept();
}

void TBG::CloseBClick() { reject(); }

void TBG::HelpClick() { GetHelp(QString::fromLatin1(HelpTopic::GainBiasCalculator)); }

} // namespace pemtra
