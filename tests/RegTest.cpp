#include "platform/MessageLayer.h"
#include "platform/Reg.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <random>
#include <sched.h>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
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
    ScriptedMessages messages;
    TReg machine(kPath);
    machine.setRoot(rHKEY_LOCAL_MACHINE);
    machine.WriteString("PRG", "A", "lost");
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
        const QString file = SettingsFile();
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

TEST_F(RegTest, AStoreKilledAtAnyMomentLeavesOneWholeVersion)
{
    WriteVersion(reg, 'A');
    const QString file = SettingsFile();
    std::random_device seed;
    std::mt19937 random(seed());
    constexpr int kKills = 50;
    QStringList torn;
    for (int kill = 0; kill < kKills; ++kill) {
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
        // The kill comes at a random moment of a store: after a few whole
        // stores, a random part of the time one store takes.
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
        const char version = StoredVersion(file);
        if (version != 'A' && version != 'B') torn << QStringLiteral("kill %1: %2").arg(kill).arg(QChar::fromLatin1(version));
    }
    EXPECT_TRUE(torn.isEmpty()) << torn.size() << " of " << kKills << " kills left a file of no one version: "
                                << torn.join(", ").toStdString();
}
