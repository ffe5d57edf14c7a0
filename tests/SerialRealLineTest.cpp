// The serial line as users have it, end to end: the program's request
// routines on the real serial port (a pseudo-terminal) against the drive
// emulator, the line between them played by the line model: replies handed
// over in an adapter's pieces, behind an echoing converter too, frames lost
// or damaged on the way, a spell of noise, an outage, a babbling line, a
// second address nobody answers, and a drive that answers every frame on its
// own, late.
// Each read must give its own register's value or fail, as what the line did
// to its frames allows, and each write the drive took must be confirmed. How
// long any of it takes is for the serial line's benchmark.

#include "app/InitGlobals.h"
#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/ModbusFrames.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/ProgramStop.h"
#include "platform/TimedWait.h"
#include "platform/Waits.h"
#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/LineModel.h"
#include "tests/LineWaitGuard.h"
#include "tests/SettingsSandbox.h"
#include "tests/ThrowOnProgramStop.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

constexpr int kComPort = 8;
constexpr uint8_t kStation = DriveEmulator::DefaultStation;
// An address on the same line with nobody behind it.
constexpr uint8_t kAbsentStation = 32;
constexpr int kResponseDelayMs = 100;
constexpr int kWatchdogMs = 25;
// The line keeps a read's wait within its tries and the bound of a frame
// still owed (some seconds; see SerialLineLedger): a read still waiting
// after this waits for ever, and the guard closes the port, failing the test.
constexpr int kReadGuardMs = 20000;

constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};

uint16_t OwnValue(uint16_t reg) { return LineValue(kStation, reg); }
uint16_t RegisterOf(size_t read) { return kRegisters[read % kRegisters.size()]; }

// A seed for the line's draws, printed so that a failing run can be made
// again (SERIAL_LINE_SEED).
quint64 LineSeed(quint64 fixed)
{
    const char *given = std::getenv("SERIAL_LINE_SEED");
    const quint64 seed = given ? std::strtoull(given, nullptr, 10) : fixed;
    std::cout << "line seed: " << seed << " (SERIAL_LINE_SEED)" << std::endl;
    return seed;
}

struct Read {
    uint8_t station = kStation;
    uint16_t reg = 0;
    bool ok = false;
    uint16_t value = 0;
    // Its frames among the emulator's line fates.
    size_t firstFate = 0;
    size_t endFate = 0;
};

std::string Describe(const Read &read)
{
    return "read of " + std::to_string(read.reg) + " at station " + std::to_string(read.station) +
           (read.ok ? " gave " + std::to_string(read.value) : std::string(" failed"));
}

// The serial link to an emulated drive holding the registers above (each
// value names its register), through a line model the test sets up. A wait
// on the line that never ended would hang the test, so past its time the
// port is closed, which ends every wait.
class RealLine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        ResetProgramRecords(StateReset::BeforeTest);
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        for (uint16_t reg : kRegisters) emulator_->setRegister(reg, OwnValue(reg));
    }

    void TearDown() override
    {
        emulator_->playLine(nullptr);
        DisconnectDriveLink();
        ResetProgramRecords(StateReset::BeforeTest);
    }

    // The emulator on a line made from `seed`, and the link open to it.
    void Connect(quint64 seed)
    {
        PlayLine(seed);
        ConnectDriveLink(*emulator_, LinkMedium::Serial, kComPort, kResponseDelayMs, kWatchdogMs);
    }

    void PlayLine(quint64 seed)
    {
        line_ = std::make_unique<LineModel>(seed);
        emulator_->playLine(line_.get());
    }

    LineModel &line() { return *line_; }

    Read ReadOnce(uint8_t station, uint16_t reg)
    {
        Read read;
        read.station = station;
        read.reg = reg;
        read.firstFate = emulator_->lineFates().size();
        guard_.arm(kReadGuardMs);
        read.ok = ReadDriveRegisterQuiet(station, reg, read.value);
        guard_.disarm();
        read.endFate = emulator_->lineFates().size();
        return read;
    }

    // A read of the drive that gives its register's own value or fails.
    Read ReadOwnOrNothing(uint16_t reg)
    {
        const Read read = ReadOnce(kStation, reg);
        if (read.ok) {
            EXPECT_EQ(read.value, OwnValue(reg)) << Describe(read);
        }
        return read;
    }

    // A read of the drive that gives its register's own value.
    void ExpectOwnRead(uint16_t reg)
    {
        const Read read = ReadOnce(kStation, reg);
        EXPECT_TRUE(read.ok) << Describe(read);
        if (read.ok) {
            EXPECT_EQ(read.value, OwnValue(reg)) << Describe(read);
        }
    }

    // Until the emulator's line clock passes `ms`, the event loop running.
    bool WaitForLineTime(qint64 ms)
    {
        return platform::WaitUntilOrTimeout([&] { return emulator_->lineNowMs() >= ms; },
                                            static_cast<int>(ms - emulator_->lineNowMs()) + 10000);
    }

    SettingsSandbox settings_;
    std::unique_ptr<DriveEmulator> emulator_;

