// The keypad's cycle against the drive emulator over both media: what each
// queued request writes, how a failed step or a running drive ends it, and
// what the display reads make of the drive's words; its monitor decoding and
// monitor lists on tables of their own.

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "operation/KeypadCycle.h"
#include "operation/MonitorDecoding.h"
#include "operation/OperationState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pemtra::test {
namespace {

using Write = std::pair<uint16_t, uint16_t>;
using Writes = std::vector<Write>;

constexpr int kComPort = 7;

// The window's controls as the cycle sees them.
struct PanelStandIn : KeypadPanel {
    KeypadDisplaySelection chosen = KeypadDisplaySelection::Setpoint;
    // Positions count from 1 as in a combo box whose first entry is the empty choice: position 1
    // clears the line, and position 2 picks the entry at index 1 of the filled monitor list.
    std::array<int, 3> positions{1, 1, 1};
    QString ref1;
    QString ref2;
    int handKnob = -1;
    // The busy key of every change shown, without repeats.
    std::vector<KeypadKey> busySeen;

    KeypadDisplaySelection ChosenDisplay() const override { return chosen; }
    void ChooseDisplay(KeypadDisplaySelection selection) override { chosen = selection; }
    int MonitorPosition(int line) const override { return positions.at(static_cast<size_t>(line - 1)); }
    QString SetpointText() const override { return ref1; }
    QString HandReferenceText() const override { return ref2; }
    void ShowSetpoint(const QString &text) override { ref1 = text; }
    void ShowHandReference(const QString &text, int knobPosition) override
    {
        ref2 = text;
        handKnob = knobPosition;
    }
    void ShowKeypadDisplay(const KeypadDisplayModel &model) override
    {
        // A cycle may show the model several times with the same key busy. Dropping repeats leaves
        // just the changes, so a served request reads as its key followed by None.
        if (busySeen.empty() || busySeen.back() != model.busyKey) busySeen.push_back(model.busyKey);
    }
};

// Runs each test once over serial and once over Modbus/TCP. A test sets registers, the panel and
// the global KeypadState, calls Cycle(), then judges by the emulator's request log and by what
// reached the panel and the model.
class KeypadCycleLink : public ::testing::TestWithParam<LinkMedium> {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        // A stopped drive without a fault: status word 32 is 0, reference source 384 is 1 and run
        // source 385 is 0, so it is not under PC control. Register 771 counts tenths of a hertz,
        // so 600 is 60.0 Hz.
        const std::pair<uint16_t, uint16_t> words[] = {
            {1, 0},     {16, 0},    {32, 0},   {128, 0},  {292, 0},  {293, 0},  {384, 1},
            {385, 0},   {640, 0},   {771, 600}, {1024, 0}, {1025, 0}, {1026, 0}, {1027, 0},
            {1028, 0},  {1537, 0},  {1538, 0}, {2320, 0}};
        for (const auto &[reg, value] : words) emulator_->setRegister(reg, value);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
        // A fatal assertion inside ConnectDriveLink leaves that function alone, so SetUp has to
        // ask for the failure itself and return.
        if (HasFatalFailure()) return;
        // Drops whatever connecting sent, so the log a test reads begins with its own first cycle.
        emulator_->clearRequests();
    }

    // Runs before the fixture's members are destroyed, so the link is gone before the emulator it
    // talks to.
    void TearDown() override { DisconnectDriveLink(); }

    bool tcp() const { return GetParam() == LinkMedium::Tcp; }

    // Panel and model are kept from call to call, like KeypadState, so a later cycle sees what an
    // earlier one left. Tests that need a clean start reset them by hand.
    void Cycle() { RunKeypadCycle(panel_, model_); }

    // Function 6 is Modbus's write of a single register. The result holds every such request since
    // the last clearRequests(), in order, including refused and resent ones.
    Writes writes() const
    {
        Writes out;
        for (const EmulatorRequest &r : emulator_->requests())
            if (r.function == 6) out.emplace_back(r.reg, r.value);
        return out;
    }

    // Function 3 is Modbus's register read. Register 771 serves as the mark that a cycle went on
    // to its display reads.
    bool Read(uint16_t reg) const
    {
        const auto &log = emulator_->requests();
        return std::any_of(log.begin(), log.end(), [reg](const EmulatorRequest &r) { return r.function == 3 && r.reg == reg; });
    }

    // Every request of `function` to `reg` is answered with an exception.
    void Refuse(uint8_t function, uint16_t reg)
    {
        // The connection has the emulator as its context and is never undone here, so a refusal
        // lasts until that emulator is destroyed, and further calls add to the earlier ones.
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                         [this, function, reg](const EmulatorRequest &r) {
                             if (r.function == function && r.reg == reg)
                                 emulator_->setFaults(EmulatorFaults{.exceptionCode = 4}, 1);
                         });
    }

    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    platform::ScriptedMessages messages_;
    std::unique_ptr<DriveEmulator> emulator_;
    PanelStandIn panel_;
    KeypadDisplayModel model_;
};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, KeypadCycleLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp), MediumName);

