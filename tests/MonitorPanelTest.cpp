// The monitor panel without its window: the signal lists and the decoding on
// tables of the test's own, and Start, the polling loop, the keep-alive and
// the PI tuner against the drive emulator over both media; the demo's
// simulated values on their own.

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/LinkOpening.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/UnitTexts.h"
#include "operation/MonitorDecoding.h"
#include "operation/MonitorDemo.h"
#include "operation/MonitorLoop.h"
#include "operation/MonitorState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/ProgramStop.h"
#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/KeypadLineStandIn.h"
#include "tests/LineModel.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace pemtra::test {
namespace {

using namespace std::chrono_literals;
using Log = std::vector<std::string>;
using Write = std::pair<uint16_t, uint16_t>;
using Writes = std::vector<Write>;

// Checks the monitor from the raw register word up to the running panel. The decoding tests put
// rows into a table of their own and read the result from the global MonitorReading. The link
// tests run MonitorLoop against a drive emulator over both media, with PanelStandIn recording what
// the window would show and KeypadStandIn sharing the line. Start blocks while the loop polls, so
// a test acts and stops the loop from hooks called after each step. The tuner and demo tests need
// no link and work on the same global state, which they set up before each case.
constexpr int kComPort = 9;
// The two texts are compared letter for letter with the message boxes, the first after a failed
// set-up read and the second when Start finds nothing to poll.
const QString kCommFailed = QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry.");
const QString kNoSignals = QStringLiteral("No monitor signals selected.");

// ------------------------------------------------------------------ decoding

class MonitorRows : public ::testing::Test {
protected:
    // Mode 0 and version index 6 are the selection the rows of these tests are meant for. The list
    // test hides a row by clearing exactly these two entries, so changing either number here would
    // make it hide the wrong thing.
    void SetUp() override
    {
        DriveTableSandbox::ResetTables();
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareVersionIndex = 6;
    }

    // Gives back the row number, which the decoding and the signal map both work with. The digit
    // defaults to '1' because the list tests ask for the set "1"; a row with another digit stays
    // out of that list.
    int AddRow(uint8_t type, float minimum, float scale, QChar digit = QLatin1Char('1'))
    {
        return DriveTableSandbox::AddMonitorRow(type, minimum, scale, digit);
    }

    DriveTableSandbox tables_;
};

// Feeds one raw word per row and compares the text, value, decimals and range left in
// MonitorReading, then the copy kept in the row. A minimum below 0 makes the word signed for the
// types that allow it: 0xFFF6 is -10, giving -1.0 at scale 10, but 65526 and so 6552.6 when the
// minimum is 0.
TEST_F(MonitorRows, DecodesEachDisplayTypeIntoTheReadingAndTheRow)
{
    // These three full scales supply the upper end of the range for frequency, voltage and
    // system-unit rows. The per-maximum-frequency case also depends on the 60: 3000 / 60 gives its
    // 50.00.
    MonitorFullScale.MaxFrequency = 60.0f;
    MonitorFullScale.MaxVoltage = 460.0f;
    MonitorFullScale.FeedbackMax = 200.0f;
    struct Case {
        const char *name;
        uint8_t type;
        float minimum;
        float scale;
        uint16_t divisor;
        uint16_t raw;
        const char *text;
        double value;
        int decimals;
        double rangeMin;
        double rangeMax;
    };
    // For types 9 and 10 the divisor decides the decimals, not the scale: 4096 of 8192 is 50 %,
    // shown as "50.00" with divisor 100 and as "50" with divisor 0. System-unit rows start at 0
    // even when their minimum is -100, which still makes the word signed.
    const Case cases[] = {
        {"signed", 0, -100, 10, 0, 0xFFF6, "-1.0", -1.0, 1, -100, 1000},
        {"unsigned when the minimum is 0", 0, 0, 10, 0, 0xFFF6, "6552.6", 6552.6, 1, 0, 1000},
        {"frequency", 4, 0, 100, 0, 4523, "45.23", 45.23, 2, 0, 60},
        {"reverse frequency keeps its sign", 4, -100, 100, 0, 0xFF00, "-2.56", -2.56, 2, -100, 60},
        {"voltage", 6, 0, 10, 0, 2345, "234.5", 234.5, 1, 0, 460},
        {"current on its scale", 7, -100, 10, 0, 0xF000, "-409.6", -409.6, 1, -100, 1000},
        {"type 3", 3, 0, 1, 0, 42, "42", 42, 0, 0, 1000},
        {"list code, never signed", 1, -100, 10, 0, 0xFFFF, "65535", 65535, 0, -100, 1000},
        {"per maximum frequency", 9, -100, 1, 100, 3000, "50.00", 50.0, 2, -100, 1000},
        {"8192 is 100 %", 10, 0, 1, 100, 4096, "50.00", 50.0, 2, 0, 1000},
        {"type 10 without a divisor", 10, 0, 1, 0, 4096, "50", 50.0, 0, 0, 1000},
        {"system units", 11, 0, 10, 0, 1234, "123.4", 123.4, 1, 0, 200},
        {"system units signed", 11, -100, 10, 0, 0xFFF6, "-1.0", -1.0, 1, 0, 200},
        // Decimals by the scale: above 1000 four, above 100 three, above 10 two, above 1 one.
        {"scale 1000", 0, 0, 1000, 0, 1234, "1.234", 1.234, 3, 0, 1000},
        {"scale 1001", 0, 0, 1001, 0, 1001, "1.0000", 1.0, 4, 0, 1000},
        {"scale 100.5", 0, 0, 100.5f, 0, 201, "2.000", 2.0, 3, 0, 1000},
        {"scale 2", 0, 0, 2, 0, 3, "1.5", 1.5, 1, 0, 1000},
        {"scale 0.5", 0, 0, 0.5f, 0, 3, "6", 6.0, 0, 0, 1000},
        // Text cut to 10 characters: -32768 / 2^-17.
        {"long text", 0, -100, 1.0f / 131072, 0, 0x8000, "-429496729", -4294967296.0, 0, -100, 1000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The divisor is global and would carry over from the case before, so every case sets its
        // own, including those whose type does not use it.
        MonitorPanelState.Divisor = c.divisor;
        const int row = AddRow(c.type, c.minimum, c.scale);
        DecodeMonitorValue(row, c.raw);
        EXPECT_EQ(MonitorReading.Text, QString::fromLatin1(c.text));
        EXPECT_NEAR(MonitorReading.Value, c.value, 1e-9);
        EXPECT_EQ(MonitorReading.Decimals, c.decimals);
        EXPECT_DOUBLE_EQ(MonitorReading.Minimum, c.rangeMin);
        EXPECT_DOUBLE_EQ(MonitorReading.Maximum, c.rangeMax);
        // The row keeps a float while the reading is a double, so the expected value is rounded to
        // float first; 45.23 would not compare equal otherwise.
        EXPECT_EQ(MonitorTable[row].ActiveValue(), static_cast<float>(c.value));
    }

    // A type the lists never offer: the text is emptied and nothing else changes.
    const int other = AddRow(20, 0, 1);
    // A value that differs from the raw 7 is planted, so a decode that wrote to the row would be
    // noticed.
    MonitorTable[other].ActiveValue() = 3;
    DecodeMonitorValue(other, 7);
    EXPECT_TRUE(MonitorReading.Text.isEmpty());
    EXPECT_EQ(MonitorTable[other].ActiveValue(), 3);
}

// For each type that divides by the scale, a scale of 0 must end in one warning naming the row and
// then the program stop, not in a division. The stop is turned into an exception here, so the test
// can go on to the next type.
TEST_F(MonitorRows, ARowWithoutScaleEndsTheProgramWhereItsTypeDividesByIt)
{
    platform::ThrowOnProgramStop stop;
    platform::ScriptedMessages messages;
    for (const uint8_t type : {0, 4, 6, 9, 10, 11}) {
        SCOPED_TRACE(int(type));
        messages.clear();
        const int row = AddRow(type, 0, 1);
        // The row is added with a valid scale and spoilt afterwards, so the decoding is the first
        // code to meet the 0.
        MonitorTable[row].Scale = 0;
        // Old text is planted because the reading must already be empty when the stop comes; a
        // stale number would otherwise stay visible behind the warning.
        MonitorReading.Text = QStringLiteral("old");
        EXPECT_THROW(DecodeMonitorValue(row, 5), platform::ProgramStopped);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
        EXPECT_EQ(messages.last().text, QStringLiteral("Parameter table entry error !, NO. %1").arg(row));
        EXPECT_TRUE(MonitorReading.Text.isEmpty());
    }
    // A list code is not divided.
    const int code = AddRow(1, 0, 1);
    MonitorTable[code].Scale = 0;
    DecodeMonitorValue(code, 5);
    EXPECT_EQ(MonitorReading.Text, QStringLiteral("5"));
}

// Adds rows that each differ in one respect and asks for the list of set "1". What remains is the
// type 0 and the type 11 row, in table order. Types 1, 2, 5 and 12, the row with digit 0, the one
// absent from mode 0 and the one without version 6 are left out.
TEST_F(MonitorRows, ListsOfferTheShownTypesOfTheModeAndVersionByName)
{
    const int zero = AddRow(0, 0, 1);
    const int other = AddRow(0, 0, 1, QLatin1Char('0'));
    const int list = AddRow(1, 0, 1);
    const int two = AddRow(2, 0, 1);
    const int five = AddRow(5, 0, 1);
    const int eleven = AddRow(11, 0, 10);
    const int beyond = AddRow(12, 0, 1);
    const int absent = AddRow(4, 0, 100);
    MonitorTable[absent].ExistsInMode[0] = false;
    const int older = AddRow(6, 0, 10);
    MonitorTable[older].Versions.reset(6);
    (void)other, (void)list, (void)two, (void)five, (void)beyond;

    // The list is handed in with an old entry to show that filling replaces the names and does not
    // append to them.
    QStringList names{QStringLiteral("stale")};
    ASSERT_TRUE(FillMonitorSignalLists(QLatin1Char('U'), QStringLiteral("1"), names));
    EXPECT_EQ(MonitorSignalMap.Rows, (std::vector<uint16_t>{uint16_t(zero), uint16_t(eleven)}));
    EXPECT_EQ(names, (QStringList{MonitorTable[zero].Name, MonitorTable[eleven].Name}));
    // The list position leads back to the table row through MonitorSignalMap, so item 1 is the
    // type 11 row. A position past the end or below 0 gives row 0 and no access outside the map.
    EXPECT_EQ(MonitorSignalRow(1), eleven);
    EXPECT_EQ(MonitorSignalRow(2), 0);
    EXPECT_EQ(MonitorSignalRow(-1), 0);

    // Both digits of a set.
    ASSERT_TRUE(FillMonitorSignalLists(QLatin1Char('U'), QStringLiteral("01"), names));
    // The set "01" adds the row with digit 0 to the two found before, making three names.
    EXPECT_EQ(names.size(), 3);

    platform::ScriptedMessages messages;
    // A set that no row belongs to returns false, warns, and leaves both the names and the map
    // empty. No entry of the previous list can then be looked up by mistake.
    EXPECT_FALSE(FillMonitorSignalLists(QLatin1Char('U'), QStringLiteral("7"), names));
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(MonitorSignalMap.Rows.empty());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages.last().text, QStringLiteral("No Monitor signals Available !"));
}

// ------------------------------------------------------- panel and emulator

// What a test does while the panel's loop runs: after every slot shown and
// every chart point, and inside a keypad cycle before its read.
class PanelRunScript {
public:
    virtual ~PanelRunScript() = default;
    virtual void StepDone() {}
    virtual void DuringCycle() {}
};

// The window's controls as Start and the loop use them.
struct PanelStandIn : MonitorPanelView {
    // Keeps a reference to the caller's log, which therefore has to outlive the panel. The keypad
    // writes to the same log, and that makes the order of slots and keypad cycles comparable.
    explicit PanelStandIn(Log &log) : log_(log) {}

