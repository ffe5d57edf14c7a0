#pragma once
// The "Export / E-Mail" page of the polling windows: the e-mail fields and
// the export format buttons of a window's report.

#include "platform/windows/ReportCommands.h"

#include <QString>

class QWidget;

namespace pemtra {

// The page and its e-mail fields.
struct ReportExportPage : platform::ReportMailControls {
    QWidget *Page = nullptr;
};

// The page, with `exportCaption` over the format buttons; the buttons export
// and mail `report`, which must outlive the page.
ReportExportPage BuildReportExportPage(QWidget *parent, const QString &exportCaption,
                                       const platform::ReportSource &report);

} // namespace pemtra
