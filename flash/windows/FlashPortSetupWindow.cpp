/*
 * Lets the user choose the flash port and tries it out before keeping it. FlashLinkState.PortIndex
 * is the shared value: the list is filled from it on show and on activation, OK writes it and
 * opens the port, Cancel restores it. PortIndexOnShow remembers the value to go back to.
 */
#include "flash/windows/FlashPortSetupWindow.h"

#include "flash/FlashProtocol.h"
#include "flash/FlashSettings.h"
#include "flash/FlashState.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ControlFactory.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace pemtra {

TSerialSetup2 *SerialSetup2 = nullptr;

TSerialSetup2::TSerialSetup2(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SerialSetup2"));
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(true);

    QStringList ports;
    // Row number and port index are the same, so currentIndex() can be stored as PortIndex without
    // conversion.
    for (int index = 0; index < 20; ++index) ports << FlashPortText(index);
    auto *group = new QGroupBox(QStringLiteral(" Communication "), this);
    Comport2 = platform::MakeList(group, QStringLiteral("Comport2"), ports);
    auto *groupLayout = new QHBoxLayout(group);
    groupLayout->addWidget(platform::MakeLabel(group, QStringLiteral("Port:"), {.Buddy = Comport2}));
    groupLayout->addWidget(Comport2, 1);

    ok_button = platform::MakeButton(this, QStringLiteral("ok_button"), QStringLiteral("&Ok"));
    cancel_button = platform::MakeButton(this, QStringLiteral("cancel_button"), QStringLiteral("&Cancel"));
    connect(ok_button, &QPushButton::clicked, this, &TSerialSetup2::OKBTNClick);
    connect(cancel_button, &QPushButton::clicked, this, &TSerialSetup2::CANCELClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok_button);
    buttons->addWidget(cancel_button);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

void TSerialSetup2::ShowPortIndex()
{
    // The row is set by code here, not chosen by the user, so the list's change signals are held
    // back.
    const QSignalBlocker quiet(Comport2);
    Comport2->setCurrentIndex(FlashLinkState.PortIndex);
}

QString TSerialSetup2::PortText() const { return Comport2->currentText(); }

void TSerialSetup2::showEvent(QShowEvent *event)
{
    ShowPortIndex();
    // Taken once per show and not in ShowPortIndex, which also runs on activation, when a failed
    // OK may already have changed PortIndex.
    PortIndexOnShow = FlashLinkState.PortIndex;
    QDialog::showEvent(event);
}

void TSerialSetup2::changeEvent(QEvent *event)
{
    // Coming back from the warning box, the list shows the port that was just tried, because OK
    // has already stored it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowPortIndex();
    QDialog::changeEvent(event);
}

void TSerialSetup2::OKBTNClick()
{
    // currentIndex() is -1 without a selection; that becomes port index 0 instead of wrapping to
    // 65535.
    FlashLinkState.PortIndex = static_cast<uint16_t>(std::max(Comport2->currentIndex(), 0));
    WaitFlashDelay(20);
    // The old port is closed first, with a wait on either side, since the chosen port may be the
    // very one still held open.
    CloseFlashPort();
    WaitFlashDelay(20);
    // Opens at 9600 baud, where the flash starts.
    OpenFlashPort(FlashLinkState.PortIndex);
    // The dialog stays open for another choice, and nothing has been saved yet.
    if (!FlashLinkState.PortOpen) {
        platform::showMessage(platform::MessageIcon::Warning,
                              QStringLiteral("The selected communication port is not available or is being used by "
                                             "another application!, please select another port."));
        return;
    }
    SaveFlashPortIndex(FlashLinkState.PortIndex);
    accept();
}

void TSerialSetup2::CANCELClick()
{
    {
        const QSignalBlocker quiet(Comport2);
        Comport2->setCurrentIndex(PortIndexOnShow);
    }
    // Undoes a failed OK as well: shown with index 2, OK on 5 fails and leaves 5 here, Cancel puts
    // 2 back.
    FlashLinkState.PortIndex = PortIndexOnShow;
    CloseFlashPort();
    // Called on the base class, because this class's reject() leads back to CANCELClick and would
    // recurse endlessly.
    QDialog::reject();
}

void TSerialSetup2::reject() { CANCELClick(); }

} // namespace pemtra
