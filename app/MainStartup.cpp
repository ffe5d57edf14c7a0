/*
 * Handles the stored settings, the table rebuild and the update check of a program start.
 * ReadStartupSettings copies registry values into shared state and must come first, because
 * EndFirstStart relies on the flag it reads and RebuildTablesAtStart on the selection it may
 * change. The update check stands apart and takes its host from the registry.
 */
#include "app/MainStartup.h"

#include "app/MainWindowServices.h"
#include "app/StartupLog.h"
#include "drive_model/DependencyRules.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/Reg.h"

#include <QUrl>

Q_LOGGING_CATEGORY(lcStartup, "pemtra.startup", QtWarningMsg)

namespace pemtra {

namespace {

// An https address with a host, or nothing: the update never goes over plain http.
QString ControlFileUrl(const QString &host)
{
    // Text without a scheme, such as a bare host name, parses as a path with an empty host and is
    // rejected on the next line.
    const QUrl url(host.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return {};
    if (url.scheme() != QLatin1String("https")) return {};
    // Query and fragment are dropped because the control file path is appended at the end. That
    // path begins with a slash, so trailing ones are removed first.
    QString base = url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    return base + QLatin1String(UpdateControlFilePath);
}

} // namespace

// Returns false before touching the update service when no usable host is stored. Otherwise the
// service is given its settings before it is asked to check.
bool RunStartupUpdateCheck(TReg &reg)
{
    const QString subKey = QString::fromLatin1(UpdateServerSubKey);
    UpdateServerSettings settings;
    settings.ControlFileUrl = ControlFileUrl(reg.ReadString(subKey, QStringLiteral("HOST"), QString()));
    if (settings.ControlFileUrl.isEmpty()) return false;
    settings.RegistryPath = QString::fromLatin1(SetupPath);
    settings.ApplicationName = QStringLiteral("Tolvane Pemtra Software");
    settings.UserId = reg.ReadString(subKey, QStringLiteral("USERID"), QString());
    settings.FirstStartId = QStringLiteral("PT1");
    Services().InitAutoUpdate(settings);
    return Services().CheckForUpdateAuto();
}

void ReadStartupSettings(TReg &reg)
{
    const QString prg = QStringLiteral("PRG");
    const QString history = QStringLiteral("FILEHISTORY");
    const QString program = QStringLiteral("PROGRAM");
    // A missing value counts as true, so an account without stored settings is treated as a first
    // start.
    AppState.FirstStart = reg.ReadBool(prg, QStringLiteral("PT1"), true);
    DialogResults.SearchText = reg.ReadString(history, QStringLiteral("SF"), QString());
    reg.WriteString(program, QStringLiteral("INSTALLPATH"), ProgramPaths.ProgramPath);
    reg.WriteString(program, QStringLiteral("VERSION"), QString::fromLatin1(ProgramVersionText));
    for (int n = 1; n <= 4; ++n)
        ProgramPaths.FileHistory[n] = reg.ReadString(history, QStringLiteral("H") + QString::number(n), QString());
    ProgramOptions.StandardSoftwareOnly = reg.ReadBool(prg, QStringLiteral("L1B"), false);
    ProgramOptions.TransparentSoftware = reg.ReadBool(prg, QStringLiteral("L9"), false);
    ProgramOptions.ShowListMenu = reg.ReadBool(prg, QStringLiteral("L10"), false);
    ProgramOptions.ShowEventLog = reg.ReadBool(prg, QStringLiteral("L11"), false);
    // Resets any earlier software choice to index and number 0, which must happen before the
    // tables are rebuilt.
    if (ProgramOptions.StandardSoftwareOnly) {
        DriveSelection.SoftwareVersionIndex = 0;
        DriveSelection.SoftwareNumber = 0;
    }
}

void RebuildTablesAtStart()
{
    AppState.Modified = false;
    RebuildDriveTables();
    UpdateAllDependencies();
}

// Clears only the stored flag; AppState.FirstStart stays true for the rest of this run.
void EndFirstStart(TReg &reg)
{
    if (AppState.FirstStart) reg.WriteBool(QStringLiteral("PRG"), QStringLiteral("PT1"), false);
}

} // namespace pemtra
