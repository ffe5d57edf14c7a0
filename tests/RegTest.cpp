#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "platform/Waits.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <poll.h>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pemtra;
using pemtra::platform::ScriptedMessages;
using pemtra::test::SettingsSandbox;

namespace {

const QString kPath = QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\SETUP");
constexpr QFileDevice::Permissions kAnyoneElse = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                 QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                 QFileDevice::WriteOther | QFileDevice::ExeOther;

struct ConversionCase {
    const char *text;
    std::optional<int32_t> value;
};

} // namespace

TEST(StrToInt, FollowsTheProgramsIntegerTextRules)
{
    const ConversionCase cases[] = {
        {"42", 42},           {"  42", 42},         {"+7", 7},
        {"-5", -5},           {"007", 7},           {"$1F", 31},
        {"$1f", 31},          {"-$10", -16},        {"$FFFFFFFF", -1},
        {"$80000000", INT32_MIN},                   {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},                 {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},              {"$100000000", std::nullopt},
        {"", std::nullopt},   {"  ", std::nullopt}, {"-", std::nullopt},
        {"$", std::nullopt},  {"42a", std::nullopt}, {"42 ", std::nullopt},
        {"4 2", std::nullopt}, {"--5", std::nullopt}, {"1.5", std::nullopt},
        {"0x10", std::nullopt}, {"$G", std::nullopt}, {"- 5", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TryStrToInt(QString::fromLatin1(c.text)), c.value);
        EXPECT_EQ(StrToIntDef(QString::fromLatin1(c.text), -99), c.value.value_or(-99));
    }
}

class RegTest : public ::testing::Test {
protected:
    SettingsSandbox sandbox;
    TReg reg{kPath};
};

