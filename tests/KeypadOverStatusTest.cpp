// The keypad window and the status window's loop on one drive line, both
// real, against the emulator over both media: the keypad asked for during a
// pass opens after it and takes turns with the passes, Stop and the keypad's
// own closing end its turns, the status window may be freed while the keypad
// lives on, and Exit under PC control sends STOP and PC control off between
// passes. The emulator's request log tells passes (32, then 65) from keypad
// cycles (32, then the request's registers or 771), and every turn but the
// last must be whole: a request refused as nested would leave a gap.

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "operation/OperationState.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/StatusWindow.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/Led.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/KeypadTestSupport.h"
#include "tests/NamedWindows.h"
#include "tests/SettingsSandbox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

constexpr int kComPort = 6;
constexpr uint16_t kStatusWord = 32;
constexpr uint16_t kOutputFrequency = 65;
constexpr uint16_t kMaxFrequency = 771;
constexpr uint16_t kRunSource = 385;
constexpr uint16_t kReferenceSource = 384;
constexpr uint16_t kPumpStatus = 1831;  // read by a status pass only

// One status pass's reads, and the fault trace its first pass adds.
const std::vector<uint16_t> kPassReads = {32,   65,   1538, 1537, 38,  37,  49,  1824, 1825,
                                          43,   45,   1830, 1831, 128, 144, 145, 146,  147};
const std::vector<uint16_t> kTraceReads = {1288, 1488, 130, 131, 132, 134, 135, 136, 138, 139};

// One turn on the line, from its read of the status word on.
struct Turn {
    bool pass = false;
    std::vector<EmulatorRequest> requests;

    std::vector<uint16_t> reads() const
    {
        std::vector<uint16_t> out;
        for (const EmulatorRequest &r : requests)
            if (r.function == 3) out.push_back(r.reg);
        return out;
    }
    std::vector<std::pair<uint16_t, uint16_t>> writes() const
    {
        std::vector<std::pair<uint16_t, uint16_t>> out;
        for (const EmulatorRequest &r : requests)
            if (r.function == 6) out.emplace_back(r.reg, r.value);
        return out;
    }
};

std::vector<Turn> TurnsOf(const std::vector<EmulatorRequest> &log, size_t from = 0)
{
    std::vector<Turn> turns;
    for (size_t i = from; i < log.size(); ++i) {
        if (log[i].function == 3 && log[i].reg == kStatusWord) turns.emplace_back();
        if (!turns.empty()) turns.back().requests.push_back(log[i]);
    }
    for (Turn &turn : turns) {
        const std::vector<uint16_t> reads = turn.reads();
        turn.pass = reads.size() > 1 && reads[1] == kOutputFrequency;
    }
    return turns;
}

// Keypad cycles that reached their display reads (a pass just begun reads
// only the status word, as a cycle does).
int CyclesOf(const std::vector<Turn> &turns)
{
    int cycles = 0;
    for (const Turn &turn : turns) {
        const std::vector<uint16_t> reads = turn.reads();
        cycles += std::find(reads.begin(), reads.end(), kMaxFrequency) != reads.end();
    }
    return cycles;
}

// A whole pass reads the block in order, the first pass the trace after it.
// A whole cycle reads, after its request's own reads, 771, 1538, the set-point
// (640, first cycles only), 1537, 385, 384, one input function and one monitor.
std::string WholeTurnFault(const Turn &turn)
{
    const std::vector<uint16_t> reads = turn.reads();
    if (turn.pass) {
        std::vector<uint16_t> first = kPassReads;
        first.insert(first.end(), kTraceReads.begin(), kTraceReads.end());
        return reads == kPassReads || reads == first ? std::string() : "a pass with missing reads";
    }
    size_t i = 0;
    while (i < reads.size() && reads[i] != kMaxFrequency) ++i;
    std::vector<uint16_t> display(reads.begin() + static_cast<std::ptrdiff_t>(std::min(i, reads.size())), reads.end());
    std::erase(display, uint16_t{640});
    const bool whole = display.size() == 7 && display[0] == kMaxFrequency && display[1] == 1538 &&
                       display[2] == 1537 && display[3] == kRunSource && display[4] == kReferenceSource &&
                       display[5] >= 1024 && display[5] <= 1028;
    return whole ? std::string() : "a keypad cycle with missing reads";
}

void ExpectWholeTurns(const std::vector<Turn> &turns)
{
    // The last turn may have been cut short by Stop or Close.
    for (size_t i = 0; i + 1 < turns.size(); ++i) EXPECT_EQ(WholeTurnFault(turns[i]), "") << "turn " << i;
}

// From the first turn on: a keypad cycle, then passes and cycles in turn (the
// last turn, which Stop or Close may have cut short, aside).
void ExpectAlternation(const std::vector<Turn> &turns)
{
    for (size_t i = 0; i + 1 < turns.size(); ++i) EXPECT_EQ(turns[i].pass, i % 2 == 1) << "turn " << i;
}

