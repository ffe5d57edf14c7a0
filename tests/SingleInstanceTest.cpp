// One program per user: the instance lock, the "OpenFile" mailbox between a
// second start and the running program, and the running program's poll.
#include "app/CommandLineFile.h"
#include "app/MainForm.h"
#include "app/MainWindowServices.h"
#include "app/ProgramMain.h"
#include "app/SingleInstance.h"
#include "drive_model/DriveTableBuild.h"
#include "platform/AppState.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/MainWindowServicesStandIn.h"
#include "tests/ScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace pemtra;
using platform::ModalResult;

namespace {

QString storedHandOver(const QString &name)
{
    return test::SettingsSandbox::stored()
        .value(TCustomRegistry::SettingsKey(QString::fromLatin1(HandOverPath), QString::fromLatin1(HandOverSubKey),
                                            name))
        .toString();
}

// Points the per-user runtime folder at a temporary folder for one test.
class RuntimeFolder {
public:
    RuntimeFolder() : m_variable("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path())) {}
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    test::EnvironmentVariable m_variable;
};

// A system temporary folder in which the names the program would fall back
// on are taken: "runtime-<user>", where Qt looks for the runtime folder when
// XDG_RUNTIME_DIR is not set, and "pemtra-<uid>", the usual private folder.
// Taken by a file, or by a folder of someone else where the test may give one away.
class TakenTemporaryFolder {
public:
    explicit TakenTemporaryFolder(bool byOthersFolder)
    {
        const passwd *user = ::getpwuid(::geteuid());
        const QString names[] = {QStringLiteral("runtime-") + QString::fromLocal8Bit(user ? user->pw_name : ""),
                                 QStringLiteral("pemtra-%1").arg(::getuid())};
        for (const QString &name : names) {
            const QByteArray path = QFile::encodeName(m_dir.filePath(name));
            if (byOthersFolder) {
                m_taken = ::mkdir(path.constData(), 0700) == 0 && ::chown(path.constData(), 65534, 65534) == 0;
            } else {
                QFile file(m_dir.filePath(name));
                m_taken = file.open(QIODevice::WriteOnly);
            }
            if (!m_taken) return;
        }
    }
    bool taken() const { return m_taken; }
    QString path() const { return m_dir.path(); }
    // The folders made in place of the usual private one.
    QStringList freshFolders() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("pemtra-%1-*").arg(::getuid())}, QDir::Dirs | QDir::Hidden);
    }

private:
    QTemporaryDir m_dir;
    bool m_taken = false;
};

// No runtime folder while it lives: XDG_RUNTIME_DIR unset, and `temp` the system's temporary folder.
class NoRuntimeFolder {
public:
    explicit NoRuntimeFolder(const QString &temp)
        : m_runtime("XDG_RUNTIME_DIR", std::nullopt), m_temp("TMPDIR", QFile::encodeName(temp))
    {
    }

private:
    test::EnvironmentVariable m_runtime;
    test::EnvironmentVariable m_temp;
};

// An environment a start of the program may find itself in, for as long as
// what `enter` gives lives; `enter` gives nothing where this machine cannot
// make it (only root can give a folder away).
struct StartEnvironment {
    const char *name;  // of the test case
    const char *what;
    std::function<std::shared_ptr<void>()> enter;
};

// The settings folder, made as a user private group's umask 002 makes it:
// writable by the user's group.
void MakeSettingsFolderGroupWritable()
{
    const QString folder = SettingsFolder();
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0775), 0);
}

std::vector<StartEnvironment> StartEnvironments()
{
    const auto withoutRuntime = [](bool takenByOthersFolders) -> std::shared_ptr<void> {
        auto temp = std::make_shared<TakenTemporaryFolder>(takenByOthersFolders);
        if (!temp->taken()) return nullptr;
        auto none = std::make_shared<NoRuntimeFolder>(temp->path());
        return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(temp, none);
    };
    return {
        {"RuntimeFolder", "a desktop session's runtime folder", [] { return std::make_shared<RuntimeFolder>(); }},
        {"Terminal", "a terminal without a runtime folder",
         [] {
             auto temp = std::make_shared<QTemporaryDir>();
             auto none = std::make_shared<NoRuntimeFolder>(temp->path());
             return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(temp, none);
         }},
        {"NamesTakenByFiles", "no runtime folder, the temporary folder's names taken by files",
         [=] { return withoutRuntime(false); }},
        {"NamesTakenByOthersFolders",
         "no runtime folder, the temporary folder's names taken by another user's folders, a settings folder its "
         "group may write to",
         [=]() -> std::shared_ptr<void> {
             if (::geteuid() != 0) return nullptr;
             MakeSettingsFolderGroupWritable();
             return withoutRuntime(true);
         }},
    };
}

// What the program writes to its log while it lives.
class LoggedMessages {
public:
    LoggedMessages() { m_previous = qInstallMessageHandler(&LoggedMessages::log); }
    ~LoggedMessages()
    {
        qInstallMessageHandler(m_previous);
        lines().clear();
    }
    QStringList warnings() const { return lines(); }

private:
    static QStringList &lines()
    {
        static QStringList logged;
        return logged;
    }
    static void log(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        if (type == QtWarningMsg) lines() << text;
    }
    QtMessageHandler m_previous = nullptr;
};

