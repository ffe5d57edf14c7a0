#pragma once
// The one report layer: a template from the program folder, filled by object
// name, laid out as a paged document, then previewed, printed or written in
// one of the export formats. Every failure (template, file, printer) is shown
// through the message layer naming the file and the reason; nothing is
// written when the template cannot be read.

#include "platform/windows/ReportFill.h"

#include <QString>

class QWidget;

namespace pemtra::platform {

struct ReportJob {
    QString TemplatePath;  // full path of the template file
    ReportFill Fill;
    // The proposed export file name without extension, e.g. "Pemtra PROJECT Status".
    QString FileSubject;
    QWidget *Owner = nullptr; // parent of the preview and the dialogs
};

enum class ReportFormat { Pdf, Xls, Rtf, Html, Jpg, Gif, Bmp, Tiff };

enum class ReportOutcome { Written, Cancelled, Failed };

// Shows the filled report in a print preview.
ReportOutcome PreviewReport(const ReportJob &job);
// Asks for a printer and prints the filled report.
ReportOutcome PrintReport(const ReportJob &job);
// Asks for the file through the file-dialog layer (the format's filter, the
// proposed name FileSubject + extension, replace question on) and writes it.
ReportOutcome ExportReport(const ReportJob &job, ReportFormat format);
// Writes the PDF to `path` without any dialog (the e-mail attachment).
ReportOutcome WriteReportPdf(const ReportJob &job, const QString &path);

} // namespace pemtra::platform
