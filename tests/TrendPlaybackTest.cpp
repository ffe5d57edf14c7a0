// Recording to "PTOSC.TMP", saving it as a trend file, and playing trend
// files back into the chart: real files in a temporary folder, the real scan
// and the real chart model behind a stand-in of the window.

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/FileDialogs.h"
#include "platform/MessageLayer.h"
#include "tests/DriveTableSandbox.h"
#include "tests/TrendPlaybackStandIn.h"
#include "trend/TrendFile.h"
#include "trend/TrendPlayback.h"
#include "trend/TrendRecording.h"
#include "trend/TrendSignals.h"
#include "trend/TrendState.h"
#include "tests/ScriptedFileDialogs.h"
#include "tests/ScriptedMessages.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace pemtra::test {
namespace {

using platform::MessageIcon;
using platform::ModalResult;

// Used both as the selected drive and in the files' [DRIVE TYPE] section, so the files written
// here match the selection.
constexpr int kCapacityCode = 34;

// A data line of 88 characters (with milliseconds) or 84 (without).
QString DataLine(double value, const QString &time)
{
    QString line;
    // Only channel 1 carries the value; channels 2 to 6 get 0.0. With value fields of 8 characters
    // the six channels take 72, and TM=, a 12-character time and the last semicolon make 88; a
    // time without its milliseconds is 4 shorter, which gives 84.
    for (int k = 1; k <= TrendChannelCount; ++k)
        line += QStringLiteral("S%1=").arg(k) + TrendFileValueField(k == 1 ? value : 0.0) + QLatin1Char(';');
    return line + QStringLiteral("TM=") + time + QLatin1Char(';');
}

QString TimeText(int hours, int minutes, int seconds, int milliseconds)
{
    return QTime(hours, minutes, seconds, milliseconds).toString(QStringLiteral("hh:mm:ss:zzz"));
}

QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives the same empty array as an empty file, so a missing file
    // fails a comparison with recorded bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TrendPlaybackFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriveTableSandbox::BuiltInMonitorTable();
        DriveSelection.CapacityCode = kCapacityCode;
        DriveSelection.SoftwareNumber = 30030;
        QStringList names;
        // The lists have to stand before a header is written or a file played, because channel 1's
        // signal is stored as a position in them.
        ASSERT_TRUE(FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names));
        ASSERT_GE(TrendSignalMap.Count, 6);
        ASSERT_TRUE(dir_.isValid());
        // Puts the recording file into the temporary folder, which is removed when dir_ is
        // destroyed.
        ProgramPaths.TempDir = dir_.path();
        // Element 0 stands for no channel; the six channels start switched on.
        view_.switches = {false, true, true, true, true, true, true};
    }

    // A trend file with channel 1 on list item `item` (0: none) and these data lines.
    QString WriteTrendFile(const QString &name, const QStringList &data, int item = 3,
                           const QDate &modified = QDate(2026, 3, 10))
    {
        // The 0.00 to 200.00 scaling of channel 1 is what turns a stored value into a percentage:
        // 2 is plotted as 1.0 and 60 as 30.0. The item is padded to two characters, so item 3 is
        // written as S1= 3.
        QStringList lines{QStringLiteral("[FILE INFO]"), QStringLiteral("[DRIVE TYPE]"), DriveCodeFromIndex2(kCapacityCode),
                          QStringLiteral("[FLASH NO.]"), QStringLiteral("30030"),
                          QStringLiteral("[TREND RECORDER SIGNALS PEMTRA]"),
                          QStringLiteral("S1=%1;S2= 0;S3= 0;S4= 0;S5= 0;S6= 0;").arg(item, 2),
                          QStringLiteral("[TREND RECORDER MIN SCALING]"),
                          QStringLiteral("V1=0.00;V2=0.00;V3=0.00;V4=0.00;V5=0.00;V6=0.00;"),
                          QStringLiteral("[TREND RECORDER MAX SCALING]"),
                          QStringLiteral("Z1=200.00;Z2=0.00;Z3=0.00;Z4=0.00;Z5=0.00;Z6=0.00;"),
                          QStringLiteral("[TREND RECORDER DATA]")};
        lines += data;
        const QString path = dir_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        for (const QString &line : lines) file.write(line.toLatin1() + "\r\n");
        // Flushed before the time is set, because a later write would put the modification time
        // back to now. Playback takes the day of the first row from this time; the data lines
        // carry only the time of day.
        file.flush();
        file.setFileTime(QDateTime(modified, QTime(12, 0)), QFileDevice::FileModificationTime);
        return path;
    }

    // Plays `path` as a file from disk.
    void Play(const QString &path)
    {
        view_.source = TrendPlaybackSource::FileFromDisk;
        // The answer has to be waiting before the click, which asks for the file at once and runs
        // the whole load before it returns.
        dialogs_.answer(path);
        PlaybackClick(view_);
    }

    // A recording in "PTOSC.TMP" as the sampling loop leaves it, still open.
    void Record(int rows)
    {
        // The selection counts from 1 and the list from 0: item 2 is selection 3, and no signal is
        // item 0 and selection 1.
        TrendSignalSelection[1] = 3;
        view_.recorder.items[1] = 2;
        ASSERT_TRUE(WriteTrendFileHeader(TrendRecordingPath()));
        // The file is left open, so a test that needs it closed calls CloseTrendFile or goes
        // through code that does. With rows at 0 it holds the header only.
        for (int i = 0; i < rows; ++i) AppendTrendSample({double(i), 0, 0, 0, 0, 0});
    }

    static double Day(const QDate &date) { return platform::ChartTimeOf(QDateTime(date, QTime(0, 0))); }
    // Chart times count in days, so a second is 1/86400.
    static double Seconds(double s) { return s / 86400.0; }

    DriveTableSandbox tables_;
    QTemporaryDir dir_;
    platform::ScriptedMessages messages_;
    platform::ScriptedFileDialogs dialogs_;
    TrendPlaybackStandIn view_;
};

