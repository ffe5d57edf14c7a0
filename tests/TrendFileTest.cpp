// Trend files: what the recording writer puts into "PTOSC.TMP", that every
// file it makes scans clean and gives its values back within the precision of
// its fields, and how the scan refuses a file, with the physical line number.

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "platform/MessageLayer.h"
#include "tests/DriveTableSandbox.h"
#include "trend/TrendFile.h"
#include "trend/TrendSignals.h"
#include "trend/TrendState.h"
#include "tests/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;
using Row = std::array<double, TrendChannelCount>;

constexpr int kCapacityCode = 34;
// IdentityLines() spells this number out as the text "30030", so the two must change together; the
// drive code there is derived from kCapacityCode instead.
constexpr uint16_t kSoftwareNumber = 30030;

// Reads the raw bytes and splits them on CRLF, so a bare LF would stay inside a line and show up
// in the comparison. A file that cannot be opened gives an empty list, which the callers' size
// checks then catch.
QStringList FileLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    QStringList lines = QString::fromLatin1(bytes).split(QStringLiteral("\r\n"));
    // The closing CRLF leaves one empty piece after the split: "a\r\nb\r\n" gives "a", "b" and "".
    // Dropping it makes the list size equal the number of physical lines. Blank lines within the
    // file are kept.
    lines.removeLast();
    return lines;
}

// The file is opened without text mode, so the CRLF goes out as written on any platform. It closes
// when the function returns, which puts the content on disk before a scan reads it. A failed
// ASSERT leaves only this function; the caller carries on.
void WriteFile(const QString &path, const QStringList &lines)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString &line : lines) file.write(line.toLatin1() + "\r\n");
}

// The last recording's controls as the window shows them.
struct ControlsSeen : TrendRecordControls {
    // The object registers its own address, so it has to outlive the recording calls it watches.
    // The destructor registers null rather than an earlier view, so only one may exist at a time.
    // Copying is barred because a copy would not be registered, yet its destructor would
    // unregister the original.
    ControlsSeen() { RegisterTrendRecordControls(this); }
    ~ControlsSeen() override { RegisterTrendRecordControls(nullptr); }
    ControlsSeen(const ControlsSeen &) = delete;
    ControlsSeen &operator=(const ControlsSeen &) = delete;
    void ShowRecordCount(int count) override { shownCount = count; }
    void RecordingSwitchedOff() override { ++switchedOff; }
    int shownCount = 0;
    int switchedOff = 0;
};

// Records what the scan sends to its window. Units keep just the latest call, while the scaling
// boxes keep each call in order, because one test needs to see them cleared first and ticked
// afterwards.
struct ScanSeen : TrendScanView {
    void CloseLoadingWindow() override { ++closed; }
    void SetUnitEdits(const TrendChannels<QString> &u) override { units = u; }
    void SetScalingBoxes(const TrendChannels<bool> &t) override { boxes.push_back(t); }
    int closed = 0;
    TrendChannels<QString> units;
    std::vector<TrendChannels<bool>> boxes;
};

