/*
 * Checks the shared global records after InitGlobals has run: the values that call puts back, a
 * flag it leaves alone, and the program and temporary folders it fills in. The records are
 * process-wide and no fixture restores them, so a test that changes something InitGlobals does not
 * reset has to put it back itself. The last test stands apart and covers the helper that cuts
 * texts to a length.
 */
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "app/InitGlobals.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"

#include <QCoreApplication>
#include <QFileInfo>
#include "tests/TestSupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pemtra;

TEST(ProgramState, InitGlobalsGivesTheStartValues)
{
    // Each of these differs from the value expected below, for example node address 5 against 31
    // and software index 2 against 6, so a check on them passes only if InitGlobals really writes
    // the field.
    AppState.Modified = true;
    AppState.FirstStart = false;
    DriveSelection.SoftwareVersionIndex = 2;
    CommSettings.NodeAddress = 5;
    PollingState.Token = 2;
    ProgramOptions.PasswordForKeypad = false;
    ProjectInfo.InfoLines[3] = QStringLiteral("x");
    InitGlobals();

    EXPECT_FALSE(AppState.AppRunning);
    EXPECT_FALSE(AppState.Modified);
    EXPECT_TRUE(AppState.FirstStart);
    EXPECT_FALSE(AppState.AdvancedAccess);
    EXPECT_EQ(DriveSelection.ControlMode, 0);
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, 6);
    EXPECT_EQ(DriveSelection.CapacityCode, 0);
    EXPECT_TRUE(ProjectInfo.InfoLines[3].isEmpty());
    EXPECT_EQ(DriveRatings.RatedCapacity, 11.0f);

    // Communication settings before the registry is read.
    EXPECT_EQ(CommSettings.Medium, 0);
    EXPECT_EQ(CommSettings.NodeAddress, 31);
    EXPECT_EQ(CommSettings.BaudRateIndex, 2);
    EXPECT_EQ(CommSettings.PortIndex, 1);
    EXPECT_EQ(CommSettings.Parity, 0);
    EXPECT_EQ(CommSettings.StopBits, 2);
    EXPECT_EQ(CommSettings.DataBits, 8);
    EXPECT_TRUE(CommSettings.EchoBack);
    EXPECT_FALSE(CommSettings.RtsControl);
    EXPECT_EQ(CommSettings.ResponseDelay, 250);
    EXPECT_EQ(CommSettings.TransmitDelay, 1);
    EXPECT_EQ(CommSettings.ResponseDelayIp[8], 1);

    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_TRUE(LinkState.ReplyExpired);
    EXPECT_TRUE(TimerWaits.DelayDone);
    EXPECT_TRUE(TimerWaits.Delay2Done);
    EXPECT_EQ(ControlRegisters.OperationRegister, 1);
    EXPECT_EQ(ControlRegisters.SetpointRegister, 0x0280);
    EXPECT_EQ(FlashDefinitionInfo.SerialMaximum, 400);
    EXPECT_FALSE(FlashDefinitionInfo.Loaded);
    EXPECT_EQ(TrendSampleRate, 10);
    EXPECT_TRUE(ProgramOptions.PasswordForKeypad);
    EXPECT_TRUE(ProgramOptions.AutoUpdateCheck);
    EXPECT_FALSE(ProgramOptions.OverviewAfterRead);
    EXPECT_EQ(ProgramOptions.ScanNodeCount, 16);
    EXPECT_EQ(ParameterTable.Count, 0);
    EXPECT_EQ(ModelList.Count, 0);
}

TEST(ProgramState, TrendOfflineSurvivesInitGlobals)
{
    AppState.TrendOffline = true;
    InitGlobals();
    EXPECT_TRUE(AppState.TrendOffline);
    // InitGlobals does not clear this flag, so without this line it would stay set for the tests
    // that follow in the same process.
    AppState.TrendOffline = false;
}

TEST(ProgramState, ProgramPathIsTheWholeExecutableFolder)
{
    InitGlobals();
    EXPECT_EQ(ProgramPaths.ProgramPath, QCoreApplication::applicationDirPath());
    // Code that builds a file path from this folder has to add the separator itself.
    EXPECT_FALSE(ProgramPaths.ProgramPath.endsWith('/'));
}

TEST(ProgramState, TempDirIsPrivate)
{
    InitGlobals();
    ASSERT_FALSE(ProgramPaths.TempDir.isEmpty());
    EXPECT_FALSE(ProgramPaths.TempDir.endsWith('/'));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(ProgramPaths.TempDir).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    // The mask drops the file type bits of st_mode; 0700 leaves read, write and search to the
    // owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // A folder someone left open is closed again.
    ::chmod(QFile::encodeName(ProgramPaths.TempDir).constData(), 0755);
    // The second call has to return the same folder, not make another, and bring its mode back
    // from 0755 to 0700.
    EXPECT_EQ(PrivateTempFolder(), ProgramPaths.TempDir);
    ::stat(QFile::encodeName(ProgramPaths.TempDir).constData(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(ProgramState, LimitedCutsTexts)
{
    // Six characters are cut to the first three, while a text below the limit comes back unchanged
    // and unpadded.
    EXPECT_EQ(Limited("abcdef", 3), "abc");
    EXPECT_EQ(Limited("ab", 3), "ab");
}
