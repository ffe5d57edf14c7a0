// The automatic update against a real HTTPS server on 127.0.0.1, with the
// passwords in a real keyring: every test of this file runs in a private D-Bus
// session with an unlocked keyring of its own (tests/with_keyring.sh).

#include "app/MainStartup.h"
#include "app/MainWindowServices.h"
#include "app/UpdateDialog.h"
#include "platform/AppState.h"
#include "platform/Keyring.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "platform/UpdateControlFile.h"
#include "platform/UpdateEngine.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/UpdateServer.h"
#include "tests/MainWindowServicesStandIn.h"
#include "tests/ScriptedMessages.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace pemtra::test {
namespace {

const QString kControlFile = QStringLiteral("TPEMTRA.INF");
const QString kAbortTail = QStringLiteral("\r\rPlease check your connection or retry at a later time.");

// Builds the whole expected box text, so the comparison is exact. UpdateAborted("Access Error #1")
// gives "Update aborted : Access Error #1", two carriage returns and the advice from kAbortTail.
QString UpdateAborted(const char *text) { return QStringLiteral("Update aborted : ") + QLatin1String(text) + kAbortTail; }

// Separates two kinds of refusal: text that does not make a complete control file gives
// UpdateNotFoundError, while a well-formed file that names something outside the program folder
// gives UpdateSourceError.
TEST(UpdateControlFile, ReadsOrRefuses)
{
    // 64 hex digits stand for the 32 bytes of a SHA-256, so this passes as a hash by its form; no
    // file with this hash is needed, as the parser sees text alone.
    const QByteArray hash(64, 'a');
    struct Case {
        const char *what;
        QByteArray text;
        int error;
    };
    // The refused entries differ from a good file in one point where possible, so that a failure
    // names the rule that broke. The two good ones describe the same file in different spelling,
    // which lets the loop check both against one set of values.
    const Case cases[] = {
        {"good, LF", "[Update]\nVersion=2.9.2.0\nWhatsNew=NEW.TXT\n; a comment\n[File]\nName=PEMTRA.HLP\nSize=3\nSHA256=" + hash + "\n", 0},
        {"good, CR LF, any case", "[UPDATE]\r\nversion=2.9.2.0\r\n[file]\r\nname=PEMTRA.HLP\r\nsize=3\r\nsha256=" + hash + "\r\n", 0},
        {"no version", "[Update]\n[File]\nName=A\nSize=1\nSHA256=" + hash + "\n", UpdateNotFoundError},
        {"no update section", "Version=2.9.2.0\n", UpdateNotFoundError},
        {"not a version", "[Update]\nVersion=2.x\n", UpdateNotFoundError},
        {"short hash", "[Update]\nVersion=3\n[File]\nName=A\nSize=1\nSHA256=abcd\n", UpdateNotFoundError},
        {"negative size", "[Update]\nVersion=3\n[File]\nName=A\nSize=-1\nSHA256=" + hash + "\n", UpdateNotFoundError},
        {"entry without hash", "[Update]\nVersion=3\n[File]\nName=A\nSize=1\n", UpdateNotFoundError},
        {"one file twice", "[Update]\nVersion=3\n[File]\nName=A\nSize=1\nSHA256=" + hash + "\n[File]\nName=A\nSize=1\nSHA256=" + hash + "\n", UpdateNotFoundError},
        {"html page", "<html><body>Not here</body></html>", UpdateNotFoundError},
        {"leaves the folder", "[Update]\nVersion=3\n[File]\nName=../x\nSize=1\nSHA256=" + hash + "\n", UpdateSourceError},
        {"absolute", "[Update]\nVersion=3\n[File]\nName=/etc/x\nSize=1\nSHA256=" + hash + "\n", UpdateSourceError},
        {"parent", "[Update]\nVersion=3\n[File]\nName=..\nSize=1\nSHA256=" + hash + "\n", UpdateSourceError},
        {"backslash", "[Update]\nVersion=3\n[File]\nName=..\\\\x\nSize=1\nSHA256=" + hash + "\n", UpdateSourceError},
        {"licence elsewhere", "[Update]\nVersion=3\nLicense=../LICENSE\n", UpdateSourceError},
    };
    for (const Case &c : cases) {
        const ParsedUpdateControlFile parsed = ParseUpdateControlFile(c.text);
        EXPECT_EQ(parsed.Error, c.error) << c.what;
        if (c.error == 0) {
            // The assertion must come before Files[0] is read below, since a parser that returned
            // no entry would otherwise lead to a read past the end.
            ASSERT_EQ(parsed.File.Files.size(), 1u) << c.what;
            EXPECT_EQ(parsed.File.Version, "2.9.2.0");
            EXPECT_EQ(parsed.File.Files[0].Name, "PEMTRA.HLP");
            EXPECT_EQ(parsed.File.Files[0].Size, 3);
            // The parsed hash is held as raw bytes, so the 64 digits are turned into 32 bytes
            // before comparing.
            EXPECT_EQ(parsed.File.Files[0].Sha256, QByteArray::fromHex(hash));
        }
    }
}

TEST(UpdateControlFile, VersionsCompareByNumber)
{
    EXPECT_GT(CompareUpdateVersions("2.9.2.0", "2.9.1.0"), 0);
    EXPECT_GT(CompareUpdateVersions("2.10", "2.9.1.0"), 0);
    EXPECT_EQ(CompareUpdateVersions("2.9.1", "2.9.1.0"), 0);
    EXPECT_LT(CompareUpdateVersions("2.9.0.9", "2.9.1.0"), 0);
}

// Base for the engine and dialog tests. It starts with an update in which both installed files
// differ from the served ones, so both would be offered; tests call serveUpdate or the server
// again to replace parts of that.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so a missing server shows up
        // as this one message and not as a row of failed downloads.
        ASSERT_TRUE(server.listening()) << "no test server (openssl missing?)";
        // The engine tests also name the folder themselves in configure. The dialog tests pass no
        // folder to the dialog, so this setting has to be in place before they start.
        ProgramPaths.ProgramPath = folder.path();
        writeFile(QStringLiteral("PEMTRA.HLP"), "old help");
        writeFile(QStringLiteral("pemtra"), "old program");
        serveUpdate({{QStringLiteral("PEMTRA.HLP"), "new help"}, {QStringLiteral("pemtra"), "new program"}});
    }

    // Publishes a control file together with the bodies it lists, so sizes and hashes agree unless
    // an entry claims others. A later call for the same name replaces the earlier reply, so a test
    // that wants a fault calls this first and then overrides one name. Names from earlier calls
    // that are not listed again stay served, and recorded requests are kept.
    void serveUpdate(const QList<ControlFileEntry> &files, const QString &version = QStringLiteral("2.9.2.0"))
    {
        server.serve(kControlFile, MakeControlFile(version, files));
        for (const ControlFileEntry &file : files) server.serve(file.name, file.body);
        server.serve(QStringLiteral("WHATSNEW.TXT"), "Faster reads.");
        server.serve(QStringLiteral("LICENSE.TXT"), "Use it well.");
    }

    // Opening with WriteOnly empties an existing file first, so this also replaces a file. The
    // file is flushed and closed when it goes out of scope. A failed assertion leaves just this
    // helper; the calling test goes on.
    void writeFile(const QString &name, const QByteArray &body)
    {
        QFile file(QDir(folder.path()).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(body);
    }

    // Every entry below the program folder, hidden ones too, with its contents.
    QMap<QString, QByteArray> folderContents() const
    {
        QMap<QString, QByteArray> contents;
        // Hidden entries and subfolders are included so that a staging folder or a saved copy left
        // behind makes two snapshots differ.
        QDirIterator it(folder.path(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            // A folder cannot be opened for reading as a file, so it gets a fixed mark in place of
            // contents. That way even an empty leftover folder counts as a change.
            contents[QDir(folder.path()).relativeFilePath(path)] =
                file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(folder)");
        }
        return contents;
    }

    // Gives an engine all it needs for a check against the fixture's server. Tests that want
    // another address set it after this call, and calling it again brings the normal address back.
    void configure(UpdateEngine &engine)
    {
        engine.setControlFileUrl(server.url(kControlFile));
        engine.setCredentials(QStringLiteral("UPDATE_USER"), QStringLiteral("UPDATE_WORD"));
        engine.setProgramFolder(folder.path());
        engine.setCurrentVersion(QString::fromLatin1(ProgramVersionText));
    }

    SettingsSandbox settings;
    QTemporaryDir folder;
    UpdateServer server;
    // Built from the server's certificate, so it must be declared after the server: members are
    // constructed in the order of declaration. It is also destroyed first, which ends the trust
    // before the server goes.
    TrustedCertificate trust{server.certificate()};
};

// The engine's failures in the order it reported them.
struct Failures {
    // The connection holds a plain pointer to this object, so the object must stay in place for as
    // long as the engine may report. The tests keep it beside the engine in the same scope.
    explicit Failures(UpdateEngine &engine)
    {
        QObject::connect(&engine, &UpdateEngine::failed, [this](int code) { codes.push_back(code); });
    }
    std::vector<int> codes;
};

// Follows one update from check to install, and proves on the way that a large file is written to
// the staging folder piece by piece while the installed file stays untouched.
TEST_F(UpdateTest, EngineFindsDownloadsChecksAndReplaces)
{
    UpdateEngine engine;
    configure(engine);
    Failures failures(engine);
    // Same contents as the served file, so its size and hash match the control file and it must be
    // missing from the list of files to update.
    writeFile(QStringLiteral("UNCHANGED.PDF"), "same");
    const QByteArray help(200000, 'h');
    serveUpdate({{QStringLiteral("PEMTRA.HLP"), help}, {QStringLiteral("UNCHANGED.PDF"), "same"}});
    // The second half is sent once the first has gone to the disk.
    server.serveInTwo(QStringLiteral("PEMTRA.HLP"), help);

    ASSERT_TRUE(engine.checkForNewVersion());
    // Only what differs from the installed files is offered.
    EXPECT_EQ(engine.updateFileList(), QStringList{QStringLiteral("PEMTRA.HLP")});
    ASSERT_FALSE(server.requests().isEmpty());
    // The first recorded request already has the header, so the engine sends the credentials
    // without waiting for the server to ask for them.
    EXPECT_EQ(server.requests().first().authorization, "Basic " + QByteArray("UPDATE_USER:UPDATE_WORD").toBase64());
    EXPECT_EQ(engine.fetchWhatsNew(), QStringLiteral("Faster reads."));
    EXPECT_EQ(engine.fetchLicense(), QStringLiteral("Use it well."));

    qint64 lastPosition = 0;
    qint64 largestPiece = 0;
    // Runs while download() below is still waiting. Positions must rise strictly, so a repeated or
    // backward report fails the test.
    QObject::connect(&engine, &UpdateEngine::fileProgress, [&](const QString &, qint64 size, qint64 position) {
        EXPECT_EQ(size, help.size());
        EXPECT_GT(position, lastPosition);
        largestPiece = std::max(largestPiece, position - lastPosition);
        lastPosition = position;
        // Of the 200000 bytes the server sends 100000 and then holds, so a report must come at
        // exactly 100000. The staged file must have that size already, which shows that data is on
        // disk before it is reported. Without the release here the download would get no more
        // data.
        if (position == help.size() / 2) {
            QFile staged(QDir(engine.stagingFolder()).filePath(QStringLiteral("PEMTRA.HLP")));
            EXPECT_EQ(staged.size(), position);
            server.release();
        }
    });
    ASSERT_TRUE(engine.download(engine.updateFileList()));
    EXPECT_EQ(lastPosition, help.size());
    // With one report for the whole file the largest piece would be 200000; anything less shows
    // that progress came in steps.
    EXPECT_LT(largestPiece, help.size());
    // Nothing is replaced before the restart.
    EXPECT_EQ(folderContents().value(QStringLiteral("PEMTRA.HLP")), "old help");

    ASSERT_TRUE(engine.install());
    const auto after = folderContents();
    EXPECT_EQ(after.value(QStringLiteral("PEMTRA.HLP")), help);
    // This file was not in the control file served for this test, so the install must leave it
    // alone.
    EXPECT_EQ(after.value(QStringLiteral("pemtra")), "old program");
    EXPECT_FALSE(after.contains(QString::fromLatin1(kUpdateStagingFolder)));
    EXPECT_TRUE(failures.codes.empty());
}

// Runs the full sequence once per fault and expects exactly one failure code and an unchanged
// folder, whether the fault appears in the check or in the download.
TEST_F(UpdateTest, EngineReportsEachFaultWithItsCodeAndLeavesTheFolderAsItWas)
{
    struct Case {
        const char *what;
        // Applied on top of the good default update, so an entry states only what is wrong with
        // it.
        std::function<void(UpdateServer &)> serve;
        int code;
        // Short only where the server keeps silent, so a slow machine fails no other case.
        int timeoutMs = kUpdateTransferTimeoutMs;
    };
    const Case cases[] = {
        {"a file that is not what the control file says",
         [](UpdateServer &s) {
             // The first file is correct and the second claims a hash that is not its body's. The
             // good file must not be installed either: an update is taken whole or not at all.
             s.serve(kControlFile,
                            MakeControlFile("3.0", {{QStringLiteral("PEMTRA.HLP"), "new help"},
                                                    {QStringLiteral("pemtra"), "new program", QByteArray(64, '0')}}));
         },
         UpdateSignatureError},
        {"a file longer than announced",
         [](UpdateServer &s) {
             // The control file announces the 11 bytes of "new program", while the reply set next
             // sends 26 for the same name.
             s.serve(kControlFile, MakeControlFile("3.0", {{QStringLiteral("pemtra"), "new program"}}));
             s.serve(QStringLiteral("pemtra"), "new program, and then some");
         },
         UpdateSignatureError},
        {"a name outside the folder",
         [](UpdateServer &s) {
             s.serve(kControlFile, MakeControlFile("3.0", {{QStringLiteral("../x"), "escaped"}}));
             // The file is really there to be fetched, so the check after the loop shows that the
             // engine refused the name and did not merely miss the file.
             s.serve(QStringLiteral("../x"), "escaped");
         },
         UpdateSourceError},
        {"no control file", [](UpdateServer &s) { s.answer(kControlFile, 404); }, UpdateNotFoundError},
        {"no file", [](UpdateServer &s) { s.answer(QStringLiteral("pemtra"), 404); }, UpdateNotFoundError},
        {"a control file that does not read", [](UpdateServer &s) { s.serve(kControlFile, "<html/>"); },
         UpdateNotFoundError},
        {"refused credentials", [](UpdateServer &s) { s.answer(kControlFile, 401); }, UpdateAccessError},
        {"forbidden", [](UpdateServer &s) { s.answer(kControlFile, 403); }, UpdateAccessError},
        {"no answer in time", [](UpdateServer &s) { s.hang(QStringLiteral("pemtra")); }, UpdateAccessError, 300},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back the replies that the case before this one changed; without it a 404 or a
        // silent reply would carry over into the next case.
        serveUpdate({{QStringLiteral("PEMTRA.HLP"), "new help"}, {QStringLiteral("pemtra"), "new program"}});
        c.serve(server);
        const auto before = folderContents();
        UpdateEngine engine;
        configure(engine);
        engine.setTransferTimeout(c.timeoutMs);
        Failures failures(engine);
        // A step runs only if the one before it succeeded, as the dialog would do it. If a fault
        // went unnoticed, the install would run and the folder comparison below would catch it.
        if (engine.checkForNewVersion() && engine.download(engine.updateFileList())) engine.install();
        EXPECT_EQ(failures.codes, std::vector<int>{c.code});
        EXPECT_EQ(folderContents(), before);
    }
    EXPECT_FALSE(server.requested(QStringLiteral("../x")));
}

// A server whose certificate is trusted nowhere never sees the request, so it
// is never given the credentials.
TEST_F(UpdateTest, AServerNotTrustedIsNeverSentTheCredentials)
{
    UpdateServer stranger;
    ASSERT_TRUE(stranger.listening());
    stranger.serve(kControlFile, MakeControlFile("3.0", {{QStringLiteral("pemtra"), "new program"}}));
    UpdateEngine engine;
    configure(engine);
    // Replaces just the address. The credentials from configure stay set, so the engine does have
    // something it could send.
    engine.setControlFileUrl(stranger.url(kControlFile));
    Failures failures(engine);
    EXPECT_FALSE(engine.checkForNewVersion());
    EXPECT_EQ(failures.codes, std::vector<int>{UpdateAccessError});
    EXPECT_TRUE(stranger.requests().isEmpty());
}

// PEMTRA.HLP can be replaced but zz cannot, so the install fails with part of the work possibly
// done. The old help file must be back afterwards and no staging folder left.
TEST_F(UpdateTest, ReplacementThatFailsPutsEveryFileBack)
{
    // The second file's place holds a folder, which is never replaced.
    QDir(folder.path()).mkdir(QStringLiteral("zz"));
    serveUpdate({{QStringLiteral("PEMTRA.HLP"), "new help"}, {QStringLiteral("zz"), "a file"}});
    const auto before = folderContents();
    UpdateEngine engine;
    configure(engine);
    Failures failures(engine);
    ASSERT_TRUE(engine.checkForNewVersion());
    // The download has to succeed here: it writes to the staging folder, and the folder in the way
    // matters only when the files are moved into place.
    ASSERT_TRUE(engine.download(engine.updateFileList()));
    EXPECT_FALSE(engine.install());
    EXPECT_EQ(failures.codes, std::vector<int>{UpdateReplaceError});
    EXPECT_EQ(folderContents(), before);
}

TEST_F(UpdateTest, NothingIsContactedOverPlainHttpOrWithoutANewerVersion)
{
    UpdateEngine engine;
    configure(engine);
    Failures failures(engine);
    // Host, port and path stay the same and the scheme alone changes, so the access error is owed
    // to plain HTTP.
    engine.setControlFileUrl(server.url(kControlFile).replace(QStringLiteral("https:"), QStringLiteral("http:")));
    EXPECT_FALSE(engine.checkForNewVersion());
    EXPECT_EQ(failures.codes, std::vector<int>{UpdateAccessError});
    EXPECT_TRUE(server.requests().isEmpty());

    failures.codes.clear();
    configure(engine);
    // The served file differs from the installed one, yet the version equals the program's own.
    // That must end as "nothing newer": a false result without a failure code.
    serveUpdate({{QStringLiteral("pemtra"), "new program"}}, QString::fromLatin1(ProgramVersionText));
    EXPECT_FALSE(engine.checkForNewVersion());
    EXPECT_TRUE(failures.codes.empty());
}

// Acts on the dialog's pages as they come up, in order, and records them.
class PageScript {
public:
    using Step = std::pair<int, std::function<void(TUpdateAvailableDialog &)>>;
    // Must be created before the call that shows the dialog, because that call blocks and the
    // timers do their work inside it. The dialog must outlive the script, which keeps a reference
    // to it.
    PageScript(TUpdateAvailableDialog &dialog, std::vector<Step> steps) : m_dialog(dialog), m_steps(std::move(steps))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            if (!m_dialog.isVisible()) return;
            const int page = m_dialog.currentPage();
            // Notes a page when it differs from the last one noted, so a page that stays up for
            // many polls appears once and a return to it appears again. A page that comes and goes
            // between two polls is missed.
            if (pages.isEmpty() || pages.back() != page) pages << page;
            // The position moves on before the action runs, so a step runs once however long its
            // page stays up, and done() tells that the last step was started, not that its effect
            // is complete. A page that is not the next one expected is noted and left alone.
            if (m_next < m_steps.size() && m_steps[m_next].first == page) m_steps[m_next++].second(m_dialog);
        });
        m_poll.start();
        // A test that went wrong ends instead of waiting for ever.
        m_guard.setSingleShot(true);
        QObject::connect(&m_guard, &QTimer::timeout, [this] { m_dialog.reject(); });
        // After 20 seconds the dialog is rejected, which lets the blocked call return; the test
        // then fails on done() or on its results.
        m_guard.start(20000);
    }
    bool done() const { return m_next == m_steps.size(); }
    QList<int> pages;