class KeypadOverStatus : public ::testing::TestWithParam<LinkMedium>, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        PrepareKeypadMonitors();
        ProgramOptions.ShowKeypadWarning = false;  // the Digital Operator commands show
        ProgramOptions.PasswordForKeypad = false;
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        // A stopped, ready drive without a fault, run and referenced from its own keypad.
        const std::pair<uint16_t, uint16_t> words[] = {
            {1, 0},       {16, 0},    {32, 0x0004}, {65, 0},    {37, 0},    {38, 0},    {43, 0},    {45, 0},
            {49, 0},      {128, 0},   {144, 0},     {145, 0},   {146, 0},   {147, 0},   {130, 0},   {131, 0},
            {132, 0},     {134, 0},   {135, 0},     {136, 0},   {138, 0},   {139, 0},   {292, 0},   {293, 0},
            {384, 1},     {385, 0},   {640, 25},    {771, 500}, {1024, 0},  {1025, 0},  {1026, 0},  {1027, 0},
            {1028, 0},    {1288, 35}, {1488, 1250}, {1537, 0},  {1538, 0},  {1824, 0},  {1825, 0},  {1830, 0},
            {1831, 0},    {2320, 0}};
        for (const auto &[reg, value] : words) emulator_->setRegister(reg, value);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
        if (HasFatalFailure()) return;
        emulator_->clearRequests();
        keypad_ = std::make_unique<TOPERATOR>(&home_);
        OPERATOR = keypad_.get();
    }

    void TearDown() override
    {
        keypad_.reset();
        DisconnectDriveLink();
    }

    // Under PC control on this link: SEQ and REF lit.
    void PcControl()
    {
        emulator_->setRegister(kRunSource, GetParam() == LinkMedium::Tcp ? 3 : 2);
        emulator_->setRegister(kReferenceSource, 0);
    }

    std::vector<Turn> Turns(size_t from = 0) const { return TurnsOf(emulator_->requests(), from); }
    size_t LogSize() const { return emulator_->requests().size(); }

};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, KeypadOverStatus, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

TEST_P(KeypadOverStatus, AskedForDuringAPassItOpensAfterItOverTheWindowAndTakesTurnsUntilStop)
{
    TOPERATOR &k = *keypad_;
    ASSERT_EQ(RegisteredKeypadLine(), &k);
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    size_t atClick = 0;
    bool clicked = false;
    bool passEnded = false;
    bool shownInThePass = false;
    // Digital Operator while the drive answers a read only a pass makes.
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, &w, [&](const EmulatorRequest &r) {
        if (clicked) {
            passEnded = passEnded || r.reg == kStatusWord;
            shownInThePass = shownInThePass || (!passEnded && k.isVisible());
            return;
        }
        if (r.reg != kPumpStatus) return;
        clicked = true;
        atClick = LogSize();
        w.DigitalOperator2->click();
        EXPECT_TRUE(StatusWindowState.KeypadRequested);
        EXPECT_FALSE(k.isVisible());
    });
    script.then([&] { w.StartB1->click(); })
        .when("the keypad shown", [&] { return k.isVisible(); },
              [&] {
                  EXPECT_EQ(k.parentWidget(), &w);
                  EXPECT_TRUE(k.isWindow());
                  EXPECT_FALSE(k.isModal());
                  EXPECT_EQ(QApplication::activeModalWidget(), &w);
                  EXPECT_TRUE(PollingState.KeypadActive);
                  EXPECT_FALSE(StatusWindowState.KeypadRequested);
                  // Not blocked by the modal window: a click through the window system reaches its keys.
                  const int entry = k.Monitor1->currentIndex();
                  QTest::mouseClick(k.windowHandle(), Qt::LeftButton, {},
                                    k.UPKEY1->mapTo(&k, k.UPKEY1->rect().center()));
                  EXPECT_EQ(k.Monitor1->currentIndex(), entry + 1);
              })
        .when("three keypad cycles", [&] { return CyclesOf(Turns(atClick)) >= 3; },
              [&] {
                  EXPECT_EQ(k.windowTitle(), QStringLiteral("Pemtra Keypad : ONLINE"));
                  EXPECT_TRUE(k.ReadyLabel->isVisibleTo(&k));
                  EXPECT_EQ(k.REF1->text(), QStringLiteral("25"));
                  w.StopB1->click();
                  EXPECT_FALSE(k.isVisible());
                  EXPECT_FALSE(k.Timer1->isActive());
                  EXPECT_FALSE(PollingState.KeypadActive);
              })
        .when("the loop left", [&] { return !PollingLoopRunning(); }, [&] { w.CloseButton->click(); });
    script.exec(w);

    // Shown at the end of the pass clicked in; its first cycle comes before the next pass.
    EXPECT_FALSE(shownInThePass);
    const std::vector<Turn> turns = Turns(atClick);
    ASSERT_GE(turns.size(), 5u);
    ExpectAlternation(turns);
    ExpectWholeTurns(Turns());
    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_EQ(k.parentWidget(), &home_);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