// The recorder's state lives in globals outside this fixture, so a test has to set those it
// depends on. The file, the messages and the scan view are members and start fresh for each test,
// but they accumulate within one test unless it clears them.
class TrendFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The monitor table comes first, then the drive and software, and then the signal lists.
        // The tests index MonitorTable through TrendSignalMap and expect exactly this drive and
        // software in the identity lines. A failed ASSERT here keeps the test body from running.
        DriveTableSandbox::BuiltInMonitorTable();
        DriveSelection.CapacityCode = kCapacityCode;
        DriveSelection.SoftwareNumber = kSoftwareNumber;
        QStringList names;
        // The returned names are not used by the tests; the call is there for the signal map they
        // read afterwards.
        ASSERT_TRUE(FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names));
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("PTOSC.TMP"));
    }

    // The drive, the software and the signal header as the writer puts them.
    static QStringList IdentityLines()
    {
        // Eleven lines, shared by GoodFile() and the expected writer output. Adding or removing
        // one shifts the fixed indexes used by the refusal cases and by the header check.
        return {QStringLiteral("[DRIVE TYPE]"),
                QString(),
                DriveCodeFromIndex2(kCapacityCode),
                QString(),
                QStringLiteral("[FLASH NO.]"),
                QString(),
                QStringLiteral("30030"),
                QString(),
                QString(),
                QStringLiteral("[TREND RECORDER SIGNALS PEMTRA]"),
                QString()};
    }

    // A file of this writer's shape with its parts replaceable.
    QStringList GoodFile() const
    {
        return QStringList{QStringLiteral("[FILE INFO]"),
                QString(),
                QStringLiteral("FILE TYPE  : TVN Pemtra FILE 2.9.1.0"),
                QStringLiteral("DATE       : 14/12/2026"),
                QString()}
               + IdentityLines() +
               QStringList{QStringLiteral("S1= 5;S2= 0;S3=12;S4= 0;S5= 0;S6= 1;"),
                QString(),
                QStringLiteral("[TREND RECORDER MIN SCALING]"),
                QStringLiteral("V1=0.00;V2=0.00;V3=-100.00;V4=0.00;V5=0.00;V6=0.00;"),
                QStringLiteral("[TREND RECORDER MAX SCALING]"),
                QStringLiteral("Z1=60.00;Z2=0.00;Z3=100.00;Z4=0.00;Z5=0.00;Z6=6000.00;"),
                QStringLiteral("[TREND RECORDER UNITS]"),
                QStringLiteral("U1=Hz;U2=;U3=%;U4=;U5=;U6=PSI;"),
                QStringLiteral("[TREND RECORDER DATA]"),
                QStringLiteral("S1=   45.23;S2=    0.00;S3=  -12.50;S4=    0.00;S5=    0.00;S6=  100.00;TM=10:11:12:345;"),
                QStringLiteral("S1=   45.24;S2=    0.00;S3=  -12.40;S4=    0.00;S5=    0.00;S6=  101.00;TM=10:11:12:400;")};
    }

    // Overwrites the test's one file and scans it. The row count goes back through the reference,
    // and messages and view calls are added to what earlier scans in the same test left.
    bool Scan(const QStringList &lines, int &rows)
    {
        WriteFile(path_, lines);
        return ScanTrendFile(path_, rows, &scanView_);
    }

    DriveTableSandbox tables_;
    QTemporaryDir dir_;
    QString path_;
    platform::ScriptedMessages messages_;
    ScanSeen scanView_;
};