TEST_P(KeypadCycleLink, EachRequestWritesItsRegistersInOrderAndFreesItsKey)
{
    // What the request does to StopLatched.
    enum class Latch { Sets, Clears, Keeps };
    struct Case {
        const char *name;
        // A pointer to member lets one table row both raise a request and check afterwards that
        // the cycle took it back.
        bool KeypadStateRecord::*flag;
        std::function<void(DriveEmulator &, PanelStandIn &)> prepare;
        Writes serial;
        Writes overTcp;
        KeypadKey key;
        Latch latch;
    };
    const auto none = [](DriveEmulator &, PanelStandIn &) {};
    // Register 1 shows which old bits survive. Stop starts from 5 and writes 0, so bit 2 goes
    // along with bit 0; run starts from 4 and writes 5, so bit 2 stays. The set-point 150.27 is
    // cut to the maximum 145.0 and sent with one decimal as 1450; the hand reference 42.5 goes out
    // in hundredths as 4250. PC control differs by medium in the run source it writes: 2 on
    // serial, 3 over TCP.
    const Case cases[] = {
        {"stop", &KeypadStateRecord::RequestStop, [](DriveEmulator &e, PanelStandIn &) { e.setRegister(1, 5); },
         {{1, 0}}, {{1, 0}}, KeypadKey::Stop, Latch::Sets},
        {"run", &KeypadStateRecord::RequestRun, [](DriveEmulator &e, PanelStandIn &) { e.setRegister(1, 4); },
         {{1, 5}}, {{1, 5}}, KeypadKey::Run, Latch::Clears},
        // S5 in Hand Mode: the serial command keeps the old bits, Modbus/TCP drops them.
        {"hand", &KeypadStateRecord::RequestHand,
         [](DriveEmulator &e, PanelStandIn &) {
             e.setRegister(1, 4);
             // The expected writes hold neither 293 nor 2320, so switching to hand must leave the
             // reference stored in the drive as it is.
             e.setRegister(293, 1234);
         },
         {{292, 1}, {1, 4 | 256 | 1}}, {{292, 1}, {1, 16 | 1}}, KeypadKey::Hand, Latch::Clears},
        {"reset", &KeypadStateRecord::RequestReset, none, {{1, 8}}, {{1, 8}}, KeypadKey::None, Latch::Sets},
        {"set-point above its maximum", &KeypadStateRecord::RequestSetpoint,
         [](DriveEmulator &, PanelStandIn &p) { p.ref1 = QStringLiteral("150.27"); }, {{640, 1450}, {2320, 0}},
         {{640, 1450}, {2320, 0}}, KeypadKey::Setpoint, Latch::Keeps},
        {"hand reference", &KeypadStateRecord::RequestHandReference,
         [](DriveEmulator &, PanelStandIn &p) { p.ref2 = QStringLiteral("42.5"); }, {{293, 4250}, {2320, 0}},
         {{293, 4250}, {2320, 0}}, KeypadKey::HandReference, Latch::Keeps},
        {"PC control on", &KeypadStateRecord::RequestPcOn, none, {{385, 2}, {384, 0}, {2320, 0}},
         {{385, 3}, {384, 0}, {2320, 0}}, KeypadKey::None, Latch::Keeps},
        {"PC control off", &KeypadStateRecord::RequestPcOff, none, {{385, 0}, {384, 0}, {2320, 0}},
         {{385, 0}, {384, 0}, {2320, 0}}, KeypadKey::None, Latch::Keeps},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one emulator and the global state, so each begins by wiping what the
        // previous one left behind.
        KeypadState = {};
        KeypadState.SetpointMax = 145.0;
        KeypadState.SetpointDecimals = 1;
        // Both values name the third input: 64 << 2 is 256 on serial and 4 << 2 is 16 over TCP.
        // The hand case expects this bit in its write to register 1.
        KeypadState.HandBit = tcp() ? 16 : 256;
        // The latch starts opposite to the result for Sets (false, then true) and Clears (true,
        // then false). For Keeps it starts true and must stay true, which is why the check below
        // expects true for all but Clears.
        KeypadState.StopLatched = c.latch != Latch::Sets;
        panel_ = {};
        panel_.chosen = KeypadDisplaySelection::Monitor;
        c.prepare(*emulator_, panel_);
        // The .* operator binds more loosely than the dot, so this reads as KeypadState.*(c.flag).
        KeypadState.*c.flag = true;
        emulator_->clearRequests();

        Cycle();
        EXPECT_FALSE(KeypadState.*c.flag);
        EXPECT_EQ(writes(), tcp() ? c.overTcp : c.serial);
        EXPECT_EQ(KeypadState.StopLatched, c.latch != Latch::Clears);
        if (c.key != KeypadKey::None) {
            // The key is shown busy while its request is served and is free again by the end of
            // the same cycle, with no other key between. The extra parentheses keep the commas in
            // the braces from splitting the macro's arguments.
            EXPECT_EQ(panel_.busySeen, (std::vector<KeypadKey>{c.key, KeypadKey::None}));
        }
        // The display reads follow every request but PC control's failures.
        EXPECT_TRUE(Read(771));
    }
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_P(KeypadCycleLink, RunAndHandChooseTheirReferenceLineAndHandShowsTheDrivesReference)
{
    emulator_->setRegister(293, 1234);
    // Set by hand because the request is served before the cycle reads 771, so the knob would
    // otherwise be placed with whatever maximum was there.
    KeypadState.MaxFrequency = 60.0;
    KeypadState.HandBit = tcp() ? 4 : 64;
    KeypadState.RequestHand = true;
    panel_.chosen = KeypadDisplaySelection::Monitor;
    Cycle();
    EXPECT_EQ(panel_.chosen, KeypadDisplaySelection::HandReference);
    EXPECT_EQ(panel_.ref2, QStringLiteral("12.34"));
    // 12.34 of 60.0 is 20.57 percent, which rounds to 21.
    EXPECT_EQ(panel_.handKnob, 21);
    EXPECT_EQ(model_.REFLABEL, QStringLiteral("P5-02= "));
    EXPECT_EQ(model_.AutoSetpointLabel, QStringLiteral("Hand: Reference"));

    // The panel still stands on the hand reference line from the first cycle, so run has to switch
    // it back to the set-point line.
    KeypadState.RequestRun = true;
    Cycle();
    EXPECT_EQ(panel_.chosen, KeypadDisplaySelection::Setpoint);
    EXPECT_EQ(model_.REFLABEL, QStringLiteral("U1-01= "));
    EXPECT_EQ(model_.AutoSetpointLabel, QStringLiteral("Auto:   Set-Point"));
}

TEST_P(KeypadCycleLink, OneRequestPerCycleInTableOrder)
{
    KeypadState.RequestRun = true;
    KeypadState.RequestStop = true;
    Cycle();
    // Stop goes first although run was raised before it: the order comes from the cycle's own
    // table, and run stays queued for the next cycle.
    EXPECT_EQ(writes(), (Writes{{1, 0}}));
    EXPECT_TRUE(KeypadState.RequestRun);
    emulator_->clearRequests();
    Cycle();
    // Register 1 holds 0 after the stop, so run writes just its own bit.
    EXPECT_EQ(writes(), (Writes{{1, 1}}));
    EXPECT_FALSE(KeypadState.RequestRun);
}

TEST_P(KeypadCycleLink, AFailedStepEndsTheRequestAndPcControlsFailureEndsTheCycle)
{
    struct Case {
        const char *name;
        bool KeypadStateRecord::*flag;
        uint8_t refusedFunction;
        uint16_t refusedRegister;
        std::vector<uint16_t> writtenBefore;  // registers written before the refused step
        bool displayReads;
    };
    // A step that fails must hold back the writes after it: without 292 no write to register 1,
    // without 640 none to 2320, without 384 none to 2320. PC control on has already written 385 by
    // then. The last column tells PC control's requests, which end the whole cycle, from the
    // others, after which the display reads go on.
    const Case cases[] = {
        {"stop's read", &KeypadStateRecord::RequestStop, 3, 1, {}, true},
        {"hand's mode reference", &KeypadStateRecord::RequestHand, 6, 292, {}, true},
        {"set-point", &KeypadStateRecord::RequestSetpoint, 6, 640, {}, true},
        {"PC control on's reference source", &KeypadStateRecord::RequestPcOn, 6, 384, {385}, false},
        {"PC control off's run source", &KeypadStateRecord::RequestPcOff, 6, 385, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A drive of its own for each case, so no refusal outlives its case.
        DisconnectDriveLink();
        // SetUp replaces emulator_, which destroys the old one together with its refusals. The
        // link must be closed before that, hence the disconnect first.
        SetUp();
        ASSERT_FALSE(HasFatalFailure());
        KeypadState = {};
        // Any bit will do on both media, as the hand case is refused at 292 before register 1 is
        // written.
        KeypadState.HandBit = 64;
        panel_ = {};
        // The set-point request needs a number in its box; with an empty box it would send nothing
        // and never meet the refusal at 640.
        panel_.ref1 = QStringLiteral("10");
        Refuse(c.refusedFunction, c.refusedRegister);
        KeypadState.*c.flag = true;

        Cycle();
        // The refused write reached the drive (perhaps resent); nothing after it did.
        std::vector<uint16_t> written;
        for (const Write &w : writes())
            if (w.first != c.refusedRegister) written.push_back(w.first);
        EXPECT_EQ(written, c.writtenBefore);
        // Stop refused at its read must not set the latch, since no stop was sent.
        EXPECT_FALSE(KeypadState.StopLatched);
        EXPECT_EQ(Read(771), c.displayReads);
        // The key is freed on failure as well; otherwise it would stay shown as busy.
        EXPECT_EQ(model_.busyKey, KeypadKey::None);
    }
}

TEST_P(KeypadCycleLink, PcControlOnWithTheDriveRunningWritesNothingAndReadsNothingMore)
{
    // Only register 16 says that the drive runs; the status word 32 is still 0 from SetUp. The
    // check before PC control therefore goes by 16.
    emulator_->setRegister(16, 1);
    KeypadState.RequestPcOn = true;
    Cycle();
    EXPECT_TRUE(writes().empty());
    EXPECT_FALSE(Read(771));
    // Has to be fatal, because the next check takes the last message shown.
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().text,
              QStringLiteral("The Pemtra is currently running, in order to continue the Pemtra has to be stopped!"));
}

TEST_P(KeypadCycleLink, BoxWithoutANumberSendsNothing)
{
    for (const char *text : {"", ".", "1.2.3"}) {
        SCOPED_TRACE(text);
        // Filled anew for each text, since a cycle may itself put the drive's set-point into this
        // box.
        panel_.ref1 = QString::fromLatin1(text);
        panel_.ref2 = QString::fromLatin1(text);
        KeypadState.RequestSetpoint = true;
        Cycle();
        KeypadState.RequestHandReference = true;
        Cycle();
        // The log is not cleared in the loop, so this covers all cycles so far.
        EXPECT_TRUE(writes().empty());
        EXPECT_EQ(model_.busyKey, KeypadKey::None);
    }
}

TEST_P(KeypadCycleLink, SetpointScalingGivesTheMaximumDecimalsAndTheBoxText)
{
    struct Case {
        uint16_t scaling;
        int decimals;
        double maximum;
        const char *label;
        const char *box;  // the set-point register holding 50
    };
    // The ten-thousands digit gives the decimals and the other four digits the maximum: 11234 is
    // one decimal and 1234 / 10 = 123.4. Four zeros behind a digit from 1 to 3 stand for 10000, so
    // 20000 gives 10000 / 100 = 100.0. Without a usable maximum, as for 0 and 40000, the keypad's
    // 145.0 is taken. The box scales the raw 50 with the same decimals, 0.50 for two, but with
    // four decimals it shows 50.0.
    const Case cases[] = {
        {1234, 0, 1234, "1234", "50"},      {11234, 1, 123.4, "123.4", "5.0"},
        {20123, 2, 1.23, "1.23", "0.50"},   {31234, 3, 1.234, "1.234", "0.050"},
        {10000, 1, 1000.0, "1000.0", "5.0"}, {20000, 2, 100.0, "100.00", "0.50"},
        {30000, 3, 10.0, "10.000", "0.050"}, {0, 0, 145.0, "145", "50"},
        {40000, 4, 145.0, "145.0000", "50.0"},
    };
    emulator_->setRegister(640, 50);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scaling);
        emulator_->setRegister(1538, c.scaling);
        // The cycle fills the box while this is false and then sets it, so every scaling needs it
        // cleared again to get its own text.
        KeypadState.SetpointShown = false;
        Cycle();
        EXPECT_EQ(KeypadState.SetpointDecimals, c.decimals);
        EXPECT_DOUBLE_EQ(KeypadState.SetpointMax, c.maximum);
        EXPECT_EQ(model_.MaxFreqLabel, QString::fromLatin1(c.label));
        EXPECT_EQ(panel_.ref1, QString::fromLatin1(c.box));
        EXPECT_TRUE(KeypadState.SetpointShown);
    }
    // Shown once per showing: the user's box is not overwritten.
    panel_.ref1 = QStringLiteral("7");
    Cycle();
    EXPECT_EQ(panel_.ref1, QStringLiteral("7"));

    // A failed read: the keypad's own maximum, the decimals kept.
    Refuse(3, 1538);
    Cycle();
    EXPECT_DOUBLE_EQ(KeypadState.SetpointMax, 145.0);
    // The 4 is what the last scaling of the table, 40000, left behind.
    EXPECT_EQ(KeypadState.SetpointDecimals, 4);
}

