/*
 * Asks the user to confirm before the keypad takes control of the drive, and remembers whether to
 * ask again. Showing the dialog loads the check box and clears the earlier answer; the buttons
 * store the box's state and the answer, then close through accept or reject. Both end in done,
 * which saves the option, so the handlers must update it before they close.
 */
#include "operation/windows/KeypadWarningWindow.h"

#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/ProgramOptionsStore.h"
#include "platform/windows/ControlFactory.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemtra {

TWarning *Warning = nullptr;

TWarning::TWarning(QWidget *parent) : QDialog(parent), REGIST(kSetupRegistryPath)
{
    setObjectName(QStringLiteral("Warning"));
    setWindowTitle(QStringLiteral("Warning"));
    setModal(true);

    QLabel *title = platform::MakeLabel(this, QStringLiteral("Warning"), {.PlainText = true});
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    QLabel *text = platform::MakeLabel(
        this,
        QStringLiteral("Make sure it is safe to control the Pemtra Controller with this program. Click Accept to "
                       "continue or Cancel to go back to the previous window."),
        {.WordWrap = true, .PlainText = true});
    ShowDialog = new QCheckBox(QStringLiteral("Hide dialog"), this);
    ShowDialog->setObjectName(QStringLiteral("ShowDialog"));
    ShowDialog->setToolTip(QStringLiteral("Check to hide dialog next time."));
    YesBtn = platform::MakeButton(this, QStringLiteral("YesBtn"), QStringLiteral("&Accept"),
                                  QStringLiteral("Continue to keypad operation."));
    CancelBtn = platform::MakeButton(this, QStringLiteral("CancelBtn"), QStringLiteral("&Cancel"),
                                     QStringLiteral("Cancel operation"));
    connect(YesBtn, &QPushButton::clicked, this, &TWarning::YesBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TWarning::CancelBtnClick);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ShowDialog);
    buttons->addStretch(1);
    buttons->addWidget(YesBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void TWarning::showEvent(QShowEvent *event)
{
    // The box says "Hide" while the option says "Show", so the value is inverted here and again in
    // both button handlers.
    ShowDialog->setChecked(!ProgramOptions.ShowKeypadWarning);
    // Starts each showing as not accepted, so leaving by Escape or the close box cannot pass on an
    // earlier acceptance.
    DialogResults.KeypadWarningAccepted = false;
    QDialog::showEvent(event);
}

void TWarning::YesBtnClick()
{
    ProgramOptions.ShowKeypadWarning = !ShowDialog->isChecked();
    DialogResults.KeypadWarningAccepted = true;
    accept();
}

void TWarning::CancelBtnClick()
{
    // Cancel refuses the keypad but still takes over the box, so the warning can be switched off
    // without accepting it.
    ProgramOptions.ShowKeypadWarning = !ShowDialog->isChecked();
    reject();
}

// Every way of closing, the close box and Escape included, keeps the option.
void TWarning::done(int result)
{
    // Writes the option, not the check box: after Escape or the close box it is the value from
    // before the dialog was shown, because only the button handlers read the box.
    REGIST.WriteBool(QStringLiteral("PRG"), QStringLiteral("L28"), ProgramOptions.ShowKeypadWarning);
    QDialog::done(result);
}

} // namespace pemtra
