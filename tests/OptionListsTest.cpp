/*
 * Builds option lists for parameter records and compares their texts, counts, mode flags and
 * raised maxima with expected values for chosen software-version indexes and carrier limits. One
 * fixture adds a few hand-made records to the global parameter table; the other builds the whole
 * built-in table as start-up does and then rebuilds it in place. The builders read the global
 * drive selection and ratings, so a test sets those before it builds. On a rebuild the records are
 * rewritten first and the lists second, because the lists raise maxima on top of what the records
 * hold.
 */
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/OptionLists.h"
#include "drive_model/ParameterTable.h"
#include "drive_model/DriveState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

// Items are numbered from 1, so slot 0 is skipped and the last one read is Items[Count]. A list
// with Count 0 gives an empty vector.
std::vector<QString> Texts(const OptionList &list)
{
    std::vector<QString> texts;
    for (int i = 1; i <= list.Count; ++i) texts.push_back(list.Items[static_cast<size_t>(i)]);
    return texts;
}

// Same result type as the overload above, so a built list and its expected literals compare with a
// single EXPECT_EQ that checks number, order and exact spelling.
std::vector<QString> Texts(std::initializer_list<const char *> items)
{
    std::vector<QString> texts;
    for (const char *item : items) texts.push_back(QLatin1String(item));
    return texts;
}

// Small parameter tables of chosen registers, types and maxima.
class OptionListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starting point for each test: version index 6 with carrier limit 6. The builders look at
        // these globals when they run, so a test that wants other values must overwrite them
        // before it builds.
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
        DriveRatings.CarrierUpperIndex = 6;
    }

    // Adds a parameter to the fixture table and gives its record.
    ParameterDef &Add(uint16_t reg, uint8_t type, float maximum = 255)
    {
        ParameterEntry e;
        e.letter = QLatin1Char('X');
        e.digit = QLatin1Char('1');
        // Taken before the push_back, so the first record becomes number 1, the second 2, and no
        // two fixture records share a number.
        e.number = static_cast<uint16_t>(entries.size() + 1);
        e.reg = reg;
        e.name = QStringLiteral("Test");
        e.minimum = 0;
        e.maximum = maximum;
        e.type = type;
        entries.push_back(e);
        // BuildNew appends to the global table, while the copy kept in entries still holds the row
        // as given, before a list can raise its maximum.
        AddParameterDef(BuildNew, e);
        // The table counts from 1, so the newest record sits at index Count. Tests hold this
        // reference while adding more records and through rebuilds, which relies on records
        // keeping their address.
        return ParameterTable[ParameterTable.Count];
    }

    // Rewrites the fixture records in place, as a table rebuild does.
    void RebuildTable()
    {
        // Puts the running number back to the start so that the in-place pass meets the records
        // from the first one on, in the order they were added. The entries must therefore stay in
        // table order.
        RunningListNumber = 0;
        for (const ParameterEntry &e : entries) AddParameterDef(BuildInPlace, e);
    }

    // Gives the text of the program stop that build causes, or an empty QString when it runs to
    // its end, which the test of a numeric parameter relies on.
    static QString StopMessage(const std::function<void()> &build) { return test::StopMessage(build); }

    // The rows as the tests gave them. RebuildTable needs them to bring a maximum back, for
    // example from a raised 88 to 87.
    std::vector<ParameterEntry> entries;
    // Being a member, it is constructed before SetUp writes the drive globals and lives until the
    // test is over.
    test::DriveTableSandbox sandbox;
};

// One parameter with its complete expected list. The carrier limit is a float, as some cases use a
// fraction to check rounding.
struct ListCase {
    const char *what;
    uint16_t reg;
    uint8_t type;
    int versionIndex;
    float carrierUpperIndex;
    std::vector<QString> texts;
};

