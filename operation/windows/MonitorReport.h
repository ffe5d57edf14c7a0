#pragma once
// The monitor report: the monitor panel's four signals, the PI tuner and its
// chart, on "MONREPORT.fr3".

#include "platform/windows/ReportCommands.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <array>

namespace pemtra {

inline constexpr char MonitorReportTemplateName[] = "MONREPORT.fr3";
inline constexpr char MonitorReportSubject[] = "Monitor";

// The panel's texts at the moment of the output.
struct MonitorReportInput {
    platform::ReportProjectTexts Project;
    std::array<QString, 4> Signals;  // the signal lists' texts
    std::array<QString, 4> Values;   // the displays' texts
    std::array<QString, 4> Units;    // the displays' units texts, a leading blank included
    std::array<QString, 3> PidSignals;  // feedback, input, output
    QString Gain;
    QString IntegralTime;
    QImage Chart;  // the PI chart; none hides the picture
    bool Online = false;
    bool DemoRunning = false;
};

platform::ReportFill MonitorReportFill(const MonitorReportInput &input);

} // namespace pemtra
