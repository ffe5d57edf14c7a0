/*
 * Edits the meter maximum and the scaling switch of the one signal that ScaleSettings.ScaleSignal
 * selects. The caller sets that number before showing the dialog; each show then loads the
 * signal's values into the controls, and only Accept writes them back. The text of the maximum
 * goes through the MeterRules functions on Return, on leaving the edit and on Accept, so the three
 * paths share one set of rules.
 */
#include "operation/windows/SignalScalingWindow.h"

#include "drive_model/ValueConversions.h"
#include "operation/MeterRules.h"
#include "operation/MonitorState.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/WindowFit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace pemtra {

TSCALE *SCALE = nullptr;

namespace {

// The signal the dialog edits, within the signals there are.
int ScaledSignal() { return std::clamp(ScaleSettings.ScaleSignal, 1, 6); }

QString ScalingCaption() { return QStringLiteral("Monitor Signal %1 Scaling").arg(ScaledSignal()); }

} // namespace

TSCALE::TSCALE(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SCALE"));
    setWindowTitle(QStringLiteral("Signal Scaling"));
    setModal(true);

    MaxL = new platform::NumericEdit(this, QStringLiteral("MaxL"), 8, {.Minus = false, .Return = true});
    MaxL->setToolTip(QStringLiteral("Enter maximum level"));
    MaxL->setText(QStringLiteral("100.00"));
    connect(MaxL, &platform::NumericEdit::returnTyped, this, &TSCALE::MaxLReturn);
    connect(MaxL, &platform::NumericEdit::left, this, &TSCALE::MaxLExit);
    Comment = platform::MakeLabel(this, QString(), {.Name = QStringLiteral("Comment"), .PlainText = true});
    CB1 = new QCheckBox(QStringLiteral("Activate scaling"), this);
    CB1->setObjectName(QStringLiteral("CB1"));
    CB1->setToolTip(QStringLiteral("Activate custom scaling"));
    OKBTN = platform::MakeButton(this, QStringLiteral("OKBTN"), QStringLiteral("&Accept"));
    CANCEL = platform::MakeButton(this, QStringLiteral("CANCEL"), QStringLiteral("&Cancel"));
    connect(OKBTN, &QPushButton::clicked, this, &TSCALE::BitBtn1Click);
    connect(CANCEL, &QPushButton::clicked, this, &TSCALE::BitBtn2Click);

    auto *maximum = new QHBoxLayout;
    maximum->addWidget(platform::MakeLabel(this, QStringLiteral("Maximum:"), {.Buddy = MaxL}));
    maximum->addWidget(MaxL);
    maximum->addStretch(1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OKBTN);
    buttons->addWidget(CANCEL);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(maximum);
    layout->addWidget(platform::MakeLabel(this, QStringLiteral("Enter maximum value to scale meter."),
                                          {.PlainText = true}));
    layout->addWidget(Comment);
    layout->addWidget(CB1);
    layout->addLayout(buttons);

    // Runs once, at construction, and so before showEvent reads ScaleSettings for the first time.
    ReadMonitorScaleMaxima();
}

void TSCALE::setVisible(bool visible)
{
    // Only the change from hidden to visible sets the title and width, and it does so before the
    // base class shows the window, so the window does not resize on screen.
    if (visible && !isVisible()) {
        setWindowTitle(ScalingCaption());
        platform::FitWidthToTitle(this);
    }
    QDialog::setVisible(visible);
}

// Loads the controls from ScaleSettings at the show, so text typed before a Cancel is gone the
// next time.
void TSCALE::showEvent(QShowEvent *event)
{
    const int signal = ScaledSignal();
    setWindowTitle(ScalingCaption());
    Comment->clear();
    MaxL->setText(FormatFixed(ScaleSettings.MonitorScaleMax[static_cast<size_t>(signal)], 2));
    CB1->setChecked(ScaleSettings.MonitorScaleActive[static_cast<size_t>(signal)]);
    QDialog::showEvent(event);
}

void TSCALE::MaxLReturn() { MaxL->setText(MonitorScaleReturnText(MaxL->text())); }

void TSCALE::MaxLExit() { MaxL->setText(FormatFixed(MonitorScaleMaximumFromText(MaxL->text()), 2)); }

void TSCALE::BitBtn1Click()
{
    // A click on Accept leaves the edit first, so what is stored is always in range.
    MaxLExit();
    const int signal = ScaledSignal();
    // MaxLExit has just rewritten the text with two decimals, so the number stored here is the one
    // the edit shows.
    ScaleSettings.MonitorScaleMax[static_cast<size_t>(signal)] = MonitorScaleMaximumFromText(MaxL->text());
    ScaleSettings.MonitorScaleActive[static_cast<size_t>(signal)] = CB1->isChecked();
    // Only the maximum is passed on to be kept; the switch stays in ScaleSettings.
    StoreMonitorScaleMaximum(signal, MaxL->text());
    accept();
}

void TSCALE::BitBtn2Click() { reject(); }

} // namespace pemtra