private:
    TUpdateAvailableDialog &m_dialog;
    std::vector<Step> m_steps;
    size_t m_next = 0;
    QTimer m_poll;
    QTimer m_guard;
};

// Clicks once the script's timer has returned, as a user's click would come.
void Click(TUpdateAvailableDialog &dialog, const char *name)
{
    auto *button = dialog.findChild<QPushButton *>(QString::fromLatin1(name));
    ASSERT_TRUE(button) << name;
    // A direct click would run the dialog's handler inside the poll's own callback, and the script
    // could not react to further pages until that handler returned. Like a user's click, it has no
    // effect on a disabled button.
    QMetaObject::invokeMethod(button, &QPushButton::click, Qt::QueuedConnection);
}

// Uses EXPECT because a fatal assertion is possible only in a function that returns nothing. The
// name must belong to a child of exactly the asked kind of control, or the result is null.
template <typename Control>
Control *Find(TUpdateAvailableDialog &dialog, const char *name)
{
    auto *control = dialog.findChild<Control *>(QString::fromLatin1(name));
    EXPECT_TRUE(control) << name;
    return control;
}

// Update Now, then Next on what's new, the accepted licence and the file list.
std::vector<PageScript::Step> StepsThroughTheFileList()
{
    // Ends with the click that starts the download. Callers add a step for the page they want to
    // reach, or cut the list before it.
    return {
        {UpdatePageAvailable, [](TUpdateAvailableDialog &d) { Click(d, "UpdateNowBtn"); }},
        {UpdatePageWhatsNew, [](TUpdateAvailableDialog &d) { Click(d, "NextBtn"); }},
        {UpdatePageLicense,
         [](TUpdateAvailableDialog &d) {
             // Clicked directly, so the box is ticked and Next enabled before the queued click on
             // the button arrives.
             Find<QCheckBox>(d, "AcceptCheckBox1")->click();
             Click(d, "NextLicenseBtn");
         }},
        {UpdatePageFiles, [](TUpdateAvailableDialog &d) { Click(d, "NextFilesBtn"); }},
    };
}

