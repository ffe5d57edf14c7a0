// The trend recorder's sampling loop against the drive emulator over Modbus
// RTU and Modbus/TCP: the start-up reads, one channel a pass, the level
// trigger, gaps, recording every n-th row, the bounded chart, the keypad's
// turns, the keep-alive and the ways a run ends.

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/UnitTexts.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/KeypadLineStandIn.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/TrendViewStandIn.h"
#include "trend/TrendFile.h"
#include "trend/TrendLoop.h"
#include "trend/TrendSignals.h"
#include "trend/TrendState.h"
#include "tests/ScriptedMessages.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

using Row = std::array<double, TrendChannelCount>;

constexpr int kComPort = 8;
constexpr uint16_t kFrequency = 0x0041;  // Output Frequency, 0.01 Hz, type 4
constexpr uint16_t kVoltage = 0x0025;    // Output Voltage, 0.1 V, type 6
constexpr uint16_t kCurrent = 0x0026;    // Output Current, 0.1 A
// LoopReadsIn takes this sequence off the front of the request log, so a change in the order of
// Start's reads has to be made here too.
const std::vector<uint16_t> kStartReads{0x0303, 0x0602, 0x0601, 0x0304, 0x0508, 0x05D0};
const QString kCommFailed = QStringLiteral("Communication failed, Trend recorder stopped!, Press Start to Retry.");

// The rows the loop hands over for recording.
struct RowsSeen : TrendRowSink {
    void AppendRow(const Row &values) override { rows.push_back(values); }
    std::vector<Row> rows;
};

// The keypad: each cycle reads the status word; it can be shown by the loop.
class TrendKeypad : public KeypadLineStandIn {
public:
    void RunKeypadCycle() override
    {
        BeginCycle();
        ++cycles;
        uint16_t word = 0;
        // This read puts StatusRegister in the emulator's log, and the tests take such an entry as
        // the mark of one keypad turn.
        ReadDriveStatus(word);
    }
    void ShowKeypadOver(QObject *) override
    {
        // Counted before Open starts the timer, so that none of the keypad's own reads can be in
        // the number; without an emulator the count stays empty.
        if (emulator) requestsAtShow = emulator->requests().size();
        Open();
    }
    void Open()
    {
        // The flag goes up before the timer runs, so the loop already sees an active keypad when
        // the first cycle falls due 20 ms later.
        PollingState.KeypadActive = true;
        timer.start(20);
    }
    int cycles = 0;
    // How many requests the drive had seen when the keypad was shown.
    const DriveEmulator *emulator = nullptr;
    std::optional<size_t> requestsAtShow;
};