// Rings as a second start does and waits until a bell of this process,
// which hears rings from this thread's event loop, has heard `rings` in all.
bool Ring(const int &heard, int rings)
{
    if (!RingRunningInstance()) return false;
    return test::WaitFor([&] { return heard >= rings; });
}

// Settings in a folder of its own below a temporary one, whose path is
// `length` characters long.
class SettingsAtDepth {
public:
    explicit SettingsAtDepth(int length)
    {
        QString path = m_dir.path();
        path += QLatin1Char('/') + QString(std::max<qsizetype>(1, length - path.size() - 1), QLatin1Char('d'));
        m_folder = path;
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder);
        SettingsLocationChanged();
    }
    QString folder() const { return m_folder; }

private:
    test::SettingsSandbox m_sandbox;
    QTemporaryDir m_dir;
    QString m_folder;
};

bool IsSocket(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// The lock file's record replaced, as a program on another computer would have written it.
void RecordHolder(const QByteArray &record)
{
    QFile lock(InstanceLock::lockFilePath());
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(lock.write(record), record.size());
}

} // namespace

TEST(HandOverText, JoinsArgumentsWithSingleBlanks)
{
    struct Case {
        QStringList arguments;
        QString joined;
    };
    const Case cases[] = {
        {{}, QString()},
        {{QStringLiteral("a.PTProj")}, QStringLiteral("a.PTProj")},
        {{QStringLiteral("C:\\My"), QStringLiteral("Projects\\a.PTProj")}, QStringLiteral("C:\\My Projects\\a.PTProj")},
        {{QStringLiteral("a"), QString(), QStringLiteral("b")}, QStringLiteral("a  b")},
    };
    for (const Case &c : cases) EXPECT_EQ(JoinArguments(c.arguments), c.joined) << c.arguments.join('|').toStdString();
}

TEST(InstanceLock, OnlyOneHolderAndReleasedWithItsHolder)
{
    test::SettingsSandbox settings;
    auto first = std::make_unique<InstanceLock>();
    ASSERT_EQ(first->acquire(), InstanceLock::Held);
    InstanceLock second;
    EXPECT_EQ(second.acquire(), InstanceLock::HeldElsewhere);
    EXPECT_FALSE(second.held());
    first.reset();
    EXPECT_EQ(second.acquire(), InstanceLock::Held);
}

// The holder says who it is in the lock file, over whatever an earlier holder left there.
TEST(InstanceLock, TheHolderRecordsItsProcessAndMachine)
{
    test::SettingsSandbox settings;
    EXPECT_EQ(InstanceLock::holder().processId, 0);
    RecordHolder("4242\na-much-longer-name-than-this-computer-has.example\n");
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(), InstanceLock::Held);
    const InstanceHolder holder = InstanceLock::holder();
    EXPECT_EQ(holder.processId, ::getpid());
    EXPECT_EQ(holder.machine, QSysInfo::machineHostName());
    EXPECT_EQ(test::FileBytes(InstanceLock::lockFilePath()),
              QByteArray::number(::getpid()) + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
}

// The lock follows the settings file it protects: every start on one
// settings file finds the same lock and bell, in a folder beside it that only
// the user can write, whatever environment each start finds itself in, and
// makes no temporary folder for it.
class EveryStartOnOneSettingsFile : public ::testing::TestWithParam<std::pair<size_t, size_t>> {};

TEST_P(EveryStartOnOneSettingsFile, FindsTheSameLockInAnyEnvironment)
{
    const std::vector<StartEnvironment> environments = StartEnvironments();
    const StartEnvironment &running = environments[GetParam().first];
    const StartEnvironment &starting = environments[GetParam().second];
    test::SettingsSandbox settings;
    const QString expected = SettingsFolder() + QStringLiteral("/Pemtra.instance/Tolvane Pemtra Software.lock");
    InstanceLock first;
    int rings = 0;
    std::unique_ptr<SecondStartBell> bell;
    {
        const auto environment = running.enter();
        if (!environment) GTEST_SKIP() << "running in " << running.what << ": cannot be made here";
        ASSERT_EQ(InstanceLock::lockFilePath(), expected);
        ASSERT_EQ(first.acquire(), InstanceLock::Held);
        bell = std::make_unique<SecondStartBell>(first);
        QObject::connect(bell.get(), &SecondStartBell::rung, [&rings] { ++rings; });
        ASSERT_TRUE(bell->listening());
    }
    const auto environment = starting.enter();
    if (!environment) GTEST_SKIP() << "started again in " << starting.what << ": cannot be made here";
    EXPECT_EQ(InstanceLock::lockFilePath(), expected);
    InstanceLock second;
    EXPECT_EQ(second.acquire(), InstanceLock::HeldElsewhere);
    EXPECT_TRUE(Ring(rings, 1));
    EXPECT_EQ(rings, 1);

    // The lock's folder is the user's alone, whatever the settings folder allows.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(expected).path()).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(
    RunningAndStartedAgain, EveryStartOnOneSettingsFile,
    ::testing::ValuesIn([] {
        std::vector<std::pair<size_t, size_t>> pairs;
        const size_t count = StartEnvironments().size();
        for (size_t running = 0; running < count; ++running)
            for (size_t starting = 0; starting < count; ++starting) pairs.emplace_back(running, starting);
        return pairs;
    }()),
    [](const ::testing::TestParamInfo<std::pair<size_t, size_t>> &info) {
        const std::vector<StartEnvironment> environments = StartEnvironments();
        return std::string(environments[info.param.first].name) + "_Then_" + environments[info.param.second].name;
    });