TEST_P(KeypadCycleLink, MaximumFrequencyBelowOneHertzOrFailingIsSixty)
{
    // The register counts tenths of a hertz. 9 is 0.9 Hz, below the limit, and becomes 60.0; 10 is
    // exactly 1.0 Hz and is kept.
    const std::pair<uint16_t, double> cases[] = {{600, 60.0}, {1234, 123.4}, {0, 60.0}, {9, 60.0}, {10, 1.0}};
    for (const auto &[raw, hertz] : cases) {
        emulator_->setRegister(771, raw);
        Cycle();
        EXPECT_DOUBLE_EQ(KeypadState.MaxFrequency, hertz) << raw;
    }
    // Left by the table's last value, 10, so the change to 60.00 below comes from the refused
    // read.
    EXPECT_EQ(model_.MaxFreqLabel2, QStringLiteral("1.00"));
    Refuse(3, 771);
    Cycle();
    EXPECT_DOUBLE_EQ(KeypadState.MaxFrequency, 60.0);
    EXPECT_EQ(model_.MaxFreqLabel2, QStringLiteral("60.00"));
}

TEST_P(KeypadCycleLink, HandProbeFindsTheInputInHandModeOnePerCycle)
{
    for (int input = 1; input <= 5; ++input) {
        SCOPED_TRACE(input);
        // 128 marks the input that is in hand mode, and 0x40 is some other function. The inputs
        // sit at 1024 to 1028, so input 3 is register 1026.
        for (uint16_t reg = 1024; reg <= 1028; ++reg) emulator_->setRegister(reg, reg == 1023 + input ? 128 : 0x40);
        KeypadState.HandBit = 0;
        KeypadState.HandProbe = 0;
        // Each cycle probes one input, starting with the first, so after input - 1 cycles the one
        // looked for has not been read yet and the bit is still 0.
        for (int cycle = 1; cycle < input; ++cycle) Cycle();
        EXPECT_EQ(KeypadState.HandBit, 0);
        Cycle();
        // The bit moves up by one per input from the medium's first bit: input 3 is 64 << 2 = 256
        // on serial and 4 << 2 = 16 over TCP.
        EXPECT_EQ(KeypadState.HandBit, (tcp() ? 4 : 64) << (input - 1));
        // The other inputs' functions leave it.
        for (int cycle = 0; cycle < 4; ++cycle) Cycle();
        EXPECT_EQ(KeypadState.HandBit, (tcp() ? 4 : 64) << (input - 1));
        // The probe remembers the last input read and goes from 5 back to 1. Input 3 is found by
        // the third cycle; four more read 4, 5, 1 and 2, which leaves 2. For input 1 they read 2
        // to 5 and leave 5.
        EXPECT_EQ(KeypadState.HandProbe, input == 1 ? 5 : input - 1);
    }
}