// Drives loop_ against the emulator and is itself the view's script: the view calls RowAdded and
// RowDrawn while Start is still running, which lets a test act in the middle of a run and lets
// RunRows end it after a set number of rows.
class TrendLoopLink : public ::testing::TestWithParam<LinkMedium>, public TrendRunScript {
protected:
    void SetUp() override
    {
        view_.script = this;
        MapComPortsAway();
        DriveTableSandbox::BuiltInMonitorTable();
        // Select finds a signal's item by its position in names_, so the list has to be filled
        // here. If it cannot be, the fatal assertion ends SetUp and the test body does not run.
        ASSERT_TRUE(FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names_));

        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        // Raw words as the drive holds them, scaled by the code under test: 600 at 0x0303 becomes
        // 60.0, 4600 at 0x0304 becomes 460.0, 1234 at 0x05D0 becomes 12.34, and 4523 at the output
        // frequency becomes 45.23.
        const std::pair<uint16_t, uint16_t> words[] = {
            {0x0303, 600}, {0x0602, 11000}, {0x0601, 1},    {0x0304, 4600},  {0x0508, 33},
            {0x05D0, 1234}, {kFrequency, 4523}, {kVoltage, 2345}, {kCurrent, 100}, {0x0181, 0}, {0x0720, 0}};
        for (const auto &[reg, value] : words) emulator_->setRegister(reg, value);
        scripted_ = &emulator_->addBehaviour<ScriptedReads>();
        keypad_.emulator = emulator_.get();
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
        // A fatal assertion inside ConnectDriveLink only returns from that function, so SetUp has
        // to ask for it before it goes on.
        if (HasFatalFailure()) return;
        emulator_->clearRequests();
        view_.realValues = true;
    }

    void TearDown() override
    {
        keypad_.timer.stop();
        DisconnectDriveLink();
    }

    bool tcp() const { return GetParam() == LinkMedium::Tcp; }

    // The lists' items of six signals by name ("" is "No Signal Selected").
    void Select(std::array<const char *, TrendChannelCount> signalNames)
    {
        for (int k = 1; k <= TrendChannelCount; ++k) {
            const char *name = signalNames[static_cast<size_t>(k - 1)];
            // indexOf returns -1 for a name the lists do not hold, so the text must match the list
            // entry exactly. The array counts from 0 and the channels from 1, hence the k - 1
            // above.
            view_.items[static_cast<size_t>(k)] =
                static_cast<int>(names_.indexOf(QString::fromLatin1(*name ? name : "No Signal Selected")));
        }
    }

    // Starts a run that is stopped after `rows` complete rows.
    // `during` acts after each added row.
    PollingStart RunRows(int rows, TrendRunScript *during = nullptr)
    {
        // Start blocks until the run is over, so the limit and the script are set before it and
        // take effect through RowAdded and RowDrawn. The limit is compared with view_.rowsDrawn,
        // which this method does not reset; a test with several runs sets it to 0 before each.
        stopAfterRows_ = rows;
        during_ = during;
        deadline_.start();
        const PollingStart start = loop_.Start();
        deadline_.stop();
        during_ = nullptr;
        stopAfterRows_ = std::numeric_limits<int>::max();
        return start;
    }
    // A run that only ends by itself (or at the deadline).
    PollingStart RunToItsEnd(TrendRunScript *during) { return RunRows(std::numeric_limits<int>::max(), during); }

    void RowAdded(int row) override
    {
        if (during_) during_->RowAdded(row);
    }
    void RowDrawn() override
    {
        // Stop is asked for once a row has been finished, so a run started by RunRows ends on a
        // whole row. Outside a run nothing is stopped.
        if (PollingState.TrendRecording && view_.rowsDrawn >= stopAfterRows_) loop_.Stop();
    }

    std::vector<EmulatorRequest> Sent() const { return RequestsOnce(emulator_->requests()); }
    // `every`: each request as the drive saw it, for runs in which nothing
    // fails and one register may well be read several times in a row.
    std::vector<uint16_t> Reads(bool every = false) const
    {
        return ReadRegisters(every ? emulator_->requests() : Sent());
    }
    size_t ReadsOf(uint16_t reg) const
    {
        // Counts every single request, because the trigger reads one register in pass after pass
        // and each of those reads has to show.
        const std::vector<uint16_t> reads = Reads(true);
        return static_cast<size_t>(std::count(reads.begin(), reads.end(), reg));
    }
    // Every read of the run, after the start-up reads.
    std::vector<uint16_t> LoopReads() const { return LoopReadsIn(emulator_->requests()); }
    // The reads of `requests` after Start's own.
    static std::vector<uint16_t> LoopReadsIn(const std::vector<EmulatorRequest> &requests)
    {
        std::vector<uint16_t> reads = ReadRegisters(requests);
        // The prefix goes only when all six start-up reads are there in order; a shorter or
        // different log is returned unchanged, so a run that failed at the start loses no reads
        // here.
        if (reads.size() >= kStartReads.size() &&
            std::equal(kStartReads.begin(), kStartReads.end(), reads.begin()))
            reads.erase(reads.begin(), reads.begin() + static_cast<std::ptrdiff_t>(kStartReads.size()));
        return reads;
    }
    std::optional<platform::MessageBoxRequest> LastBox() const { return LastStandardBox(messages_); }

    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    platform::ScriptedMessages messages_;
    std::unique_ptr<DriveEmulator> emulator_;
    ScriptedReads *scripted_ = nullptr;
    QStringList names_;
    TrendViewStandIn view_;
    RowsSeen sink_;
    TrendKeypad keypad_;
    TrendLoop loop_{view_, &sink_};
    // A test that goes wrong still ends its loop.
    RunDeadline<TrendLoop> deadline_{loop_};
    int stopAfterRows_ = std::numeric_limits<int>::max();
    TrendRunScript *during_ = nullptr;
};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    // GoogleTest accepts only letters, digits and underscores in a parameter's name; the result
    // ends the test's name, as in .../Rtu.
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, TrendLoopLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp), MediumName);

