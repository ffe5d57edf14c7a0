/*
 * Exercises writing and reading the parameter file: the exact text, the classification of single
 * lines, the messages for bad input, and full round trips on the built-in table. A read with false
 * as its last argument fills FileDriveInfo and ProjectInfo but no parameter values; with true it
 * also puts values into StagedValue, and CopyStagedToActive then makes them current. The writer
 * takes its values from ActiveValue and its project texts from ProjectInfo. Table, drive
 * selection, project texts and reader state are global, so the fixtures set them up before each
 * test and clean up afterwards.
 */
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/ParameterFile.h"
#include "drive_model/DriveState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include "tests/DriveTableSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace pemtra;
using platform::MessageIcon;
using platform::ModalResult;

namespace {

QByteArray ReadBytes(const QString &path)
{
    // A file that cannot be opened gives an empty array, so comparing it with expected content
    // fails without a separate check.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void WriteText(const QString &path, const QString &text)
{
    // Opened without the Text flag, so the line ends reach the file exactly as the test wrote
    // them.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
}

QStringList Texts(const platform::ScriptedMessages &messages)
{
    QStringList texts;
    // Keeps the order in which the messages appeared, so a comparison checks sequence and number
    // as well as wording.
    for (const auto &m : messages.shown()) texts.append(m.text);
    return texts;
}

// The identity part every test file begins with: a drive type code known to the
// program and the standard software.
QString Identity()
{
    return QStringLiteral("[FILE INFO]\r\n\r\nFILE TYPE  : TVN Pemtra FILE 2.9.1.0\r\n\r\n[DRIVE TYPE]\r\n\r\n") +
           DriveCodeFromIndex2(0) + QStringLiteral("\r\n\r\n[FLASH NO.]\r\n\r\n0\r\n\r\n[PARAMETERS PEMTRA]\r\n\r\n");
}

// A small table: a numeric parameter, a hexadecimal list and a decimal list.
class ParameterFileFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Sets all the global state the writer and the reader consult, because an earlier test may
        // have left other values there.
        DriveSelection = {};
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
        DriveSelection.CapacityCode = 0;
        DriveSelection.SoftwareNumber = 0;
        AppState.AdvancedAccess = false;
        ProjectInfo = {};

        // The order of the AddParameterDef calls fixes the indexes used throughout: P1-06 is 1,
        // b1-01 is 2, P1-02 is 3, and the two parameters left out of the file are 4 and 5.
        ParameterEntry p;
        p.letter = 'P';
        p.digit = '1';
        p.number = 6;
        p.reg = 0x0606;
        p.name = QStringLiteral("Minimum Frequency");
        p.unit = QStringLiteral("Hz");
        p.values = {30, 30, 30, 30};
        p.minimum = 0;
        p.maximum = 60;
        // A scale of 10 means one decimal, so 48.5 and 12.5 survive a write and a read unchanged.
        p.scale = 10;
        AddParameterDef(BuildNew, p);

        ParameterEntry b;
        b.letter = 'b';
        b.digit = '1';
        b.number = 1;
        b.reg = 0x0180;
        b.name = QStringLiteral("Reference Source");
        b.values = {1, 1, 1, 1};
        b.minimum = 0;
        b.maximum = 3;
        // Type 1 reads the leading digits of an option as hexadecimal; P1-02 below has type 2, the
        // decimal kind.
        b.type = 1;
        AddParameterDef(BuildNew, b);
        AddOptionText(ParameterTable[2], QStringLiteral("00-Operator"), true, true, true, true);
        AddOptionText(ParameterTable[2], QStringLiteral("01-Terminals"), true, true, true, true);
        // The first flag is for control mode 0, the active one. Value 2 is thus within the range
        // of b1-01 but not offered, which the failed-save test relies on.
        AddOptionText(ParameterTable[2], QStringLiteral("02-Serial Com"), false, true, true, true);

        ParameterEntry u;
        u.letter = 'P';
        u.digit = '1';
        u.number = 2;
        u.reg = 0x0601;
        u.name = QStringLiteral("System Units");
        u.values = {1, 1, 1, 1};
        u.minimum = 0;
        u.maximum = 14;
        u.type = 2;
        AddParameterDef(BuildNew, u);
        // One option is enough here: the writer adds no option text for this type, and the reader
        // accepts any value from 0 to 14.
        AddOptionText(ParameterTable[3], QStringLiteral("01-PSI"), true, true, true, true);

        // Not written: absent from control mode 0, and a parameter of a higher access level.
        ParameterEntry absent = p;
        absent.number = 7;
        // These four flags stand for the control modes; the false one is mode 0.
        absent.exists = {false, true, true, true};
        AddParameterDef(BuildNew, absent);
        ParameterEntry guarded = p;
        guarded.number = 8;
        guarded.accessLevel = 1;
        AddParameterDef(BuildNew, guarded);

        // -99 lies outside every range in this table, so a value still at -99 was not staged by a
        // read.
        for (int i = 1; i <= ParameterTable.Count; ++i) ParameterTable[i].StagedValue = -99;
        path = dir.filePath(QStringLiteral("project.PTProj"));
    }

