/*
 * Runs the definition file loader against real files in a temporary directory and compares the
 * global drive tables before and after. The fixture builds a small parameter and monitor table and
 * keeps a text snapshot of it; a test then writes a file, loads it, and checks the returned bool,
 * the messages shown and the records. Failed loads and check-only loads must reproduce the
 * snapshot exactly, while successful ones are checked field by field. Tables, paths and load
 * results are globals, so setup and teardown order matters and loops must clear the recorded
 * messages between cases. The last test leaves the fixture and goes through the full rebuild with
 * the built-in tables.
 */
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "drive_model/SoftwareDefinitionFile.h"
#include "drive_model/TextFileMachinery.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <QFile>
#include <QTemporaryDir>
#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <gtest/gtest.h>

using namespace pemtra;

namespace {

// Keeps the order in which the messages were shown, so comparing the result with a list also
// checks their sequence and number.
QStringList Texts(const platform::ScriptedMessages &messages)
{
    QStringList texts;
    for (const auto &m : messages.shown()) texts.append(m.text);
    return texts;
}

// Every field a definition file can touch, to see whether a record changed.
QString Describe(const ParameterDef &d)
{
    // Each arg() call fills the lowest-numbered marker still left, so the calls must stay in
    // marker order. Name and Unit go in together, which keeps a percent sign in the name from
    // taking the unit's place. Versions is shown only as its number of set bits; tests that care
    // about the exact set compare Versions itself.
    QString text = QStringLiteral("%1 %2 reg=%3 %4|%5 v=%6,%7,%8,%9 min=%10 max=%11 scale=%12 type=%13 def=%14 "
                                  "staged=%15 r=%16 versions=%17 exists=%18%19%20%21")
                       .arg(d.ListNumber)
                       .arg(d.NumberText())
                       .arg(d.Register)
                       .arg(d.Name, d.Unit)
                       .arg(d.Values[0])
                       .arg(d.Values[1])
                       .arg(d.Values[2])
                       .arg(d.Values[3])
                       .arg(d.Minimum)
                       .arg(d.Maximum)
                       .arg(d.Scale)
                       .arg(d.Type)
                       .arg(d.Default)
                       .arg(d.StagedValue)
                       .arg(d.ChangeableWhileRunning)
                       .arg(QString::fromStdString(d.Versions.to_string()).count(QLatin1Char('1')))
                       .arg(d.ExistsInMode[0])
                       .arg(d.ExistsInMode[1])
                       .arg(d.ExistsInMode[2])
                       .arg(d.ExistsInMode[3]);
    // Options are counted from 1, so slot 0 is not read. Items beyond Count are left out: a
    // leftover text there does not make two records differ.
    for (int k = 1; k <= d.Options.Count; ++k) {
        const auto &f = d.Options.ModeFlags[static_cast<size_t>(k)];
        text += QStringLiteral(" [%1 %2%3%4%5]")
                    .arg(d.Options.Items[static_cast<size_t>(k)])
                    .arg(f[0])
                    .arg(f[1])
                    .arg(f[2])
                    .arg(f[3]);
    }
    return text;
}

// Parameters come first, then monitors, and the list counts from 0 while the tables count from 1.
// ParameterTable[2] is therefore entry 1, which LaterLinesSeeWhatEarlierLinesRedefined relies on
// when it removes C1-01 from the comparison.
QStringList Snapshot()
{
    QStringList records;
    for (int i = 1; i <= ParameterTable.Count; ++i) records.append(Describe(ParameterTable[i]));
    for (int i = 1; i <= MonitorTable.Count; ++i) records.append(Describe(MonitorTable[i]));
    return records;
}

// Describes a record with a range from 0 to maximum and 1 as the value in all four places. The
// name "Built-in" serves as a marker: a test that still finds it knows that no file line has
// replaced the record.
ParameterEntry Entry(char letter, char digit, uint16_t number, float maximum, uint8_t type = 0, float scale = 1)
{
    ParameterEntry e;
    e.letter = QLatin1Char(letter);
    e.digit = QLatin1Char(digit);
    e.number = number;
    // Derived from the number alone, so number 5 gives 0x105; entries that share a number share a
    // register here.
    e.reg = static_cast<uint16_t>(0x100 + number);
    e.name = QStringLiteral("Built-in");
    e.values = {1, 1, 1, 1};
    e.minimum = 0;
    e.maximum = maximum;
    e.scale = scale;
    e.type = type;
    return e;
}

// A small parameter and monitor table for a version that is not built in.
class DefinitionFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program path is a global that is about to point into the temporary directory, so the
        // old record has to be kept before the change for TearDown to restore.
        savedPaths = ProgramPaths;
        DriveSelection = {};
        DriveSelection.SoftwareVersionIndex = 9;
        ProgramPaths.ProgramPath = dir.path();
        // The order of these calls fixes the indices the tests use: 1 is b1-01, 2 is C1-01, 3 is
        // E3-01, 4 is F8-01, 5 is P1-01 and 6 is P4-04. Inserting a record in the middle would
        // shift the later ones and break the hard-coded indices.
        AddParameterDef(BuildNew, Entry('b', '1', 1, 3, 1));
        // Must follow the call that creates record 1. Four items with codes 00 to 03 match the
        // maximum of 3, and the valid file later replaces them with three.
        for (const char *text : {"00-Operator", "01-Terminals", "02-Serial Com", "03-Option"})
            AddOptionText(ParameterTable[1], QString::fromLatin1(text), true, true, true, true);
        AddParameterDef(BuildNew, Entry('C', '1', 1, 6000, 0, 10));
        // E3-01 and F8-01 start out in no version and differ only in their identifier. That lets a
        // test show that "MOTOR 2 SELECT" enables the first and leaves the second alone.
        ParameterEntry e3 = Entry('E', '3', 1, 10);
        e3.versions = NoVersions();
        AddParameterDef(BuildNew, e3);
        ParameterEntry f8 = e3;
        f8.letter = QLatin1Char('F');
        f8.digit = QLatin1Char('8');
        AddParameterDef(BuildNew, f8);
        AddParameterDef(BuildNew, Entry('P', '1', 1, 3, 1));
        AddOptionText(ParameterTable[5], QStringLiteral("00-Single"), true, true, true, true);
        AddOptionText(ParameterTable[5], QStringLiteral("01-Duplex"), true, true, true, true);
        // The maximum of 100 is deliberately far below the 5000 that the valid file gives this
        // parameter as a default, to show that the range is not applied to it.
        AddParameterDef(BuildNew, Entry('P', '4', 4, 100));

