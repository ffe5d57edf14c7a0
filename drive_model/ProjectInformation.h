#pragma once
// The project information kept with parameter and project files and printed on
// parameter reports, with the limits every store applies.

#include <QString>
#include <array>
#include <QStringList>

namespace pemtra {

// The "Project Information" window, as a save asks for it before a parameter
// file is written. The program registers the window at start.
class ProjectInformationView {
public:
    virtual ~ProjectInformationView() = default;
    // Shows the window modally; the user's changes are in ProjectInfo afterwards.
    virtual void ShowProjectInformation() = 0;
};

// The window in force; nullptr takes it away.
void RegisterProjectInformationView(ProjectInformationView *view);
// Shows the registered window; without one there is nothing to show.
void ShowProjectInformation();
// What every save asks right before it writes a parameter file: Yes shows the
// window for editing, so the file gets what the user accepted there.
void AskProjectInformationBeforeSave();

// The "Report Information" window, opened for editing by the windows whose
// reports print its text. The program registers the window at start.
class ReportInformationView {
public:
    virtual ~ReportInformationView() = default;
    // Shows the window modally.
    virtual void ShowReportInformation() = 0;
};
void RegisterReportInformationView(ReportInformationView *view);
// Shows the registered window; without one there is nothing to show.
void ShowReportInformation();

struct ProjectInfoRecord {
    static constexpr int NameLength = 60;
    static constexpr int LineLength = 80;
    static constexpr int LineCount = 20;
    QString ProjectName;
    QString UserName;
    std::array<QString, LineCount + 1> InfoLines;  // [1..20] used
};

extern ProjectInfoRecord ProjectInfo;

// The comment text of the "Report Information" window, put into monitor and
// trend reports and files.
struct ReportInfoRecord {
    QString Text;
};
extern ReportInfoRecord ReportInfo;

// Empties the project name, the user name and the 20 information lines.
void ClearProjectInfo();

// The 20 information lines, empty ones included.
QStringList ProjectInfoLines();

// Stores the first 20 `lines` (each cut to 80 characters; missing ones
// empty) and the names cut to 60 characters.
void StoreProjectInfo(const QString &projectName, const QString &userName, const QStringList &lines);

} // namespace pemtra
