#pragma once
// The parameter report: the overview's rows on "PRMREPORT.fr3", or on
// "PRMREPORT2.fr3" with a page drawing the drive network when the program
// view or the modified view prints a networked pump mode.

#include "param_edit/ParamEditState.h"
#include "platform/windows/ReportCommands.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace pemtra {

inline constexpr char ParameterReportTemplateName[] = "PRMREPORT.fr3";
inline constexpr char NetworkReportTemplateName[] = "PRMREPORT2.fr3";
inline constexpr char ParameterReportSubject[] = "Parameters";

// Everything the report shows, as it stands when an output starts.
struct ParameterReportInput {
    int32_t OverviewMode = 0;
    // P1-01 (the pump mode) and P9-25 (the networked drives) in the active column.
    double PumpMode = 0;
    double NetworkDrives = 0;
    // The overview's labels DRVT, DRVSOFT, DRVT2, DRVSOFT2.
    QString DriveType;
    QString Software;
    QString DriveType2;
    QString Software2;
    platform::ReportProjectTexts Project;
    std::vector<OverviewReportRow> Rows;
};

// The input from the overview's last fill, its labels and the records now.
ParameterReportInput CurrentParameterReportInput();

// "PRMREPORT2.fr3" for the program and modified views (modes 0 and 5) with
// P1-01 at 3 or more, else "PRMREPORT.fr3".
QString ParameterReportTemplate(int32_t overviewMode, double pumpMode);

// The title of the report by overview mode; empty for a mode that leaves the
// template's title as it is.
QString ParameterReportTitle(int32_t overviewMode);

platform::ReportFill ParameterReportFill(const ParameterReportInput &input);

} // namespace pemtra