        // Restarts the running list number before the monitors are added, so that they do not
        // carry on from the six parameters.
        RunningListNumber = 0;
        AddMonitorDef(BuildNew, Entry('U', '1', 1, 100));
        AddMonitorDef(BuildNew, Entry('U', '1', 5, 100));
        // Staged values are part of the snapshot, so they have to be set before it is taken.
        // Otherwise the comparison would be made with records in a state that no test starts from.
        for (int i = 1; i <= ParameterTable.Count; ++i) ParameterTable[i].StagedValue = ParameterTable[i].ActiveValue();
        before = Snapshot();
        FlashDefinitionInfo = {};
    }

    // Runs while the fixture's members still exist, so the path is put back before the temporary
    // directory is removed. The load result is cleared as well, because it is a global that would
    // otherwise reach the next test.
    void TearDown() override
    {
        ProgramPaths = savedPaths;
        FlashDefinitionInfo = {};
    }

    // Opening with WriteOnly truncates, so a loop can write the same name again without remains of
    // the previous case. ASSERT_TRUE needs a function returning void, and on failure it leaves
    // only this helper, not the test that called it.
    void WriteFile(const QString &text, const QString &name = QStringLiteral("0077.PTF"))
    {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QString crlf = text;
        // replace() changes the string in place, which is why a copy is made first. The test texts
        // use a bare line feed; the file gets CR LF, because the file is opened without text
        // translation and the bytes arrive as given.
        file.write(crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8());
    }

    // Mode 1 applies the file to the tables; mode 0 reads and checks it but leaves the records
    // alone. The name is fixed, so tests of file names call LoadFlashFile directly.
    bool Load(int mode = 1) { return LoadFlashFile(QStringLiteral("0077.PTF"), ParameterTable, mode); }

    // googletest builds a new fixture object for each test, so every test starts with its own
    // empty directory and an empty message list.
    QTemporaryDir dir;
    test::DriveTableSandbox sandbox;
    ProgramPathsRecord savedPaths;
    QStringList before;
    platform::ScriptedMessages messages;
};

// Mixes accepted variants on purpose: lower-case "p10", "r641", "u1-05" and "v", a comment after a
// semicolon, and both "-" and ":" after a list code. A parameter line has 18 fields: identifier,
// name, unit, register, four defaults, minimum, maximum, scale, four mode marks, type, the running
// mark and a last number. The list lines must directly follow the line of type 1 that they belong
// to. Changing a value here means changing AValidFileRedefinesRecordsAndLists too.
const char *kValidFile =
    "[FLASH FILE INFORMATION]\n"
    "FILE TYPE  : Pemtra FILE 2.9.1.0\n"
    "[FLASH NO.]\n"
    "0077\n"
    "\n"
    "[FLASH NAME]\n"
    "Test software\n"
    "[CASE TITLE]\n"
    "case one\n"
    "case two\n"
    "case three\n"
    "[SERIAL ADDRESS]\n"
    "AUTO INIT MODE\n"
    "EHz\n"
    "H 500\n"
    "L10\n"
    "p10\n"
    "S2\n"
    "r641\n"
    "[FLASH PARAMETERS]\n"
    "C1-01,Acceleration Time A,s,1234,30,31,32,33,0,600,10,V,V,,v,0,R,0\n"
    "b1-01,Reference Source X,,384,2,2,2,2,0,4,1,V,V,V,V,1,,0;comment\n"
    "[LIST START]\n"
    "00-Operator,V,V,V,V;\n"
    "02-Serial,V,V,V,V;\n"
    "04:Option,V,,V,V;\n"
    "[LIST END]\n"
    "MOTOR 2 SELECT\n"
    "[FLASH MONITOR]\n"
    "\n"
    "u1-05,Output Current,A,40,0,0,0,0,0,1000,10,V,V,V,V,3,,0\n"
    "U1-01,Ignored List,,41,0,0,0,0,0,1000,10,V,V,V,V,1,,0\n"
    "[DEFAULT PARAMETERS]\n"
    "C1-01, 5, 6, 7, 8\n"
    "P4-04,5000,5000,5000,5000\n";

} // namespace

