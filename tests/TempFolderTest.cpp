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
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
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
    const char *name;  // of the test case
    const char *what;
    // Puts something at the usual name; false when this machine cannot.
    std::function<bool(const QString &usual, const QString &elsewhere)> take;
};

// How a run names the case.
void PrintTo(const TakenCase &c, std::ostream *out) { *out << c.what; }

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

namespace {

const TakenCase kTakenCases[] = {
    {"LinkToAFolder", "a link to a folder",
     [](const QString &usual, const QString &elsewhere) {
         return QDir().mkpath(elsewhere) && QFile::link(elsewhere, usual);
     }},
    {"LinkToNowhere", "a link to nowhere",
     [](const QString &usual, const QString &elsewhere) { return QFile::link(elsewhere, usual); }},
    {"File", "a file",
     [](const QString &usual, const QString &) {
         QFile file(usual);
         return file.open(QIODevice::WriteOnly);
     }},
    {"FolderOthersMayWriteTo", "a folder others may write to",
     [](const QString &usual, const QString &) { return test::MakeFolderOthersMayWriteTo(usual); }},
    {"FolderOfSomeoneElse", "a folder of someone else",
     [](const QString &usual, const QString &) { return test::MakeFolderOfAnotherUser(usual); }},
};

class AUsualNameTaken : public ::testing::TestWithParam<TakenCase> {};

} // namespace