TEST_F(TrendFiles, TheRecordingIsWrittenLineByLineInItsSections)
{
    ControlsSeen controls;
    // Channels count from 1, so element 0 is unused. A selection is written less one: 5 becomes
    // "S1= 4", 1 becomes 0, and 0 for channel 4 becomes -1. Selection 1 is the entry named "No
    // Signal Selected", which differs from channel 4's empty name.
    TrendSignalSelection = {0, 5, 1, 3, 0, 1, 1};  // channel 4: nothing selected
    // Channel 4 has limits of 7 here, yet 0.00 is expected in both scaling lines because no signal
    // is selected for it. In channel 3's unit the semicolon must disappear, "a;b" becoming "ab",
    // since a semicolon ends a field.
    TrendSample.Minimum = {0, 0, 0, -100, 7, 0, 0};
    TrendSample.Maximum = {0, 60, 1, 100, 7, 3600.005, 1};
    TrendSample.Unit = {QString(), QStringLiteral("Hz"), QString(), QStringLiteral("a;b"), QString(), QString(),
                        QStringLiteral("RPM")};
    ASSERT_TRUE(WriteTrendFileHeader(path_));
    EXPECT_TRUE(TrendRecordFileOpen && TrendRecordFilePresent && !TrendRecordUnsaved);
    // The header alone ends after the signal line.
    QStringList lines = FileLines(path_);
    // 12 lines of file information and signal names, 11 identity lines, the signal line and a
    // blank make 25. The recording is still open at this point, so the header has to be readable
    // from disk before the file is closed.
    ASSERT_EQ(lines.size(), 25);
    EXPECT_EQ(lines.last(), QString());
    EXPECT_EQ(lines[23], QStringLiteral("S1= 4;S2= 0;S3= 2;S4=-1;S5= 0;S6= 0;"));

    // The first sample also brings the scaling, units and data headers. The values probe the
    // eight-character field: 45.23 is padded, -32768 and 100000 keep one decimal, and 1e9 is held
    // at 99999999. A value of -0.004 must come out as 0.00 without a minus sign.
    AppendTrendSample({45.23, 0, -32768, 0, 100000, 1.005});
    AppendTrendSample({-0.004, 99999.99, -9999.99, 12, 1e9, 0});
    EXPECT_EQ(controls.shownCount, 2);
    EXPECT_TRUE(TrendRecordUnsaved);
    ASSERT_TRUE(CloseTrendFile());
    EXPECT_FALSE(TrendRecordFileOpen);

    lines = FileLines(path_);
    QStringList expected{
        QStringLiteral("[FILE INFO]"),
        QString(),
        QStringLiteral("FILE TYPE  : TVN Pemtra FILE 2.9.1.0"),
        QStringLiteral("DATE       : ") + ShortDateText(QDate::currentDate()),
        QString(),
        QStringLiteral("Signal 1 : ") + MonitorTable[TrendSignalMap.Positions[5]].Name,
        QStringLiteral("Signal 2 : No Signal Selected"),
        QStringLiteral("Signal 3 : ") + MonitorTable[TrendSignalMap.Positions[3]].Name,
        QStringLiteral("Signal 4 : "),
        QStringLiteral("Signal 5 : No Signal Selected"),
        QStringLiteral("Signal 6 : No Signal Selected"),
        QString()};
    expected += IdentityLines();
    expected += QStringList{
        QStringLiteral("S1= 4;S2= 0;S3= 2;S4=-1;S5= 0;S6= 0;"),
        QString(),
        QStringLiteral("[TREND RECORDER MIN SCALING]"),
        QString(),
        QStringLiteral("V1=0.00;V2=0.00;V3=-100.00;V4=0.00;V5=0.00;V6=0.00;"),
        QString(),
        QStringLiteral("[TREND RECORDER MAX SCALING]"),
        QString(),
        QStringLiteral("Z1=60.00;Z2=1.00;Z3=100.00;Z4=0.00;Z5=3600.00;Z6=1.00;"),
        QString(),
        QStringLiteral("[TREND RECORDER UNITS]"),
        QString(),
        QStringLiteral("U1=Hz;U2=;U3=ab;U4=;U5=;U6=RPM;"),
        QString(),
        QStringLiteral("[TREND RECORDER DATA]"),
        QStringLiteral("S1=   45.23;S2=    0.00;S3=-32768.0;S4=    0.00;S5=100000.0;S6=    1.00;TM="),
        QStringLiteral("S1=    0.00;S2=99999.99;S3=-9999.99;S4=   12.00;S5=99999999;S6=    0.00;TM="),
    };
    ASSERT_EQ(lines.size(), expected.size());
    // The clock cannot be predicted, so expected data lines stop at "TM=". Six fields of 12
    // characters plus "TM=" make 75, and a time such as "10:11:12:345;" adds 13, giving 88. The
    // first 75 are compared exactly and the rest only by shape.
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d;$"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (expected[i].endsWith(QStringLiteral("TM="))) {
            EXPECT_EQ(lines[i].size(), 88);
            EXPECT_EQ(lines[i].left(75), expected[i]) << i;
            EXPECT_TRUE(time.match(lines[i].mid(75)).hasMatch()) << lines[i].toStdString();
        } else {
            EXPECT_EQ(lines[i], expected[i]) << i;
        }
    }
}

