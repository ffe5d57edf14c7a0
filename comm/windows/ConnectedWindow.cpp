/*
 * Asks a yes or no question in a modal window, with DialogResults carrying the texts in and the
 * answer out. Showing the window fetches the question and the note, resets the answer and fits the
 * window; a button then stores its answer and closes with the matching modal result. The texts
 * must therefore be in DialogResults before the window is shown.
 */
#include "comm/windows/ConnectedWindow.h"

#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/windows/WindowFit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pemtra {

// While this is null, PresentDriveConnected makes a temporary window for each request.
TConnectedWindow *ConnectedWindow = nullptr;

TConnectedWindow::TConnectedWindow(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ConnectedWindow"));
    setModal(true);

    Check_Warning = new QLabel(this);
    Check_Warning->setObjectName(QStringLiteral("Check_Warning"));
    Check_Warning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    Comment = new QLabel(this);
    Comment->setObjectName(QStringLiteral("Comment"));
    Comment->setWordWrap(true);
    Comment2 = new QLabel(this);
    Comment2->setObjectName(QStringLiteral("Comment2"));
    Comment2->setWordWrap(true);
    YesBtn = new QPushButton(QStringLiteral("&Yes"), this);
    YesBtn->setObjectName(QStringLiteral("YesBtn"));
    YesBtn->setToolTip(QStringLiteral("Continue, scan drive"));
    // Despite its name this button reads No and closes with ModalResult::No, not with a cancel
    // result.
    CancelBtn = new QPushButton(QStringLiteral("&No"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("No, continue to drive selection window"));
    connect(YesBtn, &QPushButton::clicked, this, &TConnectedWindow::YesBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &TConnectedWindow::CancelBtnClick);

    auto *question = new QHBoxLayout;
    question->addWidget(Check_Warning, 0, Qt::AlignTop);
    // The question takes all the spare width, while the icon keeps its size and stays level with
    // the first line of a long text.
    question->addWidget(Comment, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(YesBtn);
    buttons->addWidget(CancelBtn);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(question);
    layout->addWidget(new QLabel(QStringLiteral("Note:"), this));
    layout->addWidget(Comment2);
    layout->addLayout(buttons);
    setMinimumWidth(460);
}

void TConnectedWindow::FormShow()
{
    setWindowTitle(QStringLiteral("Pemtra Connected?"));
    Comment->setText(platform::displayText(DialogResults.ConnectedQuestion));
    Comment2->setText(platform::displayText(DialogResults.ConnectedNote));
    // Clears the answer of an earlier showing. Escape leaves it at 0, since reject() is not
    // overridden here and only the two buttons store an answer.
    DialogResults.ConnectedAnswer = 0;
}

void TConnectedWindow::showEvent(QShowEvent *event)
{
    // The texts go in first because the fit has to measure those of this showing, and both come
    // before the base class, which may place the dialog by its size.
    FormShow();
    platform::FitWindowToText(this);
    QDialog::showEvent(event);
}

void TConnectedWindow::YesBtnClick()
{
    // Stored before done(), so a caller that reads DialogResults after exec() finds it.
    DialogResults.ConnectedAnswer = 2;
    done(static_cast<int>(platform::ModalResult::Yes));
}

void TConnectedWindow::CancelBtnClick()
{
    DialogResults.ConnectedAnswer = 1;
    done(static_cast<int>(platform::ModalResult::No));
}

} // namespace pemtra