// Runs the dialog on top of the engine's fixture, with the end of the program counted and the
// message boxes answered by the test in place of a user.
class UpdateDialogTest : public UpdateTest {
protected:
    void SetUp() override
    {
        UpdateTest::SetUp();
        SetMainWindowServices(&services);
    }
    // The services object is a member of this fixture, so the global pointer to it must be cleared
    // before the fixture is destroyed.
    void TearDown() override { SetMainWindowServices(nullptr); }

    // The last argument is the notice's ID. noticeSeen stores the same "PT1", which is what makes
    // the dialog treat the notice as already shown.
    void init(TUpdateAvailableDialog &dialog)
    {
        dialog.InitAutoUpdate(QString::fromLatin1(SetupPath), QStringLiteral("Tolvane Pemtra Software"),
                              QStringLiteral("UPDATE_USER"), QStringLiteral("UPDATE_WORD"), server.url(kControlFile),
                              QStringLiteral("PT1"));
    }
    // The notice was seen before, with the notification as given.
    void noticeSeen(bool notify)
    {
        // Stores the two values that the first start page would write, so it must run before the
        // check that reads them.
        TReg reg(QString::fromLatin1(SetupPath));
        reg.WriteString(kUpdateNotificationSubKey, QStringLiteral("FirstTimeStartID"), QStringLiteral("PT1"));
        reg.WriteBool(kUpdateNotificationSubKey, QStringLiteral("UpdateNotification"), notify);
    }
    QString storedUpdate(const QString &subKey, const char *value) const
    {
        // Reads the settings afresh and not the dialog's fields, so it shows what was really
        // stored. The default text tells a missing value from an empty one.
        return TReg(QString::fromLatin1(SetupPath)).ReadString(subKey, QString::fromLatin1(value), "(missing)");
    }