TEST_P(KeypadCycleLink, StatusWordAndSourcesLightTheLampsAndNameTheCaption)
{
    struct Case {
        uint16_t status;
        bool pc;  // run source from the PC's channel and reference source 0
        bool stopLatched;
        bool blinkPhase;
        KeypadLeds leds;
        bool ready;
        bool running;
        const char *caption;
    };
    // Bit 0 of the status word is running, bit 2 ready and bit 3 fault, so 0x0009 is a fault with
    // the run bit still set. With the stop latch set and the drive still running, the blink phase
    // alone decides whether RUN is lit.
    const Case cases[] = {
        {0x0000, false, false, false, {.STOPLED = true}, false, false, "Pemtra Keypad : ONLINE"},
        {0x0004, true, false, false, {.STOPLED = true, .CSEQ = true, .CREF = true}, true, false,
         " Keypad : ONLINE (PC Control)"},
        // Running: FWD under PC control, REV otherwise, whatever the direction bit says.
        {0x0001, true, false, false, {.FWDLED = true, .RUNLED = true, .CSEQ = true, .CREF = true}, false, true,
         " Keypad : ONLINE (PC Control)"},
        {0x0003, false, false, false, {.REVLED = true, .RUNLED = true}, false, true, "Pemtra Keypad : ONLINE"},
        // After a STOP that the drive has not followed yet: STOP lit, RUN blinking.
        {0x0001, true, true, false, {.FWDLED = true, .STOPLED = true, .CSEQ = true, .CREF = true}, false, true,
         " Keypad : ONLINE (PC Control)"},
        {0x0001, true, true, true, {.FWDLED = true, .RUNLED = true, .STOPLED = true, .CSEQ = true, .CREF = true}, false,
         true, " Keypad : ONLINE (PC Control)"},
        // Fault while running: ALARM lit, RUN dark, not running.
        {0x0009, false, false, false, {.REVLED = true, .FAULTLED = true}, false, false, "Pemtra Keypad : ONLINE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        emulator_->setRegister(32, c.status);
        // PC control means the run source of the link in use, 3 over TCP and 2 on serial, together
        // with reference source 0.
        emulator_->setRegister(385, c.pc ? (tcp() ? 3 : 2) : 0);
        emulator_->setRegister(384, c.pc ? 0 : 1);
        KeypadState.StopLatched = c.stopLatched;
        KeypadState.BlinkPhase = c.blinkPhase;
        // Lamps can outlive a cycle, as the refused source reads at the end of this test show, so
        // a case must not start from the lamps of the one before.
        model_ = {};
        Cycle();
        EXPECT_EQ(model_.leds.FWDLED, c.leds.FWDLED);
        EXPECT_EQ(model_.leds.REVLED, c.leds.REVLED);
        EXPECT_EQ(model_.leds.FAULTLED, c.leds.FAULTLED);
        EXPECT_EQ(model_.leds.RUNLED, c.leds.RUNLED);
        EXPECT_EQ(model_.leds.STOPLED, c.leds.STOPLED);
        EXPECT_EQ(model_.leds.CSEQ, c.leds.CSEQ);
        EXPECT_EQ(model_.leds.CREF, c.leds.CREF);
        EXPECT_EQ(model_.ready, c.ready);
        EXPECT_EQ(KeypadState.DriveRunning, c.running);
        EXPECT_EQ(model_.caption, QString::fromLatin1(c.caption));
        EXPECT_EQ(model_.pcOnEnabled, !c.pc);
        EXPECT_EQ(model_.pcOffEnabled, c.pc);
    }
    // The other link's run source is no PC control.
    emulator_->setRegister(385, tcp() ? 2 : 3);
    Cycle();
    EXPECT_FALSE(model_.leds.CSEQ);
    // Failed source reads leave SEQ and REF as they are.
    emulator_->setRegister(385, tcp() ? 3 : 2);
    emulator_->setRegister(384, 0);
    Cycle();
    Refuse(3, 385);
    Refuse(3, 384);
    // The register now says no PC control. Had the refused read been taken as an answer, SEQ would
    // go dark.
    emulator_->setRegister(385, 0);
    Cycle();
    EXPECT_TRUE(model_.leds.CSEQ);
    EXPECT_TRUE(model_.leds.CREF);
}

TEST_P(KeypadCycleLink, FaultDisplayShowsTheActiveFaultAndCommLostServesNoRequest)
{
    emulator_->setRegister(32, 0x0008);
    emulator_->setRegister(128, 7);
    Cycle();
    EXPECT_TRUE(model_.faultDisplayVisible);
    EXPECT_EQ(model_.FLT0L, QStringLiteral("OC"));
    EXPECT_EQ(model_.FLT0F, QStringLiteral("Overcurrent"));
    EXPECT_TRUE(model_.FLT0F1.isEmpty());
    // Code 0 leaves the display as it was.
    emulator_->setRegister(128, 0);
    Cycle();
    EXPECT_EQ(model_.FLT0L, QStringLiteral("OC"));

    emulator_->setFaults(EmulatorFaults{.silent = true});
    KeypadState.RequestStop = true;
    Cycle();
    EXPECT_TRUE(model_.commLost);
    // With the line dead the request is neither sent nor dropped; it stays queued for a cycle that
    // gets an answer.
    EXPECT_TRUE(KeypadState.RequestStop);
    EXPECT_FALSE(model_.leds.FAULTLED);
    EXPECT_FALSE(model_.faultDisplayVisible);
    EXPECT_TRUE(model_.FLT0L.isEmpty());

    emulator_->clearFaults();
    emulator_->setRegister(32, 0);
    // The first cycle after the line is back both clears the loss and serves the STOP still
    // waiting from before.
    Cycle();
    EXPECT_FALSE(model_.commLost);
    EXPECT_FALSE(KeypadState.RequestStop);
}

TEST_P(KeypadCycleLink, RunningDriveIsKeptAliveOverModbusTcpOnly)
{
    // An unusual value, so that a fixed run word written by the keypad would not pass for the
    // drive's own word sent back.
    emulator_->setRegister(1, 0x0021);
    // The keep-alive comes before the cycle's read of the status word, so it goes by what an
    // earlier cycle found, which is set here by hand.
    KeypadState.DriveRunning = true;
    Cycle();
    const auto &log = emulator_->requests();
    ASSERT_GE(log.size(), 2u);
    if (tcp()) {
        // Over TCP the log begins with the read of register 1, the write of the same value back,
        // and then the status word. On serial the status word comes first.
        EXPECT_EQ(log[0].function, 3);
        EXPECT_EQ(log[0].reg, 1);
        EXPECT_EQ(writes(), (Writes{{1, 0x0021}}));
        EXPECT_EQ(log[2].reg, 32);
    } else {
        EXPECT_EQ(log[0].reg, 32);
        EXPECT_TRUE(writes().empty());
    }
}

// Monitor tables of the test's own, with the drive's built-in signals.
class KeypadMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        DriveTableSandbox::ResetTables();
        DriveSelection.ControlMode = 0;
        // The list test below switches rows off for just this mode and version, ExistsInMode[0]
        // and Versions bit 6, so the three must change together.
        DriveSelection.SoftwareVersionIndex = 6;
    }

    int AddRow(uint8_t type, float minimum, float scale) { return DriveTableSandbox::AddMonitorRow(type, minimum, scale); }

    DriveTableSandbox tables_;
};

