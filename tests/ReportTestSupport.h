#pragma once
// What the report tests share: our shipped templates in a program folder of
// the test's own, whether the report layer writes yet, and a mail client
// stand-in that records each mail with the window's status text at the time.

#include "platform/AppState.h"
#include "platform/windows/ReportCommands.h"
#include "tests/ReportMailerStandIn.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <vector>

namespace pemtra::test {

// Copies the shipped templates into `folder` (the test's program folder).
inline bool CopyShippedReportTemplates(const QString &folder)
{
    for (const char *name : {"PRMREPORT.fr3", "PRMREPORT2.fr3", "STATUSREPORT.fr3", "MONREPORT.fr3", "TRENDREPORT.fr3"}) {
        const QString target = QDir(folder).filePath(QLatin1String(name));
        QFile::remove(target);
        if (!QFile::copy(QStringLiteral(PEMTRA_RESOURCES_DIR "/") + QLatin1String(name), target)) return false;
    }
    return true;
}

// The shipped template's text.
inline QString ShippedReportTemplate(const char *name)
{
    QFile file(QStringLiteral(PEMTRA_RESOURCES_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// False while the report layer is the placeholder that writes nothing.
inline bool ReportLayerWrites()
{
    QTemporaryDir folder;
    const QString templatePath = folder.filePath(QStringLiteral("probe.fr3"));
    QFile probe(templatePath);
    if (!probe.open(QIODevice::WriteOnly)) return false;
    probe.write("<?xml version=\"1.0\"?><report><body><p name=\"X\">x</p></body><footer><p>[Page#]</p></footer></report>");
    probe.close();
    platform::ReportJob job;
    job.TemplatePath = templatePath;
    return platform::WriteReportPdf(job, folder.filePath(QStringLiteral("probe.pdf"))) ==
           platform::ReportOutcome::Written;
}

struct RecordedReportMail {
    platform::ReportMail Mail;
    QString StatusWhileSending;
    bool AttachmentThere = false;
};

// Takes the mails instead of the mail client for its lifetime.
class RecordingReportMailer : public platform::ReportMailer {
public:
    explicit RecordingReportMailer(QLabel *status) : m_status(status) { platform::SetReportMailer(this); }
    ~RecordingReportMailer() override { platform::SetReportMailer(nullptr); }
    RecordingReportMailer(const RecordingReportMailer &) = delete;
    RecordingReportMailer &operator=(const RecordingReportMailer &) = delete;

    int SendReportMail(const platform::ReportMail &mail) override
    {
        sent.push_back({mail, m_status ? m_status->text() : QString(), QFile::exists(mail.AttachmentPath)});
        return 0;
    }

    std::vector<RecordedReportMail> sent;

private:
    QPointer<QLabel> m_status;
};

} // namespace pemtra::test
