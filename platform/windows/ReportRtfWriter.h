#pragma once
// The report as RTF, written by us: paragraphs with bold, italic and
// underline, tables, PNG pictures, page breaks, the page size and margins,
// and the footer with the page number and page count as fields.

#include <QByteArray>

namespace pemtra::platform {

class ReportDocument;

QByteArray ReportRtf(const ReportDocument &report);

} // namespace pemtra::platform
