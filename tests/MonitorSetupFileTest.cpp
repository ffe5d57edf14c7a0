// Monitor setup files: what the writer puts down to the byte, what the reader
// accepts and the messages it gives in their order, which choices a loaded
// file changes, and the save command's name rules and replace question.

#include "operation/MonitorSetupFile.h"

#include "drive_model/DriveState.h"
#include "drive_model/Formatting.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "operation/MonitorState.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QDate>
#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

// A file of the given lines, each ended as `end`.
QByteArray FileOf(const QStringList &lines, const char *end = "\r\n")
{
    QByteArray bytes;
    for (const QString &line : lines) bytes += line.toUtf8() + end;
    return bytes;
}

// Each field takes six characters: letter, slot digit, equals sign, value right-aligned to two
// places, semicolon. Four fields make 24 characters, and a case below shows that a line of 23
// counts as a missing section, not as a faulty line.
const QString kSignals = QStringLiteral("S1= 1;S2= 2;S3= 5;S4= 6;");
const QString kMeters = QStringLiteral("M1= 3;M2= 0;M3= 5;M4= 4;");

// The identity sections and the signal and meter sections in the writer's order.
QStringList GoodLines(const QString &signalLine = kSignals, const QString &meterLine = kMeters)
{
    return {QStringLiteral("[FILE INFO]"),      QString(),
            QStringLiteral("[DRIVE TYPE]"),     DriveCodeFromIndex2(0),
            QStringLiteral("[FLASH NO.]"),      QStringLiteral("1234"),
            QStringLiteral("[MONITOR SIGNALS PEMTRA]"), signalLine,
            QStringLiteral("[MONITOR NETWORK NODES]"), QStringLiteral("N1= 0;N2= 0;N3= 0;N4= 0;"),
            QStringLiteral("[METER TYPE SETUP]"), meterLine};
}

// Common ground for the tests. GoogleTest builds a new fixture object for each test, so each one
// starts with its own temporary directory and fresh scripts for messages and dialogs; the
// program's global state has to be reset by hand in SetUp.
class MonitorSetupFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These globals outlive a test, so values left by an earlier one would leak into the file
        // contents and the proposed save name. MeterSettings is not reset here; a test that
        // depends on it sets it itself.
        DriveSelection = {};
        FileDriveInfo = {};
        ProjectInfo = {};
        ProgramPaths.ProjectFile.clear();
        // Ten rows make signal indexes 0 to 9 valid for loading. The load test relies on this: 9
        // is taken and 10 is not.
        MonitorSignalMap.Rows.assign(10, 1);
    }
    QString Path(const char *name) const { return dir.filePath(QLatin1String(name)); }

    QTemporaryDir dir;
    platform::ScriptedMessages messages;
    platform::ScriptedFileDialogs dialogs;
};