namespace {

struct NoPlaceCase {
    const char *name;  // of the test case
    const char *what;
    // Takes the lock folder's place; false where this machine cannot.
    std::function<bool(const QString &lockFolder, const QString &elsewhere)> take;
};

// How a run names the case.
void PrintTo(const NoPlaceCase &c, std::ostream *out) { *out << c.what; }

const NoPlaceCase kNoPlaceCases[] = {
        {"LockFolderNameTakenByAFile", "the lock folder's name taken by a file",
         [](const QString &lockFolder, const QString &) {
             QFile file(lockFolder);
             return file.open(QIODevice::WriteOnly);
         }},
        {"LockFolderNameTakenByALink", "the lock folder's name taken by a link to a private folder",
         [](const QString &lockFolder, const QString &elsewhere) {
             return QDir().mkpath(elsewhere) && ::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0 &&
                    QFile::link(elsewhere, lockFolder);
         }},
        {"LockFolderWritableByOthers", "the lock folder writable by others",
         [](const QString &lockFolder, const QString &) { return test::MakeFolderOthersMayWriteTo(lockFolder); }},
        {"LockFolderAnotherUsers", "the lock folder another user's",
         [](const QString &lockFolder, const QString &) { return test::MakeFolderOfAnotherUser(lockFolder); }},
        {"NoSettingsFolder", "no settings folder can be made",
         [](const QString &, const QString &elsewhere) {
             QFile blocker(elsewhere);
             if (!blocker.open(QIODevice::WriteOnly)) return false;
             QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, elsewhere + QStringLiteral("/user"));
             SettingsLocationChanged();
             return true;
         }},
};

class WhereNoLockCanBeMade : public ::testing::TestWithParam<NoPlaceCase> {};

} // namespace

