/*
 * Turns a ReportSource, the interface a window offers for its report, into previews, prints,
 * exported files and mails. MakeReportJob gathers template path, contents, date and file name, and
 * the commands pass that job on to the report functions. Mailing first writes the report as a PDF
 * to the temporary folder and then hands it to the mail client with the texts from the page.
 * BuildReportExportPageOn creates the page whose buttons start these commands; they refer to the
 * source instead of copying it, so the source must outlive them.
 */
#include "platform/windows/ReportCommands.h"

#include "platform/AppState.h"
#include "platform/windows/BusyIndicator.h"
#include "platform/windows/ControlFactory.h"

#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

namespace pemtra::platform {

namespace {

QString ReportProposedName(const ReportSource &source)
{
    return QLatin1String(ReportFileNamePrefix) + QLatin1Char(' ') + source.ReportSubject();
}

// Ends every line with a line break, the last one included; an empty list gives an empty text.
QString ReportInfoLinesText(const QStringList &lines)
{
    QString text;
    for (const QString &line : lines) text += line + QLatin1Char('\n');
    return text;
}

} // namespace

// All the named footers get the same fixed text, so a template with several footers only has to
// list their names.
void FillReportProject(ReportFill &fill, const ReportProjectTexts &project, const QStringList &footers)
{
    fill.SetText(QStringLiteral("UserInfo"), ReportInfoLinesText(project.InfoLines));
    fill.SetText(QStringLiteral("ProjectName"), project.ProjectName);
    fill.SetText(QStringLiteral("UserName"), project.UserName);
    for (const QString &footer : footers) fill.SetText(footer, QLatin1String(ReportFooterText));
}

ReportJob MakeReportJob(const ReportSource &source)
{
    // The fill reads every control of the window; large fills take a moment.
    const BusyIndicator busy(source.ReportOwner(), nullptr, QString());
    ReportJob job;
    job.TemplatePath = ProgramPaths.ProgramPath + QLatin1Char('/') + source.ReportTemplateName();
    // This assignment replaces the whole fill, so the date has to be set after it or it would be
    // lost.
    job.Fill = source.ReportContents();
    // Every template may show when its report was made.
    job.Fill.SetText(QLatin1String(ReportDateObject), QLocale().toString(QDateTime::currentDateTime(), QLocale::ShortFormat));
    job.FileSubject = ReportProposedName(source);
    job.Owner = source.ReportOwner();
    return job;
}

// Built from the same proposed name as the job, so mailing a report again under an unchanged
// subject uses the same path.
QString ReportMailAttachmentPath(const ReportSource &source)
{
    return QDir(ProgramPaths.TempDir).filePath(ReportProposedName(source) + QStringLiteral(".pdf"));
}

ReportOutcome PreviewReportOf(const ReportSource &source) { return PreviewReport(MakeReportJob(source)); }

ReportOutcome PrintReportOf(const ReportSource &source) { return PrintReport(MakeReportJob(source)); }

ReportOutcome ExportReportOf(const ReportSource &source, ReportFormat format)
{
    return ExportReport(MakeReportJob(source), format);
}

// Order matters: the button is disabled before the PDF is made and enabled again on both ways out.
// If the PDF is not written, no mail is started and the status returns to "-".
void MailReportOf(const ReportSource &source, const ReportMailControls &mail)
{
    // The mail client's wait keeps the window live: a second click must not
    // start a second mail meanwhile.
    const QPointer<QLabel> status = mail.MAILSTAT;
    const QPointer<QPushButton> button = mail.CreateMail;
    auto showIdle = [&] {
        if (status) status->setText(QStringLiteral("-"));
        if (button) button->setEnabled(true);
    };
    // Clears a status left from before; it also enables the button, so disabling has to follow it.
    showIdle();
    if (button) button->setEnabled(false);
    const QString attachment = ReportMailAttachmentPath(source);
    if (WriteReportPdf(MakeReportJob(source), attachment) != ReportOutcome::Written) {
        showIdle();
        return;
    }
    ReportMail message;
    message.Subject = mail.SUBJECT ? mail.SUBJECT->text() : QString();
    message.Body = mail.Memo1 ? mail.Memo1->toPlainText() : QString();
    message.RecipientAddress = mail.Addr ? mail.Addr->text() : QString();
    message.AttachmentPath = attachment;
    if (status) status->setText(QLatin1String(MailOpeningText));
    SendReportMailToClient(message);
    showIdle();
}

// Returns each button with its format, in the order of the table, so that the caller can place
// them. The clicks keep a reference to source, which must live as long as the buttons.
std::vector<std::pair<ReportFormat, QPushButton *>> MakeReportExportButtons(QWidget *parent,
                                                                            const ReportSource &source)
{
    static const std::pair<ReportFormat, const char *> formats[] = {
        {ReportFormat::Pdf, "PDF"}, {ReportFormat::Xls, "XLS"}, {ReportFormat::Rtf, "RTF"},
        {ReportFormat::Html, "HTM"}, {ReportFormat::Jpg, "JPG"}, {ReportFormat::Gif, "GIF"},
        {ReportFormat::Bmp, "BMP"}, {ReportFormat::Tiff, "TIFF"}};
    std::vector<std::pair<ReportFormat, QPushButton *>> buttons;
    for (const auto &[format, caption] : formats) {
        QPushButton *button = MakeButton(parent, QLatin1String(caption), QLatin1String(caption));
        // The button is also the context object, so the connection ends with it. The format is
        // copied into the handler because the loop variable is gone by the time of a click.
        QObject::connect(button, &QPushButton::clicked, button,
                         [&source, format = format] { ExportReportOf(source, format); });
        buttons.emplace_back(format, button);
    }
    return buttons;
}

// The page gets a parent but is put in no layout; placing it is left to the caller. The input
// fields are made before their labels because a label needs its buddy to exist.
ReportExportPageControls BuildReportExportPageOn(QWidget *parent, const QString &exportCaption,
                                                 const ReportSource &source)
{
    ReportExportPageControls p;
    p.Page = new QWidget(parent);
    auto *mail = new QGroupBox(QStringLiteral("E-Mail"), p.Page);
    auto *mailGrid = new QGridLayout(mail);
    p.Addr = MakeEdit(mail, QStringLiteral("Addr"));
    p.SUBJECT = MakeEdit(mail, QStringLiteral("SUBJECT"));
    p.Memo1 = new QPlainTextEdit(mail);
    p.Memo1->setObjectName(QStringLiteral("Memo1"));
    p.MAILSTAT = MakeLabel(mail, QStringLiteral("-"), {.Name = QStringLiteral("MAILSTAT"), .PlainText = true});
    p.CreateMail = MakeButton(mail, QStringLiteral("CreateMail"), QStringLiteral("Create &E-Mail"));
    mailGrid->addWidget(MakeLabel(mail, QStringLiteral("To:"), {.Buddy = p.Addr}), 0, 0);
    mailGrid->addWidget(p.Addr, 0, 1);
    mailGrid->addWidget(MakeLabel(mail, QStringLiteral("Subject:"), {.Buddy = p.SUBJECT}), 1, 0);
    mailGrid->addWidget(p.SUBJECT, 1, 1);
    mailGrid->addWidget(MakeLabel(mail, QStringLiteral("Message:"), {.Buddy = p.Memo1}), 2, 0, Qt::AlignTop);
    mailGrid->addWidget(p.Memo1, 2, 1);
    mailGrid->addWidget(MakeLabel(mail, QStringLiteral("Status:"), {.PlainText = true}), 3, 0);
    mailGrid->addWidget(p.MAILSTAT, 3, 1);
    mailGrid->addWidget(
        MakeLabel(mail, QStringLiteral("Click on create e-mail to send the report as a PDF attachment to recipient."),
                  {.WordWrap = true, .PlainText = true}),
        4, 0, 1, 2);
    mailGrid->addWidget(p.CreateMail, 5, 1, Qt::AlignLeft);

    auto *exports = new QGroupBox(exportCaption, p.Page);
    auto *exportRow = new QHBoxLayout(exports);
    for (const auto &[format, button] : MakeReportExportButtons(exports, source))
        exportRow->addWidget(button);
    // Taken only once the mail controls exist, since it copies their pointers. The handler keeps
    // this copy because p itself is local to the function.
    const ReportMailControls mailControls = p;
    QObject::connect(p.CreateMail, &QPushButton::clicked, p.CreateMail,
                     [&source, mailControls] { MailReportOf(source, mailControls); });

    auto *layout = new QVBoxLayout(p.Page);
    // The stretch gives spare height to the mail group, and so to the message field, while the
    // export row keeps its own height.
    layout->addWidget(mail, 1);
    layout->addWidget(exports);
    return p;
}

} // namespace pemtra::platform
