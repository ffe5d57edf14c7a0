/*
 * Fills the trend report from the window's texts, swatches and chart, and keeps the latest fill so
 * that a print can repeat it. ReportContents asks the derived class for the texts and the chart,
 * has TrendReportBeforePrint turn them into a fill, and stores that in m_prepared before returning
 * it. Print1Click reads the stored fill back through a small source whose contents stay fixed.
 */
#include "trend/windows/TrendReport.h"

#include "comm/CommState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/windows/StripChart.h"

namespace pemtra {

namespace {

// The lines of the report information memo; a last line break opens no line.
QStringList TrendReportInfoLines()
{
    // Just one trailing break is dropped, so "A\nB\n" gives A and B, while "A\n\n" gives A and an
    // empty line.
    QString text = ReportInfo.Text;
    if (text.isEmpty()) return {};
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    return text.split(QLatin1Char('\n'));
}

// A preparation kept for printing: the fill as it was then.
class PreparedTrendReport : public platform::ReportSource {
public:
    // Holds its own fill but only a reference to the report, so it must not outlive that report.
    PreparedTrendReport(const TrendReport &report, platform::ReportFill fill)
        : ReportSource(TrendReportTemplateName, TrendReportSubject), m_report(report), m_fill(std::move(fill))
    {
    }
    platform::ReportFill ReportContents() const override { return m_fill; }
    QWidget *ReportOwner() const override { return m_report.ReportOwner(); }

private:
    const TrendReport &m_report;
    platform::ReportFill m_fill;
};

} // namespace

QString TrendReportModeText(bool online, bool demoRunning, bool playback)
{
    // The demo text needs the link to be down: online with demo and playback both set gives
    // "Playback (ONLINE)".
    if (!online && demoRunning) return QStringLiteral("DEMO MODE");
    const QString link = online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE");
    return playback ? QStringLiteral("Playback (") + link + QLatin1Char(')') : link;
}

platform::ReportFill TrendReportBeforePrint(const TrendReportInput &input, platform::StripChart *chart)
{
    platform::ReportFill fill;
    platform::FillReportProject(fill, {ProjectInfo.ProjectName, ProjectInfo.UserName, TrendReportInfoLines()},
                                {QStringLiteral("PrintFooter")});
    // Object names carry the channel number: channel 3 fills SIGNAL3, SIG3COLOR, SIGVAL3 and
    // SCALE3.
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        const QString n = QString::number(k);
        fill.SetText(QStringLiteral("SIGNAL") + n,
                     input.Signals[i].isEmpty() ? QStringLiteral("No Signal Selected") : input.Signals[i]);
        fill.SetColour(QStringLiteral("SIG%1COLOR").arg(k), input.Colours[i]);
        fill.SetText(QStringLiteral("SIGVAL") + n, input.Values[i]);
        fill.SetText(QStringLiteral("SCALE") + n, input.Scales[i]);
    }
    // The chart as it stands now; a chart never laid out (its page not shown)
    // gets a size that reads on the page.
    QImage picture;
    if (chart) {
        if (!chart->isVisible()) chart->resize(QSize(720, 330));
        // The factor is 300 / 96 = 3.125.
        picture = chart->picture(TrendReportChartDpi / 96.0);
    }
    // The picture starts out null, so a missing chart and a failed drawing both end here.
    if (picture.isNull()) {
        fill.SetVisible(QStringLiteral("CHART01"), false);
    } else {
        fill.SetPicture(QStringLiteral("CHART01"), picture);
        fill.SetVisible(QStringLiteral("CHART01"), true);
    }
    fill.SetVisible(QStringLiteral("PlaybackFileTitle"), TrendPlaybackMode);
    fill.SetVisible(QStringLiteral("PlaybackFile"), TrendPlaybackMode);
    if (TrendPlaybackMode) fill.SetText(QStringLiteral("PlaybackFile"), input.PlaybackFile);
    fill.SetText(QStringLiteral("ONLINE_Label"),
                 TrendReportModeText(LinkState.Online, input.DemoRunning, TrendPlaybackMode));
    // The network heading and nodes stay hidden: there is no network here.
    fill.SetVisible(QStringLiteral("NetworkNodes"), false);
    return fill;
}

platform::ReportFill TrendReport::ReportContents() const
{
    // Replaces the earlier preparation even though the method is const, which is why m_prepared is
    // mutable.
    m_prepared = TrendReportBeforePrint(TrendReportTexts(), TrendReportChart());
    return *m_prepared;
}

platform::ReportOutcome TrendReport::PreviewClick() { return platform::PreviewReportOf(*this); }

platform::ReportOutcome TrendReport::Print1Click()
{
    // With nothing stored, passing the report itself makes ReportContents prepare and store a
    // fill. Later prints go through the wrapper, because passing the report again would refill it
    // from the live window.
    if (!m_prepared) return platform::PrintReportOf(*this);
    const PreparedTrendReport prepared(*this, *m_prepared);
    return platform::PrintReportOf(prepared);
}

} // namespace pemtra