TEST_F(KeypadMonitors, DecodesEachDisplayTypeAndKeepsTheValue)
{
    DriveRatings.RatedCurrent = 20.0f;
    // For type 10 the raw value 4096 stands for the whole maximum frequency, hence 50.00; for type
    // 7 it is half of 8192, hence 10.0 of the rated 20.0.
    KeypadState.MaxFrequency = 50.0;
    struct Case {
        uint8_t type;
        float minimum;
        float scale;
        uint16_t raw;
        const char *text;
        double value;
    };
    // The value is mostly raw / scale, and for type 0 the row's minimum decides the sign: 0xFFFE
    // is -2, so -0.2, with a minimum below zero, but 65534, so 6553.4, with a minimum of 0. Type 4
    // with a negative minimum shows the magnitude, -256 / 100 as 2.56. Types 9 and 11 stay
    // unsigned even with a negative minimum; type 9 counts in steps of 0.02, so 65535 gives
    // 1310.70.
    const Case cases[] = {
        {0, -100, 10, 0xFFFE, "-0.2", -0.2},
        {0, 0, 10, 0xFFFE, "6553.4", 6553.4},
        {3, 0, 1, 42, "42", 42},
        {6, 0, 1000, 1234, "1.234", 1.234},
        {8, -10, 2000, 0xF000, "-2.0480", -2.048},
        // Current: 8192 is the rated current, negative currents on the same scale.
        {7, -100, 10, 4096, "10.0", 10.0},
        {7, -100, 10, 0xF000, "-10.0", -10.0},
        {4, 0, 100, 1234, "12.34", 12.34},
        {4, -100, 100, 0xFF00, "2.56", 2.56},
        {9, -100, 1, 0xFFFF, "1310.70", 1310.7},
        {10, 0, 1, 4096, "50.00", 50.0},
        {11, -100, 100, 0xFFFF, "655.35", 655.35},
    };
    for (const Case &c : cases) {
        // The cast makes the type print as a number; a uint8_t would be streamed as a character.
        SCOPED_TRACE(testing::Message() << int(c.type) << " " << c.raw);
        const int row = AddRow(c.type, c.minimum, c.scale);
        const DecodedMonitorValue decoded = DecodeKeypadMonitorValue(row, c.raw);
        EXPECT_EQ(decoded.text, QString::fromLatin1(c.text));
        EXPECT_NEAR(decoded.value, c.value, 1e-9);
        // Decoding also stores the value in the table row, so a call changes MonitorTable as well
        // as returning the text.
        EXPECT_NEAR(MonitorTable[row].ActiveValue(), c.value, 1e-3);
    }
    // A row without a scale is not decoded.
    const int unscaled = AddRow(0, 0, -1);
    // A value other than zero, so that a row left alone can be told from one overwritten with 0.
    MonitorTable[unscaled].ActiveValue() = 3;
    EXPECT_TRUE(DecodeKeypadMonitorValue(unscaled, 5).text.isEmpty());
    EXPECT_EQ(MonitorTable[unscaled].ActiveValue(), 3);
}

