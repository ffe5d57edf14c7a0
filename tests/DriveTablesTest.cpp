/*
 * Checks the routines that fill the parameter and monitor tables, and the lookups on the finished
 * records. The usual path starts from a valid entry, changes one thing and passes it to an add
 * routine, which either stores it or stops the program with a message that the test captures. Both
 * add routines number their entries through the shared RunningListNumber, so a test sets it back
 * to 0 before it turns to the other table or begins a second pass. A sandbox empties the tables
 * around every test.
 */
#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <functional>
#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

// A valid entry: all four values are 1, within the range 0 to 10, and the scale is 1. A test that
// changes one field can therefore put the outcome down to that field.
ParameterEntry Entry(QChar letter, QChar digit, uint16_t number, uint16_t reg = 0x0100)
{
    ParameterEntry e;
    e.letter = letter;
    e.digit = digit;
    e.number = number;
    e.reg = reg;
    e.name = QStringLiteral("Test");
    e.values = {1, 1, 1, 1};
    e.minimum = 0;
    e.maximum = 10;
    e.scale = 1;
    return e;
}

class DriveTablesTest : public ::testing::Test {
protected:
    // Runs after the sandbox member has saved the selection, so the earlier control mode still
    // comes back at the end.
    void SetUp() override { DriveSelection.ControlMode = 0; }

    test::DriveTableSandbox sandbox;
};

using test::StopMessage;

// One change to a valid entry and the stop message expected from each add routine. The two can
// differ for the same change.
struct EntryErrorCase {
    const char *what;
    std::function<void(ParameterEntry &)> change;
    const char *parameterMessage;  // "" : accepted
    const char *monitorMessage;
};

// The rows also fix the order and limits of the checks. With the minimum raised to 10 the values
// of 1 are out of range as well, yet the MIN>=MAX message is expected, so the range is tested
// before the values. A scale of -1 stops the parameter routine but passes as a monitor signal.
// Parameters refuse type 3, whereas monitor signals accept 35 and refuse 36.
const EntryErrorCase kEntryCases[] = {
    {"values at both bounds", [](ParameterEntry &e) { e.values = {0, 10, 0, 10}; }, "", ""},
    {"min equals max", [](ParameterEntry &e) { e.minimum = 10; }, "PARAMETER LIST ERROR MIN>=MAX LIST NO. :1",
     "OSCILLOSCOPE LIST ERROR MIN>=MAX LIST NO. :1"},
    {"scale 0", [](ParameterEntry &e) { e.scale = 0; }, "RANGE STEP LIST ERROR LIST NO. :1",
     "OSCILLOSCOPE RANGE STEP LIST ERROR LIST NO. :1"},
    {"scale -1", [](ParameterEntry &e) { e.scale = -1; }, "RANGE STEP LIST ERROR LIST < 0 NO. :1", ""},
    {"value 1 below", [](ParameterEntry &e) { e.values[0] = -0.1f; }, "DEFAULT VALUE 1 not in Range Address: 0100h",
     "OSCILLOSCOPE DEFAULT VALUE VF not in Range LIST NO :1"},
    {"value 2 above", [](ParameterEntry &e) { e.values[1] = 10.1f; }, "DEFAULT VALUE 2 not in Range LIST NO: 0100h",
     "OSCILLOSCOPE DEFAULT VALUE PG not in Range LIST NO :1"},
    {"value 3 above", [](ParameterEntry &e) { e.values[2] = 11; e.reg = 0x089D; },
     "DEFAULT VALUE 3 not in Range LIST NO: 089Dh", "OSCILLOSCOPE DEFAULT VALUE FL not in Range LIST NO :1"},
    {"value 4 below", [](ParameterEntry &e) { e.values[3] = -1; }, "DEFAULT VALUE 4 not in Range LIST NO: 0100h",
     "OSCILLOSCOPE DEFAULT VALUE FLPG not in Range LIST NO :1"},
    {"type 3", [](ParameterEntry &e) { e.type = 3; }, "EDIT TYPE is not 0/1/2 LIST NO :1", ""},
    {"type 35", [](ParameterEntry &e) { e.type = 35; }, "EDIT TYPE is not 0/1/2 LIST NO :1", ""},
    {"type 36", [](ParameterEntry &e) { e.type = 36; }, "EDIT TYPE is not 0/1/2 LIST NO :1",
     "OSCILLOSCOPE EDIT TYPE is not of 0..15 LIST NO :1"},
};

} // namespace

