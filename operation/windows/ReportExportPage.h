#pragma once
// The "Export / E-Mail" page of the polling windows: the e-mail fields and
// the export format buttons of a window's report.

#include "platform/windows/ReportCommands.h"

#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWidget;

namespace pemtra {

struct ReportExportPage {
    QWidget *Page = nullptr;
    QLineEdit *Addr = nullptr;
    QLineEdit *SUBJECT = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QLabel *MAILSTAT = nullptr;
    QPushButton *CreateMail = nullptr;

    platform::ReportMailControls MailControls() const { return {Addr, SUBJECT, Memo1, MAILSTAT, CreateMail}; }
};

// The page, with `exportCaption` over the format buttons; the buttons export
// and mail `report`, which must outlive the page.
ReportExportPage BuildReportExportPage(QWidget *parent, const QString &exportCaption,
                                       const platform::ReportSource &report);

} // namespace pemtra
