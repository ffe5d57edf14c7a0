/*
 * Turns the state of the last overview fill into what a report needs: which template to load, its
 * title, and a fill of texts, pictures, visibilities and band rows. CurrentParameterReportInput
 * takes a snapshot of the global records, and the other public functions work only from their
 * arguments, so the same input gives the same template name and title. The pump mode decides
 * whether the drive network is filled in, and the overview mode decides the title and whether the
 * second drive's columns show.
 */
#include "param_edit/windows/ParameterReport.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/ValueConversions.h"
#include "param_edit/ParameterOverviewModel.h"

#include <QImage>

namespace pemtra {

namespace {

// Highest node number the fill addresses in the drawing: pictures NETWORK_SYSTEM2 to
// NETWORK_SYSTEM8 and labels NODE1 to NODE8.
constexpr int kLastNetworkNode = 8;

// Looks the parameter up by its number and reads the column of the current control mode, 0 to 3.
// An unknown number or a column outside that range gives 0, which for the pump mode means no
// network.
double ActiveColumnValue(const char *number)
{
    const int32_t index = FindParameterIndex(QLatin1String(number));
    if (index < 1 || index > ParameterTable.Count) return 0;
    const int column = DriveSelection.ControlMode;
    if (column < 0 || column > 3) return 0;
    return ParameterTable[index].Values[static_cast<size_t>(column)];
}

// Rounds before comparing, with ties going to the even number: 2.5 becomes 2 and is not networked,
// 2.6 becomes 3 and is.
bool NetworkedPumpMode(double pumpMode) { return RoundHalfEven(pumpMode) >= 3; }

// A picture of the drawing, or hidden when it cannot be loaded.
void SetNetworkPicture(platform::ReportFill &fill, const QString &object, const char *resource)
{
    const QImage picture{QString::fromLatin1(resource)};
    if (picture.isNull()) {
        fill.SetVisible(object, false);
        return;
    }
    fill.SetPicture(object, picture);
    fill.SetVisible(object, true);
}

// The drive network: a link picture between neighbouring nodes, the last one
// ending the bus, and the nodes' labels up to the number of drives.
void FillNetworkDrawing(platform::ReportFill &fill, int32_t drives)
{
    const auto system = [](int n) { return QStringLiteral("NETWORK_SYSTEM%1").arg(n); };
    const auto node = [](int n) { return QStringLiteral("NODE%1").arg(n); };
    // A single drive has no links, so everything from node 2 on is hidden and NODE1 stays as the
    // template has it. A count below 1 changes nothing in the drawing.
    if (drives == 1) {
        for (int n = 2; n <= kLastNetworkNode; ++n) {
            fill.SetVisible(system(n), false);
            fill.SetVisible(node(n), false);
        }
        return;
    }
    if (drives < 2) return;
    // With 3 drives, picture 2 is the middle piece, picture 3 the end piece, 4 to 8 are hidden,
    // and labels NODE1 to NODE3 show.
    for (int n = 2; n <= kLastNetworkNode; ++n) {
        if (n < drives)
            SetNetworkPicture(fill, system(n), ":/reports/NETWORK_MIDDLE.png");
        else if (n == drives)
            SetNetworkPicture(fill, system(n), ":/reports/NETWORK_END.png");
        else
            fill.SetVisible(system(n), false);
    }
    for (int n = 1; n <= kLastNetworkNode; ++n) fill.SetVisible(node(n), n <= drives);
}

} // namespace

ParameterReportInput CurrentParameterReportInput()
{
    // Labels, project texts and rows are copied into the input, so a later refill of the overview
    // does not change a report already being made from it.
    ParameterReportInput input;
    input.OverviewMode = ParameterViewState.OverviewMode;
    input.PumpMode = ActiveColumnValue("P1-01");
    input.NetworkDrives = ActiveColumnValue("P9-25");
    const OverviewLabels &labels = OverviewModel().labels();
    input.DriveType = labels.DRVT;
    input.Software = labels.DRVSOFT;
    input.DriveType2 = labels.DRVT2;
    input.Software2 = labels.DRVSOFT2;
    input.Project = {ProjectInfo.ProjectName, ProjectInfo.UserName, ProjectInfoLines()};
    input.Rows = OverviewReportRows.Rows;
    return input;
}

QString ParameterReportTemplate(int32_t overviewMode, double pumpMode)
{
    const bool networkView = overviewMode == 0 || overviewMode == 5;
    return QLatin1String(networkView && NetworkedPumpMode(pumpMode) ? NetworkReportTemplateName
                                                                    : ParameterReportTemplateName);
}

QString ParameterReportTitle(int32_t overviewMode)
{
    switch (overviewMode) {
    // Mode 9 shares the title of mode 0 but not its network template, which
    // ParameterReportTemplate keeps for modes 0 and 5.
    case 0:
    case 9: return QStringLiteral("Parameter Settings (Program)");
    case 1: return QStringLiteral("Parameters Settings (Drive)");
    case 2: return QStringLiteral("Parameters Comparison");
    case 5: return QStringLiteral("Modified Parameters");
    default: return QString();
    }
}

platform::ReportFill ParameterReportFill(const ParameterReportInput &input)
{
    platform::ReportFill fill;
    // Depends on the pump mode alone, so a comparison with P1-01 at 3 also gets these entries
    // although its template is the plain one.
    if (NetworkedPumpMode(input.PumpMode)) {
        const int32_t drives = ReportNetworkDriveCount(input.NetworkDrives);
        fill.SetText(QStringLiteral("P925MEMO"), QString::number(drives));
        FillNetworkDrawing(fill, drives);
    }

    // Must come before the UserInfo line below, which reads that text back from the fill to extend
    // it.
    platform::FillReportProject(
        fill, input.Project,
        {QStringLiteral("PRINTFOOTER"), QStringLiteral("PRINTFOOTER2"), QStringLiteral("PRINTFOOTER3")});
    // The parameter report ends its information with an empty line.
    fill.SetText(QStringLiteral("UserInfo"), *fill.Text(QStringLiteral("UserInfo")) + QLatin1Char('\n'));

    // A mode without a title, such as 3, also skips the drive labels and the comparison switches,
    // so those objects keep the template's state.
    const QString title = ParameterReportTitle(input.OverviewMode);
    if (!title.isEmpty()) {
        fill.SetText(QStringLiteral("ReportTitle"), title);
        fill.SetText(QStringLiteral("ModelNumber"), input.DriveType);
        fill.SetText(QStringLiteral("SoftwareVersion"), input.Software);
        const bool comparison = input.OverviewMode == 2;
        // Set in both directions: mode 2 shows these nine objects, the other titled modes hide
        // them.
        for (const char *object : {"DRIVECOMPARELABEL", "ModelNumber2Label", "SoftwareVersion2Label", "Value2Label",
                                   "Value2Field", "Info2Label", "Info2Field", "ModelNumber2", "SoftwareVersion2"})
            fill.SetVisible(QLatin1String(object), comparison);
        if (comparison) {
            fill.SetText(QStringLiteral("ModelNumber2"), input.DriveType2);
            fill.SetText(QStringLiteral("SoftwareVersion2"), input.Software2);
        }
    }

    // Group header rows carry "<b>" and "<u>" in their title.
    fill.SetBandFields({QStringLiteral("title"), QStringLiteral("value"), QStringLiteral("value2"),
                        QStringLiteral("units"), QStringLiteral("info"), QStringLiteral("info2")});
    fill.AllowTagsInField(QStringLiteral("title"));
    // The six values must stay in the order of the names given to SetBandFields, as nothing but
    // position ties them together.
    for (const OverviewReportRow &row : input.Rows)
        fill.AddBandRow({row.Title, row.Value, row.Value2, row.Units, row.Info, row.Info2});
    return fill;
}

} // namespace pemtra