private:
    std::unique_ptr<LineModel> line_;
    LineWaitGuard guard_;
};

// How an adapter hands a reply over: cut after so many bytes, the rest so
// much later; or (after 0) cut in two or three at random, up to that much
// between the pieces.
struct Cut {
    const char *name;
    int after;
    int gapMs;
};

constexpr Cut kCuts[] = {
    {"the first byte, the rest 16 ms later", 1, 16},
    {"3 bytes, the rest 16 ms later", 3, 16},
    {"5 bytes, the rest 12 ms later", 5, 12},
    {"at random, 0 to 50 ms between the pieces", 0, 50},
};

// As the adapter hands every reply over from now on.
void HandOverIn(DriveEmulator &drive, LineModel &line, const Cut &cut)
{
    line.trouble.pieces = cut.after == 0 ? 1 : 0;
    line.trouble.pieceGapMs = cut.gapMs;
    drive.setFaults(cut.after == 0 ? EmulatorFaults{} : EmulatorFaults{.splitAfter = cut.after, .splitGapMs = cut.gapMs});
}

TEST_F(RealLine, RepliesInAnAdaptersPiecesAreReadEachWithItsOwnValue)
{
    Connect(LineSeed(11));
    ASSERT_FALSE(HasFatalFailure());
    for (const Cut &cut : kCuts) {
        SCOPED_TRACE(cut.name);
        HandOverIn(*emulator_, line(), cut);
        for (size_t i = 0; i < 3 * kRegisters.size(); ++i) ExpectOwnRead(RegisterOf(i));
    }
}

// The converter's echo declared in the settings, the replies behind it in
// pieces: the link opens on the drive, and reads are answered.
TEST_F(RealLine, BehindAnEchoingConverterInPiecesTheLinkOpensAndReadsAreAnswered)
{
    PlayLine(LineSeed(12));
    line().trouble.echo = true;
    ASSERT_TRUE(emulator_->startSerial());
    MapComPort(kComPort, emulator_->serialDevicePath());
    AppState.AppRunning = true;
    CommSettings.Medium = 0;
    CommSettings.PortIndex = kComPort - 1;
    CommSettings.NodeAddress = kStation;
    CommSettings.ResponseDelay = kResponseDelayMs;
    CommSettings.TransmitDelay = 0;
    CommSettings.EchoBack = true;
    LinkState.EchoActive = true;
    for (const Cut &cut : kCuts) {
        SCOPED_TRACE(cut.name);
        HandOverIn(*emulator_, line(), cut);
        ASSERT_TRUE(OpenCommChannel());
        ASSERT_FALSE(CommStatusLists.Serial.isEmpty());
        EXPECT_TRUE(CommStatusLists.Serial.last().startsWith(QStringLiteral("Successfully connected to Pemtra (COM")))
            << CommStatusLists.Serial.join('\n').toStdString();
        EXPECT_TRUE(LinkState.WritesAllowed);
        for (size_t i = 0; i < 2 * kRegisters.size(); ++i) ExpectOwnRead(RegisterOf(i));
        CloseCommChannel();
    }
}