// The C6-02 cases show the carrier rule. At index 4 a limit from 2 to 6 gives the full list with
// the codes above the limit turned into "Not Used": 4.4 rounds to 4, so 04 keeps 10.0 kHz and 05
// does not. Limits 1 and 7 lie outside that range and give the short list of three. At index 5 and
// 6 there is no 00 item and codes above the limit are left out, so limit 0 leaves just 0F-Program.
const ListCase kListCases[] = {
    {"C6-02 index 4, carrier 3", 0x0224, 1, 4, 3,
     Texts({"00-Low Noise", "01-2.0 kHz", "02-5.0 kHz", "03-8.0 kHz", "04-Not Used", "05-Not Used", "06-Not Used",
            "0F-Program"})},
    {"C6-02 index 4, carrier 2", 0x0224, 1, 4, 2,
     Texts({"00-Low Noise", "01-2.0 kHz", "02-5.0 kHz", "03-Not Used", "04-Not Used", "05-Not Used", "06-Not Used",
            "0F-Program"})},
    {"C6-02 index 4, carrier 6", 0x0224, 1, 4, 6,
     Texts({"00-Low Noise", "01-2.0 kHz", "02-5.0 kHz", "03-8.0 kHz", "04-10.0 kHz", "05-12.5 kHz", "06-15.0 kHz",
            "0F-Program"})},
    {"C6-02 index 4, carrier rounded from 4.4", 0x0224, 1, 4, 4.4f,
     Texts({"00-Low Noise", "01-2.0 kHz", "02-5.0 kHz", "03-8.0 kHz", "04-10.0 kHz", "05-Not Used", "06-Not Used",
            "0F-Program"})},
    {"C6-02 index 4, carrier 1", 0x0224, 1, 4, 1, Texts({"00-Low Noise", "01-2.0 kHz", "0F-Program"})},
    {"C6-02 index 4, carrier 7", 0x0224, 1, 4, 7, Texts({"00-Low Noise", "01-2.0 kHz", "0F-Program"})},
    {"C6-02 index 6, carrier 1", 0x0224, 1, 6, 1, Texts({"01-2.0 kHz", "0F-Program"})},
    {"C6-02 index 5, carrier 0", 0x0224, 1, 5, 0, Texts({"0F-Program"})},
    {"C6-02 index 5, carrier 6", 0x0224, 1, 5, 6,
     Texts({"01-2.0 kHz", "02-5.1 kHz", "03-8.0 or 7.0kHz", "0F-Program"})},
    {"A1-00 index 5 keeps Portuguese", 0x0100, 1, 5, 6,
     Texts({"00-English", "02-German", "03-French", "04-Italian", "05-Spanish", "06-Portuguese"})},
    {"A1-00 index 6", 0x0100, 1, 6, 6, Texts({"00-English", "02-German", "03-French", "04-Italian", "05-Spanish"})},
    {"b1-01 index 6, trailing blank kept", 0x0180, 1, 6, 6,
     Texts({"00-Digital Operator", "01-Terminal", "02-Serial Communication", "03-Option PCB", "05-Geothermal Mode "})},
    {"b1-01 index 5", 0x0180, 1, 5, 6,
     Texts({"00-Digital Operator", "01-Terminal", "02-Serial Communication", "03-Option PCB"})},
    {"b5-01 index 4", 0x01A5, 1, 4, 6, Texts({"00-Disabled", "01-Enabled", "03-Fref+PI"})},
    {"b5-01 index 5, zone item before the last", 0x01A5, 1, 5, 6,
     Texts({"00-Disabled", "01-Enabled", "02-Enabled - 2 Zone", "03-Fref+PI"})},
    {"P1-15 index 4", 0x010A, 1, 4, 6, Texts({"00-Closed @ Low Water", "01-Open @ Low Water"})},
    {"P1-15 index 5", 0x010A, 1, 5, 6,
     Texts({"00-Low N.O.-Hi N.O.", "01-Low N.C.-Hi N.O.", "02-Low N.O.-Hi N.C.", "03-Low N.C.-Hi N.C."})},
    {"P8-01 index 5", 0x0860, 1, 5, 6, Texts({"00-Disabled", "01-Enabled"})},
    {"P8-01 index 6", 0x0860, 1, 6, 6, Texts({"00-Disabled", "01-Water Level Control", "02-Suction Control"})},
    {"P4-07 colon separator", 0x011B, 1, 6, 6,
     Texts({"00:TL=N HL=N LL=N", "01:TL=N HL=N LL=Y", "02:TL=N HL=Y LL=N", "03:TL=N HL=Y LL=Y", "04:TL=Y HL=N LL=N",
            "05:TL=Y HL=N LL=Y", "06:TL=Y HL=Y LL=N", "07:TL=Y HL=Y LL=Y"})},
    {"H4-04 colon-blank separator", 0x0420, 2, 6, 6,
     Texts({"01: Frequency reference", "02: Output frequency", "03: Output current", "06: Output voltage",
            "07: DC-bus voltage", "08: Output kWatts", "15: Terminal A1 Level", "16: Terminal A2 Level",
            "18: Motor SEC current", "20: SFS output", "24: PI feedback", "31: Not Used", "36: PI Input",
            "37: PI Output", "38: PI Setpoint", "51: <Not Used>", "52: <Not Used>", "53: <Not Used>"})},
    {"H3-08", 0x0417, 1, 6, 6, Texts({"00:0 to 10VDC", "02:4 to 20mA", "03:0 to 20mA"})},
    {"P6-02 double blank kept", 0x0841, 1, 6, 6,
     Texts({"00-U.S. Gallons / min (GPM)", "01-U.S. Gallons / Hr   (GPH)", "02-U.S. Barrels / min (BPM)",
            "03-U.S. Barrels / hour (BPH)", "04-U.S. Barrels / day (BPD)"})},
    {"shared list P9-51", 0x0874, 1, 6, 6, Texts({"00-Disabled", "01-Enabled"})},
    {"P9-40 neutral texts", 0x089D, 1, 6, 6, Texts({"00-Source 0", "01-Source 1"})},
    {"P9-99 network versions", 0x0875, 1, 6, 6, Texts({"00-A-Version 30034", "01-B-Version 30035 and later"})},
};