// Where no lock can be made at all, a start is no second start: it goes on as
// the program, says once that a second copy would not notice it, and neither
// keeps nor rings a bell.
TEST_P(WhereNoLockCanBeMade, AStartGoesOnAndSaysSoOnce)
{
    const NoPlaceCase &c = GetParam();
    test::SettingsSandbox settings;
    const QString lockFolder = SettingsFolder() + QStringLiteral("/Pemtra.instance");
    const QString elsewhere = settings.folder() + QStringLiteral("/elsewhere");
    if (!c.take(lockFolder, elsewhere)) GTEST_SKIP() << c.what << ": cannot be made here";
    struct stat before {};
    ::lstat(QFile::encodeName(lockFolder).constData(), &before);

    const LoggedMessages log;
    EXPECT_TRUE(InstanceLock::lockFilePath().isEmpty());
    InstanceLock first;
    EXPECT_EQ(first.acquire(), InstanceLock::NoPlace);
    EXPECT_FALSE(first.held());
    ASSERT_EQ(log.warnings().size(), 1) << log.warnings().join('|').toStdString();
    EXPECT_TRUE(log.warnings()[0].startsWith(QStringLiteral("no single-instance lock can be made (")));
    EXPECT_TRUE(log.warnings()[0].endsWith(
        QStringLiteral("); a second copy of the program started now would not notice this one")))
        << log.warnings()[0].toStdString();
    const SecondStartBell bell(first);
    EXPECT_FALSE(bell.listening());
    EXPECT_FALSE(RingRunningInstance());
    InstanceLock second;
    EXPECT_EQ(second.acquire(), InstanceLock::NoPlace);

    // What took the place is left as it was, and nothing went where a link points.
    struct stat after {};
    ::lstat(QFile::encodeName(lockFolder).constData(), &after);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    if (QFileInfo(elsewhere).isDir()) {
        EXPECT_TRUE(QDir(elsewhere).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WhereNoLockCanBeMade, ::testing::ValuesIn(kNoPlaceCases),
                         [](const ::testing::TestParamInfo<NoPlaceCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(SecondStartBell, EverySecondStartRingsTheRunningProgram)
{
    test::SettingsSandbox settings;
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(), InstanceLock::Held);
    const QString bellPath = lock.folder() + QStringLiteral("/Tolvane Pemtra Software.bell");

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(bellPath);
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    const auto bellSocket = [&](auto call) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool done = call(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return done;
    };

    // A program that was killed left its bell behind: a ring reaches nobody.
    ASSERT_TRUE(bellSocket(::bind));
    ASSERT_TRUE(IsSocket(bellPath));
    EXPECT_FALSE(RingRunningInstance());

    int rings = 0;
    {
        const SecondStartBell bell(lock);
        QObject::connect(&bell, &SecondStartBell::rung, [&rings] { ++rings; });
        ASSERT_TRUE(bell.listening());
        for (int start = 1; start <= 2; ++start) {
            EXPECT_TRUE(Ring(rings, start));
            EXPECT_EQ(rings, start);
        }
        // A ring whose second start has ended long before the program hears
        // it (the program was stopped) still brings the program to the front:
        // that start handed its arguments over.
        ASSERT_TRUE(bellSocket(::connect));
        EXPECT_TRUE(test::WaitFor([&] { return rings == 3; }));
    }
    // The program ended and took its bell along: a later start finds none and becomes the first.
    EXPECT_FALSE(QFileInfo::exists(bellPath));
    EXPECT_FALSE(RingRunningInstance());
    EXPECT_EQ(rings, 3);
}

// The bell is bound and rung however long the path of the settings folder,
// where a socket address could hold its path and where it cannot, and it is
// the user's alone.
TEST(SecondStartBell, RingsWhateverTheSettingsPathsLength)
{
    const int kAddressRoom = static_cast<int>(sizeof(sockaddr_un::sun_path)) - 1;
    const QString below = QStringLiteral("/Tolvane/Pemtra.instance/Tolvane Pemtra Software.bell");
    for (const int length : {kAddressRoom, kAddressRoom + 1, 300}) {
        SCOPED_TRACE(length);
        const SettingsAtDepth settings(length - static_cast<int>(below.size()));
        const QString bellPath = settings.folder() + below;
        ASSERT_EQ(bellPath.size(), length);
        InstanceLock lock;
        ASSERT_EQ(lock.acquire(), InstanceLock::Held);
        int rings = 0;
        {
            const LoggedMessages log;
            const SecondStartBell bell(lock);
            QObject::connect(&bell, &SecondStartBell::rung, [&rings] { ++rings; });
            ASSERT_TRUE(bell.listening());
            EXPECT_TRUE(log.warnings().isEmpty()) << log.warnings().join('|').toStdString();
            struct stat info {};
            ASSERT_EQ(::lstat(QFile::encodeName(bellPath).constData(), &info), 0);
            EXPECT_TRUE(S_ISSOCK(info.st_mode));
            EXPECT_EQ(info.st_mode & 0777, 0600u);
            EXPECT_TRUE(Ring(rings, 1));
            EXPECT_EQ(rings, 1);
        }
        EXPECT_FALSE(QFileInfo::exists(bellPath));
    }
}

TEST(SecondStartBell, NoneWithoutTheLock)
{
    test::SettingsSandbox settings;
    InstanceLock notHeld;
    const SecondStartBell bell(notHeld);
    EXPECT_FALSE(bell.listening());
    EXPECT_FALSE(RingRunningInstance());
}

// A program on another computer that shares the home folder holds the lock:
// its bell cannot be heard from here, so a second start says at once which
// program it is and hands nothing over.
TEST(SecondStart, SaysAtOnceWhenTheProgramRunsOnAnotherComputer)
{
    struct Case {
        QString arguments;
        QString text;
    };
    const Case cases[] = {
        {QString(), QStringLiteral("Pemtra is already running on another computer with these settings (process 4242 "
                                   "on far-away.example).\rEnd it there, then start Pemtra again.")},
        {QStringLiteral("/data/My Projects/a.PTProj"),
         QStringLiteral("Pemtra is already running on another computer with these settings (process 4242 on "
                        "far-away.example).\r/data/My Projects/a.PTProj was not opened.\rEnd it there, then start "
                        "Pemtra again.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.arguments.toStdString());
        test::SettingsSandbox settings;
        InstanceLock elsewhere;
        ASSERT_EQ(elsewhere.acquire(), InstanceLock::Held);
        RecordHolder("4242\nfar-away.example\n");
        platform::ScriptedMessages boxes;
        int readied = 0;
        EXPECT_EQ(SecondStart(c.arguments, [&] { ++readied; }), 1);
        EXPECT_EQ(readied, 1);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.last().icon, platform::MessageIcon::Warning);
        EXPECT_EQ(boxes.last().text, c.text);
        EXPECT_EQ(storedHandOver(QStringLiteral("Active")), QString());
        EXPECT_EQ(storedHandOver(QStringLiteral("FileName")), QString());
    }
}

TEST(SecondStartBell, TheMainWindowComesToTheFrontWithItsModalWindowAboveIt)
{
    test::SettingsSandbox settings;
    BuildDriveTablesAtStartup();
    TMainForm form;
    form.show();
    form.showMinimized();
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == &other; }));

    BringMainWindowToFront(form);
    EXPECT_FALSE(form.isMinimized());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(test::WaitFor([&] { return QApplication::activeWindow() == &form; }));

    // While a window of the program waits for an answer, that window keeps the input.
    QDialog question(&form);
    question.setObjectName(QStringLiteral("Question"));
    bool questionActive = false;
    test::AnswerWindow driver(QStringLiteral("Question"), [&](QWidget *modal) {
        other.activateWindow();
        test::WaitFor([&] { return QApplication::activeWindow() == &other; });
        form.showMinimized();
        BringMainWindowToFront(form);
        questionActive = test::WaitFor([&] { return QApplication::activeWindow() == modal; }) && !form.isMinimized();
        test::CloseWindow(modal);
    });
    question.exec();
    ASSERT_TRUE(driver.acted());
    EXPECT_TRUE(questionActive);
}

TEST(HandOverMailbox, SecondStartWritesWhatThePollTakes)
{
    test::SettingsSandbox settings;
    WriteHandOver(QStringLiteral("/data/My Projects/a.PTProj"));
    EXPECT_EQ(storedHandOver(QStringLiteral("Active")), QStringLiteral("1"));
    EXPECT_EQ(storedHandOver(QStringLiteral("FileName")), QStringLiteral("/data/My Projects/a.PTProj"));

    TReg reg(QString::fromLatin1(HandOverPath));
    const HandOverMail mail = TakeHandOver(reg);
    EXPECT_TRUE(mail.Active);
    EXPECT_EQ(mail.FileName, QStringLiteral("/data/My Projects/a.PTProj"));
    EXPECT_EQ(storedHandOver(QStringLiteral("Active")), QStringLiteral("0"));
    EXPECT_FALSE(TakeHandOver(reg).Active);

    WriteHandOver(QString());
    EXPECT_EQ(storedHandOver(QStringLiteral("Active")), QStringLiteral("0"));
    EXPECT_EQ(storedHandOver(QStringLiteral("FileName")), QString());
}

// The running program's poll, with the file commands replaced by a recorder.
class HandOverPoll : public ::testing::Test, public MainWindowServices {
protected:
    void OpenFileByName(const QString &name) override
    {
        calls << QStringLiteral("open ") + name;
        overviewsWhenOpened = ProgramOptions.OverviewAfterRead || ProgramOptions.OverviewAfterLoad;
        if (throwOnOpen) throw std::runtime_error("file error");
    }
    bool SaveFileClick() override
    {
        calls << QStringLiteral("save");
        return saveSucceeds;
    }
    void EndProgram() override {}

    void SetUp() override
    {
        BuildDriveTablesAtStartup();
        SetMainWindowServices(this);
        file = folder.filePath(QStringLiteral("My Projects.PTProj"));
        QFile project(file);
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.close();
        ProgramOptions.OverviewAfterRead = true;
        ProgramOptions.OverviewAfterLoad = true;
    }
    void TearDown() override { SetMainWindowServices(nullptr); }

    void handOver(const QString &active, const QString &name)
    {
        TReg reg(QString::fromLatin1(HandOverPath));
        reg.WriteString(QString::fromLatin1(HandOverSubKey), QStringLiteral("Active"), active);
        reg.WriteString(QString::fromLatin1(HandOverSubKey), QStringLiteral("FileName"), name);
    }

    test::SettingsSandbox settings;
    QTemporaryDir folder;
    QString file;
    QStringList calls;
    bool overviewsWhenOpened = true;
    bool saveSucceeds = false;
    bool throwOnOpen = false;
};

TEST_F(HandOverPoll, OpensAHandedOverFileWithoutOverviewsAndKeepsPolling)
{
    TMainForm form;
    handOver(QStringLiteral("1"), file);
    test::FireTimer(form.MultiFileTimer);
    EXPECT_EQ(calls, QStringList{QStringLiteral("open ") + file});
    EXPECT_FALSE(overviewsWhenOpened);
    EXPECT_TRUE(ProgramOptions.OverviewAfterRead);
    EXPECT_TRUE(ProgramOptions.OverviewAfterLoad);
    EXPECT_EQ(storedHandOver(QStringLiteral("Active")), QStringLiteral("0"));
    EXPECT_TRUE(form.MultiFileTimer.isActive());
}

TEST_F(HandOverPoll, DropsMailThatNamesNoRegularFile)
{
    TMainForm form;
    const std::pair<QString, QString> mails[] = {
        {QStringLiteral("0"), file},
        {QString(), file},
        {QStringLiteral("1"), folder.path()},
        {QStringLiteral("1"), folder.filePath(QStringLiteral("missing.PTProj"))},
        {QStringLiteral("1"), QString()},
        {QStringLiteral("1"), QStringLiteral("/dev/null")},
    };
    for (const auto &[active, name] : mails) {
        handOver(active, name);
        test::FireTimer(form.MultiFileTimer);
        EXPECT_TRUE(calls.isEmpty()) << name.toStdString();
        EXPECT_EQ(storedHandOver(QStringLiteral("Active")), QStringLiteral("0"));
        EXPECT_TRUE(form.MultiFileTimer.isActive());
    }
}

TEST_F(HandOverPoll, AsksToSaveUnsavedChangesFirst)
{
    struct Case {
        ModalResult answer;
        bool saveSucceeds;
        QStringList calls;
    };
    const QString open = QStringLiteral("open ") + file;
    const Case cases[] = {
        {ModalResult::No, false, {open}},
        {ModalResult::Yes, true, {QStringLiteral("save"), open}},
        // A save that did not happen keeps the changes: nothing is opened over them.
        {ModalResult::Yes, false, {QStringLiteral("save")}},
        {ModalResult::Abort, false, {}},
    };
    TMainForm form;
    for (const Case &c : cases) {
        platform::ScriptedMessages boxes;
        boxes.answer(c.answer);
        AppState.Modified = true;
        saveSucceeds = c.saveSucceeds;
        calls.clear();
        handOver(QStringLiteral("1"), file);
        test::FireTimer(form.MultiFileTimer);
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.last().text, QStringLiteral("Save Pemtra active parameter settings?"));
        EXPECT_EQ(boxes.last().icon, platform::MessageIcon::Confirmation);
        EXPECT_EQ(boxes.last().buttons, platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort);
        EXPECT_EQ(calls, c.calls);
        // Also after Abort, later second starts are still served.
        EXPECT_TRUE(form.MultiFileTimer.isActive());
    }
    AppState.Modified = false;
}