TEST_F(DriveTablesTest, EntryChecksOfBothAddRoutines)
{
    for (const EntryErrorCase &c : kEntryCases) {
        SCOPED_TRACE(c.what);
        // Emptied for every case, because the expected messages name list number 1.
        test::DriveTableSandbox::ResetTables();
        ParameterEntry e = Entry('b', '1', 1);
        c.change(e);
        EXPECT_EQ(StopMessage([&] { AddParameterDef(BuildNew, e); }), QString::fromLatin1(c.parameterMessage));
        // The parameter add uses the same running number. Without the reset the monitor entry
        // might not be number 1, which its messages and the order check rely on.
        RunningListNumber = 0;
        EXPECT_EQ(StopMessage([&] { AddMonitorDef(BuildNew, e); }), QString::fromLatin1(c.monitorMessage));
    }
}

TEST_F(DriveTablesTest, OrderCheckOfBuildModeZero)
{
    // Pretends that entry 5 was the last one added. The new entry gets running number 1, which
    // does not follow 5, so the build has to stop.
    LastParameterListNumber = 5;
    EXPECT_EQ(StopMessage([&] { AddParameterDef(BuildNew, Entry('b', '1', 1)); }),
              "Parameter list should be an ascending order with stepsize of 1! 1");
    RunningListNumber = 0;
    LastMonitorListNumber = 3;
    EXPECT_EQ(StopMessage([&] { AddMonitorDef(BuildNew, Entry('U', '1', 1)); }),
              "Oscilloscope list should be an ascending order with stepsize of 1!");
}

TEST_F(DriveTablesTest, TableLimits)
{
    // The remainder keeps the numbers between 0 and 99, so they repeat, and the add routine
    // accepts that. What stops entry 401 is the table's size.
    for (int i = 1; i <= 400; ++i) AddParameterDef(BuildNew, Entry('b', '1', static_cast<uint16_t>(i % 100)));
    EXPECT_EQ(ParameterTable.Count, 400);
    EXPECT_EQ(StopMessage([&] { AddParameterDef(BuildNew, Entry('b', '1', 1)); }),
              "Maximum number of parameters exceeded!");

    RunningListNumber = 0;
    // The monitor table holds 70 entries and the 71st stops the build. The numbering had to
    // restart first, as the parameters had used it up to 400 and beyond.
    for (int i = 1; i <= 70; ++i) AddMonitorDef(BuildNew, Entry('U', '1', static_cast<uint16_t>(i)));
    EXPECT_EQ(StopMessage([&] { AddMonitorDef(BuildNew, Entry('U', '1', 71)); }),
              "Maximum number of oscilloscope U1/U2 parameters exceeded!");
}

TEST_F(DriveTablesTest, TextsAreCutToTheirLengths)
{
    ParameterEntry e = Entry('b', '1', 1);
    e.name = QString(70, 'n');
    e.unit = QStringLiteral("abcdefghijklmnop");
    AddParameterDef(BuildNew, e);
    // Texts that are too long are shortened without a stop: the name from 70 to 55 characters, the
    // unit from 16 to 10.
    EXPECT_EQ(ParameterTable[1].Name, QString(55, 'n'));
    EXPECT_EQ(ParameterTable[1].Unit, "abcdefghij");
    EXPECT_EQ(ParameterTable[1].ListNumber, 1);
}

TEST_F(DriveTablesTest, OptionTexts)
{
    ParameterEntry list = Entry('H', '1', 1, 0x0400);
    list.type = 1;
    AddParameterDef(BuildNew, list);
    ParameterDef &def = ParameterTable[1];
    // The texts run from 00-Item to 43-Item in hexadecimal. Items are stored from position 1, so
    // position 11 holds the text made with i = 10, 0A-Item, and position 2 has i = 1, whose second
    // flag is true. The list is full at 68, and the next text stops the build.
    for (int i = 0; i < 68; ++i) AddOptionText(def, QString::number(i, 16).rightJustified(2, QLatin1Char('0')).toUpper() + QStringLiteral("-Item"), true, i % 2, true, false);
    EXPECT_EQ(def.Options.Count, 68);
    EXPECT_EQ(def.Options.Items[11], "0A-Item");
    EXPECT_EQ(def.Options.ModeFlags[2], (std::array<bool, 4>{true, true, true, false}));
    EXPECT_EQ(StopMessage([&] { AddOptionText(def, "44-One too many", true, true, true, true); }),
              "Parameter String list to long, max.=60!");

    ParameterEntry numeric = Entry('b', '1', 2, 0x0181);
    AddParameterDef(BuildNew, numeric);
    // This entry keeps the default type, unlike the list above with type 1, so it takes no option
    // texts. The message names its register.
    EXPECT_EQ(StopMessage([&] { AddOptionText(ParameterTable[2], "00-x", true, true, true, true); }),
              "Error in list, Address:0181h");

    // Setting the count to 0 makes room again, and the next text goes to position 1.
    def.Options.Count = 0;
    AddOptionText(def, QString(80, 'x'), true, true, true, true);
    EXPECT_EQ(def.Options.Items[1].size(), 60);
}