    struct EndRecorder : MainWindowServices {
        // Counts the request to end the program, which the restart page makes, so the test process
        // keeps running.
        void EndProgram() override { ++ended; }
        int ended = 0;
    } services;
    platform::ScriptedMessages messages;
};

TEST_F(UpdateDialogTest, FirstStartShowsTheNoticeOnceAndStoresTheChoice)
{
    {
        TUpdateAvailableDialog dialog;
        init(dialog);
        PageScript script(dialog, {{UpdatePageFirstStart, [](TUpdateAvailableDialog &d) {
                                        Find<QRadioButton>(d, "R1")->click();
                                        Click(d, "AutoUpdateNoteCloseBtn");
                                    }}});
        EXPECT_FALSE(Find<QRadioButton>(dialog, "R1")->isChecked());  // "No" is offered first
        EXPECT_TRUE(dialog.CheckForUpdateAuto());                     // the choice counts at once
        EXPECT_TRUE(script.done());
        EXPECT_EQ(storedUpdate(kUpdateNotificationSubKey, "FirstTimeStartID"), "PT1");
        EXPECT_EQ(storedUpdate(kUpdateNotificationSubKey, "UpdateNotification"), "1");
        EXPECT_TRUE(server.requested(kControlFile));
    }
    // The first dialog is gone by now, so that the notice stays away can come only from the stored
    // settings.
    TUpdateAvailableDialog next;
    init(next);
    PageScript none(next, {});
    next.CheckForUpdateAuto();
    EXPECT_TRUE(none.pages.isEmpty());
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(UpdateDialogTest, StartUpCheckWithTheNotificationOffContactsNothing)
{
    noticeSeen(false);
    TUpdateAvailableDialog dialog;
    init(dialog);
    EXPECT_FALSE(dialog.CheckForUpdateAuto());
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(messages.shown().empty());

    // Without a configured host the program never gets as far.
    TReg reg(QString::fromLatin1(SetupPath));
    // The notification is switched on again so that the missing host is the one reason left for
    // not contacting the server.
    noticeSeen(true);
    EXPECT_FALSE(RunStartupUpdateCheck(reg));
    EXPECT_TRUE(server.requests().isEmpty());
}

// The same 404 is silent in the check at start and gives one box when the user asks for a check.
// Later parts reuse the dialog, so the messages are cleared before each to count from zero.
TEST_F(UpdateDialogTest, FaultsShowOneBoxPerCheckAndNoneAtStart)
{
    noticeSeen(true);
    server.answer(kControlFile, 404);
    TUpdateAvailableDialog dialog;
    init(dialog);
    EXPECT_FALSE(dialog.CheckForUpdateAuto());
    EXPECT_TRUE(server.requested(kControlFile));
    EXPECT_TRUE(messages.shown().empty());

    // No update has been found at this point, so the dialog opens on the page that offers a check.
    PageScript script(dialog, {{UpdatePageCheckNow, [](TUpdateAvailableDialog &d) { Click(d, "CheckforUpdateBtn"); }}});
    dialog.ShowUpdateDialog(QString());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, UpdateAborted("Update Not Found Error #2"));
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Error);
    EXPECT_FALSE(dialog.isVisible());

    // A server that stops answering gives up after the transfer time-out.
    messages.clear();
    server.hang(kControlFile);
    dialog.Engine().setTransferTimeout(300);
    EXPECT_FALSE(dialog.CheckForUpdate(true));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, UpdateAborted("Access Error #1"));
    // Back to the normal limit, so that the next check cannot fail for being slow.
    dialog.Engine().setTransferTimeout(kUpdateTransferTimeoutMs);

    messages.clear();
    // The version is newer, but the one listed file has the contents already installed, so there
    // is nothing to offer. This also replaces the silent reply set above.
    serveUpdate({{QStringLiteral("pemtra"), "old program"}});  // nothing differs
    EXPECT_FALSE(dialog.CheckForUpdate(true));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text,
              "No update available, you are currently using the most recent version of this software.");

    // InitAutoUpdate is left out on purpose; the check must say so in a box and not try to contact
    // anything.
    TUpdateAvailableDialog uninitialised;
    messages.clear();
    EXPECT_FALSE(uninitialised.CheckForUpdate(true));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "Automatic Update Not Initialized!");
}

