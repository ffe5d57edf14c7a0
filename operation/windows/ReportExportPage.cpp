#include "operation/windows/ReportExportPage.h"

#include "platform/windows/ControlFactory.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace pemtra {

ReportExportPage BuildReportExportPage(QWidget *parent, const QString &exportCaption,
                                       const platform::ReportSource &report)
{
    ReportExportPage p;
    p.Page = new QWidget(parent);
    auto *mail = new QGroupBox(QStringLiteral("E-Mail"), p.Page);
    auto *mailGrid = new QGridLayout(mail);
    p.Addr = platform::MakeEdit(mail, QStringLiteral("Addr"));
    p.SUBJECT = platform::MakeEdit(mail, QStringLiteral("SUBJECT"));
    p.Memo1 = new QPlainTextEdit(mail);
    p.Memo1->setObjectName(QStringLiteral("Memo1"));
    p.MAILSTAT = platform::MakeLabel(mail, QStringLiteral("-"), {.Name = QStringLiteral("MAILSTAT"), .PlainText = true});
    p.CreateMail = platform::MakeButton(mail, QStringLiteral("CreateMail"), QStringLiteral("Create &E-Mail"));
    mailGrid->addWidget(platform::MakeLabel(mail, QStringLiteral("To:"), {.Buddy = p.Addr}), 0, 0);
    mailGrid->addWidget(p.Addr, 0, 1);
    mailGrid->addWidget(platform::MakeLabel(mail, QStringLiteral("Subject:"), {.Buddy = p.SUBJECT}), 1, 0);
    mailGrid->addWidget(p.SUBJECT, 1, 1);
    mailGrid->addWidget(platform::MakeLabel(mail, QStringLiteral("Message:"), {.Buddy = p.Memo1}), 2, 0,
                        Qt::AlignTop);
    mailGrid->addWidget(p.Memo1, 2, 1);
    mailGrid->addWidget(platform::MakeLabel(mail, QStringLiteral("Status:"), {.PlainText = true}), 3, 0);
    mailGrid->addWidget(p.MAILSTAT, 3, 1);
    mailGrid->addWidget(
        platform::MakeLabel(mail, QStringLiteral("Click on create e-mail to send the report as a PDF attachment to recipient."),
                            {.WordWrap = true, .PlainText = true}),
        4, 0, 1, 2);
    mailGrid->addWidget(p.CreateMail, 5, 1, Qt::AlignLeft);

    auto *exports = new QGroupBox(exportCaption, p.Page);
    auto *exportRow = new QHBoxLayout(exports);
    for (const auto &[format, button] : platform::MakeReportExportButtons(exports, report))
        exportRow->addWidget(button);
    const platform::ReportMailControls mailControls = p;
    QObject::connect(p.CreateMail, &QPushButton::clicked, p.CreateMail,
                     [&report, mailControls] { platform::MailReportOf(report, mailControls); });

    auto *layout = new QVBoxLayout(p.Page);
    layout->addWidget(mail, 1);
    layout->addWidget(exports);
    return p;
}

} // namespace pemtra