// ------------------------------------------------------------------ playback

using TrendPlaybackTest = TrendPlaybackFixture;

TEST_F(TrendPlaybackTest, ARecordingOverMidnightGoesOnToTheNextDay)
{
    const QDate date(2026, 3, 10);
    const QString path = WriteTrendFile(QStringLiteral("midnight.PTO"),
                                        {DataLine(1, TimeText(23, 59, 58, 0)), DataLine(2, TimeText(23, 59, 59, 500)),
                                         DataLine(3, TimeText(0, 0, 0, 200)), DataLine(4, TimeText(0, 0, 2, 0))},
                                        3, date);
    Play(path);
    ASSERT_TRUE(TrendPlaybackMode);
    ASSERT_EQ(view_.chart.pointCount(), 4);
    // The third stamp, 00:00:00.200, is earlier than the second, 23:59:59.500, and is therefore
    // placed on the next day; the fourth follows on that same day. The comparison allows 0.5 ms,
    // less than the step between two stamps can be.
    const double expected[] = {Day(date) + Seconds(86398), Day(date) + Seconds(86399.5),
                               Day(date.addDays(1)) + Seconds(0.2), Day(date.addDays(1)) + Seconds(2)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(view_.RowTime(i), expected[i], Seconds(0.0005)) << i;
    EXPECT_NEAR(TrendPlaybackLastTime, expected[3], Seconds(0.0005));
    // The first span from the first row, kept for HOME.
    EXPECT_DOUBLE_EQ(TrendViewState.SavedAxisMin, view_.RowTime(0));
    EXPECT_DOUBLE_EQ(TrendViewState.SavedAxisMax, view_.RowTime(0) + TrendViewState.Span);
    EXPECT_DOUBLE_EQ(view_.XAxisMinimum(), TrendViewState.SavedAxisMin);
    EXPECT_TRUE(view_.dateTimeLabels);
    // The date in the caption is the file's modification day, month first: 10 March gives
    // 03/10/2026.
    EXPECT_EQ(view_.caption, QStringLiteral("Trend Recorder Tolvane Pemtra Software : midnight.PTO : 03/10/2026"));
    EXPECT_EQ(TrendPlaybackFileName, QStringLiteral("midnight.PTO"));
    // Channel 1 in percent of 0..200; the others have no signal and get no values.
    EXPECT_DOUBLE_EQ(view_.recorder.At(1, 1), 1.0);
    EXPECT_FALSE(view_.recorder.ChartValue(1, 2).has_value());
    EXPECT_EQ(view_.log.back(), QStringLiteral("Trend Recorder: Load playback file, ") + path);
}

TEST_F(TrendPlaybackTest, PlaybackReadsTheLinesTheScanCounted)
{
    // A line like data before the file's first header is no data to the
    // scan, which ends in the data section; playback starts afresh, too.
    const QDate date(2026, 3, 10);
    const QString path = WriteTrendFile(QStringLiteral("stray.PTO"),
                                        {DataLine(40, TimeText(10, 0, 0, 0)), DataLine(60, TimeText(10, 0, 1, 0))});
    // The stray line has a value and an earlier time of its own, so reading it would show: the
    // count would be 3 and the first row would lie at 05:00 instead of 10:00.
    const QByteArray bytes = DataLine(180, TimeText(5, 0, 0, 0)).toLatin1() + "\r\n" + FileBytes(path);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
        file.flush();
        file.setFileTime(QDateTime(date, QTime(12, 0)), QFileDevice::FileModificationTime);
    }
    Play(path);
    EXPECT_EQ(TrendPlaybackRows, 2);
    ASSERT_EQ(view_.chart.pointCount(), 2);
    EXPECT_NEAR(view_.RowTime(0), Day(date) + Seconds(36000), Seconds(0.0005));
    EXPECT_NEAR(view_.RowTime(1), Day(date) + Seconds(36001), Seconds(0.0005));
    // The second row's 60 in percent of 0..200.
    EXPECT_DOUBLE_EQ(view_.recorder.At(1, 1), 30.0);
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(TrendPlaybackTest, ATimeThatIsNoTimeOfDayLoadsNothing)
{
    // The scan still counts both lines; playback meets hour 25, keeps not even the good first row
    // and ends without a message, with the playback control enabled again.
    Play(WriteTrendFile(QStringLiteral("bad time.PTO"),
                        {DataLine(1, TimeText(10, 0, 0, 0)), DataLine(2, QStringLiteral("25:00:00:000"))}));
    EXPECT_EQ(TrendPlaybackRows, 2);
    EXPECT_EQ(view_.chart.pointCount(), 0);
    EXPECT_TRUE(view_.Enabled(TrendControl::PlayBack1));
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(TrendPlaybackTest, RowsWithoutMillisecondsLie86point4msApart)
{
    QStringList data;
    // The stamps run through the minutes and start again at 10:00 after 60 rows, so a playback
    // that used them would be far off. Only the first stamp counts; each further row lies 0.0864 s
    // on, a millionth of a day, and 100 steps make 8.64 s.
    for (int i = 0; i < 101; ++i) data << DataLine(i, QStringLiteral("10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0')));
    const QDate date(2026, 5, 4);
    Play(WriteTrendFile(QStringLiteral("plain.PTO"), data, 3, date));
    ASSERT_EQ(view_.chart.pointCount(), 101);
    EXPECT_NEAR(view_.RowTime(0), Day(date) + Seconds(36000), Seconds(0.0005));
    // Row 101 at 10:00:08.640 whatever its own time stamp says.
    EXPECT_NEAR(view_.RowTime(100), Day(date) + Seconds(36008.64), Seconds(0.0005));
    EXPECT_NEAR(TrendPlaybackLastTime, view_.RowTime(100), 1e-12);
}

TEST_F(TrendPlaybackTest, SixtyThousandLinesPlayTheirFirstFiftyThousand)
{
    QStringList data;
    data.reserve(60000);
    // Ten rows a second. After 36,000 lines the stamps begin again at 08:00:00, which playback has
    // to take as the next day, because the chart accepts no row earlier than the last.
    for (int i = 0; i < 60000; ++i) data << DataLine(i % 200, TimeText(8, (i / 600) % 60, (i / 10) % 60, (i % 10) * 100));
    Play(WriteTrendFile(QStringLiteral("long.PTO"), data));
    // The count itself is capped, so the bar's range and the per cent steps are worked out over
    // 50,000 rows and not over the 60,000 in the file.
    EXPECT_EQ(TrendPlaybackRows, 50000);
    EXPECT_EQ(view_.chart.pointCount(), 50000);
    EXPECT_EQ(view_.barRange, std::make_pair(1, 50000));
    EXPECT_NEAR(TrendPlaybackLastTime, view_.RowTime(49999), 1e-12);
    // The bar moves once per whole per cent, up to 100.
    ASSERT_FALSE(view_.percents.empty());
    for (size_t i = 1; i < view_.percents.size(); ++i) EXPECT_GT(view_.percents[i], view_.percents[i - 1]);
    EXPECT_EQ(view_.percents.back(), 100);
    EXPECT_FALSE(view_.recorder.drawingSuspended);
}

TEST_F(TrendPlaybackTest, AbortLeavesAnEmptyChartAndTheControlsBack)
{
    QStringList data;
    for (int i = 0; i < 1000; ++i) data << DataLine(i, TimeText(9, 0, i / 100, (i % 100) * 10));
    // The first report of 40 or more sets LoadCancelled. With 1000 rows one per cent is 10 rows,
    // and a last report of at most 41 shows that the load ends almost at once.
    view_.abortAtPercent = 40;
    Play(WriteTrendFile(QStringLiteral("abort.PTO"), data));
    EXPECT_EQ(view_.chart.pointCount(), 0);
    // Both the chart model and the recorder's values must be empty; the rows loaded before the
    // abort are not kept.
    EXPECT_EQ(view_.recorder.chart.size(), 0u);
    EXPECT_LE(view_.percents.back(), 41);
    EXPECT_FALSE(view_.loadingShown);
    EXPECT_FALSE(view_.recorder.drawingSuspended);
    for (TrendControl c : {TrendControl::PlayBack1, TrendControl::Print1, TrendControl::PLAYBACKBAR,
                           TrendControl::SampleBox, TrendControl::Recording1})
        EXPECT_TRUE(view_.Enabled(c)) << int(c);
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(TrendPlaybackTest, ASignalPositionTheListsLackPlaysAsNoSignal)
{
    // An item number equal to Count lies just beyond the lists, as in a file recorded with other
    // software.
    const QString path = WriteTrendFile(QStringLiteral("other software.PTO"),
                                        {DataLine(5, TimeText(1, 0, 0, 0)), DataLine(6, TimeText(1, 0, 0, 100))},
                                        TrendSignalMap.Count);
    Play(path);
    EXPECT_EQ(view_.recorder.items[1], 0);
    EXPECT_EQ(TrendSignalSelection[1], 1);
    EXPECT_FALSE(view_.recorder.channelShown[1]);
    EXPECT_EQ(view_.recorder.channelTitle[1], QStringLiteral("-"));
    EXPECT_FALSE(view_.switches[1]);
    // With no channel left to show, nothing is loaded and nothing is said.
    EXPECT_EQ(view_.chart.pointCount(), 0);
    EXPECT_TRUE(messages_.shown().empty());

    // An item of the lists plays with its signal's name as the legend title.
    Play(WriteTrendFile(QStringLiteral("this software.PTO"), {DataLine(5, TimeText(1, 0, 0, 0))}, 2));
    EXPECT_EQ(view_.recorder.items[1], 2);
    EXPECT_TRUE(view_.recorder.channelShown[1]);
    // Item 2 is looked up at Positions[3], one higher, as in TrendSignalSelection.
    EXPECT_EQ(view_.recorder.channelTitle[1], MonitorTable[TrendSignalMap.Positions[3]].Name);
    EXPECT_TRUE(view_.switches[1]);
    EXPECT_EQ(view_.chart.pointCount(), 1);
}

TEST_F(TrendPlaybackTest, TheTransportStaysWithinTheRecording)
{
    QStringList data;
    for (int i = 0; i < 100; ++i) data << DataLine(i, TimeText(12, 0, i / 10, (i % 10) * 100));  // 9.9 s
    Play(WriteTrendFile(QStringLiteral("transport.PTO"), data));
    const double start = view_.XAxisMinimum();

    // At the start neither step back moves the axis, so nothing before the first row comes into
    // view.
    FASTREVERSE(view_);
    REVNORMAL(view_);
    EXPECT_DOUBLE_EQ(view_.XAxisMinimum(), start);

    FASTFORWARD(view_);
    FWDNORMAL(view_);
    // A fast step is 1.0 s and a normal one 0.1 s, so the two together give 1.1; the normal step
    // back then takes 0.1 off again.
    EXPECT_NEAR(view_.XAxisMinimum(), start + Seconds(1.1), Seconds(1e-6));
    REVNORMAL(view_);
    EXPECT_NEAR(view_.XAxisMinimum(), start + Seconds(1.0), Seconds(1e-6));

    // Forward goes on only while the axis has not passed the last row.
    for (int i = 0; i < 30; ++i) FASTFORWARD(view_);
    // Thirty fast steps are far more than the 9.9 s need. The last one allowed starts with the
    // axis not yet past the last row, so it overshoots by no more than its own 1.0 s, and after it
    // a normal step moves nothing either.
    EXPECT_GT(view_.XAxisMaximum(), TrendPlaybackLastTime);
    EXPECT_LT(view_.XAxisMaximum(), TrendPlaybackLastTime + Seconds(1.0 + 1e-6));
    const double end = view_.XAxisMinimum();
    FWDNORMAL(view_);
    EXPECT_DOUBLE_EQ(view_.XAxisMinimum(), end);

    HOME(view_);
    EXPECT_DOUBLE_EQ(view_.XAxisMinimum(), TrendViewState.SavedAxisMin);

    // The slide bar at row p shows p / rows of the recording's length on.
    PLAYBACKBARChange(view_, 50);
    EXPECT_EQ(view_.readout, 50);
    // Row 50 of 100 puts the left edge half of the 9.9 s on, 4.95 s after the start, and the span
    // is kept.
    EXPECT_NEAR(view_.XAxisMinimum(), start + (TrendPlaybackLastTime - start) / 2, 1e-12);
    EXPECT_NEAR(view_.XAxisMaximum() - view_.XAxisMinimum(), TrendViewState.Span, 1e-9);

    // Outside playback the transport does nothing.
    TrendPlaybackMode = false;
    // The axis has to stay where the slide bar left it.
    FASTFORWARD(view_);
    HOME(view_);
    EXPECT_NEAR(view_.XAxisMinimum(), start + (TrendPlaybackLastTime - start) / 2, 1e-12);
}

TEST_F(TrendPlaybackTest, AutomaticPlaybackStopsByItself)
{
    QStringList data;
    for (int i = 0; i < 40; ++i) data << DataLine(i, TimeText(12, 0, i / 10, (i % 10) * 100));  // 3.9 s
    Play(WriteTrendFile(QStringLiteral("auto.PTO"), data));
    // Collected in one check because both ways automatic playback ends here have to give all of
    // these controls back.
    const auto transportEnabled = [this] {
        for (TrendControl c : {TrendControl::FastReverse1, TrendControl::Reverse1, TrendControl::Forward1,
                               TrendControl::FastForward1, TrendControl::HOMEStartPoint1,
                               TrendControl::AutomaticPlayback1, TrendControl::PLAYBACKBAR})
            if (!view_.Enabled(c)) return false;
        return true;
    };

    view_.speed = 20;
    AUTOMATIC(view_);
    EXPECT_TRUE(TrendAutoPlayback);
    EXPECT_EQ(view_.timerInterval, 25);
    EXPECT_TRUE(view_.Enabled(TrendControl::Speedbar));
    EXPECT_TRUE(view_.Enabled(TrendControl::HOMEStartPoint1));
    EXPECT_FALSE(view_.Enabled(TrendControl::Forward1));
    EXPECT_FALSE(view_.recorder.channelControls[1]);

    // 0.1 s a tick until the axis has passed the last row.
    int ticks = 0;
    // The limit of 100 ticks ends the test when playback does not stop by itself.
    while (TrendAutoPlayback && ticks < 100) {
        Timer1Timer(view_);
        ++ticks;
    }
    EXPECT_FALSE(TrendAutoPlayback);
    EXPECT_GT(ticks, 5);
    EXPECT_LT(ticks, 20);
    EXPECT_TRUE(transportEnabled());
    EXPECT_TRUE(view_.recorder.channelControls[1]);
    EXPECT_FALSE(view_.Enabled(TrendControl::Speedbar));
    EXPECT_TRUE(messages_.shown().empty());

    // With every on/off box cleared it stops with the warning.
    HOME(view_);
    AUTOMATIC(view_);
    // Cleared after AUTOMATIC, so the tick itself has to notice it. HOME came first because the
    // axis was past the last row, where playback would end without this warning.
    view_.switches = {};
    Timer1Timer(view_);
    EXPECT_FALSE(TrendAutoPlayback);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().icon, MessageIcon::Warning);
    EXPECT_EQ(messages_.last().text, QStringLiteral("NO PLAYBACK SIGNALS SELECTED!"));
    // The clock uses the same timer, so ending playback leaves it running and only sets its
    // interval back.
    EXPECT_TRUE(view_.timerRunning);
    EXPECT_EQ(view_.timerInterval, TrendClockIntervalMs);
    EXPECT_TRUE(transportEnabled());
}

TEST_F(TrendPlaybackTest, PlayingTheLastRecordingWhileRecordingClosesIt)
{
    Record(20);
    // Record leaves the file open, which together with this flag is the state of a recording still
    // going on; playback has to close the file and end the recording before it plays the 20 rows.
    TrendRecordingOn = true;
    view_.source = TrendPlaybackSource::LastRecording;
    PlaybackClick(view_);
    EXPECT_FALSE(TrendRecordingOn);
    EXPECT_FALSE(TrendRecordFileOpen);
    EXPECT_TRUE(TrendPlaybackMode);
    EXPECT_EQ(TrendPlaybackRows, 20);
    EXPECT_EQ(view_.chart.pointCount(), 20);
    EXPECT_TRUE(view_.caption.startsWith(QStringLiteral("Trend Recorder Tolvane Pemtra Software : PTOSC.TMP : ")));
    EXPECT_EQ(view_.log.back(), QStringLiteral("Trend Recorder: Load temporary playback file"));
    EXPECT_TRUE(view_.Enabled(TrendControl::Recording1));
    EXPECT_FALSE(view_.Enabled(TrendControl::Recording_Off1));
    EXPECT_TRUE(view_.Enabled(TrendControl::SaveRecord1));
    EXPECT_EQ(view_.recorder.trenderTabShown, 1);
}

TEST_F(TrendPlaybackTest, SourcesThatGiveNothingToPlay)
{
    struct Case {
        const char *name;
        TrendPlaybackSource source;
        bool recordingWithoutRows;  // "PTOSC.TMP" holds a header only
        bool fileChosen;            // a file from disk without data lines
        const char *message;        // information box, nullptr: none
    };
    const Case cases[] = {
        {"choice cancelled", TrendPlaybackSource::Cancelled, false, false, nullptr},
        {"no last recording", TrendPlaybackSource::LastRecording, false, false, "Data File does not exist"},
        {"last recording empty", TrendPlaybackSource::LastRecording, true, false, "File contains no data!"},
        {"file dialog cancelled", TrendPlaybackSource::FileFromDisk, false, false, nullptr},
        {"file without data", TrendPlaybackSource::FileFromDisk, false, true, "File contains no data!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a recording, so one left by the case before cannot be played.
        QFile::remove(TrendRecordingPath());
        if (c.recordingWithoutRows) {
            Record(0);
            CloseTrendFile();
        }
        if (c.fileChosen) dialogs_.answer(WriteTrendFile(QStringLiteral("empty.PTO"), {}));
        view_.source = c.source;
        // Emptied, so that a control reported as enabled below was enabled by this click.
        view_.enabledControls.clear();
        messages_.clear();
        TrendPlaybackMode = false;
        PlaybackClick(view_);
        EXPECT_FALSE(TrendPlaybackMode);
        EXPECT_FALSE(view_.loadingShown);
        EXPECT_TRUE(view_.Enabled(TrendControl::PlayBack1));
        EXPECT_TRUE(view_.Enabled(TrendControl::Print1));
        if (c.message) {
            ASSERT_EQ(messages_.shown().size(), 1u);
            EXPECT_EQ(messages_.last().icon, MessageIcon::Information);
            EXPECT_EQ(messages_.last().text, QLatin1String(c.message));
        } else {
            EXPECT_TRUE(messages_.shown().empty());
        }
    }
    ASSERT_FALSE(dialogs_.shown().empty());
    EXPECT_EQ(dialogs_.last().title, QStringLiteral("Open Pemtra Trend Recorder Files"));
    EXPECT_EQ(dialogs_.last().fileName, QStringLiteral("*.PTO"));
}

TEST_F(TrendPlaybackTest, TheTimersShowStatusAndBlinkTheLamps)
{
    struct Case {
        bool online, sampling, demo;
        const char *panel1, *panel2;
    };
    const Case cases[] = {
        {false, false, true, "OFFLINE", " STATUS: DEMO RUNNING"},
        {true, true, false, "ONLINE", " STATUS: ACTIVE"},
        {true, false, false, "ONLINE", " STATUS: OFF (Click start button to activate trend-recorder real-time)"},
        {false, true, false, "OFFLINE", " STATUS: OFF"},
    };
    // The link counts before sampling: offline with TrendRecording set still shows OFF, and the
    // hint about the start button appears only online.
    for (const Case &c : cases) {
        LinkState.Online = c.online;
        PollingState.TrendRecording = c.sampling;
        view_.demoRunning = c.demo;
        Timer2Timer(view_);
        EXPECT_EQ(view_.status.first, QLatin1String(c.panel1));
        EXPECT_EQ(view_.status.second, QLatin1String(c.panel2));
    }

    // The recording lamp blinks while recording; the armed trigger blinks its
    // lamp and its channel's swatch outline.
    TrendRecordingOn = true;
    TriggerSettings.Armed = true;
    TriggerSettings.Channel = 2;
    view_.chartMode = TrendChartMode::ZoomBox;
    std::vector<bool> recordLamp, triggerLamp, outline;
    // Lamps and outline share one phase and change with each tick. Only the trigger's channel 2
    // takes part; channel 1's outline stays solid throughout.
    for (int i = 0; i < 4; ++i) {
        Timer1Timer(view_);
        recordLamp.push_back(view_.recordLamp);
        triggerLamp.push_back(view_.triggerLamp);
        outline.push_back(view_.outlines[2]);
        EXPECT_TRUE(view_.outlines[1]);
    }
    EXPECT_EQ(recordLamp, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(triggerLamp, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(outline, (std::vector<bool>{false, true, false, true}));
    EXPECT_EQ(view_.chartHint, QStringLiteral("ZOOM MODE: Hold right mouse button down to draw zoom box"));
    TrendRecordingOn = false;
    TriggerSettings.Armed = false;
    // This tick would be an off phase again. The lamps go dark, but the outline has to end solid,
    // or channel 2's swatch would stay in whatever state the blinking left it.
    Timer1Timer(view_);
    EXPECT_FALSE(view_.recordLamp);
    EXPECT_FALSE(view_.triggerLamp);
    EXPECT_TRUE(view_.outlines[2]);
}

// ------------------------------------------------------- recording and saving

using TrendRecordingTest = TrendPlaybackFixture;

TEST_F(TrendRecordingTest, RecordingIsRefusedInPlaybackOnlyModeAndWithoutSignals)
{
    AppState.TrendOffline = true;
    view_.recorder.items[1] = 2;
    RecordingClick(view_);
    AppState.TrendOffline = false;
    // Element 0 is no channel; item 0 on all six means that no signal is chosen.
    view_.recorder.items = {-1, 0, 0, 0, 0, 0, 0};
    RecordingClick(view_);
    ASSERT_EQ(messages_.shown().size(), 2u);
    EXPECT_EQ(messages_.shown()[0].text, QStringLiteral("Option not active, playback mode only!"));
    EXPECT_EQ(messages_.shown()[1].text,
              QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
    EXPECT_FALSE(TrendRecordingOn);
    // A refused click must not create the file, or an empty recording would take the place of the
    // last one.
    EXPECT_FALSE(QFileInfo::exists(TrendRecordingPath()));
}

TEST_F(TrendRecordingTest, AnUnsavedRecordingIsOfferedForSavingFirst)
{
    const QString target = dir_.filePath(QStringLiteral("kept.PTO"));
    // No: the previous recording is overwritten without a save.
    Record(5);
    messages_.answer(ModalResult::No);
    RecordingClick(view_);
    EXPECT_TRUE(TrendRecordingOn);
    EXPECT_TRUE(TrendRecordFileOpen);
    EXPECT_FALSE(TrendRecordUnsaved);
    EXPECT_TRUE(dialogs_.shown().empty());
    EXPECT_FALSE(view_.Enabled(TrendControl::Recording1));
    EXPECT_TRUE(view_.Enabled(TrendControl::Recording_Off1));
    // Only data lines contain TM=, so its absence shows that the five old rows are gone and the
    // new file holds just the header.
    EXPECT_FALSE(FileBytes(TrendRecordingPath()).contains("TM="));

    // Cancel: recording stays off and the controls come back.
    Turn_record_off(view_);
    Record(5);
    // Read before the clicks that follow, so the saved copy can be compared with it byte for byte
    // after the recording itself has been overwritten.
    const QByteArray recorded = FileBytes(TrendRecordingPath());
    messages_.answer(ModalResult::Cancel);
    RecordingClick(view_);
    EXPECT_FALSE(TrendRecordingOn);
    EXPECT_TRUE(TrendRecordUnsaved);
    for (TrendControl c : {TrendControl::Recording1, TrendControl::PlayBack1, TrendControl::SignalLists,
                           TrendControl::SaveRecord1, TrendControl::CopytoClipboard1})
        EXPECT_TRUE(view_.Enabled(c)) << int(c);
    EXPECT_FALSE(view_.Enabled(TrendControl::Recording_Off1));

    // Yes: saved first, then a new recording starts.
    messages_.answer(ModalResult::Yes);
    dialogs_.answer(target);
    RecordingClick(view_);
    // Saving has to come before the new header is written, because both use the same recording
    // file.
    EXPECT_EQ(FileBytes(target), recorded);
    EXPECT_TRUE(TrendRecordingOn);
    EXPECT_FALSE(TrendRecordUnsaved);
    EXPECT_FALSE(FileBytes(TrendRecordingPath()).contains("TM="));
    ASSERT_EQ(messages_.shown().size(), 3u);
    EXPECT_EQ(messages_.last().text, QStringLiteral("Save previous recording?"));
    EXPECT_EQ(messages_.last().buttons, platform::ButtonYes | platform::ButtonNo | platform::ButtonCancel);
    Turn_record_off(view_);
    EXPECT_FALSE(TrendRecordFileOpen);
    EXPECT_FALSE(TrendRecordingOn);
}

TEST_F(TrendRecordingTest, TheSavedFileAlwaysHasTheTrendExtension)
{
    struct Case {
        const char *chosen;
        const char *saved;
        bool warned;
    };
    const Case cases[] = {
        {"notes.txt", "notes.PTO", true},
        {"plain", "plain.PTO", false},
        {"lower.pto", "lower.PTO", true},
        {"right.PTO", "right.PTO", false},
    };
    Record(3);
    CloseTrendFile();
    const QByteArray recorded = FileBytes(TrendRecordingPath());
    // The check of the extension minds case: lower.pto is renamed with a warning like notes.txt,
    // while a name without an extension gets .PTO silently.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        messages_.clear();
        // Set again each time, because a successful save clears it.
        TrendRecordUnsaved = true;
        dialogs_.answer(dir_.filePath(QLatin1String(c.chosen)));
        SaveScopeFile1();
        EXPECT_EQ(FileBytes(dir_.filePath(QLatin1String(c.saved))), recorded);
        EXPECT_FALSE(TrendRecordUnsaved);
        EXPECT_EQ(messages_.shown().size(), c.warned ? 1u : 0u);
        if (c.warned) {
            EXPECT_TRUE(messages_.last().text.startsWith(QStringLiteral("The Extension specified does not match")));
        }
    }
    // The recording stays the last recording.
    EXPECT_EQ(FileBytes(TrendRecordingPath()), recorded);
    EXPECT_EQ(dialogs_.last().title, QStringLiteral("Save File"));
    EXPECT_EQ(dialogs_.last().mode, platform::FileDialogMode::Save);
}

TEST_F(TrendRecordingTest, TheProposedNameComesFromTheProject)
{
    const std::pair<QString, QString> projects[] = {
        {QString(), QStringLiteral("Pemtra PROJECT.PTO")},
        {QStringLiteral("Plant 3/North: pumps"), QStringLiteral("Plant 3_North_ pumps")},
    };
    // No answer is queued, so the dialog counts as cancelled and only its proposal is looked at.
    // The slash and the colon become underscores, so Plant 3/North: pumps is proposed as Plant
    // 3_North_ pumps.
    for (const auto &[name, proposed] : projects) {
        ProjectInfo.ProjectName = name;
        SaveScopeFile1();
        EXPECT_EQ(dialogs_.last().fileName, proposed);
    }
    // The project name from the loop is still set, so this also shows that the path of the project
    // file takes precedence over it.
    ProgramPaths.ProjectFile = QStringLiteral("/projects/Station A.PTProj");
    SaveScopeFile1();
    EXPECT_EQ(dialogs_.last().fileName, ProgramPaths.ProjectFile);
    // A cancelled dialog counts as saved.
    TrendRecordUnsaved = true;
    SaveScopeFile1();
    EXPECT_FALSE(TrendRecordUnsaved);
}

TEST_F(TrendRecordingTest, DecliningToReplaceKeepsTheRecordingUnsaved)
{
    const QString target = dir_.filePath(QStringLiteral("existing.PTO"));
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("older recording\r\n");
    old.close();
    Record(4);

    // Answers are used in the order given, so the one for saving has to be queued before the one
    // for replacing.
    messages_.answer(ModalResult::Yes);  // "Save recording?"
    messages_.answer(ModalResult::No);   // replace?
    dialogs_.answer(target);
    SaveRecordClick(view_);
    EXPECT_FALSE(TrendRecordFileOpen);
    // Declining differs from cancelling the dialog: the recording stays marked as unsaved, so the
    // next Save offers it again.
    EXPECT_TRUE(TrendRecordUnsaved);
    EXPECT_EQ(FileBytes(target), QByteArray("older recording\r\n"));
    ASSERT_EQ(messages_.shown().size(), 2u);
    EXPECT_EQ(messages_.last().icon, MessageIcon::Warning);
    EXPECT_EQ(messages_.last().text, target + QStringLiteral(" already exists!\rDo you want to replace it?"));

    // So Save asks again, and Yes to replacing puts the recording there.
    messages_.answer(ModalResult::Yes);
    messages_.answer(ModalResult::Yes);
    dialogs_.answer(target);
    SaveRecordClick(view_);
    EXPECT_FALSE(TrendRecordUnsaved);
    EXPECT_EQ(FileBytes(target), FileBytes(TrendRecordingPath()));
    // Two boxes came in the first round, so index 2 is the first box of the second round.
    EXPECT_EQ(messages_.shown()[2].text, QStringLiteral("Save recording?"));

    SaveRecordClick(view_);
    EXPECT_EQ(messages_.last().icon, MessageIcon::Information);
    EXPECT_EQ(messages_.last().text, QStringLiteral("No recording to save!"));
}

TEST_F(TrendRecordingTest, AFailedSaveLeavesBothFiles)
{
    // A target that is no regular file cannot be replaced.
    const QString target = dir_.filePath(QStringLiteral("folder.PTO"));
    // A folder with something in it: a file cannot be put in its place even after Yes to
    // replacing.
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QStringLiteral("folder.PTO/inside")));
    Record(4);
    CloseTrendFile();
    const QByteArray recorded = FileBytes(TrendRecordingPath());
    messages_.answer(ModalResult::Yes);
    dialogs_.answer(target);
    SaveScopeFile1();
    EXPECT_EQ(messages_.last().icon, MessageIcon::Warning);
    EXPECT_EQ(messages_.last().text, QStringLiteral("Error saving Trend Recorder file!"));
    EXPECT_TRUE(TrendRecordUnsaved);
    EXPECT_EQ(FileBytes(TrendRecordingPath()), recorded);
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/inside")).isDir());
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(TrendRecordingTest, TheSampleBoxSetsTheRecordingRate)
{
    TrendSampleRate = 250;
    // Entry 5 takes the custom rate from TrendSampleRate and is the one entry that enables its
    // field; going back to 2 has to disable it again. After entry 7 the rate is 10, as it was
    // before.
    const std::pair<int, int> entries[] = {{0, 1}, {1, 5}, {2, 10}, {3, 15}, {4, 20}, {5, 250}, {2, 10}, {7, 10}};
    for (const auto &[entry, rate] : entries) {
        SampleboxChange(view_, entry);
        EXPECT_EQ(RecordDecimation, rate) << entry;
        EXPECT_EQ(view_.Enabled(TrendControl::CustRate), entry == 5) << entry;
    }
    // A custom rate of 0 would never record a row.
    TrendSampleRate = 0;
    SampleboxChange(view_, 5);
    // The 0 is raised to 1, which records every row.
    EXPECT_EQ(RecordDecimation, 1);
}

} // namespace
} // namespace pemtra::test