TEST_F(UpdateDialogTest, PagesWalkThroughTheUpdateWithNextAndRestart)
{
    noticeSeen(true);
    TUpdateAvailableDialog dialog;
    init(dialog);
    // The restart step starts a program; this one ends at once with success, so no real copy is
    // launched from the test.
    dialog.Engine().setProgramToStart(QStringLiteral("/bin/true"));
    ASSERT_TRUE(dialog.CheckForUpdateAuto());
    bool nextWasOffLicence = false;
    bool nextWasOffWithoutFiles = false;
    QString whatsNew;
    PageScript script(
        dialog,
        {{UpdatePageAvailable, [](TUpdateAvailableDialog &d) { Click(d, "UpdateNowBtn"); }},
         {UpdatePageWhatsNew,
          [&](TUpdateAvailableDialog &d) {
              whatsNew = Find<QTextEdit>(d, "UpdateInfoMemo")->toPlainText();
              Click(d, "NextBtn");
          }},
         {UpdatePageLicense,
          [&](TUpdateAvailableDialog &d) {
              // Looked at before the licence is accepted, since the click in the next line is what
              // enables the button.
              nextWasOffLicence = !Find<QPushButton>(d, "NextLicenseBtn")->isEnabled();
              Find<QCheckBox>(d, "AcceptCheckBox1")->click();
              Click(d, "NextLicenseBtn");
          }},
         {UpdatePageFiles,
          [&](TUpdateAvailableDialog &d) {
              auto *list = Find<QListWidget>(d, "checklist");
              // With every file unchecked Next must be off. Then one of the two files is checked
              // again, so the install can be seen to respect the choice: pemtra becomes new and
              // PEMTRA.HLP stays old.
              for (int n = 0; n < list->count(); ++n) list->item(n)->setCheckState(Qt::Unchecked);
              nextWasOffWithoutFiles = !Find<QPushButton>(d, "NextFilesBtn")->isEnabled();
              list->findItems(QStringLiteral("pemtra"), Qt::MatchExactly).value(0)->setCheckState(Qt::Checked);
              Click(d, "NextFilesBtn");
          }},
         {UpdatePageRestart, [](TUpdateAvailableDialog &d) { Click(d, "RestartBtn"); }}});
    QList<int> pagesWhileDownloading;
    // Notes the page at the moment of each progress report, because the script's poll may miss a
    // quick download. This is how the test still proves that the download page was up.
    QObject::connect(&dialog.Engine(), &UpdateEngine::fileProgress,
                     [&] { pagesWhileDownloading << dialog.currentPage(); });
    dialog.ShowUpdateDialog(QStringLiteral("Tolvane Pemtra Software"));

    EXPECT_TRUE(script.done());
    script.pages.removeAll(UpdatePageDownload);  // may pass too quickly to be seen
    EXPECT_EQ(script.pages, (QList<int>{UpdatePageAvailable, UpdatePageWhatsNew, UpdatePageLicense, UpdatePageFiles,
                                        UpdatePageRestart}));
    EXPECT_FALSE(pagesWhileDownloading.isEmpty());
    EXPECT_EQ(pagesWhileDownloading.count(UpdatePageDownload), pagesWhileDownloading.size());
    EXPECT_EQ(dialog.windowTitle(), "Tolvane Pemtra Software - Check for Update");
    EXPECT_EQ(whatsNew, "Faster reads.");
    EXPECT_TRUE(nextWasOffLicence);
    EXPECT_TRUE(nextWasOffWithoutFiles);
    const auto after = folderContents();
    EXPECT_EQ(after.value(QStringLiteral("pemtra")), "new program");
    EXPECT_EQ(after.value(QStringLiteral("PEMTRA.HLP")), "old help");  // left unchecked
    EXPECT_EQ(services.ended, 1);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(dialog.isVisible());
}