// Round trip: the choices are written, the bytes compared, the file read back directly and then
// loaded through the dialog, so writer, reader and load command have to agree on one file.
TEST_F(MonitorSetupFiles, WrittenToTheByteAndReadBackToTheSameChoices)
{
    DriveSelection.CapacityCode = 0;
    DriveSelection.SoftwareNumber = 30031;
    // Slot 0 is unused in these arrays; slots 1 to 4 become M1 to M4, here 3, 0, 5 and 4.
    MeterSettings.MeterKind = {0, 3, 0, 5, 4};
    MonitorSetupSignals chosen;
    chosen.SignalText = {QString(), QStringLiteral("System Set-point"), QStringLiteral("System Feedback"),
                         QStringLiteral("Output Frequency"), QString()};
    // Slot 4 has no item chosen: an empty name and index 0.
    chosen.SignalIndex = {0, 1, 2, 5, 0};
    const QString path = Path("plant.PTM");

    ASSERT_TRUE(WriteMonitorSetupFile(path, chosen));

    // Each signal appears twice, as readable text at the top and as an index in its section. The
    // empty slot 4 thus gives "Signal 4 : " with its trailing blank and "S4= 0;".
    const QStringList expected = {
        "[FILE INFO]", "", "FILE TYPE  : TVN Pemtra FILE 2.9.1.0", "DATE       : " + ShortDateText(QDate::currentDate()),
        "", "Signal 1 : System Set-point", "Signal 2 : System Feedback", "Signal 3 : Output Frequency",
        "Signal 4 : ", "", "Node 1 : No Network", "Node 2 : No Network", "Node 3 : No Network",
        "Node 4 : No Network", "", "[DRIVE TYPE]", "", DriveCodeFromIndex2(0), "", "[FLASH NO.]", "", "30031", "",
        "[MONITOR SIGNALS PEMTRA]", "", "S1= 1;S2= 2;S3= 5;S4= 0;", "", "[MONITOR NETWORK NODES]", "",
        "N1= 0;N2= 0;N3= 0;N4= 0;", "", "[METER TYPE SETUP]", "", "M1= 3;M2= 0;M3= 5;M4= 4;"};
    EXPECT_EQ(FileBytes(path), FileOf(expected));

    MonitorSetupValues values;
    ASSERT_TRUE(ReadMonitorSetupFile(path, values));
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, 30031);
    EXPECT_EQ(FileDriveInfo.CapacityCode, 0);
    // The extra parentheses keep the commas inside the braces from being taken as separators
    // between macro arguments.
    EXPECT_EQ(values.Signal, (std::array<double, 5>{0, 1, 2, 5, 0}));
    EXPECT_EQ(values.Meter, (std::array<double, 5>{0, 3, 0, 5, 4}));
    EXPECT_FALSE(FileReaderState.TimeBaseSeen);

    // Cleared so that the meter kinds compared below can only come from the file and not from the
    // settings it was written from.
    MeterSettings.MeterKind = {};
    dialogs.answer(path);
    const MonitorSetupLoad load = LoadMonitorSetup();
    ASSERT_TRUE(load.Loaded);
    for (int slot = 1; slot <= 4; ++slot) {
        // The loaded items are optionals, and an empty one never equals a value, so this also
        // proves that the slot was set.
        EXPECT_EQ(load.SignalItem[static_cast<size_t>(slot)], static_cast<int>(values.Signal[static_cast<size_t>(slot)]))
            << slot;
        EXPECT_EQ(load.MeterKind[static_cast<size_t>(slot)], static_cast<int32_t>(values.Meter[static_cast<size_t>(slot)]))
            << slot;
    }
}