    void TearDown() override
    {
        ProjectInfo = {};
        // One test switches the default locale to German, and the setting would otherwise last for
        // the rest of the process.
        QLocale::setDefault(QLocale::system());
    }

    bool Write() { return WriteParameterFile(ParameterTable, path); }

    // Today's date in the program's own short form, for comparison with the DATE line.
    QString Date() const { return ShortDateText(QDate::currentDate()); }

    QTemporaryDir dir;
    QString path;
    test::DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
};

} // namespace

TEST_F(ParameterFileFixture, WritesTheLayoutByteForByte)
{
    // The asterisk in "*=>" marks a value that differs from its default. The two lists keep their
    // defaults and get blanks in its place.
    ParameterTable[1].ActiveValue() = 48.5f;  // default 30: marked
    ProjectInfo.ProjectName = QStringLiteral("Pump station 4");
    ProjectInfo.UserName = QStringLiteral("R. Example");
    ProjectInfo.InfoLines[1] = QStringLiteral("first line");
    ProjectInfo.InfoLines[3] = QStringLiteral("  third line");
    ASSERT_TRUE(Write());

    QString expected = QStringLiteral("[FILE INFO]\r\n\r\nFILE TYPE  : TVN Pemtra FILE 2.9.1.0\r\nDATE       : ") +
                       Date() + QStringLiteral("\r\n\r\n[DRIVE TYPE]\r\n\r\n") + DriveCodeFromIndex2(0) +
                       QStringLiteral("\r\n\r\n[FLASH NO.]\r\n\r\n0\r\n\r\n[PARAMETERS PEMTRA]\r\n\r\n");
    // "48.5;" is filled up to 15 characters and "Hz" to 7, then come the three characters of the
    // marker and the name.
    expected += QStringLiteral("P1-06=48.5;          Hz     *=>Minimum Frequency\r\n");
    // "1;" and blanks to 15 characters, a unit of 7 blanks, no marker.
    const QString blanks(13 + 7 + 3, QLatin1Char(' '));
    // A hexadecimal list also gets the text of its current option; the decimal list in the next
    // line does not.
    expected += QStringLiteral("b1-01=1;") + blanks + QStringLiteral("Reference Source               - 01-Terminals\r\n");
    expected += QStringLiteral("P1-02=1;") + blanks + QStringLiteral("System Units\r\n");
    expected += QStringLiteral("\r\n[PROJECT NAME]\r\nPump station 4\r\n[USER NAME]\r\nR. Example\r\n\r\n[INFO]\r\n");
    expected += QStringLiteral("first line\r\n\r\n  third line\r\n");
    for (int k = 4; k <= 20; ++k) expected += QStringLiteral("\r\n");
    // Comparing the whole file also proves that P1-07 and P1-08 were left out.
    EXPECT_EQ(QString::fromUtf8(ReadBytes(path)), expected);

    // The saving commands ask for the project information; the writer asks nothing.
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ParameterFileFixture, NumbersUseAPointInEveryLocale)
{
    // German writes 48.5 with a comma, so number formatting or parsing that followed the default
    // locale would fail here.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ParameterTable[1].ActiveValue() = 48.5f;
    ASSERT_TRUE(Write());
    EXPECT_TRUE(ReadBytes(path).contains("P1-06=48.5;"));
    ASSERT_TRUE(ReadParameterFile(path, ParameterTable, true));
    EXPECT_FLOAT_EQ(ParameterTable[1].StagedValue, 48.5f);
}

