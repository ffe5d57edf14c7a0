#include "platform/AppState.h"

#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <ftw.h>
#include <sys/file.h>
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

void removeFolder(const QByteArray &path) { ::nftw(path.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS); }

// The folder made in place of the usual one, for the rest of the process. No
// later start finds it again, so it goes when the process that made it ends.
// It is held open with a shared lock meanwhile: a run that was killed could
// not remove its folder, and a later start tells such a folder from one in
// use by the lock the kernel dropped with the process.
struct FreshFolder {
    QString path;
    pid_t maker = 0;
    int handle = -1;
    ~FreshFolder()
    {
        if (path.isEmpty() || maker != ::getpid()) return;
        removeFolder(QFile::encodeName(path));
        if (handle >= 0) ::close(handle);
    }
};
FreshFolder g_fresh;

// The system's temporary folders the private one may be made below: the one
// the environment names, and "/tmp", which serves when that one is not there.
QStringList systemTempFolders()
{
    QStringList folders;
    if (const QString named = QDir::tempPath(); QDir::isAbsolutePath(named)) folders << named;
    if (!folders.contains(QStringLiteral("/tmp"))) folders << QStringLiteral("/tmp");
    return folders;
}

// A fresh folder below `usual`'s parent, held as in use; empty when none can be made.
QString makeFreshFolder(const QString &usual)
{
    // A start that removes the folders of ended runs may take one between its
    // making and its lock: then it is gone, or about to go, and another is made.
    for (int attempt = 0; attempt < 3; ++attempt) {
        QByteArray fresh = QFile::encodeName(usual + QStringLiteral("-XXXXXX"));
        if (::mkdtemp(fresh.data()) == nullptr) return {};
        const int handle = ::open(fresh.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (handle < 0) continue;
        // A folder on a file system that takes no lock is used without one.
        struct stat info {};
        if ((::flock(handle, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK) || ::fstat(handle, &info) != 0 ||
            info.st_nlink == 0 || !UsablePrivateFolder(fresh)) {
            ::close(handle);
            continue;
        }
        if (g_fresh.handle >= 0) ::close(g_fresh.handle);
        g_fresh.path = QFile::decodeName(fresh);
        g_fresh.maker = ::getpid();
        g_fresh.handle = handle;
        return g_fresh.path;
    }
    return {};
}

// Whether `name` is that of a fresh folder of the user's: "pemtra-<uid>-" and the six characters mkdtemp chose.
bool freshFolderName(const QString &name)
{
    const QString start = QStringLiteral("pemtra-%1-").arg(::getuid());
    if (!name.startsWith(start) || name.size() != start.size() + 6) return false;
    return std::all_of(name.begin() + start.size(), name.end(),
                       [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
}

// Removes the fresh folders of the user's runs that ended without removing
// theirs (they were killed): those no running program holds. Only real
// folders of that exact name, owned by the user.
void removeFreshFoldersOfEndedRuns()
{
    for (const QString &system : systemTempFolders()) {
        const QStringList names = QDir(system).entryList({QStringLiteral("pemtra-%1-*").arg(::getuid())},
                                                         QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        for (const QString &name : names) {
            if (!freshFolderName(name)) continue;
            const QByteArray path = QFile::encodeName(system + QLatin1Char('/') + name);
            const int handle = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (handle < 0) continue;
            struct stat info {};
            if (::fstat(handle, &info) == 0 && info.st_uid == ::getuid() && ::flock(handle, LOCK_EX | LOCK_NB) == 0)
                removeFolder(path);
            ::close(handle);
        }
    }
}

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
    for (const QString &system : systemTempFolders()) {
        const QString usual = system + QStringLiteral("/pemtra-") + QString::number(::getuid());
        if (MakePrivateFolder(usual)) return usual;
        // The name is taken by a link, a file or a folder of someone else: a
        // folder of our own with a name nobody can have foreseen, the same one
        // for the rest of the run.
        if (g_fresh.path.startsWith(usual + QLatin1Char('-')) && UsablePrivateFolder(QFile::encodeName(g_fresh.path)))
            return g_fresh.path;
        if (const QString fresh = makeFreshFolder(usual); !fresh.isEmpty()) return fresh;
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
    if (kind == StateReset::ProgramStart) removeFreshFoldersOfEndedRuns();
    ProgramPaths.TempDir = PrivateTempFolder();
    TimerWaits = {};
    ProgramOptions = {};
    // Dialog answers outlive the program's start; a test starts without any.
    if (kind == StateReset::BeforeTest) DialogResults = {};
}

} // namespace pemtra
