/*
 * Asks which kind of initialization to send and leaves the answer in the shared DialogResults.
 * Showing the dialog resets it to the first option, with the confirming button off; a click on
 * another option turns that button on. Confirming stores a kind from 0 to 3 and clears the
 * cancelled flag, which is true from the moment of showing, so the stored kind counts only while
 * the flag is false.
 */
#include "param_edit/windows/InitializeWindow.h"

#include "drive_model/DriveState.h"
#include "platform/DialogResults.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/WindowFit.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace pemtra {

TINITMODE *INITMODE = nullptr;

TINITMODE::TINITMODE(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("INITMODE"));
    setWindowTitle(QStringLiteral("Initialize Drive"));
    setModal(true);
    // No title-bar buttons: the dialog is left by Initialize or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    auto *layout = new QVBoxLayout(this);
    // Addresses of the members, so that one loop can create the buttons and fill the fields.
    QRadioButton **options[] = {&OPT0, &OPT1, &OPT2, &OPT3, &OPT4};
    for (int i = 0; i < 5; ++i) {
        auto *option = new QRadioButton(this);
        option->setObjectName(QStringLiteral("OPT%1").arg(i));
        connect(option, &QRadioButton::clicked, this, i == 0 ? &TINITMODE::OPT0Click : &TINITMODE::OPT1Click);
        layout->addWidget(option);
        *options[i] = option;
    }
    InitializeButton = platform::MakeButton(this, QStringLiteral("InitializeButton"), QStringLiteral("&Initialize"),
                                            QStringLiteral("Initialize"));
    ESCCANCEL = platform::MakeButton(this, QStringLiteral("ESCCANCEL"), QStringLiteral("&Cancel"));
    connect(InitializeButton, &QPushButton::clicked, this, &TINITMODE::InitializeButtonClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TINITMODE::CancelClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(InitializeButton);
    buttons->addWidget(ESCCANCEL);
    layout->addLayout(buttons);
}

void TINITMODE::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TINITMODE::FormShow()
{
    setWindowTitle(QStringLiteral("Initialize Pemtra"));
    platform::FitWidthToTitle(this);
    OPT0->setChecked(true);
    OPT0->setText(QStringLiteral("No Initialization"));
    OPT1->setText(QStringLiteral("2 Wire Initialization"));
    OPT2->setText(QStringLiteral("3 Wire Initialization"));
    OPT3->setText(QStringLiteral("User Initialization"));
    OPT4->setText(QStringLiteral("General Purpose"));
    // Decided anew at each show from the selected drive: index 5 greys the option out, 6 offers
    // it.
    OPT4->setEnabled(DriveSelection.SoftwareVersionIndex >= 6);
    // setChecked emits no clicked signal, so OPT0Click has not run and the button is disabled
    // here.
    InitializeButton->setEnabled(false);
    ESCCANCEL->setVisible(true);
    DialogResults.InitializeCancelled = true;
}

void TINITMODE::OPT0Click() { InitializeButton->setEnabled(false); }

void TINITMODE::OPT1Click() { InitializeButton->setEnabled(true); }

void TINITMODE::InitializeButtonClick()
{
    // The position is the kind: OPT1 gives 0, OPT4 gives 3. OPT0 has no kind, as the button is off
    // while it is chosen.
    const QRadioButton *const kinds[] = {OPT1, OPT2, OPT3, OPT4};
    for (int kind = 0; kind < 4; ++kind)
        if (kinds[kind]->isChecked()) DialogResults.InitializeKind = kind;
    DialogResults.InitializeCancelled = false;
    accept();
}

void TINITMODE::CancelClick() { reject(); }

void TINITMODE::reject()
{
    // Sets the flag again for a dialog left by Cancel or Escape.
    DialogResults.InitializeCancelled = true;
    QDialog::reject();
}

} // namespace pemtra
