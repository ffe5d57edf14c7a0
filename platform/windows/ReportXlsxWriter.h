#pragma once
// The report as an Excel workbook (.xlsx): each table row a sheet row with
// its cells in their columns, every other paragraph in column A.

#include <QString>

namespace pemtra::platform {

class ReportDocument;

// Writes the workbook to `path`, a new file whose folder also takes the
// library's working files; false with the reason in `error`.
bool WriteReportXlsx(const ReportDocument &report, const QString &path, QString *error);

} // namespace pemtra::platform
