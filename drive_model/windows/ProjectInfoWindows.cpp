/*
 * Builds two modal dialogs, one for the project's name, user and free text, the other for the
 * report text. The first edits a copy: showing it loads the fields from ProjectInfo, Accept and
 * Close store them, and Cancel drops them. The second writes each edit straight to
 * ReportInfo.Text, so its buttons do no more than close it. Each loads its text again when shown
 * and reads a view-only flag from DialogResults, which must therefore be set before the dialog is
 * shown.
 */
#include "drive_model/windows/ProjectInfoWindows.h"

#include "platform/DialogResults.h"
#include "drive_model/ProjectInformation.h"
#include "platform/windows/ControlFactory.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

namespace pemtra {

// The constructors do not set these pointers. FillProjectInfoForm at the end tests for null, so it
// may be called before the window exists.
TUserInformation *UserInformation = nullptr;
TUserInformation2 *UserInformation2 = nullptr;

namespace {

// The stretch pushes the buttons to the right. Hidden buttons take no room, so one row serves both
// the editing and the view-only form. The row has no parent until addLayout hands it to the
// dialog's layout.
QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons) row->addWidget(b);
    return row;
}

} // namespace

// ---------------------------------------------------------------- Project Information

TUserInformation::TUserInformation(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserInformation"));
    setWindowTitle(QStringLiteral("Project Information"));
    setModal(true);

    m_projectName = new QLineEdit(this);
    m_projectName->setObjectName(QStringLiteral("ProjectName"));
    // The limit holds for typing and for text set by code, which Qt cuts to this length.
    m_projectName->setMaxLength(ProjectInfoRecord::NameLength);
    m_userName = new QLineEdit(this);
    m_userName->setObjectName(QStringLiteral("username"));
    m_userName->setMaxLength(ProjectInfoRecord::NameLength);
    m_userBlock = new QPlainTextEdit(this);
    m_userBlock->setObjectName(QStringLiteral("USERBLOCK"));
    // Long lines scroll instead of wrapping, so a line on screen is one stored line.
    m_userBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_accept = platform::MakeButton(this, QStringLiteral("F3OK"), QStringLiteral("&Accept"),
                                    QStringLiteral("Accept user information"));
    m_cancel = platform::MakeButton(this, QStringLiteral("ESCCANCEL"), QStringLiteral("&Cancel"),
                                    QStringLiteral("Discard changes"));
    m_close = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"),
                                   QStringLiteral("Close user information screen"));

    auto *grid = new QGridLayout;
    grid->addWidget(platform::MakeLabel(this, QStringLiteral("Project Name"), {.Buddy = m_projectName}), 0, 0);
    grid->addWidget(m_projectName, 0, 1);
    grid->addWidget(platform::MakeLabel(this, QStringLiteral("User Name"), {.Buddy = m_userName}), 1, 0);
    grid->addWidget(m_userName, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(platform::MakeLabel(this, QStringLiteral("Information"), {.Buddy = m_userBlock}));
    // The stretch of 1 gives the text all the extra height when the dialog grows.
    layout->addWidget(m_userBlock, 1);
    layout->addLayout(ButtonRow({m_accept, m_cancel, m_close}));
    resize(560, 480);

    connect(m_accept, &QPushButton::clicked, this, &TUserInformation::OKBTNClick);
    // Close shares Accept's handler, so both store the fields and end the dialog as accepted.
    connect(m_close, &QPushButton::clicked, this, &TUserInformation::OKBTNClick);
    connect(m_cancel, &QPushButton::clicked, this, &TUserInformation::CANCELClick);
}

void TUserInformation::FillProjectInfoForm()
{
    // Loading is no user edit, so the fields send no change signals until the blockers go out of
    // scope.
    const QSignalBlocker blockMemo(m_userBlock);
    const QSignalBlocker blockName(m_projectName);
    const QSignalBlocker blockUser(m_userName);
    m_userBlock->setPlainText(ProjectInfoLines().join(QLatin1Char('\n')));
    m_userBlock->moveCursor(QTextCursor::Start);
    m_projectName->setText(ProjectInfo.ProjectName);
    m_userName->setText(ProjectInfo.UserName);
}

