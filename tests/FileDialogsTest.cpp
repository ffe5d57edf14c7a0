// The file-dialog layer: filters turned into Qt's form with the lower-case
// spellings that files from Windows need, and the script tests answer with.

#include "platform/FileDialogs.h"
#include "tests/ScriptedFileDialogs.h"

#include <gtest/gtest.h>

using namespace pemtra::platform;

TEST(FileDialogFilters, TakeQtFormWithLowerCasePatternsAdded)
{
    const struct {
        const char *given;
        const char *expected;
    } cases[] = {
        {"Pemtra SCADA Project|*.PTP;*.PTProj", "Pemtra SCADA Project (*.PTP *.PTProj *.ptp *.ptproj)"},
        {"Pemtra Recovery Backup Files (*.PTB)|*.PTB|", "Pemtra Recovery Backup Files (*.PTB *.ptb)"},
        {"Pemtra SCADA Project (*.PTProj)|*.PTProj|", "Pemtra SCADA Project (*.PTProj *.ptproj)"},
        {"Adobe PDF Files (*.pdf)|*.pdf|", "Adobe PDF Files (*.pdf)"},
        {"Text|*.TXT|All|*.*", "Text (*.TXT *.txt);;All (*.*)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(qtFileFilter(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected)) << c.given;
}

TEST(FileDialogLayer, WithoutPresenterCancelsAndAScriptAnswersInTurnAndRecords)
{
    EXPECT_TRUE(askOpenFileName(QStringLiteral("Open Pemtra File"), QStringLiteral("P|*.PTP")).isEmpty());
    {
        // The script takes over for the life of this object, which is why it sits in a block of
        // its own.
        ScriptedFileDialogs dialogs;
        dialogs.answer(QStringLiteral("/tmp/a.PTProj"));
        EXPECT_EQ(askSaveFileName(QStringLiteral("Save Pemtra File"), QStringLiteral("P (*.PTProj)|*.PTProj|"),
                                  QStringLiteral("plant.PTProj"), QStringLiteral("/tmp")),
                  QStringLiteral("/tmp/a.PTProj"));
        // The single answer went to the save dialog, so this one counts as cancelled, yet it is
        // still recorded.
        EXPECT_TRUE(askOpenFileName(QStringLiteral("Open Pemtra File"), QStringLiteral("P|*.PTP")).isEmpty());
        ASSERT_EQ(dialogs.shown().size(), 2u);
        const FileDialogRequest &save = dialogs.shown().front();
        EXPECT_EQ(save.mode, FileDialogMode::Save);
        EXPECT_EQ(save.title, QStringLiteral("Save Pemtra File"));
        // The record holds the filter after its conversion to Qt's form.
        EXPECT_EQ(save.filter, QStringLiteral("P (*.PTProj *.ptproj)"));
        EXPECT_EQ(save.fileName, QStringLiteral("plant.PTProj"));
        EXPECT_EQ(save.folder, QStringLiteral("/tmp"));
        EXPECT_EQ(dialogs.last().mode, FileDialogMode::Open);
    }
    EXPECT_TRUE(askOpenFileName(QStringLiteral("Open Pemtra File"), QStringLiteral("P|*.PTP")).isEmpty());
}