// Runs the reader over one small file per case and compares the result, the exact list of messages
// and the state left behind.
TEST_F(MonitorSetupFiles, ReaderAcceptsWhatItMustAndReportsEveryFaultInOrder)
{
    const QString early = QStringLiteral("[MONITOR SIGNALS PEMTRA]");
    // Leading blanks belong to the message texts, as the comparison is exact. This message appears
    // when the signal header comes before the drive type, although a good monitor file has no
    // timebase section and passes without it.
    const QString timebase = QStringLiteral(" Timebase Information must be before osc.data !");
    const QString signalFirst = QStringLiteral(" Signal Information must be before osc.data !");
    const QString flashFirst =
        QStringLiteral("Flash number Information must be set before parameter section !, file transfer aborted !");
    const QString driveFirst =
        QStringLiteral("Drive Type Information must be set before parameter section !, file transfer aborted !");
    const QString flashError = QStringLiteral("FLASH NO. line Error, file transfer aborted !");
    const QString driveCode = DriveCodeFromIndex2(0);

    // Drops both the meter header and its line; the load test below drops the line alone.
    QStringList withoutMeters = GoodLines();
    withoutMeters.removeLast();
    withoutMeters.removeLast();
    // A second flash section at the very end: the good number 1234 has already been stored and
    // stays, yet the file as a whole must fail.
    QStringList faultyLast = GoodLines();
    faultyLast << QStringLiteral("[FLASH NO.]") << QStringLiteral("1234567");

    struct Case {
        const char *name;
        QStringList lines;
        // Expected return value of the reader.
        bool read;
        QStringList boxes;
        // Reply to the "Error in line" question. The file fails with Ok as well as with Cancel.
        ModalResult answer = ModalResult::Ok;
        // Flash number expected in FileDriveInfo afterwards, also for files that fail; 0 means
        // that none was stored.
        int software = 1234;
        // Whether a meter section was seen; compared only when the file was read.
        bool meters = true;
    };
    // A signal header that comes too early gives its whole group of messages in a fixed order,
    // even though the first ones speak of an abort. A wrong flash number or drive type gives one
    // message and the sections after it are not taken: with "NOPE" as drive type the later 1234
    // leaves the software number at 0. A blank inside the flash number is dropped, so "123 45"
    // becomes 12345. A faulty field is reported with its line number, counted from 1 and including
    // empty lines.
    const Case cases[] = {
        {"whole file", GoodLines(), true, {}},
        {"no meter section", withoutMeters, true, {}, ModalResult::Ok, 1234, false},
        {"lower case", GoodLines("s1= 1;s2= 2;s3= 5;s4= 6;", "m1= 3;m2= 0;m3= 5;m4= 4;"), true, {}},
        {"blanks around a line and text after its fields",
         GoodLines("   S1= 1;S2= 2;S3= 5;S4= 6;  trailing  ", kMeters), true, {}},
        {"flash number with a blank", {"[DRIVE TYPE]", driveCode, "[FLASH NO.]", "123 45", early, kSignals}, true, {},
         ModalResult::Ok, 12345, false},
        {"signal line of 23 characters", GoodLines("S1= 1;S2= 2;S3= 5;S4= 6", kMeters), false,
         {" SIGNAL INFORMATION MISSING !"}},
        {"signal header first", {early, kSignals, "[DRIVE TYPE]", driveCode, "[FLASH NO.]", "1234"}, false,
         {flashFirst, driveFirst, timebase, signalFirst}, ModalResult::Ok, 0},
        {"signal header after the flash number only", {"[FLASH NO.]", "1234", early, kSignals}, false,
         {driveFirst, timebase, signalFirst}},
        {"flash number of seven digits", {"[FLASH NO.]", "1234567", "[DRIVE TYPE]", driveCode, early, kSignals}, false,
         {flashError}, ModalResult::Ok, 0},
        {"flash number that is no number", {"[FLASH NO.]", "12A", "[DRIVE TYPE]", driveCode, early, kSignals}, false,
         {flashError}, ModalResult::Ok, 0},
        {"flash error on the last line", faultyLast, false, {flashError}},
        {"unknown drive type", {"[DRIVE TYPE]", "NOPE", "[FLASH NO.]", "1234", early, kSignals}, false,
         {"DRIVE TYPE line Error, file transfer aborted !"}, ModalResult::Ok, 0},
        {"no drive type", {"[FLASH NO.]", "1234"}, false, {"DRIVE TYPE INFORMATION MISSING !"}},
        {"no flash number", {"[DRIVE TYPE]", driveCode}, false, {" FLASH NUMBER MISSING !"}, ModalResult::Ok, 0},
        {"no signal section", {"[DRIVE TYPE]", driveCode, "[FLASH NO.]", "1234"}, false,
         {" SIGNAL INFORMATION MISSING !"}},
        {"wrong letter", GoodLines("S1= 1;X2= 2;S3= 5;S4= 6;", kMeters), false, {"Error in line : 8 !"}},
        {"wrong slot digit", GoodLines("S1= 1;S3= 2;S3= 5;S4= 6;", kMeters), false, {"Error in line : 8 !"}},
        {"separator missing", GoodLines("S1= 1,S2= 2;S3= 5;S4= 6;", kMeters), false, {"Error in line : 8 !"}},
        {"value that is no number", GoodLines("S1= 1;S2= x;S3= 5;S4= 6;", kMeters), false, {"Error in line : 8 !"},
         ModalResult::Cancel},
        {"malformed meter line", GoodLines(kSignals, "M1= 3;M2= 0;S3= 5;M4= 4;"), false, {"Error in line : 12 !"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("case.PTM");
        WriteFileBytes(path, FileOf(c.lines));
        messages.clear();
        messages.answer(c.answer);
        MonitorSetupValues values;
        // A marker no case has in its file, so an untouched result can be told from one that was
        // filled in.
        values.Signal[1] = -5;
        EXPECT_EQ(ReadMonitorSetupFile(path, values), c.read);
        EXPECT_EQ(ShownTexts(messages), c.boxes);
        for (const auto &shown : messages.shown()) {
            // Only the faulty line is put as a question with Ok and Cancel; the other messages are
            // plain errors with Ok alone.
            const bool question = shown.text.startsWith(QStringLiteral("Error in line"));
            EXPECT_EQ(shown.icon, question ? MessageIcon::Confirmation : MessageIcon::Error) << shown.text.toStdString();
            EXPECT_EQ(shown.buttons, question ? platform::ButtonOk | platform::ButtonCancel : platform::ButtonOk);
        }
        // FileDriveInfo is not reset between cases, so an expected 0 after a case that left 1234
        // also shows that the reader clears the old number.
        EXPECT_EQ(FileDriveInfo.SoftwareNumber, c.software);
        // The file has to be closed after a failure too; the next case writes to the same path.
        EXPECT_FALSE(FileReaderState.FileOpen);
        // Nothing of a file that failed reaches the caller.
        EXPECT_EQ(values.Signal[1], c.read ? 1 : -5);
        if (c.read) {
            EXPECT_EQ(FileReaderState.MeterInfoSeen, c.meters);
        }
    }
}

TEST_F(MonitorSetupFiles, ReaderTakesLineFeedsAlone)
{
    const QString path = Path("unix.PTM");
    WriteFileBytes(path, FileOf(GoodLines(), "\n"));
    MonitorSetupValues values;
    EXPECT_TRUE(ReadMonitorSetupFile(path, values));
    // The meter line is the last one, so its value shows that the lines were split correctly down
    // to the end of the file.
    EXPECT_EQ(values.Meter[3], 5);
}

// A loaded slot is either a value to apply or empty, meaning that the present choice stays. Each
// slot is judged alone: one bad value does not discard its neighbours.
TEST_F(MonitorSetupFiles, LoadChangesOnlySlotsWithAValueTheListsAndMetersHave)
{
    struct Case {
        const char *name;
        QStringList lines;
        bool loaded;
        std::array<std::optional<int>, 5> signalItems;
        std::array<std::optional<int32_t>, 5> meterKinds;
    };
    QStringList withoutMeters = GoodLines();
    // Leaves the meter header without a line below it. The file still loads and no meter slot is
    // set.
    withoutMeters.removeLast();
    // Meter kinds run from 0 to 5, so M1= 7 is left empty while M2 to M4 are taken. Of the signals
    // 10, 9, -1 and 0 only 9 and 0 lie within the ten rows. In the failing file the meter line is
    // good, but nothing of it is handed on.
    const Case cases[] = {
        {"meter value outside 0..5", GoodLines(kSignals, "M1= 7;M2= 1;M3= 2;M4= 3;"), true, {std::nullopt, 1, 2, 5, 6},
         {std::nullopt, std::nullopt, 1, 2, 3}},
        {"signal index beyond the lists", GoodLines("S1=10;S2= 9;S3=-1;S4= 0;", kMeters), true,
         {std::nullopt, std::nullopt, 9, std::nullopt, 0}, {std::nullopt, 3, 0, 5, 4}},
        {"no meter line", withoutMeters, true, {std::nullopt, 1, 2, 5, 6}, {}},
        {"a file that fails", GoodLines("S1= 1;S2= 2;S3= 5;S4= 6", kMeters), false, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path("load.PTM");
        WriteFileBytes(path, FileOf(c.lines));
        dialogs.clear();
        dialogs.answer(path);
        const MonitorSetupLoad load = LoadMonitorSetup();
        // Stops the test if there was no dialog, since the lines below look at the last one.
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.last().mode, platform::FileDialogMode::Open);
        EXPECT_EQ(dialogs.last().title, "Open File");
        EXPECT_EQ(dialogs.last().filter, "Pemtra Monitor Files (*.PTM *.ptm)");
        EXPECT_EQ(dialogs.last().fileName, "*.PTM");
        EXPECT_EQ(load.Loaded, c.loaded);
        EXPECT_EQ(load.SignalItem, c.signalItems);
        EXPECT_EQ(load.MeterKind, c.meterKinds);
    }

    dialogs.cancel();
    // The failing case above left its message behind; cancelling the dialog must add none.
    messages.clear();
    EXPECT_FALSE(LoadMonitorSetup().Loaded);
    EXPECT_TRUE(messages.shown().empty());
}

// The extension is corrected first, and the replace question is then asked about the corrected
// name.
TEST_F(MonitorSetupFiles, SaveFixesTheExtensionAndAsksBeforeReplacing)
{
    const QString warning = QStringLiteral(
        "The Extension specified does not match the monitor panel's file extension, the program will automatically "
        "update the specified extension to the correct extension.");
    // The extension is compared with regard to case, so "test.ptm" brings the warning, while a
    // name without one is completed silently. Only the last part is exchanged: "pump.set.txt"
    // becomes "pump.set.PTM". Choosing "test.txt" beside an existing "test.PTM" brings both the
    // warning and the question.
    const struct {
        const char *chosen;  // nullptr: the dialog is cancelled
        bool warned;
        const char *existing;  // a file already there
        ModalResult replace;   // the answer to the replace question
        const char *written;   // nullptr: nothing written
    } cases[] = {
        {"test.ptm", true, nullptr, ModalResult::None, "test.PTM"},
        {"test", false, nullptr, ModalResult::None, "test.PTM"},
        {"test.PTM", false, nullptr, ModalResult::None, "test.PTM"},
        {"pump.set.txt", true, nullptr, ModalResult::None, "pump.set.PTM"},
        {"test.PTM", false, "test.PTM", ModalResult::No, nullptr},
        {"test.txt", true, "test.PTM", ModalResult::Yes, "test.PTM"},
        {nullptr, false, nullptr, ModalResult::None, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen ? c.chosen : "cancelled");
        // Each case starts with an empty directory, because the checks below list everything in
        // it.
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        if (c.existing) WriteFileBytes(Path(c.existing), "previous");
        messages.clear();
        dialogs.clear();
        if (c.chosen)
            dialogs.answer(Path(c.chosen));
        else
            dialogs.cancel();
        // The answers are queued in the order the boxes appear: the warning, then the replace
        // question.
        if (c.warned) messages.answer(ModalResult::Ok);
        if (c.replace != ModalResult::None) messages.answer(c.replace);

        EXPECT_EQ(SaveMonitorSetup({}), c.written != nullptr);

        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.last().mode, platform::FileDialogMode::Save);
        EXPECT_EQ(dialogs.last().title, "Save Pemtra Monitor Files");
        EXPECT_EQ(dialogs.last().filter, "Pemtra Monitor Files (*.PTM *.ptm)");
        // The program's own replace question, not the dialog's.
        EXPECT_TRUE(dialogs.last().defaultSuffix.isEmpty());
        QStringList expected;
        if (c.warned) expected << warning;
        if (c.existing) expected << Path(c.existing) + " already exists!\rDo you want to replace it?";
        EXPECT_EQ(ShownTexts(messages), expected);
        for (const auto &shown : messages.shown()) EXPECT_EQ(shown.icon, MessageIcon::Warning);
        if (c.written) {
            // Exactly one file may be there, so nothing is left under the name that was chosen
            // before the correction.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QLatin1String(c.written)});
            EXPECT_TRUE(FileBytes(Path(c.written)).startsWith("[FILE INFO]\r\n"));
        } else if (c.existing) {
            EXPECT_EQ(FileBytes(Path(c.existing)), "previous");
        } else {
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
        }
    }
}

// Checks the name the save dialog opens with: the project file's path as it stands, including its
// own extension, else the project name made fit for a file name, else the fixed name.
TEST_F(MonitorSetupFiles, SaveProposesTheProjectThenItsNameThenTheStandardName)
{
    const struct {
        const char *projectFile;
        const char *projectName;
        QString proposed;
    } cases[] = {
        {"/plants/north.PTProj", "North", QStringLiteral("/plants/north.PTProj")},
        {"", "Pump/house 2", [] {
             QString name = QStringLiteral("Pump/house 2");
             // The name is changed in place. As the expected text comes from the same helper, this
             // case does not fix which characters are replaced.
             MakeFileNameSafe(name);
             return name;
         }()},
        {"", "", QStringLiteral("Pemtra PROJECT.PTM")},
    };
    for (const auto &c : cases) {
        ProgramPaths.ProjectFile = QLatin1String(c.projectFile);
        ProjectInfo.ProjectName = QLatin1String(c.projectName);
        dialogs.clear();
        // Cancelling ends the command after the proposal, so no file is written to the proposed
        // path.
        dialogs.cancel();
        SaveMonitorSetup({});
        ASSERT_EQ(dialogs.shown().size(), 1u);
        EXPECT_EQ(dialogs.last().fileName, c.proposed);
    }
}

} // namespace
} // namespace pemtra::test
