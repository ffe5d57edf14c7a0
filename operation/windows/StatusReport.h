#pragma once
// The status report: what the status and fault window shows, on
// "STATUSREPORT.fr3".

#include "platform/windows/ReportCommands.h"

#include <QString>
#include <QStringList>
#include <array>

namespace pemtra {

inline constexpr char StatusReportTemplateName[] = "STATUSREPORT.fr3";
inline constexpr char StatusReportSubject[] = "Status";

// A short code and its description, as the fault labels show them.
struct StatusReportFault {
    QString Code;
    QString Description;
};

// The window's texts and lamps at the moment of the output.
struct StatusReportInput {
    platform::ReportProjectTexts Project;
    // The seven-segment displays' texts and the gauges' unit texts.
    QString Setpoint;
    QString SetpointUnit;
    QString Feedback;
    QString FeedbackUnit;
    // Output frequency, current and voltage with their unit labels.
    std::array<QString, 3> Monitors;
    std::array<QString, 3> MonitorUnits;
    bool Ready = false;
    bool Run = false;
    bool Stop = false;
    bool Alarm = false;
    bool Fault = false;
    bool Precharge = false;
    bool ThrustBearing = false;
    bool Sleep = false;
    QString AlarmDescription;
    // The current fault, then the last four.
    std::array<StatusReportFault, 5> Faults;
    std::array<bool, 7> Inputs{};  // S1..S7
    bool M1 = false;
    bool M3 = false;
    bool Online = false;
    bool DemoRunning = false;
};

// "DEMO MODE" offline with the demo running, else "ONLINE" or "OFFLINE".
QString ReportLinkText(bool online, bool demoRunning);

platform::ReportFill StatusReportFill(const StatusReportInput &input);

} // namespace pemtra
