#pragma once
// The trend report: project, user and information text, the chart as a
// picture and the six signals with colour, name, value and scaling, on
// "TRENDREPORT.fr3". The fill takes the chart and the window's texts at the
// moment of a preparation; the link, the playback and the project come from
// their records.

#include "platform/windows/ReportCommands.h"
#include "trend/TrendState.h"

#include <QColor>
#include <QString>
#include <optional>

namespace pemtra {

namespace platform {
class StripChart;
}

inline constexpr char TrendReportTemplateName[] = "TRENDREPORT.fr3";
inline constexpr char TrendReportSubject[] = "Trend";
// The chart is drawn for the page at this resolution, finer than the screen's
// 96 dpi, so that printed traces and labels stay sharp.
inline constexpr double TrendReportChartDpi = 300.0;

// The window's texts and swatches at the moment of the preparation, per
// channel 1..6 (index 0 unused).
struct TrendReportInput {
    TrendChannels<QString> Signals;  // Signal1..Signal6
    TrendChannels<QColor> Colours;   // SIGCOLOR1..SIGCOLOR6
    TrendChannels<QString> Values;   // S1C..S6C
    TrendChannels<QString> Scales;   // SIG1SCALE..SIG6SCALE
    QString PlaybackFile;            // the trend file being played back
    bool DemoRunning = false;
};

// "Playback (ONLINE)" or "Playback (OFFLINE)" while a file is played back,
// except that the offline demo reads "DEMO MODE"; else "ONLINE" or "OFFLINE".
QString TrendReportModeText(bool online, bool demoRunning, bool playback);

// Every object of the report. Without a chart, or one that gives no picture,
// the picture is hidden.
platform::ReportFill TrendReportBeforePrint(const TrendReportInput &input, platform::StripChart *chart);

// The report's actions for a trend window. Each preview, export and e-mail
// prepares the report anew; Print prints the last preparation, and prepares
// first when nothing was prepared yet.
class TrendReport : public platform::ReportSource {
public:
    TrendReport() : ReportSource(TrendReportTemplateName, TrendReportSubject) {}

    virtual TrendReportInput TrendReportTexts() const = 0;
    virtual platform::StripChart *TrendReportChart() const = 0;

    platform::ReportFill ReportContents() const override;

    platform::ReportOutcome PreviewClick();
    platform::ReportOutcome Print1Click();
    bool ReportPrepared() const { return m_prepared.has_value(); }

private:
    mutable std::optional<platform::ReportFill> m_prepared;
};

} // namespace pemtra