// Frames lost on the way to the drive, or replies damaged on the way back,
// 5 % of them: a read one of whose frames the drive answered undamaged is
// answered, with its own value; only a read none of whose frames came back
// whole may fail.
struct Trouble {
    const char *name;
    double lost;
    double damaged;
    int reads;
    quint64 seed;
};

void PrintTo(const Trouble &trouble, std::ostream *out) { *out << trouble.name; }

class LostOrDamaged : public RealLine, public ::testing::WithParamInterface<Trouble> {};

TEST_P(LostOrDamaged, OnlyReadsNoneOfWhoseFramesCameBackWholeFail)
{
    const Trouble &trouble = GetParam();
    const quint64 seed = LineSeed(trouble.seed);
    Connect(seed);
    ASSERT_FALSE(HasFatalFailure());
    line().trouble.lost = trouble.lost;
    line().trouble.damaged = trouble.damaged;
    int troubled = 0;
    for (size_t i = 0; i < static_cast<size_t>(trouble.reads); ++i) {
        const Read read = ReadOwnOrNothing(RegisterOf(i));
        bool cameBack = false;
        std::string fates;
        for (size_t f = read.firstFate; f < read.endFate; ++f) {
            const LineFrameFate &fate = emulator_->lineFates()[f];
            const bool whole = fate.reached && fate.answered && !fate.damaged;
            cameBack = cameBack || whole;
            troubled += whole ? 0 : 1;
            fates += !fate.reached ? " lost" : fate.damaged ? " damaged" : fate.answered ? " answered" : " unanswered";
        }
        EXPECT_TRUE(read.ok || !cameBack) << "read " << i << " (seed " << seed << "): " << Describe(read)
                                          << "; its frames:" << fates;
    }
    // The line did lose or damage frames.
    EXPECT_GT(troubled, 0);
}

INSTANTIATE_TEST_SUITE_P(RealLine, LostOrDamaged,
                         // A reply damaged in its function or byte count is noise at once;
                         // in the others, only once the line paused. A thousand reads meet both.
                         ::testing::Values(Trouble{"FramesLost", 0.05, 0, 200, 4711},
                                           Trouble{"RepliesDamaged", 0, 0.05, 1000, 4712}),
                         [](const ::testing::TestParamInfo<Trouble> &info) { return std::string(info.param.name); });

// Random bytes on the line for 4 s while one register is polled (longer
// than the line keeps a frame nobody answered: the polls' frames that went
// under in the noise are waited out by then): the polls give their own
// value or fail, and once the spell has ended, reads of the other registers
// are answered within their own tries, nothing of the spell left to wait for.
TEST_F(RealLine, AfterANoiseSpellReadsOfOtherRegistersAreAnswered)
{
    Connect(LineSeed(13));
    ASSERT_FALSE(HasFatalFailure());
    ExpectOwnRead(kRegisters[0]);
    const qint64 from = emulator_->lineNowMs() + 100;
    const qint64 to = from + 4000;
    line().noise(from, to);
    emulator_->lineChanged();
    while (emulator_->lineNowMs() < to) ReadOwnOrNothing(kRegisters[0]);
    for (size_t i = 1; i < 2 * kRegisters.size(); ++i) {
        if (i % kRegisters.size() != 0) ExpectOwnRead(RegisterOf(i));
    }
}