    // Slots count from 1 to 4 and entry 0 is unused. The array is read with at(), so a slot number
    // out of range throws and does not read past the end.
    int SelectedSignalItem(int slot) const override { return items.at(static_cast<size_t>(slot)); }
    void SetSignalListsEnabled(bool enabled) override { listsEnabled = enabled; }
    void ResetMaximumIndicators() override { ++maximumResets; }
    void RestartMeterTimeAxes() override { ++axisRestarts; }
    void ResetAllGauges() override
    {
        ++gaugeResets;
        log_.push_back("gauges reset");
    }
    // Copies the text from the global MonitorReading, which has to hold this slot's value at the
    // time of the call. The script runs last, so a stop condition that counts updates already sees
    // this one.
    void UpdateMeterSlot(int slot) override
    {
        log_.push_back("slot" + std::to_string(slot));
        shown.at(static_cast<size_t>(slot)) = MonitorReading.Text;
        ++updates.at(static_cast<size_t>(slot));
        if (script) script->StepDone();
    }
    void EnableDerivativeControls() override { derivativeEnabled = true; }
    int KnobPosition(PiKnob knob) const override { return knobs.at(static_cast<size_t>(knob)); }
    void SetKnobPosition(PiKnob knob, int position) override { knobs.at(static_cast<size_t>(knob)) = position; }
    void StartPidChart() override { chartRunning = true; }
    void StopPidChart() override { chartRunning = false; }
    void AddPidChartPoint(const PidChartPoint &point) override
    {
        log_.push_back("pi");
        points.push_back(point);
        // Called after the point is stored for the same reason as in UpdateMeterSlot: a condition
        // such as "two points" has to hold at the second point and not one round later.
        if (script) script->StepDone();
    }
    void ShowSlotUnit(int slot, const QString &unit) override { units.at(static_cast<size_t>(slot)) = unit; }
    // Start's interval and later changes go to separate fields, so a test can tell the interval
    // set at Start from one set by the keep-alive.
    void StartHeartBeat(int intervalMs) override { heartBeatStarted = intervalMs; }
    void SetHeartBeatInterval(int intervalMs) override { heartBeatInterval = intervalMs; }
    QObject *Window() override { return &window; }

    // Holds the selected list position for each slot, with -1 meaning that no item is selected.
    // Tests fill it before Start, normally through Select.
    std::array<int, 5> items{-1, 0, 0, 0, 0};  // [slot]
    bool listsEnabled = true;
    int maximumResets = 0;
    int axisRestarts = 0;
    int gaugeResets = 0;
    bool derivativeEnabled = false;
    // Indexed by PiKnob in the order gain, integral time, derivative time. The values differ from
    // the tuning in the emulator's registers, so it shows whether Start has taken over the drive's
    // numbers.
    std::array<int, 3> knobs{200, 50, 0};  // the window's start positions
    bool chartRunning = false;
    std::vector<PidChartPoint> points;
    std::array<QString, 5> units;
    std::array<QString, 5> shown;
    std::array<int, 5> updates{};
    int heartBeatStarted = 0;
    int heartBeatInterval = 0;
    QObject window;
    PanelRunScript *script = nullptr;

private:
    Log &log_;
};

// The keypad: its cycle reads the status word.
class KeypadStandIn : public KeypadLineStandIn {
public:
    explicit KeypadStandIn(Log &log) : log_(log) {}

    // Logs the cycle and runs the hook before the status read, so code in the hook acts while the
    // keypad has the line but has not sent anything yet. The outcome of the read is ignored, since
    // the tests look at the traffic and not at the word.
    void RunKeypadCycle() override
    {
        BeginCycle();
        log_.push_back("cycle");
        if (script) script->DuringCycle();
        uint16_t word = 0;
        ReadDriveStatus(word);
    }
    void ShowKeypadOver(QObject *) override {}

    PanelRunScript *script = nullptr;

    // Open, as from the main window with no loop running.
    void Open()
    {
        // The flag tells the polling loop that a keypad wants its share of the line, and the timer
        // drives the cycles while no loop is running. Both are needed for an open keypad.
        PollingState.KeypadActive = true;
        timer.start(100);
    }

private:
    void OnClose() override { log_.push_back("close"); }