TEST_F(UpdateDialogTest, CancelOnAnyStepEndsTheUpdateWithTheFolderUnchanged)
{
    noticeSeen(true);
    struct Case {
        int page;
        const char *cancel;
    };
    const Case cases[] = {
        {UpdatePageWhatsNew, "CancelBtn2"},
        {UpdatePageLicense, "CancelTab4Btn"},
        {UpdatePageFiles, "CancelTab5Btn"},
        {UpdatePageRestart, "CancelTab7Btn"},
    };
    // Taken once for all cases, so anything that one cancelled update leaves behind also fails the
    // cases after it.
    const auto before = folderContents();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cancel);
        TUpdateAvailableDialog dialog;
        init(dialog);
        ASSERT_TRUE(dialog.CheckForUpdateAuto());
        std::vector<PageScript::Step> steps = StepsThroughTheFileList();
        // Cuts the walk at the page under test and puts Cancel in its place. For UpdatePageLicense
        // the first two steps remain. UpdatePageRestart has no step in the list, so nothing is cut
        // and Cancel follows the whole walk.
        const auto at = std::find_if(steps.begin(), steps.end(), [&c](const auto &step) { return step.first == c.page; });
        steps.erase(at, steps.end());
        steps.push_back({c.page, [cancel = c.cancel](TUpdateAvailableDialog &d) { Click(d, cancel); }});
        // The server keeps the requests of earlier cases, so the count marks where this case
        // begins.
        const qsizetype requestsBefore = server.requests().size();
        PageScript script(dialog, steps);
        dialog.ShowUpdateDialog(QString());
        EXPECT_TRUE(script.done());
        EXPECT_EQ(script.pages.back(), c.page);
        EXPECT_FALSE(dialog.isVisible());
        // For the restart page the files have been downloaded by now, so an equal folder also
        // means that Cancel removed the staged copies.
        EXPECT_EQ(folderContents(), before);
        // Cancel on the file list downloads nothing.
        if (c.page < UpdatePageRestart) {
            for (const UpdateServerRequest &request : server.requests().mid(requestsBefore))
                EXPECT_FALSE(request.path.endsWith("/pemtra") || request.path.endsWith("/PEMTRA.HLP"));
        }
    }
    EXPECT_EQ(services.ended, 0);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(UpdateDialogTest, MismatchedDownloadAbortsWithOneSignatureBox)
{
    noticeSeen(true);
    // The served body stays as it was and the control file claims another hash for it. The
    // installed file does not match that hash either, so the file is offered and the fault shows
    // only after the download.
    server.serve(kControlFile, MakeControlFile("3.0", {{QStringLiteral("pemtra"), "new program", QByteArray(64, 'f')}}));
    TUpdateAvailableDialog dialog;
    init(dialog);
    ASSERT_TRUE(dialog.CheckForUpdateAuto());
    const auto before = folderContents();
    PageScript script(dialog, StepsThroughTheFileList());
    dialog.ShowUpdateDialog(QString());
    EXPECT_TRUE(script.done());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, UpdateAborted("Signature Error #11"));
    EXPECT_FALSE(script.pages.contains(UpdatePageRestart));
    EXPECT_EQ(folderContents(), before);
}

