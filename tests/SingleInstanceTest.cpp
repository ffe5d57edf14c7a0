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
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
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
        {"a desktop session's runtime folder", [] { return std::make_shared<RuntimeFolder>(); }},
        {"a terminal without a runtime folder",
         [] {
             auto temp = std::make_shared<QTemporaryDir>();
             auto none = std::make_shared<NoRuntimeFolder>(temp->path());
             return std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(temp, none);
         }},
        {"no runtime folder, the temporary folder's names taken by files", [=] { return withoutRuntime(false); }},
        {"no runtime folder, the temporary folder's names taken by another user's folders, a settings folder its "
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

// The lock follows the settings file it protects: every start on one
// settings file finds the same lock and bell, in a folder beside it that only
// the user can write, whatever environment each start finds itself in, and
// makes no temporary folder for it.
TEST(InstanceLock, EveryStartOnOneSettingsFileFindsTheSameLockInAnyEnvironment)
{
    test::SettingsSandbox settings;
    const QString expected = SettingsFolder() + QStringLiteral("/Pemtra.instance/Tolvane Pemtra Software.lock");
    for (const StartEnvironment &running : StartEnvironments()) {
        for (const StartEnvironment &starting : StartEnvironments()) {
            SCOPED_TRACE(std::string("running in ") + running.what + ", started again in " + starting.what);
            InstanceLock first;
            int rings = 0;
            std::unique_ptr<SecondStartBell> bell;
            {
                const auto environment = running.enter();
                if (!environment) {
                    std::printf("skipped: %s cannot be made here\n", running.what);
                    continue;
                }
                ASSERT_EQ(InstanceLock::lockFilePath(), expected);
                ASSERT_EQ(first.acquire(), InstanceLock::Held);
                bell = std::make_unique<SecondStartBell>(first);
                QObject::connect(bell.get(), &SecondStartBell::rung, [&rings] { ++rings; });
                ASSERT_TRUE(bell->listening());
            }
            const auto environment = starting.enter();
            if (!environment) continue;
            EXPECT_EQ(InstanceLock::lockFilePath(), expected);
            InstanceLock second;
            EXPECT_EQ(second.acquire(), InstanceLock::HeldElsewhere);
            EXPECT_TRUE(RingRunningInstance());
            EXPECT_TRUE(test::WaitFor([&] { return rings == 1; })) << rings;
        }
    }
    // The lock's folder is the user's alone, whatever the settings folder allows.
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(expected).path()).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Where no lock can be made at all, a start is no second start: it goes on as
// the program, says once that a second copy would not notice it, and neither
// keeps nor rings a bell.
TEST(InstanceLock, WhereNoLockCanBeMadeAStartGoesOnAndSaysSoOnce)
{
    struct Case {
        const char *what;
        // Takes the lock folder's place; false where this machine cannot.
        std::function<bool(const QString &lockFolder, const QString &elsewhere)> take;
    };
    const Case cases[] = {
        {"the lock folder's name taken by a file",
         [](const QString &lockFolder, const QString &) {
             QFile file(lockFolder);
             return file.open(QIODevice::WriteOnly);
         }},
        {"the lock folder's name taken by a link to a private folder",
         [](const QString &lockFolder, const QString &elsewhere) {
             return QDir().mkpath(elsewhere) && ::chmod(QFile::encodeName(elsewhere).constData(), 0700) == 0 &&
                    QFile::link(elsewhere, lockFolder);
         }},
        {"the lock folder writable by others",
         [](const QString &lockFolder, const QString &) {
             return QDir().mkpath(lockFolder) && ::chmod(QFile::encodeName(lockFolder).constData(), 0777) == 0;
         }},
        {"the lock folder another user's",
         [](const QString &lockFolder, const QString &) {
             return ::geteuid() == 0 && QDir().mkpath(lockFolder) &&
                    ::chmod(QFile::encodeName(lockFolder).constData(), 0700) == 0 &&
                    ::chown(QFile::encodeName(lockFolder).constData(), 65534, 65534) == 0;
         }},
        {"no settings folder can be made",
         [](const QString &, const QString &elsewhere) {
             QFile blocker(elsewhere);
             if (!blocker.open(QIODevice::WriteOnly)) return false;
             QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, elsewhere + QStringLiteral("/user"));
             SettingsLocationChanged();
             return true;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::SettingsSandbox settings;
        const QString lockFolder = SettingsFolder() + QStringLiteral("/Pemtra.instance");
        const QString elsewhere = settings.folder() + QStringLiteral("/elsewhere");
        if (!c.take(lockFolder, elsewhere)) {
            std::printf("skipped: %s cannot be made here\n", c.what);
            continue;
        }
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
}

TEST(SecondStartBell, EverySecondStartRingsTheRunningProgram)
{
    test::SettingsSandbox settings;
    InstanceLock lock;
    ASSERT_EQ(lock.acquire(), InstanceLock::Held);
    const QString bellPath = lock.folder() + QStringLiteral("/Tolvane Pemtra Software.bell");

    // A program that was killed left its bell behind: nobody answers it.
    {
        const QByteArray path = QFile::encodeName(bellPath);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    ASSERT_TRUE(QFile::exists(bellPath));
    EXPECT_FALSE(RingRunningInstance());

    int rings = 0;
    {
        const SecondStartBell bell(lock);
        QObject::connect(&bell, &SecondStartBell::rung, [&rings] { ++rings; });
        ASSERT_TRUE(bell.listening());
        for (int start = 1; start <= 2; ++start) {
            EXPECT_TRUE(RingRunningInstance());
            EXPECT_TRUE(test::WaitFor([&] { return rings == start; })) << rings;
        }
    }
    // The program ended: a later start finds no bell and becomes the first.
    EXPECT_FALSE(RingRunningInstance());
    EXPECT_EQ(rings, 2);
}

TEST(SecondStartBell, NoneWithoutTheLock)
{
    test::SettingsSandbox settings;
    InstanceLock notHeld;
    const SecondStartBell bell(notHeld);
    EXPECT_FALSE(bell.listening());
    EXPECT_FALSE(RingRunningInstance());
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
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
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
        QSettings settings(config.filePath(QStringLiteral("Tolvane/Pemtra.conf")), QSettings::IniFormat);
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

    const QByteArray opened = "open project from command line: " + project.toLocal8Bit();
    EXPECT_TRUE(test::WaitFor([&] { return first->errors.contains(opened); }, std::chrono::seconds(30)))
        << first->errors.constData();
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
