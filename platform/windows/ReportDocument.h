#pragma once
// A filled report laid out in pages: the template's body as one paged
// QTextDocument, the footer painted at the foot of each page. Every output
// (preview, print, PDF, the exports) is made from one of these, so they agree.
// Lengths are 96-dpi pixels, the resolution the layout and the images use.

#include "platform/windows/ReportLayer.h"
#include "platform/windows/ReportTemplate.h"

#include <QImage>
#include <QMarginsF>
#include <QSizeF>
#include <QString>
#include <QTextDocument>
#include <memory>
#include <utility>
#include <vector>

class QPagedPaintDevice;
class QPainter;

namespace pemtra::platform {

class ReportDocument {
public:
    // Reads the job's template and fills it; nullptr with the reason in
    // `error` (when given) when the template cannot be read.
    static std::unique_ptr<ReportDocument> Build(const ReportJob &job, QString *error);

    int PageCount() const;
    QSizeF PageSizeMm() const { return m_template.PageSizeMm; }
    QSizeF PageSize() const { return m_pageSize; }
    QMarginsF Margins() const { return m_margins; }
    QSizeF BodySize() const { return m_bodySize; }

    // The body's flow; its pages are BodySize() high.
    const QTextDocument &Body() const { return m_body; }
    // The filled footer with "[Page#]" and "[TotalPages#]" still in it.
    const QString &FooterHtml() const { return m_footerHtml; }
    // The footer of page `page` (from 0) with its numbers set.
    QString FooterHtml(int page) const;
    // The filled pictures by the resource name the body's `img` elements use.
    const std::vector<std::pair<QString, QImage>> &Pictures() const { return m_pictures; }

    // Paints page `page` (from 0), the painter's unit being one 96-dpi pixel.
    void PaintPage(QPainter &painter, int page) const;
    // Paints every page onto a printer or PDF writer set to the report's page
    // with no margins of its own; false when painting could not begin.
    bool PaintPages(QPagedPaintDevice &device) const;
    // All pages one below the other on white, at 96 dpi.
    QImage AllPagesImage() const;
    // One page on white at 96 dpi.
    QImage PageImage(int page) const;

    // The body as HTML, its pictures written into it as PNG data.
    QString Html() const;
    // Each page's text with its footer, pages separated by a form feed; the
    // cells of a table row are separated by tabs.
    QString PlainText() const;

private:
    ReportDocument() = default;

    ReportTemplate m_template;
    QTextDocument m_body;
    QString m_footerHtml;
    std::vector<std::pair<QString, QImage>> m_pictures;
    QSizeF m_pageSize;
    QMarginsF m_margins;
    QSizeF m_bodySize;
};

// A document for a piece of the report's HTML with the layout's settings.
void SetUpReportTextDocument(QTextDocument &document, const QString &html);

// `text` as an output of `format` may hold it. Every format: control
// characters other than tab and the line ends, unpaired surrogates and
// noncharacters are dropped (a fill text may carry them from anywhere: a
// project name, a file). Xls: a literal "_xHHHH_" is escaped, as a workbook
// reads that as the code of a character. The drawn outputs (preview, print,
// PDF, images) take the rule of Pdf; the report's body is filled by it.
QString ReportFormatText(const QString &text, ReportFormat format);

} // namespace pemtra::platform
