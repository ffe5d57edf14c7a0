// The private temporary folder: the usual "pemtra-<uid>" below the system's
// temporary folder when it is a folder of ours nobody else may write to, and a
// fresh folder of our own whenever that name is taken by anything else.

#include "platform/AppState.h"
#include "tests/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pemtra;

namespace {

// Points the system's temporary folder at `folder` while it lives.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const QString &folder) : m_variable("TMPDIR", QFile::encodeName(folder)) {}

private:
    test::EnvironmentVariable m_variable;
};

struct stat Status(const QString &path)
{
    struct stat info {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

bool PrivateFolderOfOurs(const QString &path)
{
    const struct stat info = Status(path);
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 0777) == 0700;
}

struct TakenCase {
    const char *what;
    // Puts something at the usual name; false when this machine cannot.
    std::function<bool(const QString &usual, const QString &elsewhere)> take;
};

} // namespace

TEST(PrivateTempFolder, TheUsualFolderIsMadePrivateAndUsed)
{
    QTemporaryDir system;
    TemporaryFolderAt at(system.path());
    const QString usual = system.filePath(QStringLiteral("pemtra-%1").arg(::getuid()));
    EXPECT_EQ(PrivateTempFolder(), usual);
    EXPECT_TRUE(PrivateFolderOfOurs(usual));
    // A folder of ours that others could only read is closed again and kept.
    ASSERT_EQ(::chmod(QFile::encodeName(usual).constData(), 0755), 0);
    QFile kept(usual + QStringLiteral("/kept"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    EXPECT_EQ(PrivateTempFolder(), usual);
    EXPECT_TRUE(PrivateFolderOfOurs(usual));
    EXPECT_TRUE(QFile::exists(usual + QStringLiteral("/kept")));

    ResetPlatformState(StateReset::BeforeTest);
    EXPECT_EQ(ProgramPaths.TempDir, usual);
}

TEST(PrivateTempFolder, AUsualNameTakenByAnythingElseGivesAFreshFolderOfOurOwn)
{
    const TakenCase cases[] = {
        {"a link to a folder",
         [](const QString &usual, const QString &elsewhere) {
             return QDir().mkpath(elsewhere) && QFile::link(elsewhere, usual);
         }},
        {"a link to nowhere", [](const QString &usual, const QString &elsewhere) { return QFile::link(elsewhere, usual); }},
        {"a file",
         [](const QString &usual, const QString &) {
             QFile file(usual);
             return file.open(QIODevice::WriteOnly);
         }},
        {"a folder others may write to",
         [](const QString &usual, const QString &) {
             return QDir().mkpath(usual) && ::chmod(QFile::encodeName(usual).constData(), 0777) == 0;
         }},
        {"a folder of someone else",
         [](const QString &usual, const QString &) {
             // Only root can give a folder away.
             return ::getuid() == 0 && QDir().mkpath(usual) &&
                    ::chmod(QFile::encodeName(usual).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(usual).constData(), 65534, 65534) == 0;
         }},
    };
    for (const TakenCase &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir system;
        TemporaryFolderAt at(system.path());
        const QString usual = system.filePath(QStringLiteral("pemtra-%1").arg(::getuid()));
        const QString elsewhere = system.filePath(QStringLiteral("elsewhere"));
        if (!c.take(usual, elsewhere)) {
            std::printf("skipped: %s cannot be made here\n", c.what);
            continue;
        }
        const struct stat before = Status(usual);

        const QString folder = PrivateTempFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_NE(folder, usual);
        EXPECT_TRUE(folder.startsWith(usual + QLatin1Char('-'))) << folder.toStdString();
        EXPECT_TRUE(PrivateFolderOfOurs(folder));
        // The same folder for the rest of the run, for every caller.
        EXPECT_EQ(PrivateTempFolder(), folder);
        ResetPlatformState(StateReset::BeforeTest);
        EXPECT_EQ(ProgramPaths.TempDir, folder);

        // What took the name is left as it was, and nothing went where a link points.
        const struct stat after = Status(usual);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        if (QFileInfo(elsewhere).isDir()) {
            EXPECT_TRUE(QDir(elsewhere).isEmpty());
        }
        EXPECT_FALSE(QFileInfo::exists(elsewhere) && !QFileInfo(elsewhere).isDir());
    }
}

TEST(PrivateTempFolder, ASystemFolderThatIsNotThereGivesOneBelowTmp)
{
    QTemporaryDir system;
    TemporaryFolderAt at(system.filePath(QStringLiteral("gone")));
    const QString folder = PrivateTempFolder();
    EXPECT_TRUE(folder.startsWith(QStringLiteral("/tmp/pemtra-%1").arg(::getuid()))) << folder.toStdString();
    EXPECT_TRUE(PrivateFolderOfOurs(folder));
}