    Log &log_;
};

class MonitorPanelLink : public ::testing::TestWithParam<LinkMedium>, public PanelRunScript {
protected:
    // Builds up in order of dependence: the signal table and its list, the emulator with its
    // registers, then the link. Every test therefore begins online with a known drive and an empty
    // request log.
    void SetUp() override
    {
        panel_.script = this;
        keypad_.script = this;
        MapComPortsAway();
        DriveTableSandbox::BuiltInMonitorTable();
        QStringList names;
        ASSERT_TRUE(FillMonitorSignalLists(QLatin1Char('U'), QStringLiteral("1"), names));
        names_ = names;

        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        // Register numbers and raw words that later expectations are computed from: 600 becomes
        // 60.0 Hz, 4600 becomes 460 V, and 255, 50 and 7 become the knob positions. Changing one
        // of them moves the expected values in several tests.
        const std::pair<uint16_t, uint16_t> words[] = {
            {421, 1},     {422, 255},   {423, 50},   {425, 7},     {771, 600},  {1538, 11000}, {1537, 1},
            {772, 4600},  {1288, 33},   {1488, 1234}, {56, 0xFFF6}, {57, 1000}, {58, 0x8000},  {385, 0},
            {0x0720, 1234}, {0x0041, 4523}, {0x0025, 2345}, {0x0026, 4096}};
        for (const auto &[reg, value] : words) emulator_->setRegister(reg, value);
        scripted_ = &emulator_->addBehaviour<ScriptedReads>();
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
        // A fatal failure inside ConnectDriveLink returns from that function alone, so it has to
        // be asked for here before going on.
        if (HasFatalFailure()) return;
        // Drops the traffic of the connection itself, so the tests can compare the complete list
        // of reads from Start onwards.
        emulator_->clearRequests();
    }

    // The keypad timer stops before the link is closed, so no cycle can start on a line that is
    // being taken down.
    void TearDown() override
    {
        keypad_.timer.stop();
        DisconnectDriveLink();
    }

    bool tcp() const { return GetParam() == LinkMedium::Tcp; }

    // The list item of the signal named `name`.
    int Item(const char *name) const { return static_cast<int>(names_.indexOf(QString::fromLatin1(name))); }

    void Select(const char *s1, const char *s2, const char *s3, const char *s4)
    {
        panel_.items = {-1, Item(s1), Item(s2), Item(s3), Item(s4)};
    }

    // Starts the panel; the loop is stopped once `done` holds after a step.
    PollingStart StartUntil(const std::function<bool()> &done)
    {
        // Start does not return until the loop has ended, so the condition has to be in place
        // before the call. The pointer refers to the caller's function and is cleared afterwards,
        // because that function may be a temporary that is gone by the next step. The deadline
        // runs alongside so that a condition that is not met cannot hang the test.
        until_ = &done;
        deadline_.start();
        const PollingStart start = loop_.Start();
        deadline_.stop();
        until_ = nullptr;
        return start;
    }

    void StepDone() override
    {
        // Runs inside the loop, called from a slot update or a chart point. Stop therefore takes
        // effect while the current pass is still on the stack, just as a button handled during
        // polling would.
        if (until_ && (*until_)()) loop_.Stop();
    }

