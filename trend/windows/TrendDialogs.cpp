/*
 * Runs three small dialogs that work on shared state while they are open instead of handing over
 * values at the end. The colour dialog sends a picked colour to the chart and the settings at once
 * and keeps the earlier trace colours for Cancel; the trend window's swatches change only on
 * Accept. The rate dialog edits SampleRate directly, with SampleRateOnShow as the way back. The
 * trigger dialog writes TriggerDialogSettings as its controls change. In the first two, Escape
 * takes the same path as the Cancel button.
 */
#include "trend/windows/TrendDialogs.h"

#include "drive_model/ValueConversions.h"
#include "platform/windows/ColourDialog.h"
#include "platform/windows/ColourNumbers.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/EventLog.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/StripChart.h"
#include "trend/TrendSettings.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendRecorderWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <optional>

namespace pemtra {

// These stay nullptr until start-up has made the windows. AskCustomSampleRate does not use
// SampleRateWindow but makes a window of its own.
TSIGCOLOR *SignalColorsWindow = nullptr;
TSMP *SampleRateWindow = nullptr;
TTRG *TriggeringWindow = nullptr;

namespace {

// A dialog border without the title bar's buttons.
constexpr Qt::WindowFlags kTrendDialogFlags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;

// Accept and Cancel at the right of the window's foot.
QHBoxLayout *TrendDialogButtonRow(QPushButton *accept, QPushButton *cancel)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(accept);
    buttons->addWidget(cancel);
    return buttons;
}

// The colour dialog for trace `channel`, opened on `current`; a confirmed
// colour goes to the chart's trace at once.
std::optional<QColor> ChooseTraceColour(QWidget *parent, platform::StripChart &chart, int channel,
                                        const QColor &current)
{
    const QColor colour = platform::AskColour(current, parent);
    // An invalid colour means that nothing was chosen: the trace stays as it is, and the caller
    // gets no value and stores nothing.
    if (!colour.isValid()) return std::nullopt;
    // The chart counts its traces from 0, the channels count from 1: channel 6 is trace 5.
    chart.setChannelColour(channel - 1, colour);
    return colour;
}

} // namespace

// ------------------------------------------------------------ Signal Colors

TSIGCOLOR::TSIGCOLOR(QWidget *parent) : QDialog(parent, kTrendDialogFlags), REGIST(TrendSettingsPath)
{
    setObjectName(QStringLiteral("SIGCOLOR"));
    setWindowTitle(QStringLiteral("Signal Colors"));
    auto *grid = new QGridLayout;
    // Channel k sits in grid row k - 1 and in array slot k; slot 0 of both arrays stays nullptr.
    for (int k = 1; k <= TrendChannelCount; ++k) {
        auto *swatch = new QFrame(this);
        swatch->setObjectName(QStringLiteral("SIGCOLOR%1").arg(k));
        swatch->setFrameShape(QFrame::Box);
        swatch->setAutoFillBackground(true);
        swatch->setMinimumSize(60, 20);
        swatch->setToolTip(QStringLiteral("Click here to change trace color"));
        SIGCOLOR[static_cast<size_t>(k)] = swatch;
        QPushButton *change = platform::MakeButton(this, QStringLiteral("BitBtn%1").arg(k), QStringLiteral("Change"));
        BitBtn[static_cast<size_t>(k)] = change;
        // The lambda holds its own copy of k, so each button keeps its channel after the loop has
        // moved on.
        connect(change, &QPushButton::clicked, this, [this, k] { BitBtnClick(k); });
        grid->addWidget(platform::MakeLabel(this, QStringLiteral("Signal %1:").arg(k)), k - 1, 0);
        grid->addWidget(swatch, k - 1, 1);
        grid->addWidget(change, k - 1, 2);
    }
    OKBTN = platform::MakeButton(this, QStringLiteral("OKBTN"), QStringLiteral("&Accept"), QStringLiteral("Accept changes"));
    CANCEL = platform::MakeButton(this, QStringLiteral("CANCEL"), QStringLiteral("&Cancel"), QStringLiteral("Discard changes"));
    connect(OKBTN, &QPushButton::clicked, this, &TSIGCOLOR::OKBTNClick);
    connect(CANCEL, &QPushButton::clicked, this, &TSIGCOLOR::CANCELClick);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(TrendDialogButtonRow(OKBTN, CANCEL));
}

// The chart and the swatches are borrowed for the time of exec only. They must be set before
// FormShow, which reads the colours from them, and are cleared afterwards so that no later call
// reaches objects that may be gone. The return value is QDialog's result code.
int TSIGCOLOR::ShowFor(platform::StripChart &chart, TrendColourSwatches &swatches)
{
    m_chart = &chart;
    m_swatches = &swatches;
    FormShow();
    const int result = exec();
    m_chart = nullptr;
    m_swatches = nullptr;
    return result;
}