// Splits at the same character that FillProjectInfoForm joins with, so three lines come back as
// three. An empty text gives one empty line, not an empty list.
void TUserInformation::StoreProjectInfoForm()
{
    StoreProjectInfo(m_projectName->text(), m_userName->text(),
                     m_userBlock->toPlainText().split(QLatin1Char('\n')));
}

void TUserInformation::FormShow()
{
    // Stays true unless OKBTNClick runs, so Esc or the title bar's close button counts as a cancel
    // too.
    DialogResults.ProjectInfoCancelled = true;
    FillProjectInfoForm();
    const bool viewOnly = DialogResults.ProjectInfoViewOnly;
    m_accept->setVisible(!viewOnly);
    m_cancel->setVisible(!viewOnly);
    m_close->setVisible(viewOnly);
    setWindowTitle(QStringLiteral("Project Information"));
    m_userBlock->setReadOnly(false);
}

void TUserInformation::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored. Loading again then would overwrite what the user has typed.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TUserInformation::OKBTNClick()
{
    DialogResults.ProjectInfoCancelled = false;
    // Stored before accept() ends the dialog, so that code waiting for it finds the new values in
    // ProjectInfo.
    StoreProjectInfoForm();
    accept();
}

// The typed text stays in the fields, but it is not stored, and the next FormShow replaces it.
void TUserInformation::CANCELClick()
{
    DialogResults.ProjectInfoCancelled = true;
    reject();
}

// ---------------------------------------------------------------- Report Information

TUserInformation2::TUserInformation2(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("UserInformation2"));
    setWindowTitle(QStringLiteral("Report Info"));
    setModal(true);

    m_userBlock = new QPlainTextEdit(this);
    m_userBlock->setObjectName(QStringLiteral("USERBLOCK"));
    m_userBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    // Set before textChanged is connected below, so this first fill is not written back.
    m_userBlock->setPlainText(ReportInfo.Text);
    m_accept = platform::MakeButton(this, QStringLiteral("F3OK"), QStringLiteral("&Accept"));
    m_cancel = platform::MakeButton(this, QStringLiteral("ESCCANCEL"), QStringLiteral("&Cancel"));
    m_close = platform::MakeButton(this, QStringLiteral("CloseB"), QStringLiteral("&Close"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(platform::MakeLabel(this, QStringLiteral("Information"), {.Buddy = m_userBlock}));
    layout->addWidget(m_userBlock, 1);
    layout->addLayout(ButtonRow({m_accept, m_cancel, m_close}));
    resize(560, 400);

    // Readers take the text whenever they need it, and no button undoes an edit.
    connect(m_userBlock, &QPlainTextEdit::textChanged, this, [this] { ReportInfo.Text = m_userBlock->toPlainText(); });
    // Cancel accepts as well, so the dialog's result does not tell which button was pressed.
    for (QPushButton *b : {m_accept, m_cancel, m_close}) connect(b, &QPushButton::clicked, this, &QDialog::accept);
}

void TUserInformation2::FormShow()
{
    // Replacing the text also resets the cursor and the undo history, so it is done only when the
    // text was changed elsewhere.
    if (m_userBlock->toPlainText() != ReportInfo.Text) {
        // Without the blocker the textChanged handler would write to ReportInfo.Text while it is
        // being loaded from there.
        const QSignalBlocker block(m_userBlock);
        m_userBlock->setPlainText(ReportInfo.Text);
    }
    const bool viewOnly = DialogResults.ReportInfoViewOnly;
    m_accept->setVisible(!viewOnly);
    m_cancel->setVisible(!viewOnly);
    m_close->setVisible(viewOnly);
    // Set in both directions, because the same dialog can be shown for editing after it was shown
    // for viewing.
    m_userBlock->setReadOnly(viewOnly);
    setWindowTitle(QStringLiteral("Report Information"));
}

void TUserInformation2::showEvent(QShowEvent *event)
{
    // A restored window needs no reload, so only shows requested by the program run FormShow.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------- program-wide entry points

void FillProjectInfoForm()
{
    // Lets other code refresh the fields after ProjectInfo has changed; edits not yet stored are
    // replaced.
    if (UserInformation) UserInformation->FillProjectInfoForm();
}

} // namespace pemtra