TEST_F(ParameterFileFixture, ProjectInformationComesFromTheRecordNotTheWindow)
{
    ProjectInfo.ProjectName = QStringLiteral("kept");
    // A project window that only counts, then one whose user edits the name.
    struct ProjectWindow : ProjectInformationView {
        // The action can be replaced between the two saves, so one registered window plays both
        // users.
        std::function<void()> show;
        void ShowProjectInformation() override { show(); }
    } window;
    RegisterProjectInformationView(&window);
    // The program holds a plain pointer to the local `window`. The guard is destroyed before
    // `window`, so the pointer is withdrawn while the object still exists.
    const auto unregister = qScopeGuard([] { RegisterProjectInformationView(nullptr); });
    int shown = 0;
    // The window's Cancel leaves ProjectInfo as it was; whatever its fields held is not written.
    window.show = [&] { ++shown; };
    // The answer must be queued before the call, which shows its question at once.
    messages.answer(ModalResult::Yes);
    AskProjectInformationBeforeSave();
    ASSERT_TRUE(WriteParameterFile(ParameterTable, path));
    EXPECT_EQ(shown, 1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("Would you like to change or view the project information before saving this file?"));
    EXPECT_EQ(messages.last().icon, MessageIcon::Confirmation);
    EXPECT_EQ(messages.last().buttons, platform::ButtonYes | platform::ButtonNo);
    EXPECT_TRUE(ReadBytes(path).contains("[PROJECT NAME]\r\nkept\r\n"));

    // Accepted edits are in ProjectInfo by the time the writer goes on.
    window.show = [] { ProjectInfo.ProjectName = QStringLiteral("edited"); };
    messages.answer(ModalResult::Yes);
    // The edit is made in ProjectInfo while the question is handled, and the writer that follows
    // picks it up from there.
    AskProjectInformationBeforeSave();
    ASSERT_TRUE(WriteParameterFile(ParameterTable, path));
    EXPECT_TRUE(ReadBytes(path).contains("[PROJECT NAME]\r\nedited\r\n"));
}

TEST_F(ParameterFileFixture, AFailedSaveKeepsThePreviousFile)
{
    // The text is no valid project, so any rewrite of the file would show in the byte comparison.
    WriteText(path, QStringLiteral("previous"));
    // No available option has the value's code: the write stops.
    ParameterTable[2].ActiveValue() = 2;  // "02-Serial Com" is not offered in control mode 0
    test::ProgramEventCount beeps(&ProgramEvents::beep);
    EXPECT_FALSE(Write());
    EXPECT_EQ(ReadBytes(path), QByteArray("previous"));
    // The search for the option fails first and the abort follows, each with its own beep. The old
    // content must still be there, so the target cannot have been emptied before the values were
    // checked.
    EXPECT_EQ(Texts(messages), QStringList({QStringLiteral("PARAMETER SETTING DISABLED : b1 NO. 2"),
                                                   QStringLiteral("PARAMETER SETTING NOT FOUND LIST NO 2 OPERTATION "
                                                                  "ABORTED!")}));
    EXPECT_EQ(beeps.count, 2);
    EXPECT_FALSE(FileReaderState.FileOpen);

    // A folder that vanished, a "folder" that is a plain file, and targets that are no files.
    ParameterTable[2].ActiveValue() = 1;
    // The loop points `path` at other targets, so the original is kept for the check after it.
    const QString saved = path;
    const QString fifo = dir.filePath(QStringLiteral("fifo.PTProj"));
    // A plain open of a FIFO for writing waits until someone reads from it, so a save that simply
    // opened its target would hang here.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = test::NullDeviceIn(dir.path());
    ASSERT_FALSE(device.isEmpty());
    for (const QString &target : {dir.filePath(QStringLiteral("gone/x.PTProj")), saved + QStringLiteral("/x.PTProj"),
                                  fifo, device}) {
        SCOPED_TRACE(target.toStdString());
        // Write() takes its target from this member.
        path = target;
        messages.clear();
        EXPECT_FALSE(Write());
        EXPECT_EQ(Texts(messages).last(), QStringLiteral("FILE ERROR!"));
    }
    EXPECT_EQ(ReadBytes(saved), QByteArray("previous"));
    // Neither target may have been replaced by an ordinary file, which a save that renames a
    // finished file over its target could do.
    EXPECT_FALSE(QFileInfo(fifo).isFile());
    EXPECT_FALSE(QFileInfo(device).isFile());
}