    std::vector<EmulatorRequest> Sent() const { return RequestsOnce(emulator_->requests()); }
    std::vector<uint16_t> Reads() const { return ReadRegisters(Sent()); }
    size_t ReadsOf(uint16_t reg) const
    {
        const std::vector<uint16_t> reads = Reads();
        return static_cast<size_t>(std::count(reads.begin(), reads.end(), reg));
    }
    Writes WritesSeen() const { return RegisterWrites(Sent()); }
    std::optional<platform::MessageBoxRequest> LastBox() const { return LastStandardBox(messages_); }

    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    platform::ScriptedMessages messages_;
    std::unique_ptr<DriveEmulator> emulator_;
    ScriptedReads *scripted_ = nullptr;
    QStringList names_;
    // Members are built in this order and destroyed in reverse: the log comes before the panel and
    // keypad that refer to it, and the panel before the loop that is given it. Moving one of them
    // would let an object refer to something already destroyed.
    Log log_;
    PanelStandIn panel_{log_};
    KeypadStandIn keypad_{log_};
    MonitorLoop loop_{panel_};
    // A test that goes wrong still ends its loop.
    RunDeadline<MonitorLoop> deadline_{loop_};
    // While a run is on: the loop stops once it holds after a step.
    const std::function<bool()> *until_ = nullptr;
};

// Gives each run a readable suffix; the test framework accepts letters, digits and underscores
// there, and the two names must differ.
std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, MonitorPanelLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

// Follows a complete run: ten set-up reads, then two rounds of polling, ended at the second chart
// point. The exact read list shows that an empty slot costs no request and that the PI step comes
// after the slots, with three reads of its own.
TEST_P(MonitorPanelLink, StartReadsTheDriveThenPollsOneStepPerPass)
{
    Select("System Set-point", "Output Frequency", "No Signal Selected", "Output Voltage");
    // The first slot gets a different word in each round, so the final text "124.0" proves that
    // the second reading reached the panel.
    scripted_->script(0x0720, {1234, 1240});
    // The two flags gather opposite evidence over all steps. The first becomes false as soon as
    // one step finds the lists disabled; the second stays true only if the chart was running at
    // each step.
    bool listsEnabledInLoop = true;
    bool chartRunningInLoop = true;
    const PollingStart start = StartUntil([&] {
        listsEnabledInLoop = listsEnabledInLoop && panel_.listsEnabled;
        chartRunningInLoop = chartRunningInLoop && panel_.chartRunning;
        return panel_.points.size() == 2;
    });

    EXPECT_EQ(start, PollingStart::Ran);
    EXPECT_FALSE(deadline_.hit);
    EXPECT_EQ(panel_.maximumResets, 1);
    EXPECT_EQ(panel_.axisRestarts, 1);
    // The set-up reads in their order, then slots 1, 2 and 4 and the PI step, twice.
    const std::vector<uint16_t> setup{421, 422, 423, 425, 771, 1538, 1537, 772, 1288, 1488};
    // Slots 1, 2 and 4 take one read each and the PI step takes 56, 57 and 58. Slot 3 has no
    // signal and so has no register here.
    const std::vector<uint16_t> round{0x0720, 0x0041, 0x0025, 56, 57, 58};
    std::vector<uint16_t> expected = setup;
    for (int i = 0; i < 2; ++i) expected.insert(expected.end(), round.begin(), round.end());
    EXPECT_EQ(Reads(), expected);
    EXPECT_TRUE(WritesSeen().empty());

    // Every slot holds the same full scales: 600 / 10, P1-03 11000 = 100.0,
    // 4600 / 10, and 1234 rated-current hundredths for capacity code 33.
    for (size_t slot = 1; slot <= 6; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_FLOAT_EQ(MonitorFullScale.SlotMaxFrequency[slot], 60.0f);
        EXPECT_FLOAT_EQ(MonitorFullScale.SlotFeedbackMax[slot], 100.0f);
        EXPECT_EQ(MonitorFullScale.SlotUnitText[slot], SystemUnitsText(1).left(5));
        EXPECT_FLOAT_EQ(MonitorFullScale.SlotMaxVoltage[slot], 460.0f);
        EXPECT_FLOAT_EQ(MonitorFullScale.Slot05D0[slot], 12.34f);
        EXPECT_EQ(MonitorFullScale.SlotDivisor[slot], 100);
    }
    EXPECT_EQ(MonitorPanelState.PidMode, 1);
    EXPECT_TRUE(MonitorPanelState.PidOn);
    EXPECT_TRUE(panel_.derivativeEnabled);
    // The knobs take the drive's tuning, the derivative time too.
    EXPECT_EQ(panel_.knobs, (std::array<int, 3>{255, 50, 7}));
    EXPECT_TRUE(chartRunningInLoop);
    EXPECT_EQ(panel_.heartBeatStarted, 1000);
    // A system-unit signal shows the unit read at this very Start.
    EXPECT_EQ(panel_.units, (std::array<QString, 5>{QString(), SystemUnitsText(1).left(5), QStringLiteral("Hz"),
                                                     QString(), QStringLiteral("V")}));

    EXPECT_EQ(panel_.shown, (std::array<QString, 5>{QString(), QStringLiteral("124.0"), QStringLiteral("45.23"),
                                                    QString(), QStringLiteral("234.5")}));
    EXPECT_EQ(panel_.updates, (std::array<int, 5>{0, 2, 2, 0, 2}));
    ASSERT_EQ(panel_.points.size(), 2u);
    // Negative PID values: 0xFFF6 and 0x8000 on rows whose minimum is below 0.
    EXPECT_EQ(panel_.points[0].texts, (std::array<QString, 3>{QStringLiteral("-1.00 %"), QStringLiteral("100.00 %"),
                                                               QStringLiteral("-3276.80 %")}));
    EXPECT_DOUBLE_EQ(panel_.points[0].values[0], -1.0);
    // The raw words are kept beside the formatted texts. 0xFFF6 is -10 and reads "-1.00 %", and
    // 0x8000 is -32768 and reads "-3276.80 %".
    EXPECT_EQ(MonitorPanelState.PidRaw, (std::array<uint16_t, 3>{0xFFF6, 1000, 0x8000}));

    EXPECT_FALSE(listsEnabledInLoop);
    EXPECT_TRUE(panel_.listsEnabled);
    EXPECT_FALSE(PollingState.MonitorPolling);
    EXPECT_FALSE(panel_.chartRunning);
    EXPECT_EQ(log_.back(), "gauges reset");
    EXPECT_TRUE(LastBox() == std::nullopt);
}

// Starts the loop with different answers of register 421 and different earlier states. Modes 1 to
// 8 switch the PI step on, 0 and a failed read switch it off, and a number above 8 leaves it as it
// was. Polling begins when either the PI step or a slot has work; with neither, Start ends in a
// message.
TEST_P(MonitorPanelLink, TheDrivesPidModeDecidesThePiStep)
{
    struct Case {
        const char *name;
        std::optional<uint16_t> mode;  // none: the read fails
        bool pidOnBefore;
        bool signal;  // slot 1 holds a real signal
        bool pidOn;
        bool runs;
    };
    const Case cases[] = {
        {"off", 0, true, true, false, true},
        {"off with nothing selected", 0, false, false, false, false},
        {"on", 8, false, true, true, true},
        {"on with nothing selected: the PI step alone", 1, false, false, true, true},
        {"out of range keeps on", 9, true, true, true, true},
        {"out of range keeps off", 0xFFFF, false, true, false, true},
        {"failed read", std::nullopt, true, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->clearRequests();
        messages_.clear();
        panel_.points.clear();
        panel_.updates = {};
        panel_.derivativeEnabled = false;
        if (c.mode)
            emulator_->setRegister(421, *c.mode);
        else
            emulator_->removeRegister(421);
        // The state before Start matters for the out-of-range modes, which keep it. The off and on
        // cases start from the opposite state, so a change has to come from the read.
        MonitorPanelState.PidOn = c.pidOnBefore;
        Select(c.signal ? "System Set-point" : "No Signal Selected", "No Signal Selected", "No Signal Selected",
               "No Signal Selected");

        // The sum reaches 2 whichever kind of step is running: one slot update and one chart
        // point, two updates, or two points. When there is nothing to poll, Start still reports
        // Ran but returns before any step, so the condition is not needed.
        EXPECT_EQ(StartUntil([&] { return panel_.updates[1] + panel_.points.size() >= 2; }), PollingStart::Ran);

        EXPECT_FALSE(deadline_.hit);
        EXPECT_EQ(MonitorPanelState.PidOn, c.pidOn);
        // The derivative controls depend on a mode from 1 to 8 having been read in this Start.
        // Mode 9 with the PI step already on leaves them disabled, although PidOn stays true.
        EXPECT_EQ(panel_.derivativeEnabled, c.mode && *c.mode >= 1 && *c.mode <= 8);
        // The gain register is read when the PI step will run and skipped otherwise, so a drive
        // with PID off is spared the tuning reads.
        EXPECT_EQ(ReadsOf(422), c.pidOn ? 1u : 0u);
        EXPECT_EQ(!panel_.points.empty(), c.pidOn && c.runs);
        EXPECT_EQ(panel_.updates[1] > 0, c.signal && c.runs);
        EXPECT_FALSE(PollingState.MonitorPolling);
        EXPECT_TRUE(panel_.listsEnabled);
        if (c.runs) {
            EXPECT_TRUE(LastBox() == std::nullopt);
        } else {
            // Nothing else is read, and Start works again at once.
            EXPECT_EQ(Reads(), std::vector<uint16_t>{421});
            ASSERT_TRUE(LastBox());
            EXPECT_EQ(LastBox()->icon, platform::MessageIcon::Information);
            EXPECT_EQ(LastBox()->text, kNoSignals);
            EXPECT_TRUE(MonitorPanelState.StopRequested);
        }
        emulator_->setRegister(421, 1);
    }
}

// With an empty map and no list position, a slot must count as unused and must not be looked up as
// row 0. Without the PI step Start then has nothing to do; with PID mode 1 the PI step runs alone
// and no slot gets a unit or an update.
TEST_P(MonitorPanelLink, EmptyListsHoldNoSignal)
{
    MonitorSignalMap.Rows.clear();
    panel_.items = {-1, -1, -1, -1, -1};
    emulator_->setRegister(421, 0);
    EXPECT_EQ(loop_.Start(), PollingStart::Ran);
    ASSERT_TRUE(LastBox());
    EXPECT_EQ(LastBox()->text, kNoSignals);

    emulator_->setRegister(421, 1);
    EXPECT_EQ(StartUntil([&] { return panel_.points.size() == 2; }), PollingStart::Ran);
    EXPECT_EQ(panel_.updates, (std::array<int, 5>{}));
    EXPECT_EQ(panel_.units, (std::array<QString, 5>{}));
}

// Takes away one set-up register at a time, in the order in which Start reads them. The failed
// read has to be the last one sent, the affected full scales fall back to fixed values, and the
// panel returns to its stopped state with one warning.
TEST_P(MonitorPanelLink, AFailedSetUpReadStopsTheStartWithItsFailureValues)
{
    struct Case {
        uint16_t reg;
        std::function<bool()> failureValues;  // in all six slots
    };
    // Starts at the second entry because entry 0 does not belong to a slot; the six entries after
    // it have to agree.
    const auto all = [](auto &perSlot, auto value) {
        return std::all_of(perSlot.begin() + 1, perSlot.end(), [&](const auto &v) { return v == value; });
    };
    MonitorFullScaleRecord &f = MonitorFullScale;
    const Case cases[] = {
        {422, [] { return true; }},
        {423, [] { return true; }},
        {425, [] { return true; }},
        {771, [&] { return all(f.SlotMaxFrequency, 60.0f); }},
        {1538, [&] { return all(f.SlotFeedbackMax, 6000.0f); }},
        {1537, [&] { return all(f.SlotUnitText, QString()); }},
        {772, [&] { return all(f.SlotMaxVoltage, 460.0f); }},
        {1288, [&] { return all(f.Slot05D0, 100.0f); }},
    };
    Select("System Set-point", "Output Frequency", "No Signal Selected", "No Signal Selected");
    // With the keypad open the test can also see who has the line when the message appears: the
    // token must have gone to the keypad and its timer must be running, or the keypad would stand
    // still behind the box.
    keypad_.Open();
    // The line is back with the keypad before the message shows; the request
    // layer's own error window is aborted.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.reg);
        f = {};
        // Planted so that the expected 100 has to be written by the failure path; it could
        // otherwise be a value that was there before.
        f.Slot05D0.fill(-1.0f);
        // The register's word is saved before it is removed and put back at the end of the case,
        // because the next case needs every earlier read to succeed.
        const uint16_t kept = *emulator_->registerValue(c.reg);
        emulator_->removeRegister(c.reg);
        emulator_->clearRequests();
        messages_.clear();
        panel_.knobs = {200, 50, 0};
        panel_.gaugeResets = 0;
        // Hands the line to the monitor before Start, so the 2 seen at the warning is a change
        // made on the way out.
        PollingState.Token = 1;
        LineAtTheWarning warning(keypad_);
        // Two windows come up in a row, the request layer's and then the panel's, so the same
        // answer is queued twice. It notes the token and the keypad timer at the moment a window
        // shows.
        messages_.answerWith(warning);
        messages_.answerWith(warning);

        EXPECT_EQ(loop_.Start(), PollingStart::Ran);

        EXPECT_EQ(Reads().back(), c.reg);  // no read after the failed one
        EXPECT_TRUE(c.failureValues());
        ASSERT_TRUE(LastBox());
        EXPECT_EQ(LastBox()->icon, platform::MessageIcon::Warning);
        EXPECT_EQ(LastBox()->text, kCommFailed);
        EXPECT_EQ(warning.token, 2);
        EXPECT_TRUE(warning.keypadTimer);
        EXPECT_FALSE(PollingState.MonitorPolling);
        EXPECT_TRUE(MonitorPanelState.StopRequested);
        EXPECT_TRUE(panel_.listsEnabled);
        EXPECT_EQ(panel_.gaugeResets, 1);
        // When a later read fails, the tuning has already been read, but the knobs still have
        // their old positions: they are set after the set-up has succeeded as a whole.
        EXPECT_EQ(panel_.knobs, (std::array<int, 3>{200, 50, 0}));
        EXPECT_EQ(panel_.updates, (std::array<int, 5>{}));
        emulator_->setRegister(c.reg, kept);
    }
}

// A full scale of 0 would be useless as a meter range, so the fallback values 60, 460 and 6000 are
// used although the reads themselves succeeded. A failed read of 1488 is the one set-up failure
// here that lets Start go on; it leaves Slot05D0 unchanged.
TEST_P(MonitorPanelLink, ZeroFullScalesAndAMissingRatedCurrentDoNotStopTheStart)
{
    emulator_->setRegister(771, 0);
    emulator_->setRegister(772, 0);
    emulator_->setRegister(1538, 0);
    emulator_->setRegister(1288, 10);
    emulator_->removeRegister(1488);
    Select("System Set-point", "Output Frequency", "Output Voltage", "No Signal Selected");

    EXPECT_EQ(StartUntil([&] { return panel_.points.size() == 1; }), PollingStart::Ran);

    EXPECT_TRUE(LastBox() == std::nullopt);
    EXPECT_FLOAT_EQ(MonitorFullScale.SlotMaxFrequency[3], 60.0f);
    EXPECT_FLOAT_EQ(MonitorFullScale.SlotMaxVoltage[6], 460.0f);
    EXPECT_FLOAT_EQ(MonitorFullScale.SlotFeedbackMax[1], 6000.0f);
    EXPECT_FLOAT_EQ(MonitorFullScale.Slot05D0[1], 100.0f);  // as it was
    EXPECT_EQ(panel_.updates, (std::array<int, 5>{0, 1, 1, 1, 0}));

    // Capacity code 10 gives tenths.
    emulator_->setRegister(1488, 1234);
    panel_.points.clear();
    EXPECT_EQ(StartUntil([&] { return panel_.points.size() == 1; }), PollingStart::Ran);
    // The same word 1234 that means 12.34 with capacity code 33 means 123.4 with code 10, so the
    // capacity code has to be read before this register can be scaled.
    EXPECT_FLOAT_EQ(MonitorFullScale.Slot05D0[4], 123.4f);
}

// A failed read skips the meter update for that slot, so its last value stays, and the loop moves
// on without a message. The slot is asked again in each round, which gives three reads in three
// rounds.
TEST_P(MonitorPanelLink, ASlotThatCannotBeReadKeepsItsValueWhileTheOthersGoOn)
{
    emulator_->setRegister(421, 0);
    Select("System Set-point", "Output Frequency", "No Signal Selected", "Output Voltage");
    emulator_->removeRegister(0x0041);

    // Slot 4 is the last slot with a signal, so stopping at its third update leaves complete
    // rounds and makes the counts of the other slots exact.
    EXPECT_EQ(StartUntil([&] { return panel_.updates[4] == 3; }), PollingStart::Ran);

    EXPECT_EQ(panel_.updates, (std::array<int, 5>{0, 3, 0, 0, 3}));
    EXPECT_EQ(ReadsOf(0x0041), 3u);
    EXPECT_TRUE(LastBox() == std::nullopt);
    EXPECT_FALSE(deadline_.hit);
}

// Compares the common log of panel and keypad. One keypad cycle follows each loop step, so the
// slow monitor round does not starve the keypad of the line.
TEST_P(MonitorPanelLink, WithTheKeypadOpenEveryStepHandsOverToOneKeypadCycle)
{
    Select("System Set-point", "Output Frequency", "No Signal Selected", "Output Voltage");
    keypad_.Open();
    EXPECT_EQ(StartUntil([&] { return panel_.points.size() == 2; }), PollingStart::Ran);

    // The passed-over slot 3 hands over, too.
    const Log round{"slot1", "cycle", "slot2", "cycle", "cycle", "slot4", "cycle", "pi"};
    Log expected = round;
    // The cycle after the first PI step is added here and not in the round, because the second
    // round is stopped at its PI step and has no cycle after it.
    expected.push_back("cycle");
    expected.insert(expected.end(), round.begin(), round.end());
    Log seen = log_;
    // Whatever was logged while Start was still setting up is cut away; the comparison begins at
    // the first slot update.
    const auto first = std::find(seen.begin(), seen.end(), "slot1");
    ASSERT_NE(first, seen.end());
    seen.erase(seen.begin(), first);
    // Stop closes the keypad, and the loop ends.
    expected.insert(expected.end(), {"close", "gauges reset", "gauges reset"});
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(PollingState.KeypadActive);
    EXPECT_FALSE(keypad_.timer.isActive());
    EXPECT_FALSE(deadline_.hit);
}

// The keypad cycle has the line when Start is asked for, so Start returns Queued at once and the
// set-up begins after the cycle is over. If it began inside the cycle, two conversations would mix
// on one line.
TEST_P(MonitorPanelLink, StartDuringAKeypadCycleWaitsForTheCycleThenRuns)
{
    Select("System Set-point", "No Signal Selected", "No Signal Selected", "No Signal Selected");
    const std::function<bool()> onePoint = [this] { return panel_.points.size() == 1; };
    // Set by hand because Start is called from within the keypad cycle and not through StartUntil.
    // It is cleared before the local function goes out of scope.
    until_ = &onePoint;
    // The first cycle asks for a Start while it holds the line.
    struct StartInCycle : PanelRunScript {
        StartInCycle(MonitorLoop &loop, const DriveEmulator &emulator) : loop(loop), emulator(emulator) {}
        void DuringCycle() override
        {
            // Later cycles also run this hook, so the stored result serves as the mark that the
            // Start has been asked for.
            if (start) return;
            requestsAtStart = emulator.requests().size();
            start = loop.Start();
        }
        MonitorLoop &loop;
        const DriveEmulator &emulator;
        std::optional<PollingStart> start;
        size_t requestsAtStart = 0;
    } during(loop_, *emulator_);
    keypad_.script = &during;
    keypad_.Open();

    // The queued run happens from the event loop, so the test waits for both the chart point and
    // the end of polling; the point alone would let it go on while the loop is still closing down.
    ASSERT_TRUE(WaitFor([&] { return panel_.points.size() == 1 && !PollingState.MonitorPolling; }));
    until_ = nullptr;
    const std::optional<PollingStart> &start = during.start;
    const size_t requestsAtStart = during.requestsAtStart;
    ASSERT_TRUE(start);
    EXPECT_EQ(*start, PollingStart::Queued);
    // The cycle's own status read went first; the set-up reads only followed it.
    const std::vector<EmulatorRequest> requests = emulator_->requests();
    // Makes sure that a request exists at the index used next, and that more than the keypad's own
    // read has followed.
    ASSERT_GT(requests.size(), requestsAtStart + 1);
    EXPECT_NE(requests[requestsAtStart].reg, 421);
    const auto firstSetUp = std::find_if(requests.begin(), requests.end(),
                                         [](const EmulatorRequest &r) { return r.function == 3 && r.reg == 421; });
    ASSERT_NE(firstSetUp, requests.end());
    EXPECT_GT(firstSetUp - requests.begin(), static_cast<std::ptrdiff_t>(requestsAtStart));
    EXPECT_EQ(panel_.updates[1], 1);
}

// Drives the loop pass by pass with BeginLoop and RunPass, so the token can be changed between
// passes. Token 1 lets the monitor use the line and 2 gives it to the keypad. A pass that needs
// the line and lacks the token takes its step number back, so the step is repeated and not lost.
TEST_P(MonitorPanelLink, AStepWithoutTheTokenComesAgainOnTheNextPass)
{
    Select("System Set-point", "Output Frequency", "No Signal Selected", "No Signal Selected");
    ASSERT_TRUE(loop_.BeginLoop());
    // BeginLoop has already sent the set-up reads; they are dropped so that the final list shows
    // the traffic of the single passes.
    emulator_->clearRequests();

    // The keypad holds the line: the step counter goes back (from slot 1 to
    // the PI step), nothing is read, and slot 1 comes again.
    PollingState.Token = 2;
    loop_.RunPass();
    EXPECT_EQ(loop_.Step(), 5);
    EXPECT_TRUE(Reads().empty());

    PollingState.Token = 1;
    loop_.RunPass();
    EXPECT_EQ(loop_.Step(), 1);
    PollingState.Token = 2;
    loop_.RunPass();
    EXPECT_EQ(loop_.Step(), 1);
    PollingState.Token = 1;
    loop_.RunPass();
    EXPECT_EQ(loop_.Step(), 2);
    // Slots without a signal pass over whoever holds the line; the PI step waits.
    PollingState.Token = 2;
    // Of these three passes the first two go over the empty slots 3 and 4. The third reaches the
    // PI step, finds the token with the keypad and returns to 4.
    loop_.RunPass();
    loop_.RunPass();
    loop_.RunPass();
    EXPECT_EQ(loop_.Step(), 4);
    PollingState.Token = 1;
    loop_.RunPass();
    EXPECT_EQ(loop_.Step(), 5);

    EXPECT_EQ(Reads(), (std::vector<uint16_t>{0x0720, 0x0041, 56, 57, 58}));
    EXPECT_EQ(panel_.updates, (std::array<int, 5>{0, 1, 1, 0, 0}));
    EXPECT_EQ(panel_.points.size(), 1u);
    // Ends what BeginLoop started, as no Start is around these passes to do it.
    loop_.EndLoop();
}

// The heartbeat only marks the keep-alive as due, and the loop does the work before its next slot.
// Over Modbus TCP it checks register 385, then the status, then reads register 1 and writes the
// same word back. It stops at the first check that does not hold. Over the serial line the mark is
// cleared without any traffic.
TEST_P(MonitorPanelLink, KeepAliveOverModbusTcpWritesTheOperationCommandBackToARunningDrive)
{
    struct Case {
        const char *name;
        uint16_t mode;      // 385
        uint16_t status;    // 32
        bool keypadOpen;
        std::vector<uint16_t> reads;
        Writes writes;
        int interval;  // the heartbeat interval the keep-alive set
    };
    const Case cases[] = {
        {"running under the PC", 3, 1, false, {385, 32, 1}, {{1, 5}}, 0},
        {"not under the PC", 0, 1, false, {385}, {}, 0},
        {"stopped", 3, 0, false, {385, 32}, {}, 0},
        {"keypad open: its timer only", 3, 1, true, {}, {}, 1000},
    };
    emulator_->setRegister(1, 5);
    emulator_->setRegister(421, 0);
    Select("System Set-point", "No Signal Selected", "No Signal Selected", "No Signal Selected");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->setRegister(385, c.mode);
        emulator_->setRegister(DriveEmulator::StatusRegister, c.status);
        if (c.keypadOpen) keypad_.Open();
        panel_.updates = {};
        panel_.heartBeatInterval = 0;
        // The heartbeat fires after the first slot update.
        int interval = 0;
        EXPECT_EQ(StartUntil([&] {
                      // The tick is fired from the stop condition, which runs after each step, so
                      // it lands exactly between the first and the second read of slot 1. The
                      // count is 1 at one step only, because the PI step is off.
                      if (panel_.updates[1] == 1) interval = PanelHeartBeatTick(1000);
                      return panel_.updates[1] == 2;
                  }),
                  PollingStart::Ran);
        // A tick with the first interval of 1000 asks for 5000, so the timer slows down after its
        // first shot.
        EXPECT_EQ(interval, 5000);
        EXPECT_FALSE(MonitorPanelState.KeepAliveDue);

        // The reads between the two slot reads, without the keypad's.
        std::vector<uint16_t> between;
        bool afterFirst = false;
        for (const EmulatorRequest &r : Sent()) {
            if (r.function != 3) continue;
            if (r.reg == 0x0720) {
                if (afterFirst) break;
                afterFirst = true;
            } else if (afterFirst && !(c.keypadOpen && r.reg == DriveEmulator::StatusRegister)) {
                between.push_back(r.reg);
            }
        }
        EXPECT_EQ(between, tcp() ? c.reads : std::vector<uint16_t>{});
        EXPECT_EQ(WritesSeen(), tcp() ? c.writes : Writes{});
        EXPECT_EQ(panel_.heartBeatInterval, tcp() ? c.interval : 0);
        emulator_->clearRequests();
    }
    // The timer's interval: 1000 ms at Start, then every 5 s; a long one stays.
    EXPECT_EQ(PanelHeartBeatTick(5000), 5000);
    EXPECT_EQ(PanelHeartBeatTick(20000), 20000);
    EXPECT_TRUE(MonitorPanelState.KeepAliveDue);
}

