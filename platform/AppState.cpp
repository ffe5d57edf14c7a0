#include "platform/AppState.h"

#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace pemtra {

AppStateRecord AppState;
ProgramPathsRecord ProgramPaths;
DialogResultsRecord DialogResults;

QString Limited(const QString &text, int maxLength)
{
    return text.size() > maxLength ? text.left(maxLength) : text;
}

QString ProgramFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Before the application object exists (module start-up in tools): the link of the process.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

QString PrivateTempFolder()
{
    const QString folder = QDir::tempPath() + QStringLiteral("/pemtra-") + QString::number(::getuid());
    // mkdir with 0700 fails on an existing path; then it must be ours, a real folder and private.
    ::mkdir(QFile::encodeName(folder).constData(), 0700);
    struct stat info {};
    if (::lstat(QFile::encodeName(folder).constData(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::getuid())
        return {};
    if ((info.st_mode & 0077) != 0 && ::chmod(QFile::encodeName(folder).constData(), 0700) != 0)
        return {};
    return folder;
}

void ResetPlatformState(StateReset kind)
{
    // A trend file played back before the program's records were set keeps its mark.
    const bool trendOffline = AppState.TrendOffline;
    AppState = {};
    if (kind == StateReset::ProgramStart) AppState.TrendOffline = trendOffline;

    ProgramPaths = {};
    ProgramPaths.ProgramPath = ProgramFolder();
    ProgramPaths.TempDir = PrivateTempFolder();
    TimerWaits = {};
    ProgramOptions = {};
    // Dialog answers outlive the program's start; a test starts without any.
    if (kind == StateReset::BeforeTest) DialogResults = {};
}

} // namespace pemtra