// Nothing passes the line for 4 s while one register is polled (longer
// than the line keeps a frame nobody answered): the polls fail, and once the
// line carries again, reads of the other registers are answered, nothing of
// the outage left to wait for.
TEST_F(RealLine, AfterAnOutageReadsOfOtherRegistersAreAnswered)
{
    Connect(LineSeed(17));
    ASSERT_FALSE(HasFatalFailure());
    ExpectOwnRead(kRegisters[0]);
    const qint64 from = emulator_->lineNowMs() + 100;
    const qint64 to = from + 4000;
    line().outage(from, to);
    while (emulator_->lineNowMs() < to) ReadOwnOrNothing(kRegisters[0]);
    for (size_t i = 1; i < 2 * kRegisters.size(); ++i) {
        if (i % kRegisters.size() != 0) ExpectOwnRead(RegisterOf(i));
    }
}

// The bytes 1F 06 (the drive's address and the write function) over and
// over for a second: what reads meet meanwhile
// answers none of them with another's value, and after it reads are answered.
TEST_F(RealLine, ABabblingLineGivesNoReadAWrongValueAndReadsAreAnsweredAfterIt)
{
    Connect(LineSeed(14));
    ASSERT_FALSE(HasFatalFailure());
    ExpectOwnRead(kRegisters[0]);
    const qint64 from = emulator_->lineNowMs() + 50;
    const qint64 to = from + 1000;
    // Two bytes take about 2 ms at 9600 bit/s: the line is never quiet.
    for (qint64 at = from; at < to; at += 2) line().put(at, QByteArray::fromHex("1F06"));
    emulator_->lineChanged();
    for (size_t i = 0; emulator_->lineNowMs() < to; ++i) ReadOwnOrNothing(RegisterOf(i));
    for (size_t i = 0; i < 2 * kRegisters.size(); ++i) ExpectOwnRead(RegisterOf(i));
}

// Station 31 answers every frame 300 ms late, one after the other; nobody
// is at 32; reads alternate between them. No read of 31 takes another
// register's value, and 31's late answers still come within its reads' tries.
TEST_F(RealLine, TwoStationsOneAbsentOneLateNoReadTakesAnotherRegistersValue)
{
    Connect(LineSeed(15));
    ASSERT_FALSE(HasFatalFailure());
    emulator_->addBehaviour<QueuedAnswers>(300);
    int answered = 0;
    for (size_t i = 0; i < 6; ++i) {
        answered += ReadOwnOrNothing(RegisterOf(i)).ok ? 1 : 0;
        const Read absent = ReadOnce(kAbsentStation, RegisterOf(i));
        EXPECT_FALSE(absent.ok) << Describe(absent);
    }
    EXPECT_GE(answered, 1);
}

// The drive answers each frame on its own, 450 ms late give or take 50, and
// keeps what is written: a read of a register, then a write of it, in turn.
// Every write the drive took is confirmed.
TEST_F(RealLine, AWriteAfterAReadOfItsRegisterThatTheDriveTookIsConfirmed)
{
    const quint64 seed = LineSeed(16);
    Connect(seed);
    ASSERT_FALSE(HasFatalFailure());
    emulator_->addBehaviour<AnswersOnTheirOwn>(400, 100, static_cast<quint32>(seed));
    for (int n = 0; n < 6; ++n) {
        const uint16_t reg = RegisterOf(static_cast<size_t>(n));
        SCOPED_TRACE("register " + std::to_string(reg));
        const uint16_t held = *emulator_->registerValue(reg);
        const Read read = ReadOnce(kStation, reg);
        if (read.ok) {
            EXPECT_EQ(read.value, held) << Describe(read);
        }
        const uint16_t value = LineWriteValue(kStation, reg, n);
        WriteResult result = WriteResult::Failed;
        WriteDriveRegisterQuiet(kStation, reg, value, result);
        // Nothing is lost on this line: the drive takes every write.
        EXPECT_EQ(emulator_->registerValue(reg), value) << "the write never reached the drive";
        if (emulator_->registerValue(reg) == value) {
            EXPECT_EQ(result, WriteResult::Written);
        }
    }
}

} // namespace
} // namespace pemtra::test