TEST_F(KeypadMonitors, ListsTakeTheShownTypesOfTheModeAndVersion)
{
    DriveRatings.RatedCurrent = 20.0f;  // the current rows' maximum
    BuildMonitorTable(BuildNew);
    QStringList entries;
    ASSERT_TRUE(FillKeypadMonitorLists(QLatin1Char('U'), QStringLiteral("1"), entries));
    // value() gives an empty string for an index past the end, so a list that came out too short
    // fails the comparison instead of reading out of bounds.
    EXPECT_EQ(entries.value(0), QStringLiteral("No Signal Selected"));
    EXPECT_EQ(entries.value(1), QStringLiteral("U1-90 System Set-point"));
    EXPECT_EQ(entries.value(KeypadDefaultMonitorEntries[1]), QStringLiteral("U1-02 Output Frequency"));
    EXPECT_EQ(entries.value(KeypadDefaultMonitorEntries[2]), QStringLiteral("U1-91 System Feedback"));
    EXPECT_EQ(KeypadState.MonitorCount, entries.size());
    // The two lists run in parallel: the row behind entry i is KeypadMonitorList[i]. If their
    // sizes differed, a chosen entry would decode the wrong monitor.
    ASSERT_EQ(KeypadState.KeypadMonitorList.size(), static_cast<size_t>(entries.size()));
    for (size_t i = 0; i < KeypadState.KeypadMonitorList.size(); ++i) {
        const ParameterDef &def = MonitorTable[KeypadState.KeypadMonitorList[i]];
        EXPECT_EQ(def.GroupDigit, QLatin1Char('1'));
        EXPECT_NE(def.Type, 20);
    }

    // A row absent in the control mode or the software version is left out.
    MonitorTable[KeypadState.KeypadMonitorList[1]].ExistsInMode[0] = false;
    // Both rows are looked up before the next fill, which builds KeypadMonitorList anew and would
    // shift the indices.
    MonitorTable[KeypadState.KeypadMonitorList[2]].Versions.reset(6);
    QStringList fewer;
    ASSERT_TRUE(FillKeypadMonitorLists(QLatin1Char('U'), QStringLiteral("1"), fewer));
    EXPECT_EQ(fewer.size(), entries.size() - 2);

    platform::ScriptedMessages messages;
    // A leftover entry shows that a failed fill empties the caller's list rather than leaving old
    // names in it.
    QStringList nothing{QStringLiteral("stale")};
    EXPECT_FALSE(FillKeypadMonitorLists(QLatin1Char('U'), QStringLiteral("7"), nothing));
    EXPECT_TRUE(nothing.isEmpty());
    EXPECT_EQ(KeypadState.MonitorCount, 0);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("No Monitor signals Available !"));
}

