/*
 * Keeps the project information within its length limits and opens the two information windows
 * through registered interfaces, so this code needs no window classes. A save calls
 * AskProjectInformationBeforeSave, which on Yes shows the window that edits ProjectInfo.
 */
#include "drive_model/ProjectInformation.h"

#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"

namespace pemtra {

ProjectInfoRecord ProjectInfo;
ReportInfoRecord ReportInfo;

namespace {
// Not owned: a view must be replaced or taken away with nullptr before it is destroyed.
ProjectInformationView *g_projectInformationView = nullptr;
ReportInformationView *g_reportInformationView = nullptr;
}

void RegisterProjectInformationView(ProjectInformationView *view) { g_projectInformationView = view; }

void ShowProjectInformation()
{
    if (g_projectInformationView) g_projectInformationView->ShowProjectInformation();
}

void RegisterReportInformationView(ReportInformationView *view) { g_reportInformationView = view; }

void ShowReportInformation()
{
    if (g_reportInformationView) g_reportInformationView->ShowReportInformation();
}

void AskProjectInformationBeforeSave()
{
    using namespace platform;
    // Any answer but Yes leaves the view-only flag as it was.
    if (showMessage(MessageIcon::Confirmation,
                    QStringLiteral("Would you like to change or view the project information before saving this file?"),
                    ButtonYes | ButtonNo) != ModalResult::Yes)
        return;
    // A view-only showing after a load must not keep the user from changing it now.
    DialogResults.ProjectInfoViewOnly = false;
    ShowProjectInformation();
}

void ClearProjectInfo() { ProjectInfo = {}; }

QStringList ProjectInfoLines()
{
    QStringList lines;
    // Slot 0 is unused, so slot 1 becomes list entry 0.
    for (int k = 1; k <= ProjectInfoRecord::LineCount; ++k) lines.append(ProjectInfo.InfoLines[static_cast<size_t>(k)]);
    return lines;
}

void StoreProjectInfo(const QString &projectName, const QString &userName, const QStringList &lines)
{
    // All 20 slots are written: with three lines, slots 4 to 20 become empty and no older text
    // remains.
    for (int k = 1; k <= ProjectInfoRecord::LineCount; ++k)
        ProjectInfo.InfoLines[static_cast<size_t>(k)] =
            k <= lines.size() ? Limited(lines.at(k - 1), ProjectInfoRecord::LineLength) : QString();
    ProjectInfo.ProjectName = Limited(projectName, ProjectInfoRecord::NameLength);
    ProjectInfo.UserName = Limited(userName, ProjectInfoRecord::NameLength);
}

} // namespace pemtra
