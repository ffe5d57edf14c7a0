#include "drive_model/windows/ProjectInfoWindows.h"

#include "platform/DialogResults.h"
#include "drive_model/ProjectInformation.h"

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

TUserInformation *UserInformation = nullptr;
TUserInformation2 *UserInformation2 = nullptr;

namespace {

QPushButton *MakeButton(QWidget *parent, const char *name, const char *text, const char *hint)
{
    auto *button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    if (hint) button->setToolTip(QString::fromLatin1(hint));
    // Return in an edit must not close the window behind the user's back.
    button->setAutoDefault(false);
    return button;
}

QLabel *MakeLabel(QWidget *parent, const char *text, QWidget *buddy)
{
    auto *label = new QLabel(QString::fromLatin1(text), parent);
    label->setBuddy(buddy);
    return label;
}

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
    m_projectName->setMaxLength(ProjectInfoRecord::NameLength);
    m_userName = new QLineEdit(this);
    m_userName->setObjectName(QStringLiteral("username"));
    m_userName->setMaxLength(ProjectInfoRecord::NameLength);
    m_userBlock = new QPlainTextEdit(this);
    m_userBlock->setObjectName(QStringLiteral("USERBLOCK"));
    m_userBlock->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_accept = MakeButton(this, "F3OK", "&Accept", "Accept user information");
    m_cancel = MakeButton(this, "ESCCANCEL", "&Cancel", "Discard changes");
    m_close = MakeButton(this, "CloseB", "&Close", "Close user information screen");

    auto *grid = new QGridLayout;
    grid->addWidget(MakeLabel(this, "Project Name", m_projectName), 0, 0);
    grid->addWidget(m_projectName, 0, 1);
    grid->addWidget(MakeLabel(this, "User Name", m_userName), 1, 0);
    grid->addWidget(m_userName, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(MakeLabel(this, "Information", m_userBlock));
    layout->addWidget(m_userBlock, 1);
    layout->addLayout(ButtonRow({m_accept, m_cancel, m_close}));
    resize(560, 480);

    connect(m_accept, &QPushButton::clicked, this, &TUserInformation::OKBTNClick);
    connect(m_close, &QPushButton::clicked, this, &TUserInformation::OKBTNClick);
    connect(m_cancel, &QPushButton::clicked, this, &TUserInformation::CANCELClick);
}

void TUserInformation::FillProjectInfoForm()
{
    const QSignalBlocker blockMemo(m_userBlock);
    const QSignalBlocker blockName(m_projectName);
    const QSignalBlocker blockUser(m_userName);
    m_userBlock->setPlainText(ProjectInfoLines().join(QLatin1Char('\n')));
    m_userBlock->moveCursor(QTextCursor::Start);
    m_projectName->setText(ProjectInfo.ProjectName);
    m_userName->setText(ProjectInfo.UserName);
}

void TUserInformation::StoreProjectInfoForm()
{
    StoreProjectInfo(m_projectName->text(), m_userName->text(),
                     m_userBlock->toPlainText().split(QLatin1Char('\n')));
}

void TUserInformation::FormShow()
{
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
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TUserInformation::OKBTNClick()
{
    DialogResults.ProjectInfoCancelled = false;
    StoreProjectInfoForm();
    accept();
}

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
    m_userBlock->setPlainText(ReportInfo.Text);
    m_accept = MakeButton(this, "F3OK", "&Accept", nullptr);
    m_cancel = MakeButton(this, "ESCCANCEL", "&Cancel", nullptr);
    m_close = MakeButton(this, "CloseB", "&Close", nullptr);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(MakeLabel(this, "Information", m_userBlock));
    layout->addWidget(m_userBlock, 1);
    layout->addLayout(ButtonRow({m_accept, m_cancel, m_close}));
    resize(560, 400);

    // Readers take the text whenever they need it, and no button undoes an edit.
    connect(m_userBlock, &QPlainTextEdit::textChanged, this, [this] { ReportInfo.Text = m_userBlock->toPlainText(); });
    for (QPushButton *b : {m_accept, m_cancel, m_close}) connect(b, &QPushButton::clicked, this, &QDialog::accept);
}

void TUserInformation2::FormShow()
{
    if (m_userBlock->toPlainText() != ReportInfo.Text) {
        const QSignalBlocker block(m_userBlock);
        m_userBlock->setPlainText(ReportInfo.Text);
    }
    const bool viewOnly = DialogResults.ReportInfoViewOnly;
    m_accept->setVisible(!viewOnly);
    m_cancel->setVisible(!viewOnly);
    m_close->setVisible(viewOnly);
    m_userBlock->setReadOnly(viewOnly);
    setWindowTitle(QStringLiteral("Report Information"));
}

void TUserInformation2::showEvent(QShowEvent *event)
{
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

// ---------------------------------------------------------------- program-wide entry points

void FillProjectInfoForm()
{
    if (UserInformation) UserInformation->FillProjectInfoForm();
}

} // namespace pemtra