void TSIGCOLOR::FormShow()
{
    // Starts the visit with no change on record, so that Undo takes back only what is picked from
    // here on.
    m_changes.Keep();
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        if (m_swatches) TTrender::PaintSwatch(SIGCOLOR[i], m_swatches->SwatchColour(k));
        // The trace colours are copied from the chart itself and not from the swatches, because
        // Cancel restores the chart and the two sets need not be equal.
        if (m_chart) m_traceColoursOnShow[i] = m_chart->channelColour(k - 1);
    }
}

// The dialog's own swatch is where a picked colour waits for Accept. The channel must be 1 to 6:
// slot 0 has no swatch, and at() throws above 6.
QColor TSIGCOLOR::ColourOf(int channel) const
{
    return TTrender::SwatchColour(SIGCOLOR.at(static_cast<size_t>(channel)));
}

// A pick passes through the chart, then the swatch, then the settings. The stored number is read
// back from the swatch, so the settings get the same colour that Accept later hands to the trend
// window. Without a chart, outside ShowFor, a click does nothing.
void TSIGCOLOR::BitBtnClick(int channel)
{
    if (!m_chart) return;
    const std::optional<QColor> colour = ChooseTraceColour(this, *m_chart, channel, ColourOf(channel));
    if (!colour) return;
    TTrender::PaintSwatch(SIGCOLOR.at(static_cast<size_t>(channel)), *colour);
    m_changes.Store(channel, platform::ColourNumber(ColourOf(channel)));
}

// Hands over all six colours, changed or not. The chart and the settings have them already, so
// what is left is to keep the changes, which ends the possibility of taking them back.
void TSIGCOLOR::OKBTNClick()
{
    if (m_swatches)
        for (int k = 1; k <= TrendChannelCount; ++k) m_swatches->SetSwatchColour(k, ColourOf(k));
    m_changes.Keep();
    accept();
}

void TSIGCOLOR::CANCELClick()
{
    // Discarding takes back what this visit changed on the chart and in the settings.
    for (int k = 1; k <= TrendChannelCount; ++k)
        if (m_chart && m_changes.Changed(k)) m_chart->setChannelColour(k - 1, m_traceColoursOnShow[static_cast<size_t>(k)]);
    // The settings follow after the loop, which still needs the record of what was changed.
    m_changes.Undo();
    // The base class is named on purpose: a plain reject() would call the override below and come
    // back here without end.
    QDialog::reject();
}

// QDialog calls reject for the Escape key, so leaving that way restores the colours too.
void TSIGCOLOR::reject() { CANCELClick(); }

// -------------------------------------------------------------- Sample Rate

TSMP::TSMP(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("SMP"));
    setWindowTitle(QStringLiteral("Sample Rate"));
    SAMPLER = new platform::NumericEdit(this, QStringLiteral("SAMPLER"), 4, {.Minus = true, .Return = true, .Dot = false});
    SAMPLER->setToolTip(QStringLiteral("1 out of n Samples is stored"));
    // Stands only until FormShow writes the current SampleRate over it.
    SAMPLER->setText(QStringLiteral("10"));
    connect(SAMPLER, &platform::NumericEdit::returnTyped, this, &TSMP::SAMPLERReturn);
    connect(SAMPLER, &platform::NumericEdit::left, this, &TSMP::SAMPLERExit);
    CtrlOK = platform::MakeButton(this, QStringLiteral("CtrlOK"), QStringLiteral("&Accept"));
    CANCEL = platform::MakeButton(this, QStringLiteral("CANCEL"), QStringLiteral("&Cancel"));
    connect(CtrlOK, &QPushButton::clicked, this, &TSMP::BitBtn1Click);
    connect(CANCEL, &QPushButton::clicked, this, &TSMP::CANCELClick);

    auto *edit = new QHBoxLayout;
    edit->addWidget(platform::MakeLabel(this, QStringLiteral("Sample Rate:"), {.Buddy = SAMPLER}));
    edit->addWidget(SAMPLER);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(edit);
    layout->addWidget(platform::MakeLabel(
        this, QStringLiteral("Example: Sample rate set to 4 means that 1 out of 4 samples is stored."),
        {.WordWrap = true, .PlainText = true}));
    layout->addLayout(TrendDialogButtonRow(CtrlOK, CANCEL));
}

void TSMP::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Puts the window's middle on the middle of the free screen area. With an area of 1920 by 1040
    // at the origin, centre 959,519, and a window of 300 by 150, centre 149,74, the corner goes to
    // 810,445.
    if (const QScreen *shown = screen()) move(shown->availableGeometry().center() - rect().center());
    FormShow();
}

void TSMP::FormShow()
{
    // The result of TrendCustomRate becomes the rate, the value Cancel goes back to and the text
    // of the edit, so the three agree when the window opens.
    SampleRate = TrendCustomRate(SampleRate);
    SampleRateOnShow = SampleRate;
    SAMPLER->setText(QString::number(SampleRate));
}

