#include "platform/AppState.h"

#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QStringList>

#include <cstdlib>
#include <ftw.h>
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

namespace {

// A folder the program may keep its files in: a real folder (no link to one),
// ours, and writable by nobody else, so that nobody can have placed a link
// there for a file we are about to write. A folder that others may only read
// is ours to close.
bool UsablePrivateFolder(const QByteArray &path)
{
    struct stat info {};
    if (::lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() ||
        (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return false;
    return (info.st_mode & 0777) == 0700 || ::chmod(path.constData(), 0700) == 0;
}

int removeEntry(const char *path, const struct stat *, int, struct FTW *) { return ::remove(path); }

// The folder made in place of the usual one, for the rest of the process. No
// later start finds it again, so it goes when the process that made it ends.
struct FreshFolder {
    QString path;
    pid_t maker = 0;
    ~FreshFolder()
    {
        if (path.isEmpty() || maker != ::getpid()) return;
        ::nftw(QFile::encodeName(path).constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
};
FreshFolder g_fresh;

} // namespace

bool MakePrivateFolder(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // mkdir with 0700 fails on an existing path; then it must be ours, a real folder and private.
    ::mkdir(path.constData(), 0700);
    return UsablePrivateFolder(path);
}

QString PrivateTempFolder()
{
    // The system's temporary folder is empty when the one the environment
    // names is not there; "/tmp" serves then.
    QStringList systemFolders;
    if (const QString named = QDir::tempPath(); QDir::isAbsolutePath(named))
        systemFolders << named;
    if (!systemFolders.contains(QStringLiteral("/tmp"))) systemFolders << QStringLiteral("/tmp");
    for (const QString &system : systemFolders) {
        const QString usual = system + QStringLiteral("/pemtra-") + QString::number(::getuid());
        if (MakePrivateFolder(usual)) return usual;
        // The name is taken by a link, a file or a folder of someone else: a
        // folder of our own with a name nobody can have foreseen, the same one
        // for the rest of the run.
        if (g_fresh.path.startsWith(usual + QLatin1Char('-')) && UsablePrivateFolder(QFile::encodeName(g_fresh.path)))
            return g_fresh.path;
        QByteArray fresh = QFile::encodeName(usual + QStringLiteral("-XXXXXX"));
        if (::mkdtemp(fresh.data()) != nullptr && UsablePrivateFolder(fresh)) {
            g_fresh.path = QFile::decodeName(fresh);
            g_fresh.maker = ::getpid();
            return g_fresh.path;
        }
    }
    return {};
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