// Channels 1, 3 and 6 have signals, so a row costs three reads and the unused channels none: six
// start-up reads and two rows make twelve in the log.
TEST_P(TrendLoopLink, StartReadsTheFullScalesThenOneChannelAPass)
{
    Select({"Output Frequency", "", "Output Voltage", "", "", "System Set-point"});
    scripted_->script(kFrequency, {4523, 3000});
    bool recordingInRun = true;
    OnRowAdded during([&](int) { recordingInRun = recordingInRun && PollingState.TrendRecording; });

    EXPECT_EQ(RunRows(2, &during), PollingStart::Ran);

    EXPECT_FALSE(deadline_.hit);
    EXPECT_TRUE(recordingInRun);
    const std::vector<uint16_t> row{kFrequency, kVoltage, 0x0720};
    std::vector<uint16_t> expected = kStartReads;
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(Reads(), expected);
    for (size_t slot = 1; slot <= 6; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_FLOAT_EQ(MonitorFullScale.SlotMaxFrequency[slot], 60.0f);
        EXPECT_FLOAT_EQ(MonitorFullScale.SlotFeedbackMax[slot], 100.0f);
        EXPECT_EQ(MonitorFullScale.SlotUnitText[slot], SystemUnitsText(1).left(5));
        EXPECT_FLOAT_EQ(MonitorFullScale.SlotMaxVoltage[slot], 460.0f);
        EXPECT_FLOAT_EQ(MonitorFullScale.Slot05D0[slot], 12.34f);
    }
    // Two rows of actual values; channels without a signal get none.
    EXPECT_EQ(view_.rowsAdded, 2);
    // The scaled value passes through float, and 45.23f widened to double is not the double 45.23,
    // so the expected number takes the same way. 30.0 is exact in both.
    EXPECT_DOUBLE_EQ(view_.At(0, 1), static_cast<double>(45.23f));
    EXPECT_DOUBLE_EQ(view_.At(1, 1), 30.0);
    EXPECT_DOUBLE_EQ(view_.At(1, 3), static_cast<double>(234.5f));
    EXPECT_FALSE(view_.ChartValue(1, 2));
    EXPECT_EQ(view_.valueLabel[6], QStringLiteral("6: 0.0 ") + SystemUnitsText(1).left(5));
    EXPECT_EQ(view_.channelShown, (TrendChannels<bool>{false, true, false, true, false, false, true}));
    EXPECT_EQ(view_.channelTitle[2], QStringLiteral("-"));
    EXPECT_EQ(view_.channelTitle[3], QStringLiteral("Output Voltage"));
    EXPECT_EQ(TrendSignalNames[1], QStringLiteral("Output Frequency"));
    EXPECT_NEAR(view_.axis.second - view_.axis.first, TrendViewState.Span, 1e-9);
    EXPECT_EQ(view_.switchesApplied, 1);
    EXPECT_EQ(view_.trenderTabShown, 1);
    // Stop ended the run after a whole row: variant A, the line back at 1.
    EXPECT_EQ(view_.restored, std::vector<TrendRestoreSet>{TrendRestoreSet::A});
    EXPECT_FALSE(PollingState.TrendRecording);
    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_EQ(view_.heartBeat, 0);
    EXPECT_FALSE(view_.drawingSuspended);
    EXPECT_TRUE(LastBox() == std::nullopt);
}

