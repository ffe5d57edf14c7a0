/*
 * Turns the monitor panel's texts into named text, picture and visibility entries of a report
 * fill, one object name for each place on the template.
 */
#include "operation/windows/MonitorReport.h"

#include "operation/windows/StatusReport.h"

namespace pemtra {

platform::ReportFill MonitorReportFill(const MonitorReportInput &input)
{
    platform::ReportFill fill;
    platform::FillReportProject(fill, input.Project, {QStringLiteral("PrintFooter")});
    for (size_t i = 0; i < input.Signals.size(); ++i) {
        // The template's objects count from 1, so Signals[0], Values[0] and Units[0] fill SIGNAL1
        // and VAL1.
        const QString n = QString::number(i + 1);
        fill.SetText(QStringLiteral("SIGNAL") + n, input.Signals[i]);
        fill.SetText(QStringLiteral("VAL") + n, input.Values[i] + QLatin1Char(' ') + input.Units[i]);
        fill.SetText(QStringLiteral("NODE") + n, QStringLiteral("<No Network>"));
    }
    for (size_t i = 0; i < input.PidSignals.size(); ++i)
        fill.SetText(QStringLiteral("PIDSIG%1").arg(i + 1), input.PidSignals[i]);
    fill.SetText(QStringLiteral("PIDVAL1"), input.Gain);
    fill.SetText(QStringLiteral("PIDVAL2"), input.IntegralTime + QStringLiteral("s."));
    // The picture's visibility is set in both cases; a null chart image hides CHART01 and sets no
    // picture.
    if (input.Chart.isNull()) {
        fill.SetVisible(QStringLiteral("CHART01"), false);
    } else {
        fill.SetPicture(QStringLiteral("CHART01"), input.Chart);
        fill.SetVisible(QStringLiteral("CHART01"), true);
    }
    fill.SetText(QStringLiteral("ONLINE_Label"), ReportLinkText(input.Online, input.DemoRunning));
    return fill;
}

} // namespace pemtra