TEST_F(HandOverPoll, AFailingOpenDoesNotEndTheHandOver)
{
    TMainForm form;
    throwOnOpen = true;
    handOver(QStringLiteral("1"), file);
    test::FireTimer(form.MultiFileTimer);
    EXPECT_EQ(calls.size(), 1);
    EXPECT_TRUE(form.MultiFileTimer.isActive());
    EXPECT_TRUE(ProgramOptions.OverviewAfterLoad);
}

TEST(CommandLineFile, TakesTheJoinedArgumentsAndWhetherTheyNameAFile)
{
    QTemporaryDir folder;
    QDir(folder.path()).mkdir(QStringLiteral("My"));
    QFile project(folder.filePath(QStringLiteral("My Projects.PTProj")));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.close();

    TakeCommandLineFile({folder.filePath(QStringLiteral("My")), QStringLiteral("Projects.PTProj")});
    EXPECT_EQ(AppState.CommandLineFile, folder.filePath(QStringLiteral("My Projects.PTProj")));
    EXPECT_TRUE(AppState.CommandLineFileExists);

    TakeCommandLineFile({folder.filePath(QStringLiteral("My"))});  // a folder is no project
    EXPECT_FALSE(AppState.CommandLineFileExists);

    AppState.CommandLineFile = QStringLiteral("kept");
    TakeCommandLineFile({});
    EXPECT_EQ(AppState.CommandLineFile, QStringLiteral("kept"));
    EXPECT_FALSE(AppState.CommandLineFileExists);
    AppState.CommandLineFile.clear();
}