TEST_P(AUsualNameTaken, GivesAFreshFolderOfOurOwn)
{
    const TakenCase &c = GetParam();
    QTemporaryDir system;
    TemporaryFolderAt at(system.path());
    const QString usual = system.filePath(QStringLiteral("pemtra-%1").arg(::getuid()));
    const QString elsewhere = system.filePath(QStringLiteral("elsewhere"));
    if (!c.take(usual, elsewhere)) GTEST_SKIP() << c.what << ": cannot be made here";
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

INSTANTIATE_TEST_SUITE_P(ByAnythingElse, AUsualNameTaken, ::testing::ValuesIn(kTakenCases),
                         [](const ::testing::TestParamInfo<TakenCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(PrivateTempFolder, ASystemFolderThatIsNotThereGivesOneBelowTmp)
{
    QTemporaryDir system;
    TemporaryFolderAt at(system.filePath(QStringLiteral("gone")));
    const QString folder = PrivateTempFolder();
    EXPECT_TRUE(folder.startsWith(QStringLiteral("/tmp/pemtra-%1").arg(::getuid()))) << folder.toStdString();
    EXPECT_TRUE(PrivateFolderOfOurs(folder));
}

namespace {

// A run of the program in a child process that made its fresh temporary
// folder and put a file in it: killed at once, or kept running until the
// object goes.
class RunInChild {
public:
    explicit RunInChild(bool killed)
    {
        int told[2];
        int stop[2];
        if (::pipe2(told, O_CLOEXEC) != 0 || ::pipe2(stop, O_CLOEXEC) != 0) return;
        std::fflush(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            ::close(told[0]);
            ::close(stop[1]);
            const QByteArray folder = QFile::encodeName(PrivateTempFolder());
            test::WriteFileBytes(QFile::decodeName(folder) + QStringLiteral("/PTOSC.TMP"), "recorded");
            if (::write(told[1], folder.constData(), static_cast<size_t>(folder.size())) != folder.size()) _exit(1);
            ::close(told[1]);
            if (killed) ::raise(SIGKILL);
            char byte;
            [[maybe_unused]] const ssize_t got = ::read(stop[0], &byte, 1);
            _exit(0);
        }
        ::close(told[1]);
        ::close(stop[0]);
        m_stop = stop[1];
        QByteArray folder(4096, '\0');
        const ssize_t got = m_child > 0 ? ::read(told[0], folder.data(), static_cast<size_t>(folder.size())) : -1;
        ::close(told[0]);
        if (got > 0) m_folder = QFile::decodeName(folder.left(got));
        if (killed) Reap();
    }
    ~RunInChild()
    {
        if (m_stop >= 0) ::close(m_stop);
        Reap();
    }
    RunInChild(const RunInChild &) = delete;
    RunInChild &operator=(const RunInChild &) = delete;

    QString folder() const { return m_folder; }

private:
    void Reap()
    {
        if (m_child > 0) ::waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

    pid_t m_child = -1;
    int m_stop = -1;
    QString m_folder;
};

} // namespace

// A run that was killed leaves the fresh folder it made in place of the usual
// one; the next start of the program removes it, and nothing else: not the
// folder of a run still going, nor anything of another name or owner.
TEST(PrivateTempFolder, AStartRemovesTheFreshFoldersOfRunsThatWereKilled)
{
    QTemporaryDir system;
    TemporaryFolderAt at(system.path());
    const QString usual = system.filePath(QStringLiteral("pemtra-%1").arg(::getuid()));
    test::WriteFileBytes(usual, "takes the usual name");

    const RunInChild killed(true);
    const RunInChild running(false);
    ASSERT_TRUE(killed.folder().startsWith(usual + QLatin1Char('-'))) << killed.folder().toStdString();
    ASSERT_TRUE(running.folder().startsWith(usual + QLatin1Char('-'))) << running.folder().toStdString();
    ASSERT_TRUE(QFile::exists(killed.folder() + QStringLiteral("/PTOSC.TMP")));

    // Folders and files a run did not make, each with something in it.
    const QString elsewhere = system.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    test::WriteFileBytes(elsewhere + QStringLiteral("/kept"), "kept");
    QStringList kept;
    for (const QString &name : {QStringLiteral("pemtra-%1-AbCdE").arg(::getuid()),
                                QStringLiteral("pemtra-%1-AbCdEf1").arg(::getuid()),
                                QStringLiteral("pemtra-%1-AbC-Ef").arg(::getuid()),
                                QStringLiteral("pemtra-%1-keep.d").arg(::getuid()),
                                QStringLiteral("pemtra-%1-AbCdEf").arg(::getuid() + 1)}) {
        ASSERT_TRUE(QDir().mkpath(system.filePath(name)));
        test::WriteFileBytes(system.filePath(name + QStringLiteral("/kept")), "kept");
        kept << name + QStringLiteral("/kept");
    }
    const QString fileOfTheShape = QStringLiteral("pemtra-%1-FiLeAb").arg(::getuid());
    test::WriteFileBytes(system.filePath(fileOfTheShape), "kept");
    kept << fileOfTheShape;
    const QString linkOfTheShape = QStringLiteral("pemtra-%1-LiNkAb").arg(::getuid());
    ASSERT_TRUE(QFile::link(elsewhere, system.filePath(linkOfTheShape)));
    kept << linkOfTheShape + QStringLiteral("/kept");

    // This process runs with a fresh folder of its own, too.
    const QString own = PrivateTempFolder();
    ASSERT_TRUE(own.startsWith(usual + QLatin1Char('-'))) << own.toStdString();

    ResetPlatformState(StateReset::ProgramStart);
    EXPECT_FALSE(QFileInfo::exists(killed.folder()));
    EXPECT_TRUE(QFile::exists(running.folder() + QStringLiteral("/PTOSC.TMP")));
    EXPECT_TRUE(PrivateFolderOfOurs(own));
    EXPECT_EQ(ProgramPaths.TempDir, own);
    for (const QString &path : kept) EXPECT_EQ(test::FileBytes(system.filePath(path)), "kept") << path.toStdString();
    EXPECT_TRUE(QFileInfo(system.filePath(linkOfTheShape)).isSymLink());
}

// A folder of the fresh folders' shape that another user owns is not a run's of ours: a start keeps it.
TEST(PrivateTempFolder, AStartKeepsAFolderOfThatShapeOfAnotherUser)
{
    if (::getuid() != 0) GTEST_SKIP() << "only root can give a folder away";
    QTemporaryDir system;
    TemporaryFolderAt at(system.path());
    test::WriteFileBytes(system.filePath(QStringLiteral("pemtra-%1").arg(::getuid())), "takes the usual name");
    const QString others = system.filePath(QStringLiteral("pemtra-%1-OtHeRs").arg(::getuid()));
    ASSERT_TRUE(QDir().mkpath(others));
    test::WriteFileBytes(others + QStringLiteral("/kept"), "kept");
    ASSERT_EQ(::chown(QFile::encodeName(others).constData(), 65534, 65534), 0);

    ResetPlatformState(StateReset::ProgramStart);
    EXPECT_EQ(test::FileBytes(others + QStringLiteral("/kept")), "kept");
    EXPECT_NE(ProgramPaths.TempDir, others);
}