TEST_P(KeypadCycleLink, MonitorLinesTakeTurnsAndTheFirstEntryClearsItsLine)
{
    DriveRatings.RatedCurrent = 20.0f;  // the current rows' maximum
    BuildMonitorTable(BuildNew);
    QStringList entries;
    ASSERT_TRUE(FillKeypadMonitorLists(QLatin1Char('U'), QStringLiteral("1"), entries));
    emulator_->setRegister(0x0720, 1234);  // System Set-point, 0.1
    emulator_->setRegister(0x0041, 4567);  // Output Frequency, 0.01 Hz
    emulator_->setRegister(0x0721, 1);     // System Feedback
    emulator_->setRegister(1537, 1);
    // Positions are one above the entry index, so these are entries 1, 5 and 2: U1-90, U1-02 and
    // U1-91.
    panel_.positions = {2, 6, 3};
    // One monitor line is read per cycle, in the order main, first, second. SIG1 is therefore
    // still empty after this cycle, and the fourth one comes back to the main line.
    Cycle();
    // Taken after the first cycle, which fills in the unit text that the expected lines end with.
    const QString units = model_.units;
    EXPECT_EQ(model_.SIGMAIN, QStringLiteral("U1-90= 123.4 ") + units);
    EXPECT_EQ(KeypadState.MainMonitorName, QStringLiteral("System Set-point"));
    EXPECT_TRUE(model_.SIG1.isEmpty());
    Cycle();
    EXPECT_EQ(model_.SIG1, QStringLiteral("U1-02: 45.67 Hz"));
    Cycle();
    EXPECT_EQ(model_.SIG2, QStringLiteral("U1-91: 0.1 ") + units);

    // The monitor line's label names the main monitor.
    panel_.chosen = KeypadDisplaySelection::Monitor;
    panel_.positions[0] = 1;
    Cycle();
    EXPECT_TRUE(model_.SIGMAIN.isEmpty());
    EXPECT_TRUE(KeypadState.MainMonitorName.isEmpty());
    // The label is one cycle behind: it still carries the name the main monitor had when this
    // cycle began, though the same cycle then clears that name. The next cycle shows it empty.
    EXPECT_EQ(model_.AutoSetpointLabel, QStringLiteral("System Set-point"));
    Cycle();
    EXPECT_TRUE(model_.AutoSetpointLabel.isEmpty());
}

TEST(KeypadLamps, IndicationCodesFollowTheStopLatch)
{
    KeypadLeds leds;
    KeypadLedOn(leds, 9);
    KeypadState.StopLatched = true;
    // Code 9 is the STOP lamp. While the stop latch is set, switching it off has no effect, so the
    // lamp stays lit.
    KeypadLedOff(leds, 9);
    EXPECT_TRUE(leds.STOPLED);
    KeypadLedOn(leds, 7);
    KeypadLedOn(leds, 8);
    EXPECT_TRUE(leds.CSEQ && leds.CREF);
    const KeypadLeds before = leds;
    // Codes 5 and 1 must leave SEQ, STOP and RUN as they were; the copy taken before gives the
    // values to compare with.
    KeypadLedOn(leds, 5);
    KeypadLedOff(leds, 1);
    EXPECT_EQ(leds.CSEQ, before.CSEQ);
    EXPECT_EQ(leds.STOPLED, before.STOPLED);
    EXPECT_EQ(leds.RUNLED, before.RUNLED);
}

} // namespace
} // namespace pemtra::test