// Two real program processes against one temporary configuration.
class ProgramProcesses : public ::testing::Test {
protected:
    struct Run {
        QProcess process;
        QByteArray errors;
    };

    // A start with a runtime folder, as from the desktop, or, given a system
    // temporary folder, with none, as from a terminal.
    std::unique_ptr<Run> start(const QStringList &arguments, const QString &systemTemp = QString())
    {
        auto run = std::make_unique<Run>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pemtra.startup.info=true"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
        if (systemTemp.isEmpty()) {
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        } else {
            env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            env.insert(QStringLiteral("TMPDIR"), systemTemp);
        }
        run->process.setProcessEnvironment(env);
        run->process.setProcessChannelMode(QProcess::SeparateChannels);
        Run *raw = run.get();
        QObject::connect(&raw->process, &QProcess::readyReadStandardError,
                         [raw] { raw->errors += raw->process.readAllStandardError(); });
        run->process.start(QStringLiteral(PEMTRA_EXECUTABLE), arguments);
        EXPECT_TRUE(run->process.waitForStarted(10000));
        return run;
    }

    static bool shown(Run &run)
    {
        return test::WaitFor([&] { return run.errors.contains("main window shown"); }, std::chrono::seconds(30));
    }

    // The running program opened `project`, handed over to it.
    static bool opened(Run &run, const QString &project)
    {
        const QByteArray line = "open project from command line: " + project.toLocal8Bit();
        return test::WaitFor([&] { return run.errors.contains(line); }, std::chrono::seconds(30));
    }

    static bool ended(Run &run)
    {
        return test::WaitFor([&] { return run.process.state() == QProcess::NotRunning; }, std::chrono::seconds(30));
    }

    static void stop(Run &run)
    {
        if (run.process.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(run.process.processId()), SIGTERM);
        if (!ended(run)) run.process.kill();
        run.process.waitForFinished(5000);
    }

    QString stored(const QString &name) const
    {
        QSettings settings(configHome + QStringLiteral("/Tolvane/Pemtra.conf"), QSettings::IniFormat);
        return settings
            .value(TCustomRegistry::SettingsKey(QString::fromLatin1(HandOverPath),
                                                QString::fromLatin1(HandOverSubKey), name))
            .toString();
    }

    // A second start that handed over to `first`, the `rings`th to do so.
    static void HandedOver(Run &second, Run &first, int rings)
    {
        ASSERT_TRUE(ended(second));
        EXPECT_EQ(second.process.exitCode(), 0);
        EXPECT_FALSE(second.errors.contains("main window shown")) << second.errors.constData();
        EXPECT_TRUE(test::WaitFor(
            [&] { return first.errors.count("second start: main window brought to the front") == rings; },
            std::chrono::seconds(30)))
            << first.errors.constData();
    }

    QTemporaryDir config;
    QTemporaryDir runtime;
    // The starts' XDG_CONFIG_HOME.
    QString configHome = config.path();
};

TEST_F(ProgramProcesses, SecondStartHandsItsArgumentsToTheRunningProgram)
{
    ASSERT_TRUE(QDir(config.path()).mkdir(QStringLiteral("My Projects")));
    const QString project = config.filePath(QStringLiteral("My Projects/a.PTProj"));
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    auto first = start({});
    const auto endFirst = qScopeGuard([&] { stop(*first); });
    ASSERT_TRUE(shown(*first)) << first->errors.constData();

    auto second = start({config.filePath(QStringLiteral("My")), QStringLiteral("Projects/a.PTProj")});
    ASSERT_TRUE(ended(*second));
    // It comes to the front at once, before its poll opens the file.
    const QByteArray broughtToFront = "second start: main window brought to the front";
    EXPECT_TRUE(test::WaitFor([&] { return first->errors.count(broughtToFront) == 1; }, std::chrono::seconds(30)))
        << first->errors.constData();
    EXPECT_EQ(second->process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->process.exitCode(), 0);
    EXPECT_FALSE(second->errors.contains("main window shown")) << second->errors.constData();

    EXPECT_TRUE(opened(*first, project)) << first->errors.constData();
    EXPECT_TRUE(test::WaitFor([&] { return stored(QStringLiteral("Active")) == QStringLiteral("0"); }));

    // Without arguments a second start only leaves an empty, inactive mail,
    // and the running program comes to the front.
    auto third = start({});
    ASSERT_TRUE(ended(*third));
    EXPECT_EQ(third->process.exitCode(), 0);
    EXPECT_TRUE(test::WaitFor([&] { return first->errors.count(broughtToFront) == 2; }, std::chrono::seconds(30)))
        << first->errors.constData();
    EXPECT_EQ(stored(QStringLiteral("Active")), QStringLiteral("0"));
    EXPECT_EQ(stored(QStringLiteral("FileName")), QString());
    EXPECT_EQ(first->process.state(), QProcess::Running);
}