TEST_F(ParameterFileFixture, ASaveOnAFullDiskFailsAndKeepsThePreviousProject)
{
    // What the save in the child reports by its exit code.
    constexpr int kSaved = 1, kFileErrorShown = 2, kModifiedKept = 4;
    ParameterTable[1].ActiveValue() = 12.5f;
    ASSERT_TRUE(Write());
    const QByteArray previous = ReadBytes(path);
    // "12.5;" and "48.5;" have the same length, which keeps the new file exactly as long as the
    // previous one.
    ParameterTable[1].ActiveValue() = 48.5f;
    AppState.Modified = true;

    // The new file is as long as the previous one: only its last data would not fit.
    const int reported = test::ExitCodeWithFileSizeLimit(previous.size() - 10, [this] {
        messages.clear();
        const bool saved = Write();
        const bool fileError = Texts(messages) == QStringList({QStringLiteral("FILE ERROR!")});
        return (saved ? kSaved : 0) | (fileError ? kFileErrorShown : 0) | (AppState.Modified ? kModifiedKept : 0);
    });
    AppState.Modified = false;

    // 2 | 4 = 6: the save failed, said so, and left the project marked as modified, so the user's
    // changes still count as unsaved.
    EXPECT_EQ(reported, kFileErrorShown | kModifiedKept);
    EXPECT_EQ(ReadBytes(path), previous);
    // The aborted save must not leave a partly written file next to the project.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({QStringLiteral("project.PTProj")}));
    ASSERT_TRUE(ReadParameterFile(path, ParameterTable, true));
    EXPECT_FLOAT_EQ(ParameterTable[1].StagedValue, 12.5f);
}