// Follows one file through every section and checks where each line ends up. The expected values
// differ from those of the fixture, for example a C1-01 maximum of 600 against 6000, so a line
// that was skipped would show.
TEST_F(DefinitionFileFixture, AValidFileRedefinesRecordsAndLists)
{
    WriteFile(QString::fromLatin1(kValidFile));
    ASSERT_TRUE(Load());
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(FileReaderState.FileOpen);

    // The record keeps its place and its list number; a redefinition overwrites the content and
    // does not append a record.
    const ParameterDef &c1 = ParameterTable[2];
    EXPECT_EQ(c1.ListNumber, 2);
    EXPECT_EQ(c1.Name, QStringLiteral("Acceleration Time A"));
    EXPECT_EQ(c1.Unit, QStringLiteral("s"));
    EXPECT_EQ(c1.Register, 1234);
    EXPECT_EQ(c1.Values, (std::array<float, 4>{5, 6, 7, 8}));  // then the default line
    EXPECT_EQ(c1.Default, 5);
    EXPECT_EQ(c1.StagedValue, 5);
    EXPECT_EQ(c1.Maximum, 600);
    EXPECT_EQ(c1.Scale, 10);
    // The marks "V,V,,v" map to the four modes in order: an empty field means absent, and a
    // lower-case letter counts like a capital.
    EXPECT_EQ(c1.ExistsInMode, (std::array<bool, 4>{true, true, false, true}));
    EXPECT_TRUE(c1.ChangeableWhileRunning);
    EXPECT_EQ(c1.Versions, VersionsFrom(8));

    const ParameterDef &b1 = ParameterTable[1];
    // The new list replaces the four built-in items instead of being added to them. Items are
    // stored by position, not by code: code 04 is the third line and so sits in slot 3. It is
    // allowed only because the same file raised the maximum from 3 to 4.
    EXPECT_EQ(b1.Options.Count, 3);
    EXPECT_EQ(b1.Options.Items[2], QStringLiteral("02-Serial"));
    EXPECT_EQ(b1.Options.Items[3], QStringLiteral("04:Option"));
    EXPECT_FALSE(b1.Options.ModeFlags[3][1]);
    EXPECT_TRUE(b1.Options.ModeFlags[3][2]);
    EXPECT_EQ(b1.Values[0], 2);
    EXPECT_EQ(b1.Maximum, 4);

    EXPECT_EQ(ParameterTable[3].Versions, VersionsFrom(8));  // E3 by "MOTOR 2 SELECT"
    EXPECT_EQ(ParameterTable[4].Versions, NoVersions());     // F8 is not
    EXPECT_EQ(ParameterTable[6].Values[0], 5000);            // P group: any value
    EXPECT_EQ(MonitorTable[2].Name, QStringLiteral("Output Current"));
    EXPECT_EQ(MonitorTable[2].Type, 3);
    EXPECT_EQ(MonitorTable[2].Versions, VersionsFrom(5));
    EXPECT_EQ(MonitorTable[1].Name, QStringLiteral("Built-in"));  // type 1 signal lines are ignored

    EXPECT_TRUE(FlashDefinitionInfo.Loaded);
    EXPECT_TRUE(FlashDefinitionInfo.AutoInitMode);
    // The first letter of a serial line selects the setting and the rest is its value: "EHz" gives
    // the unit, "H 500" the maximum, "L10" the minimum and "p10" the step. A blank after the
    // letter is accepted.
    EXPECT_EQ(FlashDefinitionInfo.ReferenceUnitText, QStringLiteral("Hz"));
    EXPECT_EQ(FlashDefinitionInfo.SerialMaximum, 500);
    EXPECT_EQ(FlashDefinitionInfo.SerialMinimum, 10);
    EXPECT_EQ(FlashDefinitionInfo.SerialStep, 10);
    EXPECT_TRUE(FlashDefinitionInfo.RegistersValid);
    // Titles are numbered from 1 and stored in capitals, although the file has them in lower case.
    EXPECT_EQ(FlashDefinitionInfo.CaseTitles[1], QStringLiteral("CASE ONE"));
    EXPECT_EQ(FlashDefinitionInfo.CaseTitles[2], QStringLiteral("CASE TWO"));
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, 77);
    // Reads the registers through the accessor instead of the raw record, because the accessor
    // also supplies the values used when the file gives none.
    const ControlRegistersRecord registers = DefinitionFileControlRegisters();
    EXPECT_EQ(registers.OperationRegister, 2);
    EXPECT_EQ(registers.SetpointRegister, 641);
}

// Uses the same file that changes many records in mode 1, so an unchanged snapshot shows that the
// mode held them back and not that the file had nothing to apply.
TEST_F(DefinitionFileFixture, CheckModeChangesNoRecord)
{
    WriteFile(QString::fromLatin1(kValidFile));
    ASSERT_TRUE(Load(0));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(FlashDefinitionInfo.Loaded);
    EXPECT_EQ(FlashDefinitionInfo.OperationRegister, 2);  // registers are read in both modes
}

