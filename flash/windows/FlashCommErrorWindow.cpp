/*
 * Puts a flash error message to the user and returns the choice as FlashRetry or FlashAbort. The
 * constructor registers the window and the destructor takes it out again, so the protocol reaches
 * it through the FlashErrorWindow interface. ShowFlashCommError blocks in exec() until a button
 * handler has stored Answer and closed the dialog.
 */
#include "flash/windows/FlashCommErrorWindow.h"

#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/WindowFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemtra {

TERRFORMFLASH *ERRFORMFLASH = nullptr;

TERRFORMFLASH::TERRFORMFLASH(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ERRFORMFLASH"));
    setWindowTitle(QStringLiteral("Tolvane Zentora"));
    setModal(true);

    ErrMes = platform::MakeLabel(this, QString(), {.Name = QStringLiteral("ErrMes"), .WordWrap = true, .PlainText = true});
    ABORTB = platform::MakeButton(this, QStringLiteral("ABORTB"), QStringLiteral("&Abort"));
    IGNORE = platform::MakeButton(this, QStringLiteral("IGNORE"), QStringLiteral("&Ignore"));
    RETRYB = platform::MakeButton(this, QStringLiteral("RETRYB"), QStringLiteral("&Retry"));
    IGNORE->setEnabled(false);
    connect(ABORTB, &QPushButton::clicked, this, &TERRFORMFLASH::ABORTBClick);
    connect(RETRYB, &QPushButton::clicked, this, &TERRFORMFLASH::RETRYBClick);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *button : {ABORTB, IGNORE, RETRYB}) buttons->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(platform::MakeLabel(this, QStringLiteral("Error Information:")));
    layout->addWidget(ErrMes, 1);
    layout->addLayout(buttons);
    setMinimumWidth(380);
    // Comes last, when the label and buttons that ShowFlashCommError uses exist.
    RegisterFlashErrorWindow(this);
}

TERRFORMFLASH::~TERRFORMFLASH() { RegisterFlashErrorWindow(nullptr); }

int TERRFORMFLASH::ShowFlashCommError(const QString &message)
{
    Beep();
    IGNORE->setEnabled(false);
    ErrMes->setText(platform::displayText(message));
    // Preset so that a Retry from the previous call cannot linger.
    Answer = FlashAbort;
    exec();
    return Answer;
}

void TERRFORMFLASH::RETRYBClick()
{
    Answer = FlashRetry;
    done(static_cast<int>(platform::ModalResult::Retry));
}

void TERRFORMFLASH::ABORTBClick()
{
    Answer = FlashAbort;
    done(static_cast<int>(platform::ModalResult::Abort));
}

void TERRFORMFLASH::showEvent(QShowEvent *event)
{
    // The message differs from call to call, so the size is fitted at each show.
    platform::FitWindowToText(this);
    QDialog::showEvent(event);
    RETRYB->setFocus();
}

// done() does not call reject(), so going through ABORTBClick cannot recurse.
void TERRFORMFLASH::reject() { ABORTBClick(); }

} // namespace pemtra
