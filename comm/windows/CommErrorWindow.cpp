/*
 * Builds the modal dialog for a failed drive request and turns the user's choice into a modal
 * result and a flag in CommErrorState. The message, the Ignore button and CommErrorState.ErrorType
 * have to be set before the window is shown, because showing it looks up the causes for that type
 * and then fits the window to its texts. Each click handler stores its flag and then calls done(),
 * which ends the caller's exec().
 */
#include "comm/windows/CommErrorWindow.h"

#include "comm/CommErrorReport.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/WindowFit.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemtra {

TERRFORM *ERRFORM = nullptr;

TERRFORM::TERRFORM(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ERRFORM"));
    setWindowTitle(QStringLiteral("Error Detected"));
    setModal(true);

    // Every widget gets a parent here or when its layout is installed, so Qt deletes them with the
    // dialog and no destructor is needed.
    auto *top = new QFrame(this);
    top->setObjectName(QStringLiteral("Panel1"));
    top->setFrameShape(QFrame::StyledPanel);
    auto *topLayout = new QHBoxLayout(top);
    auto *heading = new QLabel(QStringLiteral("Communication Error"), top);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    topLayout->addWidget(heading);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("ERRMES"));
    panel->setFrameShape(QFrame::StyledPanel);
    ERRMES2 = new QLabel(panel);
    ERRMES2->setObjectName(QStringLiteral("ERRMES2"));
    ERRMES2->setWordWrap(true);
    ERRCAUSE = new QLabel(panel);
    ERRCAUSE->setObjectName(QStringLiteral("ERRCAUSE"));
    ERRCAUSE->setWordWrap(true);
    auto *grid = new QGridLayout(panel);
    grid->addWidget(new QLabel(QStringLiteral("Error Message:"), panel), 0, 0, Qt::AlignTop);
    grid->addWidget(ERRMES2, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Possible Cause(s):"), panel), 1, 0, Qt::AlignTop);
    grid->addWidget(ERRCAUSE, 1, 1);
    // Spare width goes to the text column, so the captions keep their size and the wrapped texts
    // need fewer lines.
    grid->setColumnStretch(1, 1);

    RetryB = platform::MakeButton(this, QStringLiteral("RetryB"), QStringLiteral("&Retry"));
    AbortB = platform::MakeButton(this, QStringLiteral("AbortB"), QStringLiteral("&Abort"));
    Ignore = platform::MakeButton(this, QStringLiteral("Ignore"), QStringLiteral("&Ignore"));
    connect(RetryB, &QPushButton::clicked, this, &TERRFORM::RETRYBClick);
    connect(AbortB, &QPushButton::clicked, this, &TERRFORM::ABORTBClick);
    connect(Ignore, &QPushButton::clicked, this, &TERRFORM::IGNOREClick);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton *b : {RetryB, AbortB, Ignore}) buttons->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(top);
    // The stretch gives spare height to the message panel; the heading and the buttons get none of
    // it.
    layout->addWidget(panel, 1);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}

// The state outlives a showing, so a reused window needs this call for each request, whether
// Ignore is offered or not.
void TERRFORM::setIgnoreEnabled(bool enabled) { Ignore->setEnabled(enabled); }

void TERRFORM::setMessage(const QString &text) { ERRMES2->setText(platform::displayText(text)); }

void TERRFORM::RETRYBClick()
{
    // Stored before done(), so the flag is in place when exec() returns to the caller.
    CommErrorState.RetryChosen = true;
    done(static_cast<int>(platform::ModalResult::Retry));
}

void TERRFORM::ABORTBClick()
{
    // RetryChosen outlives the window; without this reset a Retry given to an earlier error would
    // still stand after an Abort.
    CommErrorState.RetryChosen = false;
    done(static_cast<int>(platform::ModalResult::Abort));
}

void TERRFORM::IGNOREClick()
{
    CommErrorState.IgnoreChosen = true;
    done(static_cast<int>(platform::ModalResult::Ignore));
}

// Looks the causes up at each showing rather than in the constructor, since a long-lived window
// meets a different error type each time it is needed.
void TERRFORM::FormShow() { ERRCAUSE->setText(platform::displayText(CommErrorCauses(CommErrorState.ErrorType))); }

void TERRFORM::showEvent(QShowEvent *event)
{
    FormShow();
    // Measured with this showing's texts, before the dialog centres itself.
    platform::FitWindowToText(this);
    QDialog::showEvent(event);
}

// The close box and Escape answer Abort: a close must not repeat an earlier Retry.
void TERRFORM::reject() { ABORTBClick(); }

} // namespace pemtra