// Sets the flags the tuner buttons would set and lists writes and PI reads in the order in which
// they reach the drive. A changed value is written first, followed by the store command, and the
// step's reads come after. With several flags set, one value is dealt with per step, in the order
// gain, integral, derivative.
TEST_P(MonitorPanelLink, EachTuningWriteIsFollowedByTheStoreCommandOnePerPiStep)
{
    Select("No Signal Selected", "No Signal Selected", "No Signal Selected", "No Signal Selected");
    // A marker placed among the writes for each read of register 56, the first read of a PI step.
    // It shows in which step a write was sent.
    const Write piReads{56, 0};  // stands for the PI step's reads
    struct Case {
        const char *name;
        bool p, i, d;
        std::array<int, 3> knobs;
        Writes writes;  // and the reads of the first three PI steps
    };
    const Case cases[] = {
        {"P", true, false, false, {255, 0, 0}, {{422, 255}, {0x0900, 0}, piReads, piReads, piReads}},
        {"I", false, true, false, {0, 3600, 0}, {{423, 3600}, {0x0900, 0}, piReads, piReads, piReads}},
        {"D", false, false, true, {0, 0, 1000}, {{425, 1000}, {0x0900, 0}, piReads, piReads, piReads}},
        {"P and I: one per step", true, true, false, {20, 30, 0},
         {{422, 20}, {0x0900, 0}, piReads, {423, 30}, {0x0900, 0}, piReads, piReads}},
        {"all three in order", true, true, true, {1, 2, 3},
         {{422, 1}, {0x0900, 0}, piReads, {423, 2}, {0x0900, 0}, piReads, {425, 3}, {0x0900, 0}, piReads}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->clearRequests();
        panel_.points.clear();
        MonitorPanelState.PGainChanged = c.p;
        MonitorPanelState.ITimeChanged = c.i;
        MonitorPanelState.DTimeChanged = c.d;
        // Start's knob positions are the drive's.
        emulator_->setRegister(422, static_cast<uint16_t>(c.knobs[0]));
        emulator_->setRegister(423, static_cast<uint16_t>(c.knobs[1]));
        emulator_->setRegister(425, static_cast<uint16_t>(c.knobs[2]));
        EXPECT_EQ(StartUntil([&] { return panel_.points.size() == 3; }), PollingStart::Ran);
        Writes seen;
        for (const EmulatorRequest &r : Sent()) {
            // Function 6 is the Modbus write of a single register and function 3 the read of
            // holding registers, so the two branches cannot both take the same request.
            if (r.function == 6) seen.emplace_back(r.reg, r.value);
            if (r.function == 3 && r.reg == 56) seen.push_back(piReads);
        }
        EXPECT_EQ(seen, c.writes);
        EXPECT_FALSE(MonitorPanelState.PGainChanged || MonitorPanelState.ITimeChanged || MonitorPanelState.DTimeChanged);
    }
}

// The flag is cleared after both the value and the store command have been accepted. While the
// integral write is refused it is repeated at each PI step, no store command follows it, and the
// derivative value waits behind it. The chart goes on meanwhile, and no message appears.
TEST_P(MonitorPanelLink, ARefusedTuningWriteIsRetriedAtEveryPiStepAndBlocksTheNext)
{
    Select("No Signal Selected", "No Signal Selected", "No Signal Selected", "No Signal Selected");
    emulator_->addBehaviour<RefusedWrites>(423);
    MonitorPanelState.ITimeChanged = true;
    MonitorPanelState.DTimeChanged = true;
    EXPECT_EQ(StartUntil([&] { return panel_.points.size() == 3; }), PollingStart::Ran);
    EXPECT_EQ(WritesSeen(), (Writes{{423, 50}, {423, 50}, {423, 50}}));
    EXPECT_TRUE(MonitorPanelState.ITimeChanged);
    EXPECT_TRUE(MonitorPanelState.DTimeChanged);
    EXPECT_TRUE(LastBox() == std::nullopt);

    // A refused store command keeps the flag, too.
    emulator_->clearRequests();
    MonitorPanelState.ITimeChanged = false;
    emulator_->addBehaviour<RefusedWrites>(DriveEmulator::StoreCommandRegister);
    panel_.points.clear();
    EXPECT_EQ(StartUntil([&] { return panel_.points.size() == 2; }), PollingStart::Ran);
    // When the store command is the one refused, the whole pair is sent again at the next step,
    // value first, not just the command.
    EXPECT_EQ(WritesSeen(), (Writes{{425, 7}, {0x0900, 0}, {425, 7}, {0x0900, 0}}));
    EXPECT_TRUE(MonitorPanelState.DTimeChanged);
}

// The PI step needs its three values together. With register 58 removed, 56 and 57 can still be
// read, but no point is drawn from them.
TEST_P(MonitorPanelLink, AFailedPidReadAddsNoChartPoint)
{
    Select("System Set-point", "No Signal Selected", "No Signal Selected", "No Signal Selected");
    emulator_->removeRegister(58);
    // Stops at the third update of slot 1, when two PI steps lie behind; this is why register 58
    // has been tried twice.
    EXPECT_EQ(StartUntil([&] { return panel_.updates[1] == 3; }), PollingStart::Ran);
    EXPECT_TRUE(panel_.points.empty());
    EXPECT_EQ(ReadsOf(58), 2u);
}

// Counts the loop's passes.
class CountingLoop : public MonitorLoop {
public:
    using MonitorLoop::MonitorLoop;
    // Start runs its passes through this override, so the count covers the real loop and not just
    // calls made by the test.
    bool RunPass() override
    {
        ++passes;
        return MonitorLoop::RunPass();
    }
    int passes = 0;
};

// The loop has begun, since an unknown PID mode does not count as "nothing selected", yet none of
// its steps has work. It must then sleep until an event arrives and notice within its rounds that
// the link has gone offline.
TEST_P(MonitorPanelLink, ALoopWithNothingToPollWaitsForEventsAndLeavesWhenTheLinkGoesOffline)
{
    // PID mode 9 keeps the PI step off, and no slot holds a signal.
    emulator_->setRegister(421, 9);
    Select("No Signal Selected", "No Signal Selected", "No Signal Selected", "No Signal Selected");
    CountingLoop idle(panel_);
    // The timer has no handler; its ticks only wake the waiting loop, which could not otherwise
    // notice a change that comes with no event.
    QTimer ticker;  // the window's status timer, much faster
    ticker.start(10);
    QTimer::singleShot(200ms, [] { LinkState.Online = false; });
    deadline_.start();

    EXPECT_EQ(idle.Start(), PollingStart::Ran);

    EXPECT_FALSE(deadline_.hit);
    EXPECT_FALSE(PollingState.MonitorPolling);
    EXPECT_TRUE(panel_.listsEnabled);
    EXPECT_EQ(panel_.gaugeResets, 1);
    // At most a round of five passes per event; spinning would make many thousands.
    EXPECT_GE(idle.passes, 5);
    EXPECT_LT(idle.passes, 1000);
    EXPECT_EQ(Reads(), (std::vector<uint16_t>{421, 771, 1538, 1537, 772, 1288, 1488}));
}

// The cable to the drive cut under the polling panel, the adapter still in:
// nothing passes the line from then on. Every read of the loop fails, and no
// meter is shown anew; the failures mount to 20, at which the main window's
// status timer closes the link, and the loop leaves, its meters reset to show
// no reading.
TEST_P(MonitorPanelLink, ADriveGoneSilentUnderTheLoopFailsItsReadsUntilTheLinkCloses)
{
    // The outage is played on a serial line model, so the TCP run of this test is skipped.
    if (tcp()) GTEST_SKIP() << "the serial line's cable";
    struct PlayedLine {
        explicit PlayedLine(DriveEmulator &drive) : drive(drive) { drive.playLine(&line); }
        // The emulator is told to forget the line before the line member is destroyed, because a
        // destructor's body runs ahead of its members. An early return from the test is covered,
        // too.
        ~PlayedLine() { drive.playLine(nullptr); }
        DriveEmulator &drive;
        LineModel line{1};
    } played(*emulator_);
    // Twenty failed reads of five tries each in a few seconds.
    CommSettings.ResponseDelay = 40;
    // Twenty failures with their repeats take longer than an ordinary run, so the deadline is
    // moved out to a minute; otherwise it could end the loop before the link closes.
    deadline_.timer.setInterval(60s);
    Select("System Set-point", "Output Frequency", "No Signal Selected", "Output Voltage");
    std::optional<std::array<int, 5>> shownAtCut;
    bool failuresMounted = false;
    // The main window's status timer.
    QTimer status;
    QObject::connect(&status, &QTimer::timeout, [&failuresMounted] {
        // Closing happens at a count of 20 or more. The count is reset afterwards so that the next
        // tick does not close the link a second time.
        if (LinkState.FailedCount <= 19) return;
        failuresMounted = true;
        CloseLostLink();
        LinkState.FailedCount = 0;
    });
    status.start(500);

    const PollingStart start = StartUntil([&] {
        const int shown = panel_.updates[1] + panel_.updates[2] + panel_.updates[4];
        // Six updates are two rounds of the three selected slots, so every meter has shown a value
        // before the cut. The copy taken here also keeps the branch from running again.
        if (!shownAtCut && shown >= 6) {
            played.line.outage(emulator_->lineNowMs(), std::numeric_limits<qint64>::max());
            shownAtCut = panel_.updates;
        }
        // The condition never asks for a stop. The loop has to leave by itself once the status
        // timer has closed the link.
        return false;
    });

    EXPECT_EQ(start, PollingStart::Ran);
    EXPECT_FALSE(deadline_.hit) << "the loop polled on";
    ASSERT_TRUE(shownAtCut.has_value());
    EXPECT_EQ(panel_.updates, *shownAtCut);
    EXPECT_TRUE(failuresMounted);
    EXPECT_FALSE(LinkState.Online);
    EXPECT_EQ(LinkState.Loss, LinkLoss::DriveStoppedAnswering);
    EXPECT_FALSE(PollingState.MonitorPolling);
    EXPECT_EQ(panel_.gaugeResets, 1);
    EXPECT_EQ(log_.back(), "gauges reset");
}

// Start has two refusals. During polling it returns silently, which guards against a second press;
// offline it explains itself in a box. In both cases nothing is sent and the maximum indicators
// are not reset.
TEST_P(MonitorPanelLink, StartIsRefusedWhilePollingAndOffline)
{
    PollingState.MonitorPolling = true;
    EXPECT_EQ(loop_.Start(), PollingStart::Refused);
    EXPECT_EQ(panel_.maximumResets, 0);
    PollingState.MonitorPolling = false;

    LinkState.Online = false;
    EXPECT_EQ(loop_.Start(), PollingStart::Refused);
    ASSERT_TRUE(LastBox());
    EXPECT_EQ(LastBox()->icon, platform::MessageIcon::Confirmation);
    EXPECT_EQ(LastBox()->text,
              QStringLiteral("You are currently OFFLINE, in order to use the monitor panel real-time you must first "
                             "establish communication with the unit.\rSelect the \"Go Online\" option from the main "
                             "window to establish communication."));
    EXPECT_TRUE(emulator_->requests().empty());
    EXPECT_EQ(panel_.maximumResets, 0);
}

// ------------------------------------------------------------------- PI tuner

TEST(PiTuner, SetButtonsQueueTheirWriteWhilePollingBehindThePassword)
{
    platform::ScriptedMessages messages;
    for (PiKnob knob : {PiKnob::Gain, PiKnob::IntegralTime}) PiSetClick(knob);
    EXPECT_FALSE(MonitorPanelState.PGainChanged);
    EXPECT_FALSE(MonitorPanelState.ITimeChanged);
    ASSERT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("Monitor Panel is currently not active, press Start button to activate."));
    PiSetClick(PiKnob::DerivativeTime);
    EXPECT_TRUE(MonitorPanelState.DTimeChanged);

    PollingState.MonitorPolling = true;
    PiSetClick(PiKnob::Gain);
    PiSetClick(PiKnob::IntegralTime);
    EXPECT_TRUE(MonitorPanelState.PGainChanged);
    EXPECT_TRUE(MonitorPanelState.ITimeChanged);
    // Still the two messages from before: the clicks made while polling were accepted without a
    // word.
    EXPECT_EQ(messages.shown().size(), 2u);

    struct Case {
        bool polling;
        bool option;
        const char *password;
        std::array<bool, 3> asks;  // P, I, D
    };
    // A password is asked for when a click would really queue a write. Without polling that leaves
    // the derivative button alone, and with the option off none of the buttons asks.
    const Case cases[] = {
        {true, true, "hash", {true, true, true}},
        {false, true, "hash", {false, false, true}},  // nothing would be written
        {true, false, "hash", {false, false, false}},
        {true, true, "", {false, false, false}},
    };
    for (const Case &c : cases) {
        PollingState.MonitorPolling = c.polling;
        ProgramOptions.PasswordForDrive = c.option;
        ProgramOptions.SettingsPassword = QString::fromLatin1(c.password);
        EXPECT_EQ((std::array<bool, 3>{PiSetNeedsPassword(PiKnob::Gain), PiSetNeedsPassword(PiKnob::IntegralTime),
                                       PiSetNeedsPassword(PiKnob::DerivativeTime)}),
                  c.asks)
            << c.polling << c.option << c.password;
    }
}