TEST_F(ParameterFileFixture, TwoPassesGiveIdentityThenValues)
{
    ParameterTable[1].ActiveValue() = 12.5f;
    ParameterTable[2].ActiveValue() = 0;
    ProjectInfo.ProjectName = QStringLiteral("Name");
    ProjectInfo.UserName = QStringLiteral("User");
    ProjectInfo.InfoLines[20] = QStringLiteral("last");
    ASSERT_TRUE(Write());
    // The record is copied and then cleared, so matching texts after the read can only come from
    // the file.
    const ProjectInfoRecord written = ProjectInfo;
    ProjectInfo = {};

    ASSERT_TRUE(ReadParameterFile(path, ParameterTable, false));
    EXPECT_EQ(FileDriveInfo.CapacityCode, 0);
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, 0);
    // The writer puts no control mode section into the file, and 99 is what the reader reports in
    // that case.
    EXPECT_EQ(FileDriveInfo.ControlMode, 99);
    EXPECT_EQ(ParameterTable[1].StagedValue, -99);  // the first pass stores no value
    EXPECT_EQ(ProjectInfo.ProjectName, written.ProjectName);
    EXPECT_EQ(ProjectInfo.UserName, written.UserName);
    EXPECT_EQ(ProjectInfo.InfoLines, written.InfoLines);

    // The same file again, now with the values. Index 2 has to become 0, which also shows that
    // zero is staged like any other value.
    ASSERT_TRUE(ReadParameterFile(path, ParameterTable, true));
    EXPECT_FLOAT_EQ(ParameterTable[1].StagedValue, 12.5f);
    EXPECT_FLOAT_EQ(ParameterTable[2].StagedValue, 0);
    EXPECT_FLOAT_EQ(ParameterTable[3].StagedValue, 1);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ParameterFileFixture, ParameterLinesAreClassified)
{
    // "=", ":" and "," all separate number and value, and text after the semicolon is ignored. A
    // line shaped like a parameter whose value part is wrong is an error, while one that lacks the
    // shape, such as "P1-6=5;", is ignored. "P1-06=" is 6 characters long, so 13 digits put the
    // semicolon at position 20, the last one accepted, and 14 digits put it at 21.
    struct Case {
        const char *line;
        int code;
        double value;
    } cases[] = {
        {"P1-06=48.5;", LineParameterValue, 48.5},
        {"p1-06:48.5;  Hz   *=>name", LineParameterValue, 48.5},
        {"P1-06,-3;", LineParameterValue, -3},
        {"   P1-06=1;   ", LineParameterValue, 1},
        {"P1-06=1234567890123;", LineParameterValue, 1234567890123.0},  // ";" at position 20
        {"P1-06=12345678901234;", LineParameterError, 0},              // ";" at position 21
        {"P1-06 =48.5;", LineParameterError, 0},
        {"P1-06=48.5", LineParameterError, 0},
        {"P1-06=;", LineParameterError, 0},
        {"P1-061=5;", LineParameterError, 0},
        {"P1-06=4 8;", LineParameterError, 0},
        {"P1-06=1.2.3;", LineParameterError, 0},
        {"P1-06=-;", LineParameterError, 0},
        {"P1-06=1-2;", LineParameterError, 0},
        {"P1-06=1E3;", LineParameterError, 0},
        {"P1-6=5;", LineParameterIgnored, 0},
        {"P1_06=5;", LineParameterIgnored, 0},
        {"P1-06", LineParameterIgnored, 0},
        {"", LineIgnored, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        FileReaderState.ResetForRead();
        // The parser decides by section, so this has to be set before a line is passed. It comes
        // after the reset so that the reset cannot undo it.
        FileReaderState.Section = TextSection::Parameters;
        EXPECT_EQ(ParseParameterFileLine(QString::fromLatin1(c.line)), c.code);
        if (c.code == LineParameterValue) {
            EXPECT_DOUBLE_EQ(FileReaderState.Parameter.Value, c.value);
            // The second case has a small "p", so the letter must have been turned into a capital.
            EXPECT_EQ(FileReaderState.Parameter.GroupLetter, QLatin1Char('P'));
            EXPECT_EQ(FileReaderState.Parameter.NumberText, QStringLiteral("06"));
        }
    }
}

TEST_F(ParameterFileFixture, IdentityLinesAreClassified)
{
    // Blanks inside a software number are dropped, so "300 40" is read as 30040. More than six
    // digits, a letter, or a value above 65535 is an error, while a blank line is ignored. Control
    // modes are matched without regard to case.
    struct Case {
        TextSection section;
        const char *line;
        int code;
    } cases[] = {
        {TextSection::FlashNumber, "300 40", LineFlashNumber},
        {TextSection::FlashNumber, "1234567", LineFlashNumberError},
        {TextSection::FlashNumber, "12A", LineFlashNumberError},
        {TextSection::FlashNumber, "65536", LineFlashNumberError},
        {TextSection::FlashNumber, "  ", LineIgnored},
        {TextSection::ControlMode, "v/f control", LineControlMode},
        {TextSection::ControlMode, "VECTOR CONTROL", LineControlMode},
        {TextSection::ControlMode, "FLUX", LineControlModeError},
        {TextSection::DriveType, "UNKNOWN", LineDriveTypeError},
        {TextSection::None, "anything", LineIgnored},
        {TextSection::FileInfo, "FILE TYPE  : x", LineIgnored},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        FileReaderState.ResetForRead();
        FileReaderState.Section = c.section;
        EXPECT_EQ(ParseParameterFileLine(QString::fromLatin1(c.line)), c.code);
    }
    // The loop checked only the returned codes; these calls check what the parser stored.
    FileReaderState.Section = TextSection::FlashNumber;
    ParseParameterFileLine(QStringLiteral("300 40"));
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, 30040);
    FileReaderState.Section = TextSection::DriveType;
    // The lower-case code shows that drive types are matched without regard to case as well.
    EXPECT_EQ(ParseParameterFileLine(DriveCodeFromIndex2(40).toLower()), LineDriveType);
    EXPECT_EQ(FileDriveInfo.CapacityCode, 40);
}

namespace {

struct MalformedCase {
    const char *what;
    QString body;  // after the header lines
    bool withIdentity;
    // Replies to the messages that ask whether to go on. The list is empty for errors that end the
    // read without a choice.
    std::vector<ModalResult> answers;
    QStringList messages;
};

} // namespace