// With a level of 200.0 the rising case goes: channels 1 and 2 read 1000 and are held, channel 3
// reads 3000 and passes without a signal to plot, channels 4 to 6 are held again. Channel 1's next
// turn reads 2000, exactly the level, adds row 1 and plots the following 2100 as 210. That is 8
// reads, and the turns of channels 2 to 6 add 5, which makes 13.
TEST_P(TrendLoopLink, TheTriggerLetsThroughOnlyPassesOnItsSideOfTheLevel)
{
    // The trigger on channel 1, the only signal: every pass reads it, and a
    // pass that channel 1's turn lets through adds a row and reads it again.
    struct Case {
        const char *name;
        bool falling;
        bool singleShot;
        std::initializer_list<uint16_t> voltages;  // in read order
        size_t voltageReads;                       // over two rows
        double plotted;                            // row 1, channel 1
    };
    const Case cases[] = {
        {"rise: at or above the level", false, false, {1000, 1000, 3000, 1000, 1000, 1000, 2000, 2100, 1000}, 13, 210},
        {"fall: at or below the level", true, false, {3000, 3000, 1000, 3000, 3000, 3000, 2000, 1500, 3000}, 13, 150},
        {"single shot: free after the first pass through", false, true, {1000, 3000, 2500, 1000}, 3, 250},
    };
    Select({"Output Voltage", "", "", "", "", ""});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->clearRequests();
        view_.rowsAdded = 0;
        view_.rowsDrawn = 0;
        view_.triggerItem = 1;
        view_.triggerLevel = QStringLiteral("200.0 V and more");
        view_.singleShot = c.singleShot;
        TriggerSettings.FallingEdge = c.falling;
        scripted_->script(kVoltage, c.voltages);

        EXPECT_EQ(RunRows(2), PollingStart::Ran);

        EXPECT_FALSE(deadline_.hit);
        EXPECT_DOUBLE_EQ(TriggerSettings.Level, 200.0);
        // In the single-shot case 1000 holds channel 1 and 3000 passes channel 2 and frees the
        // run, so channels 3 to 6 read nothing and channel 1's next turn makes the third read,
        // 2500.
        EXPECT_EQ(ReadsOf(kVoltage), c.voltageReads);
        // The first row comes with the start; the second with the pass let through.
        EXPECT_EQ(view_.rowsAdded, 2);
        // Channel 1's turn in row 0 was held on the wrong side of the level, so the row exists but
        // has a gap there.
        EXPECT_FALSE(view_.ChartValue(0, 1));
        EXPECT_DOUBLE_EQ(view_.At(1, 1), c.plotted);
        EXPECT_FALSE(TriggerSettings.Armed);
    }
}

// Channel 3 has no signal, so Start falls back to no trigger, tells the user and runs all the
// same. The one frequency read shows that no pass reads a trigger value any more.
TEST_P(TrendLoopLink, ATriggerChannelWithoutSignalRunsUntriggered)
{
    Select({"Output Frequency", "", "", "", "", ""});
    view_.triggerItem = 3;
    EXPECT_EQ(RunRows(1), PollingStart::Ran);
    EXPECT_EQ(view_.triggerItem, 0);
    EXPECT_EQ(TriggerSettings.Channel, 0);
    ASSERT_TRUE(LastBox());
    EXPECT_EQ(LastBox()->icon, platform::MessageIcon::Information);
    EXPECT_EQ(LastBox()->text, QStringLiteral("Trigger channel selected is not activated!"));
    EXPECT_EQ(LoopReads(), std::vector<uint16_t>{kFrequency});
}

