// The stores of several settings at once, as the program makes them: a store
// that the disk cannot take leaves the settings file as it was and says which
// settings were not saved; one that goes through stores every value.

#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptionsStore.h"
#include "platform/Reg.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace pemtra::test {
namespace {

using platform::ScriptedMessages;

struct StoreCase {
    const char *warning;
    // Changes the values the store writes, so that the file would change.
    std::function<void()> change;
    std::function<void()> store;
};

void AcceptProgramOptionsForm(bool on)
{
    TReg reg;
    ProgramOptionsForm form = ShowProgramOptions(reg);
    for (const auto &entry : ProgramOptionEntries()) form.checks[QString::fromLatin1(entry.control)] = on;
    AcceptProgramOptions(reg, form);
}

TEST(SettingsStores, AStoreTheDiskCannotTakeLeavesTheFileAndSaysWhichSettingsWereNotSaved)
{
    SettingsSandbox sandbox;
    const StoreCase cases[] = {
        {"The communication settings could not be saved: File too large.",
         [] {
             CommSettings.NodeAddress = 7;
             EthernetStationTable.Rows[3].Name = QStringLiteral("PUMP HOUSE");
         },
         [] { SaveCommSettings(); }},
        {"The program options could not be saved: File too large.", [] {}, [] { AcceptProgramOptionsForm(true); }},
    };
    {
        ScriptedMessages messages;
        SaveCommSettings();
        AcceptProgramOptionsForm(false);
        ASSERT_TRUE(messages.shown().empty()) << ShownTexts(messages).join('|').toStdString();
    }
    const QString file = SettingsSandbox::stored().fileName();
    const QByteArray stored = FileBytes(file);
    ASSERT_GT(stored.size(), 1024);

    for (const StoreCase &c : cases) {
        SCOPED_TRACE(c.warning);
        const int exitCode = ExitCodeWithFileSizeLimit(1024, [&] {
            ScriptedMessages messages;
            c.change();
            c.store();
            // The warning is shown from the event loop; the child runs only the calls posted to it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
            const QStringList shown = ShownTexts(messages);
            if (shown == QStringList{QString::fromLatin1(c.warning)}) return 0;
            std::fprintf(stderr, "shown: %s\n", qPrintable(shown.join('|')));
            return 1;
        });
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(FileBytes(file), stored);
    }

    // Without the limit every value of the store arrives.
    ScriptedMessages messages;
    cases[0].change();
    cases[0].store();
    EXPECT_TRUE(messages.shown().empty());
    TReg reg(kCommSettingsRegistryPath);
    EXPECT_EQ(reg.ReadInteger(kCommSettingsSubKey, QStringLiteral("ADDRESS"), 0), 7);
    EXPECT_EQ(reg.ReadString(kCommSettingsSubKey, QStringLiteral("STATION3"), QString()), QStringLiteral("PUMP HOUSE"));
}

// The load of the program options at start repairs what it read; when that
// store fails the load runs to its end, and the warning opens afterwards from
// the event loop.
TEST(SettingsStores, AStoreThatFailsDuringTheStartUpLoadWarnsOnceTheLoadIsDone)
{
    SettingsSandbox sandbox;
    TReg reg(kSetupRegistryPath);
    reg.WriteString(kProgramOptionsSubKey, QStringLiteral("NSC"), QStringLiteral("99"));
    reg.WriteString(kProgramOptionsSubKey, QStringLiteral("L3"), QStringLiteral("1"));
    // Another process of the program holds the settings folder.
    const QString folder = QFileInfo(SettingsSandbox::stored().fileName()).absolutePath();
    const int held = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    const auto release = qScopeGuard([held] { ::close(held); });
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    ScriptedMessages messages;
    LoadProgramOptions(reg);
    EXPECT_TRUE(messages.shown().empty()) << ShownTexts(messages).join('|').toStdString();
    EXPECT_EQ(ProgramOptions.ScanNodeCount, 32);
    EXPECT_TRUE(ProgramOptions.AutoScanOnConnect);
    ASSERT_TRUE(WaitFor([&] { return !messages.shown().empty(); }));
    EXPECT_EQ(ShownTexts(messages), QStringList{QStringLiteral(
                                        "The program options could not be saved: the settings file is in use by "
                                        "another program.")});
    EXPECT_EQ(reg.ReadString(kProgramOptionsSubKey, QStringLiteral("NSC"), QString()), QStringLiteral("99"));
}

} // namespace
} // namespace pemtra::test
