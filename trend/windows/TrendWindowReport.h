#pragma once
// What the trend window's report and small dialogs hang on its controls:
// Preview, Print1 and their menu items, the "Export / E-Mail" page, and the
// "Signal Colors" and "Sample Rate" windows for its colour and rate buttons.

#include "trend/windows/TrendDialogs.h"
#include "trend/windows/TrendRecorderWindow.h"
#include "trend/windows/TrendReport.h"

#include <QObject>

namespace pemtra {

// The report of one trend window and its two dialogs; a child of the window.
class TrendWindowReport : public QObject, public TrendReport, public TrendDialogs, public TrendColourSwatches {
public:
    explicit TrendWindowReport(TTrender &window);

    TrendReportInput TrendReportTexts() const override;
    platform::StripChart *TrendReportChart() const override;
    QWidget *ReportOwner() const override;

    // "Signal Colors" over the window's chart and swatches.
    void ShowSignalColors() override;
    // "Sample Rate", made for this use; the rate it leaves.
    uint16_t AskSampleRate() override;

    // The window's swatches SIGCOLOR1..SIGCOLOR6.
    QColor SwatchColour(int channel) const override;
    void SetSwatchColour(int channel, const QColor &colour) override;

    // The e-mail fields of the "Export / E-Mail" page.
    platform::ReportMailControls Mail;

private:
    TTrender &m_window;
};

// Attaches the report and the dialogs to `window`, for as long as it lives.
TrendWindowReport &AttachTrendReport(TTrender &window);

} // namespace pemtra