// The file's lines act on the records as its earlier lines left them, while
// the tables themselves wait for the whole file.
TEST_F(DefinitionFileFixture, LaterLinesSeeWhatEarlierLinesRedefined)
{
    const QString head = QStringLiteral("[FLASH NO.]\n77\n[FLASH NAME]\nx\n[FLASH PARAMETERS]\n");
    // Copied by value before the first load; the loop puts it back after each case so that the
    // next one starts again from the range 0 to 6000.
    const ParameterDef builtIn = ParameterTable[2];  // C1-01, 0 to 6000
    struct Case {
        const char *what;
        const char *body;
        bool loads;
        const char *name;  // of C1-01 afterwards
        std::array<float, 4> values;
        float minimum;
    } cases[] = {
        {"a default inside only the widened range",
         "C1-01,Wider,s,1234,0,0,0,0,-50,600,10,V,V,V,V,0,R,0\n[DEFAULT PARAMETERS]\nC1-01, -20, 6, 7, 8\n", true,
         "Wider", {-20, 6, 7, 8}, -50},
        {"the second of two redefinitions",
         "C1-01,First,s,1234,3,3,3,3,0,600,10,V,V,V,V,0,R,0\nC1-01,Second,s,1234,2,2,2,2,1,9,10,V,V,V,V,0,R,0\n",
         true, "Second", {2, 2, 2, 2}, 1},
        {"a default outside the range the file narrowed to",
         "C1-01,Narrow,s,1234,2,2,2,2,0,5,10,V,V,V,V,0,R,0\n[DEFAULT PARAMETERS]\nC1-01, 6, 6, 6, 6\n", false,
         "Built-in", {1, 1, 1, 1}, 0},
    };
    // The first case passes only if -20 is checked against the new minimum of -50, since the
    // built-in minimum is 0. The third fails only if 6 is checked against the new maximum of 5,
    // since the built-in 6000 would allow it. In that case the valid redefinition before the
    // failing line must be dropped as well.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(head + QString::fromLatin1(c.body));
        messages.clear();
        EXPECT_EQ(Load(), c.loads) << Texts(messages).join(QLatin1Char('|')).toStdString();
        const ParameterDef &c1 = ParameterTable[2];
        EXPECT_EQ(c1.Name, QString::fromLatin1(c.name));
        EXPECT_EQ(c1.Values, c.values);
        EXPECT_EQ(c1.Minimum, c.minimum);
        // Every other record is as it was built.
        QStringList others = Snapshot();
        // Entry 1 is C1-01, the one record a case may change. Taking it out of both lists leaves
        // the other seven to be compared.
        QStringList built = before;
        others.removeAt(1);
        built.removeAt(1);
        EXPECT_EQ(others, built);
        ParameterTable[2] = builtIn;
    }
}

// A register that is missing, above 65535 or not a number falls back to 1 for operation and 640
// for the setpoint, without a message and without failing the load. The flag follows the setpoint
// line in these cases: it is true when S70000 is refused but R700 is taken, and false when S3 is
// taken but R99999 is refused.
TEST_F(DefinitionFileFixture, RegistersAreTakenOnlyFromTheirOwnValidLine)
{
    const QString head = QStringLiteral("[FLASH NO.]\n77\n[FLASH NAME]\nx\n");
    struct Case {
        const char *serial;
        uint16_t operation, setpoint;
        bool registersValid;
    } cases[] = {
        {"", 1, 640, false},
        {"[SERIAL ADDRESS]\nS70000\nR700\n", 1, 700, true},
        {"[SERIAL ADDRESS]\nS3\nR99999\n", 3, 640, false},
        {"[SERIAL ADDRESS]\nSx\n", 1, 640, false},
    };
    // The load result is not cleared between the cases, so this also shows that a load starts
    // fresh: the third case expects 640, not the 700 left by the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        WriteFile(head + QString::fromLatin1(c.serial));
        ASSERT_TRUE(Load());
        EXPECT_EQ(FlashDefinitionInfo.RegistersValid, c.registersValid);
        const ControlRegistersRecord registers = DefinitionFileControlRegisters();
        EXPECT_EQ(registers.OperationRegister, c.operation);
        EXPECT_EQ(registers.SetpointRegister, c.setpoint);
    }
    WriteFile(head);
    ASSERT_TRUE(Load());
    // The stored operation register is 0 when the file has none. The 1 seen in the first case
    // above comes from DefinitionFileControlRegisters and is not written into the record.
    EXPECT_EQ(FlashDefinitionInfo.ReferenceRegister, 1);
    EXPECT_EQ(FlashDefinitionInfo.OperationRegister, 0);
    EXPECT_TRUE(messages.shown().empty());
}

