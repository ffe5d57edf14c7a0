/*
 * Checks the table of monitor signals that BuildMonitorTable fills for a chosen software version
 * index and capacity code. The fixture selects version 6 with capacity 0 and builds from empty,
 * and the tests then read slots or select another drive and build again. Everything passes through
 * globals, so the selection has to be in place before a build, and a build's result stays until
 * the next one changes it.
 */
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/DriveState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

class MonitorTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = DriveSelection;
        Select(6, 0);
        MonitorTable.Count = 0;
        LastMonitorListNumber = 0;
        BuildMonitorTable(BuildNew);
    }
    // Puts back the selection only. The table keeps the last test's rows, which is why SetUp
    // zeroes the count before it builds.
    void TearDown() override { DriveSelection = saved; }

    void Select(int index, int capacityCode)
    {
        DriveSelection.SoftwareVersionIndex = index;
        DriveSelection.CapacityCode = capacityCode;
        SetDriveDependentDefaults();
    }
    // Leaves Count and LastMonitorListNumber alone, unlike a fresh build, so slots filled by a
    // longer earlier build are still there afterwards.
    void Rebuild(int index, int capacityCode = 0)
    {
        Select(index, capacityCode);
        BuildMonitorTable(BuildInPlace);
    }
    static bool InVersion(int slot, int index) { return MonitorTable[slot].Versions.test(static_cast<size_t>(index)); }

    platform::ScriptedMessages messages;  // a table error fails the test instead of ending it
    platform::ThrowOnProgramStop stop;
    DriveSelectionRecord saved;
};

} // namespace

TEST_F(MonitorTableTest, StartupBuildHoldsTwentySevenSignals)
{
    // Stops the test here on a wrong count, before slots up to 27 are read.
    ASSERT_EQ(MonitorTable.Count, 27);
    EXPECT_TRUE(messages.shown().empty());
    const ParameterDef &none = MonitorTable[1];
    EXPECT_EQ(none.Name, "No Signal Selected");
    EXPECT_EQ(none.Scale, -1);
    EXPECT_EQ(MonitorTable[27].Name, "Suction Pressure");
    EXPECT_EQ(MonitorTable[26].Name, "Water Level");
    EXPECT_EQ(MonitorTable[26].Unit, "ft.");
    EXPECT_EQ(MonitorTable[26].Register, 0x072C);
    // Slots 26 and 27 share one register, so a register alone does not identify a signal.
    EXPECT_EQ(MonitorTable[27].Register, 0x072C);
    EXPECT_EQ(MonitorTable[27].NumberText(), "U1-98");

    struct Spot {
        int slot;
        const char *number;
        uint16_t reg;
        const char *unit;
        float minimum, maximum, scale;
        int type;
    };
    const Spot spots[] = {
        {2, "U1-90", 0x0720, "", 0, 6000, 10, 11},     {6, "U1-02", 0x0041, "Hz", 0, 60, 100, 4},
        {7, "U1-06", 0x0025, "V", 0, 480, 10, 6},      {10, "U1-07", 0x0031, "VDC", 0, 800, 1, 0},
        {11, "U1-38", 0x0038, "%", -100, 100, 10, 0},  {16, "U0-01", 0x002B, "", 0, 255, 1, 20},
        {22, "U0-07", 0x002B, "", 0, 255, 1, 26},      {24, "U0-09", 0x002D, "", 0, 255, 1, 21},
        {25, "U1-95", 0x0725, "GPM", 0, 6000, 10, 0},
    };
    for (const Spot &s : spots) {
        const ParameterDef &def = MonitorTable[s.slot];
        // Adds the signal number to a failure, since every row runs through the same expectations.
        SCOPED_TRACE(s.number);
        EXPECT_EQ(def.NumberText(), s.number);
        EXPECT_EQ(def.Register, s.reg);
        EXPECT_EQ(def.Unit, s.unit);
        EXPECT_EQ(def.Minimum, s.minimum);
        EXPECT_EQ(def.Maximum, s.maximum);
        EXPECT_EQ(def.Scale, s.scale);
        EXPECT_EQ(def.Type, s.type);
        EXPECT_EQ(def.ExistsInMode, (std::array<bool, 4>{true, true, true, true}));
    }
    EXPECT_EQ(MonitorTable[10].Values, (std::array<float, 4>{1, 1, 1, 1}));  // DC bus default 1
    EXPECT_FALSE(InVersion(25, 4));
    EXPECT_TRUE(InVersion(25, 5));
}

TEST_F(MonitorTableTest, FreshBuildCountsFollowTheVersion)
{
    for (auto [index, count] : {std::pair{0, 24}, {4, 24}, {5, 25}, {6, 27}, {8, 27}}) {
        Select(index, 0);
        // The 27 rows from SetUp, or those of the previous pass, are still counted here; the
        // expected totals hold only for a build that starts at zero.
        MonitorTable.Count = 0;
        LastMonitorListNumber = 0;
        BuildMonitorTable(BuildNew);
        EXPECT_EQ(MonitorTable.Count, count) << index;
    }
}

TEST_F(MonitorTableTest, RebuildForOlderSoftwareLeavesUnwrittenSlotsInNoVersion)
{
    Rebuild(4);
    ASSERT_EQ(MonitorTable.Count, 27);
    // Slots 25 to 27 keep their records but exist for no software version, so
    // old software is never offered or polled for signals it lacks.
    EXPECT_EQ(MonitorTable[25].Name, "Flow Rate");
    EXPECT_EQ(MonitorTable[27].Name, "Suction Pressure");
    for (int slot = 25; slot <= 27; ++slot)
        for (int index : {0, 4, 5, 6, 8}) EXPECT_FALSE(InVersion(slot, index)) << slot << " " << index;
    // Slot 24 is the last one version 4 fills, so it must keep its version while 25 to 27 lose
    // theirs.
    EXPECT_TRUE(InVersion(24, 4));

    Rebuild(5);
    // Version 5 fills 25 slots: slot 25 regains its version, while 26 and 27 stay in none.
    EXPECT_TRUE(InVersion(25, 5));
    EXPECT_FALSE(InVersion(26, 5));
    EXPECT_FALSE(InVersion(27, 6));

    Rebuild(6);  // everything back
    EXPECT_TRUE(InVersion(26, 6));
    EXPECT_TRUE(InVersion(27, 6));
}

TEST_F(MonitorTableTest, CurrentMaximaFollowTheRating)
{
    Rebuild(6, 55);
    EXPECT_EQ(MonitorTable[8].Name, "Output Current");
    EXPECT_EQ(MonitorTable[8].Maximum, DriveRatings.RatedCurrent);
    EXPECT_EQ(MonitorTable[9].Maximum, 675);
    Rebuild(6, 0);
    // 3.2 has no exact binary form, so this compares with a tolerance, while 675 above can be
    // matched exactly.
    EXPECT_FLOAT_EQ(MonitorTable[9].Maximum, 3.2f);
}