TEST_F(ParameterFileFixture, MalformedFilesShowTheirMessageAndChangeNothing)
{
    const QString drive = DriveCodeFromIndex2(0);
    // Each case ends in a failed read. When both identity parts are absent, the software message
    // comes before the drive one. In the cancelled "1.2.3" and out-of-range cases a valid line
    // follows the bad one, so going on after Cancel would have something to read.
    const std::vector<MalformedCase> cases = {
        {"parameters before the identity", QStringLiteral("[PARAMETERS PEMTRA]\r\nP1-06=5;\r\n"), false, {},
         {QStringLiteral("Software version information must be set before parameter section!, file transfer "
                         "aborted!"),
          QStringLiteral("Drive Type Information must be set before parameter section!, file transfer aborted!")}},
        {"parameters before the software number",
         QStringLiteral("[DRIVE TYPE]\r\n") + drive + QStringLiteral("\r\n[PARAMETERS PEMTRA]\r\n"), false, {},
         {QStringLiteral("Software version information must be set before parameter section!, file transfer "
                         "aborted!")}},
        {"software number 12A", QStringLiteral("[FLASH NO.]\r\n12A\r\n"), false, {},
         {QStringLiteral("Software Version NO. line Error, file transfer aborted!")}},
        {"software number above 65535", QStringLiteral("[FLASH NO.]\r\n70000\r\n"), false, {},
         {QStringLiteral("Software Version NO. line Error, file transfer aborted!")}},
        {"software number of seven digits", QStringLiteral("[FLASH NO.]\r\n1234567\r\n"), false, {},
         {QStringLiteral("Software Version NO. line Error, file transfer aborted!")}},
        {"unknown drive type", QStringLiteral("[DRIVE TYPE]\r\nXXXX\r\n"), false, {},
         {QStringLiteral("Mode Type line Error, file transfer aborted!")}},
        {"unknown control mode", QStringLiteral("[CONTROL MODE]\r\nSOMETHING\r\n"), false, {},
         {QStringLiteral("CONTROL MODE line Error, file transfer aborted!")}},
        {"drive type missing", QStringLiteral("[FLASH NO.]\r\n0\r\n"), false, {},
         {QStringLiteral("DRIVE TYPE INFORMATION MISSING!")}},
        {"software number missing", QStringLiteral("[DRIVE TYPE]\r\n") + drive + QStringLiteral("\r\n"), false, {},
         {QStringLiteral("Pemtra software version is missing!")}},
        {"1.2.3 cancelled", QStringLiteral("P1-06=1.2.3;\r\nP1-06=20;\r\n"), true, {ModalResult::Cancel},
         {QStringLiteral("Error in line : 15!")}},
        {"a lone minus cancelled on the last line", QStringLiteral("P1-06=-;\r\n"), true, {ModalResult::Cancel},
         {QStringLiteral("Error in line : 15!")}},
        {"out of range cancelled", QStringLiteral("P1-06=60.1;\r\nP1-02=3;\r\n"), true, {ModalResult::Cancel},
         {QStringLiteral("Parameter P1-06 out of range!, parameter will be skipped!")}},
        {"not supported cancelled", QStringLiteral("Z9-99=1;\r\n"), true, {ModalResult::Cancel},
         {QStringLiteral("Parameter Z9-99 not supported!")}},
    };
    for (const MalformedCase &c : cases) {
        SCOPED_TRACE(c.what);
        // The project name placed after each body would replace the program's own if a failed read
        // still handed over its texts.
        WriteText(path, (c.withIdentity ? Identity() : QStringLiteral("[FILE INFO]\r\n")) + c.body +
                            QStringLiteral("[PROJECT NAME]\r\nfrom the file\r\n"));
        ProjectInfo.ProjectName = QStringLiteral("program's project");
        // Staged values start equal to the active ones, so the 30 expected below means that the
        // file's 5 or 20 was not taken over.
        for (int i = 1; i <= ParameterTable.Count; ++i) ParameterTable[i].StagedValue = ParameterTable[i].ActiveValue();
        messages.clear();
        for (ModalResult a : c.answers) messages.answer(a);
        EXPECT_FALSE(ReadParameterFile(path, ParameterTable, true));
        EXPECT_EQ(Texts(messages), c.messages);
        EXPECT_EQ(ProjectInfo.ProjectName, QStringLiteral("program's project"));
        EXPECT_FLOAT_EQ(ParameterTable[1].ActiveValue(), 30);
        EXPECT_FLOAT_EQ(ParameterTable[1].StagedValue, 30);  // nothing of the file reached a value
        // Every way of giving up must close the file too.
        EXPECT_FALSE(FileReaderState.FileOpen);
    }
}

TEST_F(ParameterFileFixture, LineErrorsAnsweredOkAreSkipped)
{
    WriteText(path, Identity() + QStringLiteral("P1-06=1.2.3;\r\nP1-06 =5;\r\nP1-02=4;\r\nP1-06=60.5;\r\n"));
    test::ProgramEventCount beeps(&ProgramEvents::beep);
    EXPECT_TRUE(ReadParameterFile(path, ParameterTable, true));
    EXPECT_EQ(Texts(messages), QStringList({QStringLiteral("Error in line : 15!"), QStringLiteral("Error in line : 16!"),
                                            QStringLiteral("Parameter P1-06 out of range!, parameter will be "
                                                           "skipped!")}));
    EXPECT_EQ(messages.shown()[0].icon, MessageIcon::Confirmation);
    EXPECT_EQ(messages.shown()[0].buttons, platform::ButtonOk | platform::ButtonCancel);
    EXPECT_EQ(messages.shown()[2].icon, MessageIcon::Warning);
    EXPECT_EQ(beeps.count, 2);
    EXPECT_FLOAT_EQ(ParameterTable[3].StagedValue, 4);
    // The staged value has gone from -99 to the active 30, so a later CopyStagedToActive leaves
    // this parameter unchanged.
    EXPECT_FLOAT_EQ(ParameterTable[1].StagedValue, 30);  // out of range: the program's value
}