namespace {

// One faulty text with the exact messages it must cause, in order.
struct BrokenCase {
    const char *what;
    const char *body;  // after the valid opening; its line 7 is the first line of the body
    QStringList messages;
};

// Covers the usual case of a single message that begins with the file name. A case with several
// messages writes out its list in full.
QStringList Msg(const char *text) { return {QStringLiteral("0077.PTF") + QString::fromLatin1(text)}; }

// Lines 1 to 6: number, name and a valid redefinition of C1-01 that must not survive a later error.
const char *kOpening =
    "[FLASH NO.]\n0077\n[FLASH NAME]\nTest\n[FLASH PARAMETERS]\n"
    "C1-01,Changed,s,1234,30,30,30,30,0,600,10,V,V,V,V,0,R,0\n";

// Produces count lines with ascending two-digit hexadecimal codes from 00. toUpper() turns a code
// such as 0a into 0A and also capitalises the item text. Items(70) ends with code 45 and Items(71)
// with 46.
QString Items(int count)
{
    QString text;
    for (int k = 0; k < count; ++k) text += QStringLiteral("%1-Item,V,V,V,V;\n").arg(k, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

} // namespace

// Loading has to be all or nothing. Each text is wrong in one respect and starts with a
// redefinition that is valid on its own, so a loader that wrote to the tables line by line would
// leave C1-01 named "Changed" and fail the snapshot comparison.
TEST_F(DefinitionFileFixture, EveryBrokenFileLeavesTheTablesAsTheyWere)
{
    const std::vector<BrokenCase> cases = {
        {"unknown parameter line", "Z1-01,x,,1,0,0,0,0,0,1,1,V,V,V,V,0,,0\n",
         Msg(" Unknown Parameter line : 7, flash file not loaded!")},
        {"semicolon after field 17", "C1-01,A,s,1,0,0,0,0,0,600,10,V,V,V,V,0,R;\n",
         Msg(" To many variables in Parameter line 7 Error, flash file not loaded!")},
        {"19 fields", "C1-01,A,s,1,0,0,0,0,0,600,10,V,V,V,V,0,R,0,9\n",
         Msg(" To many variables in Parameter line 7 Error, flash file not loaded!")},
        {"17 fields", "C1-01,A,s,1,0,0,0,0,0,600,10,V,V,V,V,0,R\n",
         Msg(" To few variables in Parameter line 7 Error, flash file not loaded!")},
        {"empty field 18", "C1-01,A,s,1,0,0,0,0,0,600,10,V,V,V,V,0,R,\n",
         Msg(" To few variables in Parameter line 7 Error, flash file not loaded!")},
        {"minimum above maximum", "C1-01,A,s,1,0,0,0,0,700,600,10,V,V,V,V,0,R,0\n",
         Msg(" Range check Error in line : 7, flash file not loaded!")},
        {"register above 65535", "C1-01,A,s,70000,0,0,0,0,0,600,10,V,V,V,V,0,R,0\n",
         Msg(" Range check Error in line : 7, flash file not loaded!")},
        {"minimum 1.2.3", "C1-01,A,s,1,0,0,0,0,1.2.3,600,10,V,V,V,V,0,R,0\n",
         Msg(" Range check Error in line : 7, flash file not loaded!")},
        {"maximum beyond a float", "C1-01,A,s,1,0,0,0,0,0,1e39,10,V,V,V,V,0,R,0\n",
         Msg(" Range check Error in line : 7, flash file not loaded!")},
        {"scale 5", "C1-01,A,s,1,0,0,0,0,0,600,5,V,V,V,V,0,R,0\n",
         Msg(" Default value not in range in Line : 7, flash file not loaded!")},
        {"default above maximum", "C1-01,A,s,1,0,0,0,601,0,600,10,V,V,V,V,0,R,0\n",
         Msg(" Default value not in range in Line : 7, flash file not loaded!")},
        {"default -", "C1-01,A,s,1,-,0,0,0,0,600,10,V,V,V,V,0,R,0\n",
         Msg(" Default value not in range in Line : 7, flash file not loaded!")},
        {"list default not whole", "b1-01,Ref,,384,1.5,1,1,1,0,4,1,V,V,V,V,1,,0\n",
         Msg(" Default value not in range in Line : 7, flash file not loaded!")},
        {"list made numeric", "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,0,,0\n",
         Msg(" Parameter is a Drop Down List in line : 7, flash file not loaded!")},
        {"numeric made a list", "C1-01,A,s,1,0,0,0,0,0,600,10,V,V,V,V,1,R,0\n",
         Msg(" Parameter is not a Drop Down List in line : 7, flash file not loaded!")},
        {"type 3 for a parameter", "P4-04,A,,1,0,0,0,0,0,100,1,V,V,V,V,3,,0\n",
         Msg(" Unknown Type specified in Line : 7, flash file not loaded!")},
        {"type not a number", "P4-04,A,,1,0,0,0,0,0,100,1,V,V,V,V,x,,0\n",
         Msg(" Unknown Type specified in Line : 7, flash file not loaded!")},
        {"unknown parameter", "C9-99,A,s,1,0,0,0,0,0,600,10,V,V,V,V,0,R,0\n",
         Msg(" UNKNOWN PARAMETER : LIST C9-99! flash file not loaded!")},
        {"list header missing", "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n00-x,V,V,V,V;\n",
         Msg(" LIST HEADER DOES NOT MATCH : LIST b1-01 flash file not loaded!")},
        {"end after a list line", "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n",
         Msg(" Unexpected end of flash file! flash file not loaded")},
        {"end inside a list", "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n00-x,V,V,V,V;\n",
         Msg(" Unexpected end of flash file! flash file not loaded!")},
        {"codes 00 02 01",
         "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n00-a,V,V,V,V;\n02-b,V,V,V,V;\n01-c,V,V,V,V;\n"
         "[LIST END]\n",
         Msg(" LIST ERROR, NOT IN ASCENDING ORDER! : LIST b1-01! Flash file not loaded!")},
        {"code not hexadecimal",
         "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n0G-a,V,V,V,V;\n[LIST END]\n",
         Msg(" LIST ITEM IDENTIFICATION ERROR : LIST b1-01! flash file not loaded!")},
        {"no separator after the code",
         "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n01 a,V,V,V,V;\n[LIST END]\n",
         Msg(" LIST ITEM IDENTIFICATION ERROR : LIST b1-01! flash file not loaded!")},
        {"item of two characters", "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n00\n[LIST END]\n",
         Msg(" LIST ITEM ERROR : LIST b1-01! Flash file not loaded!")},
        {"code above the maximum",
         "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n01-a,V,V,V,V;\n05-b,V,V,V,V;\n[LIST END]\n",
         Msg(" LIST ERROR, LIST ITEM NOT IN SPECIFIED RANGE! : LIST b1-01! Flash file not loaded!")},
        {"item without semicolon",
         "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n01-a,V,V,V,V\n[LIST END]\n",
         Msg(" LIST ITEM ERROR : LIST b1-01!")},
        {"item of four fields",
         "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n01-a,V,V,V;\n[LIST END]\n",
         Msg(" LIST ITEM ERROR : LIST b1-01!")},
        {"empty list", "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n[LIST END]\n",
         Msg(" LIST CONTAINS NO ITEMS : LIST b1-01 flash file not loaded!")},
        {"default not offered",
         "b1-01,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n00-a,V,V,V,V;\n01-b,,,,;\n[LIST END]\n",
         Msg(" DEFAULT VALUE NOT IN LIST : LIST b1-01!")},
        {"list of an unknown parameter",
         "b9-99,Ref,,384,1,1,1,1,0,4,1,V,V,V,V,1,,0\n[LIST START]\n01-b,V,V,V,V;\n[LIST END]\n",
         Msg(" UNKNOWN PARAMETER : LIST b9-99! flash file not loaded!")},
        {"signal U1-45", "[FLASH MONITOR]\nU1-45,A,,1,0,0,0,0,0,1,1,V,V,V,V,0,,0\n",
         Msg(" Unknown Parameter line : 8, flash file not loaded!")},
        {"signal not in the table", "[FLASH MONITOR]\nU1-30,A,,1,0,0,0,0,0,1,1,V,V,V,V,0,,0\n",
         Msg(" UNKNOWN MONITOR PARAMETER : LIST U1-30! flash file not loaded!")},
        {"signal of type 2", "[FLASH MONITOR]\nU1-05,A,,1,0,0,0,0,0,1,1,V,V,V,V,2,,0\n",
         Msg(" Unknown Type specified in Line : 8, flash file not loaded!")},
        // C1-01 was redefined to 0..600 in line 6: the check sees that.
        {"default line out of range", "[DEFAULT PARAMETERS]\nC1-01, 5, 6, 7, 700\n",
         Msg(" Default value not in range in Line : 8, flash file not loaded!")},
        {"default line not a number", "[DEFAULT PARAMETERS]\nC1-01, 5, 6, x, 7\n",
         Msg(" Default value not in range in Line : 8, flash file not loaded!")},
        {"default line of 6 fields", "[DEFAULT PARAMETERS]\nC1-01, 5, 6, 7, 8, 9\n",
         Msg(" To many variables in Parameter line 8 Error, flash file not loaded!")},
        {"default line unknown", "[DEFAULT PARAMETERS]\nX1-01, 5, 6, 7, 8\n",
         Msg(" Unknown Parameter line : 8, flash file not loaded!")},
        {"serial max below min", "[SERIAL ADDRESS]\nH5\nL10\n", Msg(" Serial max < Serial min! flash file not loaded!")},
        // The maximum starts at 0 for a load, not at the 400 of program start.
        {"serial min without max", "[SERIAL ADDRESS]\nL300\n",
         Msg(" Serial max < Serial min! flash file not loaded!")},
        {"serial step 0", "[SERIAL ADDRESS]\nP0\n", Msg(" Serial ref. step = 0! flash file not loaded!")},
        {"serial step 5", "[SERIAL ADDRESS]\nP5\n",
         Msg(" Serial ref. step wrong 1,10,100,1000,10000! flash file not loaded!")},
    };
    // The loads share the tables without a rebuild in between. That works only because each
    // failure must leave them untouched; a case that changed a record would make the cases after
    // it fail too.
    for (const BrokenCase &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(QString::fromLatin1(kOpening) + QString::fromLatin1(c.body));
        messages.clear();
        EXPECT_FALSE(Load());
        EXPECT_EQ(Texts(messages), c.messages);
        for (const auto &shown : messages.shown()) EXPECT_EQ(shown.icon, platform::MessageIcon::Error);
        EXPECT_EQ(Snapshot(), before);
        EXPECT_FALSE(FlashDefinitionInfo.Loaded);
        // The reader state is a global as well, so the early exits on an error must close the file
        // just as a complete read does.
        EXPECT_FALSE(FileReaderState.FileOpen);
    }
}

// The limit is 70 items. The maximum of 255 keeps the codes in range, the highest being 46
// hexadecimal, or 70, so only the number of items can cause the refusal.
TEST_F(DefinitionFileFixture, TooManyListItems)
{
    WriteFile(QString::fromLatin1(kOpening) + QStringLiteral("b1-01,Ref,,384,1,1,1,1,0,255,1,V,V,V,V,1,,0\n[LIST START]\n") +
              Items(71) + QStringLiteral("[LIST END]\n"));
    EXPECT_FALSE(Load());
    EXPECT_EQ(Texts(messages), Msg(" MAX. NUMBER OF ITEMS EXCEEDED : LIST b1-01! flash file not loaded!"));
    EXPECT_EQ(Snapshot(), before);

    // The same text with one item fewer must load, which pins the limit from both sides.
    messages.clear();
    WriteFile(QString::fromLatin1(kOpening) + QStringLiteral("b1-01,Ref,,384,1,1,1,1,0,255,1,V,V,V,V,1,,0\n[LIST START]\n") +
              Items(70) + QStringLiteral("[LIST END]\n"));
    EXPECT_TRUE(Load());
    EXPECT_EQ(ParameterTable[1].Options.Count, 70);
}

// Number and name must be known before the parameter section starts, and both must be present by
// the end of the file. When the section comes first, both omissions are reported, not just the
// first one found. The number has to consist of digits and fit in 16 bits, so 12A and 70000 are
// refused.
TEST_F(DefinitionFileFixture, IdentityErrors)
{
    const std::vector<BrokenCase> cases = {
        {"number 12A", "[FLASH NO.]\n12A\n[FLASH NAME]\nx\n", Msg(" FLASH NO. line Error, flash file not loaded!")},
        {"number 70000", "[FLASH NO.]\n70000\n[FLASH NAME]\nx\n", Msg(" FLASH NO. line Error, flash file not loaded!")},
        {"seven digits", "[FLASH NO.]\n1234567\n[FLASH NAME]\nx\n",
         Msg(" FLASH NO. line Error, flash file not loaded!")},
        {"parameters first", "[FLASH PARAMETERS]\nC1-01,A,s,1,0,0,0,0,0,600,10,V,V,V,V,0,R,0\n",
         {QStringLiteral("0077.PTF software version information must be set before parameter section!, flash file "
                         "not loaded!"),
          QStringLiteral("0077.PTF Flash ID Name information must be set before parameter section!, flash file not "
                         "loaded!")}},
        {"no name", "[FLASH NO.]\n77\n", Msg(" FLASH NAME INFORMATION MISSING! flash file not loaded!")},
        {"no number", "[FLASH NAME]\nx\n", Msg(" software version is missing! flash file not loaded!")},
    };
    for (const BrokenCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Here the body is the whole file; the valid opening is not put in front, since it would
        // supply the number and name that these cases leave out or get wrong.
        WriteFile(QString::fromLatin1(c.body));
        messages.clear();
        EXPECT_FALSE(Load());
        EXPECT_EQ(Texts(messages), c.messages);
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(DefinitionFileFixture, SectionHeadersAfterOwnCaseSections)
{
    // A lower-case header after [FLASH NAME] is a name line; "123 45" loses its blank.
    WriteFile(QStringLiteral("before any header\n[flash name]\n[flash parameters]\n[FLASH NO.]\n123 45\n"));
    // "[flash parameters]" must be taken as the name for this to load: read as a section header,
    // it would come before the number and be refused. Text before the first header is ignored, and
    // the name may precede the number. The file is still called 0077.PTF, so the number inside
    // need not match the file name.
    EXPECT_TRUE(Load());
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, 12345);
    EXPECT_TRUE(messages.shown().empty());
}

// Only the exact form built from a software number is accepted, such as 0077.PTF for 77. Paths,
// missing zeros, a lower-case extension, a doubled extension and a number above 65535 end in the
// same message as a missing file.
TEST_F(DefinitionFileFixture, FileNamesComeOnlyFromTheSoftwareNumber)
{
    WriteFile(QString::fromLatin1(kValidFile));
    // Puts a readable file under the short name too, so that the refusal of "77.PTF" comes from
    // its form and not from its absence.
    WriteFile(QString::fromLatin1(kValidFile), QStringLiteral("77.PTF"));
    for (const char *name : {"../0077.PTF", "77.PTF", "0077.ptf", "/tmp/0077.PTF", "70000.PTF", "0077.PTF.PTF"}) {
        SCOPED_TRACE(name);
        messages.clear();
        EXPECT_FALSE(LoadFlashFile(QString::fromLatin1(name), ParameterTable, 1));
        EXPECT_EQ(Texts(messages), QStringList({QStringLiteral("FILE ERROR!")}));
    }
    messages.clear();
    // This name is well formed but no such file was written, so it reaches the other cause of the
    // same message.
    EXPECT_FALSE(LoadFlashFile(FlashFileName(78), ParameterTable, 1));  // not there
    EXPECT_EQ(Texts(messages), QStringList({QStringLiteral("FILE ERROR!")}));
    EXPECT_EQ(Snapshot(), before);
}

// The skeleton must be acceptable to the loader as it stands: it has a number and a name but no
// parameter lines, and the blank line before the name is skipped.
TEST_F(DefinitionFileFixture, SkeletonLoadsAndChangesNothing)
{
    ASSERT_TRUE(CreateFlashFileSkeleton(77));
    QFile file(dir.filePath(QStringLiteral("0077.PTF")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
    file.close();
    // Splitting at CR LF yields one more piece than there are lines, because the text after the
    // last line end is empty.
    ASSERT_EQ(lines.size(), 10);  // nine lines, each ended by CR LF
    EXPECT_EQ(lines[0], QStringLiteral("[FLASH FILE INFORMATION]"));
    EXPECT_EQ(lines[1], QStringLiteral("FILE TYPE  : Pemtra FILE 2.9.1.0"));
    // The date changes from run to run, so only the fixed label is compared.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("DATE       : ")));
    EXPECT_EQ(lines.mid(3), QStringList({QStringLiteral("[FLASH NO.]"), QStringLiteral("0077"), QString(),
                                         QStringLiteral("[FLASH NAME]"), QString(),
                                         QStringLiteral("Special software file"), QString()}));
    EXPECT_TRUE(Load());
    EXPECT_EQ(Snapshot(), before);
    EXPECT_TRUE(messages.shown().empty());

    // A definition file already there is kept.
    WriteFile(QString::fromLatin1(kValidFile));
    // Returns true for an existing file as well, so success means that a file is there and not
    // that one was written. The text searched for below occurs in the valid file but not in a
    // skeleton.
    ASSERT_TRUE(CreateFlashFileSkeleton(77));
    QFile kept(dir.filePath(QStringLiteral("0077.PTF")));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("MOTOR 2 SELECT"));

    // Nowhere to write.
    ProgramPaths.ProgramPath = dir.filePath(QStringLiteral("gone"));
    // The directory "gone" was never created and QFile does not create directories, so opening the
    // file for writing fails.
    EXPECT_FALSE(CreateFlashFileSkeleton(78));
    EXPECT_EQ(messages.last().text, QStringLiteral("FILE ERROR!"));
}

// The wanted count includes the last field, which must not be empty: "a,b,c,d,;" is too few. A
// semicolon after the last field starts a comment, so ";f,g" is dropped, but a semicolon right
// after the fourth of five fields gives TooMany although the line is short. Fields are cut to 50
// characters without an error.
TEST_F(DefinitionFileFixture, SplittingRules)
{
    QStringList fields;
    EXPECT_EQ(SplitFlashLine(QStringLiteral("a,b,c,d,e"), 5, fields), FlashSplitResult::Ok);
    EXPECT_EQ(fields, QStringList({"a", "b", "c", "d", "e"}));
    EXPECT_EQ(SplitFlashLine(QStringLiteral("a,b,c,d,e;f,g"), 5, fields), FlashSplitResult::Ok);
    EXPECT_EQ(SplitFlashLine(QStringLiteral("a,b,c,d;"), 5, fields), FlashSplitResult::TooMany);
    EXPECT_EQ(SplitFlashLine(QStringLiteral("a,b,c,d,e,f"), 5, fields), FlashSplitResult::TooMany);
    EXPECT_EQ(SplitFlashLine(QStringLiteral("a,b,c,d"), 5, fields), FlashSplitResult::TooFew);
    EXPECT_EQ(SplitFlashLine(QStringLiteral("a,b,c,d,;"), 5, fields), FlashSplitResult::TooFew);
    EXPECT_EQ(SplitFlashLine(QString(60, QLatin1Char('x')) + QStringLiteral(",b,c,d,e"), 5, fields),
              FlashSplitResult::Ok);
    EXPECT_EQ(fields[0].size(), 50);
}

// ---------------------------------------------------------------- with the built-in tables

TEST(DefinitionFileRebuild, RebuildAppliesTheFileOfAVersionThatIsNotBuiltIn)
{
    // Works without the fixture because the rebuild starts from the built-in tables, not from the
    // eight small records.
    platform::ThrowOnProgramStop stop;
    platform::ScriptedMessages messages;
    QTemporaryDir dir;
    BuildDriveTablesAtStartup();
    ProgramPaths.ProgramPath = dir.path();
    // The rebuild is given no file name. The selected version, the number 30040 and the program
    // path together lead it to 30040.PTF, so they have to be set before the call.
    DriveSelection.SoftwareVersionIndex = 9;
    DriveSelection.SoftwareNumber = 30040;
    // Looked up by name because its position in the built-in table is not fixed by this test. The
    // assertion stops the test before an index of 0 or less is used.
    const int c101 = FindParameterIndex(QStringLiteral("C1-01"));
    ASSERT_GT(c101, 0);

    auto write = [&](const QString &body) {
        QFile file(dir.filePath(QStringLiteral("30040.PTF")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write((QStringLiteral("[FLASH NO.]\r\n30040\r\n[FLASH NAME]\r\nSpecial\r\n[FLASH PARAMETERS]\r\n") + body)
                       .toUtf8());
    };
    write(QStringLiteral("C1-01,Ramp Up,sec.,512,20,20,20,20,0,6000,10,V,V,V,V,0,R,0\r\n"));
    ASSERT_TRUE(RebuildDriveTables());
    EXPECT_EQ(ParameterTable[c101].Name, QStringLiteral("Ramp Up"));
    EXPECT_TRUE(ParameterExists(ParameterTable[c101]));
    EXPECT_TRUE(messages.shown().empty());

    // A broken file: the tables stay as the built-in rebuild made them.
    write(QStringLiteral("C1-01,Ramp Up,sec.,512,20,20,20,20,0,6000,10,V,V,V,V,0,R,0\r\nC1-02,x,y,z,w,v\r\n"));
    EXPECT_FALSE(RebuildDriveTables());
    EXPECT_EQ(Texts(messages),
              QStringList({QStringLiteral("30040.PTF To few variables in Parameter line 7 Error, flash file not loaded!"),
                           QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!")}));
    // The built-in name shows two things: the valid line before the faulty one was not applied,
    // and "Ramp Up" from the earlier successful rebuild is gone too.
    EXPECT_EQ(ParameterTable[c101].Name, QStringLiteral("Acceleration Time 1"));
    // Builds the tables anew so that the selection and file used here do not shape what a later
    // test finds in them.
    BuildDriveTablesAtStartup();
}
