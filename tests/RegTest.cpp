#include "platform/Reg.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <sys/stat.h>

using namespace pemtra;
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