// A settings folder deeper than a socket address can name: the bell is bound
// all the same, and second starts hand over and bring the program to the front.
TEST_F(ProgramProcesses, WithALongSettingsPathASecondStartHandsOver)
{
    configHome = config.path() + QLatin1Char('/') + QString(100, QLatin1Char('c'));
    ASSERT_TRUE(QDir().mkpath(configHome));
    const QString project = config.filePath(QStringLiteral("a.PTProj"));
    test::WriteFileBytes(project, QByteArray());

    auto first = start({});
    const auto endFirst = qScopeGuard([&] { stop(*first); });
    ASSERT_TRUE(shown(*first)) << first->errors.constData();
    const QString bell = configHome + QStringLiteral("/Tolvane/Pemtra.instance/Tolvane Pemtra Software.bell");
    EXPECT_TRUE(test::WaitFor([&] { return IsSocket(bell); }));
    EXPECT_FALSE(first->errors.contains("cannot ring")) << first->errors.constData();

    auto second = start({project});
    HandedOver(*second, *first, 1);
    EXPECT_TRUE(opened(*first, project)) << first->errors.constData();
    auto third = start({});
    HandedOver(*third, *first, 2);
}

// The running program is stopped (or too busy to hear its bell): a second
// start hands its arguments over all the same and ends at once, without a
// box. When the program goes on, it takes the hand-over and comes to the
// front for it.
TEST_F(ProgramProcesses, WhileTheRunningProgramIsStoppedASecondStartHandsOverAndEnds)
{
    // This process's settings are the started program's, so it can be the second start itself.
    const test::SettingsSandbox settings;
    configHome = settings.folder() + QStringLiteral("/user");
    ASSERT_TRUE(QDir(config.path()).mkdir(QStringLiteral("My Projects")));
    const QString project = config.filePath(QStringLiteral("My Projects/a.PTProj"));
    test::WriteFileBytes(project, QByteArray());
    struct Case {
        const char *what;
        QStringList arguments;
        QString active;
        QString fileName;
    };
    const Case cases[] = {
        {"two arguments that make one name", {config.filePath(QStringLiteral("My")), QStringLiteral("Projects/a.PTProj")},
         QStringLiteral("1"), project},
        {"no arguments", {}, QStringLiteral("0"), QString()},
    };

    auto first = start({});
    const auto endFirst = qScopeGuard([&] { stop(*first); });
    ASSERT_TRUE(shown(*first)) << first->errors.constData();
    const auto pid = static_cast<pid_t>(first->process.processId());
    int rings = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        auto continued = qScopeGuard([&] { ::kill(pid, SIGCONT); });

        platform::ScriptedMessages boxes;
        int readied = 0;
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(SecondStart(JoinArguments(c.arguments), [&] { ++readied; }), 0);
        // It waits for nothing the stopped program would have to do: one store
        // of the mail, milliseconds on an idle machine; the bound leaves a busy
        // one room and still tells it from a start that waits for an answer.
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_EQ(readied, 0);
        EXPECT_TRUE(boxes.shown().empty());
        EXPECT_EQ(stored(QStringLiteral("Active")), c.active);
        EXPECT_EQ(stored(QStringLiteral("FileName")), c.fileName);

        ASSERT_EQ(::kill(pid, SIGCONT), 0);
        continued.dismiss();
        ++rings;
        EXPECT_TRUE(test::WaitFor(
            [&] { return first->errors.count("second start: main window brought to the front") == rings; },
            std::chrono::seconds(30)))
            << first->errors.constData();
        if (!c.fileName.isEmpty()) {
            EXPECT_TRUE(opened(*first, project)) << first->errors.constData();
        }
        EXPECT_TRUE(test::WaitFor([&] { return stored(QStringLiteral("Active")) == QStringLiteral("0"); }));
    }
    EXPECT_EQ(first->errors.count("open project from command line"), 1) << first->errors.constData();

    // A second start as a process of its own ends by itself while the program is stopped.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    auto continued = qScopeGuard([&] { ::kill(pid, SIGCONT); });
    auto next = start({project});
    ASSERT_TRUE(ended(*next)) << next->errors.constData();
    EXPECT_EQ(next->process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(next->process.exitCode(), 0);
    EXPECT_EQ(stored(QStringLiteral("Active")), QStringLiteral("1"));
    EXPECT_EQ(stored(QStringLiteral("FileName")), project);
}