// GoogleTest finds this by argument-dependent lookup and prints the label when a case fails, so it
// has to stay in the namespace of ListCase.
void PrintTo(const ListCase &c, std::ostream *out) { *out << c.what; }

// Each case runs in a fixture of its own, so the selection one case makes is set back by SetUp
// before the next.
class OptionListTexts : public OptionListsTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(OptionListTexts, GivesTheItemsOfTheVersionAndCarrierLimit)
{
    const ListCase &c = GetParam();
    // Both globals have to be in place before BuildOptionList, which chooses the items from them.
    DriveSelection.SoftwareVersionIndex = c.versionIndex;
    DriveRatings.CarrierUpperIndex = c.carrierUpperIndex;
    ParameterDef &def = Add(c.reg, c.type);
    BuildOptionList(def);
    EXPECT_EQ(Texts(def.Options), c.texts);
    // Each item of a built list must be offered in all four modes. Slots past Count are not looked
    // at here; the rebuild test checks that those are cleared.
    for (int i = 1; i <= def.Options.Count; ++i)
        EXPECT_EQ(def.Options.ModeFlags[static_cast<size_t>(i)], (std::array<bool, 4>{true, true, true, true}));
}

// GoogleTest allows no blanks or dashes in test names, so the labels can't serve and the position
// does: the first row is Case0. Inserting a row renames the cases after it.
INSTANTIATE_TEST_SUITE_P(Catalogue, OptionListTexts, ::testing::ValuesIn(kListCases),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

// For lists too long to write out: the total and one telling item stand for the whole. Positions
// count from 1, as in Items.
struct LongListCase {
    const char *what;
    uint16_t reg;
    uint8_t type;
    int versionIndex;
    int count;
    const char *item;  // the item at `position`
    int position;
};

// Where position equals count the case pins the end of the list, as with 58-Low Suction at 54 of
// 54. Elsewhere it pins an item that moves or changes: 73h is item 49 at index 5 and item 50 at
// index 6, so one more item comes before it. P1-02 swaps Feet for Meters at index 1 and 2 without
// a change of count. "Output voltage" and "Output Voltage" differ by list on purpose of the
// comparison, which is case-sensitive.
const LongListCase kLongListCases[] = {
    {"H1 below index 5", 0x0400, 1, 4, 56, "6C-Communication/Inv Selection 2", 48},
    {"H1 index 5", 0x0402, 1, 5, 59, "73-Low City Pressure", 49},
    {"H1 index 6", 0x0404, 1, 6, 60, "73-Low City Pressure (NO/NC)", 50},
    {"H1 index 8 ends", 0x0401, 1, 8, 60, "87-Thermostat Fault (NC)", 60},
    {"H2 below index 5", 0x040B, 1, 4, 32, "42-Pump Fault", 32},
    {"H2 index 5", 0x040C, 1, 5, 53, "57-Low Water Level", 53},
    {"H2 index 6", 0x040B, 1, 6, 54, "58-Low Suction", 54},
    {"H3-09 index 6", 0x0418, 1, 6, 8, "20-Geothermal Temperature", 8},
    {"o1-01 below index 5", 0x0500, 2, 4, 23, "90: Set-Point", 21},
    {"o1-01 index 5", 0x0500, 2, 5, 25, "68: Time to Alternate", 22},
    {"o1-01 index 6", 0x0500, 2, 6, 31, "80: Geothermal Temperature Input", 23},
    {"o1-01 keeps lower-case voltage", 0x0500, 2, 6, 31, "06: Output voltage", 1},
    {"o1-07 capital voltage", 0x0518, 2, 6, 34, "06: Output Voltage", 4},
    {"o1-08 capital DC bus voltage", 0x0519, 2, 4, 26, "07: DC Bus Voltage", 5},
    {"o1-08 index 6 ends", 0x0519, 2, 6, 34, "99: ANF Timer", 34},
    {"P1-02 index 0", 0x0601, 2, 0, 13, "11-Ft: Feet", 12},
    {"P1-02 index 1", 0x0601, 2, 1, 13, "11-Mtr: Meters", 12},
    {"P1-02 index 2", 0x0601, 2, 2, 13, "11-Mtr: Meters", 12},
    {"P1-02 index 3", 0x0601, 2, 3, 13, "11-Ft: Feet", 12},
    {"P1-02 index 5", 0x0601, 2, 5, 15, "14-Hz: Hertz", 15},
    {"E1-03", 0x0302, 1, 6, 17, "FF-Custom w/o limit", 17},
};

void PrintTo(const LongListCase &c, std::ostream *out) { *out << c.what; }

class LongOptionLists : public OptionListsTest, public ::testing::WithParamInterface<LongListCase> {};

TEST_P(LongOptionLists, HaveTheCountAndItemOfTheVersion)
{
    const LongListCase &c = GetParam();
    DriveSelection.SoftwareVersionIndex = c.versionIndex;
    ParameterDef &def = Add(c.reg, c.type);
    BuildOptionList(def);
    // Ends the test on a wrong count, since the position would then point at some other item and
    // the second failure would only mislead.
    ASSERT_EQ(def.Options.Count, c.count);
    EXPECT_EQ(def.Options.Items[static_cast<size_t>(c.position)], QLatin1String(c.item));
}

INSTANTIATE_TEST_SUITE_P(Catalogue, LongOptionLists, ::testing::ValuesIn(kLongListCases),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(OptionListsTest, ListParameterWithoutListStopsTheProgram)
{
    ParameterDef &def = Add(0x0104, 1);
    // The record's type calls for a list, yet none exists for this register. The expected text
    // gives the register as four hexadecimal digits.
    EXPECT_EQ(StopMessage([&] { BuildOptionList(def); }), QStringLiteral("Edit Type <> 0 but no list found! Address: 0104h"));
}

TEST_F(OptionListsTest, ListRegisterOfANumericParameterStopsTheProgram)
{
    // The opposite mismatch: this register has a list, as the test of the overlong list shows by
    // building it with type 1, but type 0 says the parameter is numeric.
    ParameterDef &def = Add(0x0101, 0);
    EXPECT_EQ(StopMessage([&] { BuildOptionList(def); }), QStringLiteral("Error in list, Address:0101h"));
}

TEST_F(OptionListsTest, NumericParameterWithoutListGetsAnEmptyList)
{
    ParameterDef &def = Add(0x0104, 0);
    // Leftovers planted on purpose. Having no list is no error for type 0, but the build must
    // still reset the count and blank the old text.
    def.Options.Count = 1;
    def.Options.Items[1] = QStringLiteral("stale");
    EXPECT_EQ(StopMessage([&] { BuildOptionList(def); }), QString());
    EXPECT_EQ(def.Options.Count, 0);
    EXPECT_TRUE(def.Options.Items[1].isEmpty());
}

// The maximum is what the record holds before its list is built, expected what it holds
// afterwards.
struct MaximumCase {
    const char *what;
    uint16_t reg;
    uint8_t type;
    int versionIndex;
    float maximum;
    float expected;
};

// The highest code is read from the item texts, in hexadecimal for type 1 and decimal for type 2.
// 87h is 8 x 16 + 7 = 135, so a maximum of 134 goes up to 135; 58h gives 88 and 20h gives 32. For
// H4-01, a type 2 list, 53 stays 53 and is not taken as 53h, which would be 83. A maximum that
// already covers the codes is left alone.
const MaximumCase kMaximumCases[] = {
    {"H1-01 offers 87h", 0x0400, 1, 6, 134, 135},
    {"H1-05 below index 5 too", 0x0404, 1, 0, 134, 135},
    {"H4-01 decimal codes: 53 is 53", 0x041D, 2, 6, 52, 53},
    {"H3-08 offers 03", 0x0417, 1, 4, 2, 3},
    {"b1-02 below index 5 fits", 0x0181, 1, 4, 3, 3},
    {"b1-02 index 5 offers 05", 0x0181, 1, 5, 3, 5},
    {"H2-01 index 5 fits", 0x040B, 1, 5, 87, 87},
    {"H2-01 index 6 offers 58h", 0x040B, 1, 6, 87, 88},
    {"H3-09 index 6 offers 20h", 0x0418, 1, 6, 31, 32},
    {"P8-09 index 6 offers 03", 0x0868, 1, 6, 2, 3},
    {"E1-03 FFh equals the maximum", 0x0302, 1, 6, 255, 255},
    {"never lowered", 0x0500, 2, 6, 128, 128},
    {"C6-02 0Fh below its maximum", 0x0224, 1, 6, 15, 15},
};

void PrintTo(const MaximumCase &c, std::ostream *out) { *out << c.what; }

class RaisedMaxima : public OptionListsTest, public ::testing::WithParamInterface<MaximumCase> {};

TEST_P(RaisedMaxima, MaximumCoversTheHighestCodeOfTheList)
{
    const MaximumCase &c = GetParam();
    DriveSelection.SoftwareVersionIndex = c.versionIndex;
    // The maximum has to be passed here, as the default of 255 would hide a raise.
    ParameterDef &def = Add(c.reg, c.type, c.maximum);
    BuildOptionList(def);
    // Exact comparison of floats is fine here because small whole numbers have an exact float
    // value.
    EXPECT_EQ(def.Maximum, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, RaisedMaxima, ::testing::ValuesIn(kMaximumCases),
                         [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(OptionListsTest, BuildAllCoversEveryRecordInTableOrder)
{
    // One numeric parameter and one of each list type, so a single pass has to leave the first
    // empty and fill the other two.
    ParameterDef &numeric = Add(0x0104, 0);
    ParameterDef &language = Add(0x0100, 1, 5);
    ParameterDef &units = Add(0x0601, 2, 14);
    BuildAllOptionLists();
    EXPECT_EQ(numeric.Options.Count, 0);
    EXPECT_EQ(language.Options.Count, 5);
    EXPECT_EQ(units.Options.Count, 15);
}

TEST_F(OptionListsTest, BuildAllStopsAtTheFirstListParameterWithoutList)
{
    Add(0x0100, 1, 5);
    Add(0x0105, 2);
    // A second faulty record. The message must name 0105h, which proves that the pass goes in
    // table order and ends at the first fault.
    Add(0x0106, 1);
    EXPECT_EQ(StopMessage([] { BuildAllOptionLists(); }), QStringLiteral("Edit Type <> 0 but no list found! Address: 0105h"));
}

TEST_F(OptionListsTest, RebuildForAnOlderVersionLeavesNoStaleItems)
{
    // Added with maximum 87, which the list of index 6 raises to 88 because of code 58h.
    ParameterDef &h2 = Add(0x040B, 1, 87);
    ParameterDef &carrier = Add(0x0224, 1, 15);
    BuildAllOptionLists();
    // The premise of the test: without the longer list and the raised maximum there would be
    // nothing stale to find after the rebuild.
    ASSERT_EQ(h2.Options.Count, 54);
    ASSERT_EQ(h2.Maximum, 88);

    DriveSelection.SoftwareVersionIndex = 4;
    DriveRatings.CarrierUpperIndex = 1;
    // Must come before the lists are rebuilt. It brings the maximum back to 87; building a list
    // can raise a maximum but not lower it, so without this step 88 would remain.
    RebuildTable();
    RebuildAllOptionLists();

    EXPECT_EQ(h2.Options.Count, 32);
    EXPECT_EQ(h2.Maximum, 87);
    // The new list ends at item 32, so slots 33 up to the capacity must have neither text nor mode
    // flags. The empty braces stand for four false values.
    for (int i = 33; i <= OptionList::Capacity; ++i) {
        EXPECT_TRUE(h2.Options.Items[static_cast<size_t>(i)].isEmpty()) << i;
        EXPECT_EQ(h2.Options.ModeFlags[static_cast<size_t>(i)], (std::array<bool, 4>{}));
    }
    EXPECT_EQ(Texts(carrier.Options), Texts({"00-Low Noise", "01-2.0 kHz", "0F-Program"}));
    // Item 4 was 0F-Program in the first list of 01, 02, 03 and 0F. The new list has three items,
    // so that slot must be blank.
    EXPECT_TRUE(carrier.Options.Items[4].isEmpty());
}

TEST_F(OptionListsTest, RebuildingTwiceGivesTheSameLists)
{
    ParameterDef &h1 = Add(0x0400, 1, 134);
    ParameterDef &monitor = Add(0x0518, 2, 128);
    BuildAllOptionLists();
    const std::vector<QString> h1Items = Texts(h1.Options);
    const std::vector<QString> monitorItems = Texts(monitor.Options);
    // Two passes, so that an error which adds up from one rebuild to the next also shows.
    for (int pass = 0; pass < 2; ++pass) {
        RebuildTable();
        RebuildAllOptionLists();
        EXPECT_EQ(Texts(h1.Options), h1Items);
        EXPECT_EQ(Texts(monitor.Options), monitorItems);
        // Each pass starts again from the row's 134 and code 87h lifts it to 135.
        EXPECT_EQ(h1.Maximum, 135);
    }
}

// A software definition file may leave a list of up to 70 items; none of its
// texts may outlive the rebuild past the new count.
TEST_F(OptionListsTest, RebuildClearsAListLeftLongerThanTheCatalogue)
{
    // The list is filled by hand and not by an earlier build, and RebuildTable is left out, so the
    // clearing must come from the list rebuild itself.
    ParameterDef &def = Add(0x0101, 1);
    def.Options.Count = OptionList::Capacity;
    // Fills up to and including Items[Capacity], which is a valid slot because slot 0 isn't used.
    for (int i = 1; i <= OptionList::Capacity; ++i) def.Options.Items[static_cast<size_t>(i)] = QStringLiteral("00-x");
    RebuildAllOptionLists();
    EXPECT_EQ(Texts(def.Options), Texts({"00-Operation Only", "02-Advanced setup"}));
    // The very last slot shows that clearing reaches the full capacity and doesn't stop short of
    // it.
    EXPECT_TRUE(def.Options.Items[OptionList::Capacity].isEmpty());
}

// The built-in parameter table with its lists, as start-up and every drive
// selection build them.
class BuiltInOptionListsTest : public ::testing::Test {
protected:

    static void Select(int index, int capacity = 0)
    {
        // The selection is stored before SetDriveDependentDefaults runs, since values such as the
        // carrier limit are worked out from it. In the other order they would belong to the drive
        // selected before.
        DriveSelection.SoftwareVersionIndex = index;
        DriveSelection.CapacityCode = capacity;
        DriveSelection.ControlMode = 0;
        SetDriveDependentDefaults();
    }

    // Start-up: software-version index 6, capacity code 0.
    static void BuildAtStartup()
    {
        // Selection, then table, then lists: rows and maxima depend on the version index, and the
        // lists need finished records to attach to.
        Select(6);
        BuildParameterTable(BuildNew);
        BuildAllOptionLists();
    }

    static void RebuildFor(int index, int capacity = 0)
    {
        // Same order as at start-up, but the existing records are rewritten. This also puts back
        // maxima that earlier lists raised. BuildAtStartup has to have run before.
        Select(index, capacity);
        BuildParameterTable(BuildInPlace);
        RebuildAllOptionLists();
    }

    static ParameterDef &Find(const char *number)
    {
        const int32_t at = FindParameterIndex(QLatin1String(number));
        // A non-fatal check, because GoogleTest's ASSERT macros need a function returning void.
        // The fallback to record 1 keeps the reference valid, so the test goes on and reports the
        // number that was not found.
        EXPECT_GT(at, 0) << number;
        return ParameterTable[at > 0 ? at : 1];
    }

    // The maximum the table's row gives a parameter for the selected index.
    static std::optional<float> RowMaximum(const ParameterDef &def)
    {
        // A register can have different rows for different version indexes, so both must match.
        // The maximum is evaluated on each call and belongs to the current selection; call this
        // after RebuildFor.
        for (const parameter_rows::ParameterRow &row : parameter_rows::Rows())
            if (row.reg == def.Register &&
                parameter_rows::BuildsFor(row.indexes, DriveSelection.SoftwareVersionIndex))
                return row.maximum.Evaluate();
        // No row builds this register for the selected index. The caller treats that as a failure.
        return std::nullopt;
    }

    // Table errors end the test instead of the process; the box text is the failure.
    platform::ScriptedMessages messages;
    platform::ThrowOnProgramStop stop;
    test::DriveTableSandbox sandbox;
};

TEST_F(BuiltInOptionListsTest, StartupBuildGivesEveryListParameterItsList)
{
    ASSERT_NO_THROW(BuildAtStartup());
    EXPECT_TRUE(messages.shown().empty());
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        // Compares two truth values, so it fails both for a list parameter without items and for a
        // numeric one that has some.
        EXPECT_EQ(def.Options.Count > 0, def.Type != 0) << def.NumberText().toStdString();
    }
    EXPECT_EQ(Texts(Find("P9-40").Options), Texts({"00-Source 0", "01-Source 1"}));
    EXPECT_EQ(Texts(Find("C6-02").Options), Texts({"01-2.0 kHz", "02-5.1 kHz", "03-8.0 or 7.0kHz", "0F-Program"}));
}

// The parameters whose maximum the lists raise, by software-version index.
std::map<QString, float> ExpectedRaisedMaxima(int index)
{
    // Expected values are the highest codes in decimal, such as 87h as 135. These eight hold for
    // each index; the conditions below add to them, giving nine entries at index 5 and thirteen
    // from index 6 on.
    std::map<QString, float> raised = {
        {"H1-01", 135}, {"H1-02", 135}, {"H1-03", 135}, {"H1-04", 135}, {"H1-05", 135},
        {"H3-08", 3},   {"H4-01", 53},  {"H4-04", 53},
    };
    if (index >= 5) raised[QStringLiteral("b1-02")] = 5;
    if (index >= 6) {
        raised[QStringLiteral("H2-01")] = 88;
        raised[QStringLiteral("H3-09")] = 32;
        raised[QStringLiteral("P8-01")] = 2;
        raised[QStringLiteral("P8-09")] = 3;
    }
    return raised;
}

TEST_F(BuiltInOptionListsTest, EveryBuiltInVersionBuildsItsListsWithinTheMaxima)
{
    ASSERT_NO_THROW(BuildAtStartup());
    // All indexes are built over the same records, so what one version leaves behind would show up
    // in the next.
    for (int index = 0; index <= 8; ++index) {
        SCOPED_TRACE(index);
        ASSERT_NO_THROW(RebuildFor(index));
        std::map<QString, float> raised;
        for (int i = 1; i <= ParameterTable.Count; ++i) {
            const ParameterDef &def = ParameterTable[i];
            const QString number = def.NumberText();
            EXPECT_EQ(def.Options.Count > 0, def.Type != 0) << number.toStdString();
            for (int item = 1; item <= def.Options.Count; ++item) {
                bool ok = false;
                // The code is the first two characters of the text: "0F" of a type 1 list is 15 in
                // base 16, "53" of a type 2 list is 53 in base 10.
                const int code = def.Options.Items[static_cast<size_t>(item)].left(2).toInt(&ok, def.Type == 1 ? 16 : 10);
                EXPECT_TRUE(ok) << number.toStdString();
                EXPECT_LE(static_cast<float>(code), def.Maximum) << number.toStdString();
            }
            const std::optional<float> rowMaximum = RowMaximum(def);
            // Fatal, because the optional is dereferenced next.
            ASSERT_TRUE(rowMaximum) << number.toStdString();
            EXPECT_GE(def.Maximum, *rowMaximum) << number.toStdString();
            // Collects just the maxima that differ from their row. Comparing the whole map then
            // catches a missing raise as well as an unexpected one.
            if (def.Maximum != *rowMaximum) raised[number] = def.Maximum;
        }
        EXPECT_EQ(raised, ExpectedRaisedMaxima(index));
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(BuiltInOptionListsTest, CarrierListFollowsTheSelectedCapacity)
{
    ASSERT_NO_THROW(BuildAtStartup());
    // Capacity code 14 limits the carrier to code 3, code 15 to code 1, code 0 not at all.
    RebuildFor(2, 14);
    // Confirms the limit that the expected list rests on. With limit 3, codes 04 to 06 become "Not
    // Used".
    ASSERT_EQ(DriveRatings.CarrierUpperIndex, 3);
    EXPECT_EQ(Texts(Find("C6-02").Options),
              Texts({"00-Low Noise", "01-2.0 kHz", "02-5.0 kHz", "03-8.0 kHz", "04-Not Used", "05-Not Used",
                     "06-Not Used", "0F-Program"}));
    EXPECT_EQ(Find("P1-02").Options.Items[12], QStringLiteral("11-Mtr: Meters"));

    // Widens the limit again over the same records, so the "Not Used" texts of the previous build
    // must be replaced.
    RebuildFor(2, 0);
    EXPECT_EQ(Texts(Find("C6-02").Options),
              Texts({"00-Low Noise", "01-2.0 kHz", "02-5.0 kHz", "03-8.0 kHz", "04-10.0 kHz", "05-12.5 kHz",
                     "06-15.0 kHz", "0F-Program"}));

    // Limit 3 changes nothing at index 6, as 03 is the highest frequency code of that list.
    RebuildFor(6, 14);
    EXPECT_EQ(Texts(Find("C6-02").Options), Texts({"01-2.0 kHz", "02-5.1 kHz", "03-8.0 or 7.0kHz", "0F-Program"}));

    RebuildFor(6, 15);
    ASSERT_EQ(DriveRatings.CarrierUpperIndex, 1);
    EXPECT_EQ(Texts(Find("C6-02").Options), Texts({"01-2.0 kHz", "0F-Program"}));
    // The unit text follows the version index, not the capacity: Meters at index 2 above, Feet at
    // index 6 here.
    EXPECT_EQ(Find("P1-02").Options.Items[12], QStringLiteral("11-Ft: Feet"));
}

} // namespace
