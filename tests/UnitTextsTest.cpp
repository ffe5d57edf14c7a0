/*
 * Checks the texts that unit codes, group names and parameter numbers are turned into, including
 * what comes back for codes outside each mapping. Some texts depend on the global software version
 * index, so the tests concerned set it themselves and put the earlier value back through a guard.
 * The expected strings are compared exactly, with their dots, case and trailing blanks.
 */
#include "drive_model/DriveState.h"
#include "drive_model/UnitTexts.h"

#include "tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {
// Reads the index when constructed, so it has to be declared before the first assignment. The
// destructor also runs when a test returns early.
struct VersionIndexGuard {
    int saved = DriveSelection.SoftwareVersionIndex;
    ~VersionIndexGuard() { DriveSelection.SoftwareVersionIndex = saved; }
};
} // namespace

TEST(UnitTexts, SystemUnitsDependOnSoftwareVersionForEleven)
{
    VersionIndexGuard guard;
    // The entry for 11 is a null placeholder: that code is compared in its own branch and must not
    // be looked up here.
    const char *expected[] = {"WC", "PSI", "GPM", "F", "CFM", "CMH", "LPH", "LPS", "Bar", "Pa", "C", nullptr, "%", "RPM", "Hz"};
    // Indexes 2 and 3 lie on either side of the change from "Mtr" to "Ft."; 0 and 8 show that it
    // holds further out.
    for (int index : {0, 2, 3, 8}) {
        DriveSelection.SoftwareVersionIndex = index;
        for (uint16_t v = 0; v < 15; ++v) {
            if (v == 11) EXPECT_EQ(SystemUnitsText(v), index >= 3 ? "Ft." : "Mtr") << index;
            else EXPECT_EQ(SystemUnitsText(v), expected[v]) << v;
        }
        EXPECT_EQ(SystemUnitsText(15), "");
    }
}

TEST(UnitTexts, SmallMappings)
{
    EXPECT_EQ(SleepUnitsText(0), "Hz");
    EXPECT_EQ(SleepUnitsText(1), "A.");
    EXPECT_EQ(SleepUnitsText(2), "");
    EXPECT_EQ(SleepUnitsText(3), "RPM");
    EXPECT_EQ(SleepUnitsText(4), "GPM");
    EXPECT_EQ(SleepUnitsText(5), "");
    EXPECT_EQ(FlowUnitsText(0), "GPM");
    EXPECT_EQ(FlowUnitsText(4), "BPD");
    EXPECT_EQ(FlowUnitsText(5), "");
    EXPECT_EQ(HoursMinutesText(0), "Hrs");
    EXPECT_EQ(HoursMinutesText(1), "Min");
    EXPECT_EQ(HoursMinutesText(2), "");
    // Unlike the other mappings here, an unlisted code such as 9 falls back to "Hz" and not to an
    // empty text.
    for (uint16_t v : {0, 1, 2, 4, 9}) EXPECT_EQ(SpeedUnitsText(v), "Hz");
    EXPECT_EQ(SpeedUnitsText(3), "RPM");
    EXPECT_EQ(LevelUnitsText(0), "Ft.");
    EXPECT_EQ(LevelUnitsText(1), "Ft.");
    EXPECT_EQ(LevelUnitsText(2), "PSI");
    EXPECT_EQ(LevelUnitsText(3), "");
    EXPECT_EQ(MinutesSecondsText(0), "min.");
    EXPECT_EQ(MinutesSecondsText(1), "sec.");
    EXPECT_EQ(MinutesSecondsText(2), "");
}

TEST(UnitTexts, GroupTitles)
{
    VersionIndexGuard guard;
    DriveSelection.SoftwareVersionIndex = 6;
    EXPECT_EQ(GetGroupTitle("p8"), "P8 Water Level / Suction Pressure Control");
    DriveSelection.SoftwareVersionIndex = 5;
    EXPECT_EQ(GetGroupTitle("P8"), "P8 Pressure and Level Control");
    // An unknown group yields its name in upper case and a blank, with no title after it.
    EXPECT_EQ(GetGroupTitle("zz"), "ZZ ");
    EXPECT_EQ(GetGroupTitle("b5"), "B5 PI Control");
    EXPECT_EQ(GetGroupTitle("o2"), "O2 Key Selection");
    EXPECT_EQ(GetGroupTitle("P9"), "P9 Network Options");
}

TEST(UnitTexts, P8Titles)
{
    QString title;
    EXPECT_TRUE(P8ParameterTitle(2, "P8-05", 1, title));
    EXPECT_EQ(title, "Wake-Up Suction Pressure");
    EXPECT_TRUE(P8ParameterTitle(2, "P8-13", 0, title));
    EXPECT_EQ(title, "P8-13 Suction Pressure Sleep Wake-up Timee");
    EXPECT_TRUE(P8ParameterTitle(0, "P8-02", 1, title));
    EXPECT_EQ(title, "Water Level Scaling");
    EXPECT_TRUE(P8ParameterTitle(1, "P9-51", 0, title));
    EXPECT_EQ(title, "Low Water Level Turn-Off Method");
    // title still holds the text of the previous call, so the empty result shows that a failed
    // lookup clears it.
    EXPECT_FALSE(P8ParameterTitle(3, "P8-05", 1, title));
    EXPECT_TRUE(title.isEmpty());
    EXPECT_FALSE(P8ParameterTitle(0, "p8-05", 1, title));  // compared case-sensitively
    EXPECT_FALSE(P8ParameterTitle(0, "P8-15", 1, title));
}