TEST_F(TrendFiles, EveryFileTheWriterMakesScansCleanAndPlaysBack)
{
    // The fixed seed repeats the same number stream on each run, so a failing round, named by the
    // trace, can be reproduced with the same standard library.
    std::mt19937 random(20261214);
    // These values sit at the edges of the number format: 99999.99 and 100000 lie on either side
    // of the loss of a decimal, and 1e9 and -1e9 lie beyond what eight characters can hold.
    const double extremes[] = {0, -0.004, 0.005, 99999.99, -9999.99, 100000, -32768, 65535, 1e9, -1e9, 123.456};
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TrendChannels<QString> units;
        for (int k = 1; k <= TrendChannelCount; ++k) {
            const auto c = static_cast<size_t>(k);
            // The modulus is Count + 1, so 0 (nothing selected) and Count itself can both occur.
            TrendSignalSelection[c] = static_cast<int32_t>(random() % (TrendSignalMap.Count + 1));
            TrendSample.Minimum[c] = std::uniform_real_distribution<double>(-1e5, 1e5)(random);
            // Twenty rounds over eleven extremes give channel 1 each of them at least once as its
            // maximum. The other channels stay 50 above their minimum.
            TrendSample.Maximum[c] = k == 1 ? extremes[round % std::size(extremes)] : TrendSample.Minimum[c] + 50;
            // Lengths run from 0 to 4, so both empty units and units longer than the three letters
            // the scan keeps are covered.
            units[c] = QStringLiteral("unit").left(static_cast<int>(random() % 5));
            TrendSample.Unit[c] = units[c];
        }
        ASSERT_TRUE(WriteTrendFileHeader(path_));
        std::vector<Row> rows;
        for (int n = 0; n < 30; ++n) {
            Row row{};
            for (double &v : row)
                v = random() % 4 == 0 ? extremes[random() % std::size(extremes)]
                                      : std::uniform_real_distribution<double>(-9999, 99999)(random);
            rows.push_back(row);
            AppendTrendSample(row);
        }
        ASSERT_TRUE(CloseTrendFile());

        int rowCount = 0;
        ASSERT_TRUE(ScanTrendFile(path_, rowCount, &scanView_));
        // The messages are not cleared between rounds, so one from an earlier round would fail
        // here too.
        EXPECT_TRUE(messages_.shown().empty());
        EXPECT_EQ(rowCount, 30);
        EXPECT_EQ(FileDriveInfo.SoftwareNumber, kSoftwareNumber);
        EXPECT_EQ(FileDriveInfo.CapacityCode, kCapacityCode);
        EXPECT_TRUE(TrendFileContent.UnitsComplete);
        EXPECT_TRUE(TrendFileContent.HasMilliseconds);
        for (int k = 1; k <= TrendChannelCount; ++k) {
            const auto c = static_cast<size_t>(k);
            EXPECT_EQ(TrendFileContent.SignalIndex[c], TrendSignalSelection[c] - 1);
            const bool selected = TrendSignalSelection[c] >= 1;
            // Scaling is written with two decimals, so rounding may shift a value by up to 0.005;
            // the extra 1e-6 absorbs floating-point error. Unlike the data below, no clamping is
            // applied to the expected value. An unselected channel reads back as 0.
            EXPECT_NEAR(TrendFileContent.ScaleMinimum[c], selected ? TrendSample.Minimum[c] : 0, 0.005 + 1e-6);
            EXPECT_NEAR(TrendFileContent.ScaleMaximum[c], selected ? TrendSample.Maximum[c] : 0, 0.005 + 1e-6);
            EXPECT_EQ(scanView_.units[c], units[c].left(3));
        }
        // Each data line again, as playback reads them.
        size_t n = 0;
        for (const QString &line : FileLines(path_)) {
            // Parsing a data line overwrites TrendFileContent.DataValue, so the values must be
            // compared before the next line is parsed.
            if (ParseTrendFileLine(line) != TrendFileLine::DataLine) continue;
            // Guards the access to rows[n] against surplus data lines; the comparison after the
            // loop catches missing ones.
            ASSERT_LT(n, rows.size());
            for (int k = 1; k <= TrendChannelCount; ++k) {
                // A Row counts its channels from 0 while DataValue counts from 1, hence k - 1.
                const double written = rows[n][static_cast<size_t>(k - 1)];
                // The field's precision: its decimals drop from 100,000 and -10,000 on.
                const double clamped = std::clamp(written, -9999999.0, 99999999.0);
                // The tolerance is half of the last digit that fits in eight characters. 123456.78
                // becomes 123456.8, so it may be off by 0.05, and 1234567.8 becomes 1234568, off
                // by up to 0.5. A minus sign takes one place, so negative values lose their
                // decimals a power of ten earlier.
                const double precision = clamped >= 1e6 || clamped <= -1e5   ? 0.5
                                         : clamped >= 1e5 || clamped <= -1e4 ? 0.05
                                                                             : 0.005;
                EXPECT_NEAR(TrendFileContent.DataValue[static_cast<size_t>(k)], clamped, precision + 1e-6);
            }
            ++n;
        }
        EXPECT_EQ(n, rows.size());
    }
}

