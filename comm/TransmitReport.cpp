/*
 * Collects the parameters a transmit did not write and shows them in one warning when the
 * outermost TransmitReportScope ends. Nested scopes only move g_scopeDepth, so their entries join
 * the same report. The report stays readable through LastTransmitReport until the next outermost
 * scope clears it.
 */
#include "comm/TransmitReport.h"

#include "platform/MessageLayer.h"

namespace pemtra {

namespace {

TransmitReportRecord g_report;
int g_scopeDepth = 0;

QString ReasonText(NotWrittenReason reason)
{
    switch (reason) {
    case NotWrittenReason::Refused: return QStringLiteral("refused by the Pemtra");
    case NotWrittenReason::NotEntered: return QStringLiteral("not entered by the Pemtra");
    case NotWrittenReason::Skipped: return QStringLiteral("skipped");
    }
    // Reached only with a value outside the enum; the line then shows empty brackets.
    return {};
}

} // namespace

const TransmitReportRecord &LastTransmitReport() { return g_report; }

TransmitReportScope::TransmitReportScope()
{
    if (g_scopeDepth++ == 0) g_report = {};
}

TransmitReportScope::~TransmitReportScope()
{
    // With two scopes open, the inner one lowers the depth to 1 and returns; the outer one reaches
    // 0 and reports, unless nothing was noted.
    if (--g_scopeDepth > 0 || g_report.NotWritten.empty()) return;
    platform::showMessage(platform::MessageIcon::Warning, NotWrittenMessage(g_report), platform::ButtonOk);
}

void NoteParameterNotWritten(int index, const ParameterDef &def, NotWrittenReason reason)
{
    g_report.NotWritten.push_back({index, def.NumberText(), def.Name, reason});
}

QString NotWrittenMessage(const TransmitReportRecord &report, int maxLines)
{
    QString text = QStringLiteral("These parameter values were not written to the Pemtra:");
    const int count = static_cast<int>(report.NotWritten.size());
    for (int i = 0; i < count && i < maxLines; ++i) {
        const NotWrittenParameter &p = report.NotWritten[static_cast<size_t>(i)];
        text += QLatin1Char('\r') + p.NumberText + QLatin1Char(' ') + p.Name + QStringLiteral(" (") +
                ReasonText(p.Reason) + QLatin1Char(')');
    }
    // With 25 entries and maxLines 20 the loop lists 20 and this adds "and 5 more."
    if (count > maxLines) text += QStringLiteral("\rand %1 more.").arg(count - maxLines);
    return text;
}

} // namespace pemtra