TEST_F(UpdateDialogTest, AbortDuringTheDownloadAsksOnceThenStopsWithoutABox)
{
    noticeSeen(true);
    server.hang(QStringLiteral("pemtra"));  // the download never ends by itself
    TUpdateAvailableDialog dialog;
    init(dialog);
    ASSERT_TRUE(dialog.CheckForUpdateAuto());
    const auto before = folderContents();
    // Answers are used up in the order given: the first question gets Cancel and the second Yes.
    messages.answer(platform::ModalResult::Cancel);  // first thought better of it
    messages.answer(platform::ModalResult::Yes);
    bool stillDownloading = false;
    std::vector<PageScript::Step> steps = StepsThroughTheFileList();
    steps.push_back({UpdatePageDownload, [&](TUpdateAvailableDialog &d) {
                         // Clicked directly because the scripted answer comes back at once, so the
                         // next line can see whether the dialog is still open. The second click
                         // ends the update and is queued like a user's.
                         Find<QPushButton>(d, "AbortUpdateBtn")->click();  // Cancel: goes on
                         stillDownloading = d.isVisible();
                         Click(d, "AbortUpdateBtn");
                     }});
    PageScript script(dialog, steps);
    dialog.ShowUpdateDialog(QString());
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(stillDownloading);
    // Both boxes are the question itself; a third would mean that the user's own abort was also
    // reported as an error.
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.last().text, "Abort update process?");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(folderContents(), before);
}