TEST_F(RegTest, ReadsFollowTheStoredText)
{
    struct Case {
        const char *stored;  // nullptr: no value at all
        bool boolWithFalse;
        bool boolWithTrue;
        int32_t integer;     // read with default 99
    };
    const Case cases[] = {
        {"1", true, true, 1},       {"2", true, true, 2},         {"0", false, false, 0},
        {"-1", false, false, -1},   {"  42", true, true, 42},     {"$10", true, true, 16},
        {"42x", false, true, 99},   {"abc", false, true, 99},     {"", false, true, 99},
        {"true", false, true, 99},  {nullptr, false, true, 99},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        {
            auto stored = SettingsSandbox::stored();
            if (c.stored)
                stored.setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/V"), QString::fromLatin1(c.stored));
            else
                stored.remove(QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/V"));
        }
        EXPECT_EQ(reg.ReadBool("PRG", "V", false), c.boolWithFalse);
        EXPECT_EQ(reg.ReadBool("PRG", "V", true), c.boolWithTrue);
        EXPECT_EQ(reg.ReadInteger("PRG", "V", 99), c.integer);
        EXPECT_EQ(reg.ReadString("PRG", "V", "dflt"), c.stored ? QString::fromLatin1(c.stored) : QString("dflt"));
    }
}

TEST_F(RegTest, WritesEveryValueAsTextAtTheKeyPath)
{
    reg.WriteInteger("PRG", "NSC", -5);
    reg.WriteBool("PRG", "L1B", true);
    reg.WriteBool("PRG", "L9", false);
    reg.WriteString("FILEHISTORY", "H1", "C:\\a b.PTProj");
    reg.WriteString("AutomaticUpdate\\ProxySettings", "Host", "h");

    auto stored = SettingsSandbox::stored();
    const auto raw = [&](const char *key) { return stored.value(QString::fromLatin1(key)); };
    EXPECT_EQ(raw("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/NSC"), QVariant(QStringLiteral("-5")));
    EXPECT_EQ(raw("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L1B"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(raw("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L9"), QVariant(QStringLiteral("0")));
    EXPECT_EQ(raw("SOFTWARE/Tolvane/Pemtra/SETUP/FILEHISTORY/H1"), QVariant(QStringLiteral("C:\\a b.PTProj")));
    EXPECT_EQ(raw("SOFTWARE/Tolvane/Pemtra/SETUP/AutomaticUpdate/ProxySettings/Host"), QVariant(QStringLiteral("h")));
    // The settings live in the sandbox, under the program's organisation and name.
    EXPECT_TRUE(stored.fileName().startsWith(sandbox.folder())) << stored.fileName().toStdString();
    EXPECT_TRUE(stored.fileName().endsWith(QStringLiteral("Tolvane/Pemtra.conf")));
    EXPECT_TRUE(QFile::exists(stored.fileName()));

    EXPECT_EQ(reg.ReadInteger("PRG", "NSC", 0), -5);
}

TEST_F(RegTest, SubKeyAndPathSpellingsAddressTheSameKey)
{
    reg.WriteString("PRG\\", "A", "x");
    EXPECT_EQ(reg.ReadString("PRG", "A", ""), "x");

    TReg trailing(kPath + "\\");
    EXPECT_EQ(trailing.ReadString("PRG", "A", ""), "x");
    EXPECT_EQ(TReg::SettingsKey(kPath, "PRG\\", "A"), "SOFTWARE/Tolvane/Pemtra/SETUP/PRG/A");
    EXPECT_EQ(TReg::SettingsKey("\\" + kPath + "\\", "AutomaticUpdate\\UpdateNotification", "UpdateNotification"),
              "SOFTWARE/Tolvane/Pemtra/SETUP/AutomaticUpdate/UpdateNotification/UpdateNotification");
}

TEST_F(RegTest, ValuesOfAnotherTypeReadAsTheDefault)
{
    {
        auto stored = SettingsSandbox::stored();
        stored.setValue("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/BYTES", QByteArray("\x01\x02", 2));
        stored.setValue("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/LIST", QStringList{"1", "2"});
    }
    EXPECT_EQ(reg.ReadInteger("PRG", "BYTES", 7), 7);
    EXPECT_EQ(reg.ReadString("PRG", "BYTES", "d"), "d");
    EXPECT_TRUE(reg.ReadBool("PRG", "LIST", true));
    EXPECT_EQ(reg.ReadInteger("PRG", "LIST", 7), 7);
    // A write replaces the value whatever its type was.
    reg.WriteInteger("PRG", "BYTES", 3);
    EXPECT_EQ(reg.ReadInteger("PRG", "BYTES", 7), 3);
}

TEST_F(RegTest, OpenKeyCreatesNothingAndReportsAnExistingKey)
{
    EXPECT_FALSE(reg.OpenKey());
    reg.CloseKey();
    EXPECT_FALSE(reg.OpenKey());  // still nothing stored by opening
    reg.WriteString("PRG", "A", "1");
    EXPECT_TRUE(reg.OpenKey());
    reg.CloseKey();
}

TEST_F(RegTest, AnotherComponentSeesAWriteAtOnce)
{
    TReg other(kPath);
    reg.WriteBool("PRG", "L3", true);
    EXPECT_TRUE(other.ReadBool("PRG", "L3", false));
    EXPECT_TRUE(other.ValueExists("PRG", "L3"));
    EXPECT_FALSE(other.ValueExists("PRG", "L4"));
}

namespace {

// The settings file's text with one value, as another program could leave it.
QByteArray FileWithValue(const char *value)
{
    return QByteArray("[General]\nSOFTWARE\\Tolvane\\Pemtra\\SETUP\\PRG\\V=") + value + '\n';
}

// Gives `path` a time of change later than any given before: Qt tells a file
// it read apart from a new one by size and time alone, as the program's
// stores and any other writer in a later second do.
void MarkChanged(const QString &path)
{
    static time_t seconds = 1'000'000'000;
    const timespec times[2] = {{0, UTIME_OMIT}, {++seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void WriteWhole(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text), text.size());
    file.close();
    MarkChanged(path);
}

// Writes the file anew under its own inode, as an editor that saves in place does.
void RewriteInPlace(const QString &path, const QByteArray &text)
{
    QFile same(path);
    ASSERT_TRUE(same.open(QIODevice::ReadWrite | QIODevice::Truncate));
    ASSERT_EQ(same.write(text), text.size());
}

// Puts a new file in place under the name, as a store of another process does.
void ReplaceFile(const QString &file, const QByteArray &text)
{
    WriteWhole(file + ".new", text);
    ASSERT_EQ(::rename(QFile::encodeName(file + ".new").constData(), QFile::encodeName(file).constData()), 0);
}

struct OutsideChange {
    const char *what;
    // Leaves the first text under the settings file's name, then changes it to the second.
    std::function<void(const QString &file, const QByteArray &text)> prepare;
    std::function<void(const QString &file, const QByteArray &text)> change;
};

} // namespace

// The program keeps what it read of the settings file; whatever another
// program does to the file is read at the next access all the same.
TEST_F(RegTest, ReadsFollowTheFileChangedFromOutside)
{
    // A file removed has no values; one put in place afterwards has its own.
    {
        const QString file = SettingsSandbox::stored().fileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        ReplaceFile(file, FileWithValue("old"));
        ASSERT_EQ(reg.ReadString("PRG", "V", "d"), "old");
        ASSERT_TRUE(QFile::remove(file));
        EXPECT_EQ(reg.ReadString("PRG", "V", "d"), "d");
        EXPECT_FALSE(reg.ValueExists("PRG", "V"));
        TReg key(kPath);
        key.setSection("PRG");
        EXPECT_FALSE(key.OpenKey());
        ReplaceFile(file, FileWithValue("back"));
        EXPECT_EQ(reg.ReadString("PRG", "V", "d"), "back");
        EXPECT_TRUE(key.OpenKey());
    }

    // Points the settings file's name at a new file of its own.
    const auto linkToNew = [](const QString &file, const QByteArray &text) {
        static int targets = 0;
        const QString target = file + QStringLiteral(".%1").arg(++targets);
        WriteWhole(target, text);
        ASSERT_TRUE(QFile::link(target, file + ".link"));
        ASSERT_EQ(::rename(QFile::encodeName(file + ".link").constData(), QFile::encodeName(file).constData()), 0);
    };
    const OutsideChange cases[] = {
        {"replaced", ReplaceFile, ReplaceFile},
        {"written over in place", ReplaceFile,
         [](const QString &file, const QByteArray &text) {
             QFile same(file);
             ASSERT_TRUE(same.open(QIODevice::ReadWrite));
             ASSERT_EQ(same.write(text), text.size());
             same.close();
             MarkChanged(file);
         }},
        {"replaced while a second link keeps the file read",
         [](const QString &file, const QByteArray &text) {
             ReplaceFile(file, text);
             ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(file + ".kept").constData()), 0);
         },
         ReplaceFile},
        {"a link turned to another file", linkToNew, linkToNew},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsSandbox fresh;
        const QString file = SettingsSandbox::stored().fileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        c.prepare(file, FileWithValue("old"));
        ASSERT_EQ(reg.ReadString("PRG", "V", "d"), "old");
        // Of the same size: only the file's identity or time tells it is new.
        c.change(file, FileWithValue("new"));
        EXPECT_EQ(reg.ReadString("PRG", "V", "d"), "new");
        EXPECT_EQ(reg.ReadInteger("PRG", "V", 7), 7);

        // A batch opened afterwards sees the file as it is then.
        c.change(file, FileWithValue("42"));
        SettingsBatch batch(QStringLiteral("program options"));
        EXPECT_EQ(reg.ReadInteger("PRG", "V", 7), 42);
    }
}

TEST_F(RegTest, MachineRootIsASeparateStore)
{
    EXPECT_EQ(reg.Root(), rHKEY_CURRENT_USER);
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    EXPECT_EQ(machine.Root(), rHKEY_LOCAL_MACHINE);
    machine.WriteString("PRG", "A", "machine");
    EXPECT_EQ(machine.ReadString("PRG", "A", "d"), "machine");
    EXPECT_EQ(reg.ReadString("PRG", "A", "d"), "d");
    machine.setRoot(rHKEY_CURRENT_USER);
    EXPECT_EQ(machine.ReadString("PRG", "A", "d"), "d");
}

TEST_F(RegTest, AFailedWriteChangesNothing)
{
    // A folder that cannot be made, whoever runs the test: its parent is a file.
    QFile blocker(sandbox.folder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, sandbox.folder() + "/blocker/system");
    SettingsLocationChanged();
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    machine.WriteString("PRG", "A", "lost");
    EXPECT_EQ(machine.ReadString("PRG", "A", "d"), "d");
    EXPECT_EQ(machine.ReadInteger("PRG", "A", 5), 5);
    EXPECT_FALSE(machine.ValueExists("PRG", "A"));
}

TEST_F(RegTest, SettingsFileIsPrivateToTheUser)
{
    // With no mask at all, only the component's own care keeps others out.
    const mode_t previousMask = ::umask(0);
    const auto restoreMask = qScopeGuard([previousMask] { ::umask(previousMask); });
    const QString file = SettingsSandbox::stored().fileName();
    const auto privateMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

    reg.WriteString("PRG", "PW", "hash");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(QFile::permissions(file) & kAnyoneElse, QFileDevice::Permissions());
    reg.WriteString("PRG", "L1B", "1");
    EXPECT_EQ(QFile::permissions(file) & kAnyoneElse, QFileDevice::Permissions());

    // A mode widened from outside is narrowed again by the next write.
    ASSERT_TRUE(QFile::setPermissions(file, privateMode | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    reg.WriteString("PRG", "L3", "0");
    EXPECT_EQ(QFile::permissions(file) & kAnyoneElse, QFileDevice::Permissions());
    EXPECT_EQ(reg.ReadString("PRG", "PW", "d"), "hash");
}

TEST_F(RegTest, AFailedWriteSaysWhichSettingWasNotStored)
{
    QFile blocker(sandbox.folder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, sandbox.folder() + "/blocker/system");
    SettingsLocationChanged();
    ScriptedMessages messages;
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    machine.WriteString("PRG", "A", "lost");
    // The box opens from the event loop, not in the middle of the code that wrote.
    EXPECT_TRUE(messages.shown().empty());
    ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_TRUE(messages.last().text.startsWith(
        QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\PRG\\A could not be saved: ")))
        << messages.last().text.toStdString();
    EXPECT_TRUE(messages.last().text.endsWith(QLatin1Char('.')));

    // A batch that fails says so once, by the name it was given.
    messages.clear();
    {
        SettingsBatch batch(QStringLiteral("machine settings"));
        machine.WriteString("PRG", "A", "lost");
        machine.WriteString("PRG", "B", "lost");
    }
    EXPECT_TRUE(messages.shown().empty());
    ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("The machine settings could not be saved: ")))
        << messages.last().text.toStdString();
    EXPECT_FALSE(machine.ValueExists("PRG", "B"));
}

// ---------------------------------------------------------------- batches and the file written

namespace {

QString SettingsFile() { return SettingsSandbox::stored().fileName(); }

// A settings file as a new reader finds it: read from a copy of its own, so
// that no reading cached in this process gets in the way. Empty when it is
// not there or does not parse.
std::optional<QSettings::SettingsMap> ReadFresh(const QString &file)
{
    static int copies = 0;
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("copy%1.conf").arg(++copies));
    if (!QFile::exists(file) || !QFile::copy(file, copy)) return std::nullopt;
    QSettings settings(copy, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) return std::nullopt;
    QSettings::SettingsMap values;
    for (const QString &key : settings.allKeys()) values.insert(key, settings.value(key));
    return values;
}

// A store of about the size of the communication settings: every one of its
// values names the version it belongs to.
constexpr int kVersionValues = 45;

QString VersionValue(char version, int index)
{
    return QStringLiteral("%1 %2 ").arg(QChar::fromLatin1(version)).arg(index) +
           QString(version == 'A' ? 12 : 31, QChar::fromLatin1(version));
}

void WriteVersion(TReg &reg, char version)
{
    SettingsBatch batch(QStringLiteral("communication settings"));
    for (int i = 0; i < kVersionValues; ++i)
        reg.WriteString(QStringLiteral("VERSION"), QStringLiteral("V%1").arg(i), VersionValue(version, i));
}

// The version a settings file holds whole: 'A' or 'B', '?' for a file that
// holds values of both or misses some, '!' for one that does not parse.
char StoredVersion(const QString &file)
{
    const auto values = ReadFresh(file);
    if (!values) return '!';
    for (const char version : {'A', 'B'}) {
        bool whole = true;
        for (int i = 0; whole && i < kVersionValues; ++i)
            whole = values->value(QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/VERSION/V%1").arg(i)) ==
                    QVariant(VersionValue(version, i));
        if (whole) return version;
    }
    return '?';
}

// The files in the settings folder but the settings file: what a store left behind.
QStringList LeftBeside(const QString &file)
{
    QStringList names = QFileInfo(file).dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeAll(QFileInfo(file).fileName());
    return names;
}

// What a child process tells its parent: a text through a pipe, which no
// file-size limit or full disk stops.
class ChildReport {
public:
    ChildReport()
    {
        if (::pipe2(m_fds, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
    }
    ~ChildReport()
    {
        for (int fd : m_fds)
            if (fd >= 0) ::close(fd);
    }
    ChildReport(const ChildReport &) = delete;
    ChildReport &operator=(const ChildReport &) = delete;

    // In the child.
    void Tell(const QString &text) const
    {
        const QByteArray bytes = text.toUtf8() + '\n';
        [[maybe_unused]] const ssize_t written = ::write(m_fds[1], bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    // In the parent, once the child has ended.
    QStringList Told()
    {
        ::close(m_fds[1]);
        m_fds[1] = -1;
        QByteArray bytes;
        char buffer[4096];
        for (ssize_t n; (n = ::read(m_fds[0], buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
        QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
        lines.removeAll(QString());
        return lines;
    }

private:
    int m_fds[2] = {-1, -1};
};

// In a child: stores version 'B' over a file holding 'A', and tells the boxes
// it showed and the value the program reads afterwards.
int StoreVersionBAndTell(const ChildReport &report)
{
    ScriptedMessages messages;
    TReg reg(kPath);
    WriteVersion(reg, 'B');
    // The warning waits for the event loop; only the calls posted to it run
    // here, as the child shares the parent's event sources.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    for (const auto &box : messages.shown()) report.Tell(QStringLiteral("box: ") + box.text);
    report.Tell(QStringLiteral("reads: ") + reg.ReadString("VERSION", "V7", "none"));
    return 0;
}

} // namespace

TEST_F(RegTest, ABatchStoresItsValuesTogetherWhenItEnds)
{
    reg.WriteString("PRG", "OLD", "x");
    reg.WriteString("PRG", "KEEP", "k");
    {
        SettingsBatch batch(QStringLiteral("program options"));
        reg.WriteString("PRG", "A", "1");
        reg.WriteInteger("NEW", "B", 2);
        reg.DeleteValue("PRG", "OLD");
        {
            // A batch opened inside another joins it.
            SettingsBatch inner(QStringLiteral("trend settings"));
            reg.WriteBool("PRG", "C", true);
        }
        // The program reads what it wrote; the file still holds what it held.
        EXPECT_EQ(reg.ReadString("PRG", "A", "d"), "1");
        EXPECT_EQ(TReg(kPath).ReadInteger("NEW", "B", 0), 2);
        EXPECT_TRUE(reg.ReadBool("PRG", "C", false));
        EXPECT_FALSE(reg.ValueExists("PRG", "OLD"));
        EXPECT_EQ(reg.ReadString("PRG", "OLD", "gone"), "gone");
        TReg newKey(kPath);
        newKey.setSection("NEW");
        EXPECT_TRUE(newKey.OpenKey());
        const auto before = ReadFresh(SettingsFile());
        ASSERT_TRUE(before);
        EXPECT_FALSE(before->contains("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/A"));
        EXPECT_FALSE(before->contains("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/C"));
        EXPECT_TRUE(before->contains("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/OLD"));
    }
    const auto after = ReadFresh(SettingsFile());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/A"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(after->value("SOFTWARE/Tolvane/Pemtra/SETUP/NEW/B"), QVariant(QStringLiteral("2")));
    EXPECT_EQ(after->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/C"), QVariant(QStringLiteral("1")));
    EXPECT_EQ(after->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/KEEP"), QVariant(QStringLiteral("k")));
    EXPECT_FALSE(after->contains("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/OLD"));
    EXPECT_EQ(reg.ReadString("PRG", "A", "d"), "1");
    EXPECT_TRUE(LeftBeside(SettingsFile()).isEmpty()) << LeftBeside(SettingsFile()).join(' ').toStdString();
}

TEST_F(RegTest, AStoreThatChangesNothingLeavesTheFileAlone)
{
    reg.WriteString("OpenFile", "Active", "0");
    reg.WriteString("OpenFile", "FileName", "");
    const auto inode = [] {
        struct stat info {};
        return ::stat(QFile::encodeName(SettingsFile()).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const ino_t before = inode();
    ASSERT_NE(before, ino_t(0));
    // Nothing is written, so a full disk could not make these fail either.
    ScriptedMessages messages;
    reg.WriteString("OpenFile", "Active", "0");
    {
        SettingsBatch batch(QStringLiteral("hand-over"));
        reg.WriteBool("OpenFile", "Active", false);
        reg.WriteString("OpenFile", "FileName", "");
        reg.DeleteValue("OpenFile", "Missing");
    }
    EXPECT_EQ(inode(), before);
    // A value that differs is stored, even one set back within the batch.
    {
        SettingsBatch batch(QStringLiteral("hand-over"));
        reg.WriteString("OpenFile", "Active", "1");
        reg.WriteString("OpenFile", "Active", "0");
    }
    EXPECT_NE(inode(), before);
    reg.WriteString("OpenFile", "FileName", "x.PTProj");
    EXPECT_EQ(reg.ReadString("OpenFile", "FileName", "d"), "x.PTProj");
    EXPECT_TRUE(messages.shown().empty());
}

// A store that removes the last value leaves an empty file; the next store
// builds on that, at once, and what was removed stays removed.
TEST_F(RegTest, AStoreAfterOneThatEmptiedTheFileBuildsOnIt)
{
    reg.WriteString("PRG", "ONLY", "removed");
    reg.DeleteValue("PRG", "ONLY");
    ASSERT_EQ(test::FileBytes(SettingsFile()), QByteArray());
    ScriptedMessages messages;
    reg.WriteString("PRG", "NEXT", "stored");
    const auto stored = ReadFresh(SettingsFile());
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (QSettings::SettingsMap{{QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/NEXT"),
                                                 QStringLiteral("stored")}}));
    test::WaitFor([&] { return !messages.shown().empty(); }, std::chrono::milliseconds(200));
    EXPECT_TRUE(messages.shown().empty()) << test::ShownTexts(messages).join('|').toStdString();
}

TEST_F(RegTest, AStoreLeftByAnExceptionKeepsNothing)
{
    reg.WriteString("PRG", "A", "before");
    ScriptedMessages messages;
    try {
        SettingsBatch batch(QStringLiteral("program options"));
        reg.WriteString("PRG", "A", "half");
        throw std::runtime_error("stopped half way");
    } catch (const std::runtime_error &) {
    }
    EXPECT_EQ(reg.ReadString("PRG", "A", "d"), "before");
    EXPECT_EQ(ReadFresh(SettingsFile())->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/A"), QVariant(QStringLiteral("before")));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(RegTest, TheFileIsWhatQtsOwnWriterWrites)
{
    // A file as an older version, another tool or a hand left it: sections
    // and keys out of order, a comment, CR LF, values of other types.
    const QByteArray handWritten =
        "; kept by hand\r\n"
        "[SOFTWARE]\r\n"
        "Tolvane\\Pemtra\\SETUP\\PRG\\L9=0\r\n"
        "Tolvane\\Pemtra\\COM\\SETTINGS\\SETUP\\PORT=3\r\n"
        "Tolvane\\Pemtra\\SETUP\\FILEHISTORY\\H1=\"C:\\\\a b;c.PTProj\"\r\n"
        "Tolvane\\Pemtra\\SETUP\\PRG\\BYTES=@ByteArray(\\x1\\x2)\r\n"
        "Tolvane\\Pemtra\\SETUP\\PRG\\LIST=1, 2\r\n"
        "Tolvane\\Pemtra\\SETUP\\PRG\\L1B=1\r\n"
        "\r\n"
        "[General]\r\n"
        "top=level\r\n";
    const QString values[] = {
        QStringLiteral("plain"),       QStringLiteral("trailing "),   QStringLiteral(" leading"),
        QStringLiteral("semi;colon"),  QStringLiteral("equals=sign"), QStringLiteral("quote\"d"),
        QStringLiteral("back\\slash"), QStringLiteral("two\nlines"),  QStringLiteral("tab\there"),
        QStringLiteral("\u00fcml\u00e4ut \u20ac"), QStringLiteral("@at"), QString(),
        QStringLiteral("C:\\Program Files\\x.PTProj"), QStringLiteral("comma, list"),
    };
    for (const bool fromHand : {true, false}) {
        SCOPED_TRACE(fromHand ? "a file kept by hand" : "a file written before");
        SettingsSandbox fresh;
        const QString file = SettingsSandbox::stored().fileName();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
        if (fromHand) test::WriteFileBytes(file, handWritten);
        else {
            auto stored = SettingsSandbox::stored();
            stored.setValue("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/Z", "last");
            stored.setValue("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/A", "first");
        }
        // What Qt's own writer makes of the same changes, on a copy.
        const QString mirror = fresh.folder() + "/mirror.conf";
        ASSERT_TRUE(QFile::copy(file, mirror));
        {
            QSettings qt(mirror, QSettings::IniFormat);
            for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
                qt.setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/V%1").arg(i), values[i]);
            qt.setValue("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L9", "1");
            qt.remove("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L1B");
        }
        {
            SettingsBatch batch(QStringLiteral("program options"));
            for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
                reg.WriteString("PRG", QStringLiteral("V%1").arg(i), values[i]);
            reg.WriteBool("PRG", "L9", true);
            reg.DeleteValue("PRG", "L1B");
        }
        EXPECT_EQ(test::FileBytes(file), test::FileBytes(mirror));
        for (int i = 0; i < static_cast<int>(std::size(values)); ++i)
            EXPECT_EQ(reg.ReadString("PRG", QStringLiteral("V%1").arg(i), "d"), values[i]);
        if (fromHand) {
            EXPECT_EQ(reg.ReadInteger("PRG", "BYTES", 7), 7);
        }
    }
}

TEST_F(RegTest, AStoreCutByAFileSizeLimitLeavesTheFileAsItWasAndSaysSo)
{
    WriteVersion(reg, 'A');
    const QString file = SettingsFile();
    const QByteArray stored = test::FileBytes(file);
    ASSERT_GT(stored.size(), 1024);
    // Version B is the longer one: the limit stops the copy of the file, or
    // only the part of the new text that goes past the old one, which Qt's
    // writer does not notice.
    const struct {
        long long limit;
        const char *reason;
    } cases[] = {{1024, "File too large"}, {stored.size() + 64LL, "could not be written"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        ChildReport report;
        const int exitCode = test::ExitCodeWithFileSizeLimit(c.limit, [&] { return StoreVersionBAndTell(report); });
        ASSERT_EQ(exitCode, 0);
        const QStringList told = report.Told();
        ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("box: The communication settings could not be saved: ")))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].endsWith(QLatin1Char('.')));
        EXPECT_TRUE(told[0].contains(QLatin1String(c.reason))) << told[0].toStdString();
        // The program goes on reading what is stored.
        EXPECT_EQ(told[1], QStringLiteral("reads: ") + VersionValue('A', 7));
        EXPECT_EQ(test::FileBytes(file), stored);
        EXPECT_TRUE(LeftBeside(file).isEmpty()) << LeftBeside(file).join(' ').toStdString();
    }
    // Without the limit the same store goes through.
    ScriptedMessages messages;
    WriteVersion(reg, 'B');
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(StoredVersion(file), 'B');
}

namespace {

// Runs `body` in a child process whose folder `folder` is a file system of
// its own of `bytes` (a tmpfs, mounted for the child alone). Gives the
// child's exit code, or 77 when this machine lets no process mount one.
int ExitCodeOnSmallDisk(const QString &folder, const char *size, const std::function<int()> &body)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) {
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        // Root mounts in a namespace of its own; anyone else needs a user namespace for it.
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) _exit(77);
            const auto writeProc = [](const char *path, const QByteArray &text) {
                const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
                const bool ok = fd >= 0 && ::write(fd, text.constData(), static_cast<size_t>(text.size())) == text.size();
                if (fd >= 0) ::close(fd);
                return ok;
            };
            writeProc("/proc/self/setgroups", "deny");
            if (!writeProc("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1") ||
                !writeProc("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1"))
                _exit(77);
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(77);
        if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, size) != 0) _exit(77);
        _exit(body());
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fills the file system of `folder` up to its last byte.
bool FillDisk(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    const QByteArray block(512, 'f');
    for (int chunk = 512; chunk >= 1; chunk /= 2)
        while (filler.write(block.constData(), chunk) == chunk) {}
    return true;
}

} // namespace

TEST_F(RegTest, AStoreOnAFullDiskLeavesTheFileAsItWasAndSaysSo)
{
    const QString settingsFolder = QFileInfo(SettingsFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    ChildReport report;
    const int exitCode = ExitCodeOnSmallDisk(settingsFolder, "size=64k", [&] {
        TReg childReg(kPath);
        WriteVersion(childReg, 'A');
        if (StoredVersion(SettingsFile()) != 'A') return 2;
        const QByteArray stored = test::FileBytes(SettingsFile());
        if (!FillDisk(settingsFolder)) return 3;
        StoreVersionBAndTell(report);
        if (test::FileBytes(SettingsFile()) != stored) return 4;
        QStringList left = LeftBeside(SettingsFile());
        left.removeAll(QStringLiteral("filler"));
        if (!left.isEmpty()) return 5;
        return 0;
    });
    if (exitCode == 77) GTEST_SKIP() << "no tmpfs can be mounted here";
    const QStringList told = report.Told();
    // 2: the store on the empty disk failed, 3: the disk could not be filled,
    // 4: the full disk changed the file, 5: the store left files behind.
    ASSERT_EQ(exitCode, 0) << told.join('|').toStdString();
    ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
    EXPECT_EQ(told[0], QStringLiteral("box: The communication settings could not be saved: No space left on device."));
    EXPECT_EQ(told[1], QStringLiteral("reads: ") + VersionValue('A', 7));
}

namespace {

// Starts a child that stores the two versions in turn, and kills it at a
// random moment of a store: after a few whole stores, a random part of the
// time one store takes.
void KillAStoreAtARandomMoment(std::mt19937 &random)
{
    int notices[2];
    ASSERT_EQ(::pipe2(notices, O_CLOEXEC), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Stores the two versions in turn until it is killed, and tells of every store.
        ::close(notices[0]);
        TReg childReg(kPath);
        for (int n = 0;; ++n) {
            WriteVersion(childReg, n % 2 == 0 ? 'B' : 'A');
            if (::write(notices[1], "s", 1) != 1) _exit(1);
        }
    }
    ::close(notices[1]);
    const int wholeStores = 1 + static_cast<int>(random() % 3);
    const QDeadlineTimer deadline(std::chrono::seconds(30));
    auto lastStore = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration storeTime{};
    int stores = 0;
    while (stores < wholeStores && !deadline.hasExpired()) {
        pollfd wait{notices[0], POLLIN, 0};
        if (::poll(&wait, 1, 100) <= 0) continue;
        char notice;
        if (::read(notices[0], &notice, 1) != 1) break;
        const auto now = std::chrono::steady_clock::now();
        storeTime = now - lastStore;
        lastStore = now;
        ++stores;
    }
    std::uniform_int_distribution<long long> moment(0, std::chrono::duration_cast<std::chrono::microseconds>(storeTime).count());
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(notices[0]);
    ASSERT_EQ(stores, wholeStores) << "the storing child did not store in time";
}

} // namespace

TEST_F(RegTest, AStoreKilledAtAnyMomentLeavesOneWholeVersion)
{
    WriteVersion(reg, 'A');
    const QString file = SettingsFile();
    std::random_device seed;
    std::mt19937 random(seed());
    constexpr int kKills = 50;
    QStringList torn;
    for (int kill = 0; kill < kKills; ++kill) {
        KillAStoreAtARandomMoment(random);
        if (HasFatalFailure()) return;
        const char version = StoredVersion(file);
        if (version != 'A' && version != 'B') torn << QStringLiteral("kill %1: %2").arg(kill).arg(QChar::fromLatin1(version));
    }
    EXPECT_TRUE(torn.isEmpty()) << torn.size() << " of " << kKills << " kills left a file of no one version: "
                                << torn.join(", ").toStdString();
}

// ---------------------------------------------------------------- batches, waits and other programs

namespace {

// Holds the settings folder's lock in a child process, as another store of
// the program that hangs, until it goes out of scope.
class FolderHeldElsewhere {
public:
    explicit FolderHeldElsewhere(const QString &folder)
    {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        std::fflush(nullptr);
        m_child = ::fork();
        if (m_child == 0) {
            const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) _exit(1);
            if (::write(ready[1], "l", 1) != 1) _exit(1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        pollfd wait{ready[0], POLLIN, 0};
        char told = 0;
        m_held = m_child > 0 && ::poll(&wait, 1, 10000) == 1 && ::read(ready[0], &told, 1) == 1;
        ::close(ready[0]);
    }
    ~FolderHeldElsewhere()
    {
        if (m_child <= 0) return;
        ::kill(m_child, SIGKILL);
        ::waitpid(m_child, nullptr, 0);
    }
    FolderHeldElsewhere(const FolderHeldElsewhere &) = delete;
    FolderHeldElsewhere &operator=(const FolderHeldElsewhere &) = delete;

    bool held() const { return m_held; }

private:
    pid_t m_child = -1;
    bool m_held = false;
};

// Runs an event loop, as a wait of the program does, in which `handler` runs once.
void WaitWhile(const std::function<void()> &handler)
{
    QEventLoop loop;
    QTimer::singleShot(0, &loop, [&] {
        handler();
        loop.quit();
    });
    loop.exec();
}

QString Stored(const char *key)
{
    const auto values = ReadFresh(SettingsFile());
    return values ? values->value(QString::fromLatin1(key), QStringLiteral("(missing)")).toString()
                  : QStringLiteral("(no file)");
}

// The program started again on the same settings (nothing of this process
// known to it) stores a value: in a child, whose warnings would wait for the
// event loop, so it runs the calls posted to it and fails on any.
void StoreAsTheNextStart(const char *name, const char *value)
{
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SettingsLocationChanged();
        ScriptedMessages messages;
        TReg childReg(kPath);
        childReg.WriteString("PRG", name, value);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        _exit(messages.shown().empty() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// Points the machine-wide settings at a folder that cannot be made: every store there fails.
void BlockMachineSettings(const SettingsSandbox &sandbox)
{
    QFile blocker(sandbox.folder() + "/blocker");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, sandbox.folder() + "/blocker/system");
    SettingsLocationChanged();
}

} // namespace

// A handler that runs during a wait inside a batch (a poll on its timer
// while the keyring or a dialog keeps the batch's code waiting) writes for
// itself: its values are stored by themselves, a failure is named by what it
// stored, and the batch's own values reach the file when the batch ends.
TEST_F(RegTest, AWriteDuringAWaitInsideABatchBelongsToItsOwnCode)
{
    BlockMachineSettings(sandbox);
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    struct Case {
        const char *what;
        bool batchFails;
        const char *warning;
    } cases[] = {
        {"the batch fails", true, "The proxy settings could not be saved: "},
        {"the handler's store fails", false, "The file history could not be saved: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMessages messages;
        TReg &batchReg = c.batchFails ? machine : reg;
        TReg &handlerReg = c.batchFails ? reg : machine;
        {
            SettingsBatch batch(QStringLiteral("proxy settings"));
            batchReg.WriteString("PROXY", "ADDR", "127.0.0.1");
            WaitWhile([&] {
                handlerReg.WriteString("OpenFile", "Active", "0");
                SettingsBatch own(QStringLiteral("file history"));
                handlerReg.WriteString("FILEHISTORY", "H1", "a.PTProj");
            });
            if (c.batchFails) {
                // The handler's values are stored at once, not held back by the batch around the wait.
                EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/OpenFile/Active"), "0");
                EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/FILEHISTORY/H1"), "a.PTProj");
            } else {
                EXPECT_NE(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PROXY/ADDR"), "127.0.0.1");
            }
            // Nor is a warning shown while the batch's code runs.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            EXPECT_TRUE(messages.shown().empty());
        }
        if (!c.batchFails) {
            EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PROXY/ADDR"), "127.0.0.1");
        }
        ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
        // A moment for a second box that must not come.
        test::WaitFor([&] { return messages.shown().size() > 1; }, std::chrono::milliseconds(200));
        const QStringList shown = test::ShownTexts(messages);
        ASSERT_EQ(shown.size(), c.batchFails ? 1 : 2) << shown.join('|').toStdString();
        EXPECT_TRUE(shown.last().startsWith(QLatin1String(c.warning))) << shown.join('|').toStdString();
        if (!c.batchFails) {
            EXPECT_TRUE(shown.first().startsWith(
                QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\OpenFile\\Active could not be saved: ")))
                << shown.first().toStdString();
        }
    }
}

// A warning of a failed store waits until no batch is open and then opens
// from the event loop, once however often the same store failed meanwhile.
TEST_F(RegTest, AFailedStoresWarningWaitsForTheEventLoopAndComesOnce)
{
    BlockMachineSettings(sandbox);
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    ScriptedMessages messages;
    for (int poll = 0; poll < 3; ++poll) machine.WriteString("OpenFile", "Active", "0");
    {
        // Events run inside a batch (a handler's wait): the box still waits for the batch's end.
        SettingsBatch batch(QStringLiteral("program options"));
        reg.WriteString("PRG", "L1B", "1");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        QCoreApplication::processEvents();
        EXPECT_TRUE(messages.shown().empty());
    }
    ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
    test::WaitFor([&] { return messages.shown().size() > 1; }, std::chrono::milliseconds(200));
    EXPECT_EQ(test::ShownTexts(messages),
              QStringList{QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\OpenFile\\Active could not be "
                                         "saved: the folder %1 cannot be made.")
                              .arg(QDir::toNativeSeparators(sandbox.folder() + "/blocker/system/Tolvane"))});
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L1B"), "1");
}

// Nor does it open inside a request's wait to the drive: it would hold the
// request open; it comes once the request has ended.
TEST_F(RegTest, AFailedStoresWarningWaitsForTheRequestInFlight)
{
    BlockMachineSettings(sandbox);
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    ScriptedMessages messages;
    {
        RequestInFlightScope request;
        machine.WriteString("OpenFile", "Active", "0");
        bool answered = false;
        QTimer::singleShot(300, [&] {
            answered = true;
            WakeWaits();
        });
        WaitUntil([&] { return answered; });
        EXPECT_TRUE(messages.shown().empty());
    }
    ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
    EXPECT_TRUE(messages.last().text.startsWith(
        QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\OpenFile\\Active could not be saved: ")))
        << messages.last().text.toStdString();
}

// A store that fails as the program closes: the program's event loop ends
// before the warning's turn comes, and the warning is shown as the program
// ends, once.
TEST_F(RegTest, AWarningLeftWhenTheEventLoopEndsIsShownAsTheProgramEnds)
{
    BlockMachineSettings(sandbox);
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    ScriptedMessages messages;
    QTimer::singleShot(0, [&] {
        machine.WriteString("FILEHISTORY", "SF", "last search");
        QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    EXPECT_TRUE(messages.shown().empty());

    ShowSettingsWarningsLeft();
    const QStringList warning = {
        QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\FILEHISTORY\\SF could not be saved: the folder "
                       "%1 cannot be made.")
            .arg(QDir::toNativeSeparators(sandbox.folder() + "/blocker/system/Tolvane"))};
    EXPECT_EQ(test::ShownTexts(messages), warning);
    // The call the store left for the event loop finds nothing more to show.
    test::WaitFor([&] { return messages.shown().size() > 1; }, std::chrono::milliseconds(200));
    EXPECT_EQ(test::ShownTexts(messages), warning);
}

// Another store of the program that keeps the settings folder (a hung
// process) holds a store up for about a second, not longer: the store then
// says which settings were not stored, and the file keeps what it held.
TEST_F(RegTest, AStoreGivesUpOnAFolderHeldElsewhereAfterAboutASecond)
{
    reg.WriteString("PRG", "A", "before");
    FolderHeldElsewhere holder(QFileInfo(SettingsFile()).absolutePath());
    ASSERT_TRUE(holder.held());
    ScriptedMessages messages;
    const auto started = std::chrono::steady_clock::now();
    {
        SettingsBatch batch(QStringLiteral("program options"));
        reg.WriteString("PRG", "A", "after");
    }
    // Ten seconds before; a busy machine may add to the second.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
    EXPECT_EQ(test::ShownTexts(messages),
              QStringList{QStringLiteral("The program options could not be saved: the settings file is in use by "
                                         "another program.")});
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/A"), "before");
}

// Stores that were killed leave their work files beside the settings file,
// all of one shape of their own; the next store removes them, and nothing a
// user keeps there.
TEST_F(RegTest, AStoreRemovesWorkFilesThatKilledStoresLeftAndKeepsTheUsersFiles)
{
    WriteVersion(reg, 'A');
    const QString file = SettingsFile();
    const QString folder = QFileInfo(file).absolutePath();
    const QString name = QFileInfo(file).fileName();
    const QStringList userFiles = {
        name + ".backup", name + ".old123", name + ".AbC123", name + ".x9Y8z7.lock", name + ".AbCdEf.GhIjKl",
        name + ".bak", name + ".lock", name + ".new", name + ".AbC12", name + ".AbC1234", name + "~",
        "Other.conf.pemtra-store-AbC123",
        "." + name + ".pemtra-store-AbC123", name + ".PEMTRA-STORE-AbC123", name + ".pemtra-store-",
        name + ".pemtra-store-AbC12", name + ".pemtra-store-AbC1234", name + ".pemtra-store-AbC-23",
        name + ".pemtra-store-AbC123.bak", name + ".pemtra-store-AbC123.lock.old", name + ".pemtra-store-AbC123.AbC12",
        name + ".pemtra-store-AbC123.AbC123.lock"};
    for (const QString &user : userFiles) test::WriteFileBytes(folder + '/' + user, "the user's");
    ASSERT_TRUE(QDir(folder).mkdir(name + ".pemtra-store-Dir123"));
    QStringList expected = userFiles;
    expected.sort();
    const QRegularExpression workFile(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(name) + QStringLiteral("\\.pemtra-store-[A-Za-z0-9]{6}(\\.lock|\\.[A-Za-z0-9]{6})?")));

    std::random_device seed;
    std::mt19937 random(seed());
    QStringList leftByKills;
    for (int kill = 0; kill < 50; ++kill) {
        KillAStoreAtARandomMoment(random);
        if (HasFatalFailure()) return;
        for (const QString &left : LeftBeside(file))
            if (!userFiles.contains(left) && !leftByKills.contains(left)) leftByKills << left;
    }
    // Stores killed on the way do leave files, and only work files.
    EXPECT_FALSE(leftByKills.isEmpty());
    for (const QString &left : leftByKills)
        EXPECT_TRUE(workFile.match(left).hasMatch()) << left.toStdString();
    // Work files of every shape a killed store can leave, whatever the kills left this time.
    for (const QString &work : {name + ".pemtra-store-AbC123", name + ".pemtra-store-x9Y8z7.lock",
                                name + ".pemtra-store-AbCdEf.GhIjKl"})
        test::WriteFileBytes(folder + '/' + work, "left");

    ASSERT_NO_FATAL_FAILURE(StoreAsTheNextStart("AFTER", "the kills"));
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/AFTER"), "the kills");
    const char version = StoredVersion(file);
    EXPECT_TRUE(version == 'A' || version == 'B') << version;
    QStringList left = LeftBeside(file);
    left.sort();
    EXPECT_EQ(left, expected);
    for (const QString &user : userFiles) EXPECT_EQ(test::FileBytes(folder + '/' + user), "the user's") << user.toStdString();
    EXPECT_TRUE(QFileInfo(folder + '/' + name + ".pemtra-store-Dir123").isDir());
}

namespace {

// The settings file as another program leaves it, written over in place:
// cut short while it rewrites it, or edited shorter or with its last line
// left open.
struct InPlaceCase {
    const char *what;
    std::function<QByteArray(const QByteArray &text)> edit;
};

// Gives `path` a time of last write `seconds` from now.
void SetWriteTime(const QString &path, int seconds)
{
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

} // namespace

// A store never builds on a file another program has just left short or with
// its last line open, nor on the version this process saw before, and never
// undoes it: its values wait, and reads see them. Once the file has lain
// unchanged for two seconds, it is that program's finished edit, and the
// values are stored on it as that program left it, with no box. The time the
// file bears tells neither: it comes from the writer's clock, which may be an
// hour behind (a file server's) or ahead (one set back since).
TEST_F(RegTest, AFileLeftShortOrOpenByAnotherProgramIsBuiltOnOnceItLiesUnchanged)
{
    const struct {
        const char *what;
        int seconds;
        const char *value;
    } writeTimes[] = {{"an hour behind", -3600, "first"}, {"an hour ahead", 3600, "new"}};
    const InPlaceCase cases[] = {
        {"cut to nothing", [](const QByteArray &) { return QByteArray(); }},
        {"cut inside a line", [](const QByteArray &text) { return text.left(text.size() / 2); }},
        {"cut after a line", [](const QByteArray &text) { return text.left(text.indexOf('\n', text.size() / 2) + 1); }},
        {"a value taken out",
         [](const QByteArray &text) {
             const qsizetype end = text.indexOf("UNTOUCHED=kept\n") + 15;
             const qsizetype start = text.lastIndexOf('\n', end - 2) + 1;
             return QByteArray(text).remove(start, end - start);
         }},
        {"the last line left open",
         [](const QByteArray &text) {
             QByteArray edited = text;
             edited.replace("UNTOUCHED=kept", "UNTOUCHED=edited by hand");
             edited.chop(1);
             return edited;
         }},
    };
    for (const InPlaceCase &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsSandbox fresh;
        WriteVersion(reg, 'A');
        reg.WriteString("PRG", "UNTOUCHED", "kept");
        const QString file = SettingsFile();
        const QByteArray edited = c.edit(test::FileBytes(file));
        ASSERT_NE(edited, test::FileBytes(file));
        ASSERT_NO_FATAL_FAILURE(RewriteInPlace(file, edited));
        const auto editedValues = ReadFresh(file);
        ASSERT_TRUE(editedValues);

        ScriptedMessages messages;
        QElapsedTimer unchanged;
        for (const auto &time : writeTimes) {
            SCOPED_TRACE(time.what);
            SetWriteTime(file, time.seconds);
            unchanged.start();
            reg.WriteString("PRG", "CHANGED", time.value);
            EXPECT_EQ(test::FileBytes(file), edited);
            EXPECT_EQ(reg.ReadString("PRG", "CHANGED", "d"), time.value);
        }

        // Nobody writes it any more: once it has lain unchanged for two
        // seconds, the values are stored on it.
        QSettings::SettingsMap expected = *editedValues;
        expected.insert(QStringLiteral("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/CHANGED"), QStringLiteral("new"));
        EXPECT_TRUE(test::WaitFor([&] { return ReadFresh(file) == expected; }, std::chrono::seconds(20)));
        EXPECT_GE(unchanged.elapsed(), 2000);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_TRUE(messages.shown().empty()) << test::ShownTexts(messages).join('|').toStdString();
    }

    // A file another program replaced whole, shorter than before, is the one built on.
    SettingsSandbox fresh;
    WriteVersion(reg, 'B');
    ASSERT_EQ(reg.ReadString("VERSION", "V1", "d"), VersionValue('B', 1));
    ReplaceFile(SettingsFile(), FileWithValue("short"));
    reg.WriteString("PRG", "CHANGED", "new");
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/V"), "short");
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/VERSION/V1"), "(missing)");
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/CHANGED"), "new");
}

// Another program rewrites the file in place, over and over, as it reads it
// (truncates, then writes it in two parts), while the program stores: the
// value neither touches is there at the end, as is the last value stored. A
// store that met the file mid-rewrite all through its wait failed and said so.
TEST_F(RegTest, StoresWhileAnotherProgramRewritesTheFileInPlaceLoseNothing)
{
    reg.WriteString("PRG", "UNTOUCHED", "kept");
    WriteVersion(reg, 'A');
    const QString file = SettingsFile();
    int stop[2];
    ASSERT_EQ(::pipe2(stop, O_CLOEXEC), 0);
    int rewrites[2];
    ASSERT_EQ(::pipe2(rewrites, O_CLOEXEC), 0);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(stop[1]);
        const QByteArray name = QFile::encodeName(file);
        for (;;) {
            pollfd told{stop[0], POLLIN, 0};
            if (::poll(&told, 1, 0) != 0) _exit(0);
            const int fd = ::open(name.constData(), O_RDWR | O_CLOEXEC);
            if (fd < 0) _exit(1);
            QByteArray text(1 << 16, '\0');
            const ssize_t got = ::read(fd, text.data(), static_cast<size_t>(text.size()));
            if (got <= 0) _exit(2);
            text.truncate(got);
            const ssize_t half = got / 2;
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, text.constData(), static_cast<size_t>(half), 0) != half) _exit(3);
            sched_yield();
            if (::pwrite(fd, text.constData() + half, static_cast<size_t>(got - half), half) != got - half) _exit(4);
            ::close(fd);
            [[maybe_unused]] const ssize_t noted = ::write(rewrites[1], "r", 1);
        }
    }
    ::close(stop[0]);
    ::close(rewrites[1]);
    ScriptedMessages messages;
    // Stores go on until the other program has rewritten the file many times.
    int rewritten = 0;
    int stores = 0;
    const QDeadlineTimer deadline(std::chrono::seconds(60));
    while ((rewritten < 100 || stores < 10) && !deadline.hasExpired()) {
        reg.WriteString("PRG", "STORE", QString::number(++stores));
        char notes[256];
        pollfd wait{rewrites[0], POLLIN, 0};
        for (ssize_t got; ::poll(&wait, 1, 0) == 1 && (got = ::read(rewrites[0], notes, sizeof notes)) > 0;)
            rewritten += static_cast<int>(got);
    }
    ::close(stop[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(rewrites[0]);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_GE(stores, 10);
    reg.WriteString("PRG", "STORE", QString::number(++stores));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    for (const QString &shown : test::ShownTexts(messages))
        EXPECT_EQ(shown, QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\PRG\\STORE could not be saved: "
                                        "the settings file is being changed by another program."));
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/UNTOUCHED"), "kept");
    EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/STORE"), QString::number(stores));
    EXPECT_EQ(StoredVersion(file), 'A');
}

// ---------------------------------------------------------------- values that wait for another program

// Another program rewrote the file in place, shorter, a moment before an
// option was accepted: the option waits and is stored once the file has lain
// unchanged, on the file as that program left it. Should the program end
// meanwhile, it is stored as the program ends.
TEST_F(RegTest, OptionsAcceptedRightAfterAnotherProgramShortenedTheFileAreStoredOnIt)
{
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "the program ends at once" : "the program goes on");
        SettingsSandbox fresh;
        reg.WriteString("PRG", "TAKEN", "out by the other program");
        reg.WriteString("PRG", "UNTOUCHED", "kept");
        const QString file = SettingsFile();
        // One line taken out: the file whole, but shorter.
        QByteArray text;
        for (const QByteArray &line : test::FileBytes(file).split('\n'))
            if (!line.isEmpty() && !line.endsWith("TAKEN=out by the other program")) text += line + '\n';
        ASSERT_NO_FATAL_FAILURE(RewriteInPlace(file, text));
        ScriptedMessages messages;
        {
            SettingsBatch batch(QStringLiteral("program options"));
            reg.WriteString("PRG", "L27", "1");
            reg.WriteString("PRG", "L16", "1");
        }
        EXPECT_EQ(test::FileBytes(file), text);
        EXPECT_TRUE(reg.ReadBool("PRG", "L27", false));
        if (programEnds) {
            ShowSettingsWarningsLeft();
        } else {
            EXPECT_TRUE(test::WaitFor([] { return Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L16") == "1"; },
                                      std::chrono::seconds(20)));
        }
        EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L27"), "1");
        EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L16"), "1");
        EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/TAKEN"), "(missing)");
        EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/UNTOUCHED"), "kept");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        EXPECT_TRUE(messages.shown().empty()) << test::ShownTexts(messages).join('|').toStdString();
    }
}

// Values that waited for another program's file and then cannot be stored
// (another store of the program keeps the folder) are said not saved, by the
// name of every store whose values waited.
TEST_F(RegTest, WaitingValuesThatCannotBeStoredThenAreSaidNotSaved)
{
    reg.WriteString("PRG", "UNTOUCHED", "kept");
    const QString file = SettingsFile();
    QByteArray text = test::FileBytes(file);
    text.chop(1);  // the last line left open
    ASSERT_NO_FATAL_FAILURE(RewriteInPlace(file, text));
    ScriptedMessages messages;
    {
        SettingsBatch batch(QStringLiteral("program options"));
        reg.WriteString("PRG", "L27", "1");
    }
    reg.WriteString("FILEHISTORY", "SF", "last search");
    FolderHeldElsewhere holder(QFileInfo(file).absolutePath());
    ASSERT_TRUE(holder.held());
    ASSERT_TRUE(test::WaitFor([&] { return messages.shown().size() >= 2; }, std::chrono::seconds(20)));
    test::WaitFor([&] { return messages.shown().size() > 2; }, std::chrono::milliseconds(200));
    EXPECT_EQ(test::ShownTexts(messages),
              (QStringList{QStringLiteral("The program options could not be saved: the settings file is in use by "
                                          "another program."),
                           QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\FILEHISTORY\\SF could not be "
                                          "saved: the settings file is in use by another program.")}));
    EXPECT_EQ(test::FileBytes(file), text);
    EXPECT_EQ(reg.ReadString("PRG", "L27", "d"), "d");
}

// A warning of a failed store that comes at the same moment as another box
// (the code that stored asks a question next) opens after that box closed,
// not over it.
TEST_F(RegTest, AWarningComesAfterABoxOpenAtTheSameMomentNotOverIt)
{
    BlockMachineSettings(sandbox);
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    ScriptedMessages messages;
    struct WhileOpen : platform::BoxAnswer {
        explicit WhileOpen(const ScriptedMessages &m) : messages(m) {}
        platform::ModalResult answerBox(const platform::MessageBoxRequest &) override
        {
            // The question's own event loop runs for a while; nothing opens over it.
            overIt = test::WaitFor([this] { return messages.shown().size() > 1; }, std::chrono::milliseconds(600));
            return platform::ModalResult::Yes;
        }
        const ScriptedMessages &messages;
        bool overIt = false;
    } question(messages);
    messages.answerWith(question);
    QTimer::singleShot(0, [&] {
        machine.WriteString("FILEHISTORY", "SF", "last search");
        platform::showMessage(platform::MessageIcon::Confirmation, QStringLiteral("Go on?"),
                              platform::ButtonYes | platform::ButtonNo);
    });
    ASSERT_TRUE(test::WaitFor([&] { return messages.shown().size() == 2; }));
    EXPECT_FALSE(question.overIt);
    EXPECT_EQ(messages.shown()[0].text, QStringLiteral("Go on?"));
    EXPECT_TRUE(messages.shown()[1].text.startsWith(
        QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\FILEHISTORY\\SF could not be saved: ")))
        << messages.shown()[1].text.toStdString();
}

// ---------------------------------------------------------------- a link in the settings file's place

namespace {

struct LinkCase {
    const char *what;
    // Puts a link (or links) in the settings file's place, with `elsewhere`
    // an existing folder beside; gives the file the values must reach, or
    // nothing when the link leads where no file can be made.
    std::function<QString(const QString &file, const QString &elsewhere)> make;
    // The reason the box gives when refused.
    std::function<QString(const QString &file, const QString &elsewhere)> refusal;
    // The value the file held before, kept by the store.
    const char *before = nullptr;
};

} // namespace

// A settings file that is a link is stored where the link leads, as the
// system follows it, and the link stays: to a file elsewhere, and to a file
// not there yet (a folder of dot files), which the store makes. Where the link leads nowhere a file can
// be made, the box says that, once.
TEST_F(RegTest, ASettingsFileThatIsALinkIsStoredWhereItLeads)
{
    const auto link = [](const QString &target, const QString &at) {
        EXPECT_TRUE(QFile::link(target, at)) << at.toStdString();
    };
    const LinkCase cases[] = {
        {"a link to a file elsewhere",
         [&](const QString &file, const QString &elsewhere) {
             const QString target = elsewhere + "/Pemtra.conf";
             WriteWhole(target, FileWithValue("there before"));
             link(target, file);
             return target;
         },
         nullptr, "there before"},
        {"a link to a file not there yet",
         [&](const QString &file, const QString &elsewhere) {
             link(elsewhere + "/Pemtra.conf", file);
             return elsewhere + "/Pemtra.conf";
         },
         nullptr},
        {"a relative link to a link to a file not there yet",
         [&](const QString &file, const QString &elsewhere) {
             link(elsewhere + "/dots.conf", QFileInfo(file).path() + "/chain.conf");
             EXPECT_EQ(::symlink("chain.conf", QFile::encodeName(file).constData()), 0);
             return elsewhere + "/dots.conf";
         },
         nullptr},
        // The system finds "sub" first and climbs out of where it leads;
        // read as text, "sub/.." would be the settings folder itself.
        {"a link whose text climbs out of a linked folder",
         [&](const QString &file, const QString &elsewhere) {
             EXPECT_TRUE(QDir().mkpath(elsewhere + "/deep"));
             WriteWhole(elsewhere + "/real.conf", FileWithValue("there before"));
             link(elsewhere + "/deep", QFileInfo(file).path() + "/sub");
             EXPECT_EQ(::symlink("sub/../real.conf", QFile::encodeName(file).constData()), 0);
             return elsewhere + "/real.conf";
         },
         nullptr, "there before"},
        {"a chain of three links, one climbing out of a linked folder",
         [&](const QString &file, const QString &elsewhere) {
             EXPECT_TRUE(QDir().mkpath(elsewhere + "/p/q"));
             WriteWhole(elsewhere + "/p/three.conf", FileWithValue("at the end"));
             link(elsewhere + "/p/q", elsewhere + "/up");
             EXPECT_EQ(::symlink("three.conf", QFile::encodeName(elsewhere + "/p/two.conf").constData()), 0);
             EXPECT_EQ(::symlink("up/../two.conf", QFile::encodeName(elsewhere + "/one.conf").constData()), 0);
             link(elsewhere + "/one.conf", file);
             char resolved[PATH_MAX];
             EXPECT_NE(::realpath(QFile::encodeName(file).constData(), resolved), nullptr);
             return QFile::decodeName(resolved);
         },
         nullptr, "at the end"},
        {"a link into a folder that does not exist",
         [&](const QString &file, const QString &elsewhere) {
             link(elsewhere + "/missing/Pemtra.conf", file);
             return QString();
         },
         [](const QString &file, const QString &elsewhere) {
             return QStringLiteral("the settings file %1 is a link to %2, whose folder does not exist")
                 .arg(file, elsewhere + "/missing/Pemtra.conf");
         }},
        {"a link that leads round in a circle",
         [&](const QString &file, const QString &) {
             link(file, QFileInfo(file).path() + "/circle.conf");
             link(QFileInfo(file).path() + "/circle.conf", file);
             return QString();
         },
         [](const QString &file, const QString &) {
             return QStringLiteral("the settings file %1 is a link that leads to no file").arg(file);
         }},
    };
    for (const LinkCase &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsSandbox fresh;
        const QString file = SettingsFile();
        const QString elsewhere = fresh.folder() + "/dots";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        ASSERT_TRUE(QDir().mkpath(elsewhere));
        SettingsLocationChanged();
        const QString target = c.make(file, elsewhere);
        ScriptedMessages messages;
        reg.WriteString("PRG", "A", "1");
        {
            SettingsBatch batch(QStringLiteral("program options"));
            reg.WriteString("PRG", "L27", "1");
            reg.WriteString("PRG", "L16", "0");
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        test::WaitFor([&] { return messages.shown().size() > 1; }, std::chrono::milliseconds(200));
        EXPECT_TRUE(QFileInfo(file).isSymLink());
        if (c.refusal) {
            EXPECT_EQ(test::ShownTexts(messages),
                      QStringList{QStringLiteral("The settings could not be saved: %1.").arg(c.refusal(file, elsewhere))});
            EXPECT_TRUE(QDir(elsewhere).isEmpty());
            continue;
        }
        EXPECT_TRUE(messages.shown().empty()) << test::ShownTexts(messages).join('|').toStdString();
        const auto values = ReadFresh(target);
        ASSERT_TRUE(values);
        EXPECT_EQ(values->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/A"), "1");
        EXPECT_EQ(values->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L27"), "1");
        EXPECT_EQ(values->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L16"), "0");
        EXPECT_EQ(reg.ReadString("PRG", "L27", "d"), "1");
        if (c.before) {
            EXPECT_EQ(values->value("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/V"), c.before);
        }
    }
}

// ---------------------------------------------------------------- another program at the instant of the exchange

namespace {

// What another program does just before the store's `exchange`th exchange
// of two files (1: the new file in, 2: the one that came out back); none
// while it is empty.
std::function<void(int exchange)> g_beforeExchange;
int g_exchanges = 0;
// What the test does once an exchange is done, with the name that now holds
// the file that came out; nothing while it is empty.
std::function<void(const char *cameOut)> g_afterExchange;
// While set, the system refuses to rename files, or to give a file a
// second name, as a file system that has just gone wrong can; to bring a
// file's bytes to the disk, as a failing disk does; and to mark a file, as a
// file system that keeps no such marks does.
bool g_renamesRefused = false;
bool g_linksRefused = false;
bool g_flushesRefused = false;
bool g_marksRefused = false;

int Refused(int error = EPERM)
{
    errno = error;
    return -1;
}

} // namespace

// Every rename of this test program, and every second name it gives a file,
// goes through here: exchanges meet the script first, then any refusal, then
// the system, and one that is done, the look of the test that follows it.
extern "C" int renameat2(int oldFolder, const char *oldName, int newFolder, const char *newName,
                         unsigned int flags) noexcept
{
    if ((flags & RENAME_EXCHANGE) && g_beforeExchange) g_beforeExchange(++g_exchanges);
    if (g_renamesRefused) return Refused();
    const int done = static_cast<int>(::syscall(SYS_renameat2, oldFolder, oldName, newFolder, newName, flags));
    if (done == 0 && (flags & RENAME_EXCHANGE) && g_afterExchange) g_afterExchange(oldName);
    return done;
}

extern "C" int rename(const char *oldName, const char *newName) noexcept
{
    if (g_renamesRefused) return Refused();
    return static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, oldName, AT_FDCWD, newName, 0));
}

extern "C" int link(const char *oldName, const char *newName) noexcept
{
    if (g_linksRefused) return Refused();
    return static_cast<int>(::syscall(SYS_linkat, AT_FDCWD, oldName, AT_FDCWD, newName, 0));
}

extern "C" int fsync(int handle)
{
    if (g_flushesRefused) return Refused(EIO);
    return static_cast<int>(::syscall(SYS_fsync, handle));
}

extern "C" int lsetxattr(const char *path, const char *name, const void *value, size_t size, int flags) noexcept
{
    if (g_marksRefused) return Refused(ENOTSUP);
    return static_cast<int>(::syscall(SYS_lsetxattr, path, name, value, size, flags));
}

// Whether the file system of `file` keeps the marks a file is given (some,
// such as older memory file systems, keep none).
bool TakesMarks(const QString &file)
{
    const QByteArray probe = QFile::encodeName(file + ".probe");
    const int handle = ::open(probe.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (handle >= 0) ::close(handle);
    const bool taken = ::lsetxattr(probe.constData(), "user.probe", "1", 1, 0) == 0;
    ::unlink(probe.constData());
    return taken;
}

// Stores L27 with `beforeExchange` run before each exchange of the store,
// and every stand-in back to the system's own once the store is done.
void StoreWhileExchanging(TReg &reg, std::function<void(int exchange)> beforeExchange)
{
    g_exchanges = 0;
    g_beforeExchange = std::move(beforeExchange);
    const auto disarm = qScopeGuard([] {
        g_beforeExchange = nullptr;
        g_renamesRefused = g_linksRefused = g_flushesRefused = g_marksRefused = false;
    });
    reg.WriteString("PRG", "L27", "1");
}

// Another program puts its own file in the settings file's place just as a
// store exchanges its new file in, and then, as the store puts that file
// back, removes the file under the name or puts yet another there: the store
// fails and says so, and every file that other program wrote is still there,
// the one that came out under the store's work file kept beside the settings
// and named in the warning; later stores leave it.
TEST_F(RegTest, AStoreNeverRemovesAFileAnotherProgramPutInPlaceAsItExchanged)
{
    struct Case {
        const char *what;
        // Just before the exchange that puts the other program's file back.
        std::function<void(const QString &file)> atSecondExchange;
        const char *atTheName;  // what the settings file holds afterwards; nullptr: nothing
        const char *kept;       // what the kept file holds
        QString why;
    };
    const Case cases[] = {
        {"the settings file removed", [](const QString &file) { QFile::remove(file); }, nullptr, "first other",
         QString::fromLocal8Bit(std::strerror(ENOENT))},
        {"the settings file replaced again",
         [](const QString &file) { ReplaceFile(file, FileWithValue("second other")); }, "first other", "second other",
         QStringLiteral("the file was replaced again as the store put it back")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsSandbox fresh;
        reg.WriteString("PRG", "V", "ours before");
        const QString file = SettingsFile();
        ScriptedMessages messages;
        StoreWhileExchanging(reg, [&](int exchange) {
            if (exchange == 1) ReplaceFile(file, FileWithValue("first other"));
            if (exchange == 2) c.atSecondExchange(file);
        });
        EXPECT_EQ(g_exchanges, 2);

        ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
        const QString warning = messages.last().text;
        const QRegularExpression said(
            QStringLiteral("^The setting SOFTWARE\\\\Tolvane\\\\Pemtra\\\\SETUP\\\\PRG\\\\L27 could not be saved: another "
                           "program changed the settings file while it was stored \\((.*)\\); the file that program "
                           "wrote is kept as (.*)\\.$"));
        const QRegularExpressionMatch match = said.match(warning);
        ASSERT_TRUE(match.hasMatch()) << warning.toStdString();
        EXPECT_EQ(match.captured(1), c.why);
        const QString kept = match.captured(2);
        EXPECT_EQ(QFileInfo(kept).path(), QFileInfo(file).path());
        EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QFileInfo(file).fileName() + ".kept-")) << kept.toStdString();
        EXPECT_EQ(test::FileBytes(kept), FileWithValue(c.kept));
        if (c.atTheName) {
            EXPECT_EQ(test::FileBytes(file), FileWithValue(c.atTheName));
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
        }
        EXPECT_EQ(LeftBeside(file), QStringList{QFileInfo(kept).fileName()});

        // A later store builds on what is there and leaves the kept file.
        reg.WriteString("PRG", "L27", "1");
        EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L27"), "1");
        EXPECT_EQ(test::FileBytes(kept), FileWithValue(c.kept));
    }
}

// The store's swap back is refused, and so is every rename that would move
// the other program's file out of the way, and, in turn, every second name
// for it, a copy of it (the disk fails to flush one) and a mark on it: the
// file the warning names holds that program's bytes, through the stores that
// follow, whose clean-up takes only the store's own work files, and, unless
// the warning asks the user to move it first, through the next start of the
// program, whose clean-up still removes work files killed stores left.
TEST_F(RegTest, AFileTheWarningNamesIsNeverTakenForAWorkFile)
{
    struct Case {
        const char *what;
        bool linksRefused;
        bool flushesRefused;
        bool marksRefused;
        const char *namedAs;  // how the named file's name goes on from the settings file's
        QString after;        // what the warning says after the name
    };
    const QString refused = QString::fromLocal8Bit(std::strerror(EPERM));
    const QString notCopied = QStringLiteral(", which could be neither renamed (%1) nor copied (%2)")
                                  .arg(refused, QString::fromLocal8Bit(std::strerror(EIO)));
    const Case cases[] = {
        {"renaming refused", false, false, false, ".kept-", QString()},
        {"renaming and linking refused", true, false, false, ".kept-", QString()},
        {"renaming, linking and copying refused", true, true, false, ".pemtra-store-", notCopied},
        {"renaming, linking, copying and marking refused", true, true, true, ".pemtra-store-",
         notCopied + QStringLiteral(": move it elsewhere before the program starts again")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SettingsSandbox fresh;
        reg.WriteString("PRG", "V", "ours before");
        const QString file = SettingsFile();
        if (c.flushesRefused && !c.marksRefused && !TakesMarks(file)) {
            std::fprintf(stderr, "skipped \"%s\": the settings folder's file system keeps no marks\n", c.what);
            continue;
        }
        ScriptedMessages messages;
        StoreWhileExchanging(reg, [&](int exchange) {
            if (exchange == 1) ReplaceFile(file, FileWithValue("other"));
            if (exchange == 2) {
                g_renamesRefused = true;
                g_linksRefused = c.linksRefused;
                g_flushesRefused = c.flushesRefused;
                g_marksRefused = c.marksRefused;
            }
        });
        EXPECT_EQ(g_exchanges, 2);

        ASSERT_TRUE(test::WaitFor([&] { return !messages.shown().empty(); }));
        const QString warning = messages.last().text;
        const QRegularExpression said(
            QStringLiteral("^The setting SOFTWARE\\\\Tolvane\\\\Pemtra\\\\SETUP\\\\PRG\\\\L27 could not be saved: another "
                           "program changed the settings file while it was stored \\(") +
            QRegularExpression::escape(refused) + QStringLiteral("\\); the file that program wrote is kept as (.*)") +
            QRegularExpression::escape(c.after) + QStringLiteral("\\.$"));
        const QRegularExpressionMatch match = said.match(warning);
        ASSERT_TRUE(match.hasMatch()) << warning.toStdString();
        const QString named = match.captured(1);
        EXPECT_EQ(QFileInfo(named).path(), QFileInfo(file).path());
        EXPECT_TRUE(QFileInfo(named).fileName().startsWith(QFileInfo(file).fileName() + c.namedAs)) << named.toStdString();
        EXPECT_EQ(test::FileBytes(named), FileWithValue("other"));
        // The named file is the only one left beside the settings: a copy takes the place of the work file.
        EXPECT_EQ(LeftBeside(file), QStringList{QFileInfo(named).fileName()});

        // Two more stores, each of a new value, so each cleans up as it goes.
        reg.WriteString("PRG", "AFTER", "one");
        reg.WriteString("PRG", "AFTER", "two");
        EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/AFTER"), "two");
        EXPECT_EQ(test::FileBytes(named), FileWithValue("other"));
        EXPECT_EQ(LeftBeside(file), QStringList{QFileInfo(named).fileName()});
        EXPECT_EQ(messages.shown().size(), 1u) << test::ShownTexts(messages).join('|').toStdString();
        if (c.marksRefused) continue;  // the warning asks the user to move it before the program starts again

        // The program starts again and stores, with a work file a killed store left beside the named one.
        const QString stale = QFileInfo(file).filePath() + ".pemtra-store-AbC123";
        test::WriteFileBytes(stale, "left");
        ASSERT_NO_FATAL_FAILURE(StoreAsTheNextStart("AFTER", "the start"));
        EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/AFTER"), "the start");
        EXPECT_EQ(test::FileBytes(named), FileWithValue("other"));
        EXPECT_FALSE(QFileInfo::exists(stale));
        EXPECT_EQ(LeftBeside(file), QStringList{QFileInfo(named).fileName()});
    }
}

// ---------------------------------------------------------------- another program's edit while the program stores

namespace {

// How another program takes a value out of the settings file: it puts a new
// file in place, or writes the file over in place, as editors do.
enum class EditorSave { Replace, InPlace };

// The file an edit went into, and its size once written.
struct EditedFile {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
};

// In a child: after the parent's `notes`-th store and `afterUs` more, takes
// the line that ends in `line` out of the file as an editor saves it; one
// that saves in place empties the file as it opens it. Tells `report` which
// file it wrote. Plain system calls only: the child shares the parent's Qt
// state.
[[noreturn]] void TakeLineOut(const QByteArray &name, const QByteArray &line, EditorSave save, int notes, int afterUs,
                              const int stores[2], int report)
{
    // A parent that ends leaves no child waiting for its notes.
    ::close(stores[1]);
    char note;
    for (int i = 0; i < notes; ++i)
        if (::read(stores[0], &note, 1) != 1) _exit(1);
    // Where in the parent's next store the edit falls.
    const timespec moment{0, afterUs * 1000L};
    ::nanosleep(&moment, nullptr);
    const int in = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) _exit(2);
    QByteArray text(1 << 16, '\0');
    const ssize_t got = ::read(in, text.data(), static_cast<size_t>(text.size()));
    ::close(in);
    if (got <= 0) _exit(3);
    text.truncate(got);
    const qsizetype at = text.indexOf(line);
    if (at < 0) _exit(4);
    const qsizetype start = text.lastIndexOf('\n', at) + 1;
    text.remove(start, at + line.size() - start);
    const QByteArray written = save == EditorSave::Replace ? name + ".edited" : name;
    const int out = ::open(written.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0 || ::write(out, text.constData(), static_cast<size_t>(text.size())) != text.size()) _exit(5);
    struct stat info {};
    if (::fstat(out, &info) != 0) _exit(7);
    const EditedFile edited{info.st_dev, info.st_ino, info.st_size};
    if (::write(report, &edited, sizeof edited) != static_cast<ssize_t>(sizeof edited)) _exit(8);
    ::close(out);
    if (save == EditorSave::Replace && ::rename(written.constData(), name.constData()) != 0) _exit(6);
    _exit(0);
}

// The files the program's stores put aside, each as it was the moment after
// its exchange. Each is held open until the run ends, so that no file made
// meanwhile takes its number.
class FilesPutAside {
public:
    FilesPutAside()
    {
        g_afterExchange = [this](const char *cameOut) {
            const int handle = ::open(cameOut, O_RDONLY | O_CLOEXEC);
            if (handle < 0) return;
            m_held.push_back(handle);
            struct stat info {};
            if (::fstat(handle, &info) == 0) m_files.push_back({info.st_dev, info.st_ino, info.st_size});
        };
    }
    ~FilesPutAside()
    {
        g_afterExchange = nullptr;
        for (const int handle : m_held) ::close(handle);
    }
    FilesPutAside(const FilesPutAside &) = delete;
    FilesPutAside &operator=(const FilesPutAside &) = delete;

    // Whether the edit went into a file a store had put aside before the
    // editor emptied it: the file was neither empty nor the edit's own when it
    // last came out from under the name.
    bool PutAsideBefore(const EditedFile &edit) const
    {
        std::optional<off_t> last;
        for (const EditedFile &file : m_files)
            if (file.dev == edit.dev && file.ino == edit.ino) last = file.size;
        return last && *last != 0 && *last != edit.size;
    }

private:
    std::vector<int> m_held;
    std::vector<EditedFile> m_files;
};

} // namespace

// Another program takes a value out of the settings file while the program
// stores again and again: whether it puts a new file in place or writes the
// file over in place, no store puts the value back, and the stores that come
// after the edit build on it. A value taken out in place leaves the file
// shorter, as a rewrite cut short does: stores fail and say so until nobody
// has changed it for two seconds.
//
// What the design leaves out is told apart by what the files were, not by
// timing: an editor's open() looks the name up first and empties the file
// only after, so one that a busy machine holds in between can empty a file a
// store has just found unchanged and put aside; the edit then goes into a
// file under no name, as the design says of a program that opened the file
// before a store and writes it afterwards. Only such an edit is not judged.
TEST_F(RegTest, AValueAnotherProgramTakesOutWhileTheProgramStoresStaysOut)
{
    constexpr int kRuns = 10;
    std::mt19937 random(std::random_device{}());
    for (const EditorSave save : {EditorSave::Replace, EditorSave::InPlace}) {
        const char *how = save == EditorSave::Replace ? "a new file put in place" : "the file written over in place";
        SCOPED_TRACE(how);
        int undone = 0;
        int intoFilesPutAside = 0;
        for (int run = 0; run < kRuns; ++run) {
            SCOPED_TRACE(run);
            SettingsSandbox fresh;
            reg.WriteString("PRG", "TAKEN", "out by the editor");
            reg.WriteString("PRG", "UNTOUCHED", "kept");
            WriteVersion(reg, 'A');
            const QString file = SettingsFile();
            ASSERT_TRUE(test::FileBytes(file).contains("TAKEN=out by the editor\n"));
            int stores[2];
            ASSERT_EQ(::pipe2(stores, O_CLOEXEC), 0);
            int report[2];
            ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
            const auto closePipes = qScopeGuard([&] {
                for (const int end : {stores[0], stores[1], report[0], report[1]}) ::close(end);
            });
            const int notes = std::uniform_int_distribution(1, 3)(random);
            const int afterUs = std::uniform_int_distribution(0, 4000)(random);
            const FilesPutAside putAside;
            std::fflush(nullptr);
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0)
                TakeLineOut(QFile::encodeName(file), "TAKEN=out by the editor\n", save, notes, afterUs, stores, report[1]);

            ScriptedMessages messages;
            int stored = 0;
            int status = 0;
            bool edited = false;
            bool through = false;
            const QDeadlineTimer deadline(std::chrono::seconds(20));
            // Stores until the editor is done and a store made after its edit went through.
            while (!through && !deadline.hasExpired()) {
                reg.WriteString("PRG", "STORE", QString::number(++stored));
                if (!edited) {
                    [[maybe_unused]] const ssize_t noted = ::write(stores[1], "s", 1);
                    edited = ::waitpid(child, &status, WNOHANG) == child;
                } else {
                    through = Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/STORE") == QString::number(stored);
                }
            }
            if (!edited) ::waitpid(child, &status, 0);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            ASSERT_TRUE(through);
            EditedFile edit;
            ASSERT_EQ(::read(report[0], &edit, sizeof edit), static_cast<ssize_t>(sizeof edit));
            if (Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/TAKEN") != "(missing)") {
                if (save == EditorSave::InPlace && putAside.PutAsideBefore(edit))
                    ++intoFilesPutAside;
                else
                    ++undone;
            }
            EXPECT_EQ(Stored("SOFTWARE/Tolvane/Pemtra/SETUP/PRG/UNTOUCHED"), "kept");
            EXPECT_EQ(StoredVersion(file), 'A');
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            for (const QString &shown : test::ShownTexts(messages))
                EXPECT_EQ(shown, QStringLiteral("The setting SOFTWARE\\Tolvane\\Pemtra\\SETUP\\PRG\\STORE could not be "
                                                "saved: the settings file is being changed by another program."));
        }
        EXPECT_EQ(undone, 0) << "the value came back in " << undone << " of " << kRuns - intoFilesPutAside
                             << " runs whose edit reached the settings file (" << how << ")";
    }
}
