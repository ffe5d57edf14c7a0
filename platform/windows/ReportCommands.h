#pragma once
// The report actions of every report window, written once: preview, print,
// the exports and the e-mail with the PDF attached. A window gives its
// template, its fill at the moment of the action and its subject; the
// template is read anew before every output, so an edited template shows at
// the next click.

#include "platform/windows/ReportLayer.h"

#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace pemtra::platform {

// The footer line of every report.
inline constexpr char ReportFooterText[] = "Pemtra Intelligent Pump Controller for Windows - Tolvane";
// The proposed file names are this, a blank and the report's subject.
inline constexpr char ReportFileNamePrefix[] = "Pemtra PROJECT";
inline constexpr char MailOpeningText[] = "Opening email program...";
// The object every report's date and time of making goes into.
inline constexpr char ReportDateObject[] = "ReportDate";

// The project's names and information lines, as every report prints them.
struct ReportProjectTexts {
    QString ProjectName;
    QString UserName;
    QStringList InfoLines;
};

// "ProjectName", "UserName", "UserInfo" (each information line followed by a
// line break) and the footer line in each of `footers`.
void FillReportProject(ReportFill &fill, const ReportProjectTexts &project, const QStringList &footers);

// What a report window gives the actions.
class ReportSource {
public:
    // The template's file name in the program folder ("STATUSREPORT.fr3") and
    // the report's subject in file names ("Status").
    ReportSource(const char *templateName, const char *subject)
        : m_templateName(QLatin1String(templateName)), m_subject(QLatin1String(subject))
    {
    }
    virtual ~ReportSource() = default;
    // A window with more than one template chooses at each output.
    virtual QString ReportTemplateName() const { return m_templateName; }
    QString ReportSubject() const { return m_subject; }
    virtual ReportFill ReportContents() const = 0;
    virtual QWidget *ReportOwner() const = 0;

private:
    QString m_templateName;
    QString m_subject;
};

// The e-mail fields of a report window.
struct ReportMailControls {
    QLineEdit *Addr = nullptr;
    QLineEdit *SUBJECT = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *MAILSTAT = nullptr;
    QPushButton *CreateMail = nullptr;
};

// One report mail as it goes to the mail client.
struct ReportMail {
    QString Subject;
    QString Body;
    QString RecipientAddress;
    QString AttachmentPath;
};

// Hands a report mail to the user's mail client (SendMapiMail with the PDF as
// its one attachment) and gives the client's result. In a file of its own
// (ReportMailToClient.cpp) that only the program links.
int SendReportMailToClient(const ReportMail &mail);

// The template path, the fill, the proposed file name and the owner, now.
ReportJob MakeReportJob(const ReportSource &source);
// The attachment the e-mail action writes: the private temporary folder and
// the proposed file name with ".pdf".
QString ReportMailAttachmentPath(const ReportSource &source);

ReportOutcome PreviewReportOf(const ReportSource &source);
ReportOutcome PrintReportOf(const ReportSource &source);
ReportOutcome ExportReportOf(const ReportSource &source, ReportFormat format);
// Writes the PDF into the temporary folder and hands it to the mail client
// with the window's address, subject and message; MAILSTAT tells the user
// meanwhile. A PDF that cannot be written sends nothing (the layer said why).
void MailReportOf(const ReportSource &source, const ReportMailControls &mail);

// The export buttons "PDF", "XLS", "RTF", "HTM", "JPG", "GIF", "BMP", "TIFF"
// (object names as captions), each running its export of `source`.
std::vector<std::pair<ReportFormat, QPushButton *>> MakeReportExportButtons(QWidget *parent,
                                                                            const ReportSource &source);

// The "Export / E-Mail" page of a report window: the e-mail fields with
// "Create &E-Mail", and under `exportCaption` the export buttons. The buttons
// export and mail `source`, which must outlive the page.
struct ReportExportPageControls : ReportMailControls {
    QWidget *Page = nullptr;
};
ReportExportPageControls BuildReportExportPageOn(QWidget *parent, const QString &exportCaption,
                                                 const ReportSource &source);

} // namespace pemtra::platform