TEST_P(KeypadOverStatus, KeypadClosedDuringTheLoopLeavesItAloneAndOutlivesTheFreedWindow)
{
    TOPERATOR &k = *keypad_;
    QPointer<TOPERATOR> keypad(&k);
    auto w = std::make_unique<TStatFault>();
    WindowScript script(QStringLiteral("StatFault"));
    size_t atStart = 0;
    size_t atClose = 0;
    bool closing = false;
    // The keypad closed while the drive answers a read only a pass makes.
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, w.get(), [&](const EmulatorRequest &r) {
        if (!closing || r.reg != kPumpStatus) return;
        closing = false;
        k.Exit1->trigger();  // no PC control: the keypad closes at once
        atClose = LogSize();
        EXPECT_FALSE(k.isVisible());
        EXPECT_FALSE(PollingState.KeypadActive);
        EXPECT_EQ(PollingState.Token, 1);
        EXPECT_FALSE(k.Timer1->isActive());
    });
    // Opened before the loop: the loop takes token 1 at its start, then they take turns.
    script.then([&] { w->DigitalOperator1->trigger(); })
        .when("the keypad's first cycle", [&] { return CyclesOf(Turns()) >= 1; },
              [&] {
                  EXPECT_EQ(k.parentWidget(), w.get());
                  atStart = LogSize();
                  w->StartB1->click();
              })
        .when("passes and cycles", [&] { return CyclesOf(Turns(atStart)) >= 2; }, [&] { closing = true; })
        .when("three passes alone", [&] { return atClose > 0 && Turns(atClose).size() >= 3; },
              [&] {
                  EXPECT_TRUE(PollingState.StatusPolling);
                  w->CloseButton->click();
              });
    script.exec(*w);
    // The last pass may have been cut short by Close.
    const std::vector<Turn> alone = Turns(atClose);
    for (size_t i = 0; i + 1 < alone.size(); ++i) EXPECT_TRUE(alone[i].pass) << "turn " << i;
    ExpectWholeTurns(Turns());

    // The status window is freed after use; the keypad is still the program's, and serves the next one.
    w.reset();
    ASSERT_TRUE(keypad);
    EXPECT_EQ(OPERATOR, keypad.data());
    EXPECT_EQ(k.parentWidget(), &home_);
    TStatFault again;
    WindowScript reuse(QStringLiteral("StatFault"));
    size_t atShow = 0;
    reuse.then([&] {
             atShow = LogSize();
             again.DigitalOperator2->click();
         })
        .when("cycles of the keypad shown again", [&] { return k.isVisible() && CyclesOf(Turns(atShow)) >= 2; },
              [&] {
                  EXPECT_EQ(k.parentWidget(), &again);
                  again.CloseButton->click();
              });
    reuse.exec(again);
    EXPECT_FALSE(k.isVisible());
    EXPECT_FALSE(k.Timer1->isActive());
    EXPECT_EQ(k.parentWidget(), &home_);
    for (const platform::MessageBoxRequest &m : messages_.shown()) ADD_FAILURE() << m.text.toStdString();
}

TEST_P(KeypadOverStatus, ExitAnsweredYesUnderPcControlSendsStopThenPcOffBetweenPassesAndStaysOpen)
{
    PcControl();
    ProgramOptions.ConfirmKeypadClose = true;
    messages_.answer(platform::ModalResult::Yes);
    TOPERATOR &k = *keypad_;
    TStatFault w;
    WindowScript script(QStringLiteral("StatFault"));
    size_t atExit = 0;
    bool exited = false;
    // Exit in the middle of a pass: while the drive answers a read only a pass makes.
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, &w, [&](const EmulatorRequest &r) {
        if (exited || r.reg != kPumpStatus || !k.CSEQ->isLit()) return;
        exited = true;
        atExit = LogSize();
        k.Exit1->trigger();
    });
    script.then([&] { w.StartB1->click(); })
        .when("a read of a pass in progress", [&] { return PollingState.StatusPolling && RequestInProgress(); },
              [&] { w.DigitalOperator2->click(); })
        .when("PC control off sent", [&] { return exited && emulator_->registerValue(kRunSource) == 0; })
        .when("passes and cycles after it", [&] { return Turns(atExit).size() >= 5; },
              [&] {
                  EXPECT_TRUE(k.isVisible());
                  EXPECT_TRUE(PollingState.KeypadActive);
                  EXPECT_TRUE(PollingState.StatusPolling);
                  EXPECT_FALSE(KeypadState.Exiting);
                  w.CloseButton->click();
              });
    script.exec(w);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().icon, platform::MessageIcon::Confirmation);

    // After the pass the exit came in: STOP in the next cycle, a pass, PC control off in the cycle after.
    const std::vector<Turn> turns = Turns(atExit);
    ASSERT_GE(turns.size(), 5u);
    ExpectAlternation(turns);
    using Writes = std::vector<std::pair<uint16_t, uint16_t>>;
    EXPECT_EQ(turns[0].writes(), (Writes{{1, 0}}));
    EXPECT_EQ(turns[1].writes(), Writes{});
    EXPECT_EQ(turns[2].writes(), (Writes{{kRunSource, 0}, {kReferenceSource, 0}, {2320, 0}}));
    ExpectWholeTurns(Turns());
}

} // namespace
} // namespace pemtra::test