// A step is 10 for the gain and 1 for the two times, and the result is held at the ends of the
// range: 2495 + 10 becomes 2500, and 5 - 10 becomes 0. The label divides by 100 for gain and
// derivative time and by 10 for integral time, so 49 reads "4.9".
TEST(PiTuner, KnobsMoveByTheirStepWithinTheirRange)
{
    struct Case {
        PiKnob knob;
        int position;
        int steps;
        int moved;
        const char *label;  // of the moved position
    };
    const Case cases[] = {
        {PiKnob::Gain, 245, 1, 255, "2.55"},          {PiKnob::Gain, 2495, 1, 2500, "25.00"},
        {PiKnob::Gain, 5, -1, 0, "0.00"},             {PiKnob::IntegralTime, 50, -1, 49, "4.9"},
        {PiKnob::IntegralTime, 3600, 1, 3600, "360.0"}, {PiKnob::DerivativeTime, 999, 2, 1000, "10.00"},
        {PiKnob::DerivativeTime, 0, 1, 1, "0.01"},
    };
    for (const Case &c : cases) {
        const int moved = MovePiKnob(c.knob, c.position, c.steps);
        EXPECT_EQ(moved, c.moved) << c.position;
        EXPECT_EQ(PiKnobText(c.knob, moved), QString::fromLatin1(c.label)) << c.position;
    }
}

