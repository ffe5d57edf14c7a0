#include "platform/windows/ReportLayer.h"

// Placeholder until the layer lands: every output fails quietly.
namespace pemtra::platform {

ReportOutcome PreviewReport(const ReportJob &) { return ReportOutcome::Failed; }
ReportOutcome PrintReport(const ReportJob &) { return ReportOutcome::Failed; }
ReportOutcome ExportReport(const ReportJob &, ReportFormat) { return ReportOutcome::Failed; }
ReportOutcome WriteReportPdf(const ReportJob &, const QString &) { return ReportOutcome::Failed; }

} // namespace pemtra::platform
