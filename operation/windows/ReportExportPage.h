#pragma once
// The "Export / E-Mail" page of the polling windows: the e-mail fields and
// the export format buttons of a window's report. The report itself is not
// in service yet, so the page shows its controls disabled.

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
};

// The page, with `exportCaption` over the format buttons.
ReportExportPage BuildReportExportPage(QWidget *parent, const QString &exportCaption);

} // namespace pemtra