// ----------------------------------------------------------------------- demo

TEST(MonitorDemo, SimulatedPiControllerRisesSaturatesAndFalls)
{
    struct Step {
        double output;
        double integral;
        double error;
    };
    struct Case {
        const char *name;
        double integralTime;
        double gain;
        double feedback;
        double setpoint;
        double integralBefore;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // Gain 2 and I time 0.5: 10 x 2 + 20, then the integral grows by 20 a step up to 100.
        {"first output and saturation", 0.5, 2, 50, 60, 0,
         {{40, 20, 10}, {60, 40, 10}, {80, 60, 10}, {100, 80, 10}, {100, 100, 10}, {100, 100, 10}}},
        // The integral falls to 0 and stays; the output is 0 while the proportional part is larger.
        {"negative error", 1, 1, 60, 50, 15, {{0, 5, -10}, {0, 0, -10}, {0, 0, -10}}},
        {"negative error below the integral", 1, 0.5, 60, 58, 15, {{12, 13, -2}}},
        {"zero I time", 0, 1, 50, 60, 30, {{40, 30, 10}, {40, 30, 10}}},
        {"I time just below 0.01", 0.009, 1, 50, 60, 30, {{40, 30, 10}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The integral lives in the global state between calls, so it is set once for each case
        // and the steps then build on one another.
        MonitorPanelState.PiIntegral = c.integralBefore;
        for (const Step &s : c.steps) {
            EXPECT_DOUBLE_EQ(SimulatePiStep(c.integralTime, c.gain, c.feedback, c.setpoint), s.output);
            EXPECT_DOUBLE_EQ(MonitorPanelState.PiOutput, s.output);
            EXPECT_DOUBLE_EQ(MonitorPanelState.PiIntegral, s.integral);
            EXPECT_DOUBLE_EQ(MonitorPanelState.PiError, s.error);
        }
    }
}

// Checks the made-up readings with a given draw, then the tick that steps through the slots. The
// draw is added to a base: 1400 + 9 is 1409 and shown as 140.9, and 4500 + 99 is 4599 and shown as
// 45.99. With Auto off, slots 1 and 2 take the sliders (120 gives 1200) while slot 3 still uses
// the draw.
TEST(MonitorDemo, TickValuesPerSlot)
{
    struct Case {
        int slot;
        bool autoMode;
        uint32_t draw;
        const char *unit;
        uint16_t raw;
        double value;
        double maximum;
    };
    const Case cases[] = {
        {1, true, 9, "PSI", 1409, 140.9, 200},  {2, true, 19, "PSI", 1419, 141.9, 200},
        {3, true, 99, "Hz", 4599, 45.99, 60},   {4, true, 0, "V", 3450, 345.0, 460},
        // The sliders (set-point 120, feedback 100) with Auto unchecked.
        {1, false, 9, "PSI", 1200, 120.0, 200}, {2, false, 9, "PSI", 1000, 100.0, 200},
        {3, false, 1, "Hz", 4501, 45.01, 60},
    };
    for (const Case &c : cases) {
        const DemoSlotValue v = DemoSlotReading(c.slot, c.autoMode, 120, 100, c.draw);
        EXPECT_EQ(v.unit, QString::fromLatin1(c.unit)) << c.slot;
        EXPECT_EQ(v.raw, c.raw) << c.slot;
        EXPECT_DOUBLE_EQ(v.value, c.value) << c.slot;
        EXPECT_DOUBLE_EQ(v.maximum, c.maximum) << c.slot;
    }

    // A tick shows the slot's value on a 0-based range and sets the full scale it stands for.
    MonitorPanelState.DemoSlot = 1;
    std::vector<int> shownSlots;
    for (int tick = 0; tick < 5; ++tick) {
        int slot = 0;
        const DemoSlotValue v = DemoTickSlot(true, 100, 50, slot);
        shownSlots.push_back(slot);
        EXPECT_DOUBLE_EQ(MonitorReading.Value, v.value);
        EXPECT_DOUBLE_EQ(MonitorReading.Minimum, 0);
        EXPECT_DOUBLE_EQ(MonitorReading.Maximum, v.maximum);
        EXPECT_EQ(MonitorReading.Decimals, 0);
        EXPECT_FALSE(MonitorReading.Text.isEmpty());
        // The tick makes its own draw, so its value is not known in advance and is compared with
        // the limits 4500 to 4599 here.
        if (slot == 3) {
            EXPECT_GE(v.raw, 4500);
            EXPECT_LE(v.raw, 4599);
        }
    }
    EXPECT_EQ(shownSlots, (std::vector<int>{1, 2, 3, 4, 1}));
    // These are the maxima of the individual slots, written to the full-scale record as their
    // ticks came round; the check needs all four slots to have had a turn.
    EXPECT_FLOAT_EQ(MonitorFullScale.FeedbackMax, 200.0f);
    EXPECT_FLOAT_EQ(MonitorFullScale.MaxFrequency, 60.0f);
    EXPECT_FLOAT_EQ(MonitorFullScale.MaxVoltage, 460.0f);
}

// In automatic mode the draws decide the point, and the sliders are to follow: 104 is twice the
// 52, as a slider counts half percents. In manual mode the sliders are the input, and -1 tells the
// caller to leave them where they are.
TEST(MonitorDemo, PiChartPointsAutomaticOrFromTheSliders)
{
    const DemoPidValues automatic = DemoPidPoint(true, 0, 0, 200, 50, {0.5, 0, 0.5});
    EXPECT_EQ(automatic.point.values, (std::array<double, 3>{52, 52, 52.5}));
    EXPECT_EQ(automatic.point.texts[2], QStringLiteral("52.50 %"));
    EXPECT_EQ(automatic.feedbackSlider, 104);
    EXPECT_EQ(automatic.setPointSlider, 100);

    // Set-point slider 120 and feedback 100: 60 % and 50 %; knobs 200 and 50: Kp 2, Ti 0.5.
    const DemoPidValues first = DemoPidPoint(false, 120, 100, 200, 50, {});
    EXPECT_EQ(first.point.values, (std::array<double, 3>{50, 10, 40}));
    EXPECT_EQ(first.point.texts, (std::array<QString, 3>{QStringLiteral("50.00 %"), QStringLiteral("10.00 %"),
                                                          QStringLiteral("40.00 %")}));
    EXPECT_EQ(first.feedbackSlider, -1);
    EXPECT_EQ(first.setPointSlider, -1);
    // The same call again gives 60 and not 40, because the integral of the first call is kept and
    // has grown from 20 to 40.
    EXPECT_DOUBLE_EQ(DemoPidPoint(false, 120, 100, 200, 50, {}).point.values[2], 60);
}

} // namespace
} // namespace pemtra::test