TEST_F(ParameterFileFixture, InformationSectionLimits)
{
    // Each limit is exceeded once: 70 characters for a name cut to 60, 100 for an info line cut to
    // 80, and 22 info lines of which 20 are kept. Line ends change from CR LF to a bare LF on the
    // way, and both must be accepted.
    QString body = QStringLiteral("[PROJECT NAME]\r\n") + QString(70, QLatin1Char('n')) +
                   QStringLiteral("\r\n[USER NAME]\r\nuser\r\n[INFO]\n");
    for (int k = 1; k <= 22; ++k) body += (k == 2 ? QString(100, QLatin1Char('x')) : QStringLiteral("line %1").arg(k)) + QLatin1Char('\n');
    WriteText(path, Identity() + body);
    ASSERT_TRUE(ReadParameterFile(path, ParameterTable, false));
    EXPECT_EQ(ProjectInfo.ProjectName, QString(60, QLatin1Char('n')));
    EXPECT_EQ(ProjectInfo.UserName, QStringLiteral("user"));
    EXPECT_EQ(ProjectInfo.InfoLines[1], QStringLiteral("line 1"));
    EXPECT_EQ(ProjectInfo.InfoLines[2], QString(80, QLatin1Char('x')));
    // Index 20 is the last line; the two lines beyond it are dropped without a message.
    EXPECT_EQ(ProjectInfo.InfoLines[20], QStringLiteral("line 20"));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(ParameterFileFixture, IdentityWithoutParametersChangesNoValue)
{
    // The sections come in a different order from the one the writer uses, and no parameter
    // section follows. The read still succeeds, since the drive type and the software number are
    // both there.
    WriteText(path, QStringLiteral("[FLASH NO.]\n300 37\n[CONTROL MODE]\nvector control\n[DRIVE TYPE]\n") +
                        DriveCodeFromIndex2(40) + QLatin1Char('\n'));
    EXPECT_TRUE(ReadParameterFile(path, ParameterTable, true));
    // "300 37" joins to 30037, and the vector control line gives mode 1.
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, 30037);
    EXPECT_EQ(FileDriveInfo.ControlMode, 1);
    EXPECT_EQ(FileDriveInfo.CapacityCode, 40);
    for (int i = 1; i <= ParameterTable.Count; ++i) EXPECT_EQ(ParameterTable[i].StagedValue, -99);
    EXPECT_TRUE(messages.shown().empty());
}

// ---------------------------------------------------------------- the built-in table

namespace {

// A drive to select on the built-in table. `what` also becomes part of the test's name.
struct Selection {
    const char *what;
    int index;
    uint16_t softwareNumber;
    int capacityCode;
};

class ParameterFileRoundTrip : public ::testing::TestWithParam<Selection> {
protected:
    // This fixture works on the program's real tables and builds their start state before and
    // after each run, so the selection and changed values do not reach other tests.
    void SetUp() override { BuildDriveTablesAtStartup(); }
    void TearDown() override
    {
        BuildDriveTablesAtStartup();
        ProjectInfo = {};
    }
    // A program stop becomes an exception, which googletest reports as a failure of this test
    // instead of the process ending.
    platform::ThrowOnProgramStop stop;
};

// A value other than the default for every parameter the file holds.
void ChangeWrittenValues()
{
    const size_t mode = static_cast<size_t>(DriveSelection.ControlMode);
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        ParameterDef &def = ParameterTable[i];
        // The writer leaves these rows out, so a change to them could not come back from the file.
        if (!ParameterExists(def)) continue;
        if (def.Type == 1) {
            // The last code offered in the active control mode.
            for (int k = def.Options.Count; k >= 1; --k)
                if (def.Options.ModeFlags[static_cast<size_t>(k)][mode]) {
                    // The two leading characters are the hexadecimal code: "02-Serial Com" gives
                    // 2, and an item starting with "0A" would give 10.
                    def.ActiveValue() = static_cast<float>(def.Options.Items[static_cast<size_t>(k)].left(2).toInt(nullptr, 16));
                    break;
                }
        } else {
            // Takes the maximum, or the minimum if the value is already at the maximum, so the
            // result differs from the start wherever the range is not a single value.
            def.ActiveValue() = def.ActiveValue() == def.Maximum ? def.Minimum : def.Maximum;
        }
    }
}

} // namespace