TEST_F(ProgramProcesses, AKilledProgramLeavesNoLockBehind)
{
    auto first = start({});
    ASSERT_TRUE(shown(*first)) << first->errors.constData();
    first->process.kill();
    ASSERT_TRUE(ended(*first));

    auto next = start({});
    const auto endNext = qScopeGuard([&] { stop(*next); });
    EXPECT_TRUE(shown(*next)) << next->errors.constData();
}

// Without a runtime folder of ours, and with the usual private temporary
// folder's name taken, a second start still finds the running program; the
// folder the program made in its place goes when the program ends.
TEST_F(ProgramProcesses, WithoutARuntimeFolderASecondStartHandsOverAndNoFreshFolderIsLeft)
{
    const TakenTemporaryFolder temp(false);
    ASSERT_TRUE(temp.taken());

    auto first = start({}, temp.path());
    const auto endFirst = qScopeGuard([&] { stop(*first); });
    ASSERT_TRUE(shown(*first)) << first->errors.constData();
    for (int start = 1; start <= 2; ++start) {
        auto second = this->start({}, temp.path());
        HandedOver(*second, *first, start);
    }
    EXPECT_LE(temp.freshFolders().size(), 1) << temp.freshFolders().join(' ').toStdString();
    stop(*first);
    EXPECT_EQ(first->process.exitStatus(), QProcess::NormalExit);
    EXPECT_TRUE(temp.freshFolders().isEmpty()) << temp.freshFolders().join(' ').toStdString();
}

// A start from the desktop, with a runtime folder, and one from a terminal,
// without, on the same settings are one program: the second hands over.
TEST_F(ProgramProcesses, StartsWithAndWithoutARuntimeFolderAreOneProgram)
{
    const QTemporaryDir terminalTemp;
    for (const bool desktopFirst : {true, false}) {
        SCOPED_TRACE(desktopFirst ? "the desktop's start first" : "the terminal's start first");
        auto first = start({}, desktopFirst ? QString() : terminalTemp.path());
        const auto endFirst = qScopeGuard([&] { stop(*first); });
        ASSERT_TRUE(shown(*first)) << first->errors.constData();
        auto second = start({}, desktopFirst ? terminalTemp.path() : QString());
        HandedOver(*second, *first, 1);
    }
}

// Another local user made the temporary folder's names the program would
// fall back on before it, and the settings folder is writable by the user's
// group (umask 002): the program starts, and a second start hands over to it.
TEST_F(ProgramProcesses, ForeignTemporaryFoldersAndAGroupWritableSettingsFolderKeepOneProgram)
{
    // Only root can give a folder away; files take the names otherwise.
    const TakenTemporaryFolder temp(::geteuid() == 0);
    ASSERT_TRUE(temp.taken());
    const QByteArray settingsFolder = QFile::encodeName(config.filePath(QStringLiteral("Tolvane")));
    ASSERT_EQ(::mkdir(settingsFolder.constData(), 0775), 0);
    ASSERT_EQ(::chmod(settingsFolder.constData(), 0775), 0);

    auto first = start({}, temp.path());
    const auto endFirst = qScopeGuard([&] { stop(*first); });
    ASSERT_TRUE(shown(*first)) << first->errors.constData();
    EXPECT_FALSE(first->errors.contains("no single-instance lock")) << first->errors.constData();
    auto second = start({}, temp.path());
    HandedOver(*second, *first, 1);
}

// Where no lock can be made at all, every start shows its main window and
// says once that a second copy would not notice it.
TEST_F(ProgramProcesses, WhereNoLockCanBeMadeEveryStartShowsItsWindowAndSaysSo)
{
    ASSERT_TRUE(QDir(config.path()).mkdir(QStringLiteral("Tolvane")));
    test::WriteFileBytes(config.filePath(QStringLiteral("Tolvane/Pemtra.instance")), "in the way");
    auto first = start({});
    const auto endFirst = qScopeGuard([&] { stop(*first); });
    auto second = start({});
    const auto endSecond = qScopeGuard([&] { stop(*second); });
    for (Run *run : {first.get(), second.get()}) {
        ASSERT_TRUE(shown(*run)) << run->errors.constData();
        EXPECT_EQ(run->errors.count("no single-instance lock can be made"), 1) << run->errors.constData();
        EXPECT_TRUE(run->errors.contains("a second copy of the program started now would not notice this one"))
            << run->errors.constData();
    }
}

// A run that was killed could not remove the folder it made in place of the
// usual private temporary folder: the next start removes it.
TEST_F(ProgramProcesses, ATemporaryFolderAKilledRunLeftGoesAtTheNextStart)
{
    const TakenTemporaryFolder temp(false);
    ASSERT_TRUE(temp.taken());
    auto killed = start({}, temp.path());
    ASSERT_TRUE(shown(*killed)) << killed->errors.constData();
    const QStringList left = temp.freshFolders();
    ASSERT_EQ(left.size(), 1);
    killed->process.kill();
    ASSERT_TRUE(ended(*killed));
    ASSERT_EQ(temp.freshFolders(), left);

    auto next = start({}, temp.path());
    const auto endNext = qScopeGuard([&] { stop(*next); });
    ASSERT_TRUE(shown(*next)) << next->errors.constData();
    const QStringList now = temp.freshFolders();
    ASSERT_EQ(now.size(), 1) << now.join(' ').toStdString();
    EXPECT_NE(now, left);
    stop(*next);
    EXPECT_TRUE(temp.freshFolders().isEmpty()) << temp.freshFolders().join(' ').toStdString();
}