TEST_F(UpdateDialogTest, ProxyPageKeepsAPortInRangeAndItsPasswordInTheKeyring)
{
    noticeSeen(true);
    // A proxy on 127.0.0.1 that only notes what it was asked for.
    QTcpServer proxy;
    // Port 0 lets the system pick a free port, which is then entered on the proxy page.
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    QByteArray proxyHead;
    QObject::connect(&proxy, &QTcpServer::newConnection, [&] {
        QTcpSocket *socket = proxy.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [&proxyHead, socket] {
            // The request may arrive in pieces, so they are collected until the empty line that
            // ends an HTTP header. The proxy then hangs up without an answer, and the check cannot
            // get through.
            proxyHead += socket->readAll();
            if (proxyHead.contains("\r\n\r\n")) socket->disconnectFromHost();
        });
    });

    TUpdateAvailableDialog dialog;
    init(dialog);
    bool stayedOnBadPort = false;
    PageScript script(dialog, {{UpdatePageProxy, [&](TUpdateAvailableDialog &d) {
                                    Find<QCheckBox>(d, "UseProxy")->setChecked(true);
                                    Find<QLineEdit>(d, "ProxyAddress")->setText(QStringLiteral("127.0.0.1"));
                                    Find<QLineEdit>(d, "ProxyUsername")->setText(QStringLiteral("proxy-user"));
                                    Find<QLineEdit>(d, "ProxyPassword")->setText(QStringLiteral("proxy-secret"));
                                    // Below the range, just above the top value 65535, not a
                                    // number, and empty. Accept is clicked directly so that the
                                    // page can be checked right after each one; the first value
                                    // that is let through ends the step with the flag false.
                                    for (const char *bad : {"0", "65536", "80a", ""}) {
                                        Find<QLineEdit>(d, "ProxyPortNumber")->setText(QString::fromLatin1(bad));
                                        Find<QPushButton>(d, "AcceptBtn")->click();
                                        stayedOnBadPort = d.isVisible() && d.currentPage() == UpdatePageProxy;
                                        if (!stayedOnBadPort) return;
                                    }
                                    Find<QLineEdit>(d, "ProxyPortNumber")->setText(QString::number(proxy.serverPort()));
                                    Click(d, "AcceptBtn");
                                }}});
    dialog.ShowProxySettingDialog();
    EXPECT_TRUE(script.done());
    EXPECT_TRUE(stayedOnBadPort);
    EXPECT_FALSE(dialog.isVisible());  // shown alone, the page closes the window
    EXPECT_EQ(storedUpdate(kUpdateProxySubKey, "USE"), "1");
    EXPECT_EQ(storedUpdate(kUpdateProxySubKey, "ADDR"), "127.0.0.1");
    EXPECT_EQ(storedUpdate(kUpdateProxySubKey, "PORT"), QString::number(proxy.serverPort()));
    EXPECT_EQ(storedUpdate(kUpdateProxySubKey, "UN"), "proxy-user");
    // The password must be absent from the settings, and the next line finds it in the keyring.
    EXPECT_EQ(storedUpdate(kUpdateProxySubKey, "PW"), "(missing)");
    EXPECT_EQ(ReadSecret(kProxyPasswordSecret), QStringLiteral("proxy-secret"));

    // The check now goes through the proxy.
    dialog.CheckForUpdate(false);
    // An HTTPS connection through a proxy starts by asking for a tunnel to host and port. The
    // space after the port keeps a longer number that begins with the same digits from matching.
    EXPECT_TRUE(proxyHead.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(server.port()) + " "))
        << proxyHead.constData();
    EXPECT_TRUE(server.requests().isEmpty());
}

// Starts from settings that hold both passwords as clear text, and follows them through two
// program starts: the first moves them to the keyring, the second uses them from there.
TEST_F(UpdateDialogTest, ClearPasswordsInTheSettingsMoveToTheKeyring)
{
    noticeSeen(false);
    TReg reg(QString::fromLatin1(SetupPath));
    reg.WriteString(kUpdateProxySubKey, QStringLiteral("PW"), QStringLiteral("old-proxy-secret"));
    reg.WriteString(QString::fromLatin1(UpdateServerSubKey), QStringLiteral("HOST"), server.url(QString()).section('/', 0, 2));
    reg.WriteString(QString::fromLatin1(UpdateServerSubKey), QStringLiteral("USERID"), QStringLiteral("UPDATE_USER"));
    reg.WriteString(QString::fromLatin1(UpdateServerSubKey), QStringLiteral("PW"), QStringLiteral("UPDATE_WORD"));

    SetMainWindowServices(nullptr);  // the program's own: the real dialog
    TUpdateAvailableDialog dialog;
    // The start-up check works on the dialog that this global points to. The dialog is local to
    // the test, so the pointer is cleared right after the call.
    UpdateAvailableDialog = &dialog;
    EXPECT_FALSE(RunStartupUpdateCheck(reg));  // notification off: no contact
    UpdateAvailableDialog = nullptr;

    // The dialog is set up even with the notification off, so the passwords are moved although no
    // check takes place.
    EXPECT_TRUE(dialog.Initialised);
    EXPECT_EQ(storedUpdate(kUpdateProxySubKey, "PW"), "(missing)");
    EXPECT_EQ(storedUpdate(QString::fromLatin1(UpdateServerSubKey), "PW"), "(missing)");
    EXPECT_EQ(ReadSecret(kProxyPasswordSecret), QStringLiteral("old-proxy-secret"));
    EXPECT_EQ(ReadSecret(kUpdatePasswordSecret), QStringLiteral("UPDATE_WORD"));

    // From the keyring on the next start, and sent to the server.
    TUpdateAvailableDialog next;
    UpdateAvailableDialog = &next;
    noticeSeen(true);
    // Its result does not matter here; the test needs just the request it sends, with the password
    // that now exists only in the keyring.
    RunStartupUpdateCheck(reg);
    UpdateAvailableDialog = nullptr;
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().authorization, "Basic " + QByteArray("UPDATE_USER:UPDATE_WORD").toBase64());
    EXPECT_EQ(Find<QLineEdit>(next, "ProxyPassword")->text(), "old-proxy-secret");
}

} // namespace
} // namespace pemtra::test
