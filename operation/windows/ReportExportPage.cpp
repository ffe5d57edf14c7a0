/*
 * Builds the export page through the platform's builder and repacks the result: the mail fields
 * are copied as the shared base part, the page pointer by itself.
 */
#include "operation/windows/ReportExportPage.h"

namespace pemtra {

ReportExportPage BuildReportExportPage(QWidget *parent, const QString &exportCaption,
                                       const platform::ReportSource &report)
{
    const platform::ReportExportPageControls built = platform::BuildReportExportPageOn(parent, exportCaption, report);
    ReportExportPage page;
    static_cast<platform::ReportMailControls &>(page) = built;
    page.Page = built.Page;
    return page;
}

} // namespace pemtra