TEST_F(TrendFiles, TheFiftyThousandthLineIsTheLast)
{
    ASSERT_TRUE(WriteTrendFileHeader(path_));
    AppendTrendSample({1, 2, 3, 4, 5, 6});
    // Setting the counter one short of the limit avoids writing tens of thousands of rows. The
    // next sample takes the last place and must still be accepted without a message; only the one
    // after it is refused.
    TrendRecordLineCount = TrendFileLineLimit - 1;
    AppendTrendSample({1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(messages_.shown().empty());
    EXPECT_FALSE(TrendStopRequested);
    // Cleared so that the check below shows that a refused sample does not mark the recording as
    // unsaved.
    TrendRecordUnsaved = false;
    // Two refusals show that the warning comes for each refused sample, not just the first.
    for (int i = 0; i < 2; ++i) {
        AppendTrendSample({1, 2, 3, 4, 5, 6});
        ASSERT_EQ(messages_.shown().size(), static_cast<size_t>(i + 1));
        EXPECT_EQ(messages_.last().icon, MessageIcon::Warning);
        EXPECT_EQ(messages_.last().text, QStringLiteral("Trend Recorder is full!"));
    }
    EXPECT_TRUE(TrendStopRequested);
    EXPECT_FALSE(TrendRecordUnsaved);
    EXPECT_EQ(TrendRecordLineCount, TrendFileLineLimit);
    ASSERT_TRUE(CloseTrendFile());
    // The signal line starts with "S1=" as well, so the pattern also asks for "TM=". Two rows are
    // in the file: the first sample and the one that filled the last place.
    EXPECT_EQ(FileLines(path_).filter(QRegularExpression(QStringLiteral("^S1=.*TM="))).size(), 2);
    // A new header starts the count again.
    ASSERT_TRUE(WriteTrendFileHeader(path_));
    EXPECT_EQ(TrendRecordLineCount, 0);
    // Closes the recording so that the global file does not stay open after the temporary folder
    // is removed.
    CloseTrendFile();
}

TEST_F(TrendFiles, AHeaderThatCannotBeWrittenSwitchesRecordingOff)
{
    ControlsSeen controls;
    TrendRecordingOn = true;
    // Opening a file for writing does not create missing folders, so this path fails reliably.
    EXPECT_FALSE(WriteTrendFileHeader(dir_.filePath(QStringLiteral("no such folder/PTOSC.TMP"))));
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().icon, MessageIcon::Warning);
    EXPECT_EQ(messages_.last().text, QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    EXPECT_FALSE(TrendRecordingOn);
    EXPECT_EQ(controls.switchedOff, 1);
    EXPECT_FALSE(TrendRecordFileOpen);
    EXPECT_FALSE(TrendRecordFilePresent);
    // Nothing to write into: the first row's headers fail.
    EXPECT_THROW(AppendTrendSample({}), TrendFileIoError);
}

// Each case damages one line of an otherwise good file. The scan must stop there with a single
// question, and both answers are tried because they differ only in the cancel flag.
TEST_F(TrendFiles, TheScanRefusesABadLineWithItsPhysicalLineNumber)
{
    struct Case {
        const char *name;
        int line;  // 0-based index in GoodFile() to replace
        const char *text;
        const char *message;  // followed by the line number and "!"
    };
    const Case cases[] = {
        {"data field not a number", 25, "S1=   45.2x;S2=    0.00;S3=  -12.50;S4=    0.00;S5=    0.00;S6=  100.00;TM=1;",
         "Error Trend Recorder data , line : "},
        {"data semicolon missing", 26, "S1=   45.23 S2=    0.00;S3=  -12.50;S4=    0.00;S5=    0.00;S6=  100.00;TM=1;",
         "Error Trend Recorder data , line : "},
        {"data field too wide", 26,
         "S1=100000.00;S2=    0.00;S3=  -12.50;S4=    0.00;S5=    0.00;S6=  100.00;TM=10:11:12:345;",
         "Error Trend Recorder data , line : "},
        {"signal digit out of order", 16, "S1= 5;S3= 0;S2=12;S4= 0;S5= 0;S6= 1;", "Error Trend Recorder signal data , line : "},
        {"signal not a number", 16, "S1= x;S2= 0;S3=12;S4= 0;S5= 0;S6= 1;", "Error Trend Recorder signal data , line : "},
        {"five units", 23, "U1=Hz;U2=;U3=%;U4=;U5=;", "Error Trend Recorder Unit Value line : "},
        {"last minimum too short", 19, "V1=0.00;V2=0.00;V3=-100.00;V4=0.00;V5=0.00;V6=0;",
         "Error Trend Recorder Minimum Scaling Value line : "},
        {"maximum not a number", 21, "Z1=60.00;Z2=0.00;Z3=abc.00;Z4=0.00;Z5=0.00;Z6=6000.00;",
         "Error Trend Recorder Maximum Scaling Value line : "},
        {"minimum without equals sign", 19, "V1=0.00;V2:0.00;V3=-100.00;V4=0.00;V5=0.00;V6=0.00;",
         "Error Trend Recorder Minimum Scaling Value line : "},
    };
    for (const Case &c : cases) {
        for (const ModalResult answer : {ModalResult::Ok, ModalResult::Cancel}) {
            SCOPED_TRACE(std::string(c.name) + (answer == ModalResult::Ok ? " OK" : " Cancel"));
            messages_.clear();
            // The answer has to be set before the scan, which asks its question while it runs.
            messages_.answer(answer);
            QStringList lines = GoodFile();
            lines[c.line] = QLatin1String(c.text);
            int rows = -1;
            EXPECT_FALSE(Scan(lines, rows));
            ASSERT_EQ(messages_.shown().size(), 1u);
            EXPECT_EQ(messages_.last().icon, MessageIcon::Confirmation);
            EXPECT_EQ(messages_.last().buttons, platform::ButtonOk | platform::ButtonCancel);
            EXPECT_EQ(messages_.last().text, QLatin1String(c.message) + QString::number(c.line + 1) + QLatin1Char('!'));
            // Neither answer rescues the load; Cancel additionally sets LoadCancelled, and OK must
            // leave it false.
            EXPECT_EQ(FileReaderState.LoadCancelled, answer == ModalResult::Cancel);
            EXPECT_FALSE(FileReaderState.FileOpen);
        }
    }
}

// The expected messages are whole lists in order, because some faults let the scan carry on and
// complain again later, while others end it at once.
TEST_F(TrendFiles, TheScanNeedsTheDriveTheSoftwareAndTheSignalsInOrder)
{
    struct Case {
        const char *name;
        std::function<void(QStringList &)> change;
        QStringList messages;
    };
    const QString path = path_;
    // In the first case each move takes a line from beyond the insertion point, so the original
    // indexes 14, 15 and 16 stay valid. A short signal line is passed over silently and is only
    // noticed when data follows. 65536 is one more than 16 bits hold. The cases that cut the file
    // from index 13 or 16 remove the sections that would complain first, so the check at the end
    // of the file is reached. A lower-case header is not recognised, which leaves the drive type
    // unset.
    const Case cases[] = {
        {"signals before the identity", [](QStringList &l) { l.move(14, 0); l.move(15, 1); l.move(16, 2); },
         {QStringLiteral("Flash number Information must be set before parameter section!, file transfer aborted!"),
          QStringLiteral("Drive Type Information must be set before parameter section!, file transfer aborted!"),
          QStringLiteral(" Signal Information must be before osc.data!")}},
        {"short signal line skipped", [](QStringList &l) { l[16] = QStringLiteral("S1= 5;S2= 0;S3=12;S4= 0;S5= 0;"); },
         {QStringLiteral(" Signal Information must be before osc.data!")}},
        {"unknown drive type", [](QStringList &l) { l[7] = QStringLiteral("XX99"); },
         {QStringLiteral("DRIVE TYPE line Error, file transfer aborted!")}},
        {"flash number too long", [](QStringList &l) { l[11] = QStringLiteral("3003 0 12"); },
         {QStringLiteral("FLASH NO. line Error, file transfer aborted!")}},
        {"flash number beyond 16 bits", [](QStringList &l) { l[11] = QStringLiteral("65536"); },
         {QStringLiteral("FLASH NO. line Error, file transfer aborted!")}},
        {"no drive type", [](QStringList &l) { l[7] = QString(); l.erase(l.begin() + 13, l.end()); },
         {QStringLiteral("Drive Type Information Missing!")}},
        {"no software number", [](QStringList &l) { l[11] = QString(); l.erase(l.begin() + 13, l.end()); },
         {path + QStringLiteral(" software version is missing! flash file not loaded!")}},
        {"no signal line", [](QStringList &l) { l.erase(l.begin() + 16, l.end()); },
         {QStringLiteral("Signal information missing!")}},
        {"upper-case headers only", [](QStringList &l) { l[5] = QStringLiteral("[drive type]"); },
         {QStringLiteral("Drive Type Information must be set before parameter section!, file transfer aborted!"),
          QStringLiteral(" Signal Information must be before osc.data!")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        messages_.clear();
        // The view is shared by the cases, so without this reset an earlier close would satisfy
        // the check below.
        scanView_.closed = 0;
        QStringList lines = GoodFile();
        c.change(lines);
        int rows = -1;
        EXPECT_FALSE(Scan(lines, rows));
        QStringList shown;
        for (const auto &box : messages_.shown()) {
            EXPECT_EQ(box.icon, MessageIcon::Error);
            shown << box.text;
        }
        EXPECT_EQ(shown, c.messages);
        // The loading window must be closed on failure, but closing it more than once is accepted.
        EXPECT_GE(scanView_.closed, 1);
        EXPECT_FALSE(FileReaderState.FileOpen);
    }
}

TEST_F(TrendFiles, TheScanTakesWhatAGoodFileHolds)
{
    QStringList lines = GoodFile();
    // Blanks around lines, a data line of 80 characters, a line of 84 (no
    // milliseconds), a four-letter unit, special scaling and information lines.
    lines[11] = QStringLiteral("  30 030  ");
    // The edits by index come before the insertion at 25, which shifts the lines behind it. Of
    // "Hzzz" only "Hzz" may reach the window.
    lines[23] = QStringLiteral("U1=Hzzz;U2=;U3=%;U4=;U5=;U6=PSI;");
    // This line lies before the two data lines with milliseconds, so the flag must end up true
    // although a line without them came first.
    lines.insert(25, QStringLiteral("S1=    1.00;S2=    2.00;S3=    3.00;S4=    4.00;S5=    5.00;S6=    6.00;TM=10:11:12;"));
    lines << QStringLiteral("S1=    7.00;S2=    8.00;S3=    9.00;S4=   10.00;S5=   11.00;S6=   12.00;TM=10:11");
    lines << QStringLiteral("[TREND RECORDER SCALE ACTIVE]") << QStringLiteral("C1=0;C2=1;C3=0;C4=0;C5=0;C6=2;");
    lines << QStringLiteral("[INFO]");
    // Two lines more than the twenty that are checked, so the surplus has to be passed over
    // without failing the scan.
    for (int i = 1; i <= 22; ++i) lines << QStringLiteral(" info %1").arg(i);
    messages_.answer(ModalResult::Yes);
    int rows = 0;
    ASSERT_TRUE(Scan(lines, rows));
    // Two data lines from GoodFile(), the inserted one of 84 characters and the added one of 80.
    EXPECT_EQ(rows, 4);
    EXPECT_EQ(FileDriveInfo.SoftwareNumber, 30030);
    EXPECT_EQ(FileDriveInfo.ControlMode, 99);
    EXPECT_EQ(TrendFileContent.SignalIndex, (TrendChannels<double>{0, 5, 0, 12, 0, 0, 1}));
    EXPECT_EQ(TrendFileContent.ScaleMinimum[3], -100.0);
    EXPECT_EQ(TrendFileContent.ScaleMaximum[6], 6000.0);
    EXPECT_EQ(scanView_.units, (TrendChannels<QString>{QString(), QStringLiteral("Hzz"), QString(), QStringLiteral("%"),
                                                       QString(), QString(), QStringLiteral("PSI")}));
    // The 80-character line counts with its values and keeps the time before it.
    EXPECT_EQ(TrendFileContent.DataValue, (TrendChannels<double>{0, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(TrendFileContent.TimeText, QStringLiteral("10:11:12:400"));
    EXPECT_TRUE(TrendFileContent.HasMilliseconds);
    // Special scaling: the boxes cleared, then ticked after Yes.
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().text,
              QStringLiteral("This trend file contains special scaling, would you like to activate the special scaling?"));
    ASSERT_EQ(scanView_.boxes.size(), 2u);
    EXPECT_EQ(scanView_.boxes[0], (TrendChannels<bool>{}));
    // Any value other than 0 ticks its box here: C2=1 and C6=2 both do.
    EXPECT_EQ(scanView_.boxes[1], (TrendChannels<bool>{false, false, true, false, false, false, true}));
    // Twenty information lines, untrimmed.
    EXPECT_EQ(ProjectInfo.InfoLines[1], QStringLiteral(" info 1"));
    EXPECT_EQ(ProjectInfo.InfoLines[20], QStringLiteral(" info 20"));
    EXPECT_FALSE(FileReaderState.FileOpen);

    // A file without milliseconds: 84-character lines.
    lines = GoodFile();
    // Keeping 83 characters cuts the time after its seconds, and the new semicolon makes 84. The
    // replacement then overwrites the eight characters from column 75, where the time starts after
    // "TM=".
    lines[25] = lines[25].left(83) + QLatin1Char(';');
    lines[25].replace(75, 8, QStringLiteral("09:08:07"));
    // The remaining data line has milliseconds and would bring the flag back.
    lines.removeLast();
    // The first scan left the flag true. Cleared here, it can only become true again through this
    // scan.
    TrendFileContent.HasMilliseconds = false;
    ASSERT_TRUE(Scan(lines, rows));
    // The count starts anew: rows still held 4 from the scan before.
    EXPECT_EQ(rows, 1);
    EXPECT_EQ(TrendFileContent.TimeText, QStringLiteral("09:08:07"));
    EXPECT_FALSE(TrendFileContent.HasMilliseconds);
}

// A missing file must be reported by message and a false result, not by an exception. The row
// count starts at -1 to show that the scan sets it to 0 even when it fails.
TEST_F(TrendFiles, AFileThatCannotBeOpenedIsAFileError)
{
    int rows = -1;
    EXPECT_FALSE(ScanTrendFile(dir_.filePath(QStringLiteral("missing.PTO")), rows, &scanView_));
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().text, QStringLiteral("TREND RECORDER DATA FILE ERROR!"));
    EXPECT_EQ(rows, 0);
}

} // namespace
} // namespace pemtra::test
