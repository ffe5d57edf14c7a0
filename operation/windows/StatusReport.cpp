/*
 * Translates a snapshot of the status window into the named objects of the status report template.
 * Texts pass through nearly as they are, lamps become ON or OFF, and the lit terminals are
 * gathered into one line for the inputs and one for the outputs. ReportLinkText words the link
 * state for the monitor report too.
 */
#include "operation/windows/StatusReport.h"

#include "drive_model/ValueConversions.h"

namespace pemtra {

namespace {

QString StatusReportLamp(bool lit) { return lit ? QStringLiteral("ON") : QStringLiteral("OFF"); }

QString StatusReportGaugeText(const QString &display, const QString &unit)
{
    // The display text is read back as a number and given two decimals: "50.0" with the unit "Hz"
    // prints as "50.00 Hz".
    return FormatFixed(ReadLeadingNumber(display), 2) + QLatin1Char(' ') + unit;
}

} // namespace

QString ReportLinkText(bool online, bool demoRunning)
{
    // Online wins over the demo: DEMO MODE appears only when the link is down.
    if (!online && demoRunning) return QStringLiteral("DEMO MODE");
    return online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE");
}

platform::ReportFill StatusReportFill(const StatusReportInput &input)
{
    platform::ReportFill fill;
    platform::FillReportProject(fill, input.Project, {QStringLiteral("PrintFooter")});
    fill.SetText(QStringLiteral("VAL1"), StatusReportGaugeText(input.Setpoint, input.SetpointUnit));
    fill.SetText(QStringLiteral("VAL2"), StatusReportGaugeText(input.Feedback, input.FeedbackUnit));
    for (size_t i = 0; i < input.Monitors.size(); ++i)
        fill.SetText(QStringLiteral("MONVAL%1").arg(i + 1), input.Monitors[i] + QLatin1Char(' ') + input.MonitorUnits[i]);

    const std::pair<const char *, bool> lamps[] = {
        {"READY_ACTIVE", input.Ready},       {"RUN_ACTIVE", input.Run},
        {"STOP_ACTIVE", input.Stop},         {"ALARM_ACTIVE", input.Alarm},
        {"FAULT_ACTIVE", input.Fault},       {"CUSTOM1STATUS", input.Precharge},
        {"CUSTOM2STATUS", input.ThrustBearing}, {"CUSTOM3STATUS", input.Sleep}};
    for (const auto &[object, lit] : lamps) fill.SetText(QLatin1String(object), StatusReportLamp(lit));

    fill.SetText(QStringLiteral("AlarLabel"), input.AlarmDescription);
    for (size_t i = 0; i < input.Faults.size(); ++i) {
        // Fault 0 is the current one: its code goes to FaultLabel1 and its description to
        // FaultLabel1D; the oldest ends in FaultLabel5 and FaultLabel5D.
        const QString object = QStringLiteral("FaultLabel%1").arg(i + 1);
        fill.SetText(object, input.Faults[i].Code);
        fill.SetText(object + QLatin1Char('D'), input.Faults[i].Description);
    }

    // Only lit inputs are listed: S1 and S4 give "(S1) (S4) ", and no lit input gives an empty
    // text.
    QString inputs;
    for (size_t i = 0; i < input.Inputs.size(); ++i)
        if (input.Inputs[i]) inputs += QStringLiteral("(S%1) ").arg(i + 1);
    fill.SetText(QStringLiteral("DIGIN_Label"), inputs);
    QString outputs;
    if (input.M1) outputs += QStringLiteral("(M1-M2) ");
    if (input.M3) outputs += QStringLiteral("(M3-M4) ");
    fill.SetText(QStringLiteral("DIGOUT_Label"), outputs);
    fill.SetText(QStringLiteral("ONLINE_Label"), ReportLinkText(input.Online, input.DemoRunning));
    return fill;
}

} // namespace pemtra
