/*
 * Puts one yes/no question in a modal window and passes the answer on through the shared
 * DialogResults.BackupWanted rather than through the dialog's result code. Showing the window
 * clears the flag, the Yes handler sets it before closing, and AskBackupFirst reads it once exec()
 * has returned. No, Esc and the close box therefore all leave it false.
 */
#include "param_edit/windows/BackupQuestion.h"

#include "platform/DialogResults.h"
#include "platform/windows/ControlFactory.h"
#include "platform/windows/ExceptionHandler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace pemtra {

TBackupView::TBackupView(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("BackupView"));
    setWindowTitle(QStringLiteral("Backup Parameters"));
    setModal(true);
    InstallExceptionHandler(QString::fromLatin1(ProgramAbortedText));

    auto *question = platform::MakeLabel(
        this, QStringLiteral("Would you like to make a backup copy of the Pemtra Parameters before continuing?"),
        {QStringLiteral("Question"), nullptr, true});
    auto *note = platform::MakeLabel(
        this, QStringLiteral("A backup can help you recover parameters in case of system failure."),
        {QStringLiteral("Note"), nullptr, true});
    auto *questionPicture = new QLabel(this);
    questionPicture->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    auto *notePicture = new QLabel(this);
    notePicture->setPixmap(style()->standardIcon(QStyle::SP_DialogSaveButton).pixmap(32, 32));
    CloseB = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Yes"));
    ESCCANCEL = platform::MakeButton(this, QStringLiteral("ESCCANCEL"), QStringLiteral("&No"));
    connect(CloseB, &QPushButton::clicked, this, &TBackupView::OKBTNClick);
    connect(ESCCANCEL, &QPushButton::clicked, this, &TBackupView::CANCELClick);

    auto *questionRow = new QHBoxLayout;
    questionRow->addWidget(questionPicture, 0, Qt::AlignTop);
    questionRow->addWidget(question, 1);
    auto *noteRow = new QHBoxLayout;
    noteRow->addWidget(notePicture, 0, Qt::AlignTop);
    noteRow->addWidget(note, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CloseB);
    buttons->addWidget(ESCCANCEL);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(questionRow);
    layout->addLayout(noteRow);
    layout->addLayout(buttons);
    setMinimumWidth(420);
}

void TBackupView::showEvent(QShowEvent *event)
{
    // Cleared on showing, because the flag is shared and outlives the window: a Yes from an
    // earlier question would otherwise still count after a No to this one.
    DialogResults.BackupWanted = false;
    QDialog::showEvent(event);
}

void TBackupView::OKBTNClick()
{
    DialogResults.BackupWanted = true;
    accept();
}

void TBackupView::CANCELClick() { reject(); }

bool AskBackupFirst(QWidget *parent)
{
    TBackupView question(parent);
    // exec() blocks until the window closes. Its return value is not used, since showEvent and
    // OKBTNClick have settled the flag by then. The window lives on the stack and is gone when the
    // function returns.
    question.exec();
    return DialogResults.BackupWanted;
}

} // namespace pemtra
