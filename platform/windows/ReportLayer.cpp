/*
 * Carries out the report actions: preview, print, export to a chosen file, PDF to a given path,
 * and plain text. Each action builds a ReportDocument from the job, and a template that cannot be
 * read ends it after a warning. Preview and print paint the document on a QPrinter; file outputs
 * are first made as bytes in memory and then saved in one step. Errors are shown to the user here,
 * so callers get just the outcome.
 */
#include "platform/windows/ReportLayer.h"

#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "platform/windows/ReportDocument.h"
#include "platform/windows/ReportImageWriter.h"
#include "platform/windows/ReportPlainText.h"
#include "platform/windows/ReportRtfWriter.h"
#include "platform/windows/ReportXlsxWriter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageLayout>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QTemporaryDir>

namespace pemtra::platform {

namespace {

struct ReportExportKind {
    ReportFormat format;
    const char *filter; // as the file-dialog layer takes it
    // Serves as the file ending and, for pictures, as the format name given to ReportImageBytes,
    // so a change here also changes which writer is chosen.
    const char *suffix;
};

constexpr ReportExportKind ReportExportKinds[] = {
    {ReportFormat::Pdf, "Adobe PDF Files (*.pdf)|*.pdf|", "pdf"},
    {ReportFormat::Xls, "Excel Workbook (*.xlsx)|*.xlsx|", "xlsx"},
    {ReportFormat::Rtf, "Rich Text Format (*.rtf)|*.rtf|", "rtf"},
    {ReportFormat::Html, "HTML File (*.html)|*.html|", "html"},
    {ReportFormat::Jpg, "JPEG Image (*.jpg)|*.jpg|", "jpg"},
    {ReportFormat::Gif, "GIF Image (*.gif)|*.gif|", "gif"},
    {ReportFormat::Bmp, "Bitmap Image (*.bmp)|*.bmp|", "bmp"},
    {ReportFormat::Tiff, "TIFF Image (*.tif)|*.tif|", "tif"},
};

const ReportExportKind &ReportExportKindOf(ReportFormat format)
{
    for (const ReportExportKind &kind : ReportExportKinds)
        if (kind.format == format)
            return kind;
    // A format that is not in the table is treated as PDF, the first entry.
    return ReportExportKinds[0];
}

// Returns null after showing the reason, so callers need no message of their own.
std::unique_ptr<ReportDocument> LoadReportDocument(const ReportJob &job)
{
    QString reason;
    auto report = ReportDocument::Build(job, &reason);
    if (!report)
        showWarning(QStringLiteral("The report template %1 cannot be read:\r%2")
                        .arg(QDir::toNativeSeparators(job.TemplatePath), reason));
    return report;
}

void ShowReportWriteError(const QString &path, const QString &reason)
{
    showMessage(MessageIcon::Error,
                QStringLiteral("The report could not be written to %1:\r%2").arg(QDir::toNativeSeparators(path), reason));
}

QPageLayout ReportPageLayout(const ReportDocument &report)
{
    const QSizeF size = report.PageSizeMm();
    // QPageSize is given upright and the orientation turns it: 297 by 210 mm becomes 210 by 297
    // with Landscape. The margins are zero because PaintPage adds the report's own.
    if (size.width() > size.height())
        return QPageLayout(QPageSize(size.transposed(), QPageSize::Millimeter), QPageLayout::Landscape, QMarginsF());
    return QPageLayout(QPageSize(size, QPageSize::Millimeter), QPageLayout::Portrait, QMarginsF());
}

// The template fixes the page; the pages are painted from the paper's corner.
void SetReportPage(QPrinter &printer, const ReportDocument &report)
{
    printer.setFullPage(true);
    printer.setPageLayout(ReportPageLayout(report));
}

// The job's report and a printer set to its page, for the preview and the print.
struct ReportOnPrinter {
    explicit ReportOnPrinter(const ReportJob &job) : report(LoadReportDocument(job))
    {
        // Without a report the printer is left unset, so users of this struct must test `report`
        // first.
        if (!report)
            return;
        SetReportPage(printer, *report);
        printer.setDocName(job.FileSubject);
    }

    std::unique_ptr<ReportDocument> report;
    // Works at the printer's own resolution; PaintPages scales the 96-dpi layout up to it.
    QPrinter printer{QPrinter::HighResolution};
};

QByteArray ReportPdfBytes(const ReportDocument &report, const QString &title, QString *error)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // The same resolution as the layout, so PaintPages scales by 1.
    writer.setResolution(96);
    writer.setPageLayout(ReportPageLayout(report));
    writer.setTitle(ReportFormatText(title, ReportFormat::Pdf));
    // PaintPages also ends the painter, which completes the PDF in `bytes` before it is returned.
    if (!report.PaintPages(writer)) {
        *error = QStringLiteral("the PDF could not be made");
        return {};
    }
    return bytes;
}

QByteArray ReportXlsxBytes(const ReportDocument &report, QString *error)
{
    // The library writes only to a named file: it is made in the private
    // temporary folder, then saved like every other output.
    QTemporaryDir folder(ProgramPaths.TempDir + QStringLiteral("/report-XXXXXX"));
    if (!folder.isValid()) {
        *error = folder.errorString();
        return {};
    }
    // The folder and this file are deleted when `folder` goes out of scope, so the bytes are read
    // before the function returns.
    const QString path = folder.filePath(QStringLiteral("report.xlsx"));
    if (!WriteReportXlsx(report, path, error))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return {};
    }
    return file.readAll();
}

