/*
 * Checks how the drive tables are built at start-up and rebuilt after the drive selection changes.
 * The tables, the selection and the modified flag are globals shared by all these tests, so the
 * fixture runs the start-up build before and after each one. A typical test writes a selection or
 * some values, calls the rebuild and then reads the tables. The rebuild reuses the existing
 * records, so pointers and references taken before it can still be read afterwards. A version
 * outside the built-in ones also needs a definition file, and the last test covers the copies
 * between active and staged values.
 */
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "drive_model/SoftwareDefinitionFile.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace pemtra;

namespace {

class DriveTableBuildTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildDriveTablesAtStartup();
        // The message recorder is a fixture member and so exists before SetUp runs. A message
        // raised by the start-up build itself would be caught here.
        EXPECT_TRUE(messages.shown().empty());
    }
    void TearDown() override { BuildDriveTablesAtStartup(); }

    // Changes the selection alone. The tables keep their old contents until RebuildDriveTables is
    // called.
    static void Select(int index, int capacityCode, uint16_t softwareNumber = 0)
    {
        DriveSelection.SoftwareVersionIndex = index;
        DriveSelection.CapacityCode = capacityCode;
        DriveSelection.SoftwareNumber = softwareNumber;
    }

    platform::ScriptedMessages messages;
    platform::ThrowOnProgramStop stop;
};

} // namespace

TEST_F(DriveTableBuildTest, StartupBuildsEveryTable)
{
    EXPECT_EQ(ParameterTable.Count, 352);
    EXPECT_EQ(MonitorTable.Count, 27);
    EXPECT_EQ(SoftwareVersionList.Count, 9);
    EXPECT_EQ(ModelList.Count, 44);
    EXPECT_EQ(DriveSelection.SoftwareVersionIndex, 6);
    EXPECT_EQ(DriveSelection.CapacityCode, 0);
    // Option lists exist from the start, e.g. the access level.
    EXPECT_EQ(ParameterTable[FindParameterIndex("A1-01")].Options.Count, 2);
    // The rating row of capacity code 0 gave the motor current.
    EXPECT_FLOAT_EQ(ParameterTable[FindParameterIndex("E2-01")].Default, 1.9f);
}

TEST_F(DriveTableBuildTest, RebuildKeepsCountsAndRecordsForEveryBuiltInVersion)
{
    // The addresses of the first and last records are kept to show that a rebuild writes into the
    // same records.
    const ParameterDef *first = &ParameterTable[1];
    const ParameterDef *last = &ParameterTable[352];
    for (int index = 0; index <= 8; ++index) {
        for (int code : {0, 14, 40, 55}) {
            SCOPED_TRACE(testing::Message() << "index " << index << " code " << code);
            Select(index, code);
            // Set again in every round, or the check that the rebuild clears it would prove
            // nothing after the first.
            AppState.Modified = true;
            EXPECT_TRUE(RebuildDriveTables());
            EXPECT_FALSE(AppState.Modified);
            EXPECT_EQ(ParameterTable.Count, 352);
            EXPECT_EQ(MonitorTable.Count, 27);
            EXPECT_EQ(&ParameterTable[1], first);
            EXPECT_EQ(&ParameterTable[352], last);
            // Option lists follow the rebuilt records (C6-02's list depends on the rating).
            const ParameterDef &carrier = ParameterTable[FindParameterIndex("C6-02")];
            EXPECT_GT(carrier.Options.Count, 0);
            EXPECT_EQ(carrier.Default, DriveRatings.CarrierSelection);
        }
    }
    EXPECT_TRUE(messages.shown().empty());  // built-in versions load no definition file
}

TEST_F(DriveTableBuildTest, RebuildDiscardsValuesAndSetsStagedToDefaults)
{
    // This reference is used again after the rebuild, which works because the records stay where
    // they are.
    ParameterDef &accel = ParameterTable[FindParameterIndex("C1-01")];
    accel.ActiveValue() = 123;
    accel.StagedValue = 7;
    Select(6, 0);
    ASSERT_TRUE(RebuildDriveTables());
    EXPECT_EQ(accel.ActiveValue(), accel.Default);
    EXPECT_EQ(accel.StagedValue, accel.Default);
}

TEST_F(DriveTableBuildTest, RebuildEvenWithoutChangeClearsModified)
{
    AppState.Modified = true;
    ASSERT_TRUE(RebuildDriveTables());
    EXPECT_FALSE(AppState.Modified);
}

TEST_F(DriveTableBuildTest, VersionBeyondTheBuiltInOnesNeedsItsDefinitionFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The new temporary folder is empty, so no definition file for version 30040 can be found
    // there.
    ProgramPaths.ProgramPath = folder.path();
    // The built-in list has 9 entries for indexes 0 to 8, so the added tenth entry is selected by
    // index 9.
    AddSoftwareVersion(10, 30040, QStringLiteral("30040 Firmware"));
    Select(9, 0, 30040);
    EXPECT_FALSE(RebuildDriveTables());
    ASSERT_FALSE(messages.shown().empty());
    EXPECT_EQ(messages.last().text, "NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!");
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    // The tables stay as the built-in rebuild made them.
    EXPECT_EQ(ParameterTable.Count, 352);
    EXPECT_EQ(FlashFileName(30040), "30040.PTF");
    // Numbers are padded with zeros to four digits, so 7 gives 0007, while the five digits of
    // 30040 stay as they are.
    EXPECT_EQ(FlashFileName(7), "0007.PTF");
    EXPECT_EQ(FlashFileName(0), "0000.PTF");
}

TEST_F(DriveTableBuildTest, CopiesBetweenActiveAndStagedValues)
{
    DriveSelection.ControlMode = 2;
    // Every record gets its own index as its value, so a copy that mixed up two records would
    // show.
    for (int i = 1; i <= ParameterTable.Count; ++i) ParameterTable[i].Values[2] = static_cast<float>(i);
    CopyActiveToStaged();
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        EXPECT_EQ(ParameterTable[i].StagedValue, i);
        // Overwritten once checked, so the copy back has to restore the value and cannot pass on
        // what was already there.
        ParameterTable[i].Values[2] = -1;
    }
    CopyStagedToActive();
    for (int i = 1; i <= ParameterTable.Count; ++i) EXPECT_EQ(ParameterTable[i].Values[2], i);
    EXPECT_EQ(ParameterTable[5].Values[0], ParameterTable[5].Default);  // other columns untouched
    DriveSelection.ControlMode = 0;
}