TEST_P(ParameterFileRoundTrip, WriteReadWriteGivesTheSameFile)
{
    const Selection s = GetParam();
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.PTProj"));
    const QString second = dir.filePath(QStringLiteral("second.PTB"));
    platform::ScriptedMessages messages;

    // The selection has to be in place before RebuildDriveTables, which makes the table for it.
    // The values are changed after that, because the rebuild would set them anew.
    DriveSelection.SoftwareVersionIndex = s.index;
    DriveSelection.SoftwareNumber = s.softwareNumber;
    DriveSelection.CapacityCode = s.capacityCode;
    ASSERT_TRUE(RebuildDriveTables());
    ChangeWrittenValues();
    std::vector<float> values;
    // The table counts from 1 and the vector from 0, hence the i - 1 in the comparison below.
    for (int i = 1; i <= ParameterTable.Count; ++i) values.push_back(ParameterTable[i].ActiveValue());
    ProjectInfo.ProjectName = QStringLiteral("Round trip ") + QString::fromLatin1(s.what);
    ProjectInfo.UserName = QStringLiteral("Tester");
    // The degree sign is not ASCII, so it comes back intact only if writer and reader use the same
    // encoding.
    ProjectInfo.InfoLines[1] = QStringLiteral("Temperatures in °C");
    // 80 characters is the longest info line the reader keeps.
    ProjectInfo.InfoLines[7] = QString(80, QLatin1Char('#'));
    const ProjectInfoRecord info = ProjectInfo;
    ASSERT_TRUE(WriteParameterFile(ParameterTable, first));
    ASSERT_TRUE(messages.shown().empty());

    // What the main window does: back to the start state, pass 1, select, rebuild, pass 2.
    BuildDriveTablesAtStartup();
    ASSERT_TRUE(ReadParameterFile(first, ParameterTable, false));
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, s.softwareNumber);
    EXPECT_EQ(FileDriveInfo.CapacityCode, s.capacityCode);
    DriveSelection.SoftwareVersionIndex = s.index;
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(FileDriveInfo.SoftwareNumber);
    DriveSelection.CapacityCode = FileDriveInfo.CapacityCode;
    // The identity from the first pass decides which parameters and ranges exist, so the table has
    // to be rebuilt before the second pass checks values against it.
    ASSERT_TRUE(RebuildDriveTables());
    ASSERT_TRUE(ReadParameterFile(first, ParameterTable, true));
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(ProjectInfo.ProjectName, info.ProjectName);
    EXPECT_EQ(ProjectInfo.UserName, info.UserName);
    EXPECT_EQ(ProjectInfo.InfoLines, info.InfoLines);

    int compared = 0;
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        if (!ParameterExists(def)) continue;
        SCOPED_TRACE(def.NumberText().toStdString());
        // The file holds only as many decimals as the scale allows, so the values are compared
        // after scaling and rounding, not as raw floats.
        EXPECT_EQ(RoundScaled(def.StagedValue, def.Scale), RoundScaled(values[static_cast<size_t>(i - 1)], def.Scale));
        ++compared;
    }
    // Keeps the loop from passing because nearly every row was skipped.
    EXPECT_GT(compared, 200);

    // The read changed only staged values and the writer uses the active ones, so they have to be
    // copied before the second save.
    CopyStagedToActive();
    ASSERT_TRUE(WriteParameterFile(ParameterTable, second));
    // Equal bytes show that names, units, markers and option texts survived too, not just the
    // numbers.
    EXPECT_EQ(ReadBytes(second), ReadBytes(first));
}

// The first selection uses the all-zero identity; the second uses a special software number with
// version index 8 and another capacity. The lambda puts `what` into the test name, so it may
// contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(BuiltInTable, ParameterFileRoundTrip,
                         ::testing::Values(Selection{"standard", 0, 0, 0}, Selection{"special", 8, 30037, 40}),
                         [](const auto &info) { return std::string(info.param.what); });