// The program's text files end their lines with CR LF.
QByteArray WithReportLineEnds(QByteArray text)
{
    // Existing pairs are reduced to LF first, or they would end up as CR CR LF. "a\r\nb\n" becomes
    // "a\r\nb\r\n".
    text.replace("\r\n", "\n");
    return text.replace("\n", "\r\n");
}

// Makes the complete output in memory. An empty result means failure, which is how WriteReportFile
// reads it.
QByteArray ReportBytes(const ReportDocument &report, ReportFormat format, const QString &title, QString *error)
{
    switch (format) {
    case ReportFormat::Pdf:
        return ReportPdfBytes(report, title, error);
    case ReportFormat::Xls:
        return ReportXlsxBytes(report, error);
    case ReportFormat::Rtf:
        return WithReportLineEnds(ReportRtf(report));
    case ReportFormat::Html:
        // The finished HTML is cleaned once more as text before it is encoded.
        return WithReportLineEnds(ReportFormatText(report.Html(), ReportFormat::Html).toUtf8());
    case ReportFormat::Jpg:
    case ReportFormat::Gif:
    case ReportFormat::Bmp:
    case ReportFormat::Tiff:
        // The picture formats share the call below the switch, which puts the pages into one tall
        // image.
        break;
    }
    return ReportImageBytes(report.AllPagesImage(), ReportExportKindOf(format).suffix, error);
}

ReportOutcome WriteReportFile(const ReportDocument &report, ReportFormat format, const QString &path,
                              const QString &title)
{
    // Only a file is ever replaced: never a folder or a device.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile()) {
        ShowReportWriteError(path, QStringLiteral("it is not a file"));
        return ReportOutcome::Failed;
    }
    QString reason;
    // Made before the target is opened, so a failed conversion leaves an existing file as it was.
    const QByteArray bytes = ReportBytes(report, format, title, &reason);
    if (bytes.isEmpty()) {
        ShowReportWriteError(path, reason);
        return ReportOutcome::Failed;
    }
    // QSaveFile writes to a temporary file and puts it in place at commit, so a write that fails
    // halfway does not damage the old file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowReportWriteError(path, file.errorString());
        return ReportOutcome::Failed;
    }
    return ReportOutcome::Written;
}

} // namespace

ReportOutcome PreviewReport(const ReportJob &job)
{
    ReportOnPrinter target(job);
    if (!target.report)
        return ReportOutcome::Failed;
    QPrintPreviewDialog dialog(&target.printer, job.Owner);
    // The dialog asks for painting whenever it needs the pages, so the report and the printer in
    // `target` must outlive it; they do, as `target` is declared first.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [&target](QPrinter *printer) { target.report->PaintPages(*printer); });
    dialog.exec();
    // Closing the preview counts as success, whether or not the user printed from it.
    return ReportOutcome::Written;
}

ReportOutcome PrintReport(const ReportJob &job)
{
    ReportOnPrinter target(job);
    if (!target.report)
        return ReportOutcome::Failed;
    QPrintDialog dialog(&target.printer, job.Owner);
    if (dialog.exec() != QDialog::Accepted)
        return ReportOutcome::Cancelled;
    // The dialog may have set another paper or margins.
    SetReportPage(target.printer, *target.report);
    if (!target.report->PaintPages(target.printer)) {
        const QPrinter &printer = target.printer;
        // When the output goes to a PDF file, the message names that file, otherwise the printer.
        const QString name =
            printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : printer.printerName();
        showMessage(MessageIcon::Error,
                    QStringLiteral("The report could not be printed on %1:\rthe printer did not accept it")
                        .arg(QDir::toNativeSeparators(name)));
        return ReportOutcome::Failed;
    }
    return ReportOutcome::Written;
}

ReportOutcome ExportReport(const ReportJob &job, ReportFormat format)
{
    // Built before the file dialog opens, so an unreadable template is reported before the user
    // has chosen a name.
    const auto report = LoadReportDocument(job);
    if (!report)
        return ReportOutcome::Failed;
    const ReportExportKind &kind = ReportExportKindOf(format);
    const QString suffix = QString::fromLatin1(kind.suffix);
    FileDialogRequest request;
    request.mode = FileDialogMode::Save;
    request.filter = qtFileFilter(QString::fromLatin1(kind.filter));
    request.fileName = job.FileSubject + QLatin1Char('.') + suffix;
    request.defaultSuffix = suffix;
    QString path = askFileName(request);
    if (path.isEmpty())
        return ReportOutcome::Cancelled;
    // Added before the question about replacing, so that it is asked about the name really
    // written. "Pumps" becomes "Pumps.pdf", while a name with another ending is kept.
    if (QFileInfo(path).suffix().isEmpty())
        path += QLatin1Char('.') + suffix;
    // The dialog asks no replace question of its own: this one goes through
    // the message layer like every other box.
    if (QFileInfo::exists(path) &&
        showMessage(MessageIcon::Warning, path + QStringLiteral(" already exists!\rDo you want to replace it?"),
                    ButtonYes | ButtonNo) != ModalResult::Yes)
        return ReportOutcome::Cancelled;
    return WriteReportFile(*report, format, path, job.FileSubject);
}

// Asks nothing: an existing file at `path` is replaced without a question.
ReportOutcome WriteReportPdf(const ReportJob &job, const QString &path)
{
    const auto report = LoadReportDocument(job);
    if (!report)
        return ReportOutcome::Failed;
    return WriteReportFile(*report, ReportFormat::Pdf, path, job.FileSubject);
}

QString ReportPlainText(const ReportJob &job)
{
    const auto report = LoadReportDocument(job);
    // A null string follows an unreadable template, after the warning has been shown.
    return report ? report->PlainText() : QString();
}

} // namespace pemtra::platform