TEST_P(TrendLoopLink, AFailedReadLeavesAGapAndTheRunGoesOn)
{
    Select({"Output Frequency", "Output Voltage", "", "", "", ""});
    OnRowAdded during([this](int row) {
        // RowAdded comes before the row's own reads, so removing the register here already makes
        // channel 2's read in row 1 fail, and putting it back in row 2 lets that row read 2000.
        if (row == 1) emulator_->removeRegister(kVoltage);
        if (row == 2) emulator_->setRegister(kVoltage, 2000);
    });
    EXPECT_EQ(RunRows(3, &during), PollingStart::Ran);
    EXPECT_FALSE(deadline_.hit);
    EXPECT_DOUBLE_EQ(view_.At(0, 2), static_cast<double>(234.5f));
    EXPECT_FALSE(view_.ChartValue(1, 2));
    EXPECT_DOUBLE_EQ(view_.At(1, 1), static_cast<double>(45.23f));
    EXPECT_DOUBLE_EQ(view_.At(2, 2), 200.0);
    EXPECT_TRUE(LastBox() == std::nullopt);
}

// Eleven rows with every fifth recorded: the fifth reads 500 and gives 5.0, the tenth reads 1000
// and gives 10.0, and the eleventh is left over and not handed on.
TEST_P(TrendLoopLink, EveryNthCompleteRowIsRecorded)
{
    Select({"Output Frequency", "", "", "", "", ""});
    scripted_->script(kFrequency, {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1100});
    RecordDecimation = 5;
    TrendRecordingOn = true;
    EXPECT_EQ(RunRows(11), PollingStart::Ran);
    // Rows 5 and 10 of the run, with 0.0 for channels without a signal.
    ASSERT_EQ(sink_.rows.size(), 2u);
    EXPECT_EQ(sink_.rows[0], (Row{5, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sink_.rows[1], (Row{10, 0, 0, 0, 0, 0}));
}

TEST_P(TrendLoopLink, TheLiveChartStartsAgainAfter50000Rows)
{
    Select({"Output Frequency", "", "", "", "", ""});
    scripted_->script(kFrequency, {100, 200, 300, 400, 500, 600});
    // The chart's rows as if the run had gone on for hours.
    OnRowAdded during([this](int row) {
        // Row 0 comes round again after the chart is cleared; the test on clears lets the jump
        // happen only the first time, or the run would never reach rows 1 and 2.
        if (row == 0 && view_.clears == 1) view_.nextRow = TrendChartRowLimit - 1;
    });
    RecordDecimation = 3;
    TrendRecordingOn = true;
    EXPECT_EQ(RunRows(5, &during), PollingStart::Ran);
    // Rows 0 and 49,999, then the chart cleared and rows 0, 1, 2 again.
    EXPECT_EQ(view_.clears, 2);
    EXPECT_EQ(TrendCurrentRow, 2);
    EXPECT_DOUBLE_EQ(view_.At(0, 1), 3.0);
    EXPECT_DOUBLE_EQ(view_.At(2, 1), 5.0);
    // The count of rows to record starts again with the chart.
    ASSERT_EQ(sink_.rows.size(), 1u);
    // Two rows were counted before the chart was cleared. Had that count gone on, the third row of
    // the run, 3.0, would be recorded; starting afresh, it is the third row after clearing, 5.0.
    EXPECT_DOUBLE_EQ(sink_.rows[0][0], 5.0);
}

TEST_P(TrendLoopLink, AnOpenKeypadGetsTheLineAfterEveryCompleteRow)
{
    Select({"Output Frequency", "Output Voltage", "Output Current", "", "", ""});
    keypad_.Open();
    EXPECT_EQ(RunRows(3), PollingStart::Ran);
    EXPECT_FALSE(deadline_.hit);
    // Starts with one group for the reads before the first cycle; each status read opens the next.
    // The last group may be cut short by the stop, so the comparison below leaves it out.
    std::vector<std::vector<uint16_t>> betweenCycles(1);
    for (const uint16_t reg : LoopReads()) {
        if (reg == DriveEmulator::StatusRegister)
            betweenCycles.emplace_back();
        else
            betweenCycles.back().push_back(reg);
    }
    const std::vector<uint16_t> row{kFrequency, kVoltage, kCurrent};
    ASSERT_GE(betweenCycles.size(), 3u);
    for (size_t i = 0; i + 1 < betweenCycles.size(); ++i) EXPECT_EQ(betweenCycles[i], row) << i;
    EXPECT_GE(keypad_.cycles, 2);
}

TEST_P(TrendLoopLink, TheKeypadAskedForDuringARunIsShownAtTheEndOfThePass)
{
    Select({"Output Frequency", "Output Voltage", "", "", "", ""});
    OnRowAdded during([&](int row) {
        // During a run the keypad is only asked for through TrendKeypadRequested; the loop shows
        // it itself at the end of the pass and clears the flag.
        if (row == 0) OpenKeypadFromPoller(&view_.window, PollingState.TrendRecording, TrendKeypadRequested);
    });
    EXPECT_EQ(RunRows(2, &during), PollingStart::Ran);
    EXPECT_FALSE(deadline_.hit);
    // Shown after channel 1's read; its first cycle comes before channel 2's.
    ASSERT_TRUE(keypad_.requestsAtShow);
    const std::vector<EmulatorRequest> &all = emulator_->requests();
    // Cuts the log to what the drive had seen when the keypad appeared; without the six start-up
    // reads one read remains, channel 1's.
    const std::vector<EmulatorRequest> atShow(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(*keypad_.requestsAtShow));
    ASSERT_EQ(LoopReadsIn(atShow).size(), 1u);
    const std::vector<uint16_t> reads = LoopReads();
    ASSERT_GE(reads.size(), 3u);
    EXPECT_EQ(reads[0], kFrequency);
    EXPECT_EQ(reads[1], DriveEmulator::StatusRegister);
    EXPECT_EQ(reads[2], kVoltage);
    EXPECT_FALSE(TrendKeypadRequested);
}

// Each step of the keep-alive depends on the one before: 0x0181 must hold 3 here, then the status
// must be 1, and only then is register 1 read and its value, 5, written back. Over the serial link
// the due flag is cleared without a request.
TEST_P(TrendLoopLink, TheKeepAliveWritesTheOperationCommandBackOverModbusTcp)
{
    struct Case {
        const char *name;
        uint16_t mode;    // 0x0181
        uint16_t status;  // 0x0020
        std::vector<uint16_t> reads;
        bool written;
    };
    const Case cases[] = {
        {"running under the PC", 3, 1, {0x0181, 0x0020, 1}, true},
        {"not under the PC", 0, 1, {0x0181}, false},
        {"stopped", 3, 0, {0x0181, 0x0020}, false},
    };
    emulator_->setRegister(1, 5);
    Select({"Output Frequency", "", "", "", "", ""});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->clearRequests();
        view_.rowsDrawn = 0;
        emulator_->setRegister(0x0181, c.mode);
        emulator_->setRegister(DriveEmulator::StatusRegister, c.status);
        OnRowAdded during([](int row) {
            if (row == 0) TrendViewState.HeartbeatDue = true;
        });
        EXPECT_EQ(RunRows(2, &during), PollingStart::Ran);
        EXPECT_FALSE(TrendViewState.HeartbeatDue);
        std::vector<uint16_t> expected{kFrequency};
        if (tcp()) expected.insert(expected.end(), c.reads.begin(), c.reads.end());
        expected.push_back(kFrequency);
        EXPECT_EQ(LoopReads(), expected);
        EXPECT_EQ(RegisterWrites(Sent()), (tcp() && c.written ? std::vector<std::pair<uint16_t, uint16_t>>{{1, 5}}
                                               : std::vector<std::pair<uint16_t, uint16_t>>{}));
    }
    // With the keypad open only the timer's interval is set.
    emulator_->clearRequests();
    view_.heartBeat = 0;
    keypad_.Open();
    view_.rowsDrawn = 0;
    OnRowAdded during([this](int row) {
        if (row == 0) {
            TrendViewState.HeartbeatDue = true;
            view_.heartBeat = 5000;
        }
    });
    EXPECT_EQ(RunRows(2, &during), PollingStart::Ran);
    EXPECT_EQ(ReadsOf(0x0181), 0u);
    EXPECT_EQ(TrendHeartBeatTick(1000), 5000);
    EXPECT_TRUE(TrendViewState.HeartbeatDue);
}

TEST_P(TrendLoopLink, AFailedStartUpReadGivesTheLineToTheKeypadAndSaysSo)
{
    Select({"Output Frequency", "", "", "", "", ""});
    keypad_.Open();
    for (const uint16_t reg : {0x0303, 0x0602, 0x0601, 0x0304, 0x0508}) {
        SCOPED_TRACE(reg);
        const uint16_t kept = *emulator_->registerValue(reg);
        emulator_->removeRegister(reg);
        emulator_->clearRequests();
        messages_.clear();
        view_.restored.clear();
        PollingState.Token = 1;
        // Notes the token and the keypad's timer at the moment a box appears. Token 2 with the
        // timer running proves that the line was handed over before the warning, so the keypad is
        // not held up by the open box.
        LineAtTheWarning warning(keypad_);
        messages_.answerWith(warning);
        messages_.answerWith(warning);

        EXPECT_EQ(loop_.Start(), PollingStart::Ran);

        EXPECT_EQ(Reads().back(), reg);
        ASSERT_TRUE(LastBox());
        EXPECT_EQ(LastBox()->icon, platform::MessageIcon::Warning);
        EXPECT_EQ(LastBox()->text, kCommFailed);
        EXPECT_EQ(warning.token, 2);
        EXPECT_TRUE(warning.keypadTimer);
        EXPECT_EQ(view_.restored, std::vector<TrendRestoreSet>{TrendRestoreSet::D});
        EXPECT_FALSE(PollingState.TrendRecording);
        EXPECT_TRUE(TrendStopRequested);
        EXPECT_EQ(view_.rowsAdded, 0);
        emulator_->setRegister(reg, kept);
    }
}

TEST_P(TrendLoopLink, AFailedRatedCurrentReadKeepsTheLastValuesAndRuns)
{
    Select({"Output Frequency", "", "", "", "", ""});
    emulator_->removeRegister(0x05D0);
    messages_.answer(platform::ModalResult::Abort);
    EXPECT_EQ(RunRows(1), PollingStart::Ran);
    // The 1234 put there by SetUp would give 12.34; 100.0 is what the slots held before, left as
    // it was by the failed read.
    for (size_t slot = 1; slot <= 6; ++slot) EXPECT_FLOAT_EQ(MonitorFullScale.Slot05D0[slot], 100.0f);
    EXPECT_EQ(LoopReads().back(), kFrequency);
    EXPECT_EQ(view_.restored, std::vector<TrendRestoreSet>{TrendRestoreSet::A});
}

TEST_P(TrendLoopLink, StartIsRefusedOfflineInPlaybackModeAndWithoutSignals)
{
    Select({"", "", "", "", "", ""});
    EXPECT_EQ(loop_.Start(), PollingStart::Refused);
    ASSERT_TRUE(LastBox());
    EXPECT_EQ(LastBox()->text,
              QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."));
    EXPECT_EQ(view_.restored, std::vector<TrendRestoreSet>{TrendRestoreSet::C});
    EXPECT_TRUE(TrendStopRequested);
    // The chart is cleared before the check for signals, so even this refused start empties it.
    EXPECT_EQ(view_.clears, 1);

    Select({"Output Frequency", "", "", "", "", ""});
    AppState.TrendOffline = true;
    EXPECT_EQ(loop_.Start(), PollingStart::Refused);
    EXPECT_EQ(LastBox()->text, QStringLiteral("Option not active, playback mode only!"));
    AppState.TrendOffline = false;

    LinkState.Online = false;
    EXPECT_EQ(loop_.Start(), PollingStart::Refused);
    EXPECT_EQ(LastBox()->icon, platform::MessageIcon::Confirmation);
    EXPECT_TRUE(LastBox()->text.startsWith(QStringLiteral("You are currently OFFLINE, in order to use the trend")));
    // A start refused for want of signals, for playback mode or for the link has brought the tab
    // up each time. The fourth, refused because a run is already on, returns before that, and the
    // count stays 3.
    EXPECT_EQ(view_.trenderTabShown, 3);
    LinkState.Online = true;
    EXPECT_TRUE(Sent().empty());

    PollingState.TrendRecording = true;
    EXPECT_EQ(loop_.Start(), PollingStart::Refused);
    EXPECT_EQ(view_.trenderTabShown, 3);
}

TEST_P(TrendLoopLink, EveryEndOfARunHandsTheLineBack)
{
    // A full trend file stops the run from inside: the line is back with the
    // open keypad and Start works again without a Stop.
    struct FullFile : TrendRowSink {
        void AppendRow(const Row &) override { TrendStopRequested = true; }
    } full;
    struct Failing : TrendRowSink {
        // The loop has to catch this itself: Start still returns Ran, the line is handed back and
        // no box is shown.
        void AppendRow(const Row &) override { throw TrendFileIoError(); }
    } failing;
    Select({"Output Frequency", "Output Voltage", "", "", "", ""});
    TrendRecordingOn = true;
    for (TrendRowSink *sink : std::initializer_list<TrendRowSink *>{&full, &failing}) {
        TrendLoop loop(view_, sink);
        keypad_.Open();
        view_.restored.clear();
        deadline_.start();
        EXPECT_EQ(loop.Start(), PollingStart::Ran);
        deadline_.stop();
        EXPECT_FALSE(deadline_.hit);
        EXPECT_FALSE(PollingState.TrendRecording);
        EXPECT_EQ(PollingState.Token, 2);
        EXPECT_EQ(view_.restored, std::vector<TrendRestoreSet>{TrendRestoreSet::A});
        EXPECT_TRUE(LastBox() == std::nullopt);
    }
}

TEST_P(TrendLoopLink, TheRunEndsWhenTheLinkGoesOffline)
{
    Select({"Output Frequency", "", "", "", "", ""});
    OnRowAdded during([](int row) {
        // Deferred to the event loop, so the link goes offline while the run is under way and not
        // inside the row callback; the loop has to notice it without a call of Stop.
        if (row == 1) QTimer::singleShot(0, [] { LinkState.Online = false; });
    });
    EXPECT_EQ(RunToItsEnd(&during), PollingStart::Ran);
    EXPECT_FALSE(deadline_.hit);
    EXPECT_TRUE(TrendStopRequested);
    EXPECT_FALSE(PollingState.TrendRecording);
    EXPECT_EQ(view_.restored, std::vector<TrendRestoreSet>{TrendRestoreSet::A});
    LinkState.Online = true;
}

TEST_P(TrendLoopLink, AStopFoundAfterAReadEndsTheRunThereAndFillsTheRow)
{
    Select({"Output Frequency", "Output Voltage", "Output Current", "", "", ""});
    // Stop while channel 2's read waits for the drive, in the second row.
    int requests = 0;
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, &view_.window,
                     [&](const EmulatorRequest &r) {
                         // Counts only voltage requests; the second is channel 2's in row 1. Close
                         // therefore comes while that read is waiting, with channel 1 of the row
                         // already read and channel 3 not.
                         if (r.reg == kVoltage && ++requests == 2) loop_.Close();
                     });
    deadline_.start();
    EXPECT_EQ(loop_.Start(), PollingStart::Ran);
    deadline_.stop();
    EXPECT_FALSE(deadline_.hit);
    EXPECT_EQ(view_.restored, std::vector<TrendRestoreSet>{TrendRestoreSet::B});
    // Channels 2 and 3 of row 1 take row 0's values; channel 1 keeps its own.
    EXPECT_DOUBLE_EQ(view_.At(1, 2), view_.At(0, 2));
    EXPECT_DOUBLE_EQ(view_.At(1, 3), view_.At(0, 3));
    EXPECT_DOUBLE_EQ(view_.At(1, 1), static_cast<double>(45.23f));
    EXPECT_FALSE(PollingState.TrendRecording);
}

} // namespace
} // namespace pemtra::test