TEST_F(DriveTablesTest, BuildModeOneRewritesInPlace)
{
    ParameterEntry e = Entry('P', '9', 29);
    // The fourth value differs from the rest, so a build in control mode 3 must give 20 and a
    // wrong column would give 2.
    e.values = {2, 2, 2, 20};
    e.maximum = 60;
    AddParameterDef(BuildNew, e);
    AddMonitorDef(BuildNew, Entry('U', '1', 2));
    const ParameterDef *record = &ParameterTable[1];
    EXPECT_EQ(record->StagedValue, 0);  // no staged value before the first in-place build

    DriveSelection.ControlMode = 3;
    // Starts the numbering again so that the in-place build meets record 1 and rewrites it. The
    // counts and the record's address must stay the same.
    RunningListNumber = 0;
    LastParameterListNumber = 99;  // build mode 1 checks no order
    AddParameterDef(BuildInPlace, e);
    RunningListNumber = 0;
    // The same monitor record now gets number 3 in place of 2, which shows that the entry was
    // written and not skipped.
    AddMonitorDef(BuildInPlace, Entry('U', '1', 3));
    EXPECT_EQ(ParameterTable.Count, 1);
    EXPECT_EQ(MonitorTable.Count, 1);
    EXPECT_EQ(&ParameterTable[1], record);
    EXPECT_EQ(record->StagedValue, 20);
    EXPECT_EQ(record->Default, 20);
    EXPECT_EQ(MonitorTable[1].Number, 3);
}

TEST_F(DriveTablesTest, FindParameterIndex)
{
    AddParameterDef(BuildNew, Entry('b', '1', 1));
    AddParameterDef(BuildNew, Entry('P', '1', 3));
    AddParameterDef(BuildNew, Entry('P', '1', 3));  // the same number again: the first wins
    EXPECT_EQ(FindParameterIndex("P1-03"), 2);
    EXPECT_EQ(FindParameterIndex("p1-03"), 2);
    EXPECT_EQ(FindParameterIndex("B1-01"), 1);
    // The number must be a letter, a digit, a dash and exactly two digits. "P1- 3" and "P1-+3" are
    // there because a plain conversion to an integer would read both as 3. The last two are well
    // formed but not in the table.
    for (const char *text : {"P1-3", "P1_03", "P1-035", "P1-0x", "P1- 3", "P1-+3", "", "P2-03", "b1-02"})
        EXPECT_EQ(FindParameterIndex(QString::fromLatin1(text)), -1) << text;
}

TEST_F(DriveTablesTest, ExistenceNeedsModeAndVersion)
{
    ParameterEntry e = Entry('b', '3', 1);
    // Columns 0 and 2 have the parameter and 1 and 3 do not, for versions from index 5 up. Mode 1
    // fails on the mode alone, and mode 2 with index 4 on the version alone.
    e.exists = {true, false, true, false};
    e.versions = VersionsFrom(5);
    AddParameterDef(BuildNew, e);
    const ParameterDef &def = ParameterTable[1];
    DriveSelection.SoftwareVersionIndex = 5;
    DriveSelection.ControlMode = 0;
    EXPECT_TRUE(ParameterExists(def));
    DriveSelection.ControlMode = 1;
    EXPECT_FALSE(ParameterExists(def));
    DriveSelection.ControlMode = 2;
    DriveSelection.SoftwareVersionIndex = 4;
    EXPECT_FALSE(ParameterExists(def));
    // The version set covers indexes 0 to 255. An index of 256 lies just past it and must give
    // false.
    DriveSelection.SoftwareVersionIndex = 256;
    EXPECT_FALSE(ParameterExists(def));
    EXPECT_EQ(NoVersions().count(), 0u);
    EXPECT_EQ(AllVersions().count(), 256u);
    // Indexes 7 to 255 are set, which is 256 - 7 = 249.
    EXPECT_EQ(VersionsFrom(7).count(), 249u);
}