void TSMP::SAMPLERReturn()
{
    // SampleRate changes here already, before Accept. The accepted number is written back, so the
    // edit shows what the variable holds.
    SampleRate = CustomSampleRateOfText(SAMPLER->text(), false);
    SAMPLER->setText(QString::number(SampleRate));
}

void TSMP::SAMPLERExit()
{
    // Differs from Return only in the flag passed on; the edit is brought into line with
    // SampleRate in the same way.
    SampleRate = CustomSampleRateOfText(SAMPLER->text(), true);
    SAMPLER->setText(QString::number(SampleRate));
}

void TSMP::BitBtn1Click()
{
    // Pressing the button leaves the edit first; a press from the keyboard
    // or from code takes the value the same way.
    SAMPLERExit();
    accept();
}

void TSMP::CANCELClick()
{
    // Return or leaving the edit may have changed the rate before this. Opened at 10 and set to 25
    // with Return, SampleRate is 25 here and goes back to 10.
    SampleRate = TrendCustomRate(SampleRateOnShow);
    QDialog::reject();
}

// Escape and the title bar's close button both end in reject, so they restore the rate as well.
void TSMP::reject() { CANCELClick(); }

uint16_t AskCustomSampleRate(QWidget *owner)
{
    TSMP window(owner);
    // The result code can be ignored: after Cancel SampleRate already has its earlier value again,
    // and after Accept it has the new one.
    window.exec();
    return SampleRate;
}

// --------------------------------------------------------------- Triggering

TTRG::TTRG(QWidget *parent) : QDialog(parent, kTrendDialogFlags)
{
    setObjectName(QStringLiteral("TRG"));
    setWindowTitle(QStringLiteral("Triggering"));
    // The item order carries the meaning, since the index is stored as the channel: Auto is 0, Sig
    // 1 is 1 and Sig 6 is 6.
    Triggerchannel = platform::MakeList(this, QStringLiteral("Triggerchannel"),
                                        {QStringLiteral("Auto"), QStringLiteral("Sig 1"), QStringLiteral("Sig 2"),
                                         QStringLiteral("Sig 3"), QStringLiteral("Sig 4"), QStringLiteral("Sig 5"),
                                         QStringLiteral("Sig 6")});
    // Fall must stay item 1, the index that EdgeChange tests for.
    Edge = platform::MakeList(this, QStringLiteral("Edge"), {QStringLiteral("Rise"), QStringLiteral("Fall")});
    TRIGGERLEV = new platform::NumericEdit(this, QStringLiteral("TRIGGERLEV"), 8, {.Minus = true, .Return = true});
    TRIGGERLEV->setText(QStringLiteral("0.00"));
    Singleshot = new QCheckBox(QStringLiteral("Single Shot Triggering"), this);
    Singleshot->setObjectName(QStringLiteral("Singleshot"));
    OKBTN = platform::MakeButton(this, QStringLiteral("OKBTN"), QStringLiteral("&Accept"),
                                 QStringLiteral("Accept trigger setup, return to main menu"));
    // The activated signal comes from the user's choice only; an index set by code does not reach
    // TriggerDialogSettings.
    connect(Triggerchannel, &QComboBox::activated, this, &TTRG::TriggerchannelChange);
    connect(Edge, &QComboBox::activated, this, &TTRG::EdgeChange);
    connect(TRIGGERLEV, &platform::NumericEdit::returnTyped, this, &TTRG::TRIGGERLEVExit);
    connect(TRIGGERLEV, &platform::NumericEdit::left, this, &TTRG::TRIGGERLEVExit);
    connect(OKBTN, &QPushButton::clicked, this, &TTRG::BitBtn1Click);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Triggerchannel);
    layout->addWidget(Edge);
    layout->addWidget(TRIGGERLEV);
    layout->addWidget(Singleshot);
    layout->addWidget(OKBTN);
}

void TTRG::TriggerchannelChange()
{
    // With no item selected the index is -1, which would turn into 65535 in the unsigned field;
    // max makes it 0, the entry for Auto.
    TriggerDialogSettings.Channel = static_cast<uint16_t>(std::max(Triggerchannel->currentIndex(), 0));
}

void TTRG::EdgeChange() { TriggerDialogSettings.FallingEdge = Edge->currentIndex() == 1; }

void TTRG::TRIGGERLEVExit()
{
    TriggerDialogSettings.Level = ReadLeadingNumber(TRIGGERLEV->text());
    // The number read is written back in the level's own format, so the edit shows what was
    // understood and not what was typed.
    TRIGGERLEV->setText(TrendTriggerLevelText(TriggerDialogSettings.Level));
}

void TTRG::BitBtn1Click()
{
    // Put together from the texts on show, for example "Oscilloscope Triggering: set to Sig 2,
    // Fall, Level=0.00".
    AddEventLogEntry(QStringLiteral("Oscilloscope Triggering: set to ") + Triggerchannel->currentText() +
                     QStringLiteral(", ") + Edge->currentText() + QStringLiteral(", Level=") + TRIGGERLEV->text());
    close();
}

} // namespace pemtra
