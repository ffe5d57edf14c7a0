// Drives that answer late, cut their answers short or put bytes on the line
// that answer nothing, on the real serial port (a pseudo-terminal) and the
// real TCP client (127.0.0.1): a request gives back its own register's value
// or fails, and a write counts as written only on the drive's answer to it.

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/DriveLink.h"
#include "comm/ModbusFrames.h"
#include "comm/ParameterTransfer.h"
#include "comm/ReplyChecks.h"
#include "comm/RequestLayer.h"
#include "comm/TcpReplyStream.h"
#include "comm/TransferSelection.h"
#include "comm/TransferState.h"
#include "app/InitGlobals.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/Waits.h"
#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/LineWaitGuard.h"
#include "tests/ScriptedMessages.h"
#include "tests/SettingsSandbox.h"
#include "tests/ThrowOnProgramStop.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

using platform::ModalResult;

constexpr int kComPort = 5;
constexpr uint8_t kStation = DriveEmulator::DefaultStation;
constexpr int kResponseDelayMs = 100;
// The Modbus/TCP reply time-out is ten ticks of this: 250 ms.
constexpr int kWatchdogMs = 25;
// A late drive takes a multiple of this for each request.
constexpr int kAnswerUnitMs = 100;

// What each register holds until a test writes it: 0x010D holds 0x100D.
uint16_t OwnValue(uint16_t reg) { return static_cast<uint16_t>(0x1000 + (reg & 0xFF)); }

const uint16_t kRegisters[] = {0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107, 0x010D};

// Bytes that answer nothing and hold no frame of the drive's station.
QByteArray Noise(int size) { return LineNoise(size, kStation); }

enum class Form { ReadQuiet, ReadWindow, WriteQuiet, WriteWindow };

std::string FormName(Form form)
{
    switch (form) {
    case Form::ReadQuiet: return "quiet read";
    case Form::ReadWindow: return "read with the error window";
    case Form::WriteQuiet: return "quiet write";
    case Form::WriteWindow: return "write with the error window";
    }
    return "?";
}

struct Step {
    Form form;
    uint16_t reg;
    uint16_t value = 0;  // written
};

// Requests that a master gets answered at least, in each test below.
struct Answered {
    int reads = 0;
    int writes = 0;
    int wholeSet = 0;
};

// How a drive and its line misbehave.
struct Trouble {
    const char *name;
    LinkMedium medium;
    int lateBy = 0;            // answers each request this many answer units after taking it up, in turn
    bool cutShort = false;     // every other answer loses 1 to 5 bytes off its end
    FrameBehind behind = FrameBehind::None;  // Modbus/TCP: a whole frame behind each cut answer, in the same write
    bool noiseBetween = false; // a flood of bytes before every request
    bool noiseAhead = false;   // a flood of bytes in front of every other answer
    bool echo = false;         // serial: a converter sends every request back at once
    Answered least;
    // Later than a request waits: nothing can be answered, every error window
    // reports the time-out, and once the drive is on time again its own
    // values come, none of its late answers taken for them.
    bool tooLate = false;
    // So near the end of a request's wait that a busy machine may land an
    // answer on either side of it: a read gets its own value or times out,
    // whichever it does.
    bool nearDeadline = false;
};

std::string TroubleName(const ::testing::TestParamInfo<Trouble> &info) { return info.param.name; }
void PrintTo(const Trouble &trouble, std::ostream *out) { *out << trouble.name; }

// The program's drive link on an emulated drive with the registers above,
// and a guard: a wait on the line that never ended would hang the test, so
// past its time the ports are closed, which ends every wait.
class EmulatedLine {
public:
    EmulatedLine()
    {
        ResetProgramRecords(StateReset::BeforeTest);
        emulator = std::make_unique<DriveEmulator>(ParameterTable);
        for (uint16_t reg : kRegisters) emulator->setRegister(reg, OwnValue(reg));
        m_guard.arm(60000);
    }
    ~EmulatedLine()
    {
        m_guard.disarm();
        DisconnectDriveLink();
        ResetProgramRecords(StateReset::BeforeTest);
    }
    EmulatedLine(const EmulatedLine &) = delete;
    EmulatedLine &operator=(const EmulatedLine &) = delete;

    SettingsSandbox settings;
    std::unique_ptr<DriveEmulator> emulator;

private:
    LineWaitGuard m_guard;
};

class LateReplies : public ::testing::TestWithParam<Trouble> {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        line_ = std::make_unique<EmulatedLine>();
        emulator_ = line_->emulator.get();
        ConnectDriveLink(*emulator_, trouble().medium, kComPort, kResponseDelayMs, kWatchdogMs);
        if (HasFatalFailure()) return;
        if (trouble().echo) {
            emulator_->setEchoRequests(true);
            LinkState.EchoActive = true;
        }
        if (trouble().lateBy > 0) inTurn_ = &emulator_->addBehaviour<QueuedAnswers>(trouble().lateBy * kAnswerUnitMs);
        // Every other answer, counted over all requests the drive takes.
        if (trouble().cutShort || trouble().noiseAhead) {
            QObject::connect(emulator_, &DriveEmulator::requestReceived, emulator_, [this, count = 0]() mutable {
                if (count++ % 2 != 0) return;
                if (trouble().cutShort)
                    emulator_->setFaults(
                        EmulatorFaults{.shortBy = 1 + (count / 2) % 5, .frameBehind = trouble().behind}, 1);
                if (trouble().noiseAhead) emulator_->sendNoise(Noise(40));
            });
        }
    }

    void TearDown() override { line_.reset(); }

    static const Trouble &trouble() { return GetParam(); }
    bool serial() const { return trouble().medium == LinkMedium::Serial; }

    // Runs the steps in turn; every read that succeeds must give what the
    // drive held in that register when it took the read up (the steps before
    // it have all reached the drive by then), and every confirmed write must
    // be in the drive. Gives the number of requests that succeeded.
    int RunSteps(const std::vector<Step> &steps)
    {
        std::map<uint16_t, uint16_t> held;
        for (uint16_t reg : kRegisters) held[reg] = OwnValue(reg);
        int answered = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(FormName(step.form) + " of " + std::to_string(step.reg));
            if (trouble().noiseBetween) emulator_->sendNoise(Noise(300));
            platform::ScriptedMessages messages;  // every error window is answered with Abort
            uint16_t value = 0xBEEF;
            WriteResult written = WriteResult::Failed;
            bool ok = false;
            switch (step.form) {
            case Form::ReadQuiet: ok = ReadDriveRegisterQuiet(kStation, step.reg, value); break;
            case Form::ReadWindow: ok = ReadDriveRegister(kStation, step.reg, value); break;
            case Form::WriteQuiet: ok = WriteDriveRegisterQuiet(kStation, step.reg, step.value, written); break;
            case Form::WriteWindow: ok = WriteDriveRegister(kStation, step.reg, step.value, written); break;
            }
            const bool write = step.form == Form::WriteQuiet || step.form == Form::WriteWindow;
            const bool window = step.form == Form::ReadWindow || step.form == Form::WriteWindow;
            if (trouble().tooLate) {
                EXPECT_FALSE(ok);
            }
            // What fails there has waited out its time, and says so.
            if ((trouble().tooLate || trouble().nearDeadline) && !ok && window) {
                EXPECT_EQ(messages.shown().size(), 1u);
                if (!messages.shown().empty()) {
                    EXPECT_EQ(messages.last().text, QStringLiteral("Timeout: No message received from the Pemtra!"));
                }
            }
            if (write) {
                if (ok) {
                    EXPECT_EQ(emulator_->registerValue(step.reg), step.value) << "confirmed by another answer";
                }
                held[step.reg] = step.value;
            } else if (ok) {
                EXPECT_EQ(value, held[step.reg]) << "took the answer of another request";
            } else {
                EXPECT_EQ(value, 0);
            }
            if (ok) ++answered;
        }
        RecordProperty("answered", answered);
        RecordProperty("requests", static_cast<int>(steps.size()));
        return answered;
    }

    // A late drive on time again answers the frames it queued while late
    // first, in turn: reads time out until it is through, none takes one of
    // those answers, and then they get their own values.
    void ExpectOwnValuesOnceOnTime()
    {
        if (!inTurn_) return;
        inTurn_->setAnswerAfter(0);
        const int tries = 40;
        for (uint16_t reg : {uint16_t(0x0105), uint16_t(0x0106)}) {
            SCOPED_TRACE(reg);
            bool ok = false;
            for (int i = 0; i < tries && !ok; ++i) {
                uint16_t value = 0;
                ok = ReadDriveRegisterQuiet(kStation, reg, value);
                if (ok) {
                    EXPECT_EQ(value, OwnValue(reg)) << "took the answer of another request";
                }
            }
            EXPECT_TRUE(ok);
        }
    }

    std::unique_ptr<EmulatedLine> line_;
    DriveEmulator *emulator_ = nullptr;
    QueuedAnswers *inTurn_ = nullptr;
};

TEST_P(LateReplies, ReadsInTurnGetTheirOwnValues)
{
    const int answered = RunSteps({{Form::ReadQuiet, 0x010D},
                                   {Form::ReadQuiet, 0x0100},
                                   {Form::ReadWindow, 0x0101},
                                   {Form::ReadWindow, 0x0107},
                                   {Form::ReadQuiet, 0x0102}});
    EXPECT_GE(answered, trouble().least.reads);
    if (serial() && trouble().lateBy > 1) {
        // The drive was late for the reads: they needed resends.
        EXPECT_GT(emulator_->requests().size(), 5u);
    }
    ExpectOwnValuesOnceOnTime();
}

TEST_P(LateReplies, WritesInTurnAreConfirmedOnlyByTheirOwnAnswers)
{
    const int answered = RunSteps({{Form::WriteQuiet, 0x0103, 0x2103},
                                   {Form::WriteWindow, 0x0104, 0x2104},
                                   {Form::WriteQuiet, 0x0104, 0x3104},
                                   {Form::WriteWindow, 0x0103, 0x3103},
                                   {Form::ReadQuiet, 0x0104}});
    EXPECT_GE(answered, trouble().least.writes);
    ExpectOwnValuesOnceOnTime();
}

TEST_P(LateReplies, WholeSetReceiveStagesEveryValueItsOwnOrNone)
{
    // Three parameters of the built-in table, each holding its own value in
    // the drive and taking any value up to 60000 as it comes; the others left out.
    const ParameterTableRestore restore;
    constexpr int kReceived = 3;
    const std::vector<std::pair<int, uint16_t>> received = ReceiveOwnValues(*emulator_, kReceived);
    constexpr float kNotStaged = 60001;
    for (const auto &[index, value] : received) ParameterTable[index].StagedValue = kNotStaged;
    ASSERT_EQ(received.size(), size_t(kReceived));
    CommSettings.NodeAddress = kStation;
    // A failed parameter is passed over where the window offers it (serial),
    // else the transfer ends there.
    platform::ScriptedMessages messages;
    for (int i = 0; i < kReceived; ++i) messages.answer(serial() ? ModalResult::Ignore : ModalResult::Abort);
    TransferAborted = false;

    const TransferResult result = ReceiveAllParameters(ParameterTable, 0);

    int staged = 0;
    for (const auto &[index, value] : received) {
        const float got = ParameterTable[index].StagedValue;
        if (got != kNotStaged) {
            EXPECT_EQ(got, value) << "parameter " << index << " took another parameter's value";
            ++staged;
        }
    }
    EXPECT_EQ(staged, result.Received);
    EXPECT_GE(result.Received, trouble().least.wholeSet);
    RecordProperty("answered", result.Received);
    RecordProperty("requests", kReceived);
    ExpectOwnValuesOnceOnTime();
}

constexpr LinkMedium kRtu = LinkMedium::Serial;
constexpr LinkMedium kTcp = LinkMedium::Tcp;

// The answered counts on the serial line are those its master reaches now,
// with room for a busy machine. Over Modbus/TCP a request never resends by
// itself, every window is answered with Abort, and a request waits ten ticks
// of the 25 ms watchdog for the first byte of its reply (and ten more for the
// rest), counted afresh when the reply of an earlier request comes. A drive
// answering in turn takes a request up when the request comes or when it
// answers the one before, which is when that answer starts the wait afresh:
// its own answer comes `lateBy` units after the wait's start. The ticks run
// on between requests, so ten of them take 225 to 250 ms; on a busy machine
// longer, as a tick held up moves every tick after it and none is made up.
// - 200 ms is inside the shortest wait by a whole tick: the answer and the
//   ticks run on one thread, so what holds the answer up holds the ticks up
//   too, and every request is answered in time.
// - 300 ms is two to three ticks beyond the wait, which one held-up tick
//   makes up: a read may take its answer or time out, and either way takes
//   no other request's value.
// - 700 ms is beyond twice the longest wait: ten ticks would have to take
//   almost three times their time to let an answer in, so no request is
//   answered and every one times out.
// Of cut-short answers only the whole ones (the 2nd and 4th of five) can be
// taken, and a whole-set receive ends at its first, cut-short, parameter.
const Trouble kTroubles[] = {
    {.name = "RtuLate2", .medium = kRtu, .lateBy = 2, .least = {4, 4, 2}},
    {.name = "RtuLate3", .medium = kRtu, .lateBy = 3, .least = {4, 4, 2}},
    {.name = "RtuLate7", .medium = kRtu, .lateBy = 7, .least = {}, .tooLate = true},
    {.name = "RtuLate3CutShort", .medium = kRtu, .lateBy = 3, .cutShort = true, .least = {1, 1, 0}},
    {.name = "RtuCutShort", .medium = kRtu, .cutShort = true, .least = {4, 4, 2}},
    {.name = "RtuLate3Flooded", .medium = kRtu, .lateBy = 3, .noiseBetween = true, .noiseAhead = true, .least = {1, 1, 0}},
    {.name = "RtuFlooded", .medium = kRtu, .noiseBetween = true, .noiseAhead = true, .least = {4, 4, 2}},
    {.name = "RtuLate3Echoed", .medium = kRtu, .lateBy = 3, .echo = true, .least = {3, 3, 2}},
    {.name = "TcpLate2", .medium = kTcp, .lateBy = 2, .least = {5, 5, 3}},
    {.name = "TcpLate3", .medium = kTcp, .lateBy = 3, .least = {}, .nearDeadline = true},
    {.name = "TcpLate7", .medium = kTcp, .lateBy = 7, .least = {}, .tooLate = true},
    {.name = "TcpLate2CutShort", .medium = kTcp, .lateBy = 2, .cutShort = true, .least = {2, 2, 0}},
    {.name = "TcpCutShort", .medium = kTcp, .cutShort = true, .least = {2, 2, 0}},
    {.name = "TcpCutShortSameAnswerBehind", .medium = kTcp, .cutShort = true, .behind = FrameBehind::SameAnswer,
     .least = {2, 2, 0}},
    {.name = "TcpLate2Flooded", .medium = kTcp, .lateBy = 2, .noiseBetween = true, .noiseAhead = true, .least = {5, 5, 3}},
    {.name = "TcpFlooded", .medium = kTcp, .noiseBetween = true, .noiseAhead = true, .least = {5, 5, 3}},
};

INSTANTIATE_TEST_SUITE_P(Drives, LateReplies, ::testing::ValuesIn(kTroubles), TroubleName);

// A long run of reads from a drive that cuts every other answer short: each
// cut answer costs its own request and no other.
class LongRuns : public LateReplies {};

TEST_P(LongRuns, EveryWholeAnswerIsTaken)
{
    constexpr int kReads = 30;
    std::vector<Step> steps;
    for (int i = 0; i < kReads; ++i) steps.push_back({Form::ReadQuiet, kRegisters[i % std::size(kRegisters)]});
    EXPECT_GE(RunSteps(steps), trouble().least.reads);
}

// A frame behind a cut answer is no part of it: the cut answer fails its
// own request, and the frame behind it costs the next one nothing.
const Trouble kLongRuns[] = {
    {.name = "RtuCutShort", .medium = kRtu, .cutShort = true, .least = {.reads = 25}},
    {.name = "TcpCutShort", .medium = kTcp, .cutShort = true, .least = {.reads = 15}},
    {.name = "TcpCutShortSameAnswerBehind", .medium = kTcp, .cutShort = true, .behind = FrameBehind::SameAnswer,
     .least = {.reads = 15}},
    {.name = "TcpCutShortEarlierAnswerBehind", .medium = kTcp, .cutShort = true,
     .behind = FrameBehind::EarlierAnswer, .least = {.reads = 15}},
    {.name = "TcpCutShortOtherIdentifierBehind", .medium = kTcp, .cutShort = true,
     .behind = FrameBehind::OtherIdentifier, .least = {.reads = 15}},
};

INSTANTIATE_TEST_SUITE_P(Drives, LongRuns, ::testing::ValuesIn(kLongRuns), TroubleName);

// ------------------------------------------------------------------ answers that never come

// On the serial line, whose answers are owed until they come.
class LostAnswers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        line_ = std::make_unique<EmulatedLine>();
        emulator_ = line_->emulator.get();
        ConnectDriveLink(*emulator_, LinkMedium::Serial, kComPort, kResponseDelayMs, kWatchdogMs);
    }

    void TearDown() override { line_.reset(); }

    // A quiet read: its own value, or 0 and false.
    void ExpectOwnOrFailed(uint16_t reg)
    {
        uint16_t value = 0xBEEF;
        if (ReadDriveRegisterQuiet(kStation, reg, value)) {
            EXPECT_EQ(value, OwnValue(reg)) << reg;
        } else {
            EXPECT_EQ(value, 0) << reg;
        }
    }

    void ExpectOwn(uint16_t reg)
    {
        uint16_t value = 0xBEEF;
        EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, reg, value)) << reg;
        EXPECT_EQ(value, OwnValue(reg)) << reg;
    }

    std::unique_ptr<EmulatedLine> line_;
    DriveEmulator *emulator_ = nullptr;
};

// A read the drive left unanswered holds the next read of another register
// back no longer than it takes to go out: that read goes at once, and where
// a frame of the silent read takes its answer, it asks again at once, at
// most once for each such frame, and takes its own value. The reads after
// it are one frame each: the drive answering within the millisecond its
// frame went out, an answer read after a frame was sent came behind it, and
// the asks the first read sent again leave no frame owed that the next
// read's answer goes to, read after read.
TEST_F(LostAnswers, AReadAfterASilentOneGoesAtOnceAndTakesItsOwnValue)
{
    emulator_->setFaults(EmulatorFaults{.silent = true});
    uint16_t value = 1;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, 0x010D, value));
    const size_t silentFrames = emulator_->requests().size();
    emulator_->clearFaults();
    emulator_->clearRequests();

    ExpectOwn(0x0100);
    EXPECT_LE(emulator_->requests().size(), 1 + silentFrames);
    for (const EmulatorRequest &request : emulator_->requests()) EXPECT_EQ(request.reg, 0x0100);
    // Once the frames left unanswered are counted off, each read is one frame.
    for (const uint16_t reg : {0x0101, 0x0107, 0x0100, 0x0101, 0x0107, 0x0100, 0x0101, 0x0107}) {
        emulator_->clearRequests();
        ExpectOwn(reg);
        EXPECT_EQ(emulator_->requests().size(), 1u) << reg;
    }
}

TEST_F(LostAnswers, LateDriveThatLosesEveryOtherAnswerGivesNoOtherRegistersValue)
{
    emulator_->addBehaviour<QueuedAnswers>(3 * kAnswerUnitMs);
    QObject::connect(emulator_, &DriveEmulator::requestReceived, emulator_, [this, count = 0]() mutable {
        if (count++ % 2 == 0) emulator_->setFaults(EmulatorFaults{.silent = true}, 1);
    });
    for (uint16_t reg : {0x010D, 0x0100, 0x0101, 0x0107}) ExpectOwnOrFailed(reg);
}

TEST_F(LostAnswers, LineThatKeepsChatteringIsGivenUpOnAndTheRequestsGoOn)
{
    emulator_->setFaults(EmulatorFaults{.silent = true}, 5);
    uint16_t value = 1;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, 0x010D, value));
    // Bytes that answer nothing, every 10 ms, until the request below ends.
    QTimer chatter;
    QObject::connect(&chatter, &QTimer::timeout, [this] { emulator_->sendNoise(Noise(16)); });
    chatter.start(10);
    ExpectOwnOrFailed(0x0100);
    chatter.stop();

    ExpectOwn(0x0101);
}

// ------------------------------------------------------------------ frames on the serial line

TEST(SerialFrames, WholeFramesOfTheStationAreRecognisedByTheirCrc)
{
    const QByteArray readReply = WithRtuCrc(QByteArray::fromHex("1f0302100d"));
    const QByteArray writeReply = WithRtuCrc(QByteArray::fromHex("1f0601031234"));
    const QByteArray exception = WithRtuCrc(QByteArray::fromHex("1f8302"));
    const QByteArray readEcho = BuildReadRequestRtu(kStation, 0x010D);
    QByteArray damaged = readReply;
    damaged[3] = 0x55;
    const struct {
        const char *name;
        QByteArray bytes;
        int length;
    } cases[] = {
        {"read reply", readReply, 7},
        {"read reply with more behind it", readReply + writeReply, 7},
        // Its CRC's low byte and a zero behind a reply end on a CRC that
        // matches: no request of ours asks for that many registers.
        {"read reply with a zero byte behind it", readReply + QByteArray(1, '\0'), 7},
        {"write reply, or a write sent back", writeReply, 8},
        {"exception reply", exception, 5},
        {"read request sent back", readEcho, 8},
        {"nothing yet", {}, 0},
        {"station alone", readReply.left(1), 0},
        {"read reply cut short", readReply.left(6), 0},
        {"first seven bytes of a read request sent back", readEcho.left(7), 0},
        {"cut-short reply and the next, seven bytes: no request of ours either", readReply.left(5) + writeReply.left(2),
         -1},
        {"cut-short reply and the next, eight bytes", readReply.left(5) + writeReply.left(3), -1},
        {"damaged read reply", damaged + QByteArray(1, '\0'), -1},
        {"another station", WithRtuCrc(QByteArray::fromHex("1e0302100d")), -1},
        {"no function of ours", WithRtuCrc(QByteArray::fromHex("1f1002100d")), -1},
        {"read reply with a byte count other than 2", WithRtuCrc(QByteArray::fromHex("1f0301100d")) + QByteArray(1, 0x55),
         -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(c.bytes.constData()),
                                             static_cast<size_t>(c.bytes.size()));
        EXPECT_EQ(RtuFrameLength(bytes, kStation), c.length);
    }
}

// What a try read counts as its frame's answer only when it is one whole
// reply: an echoed read request starts like a read reply.
TEST(SerialFrames, AWholeReplyIsKnownByItsLengthAndCrc)
{
    const QByteArray readReply = WithRtuCrc(QByteArray::fromHex("1f0302100d"));
    const QByteArray writeReply = WithRtuCrc(QByteArray::fromHex("1f0601031234"));
    QByteArray damaged = readReply;
    damaged[4] = static_cast<char>(damaged[4] ^ 0x01);
    const struct {
        const char *name;
        QByteArray bytes;
        uint8_t function;
        bool whole;
    } cases[] = {
        {"read reply", readReply, ReadFunction, true},
        {"write reply", writeReply, WriteFunction, true},
        {"exception reply to a read", WithRtuCrc(QByteArray::fromHex("1f8302")), ReadFunction, true},
        {"exception reply to a write", WithRtuCrc(QByteArray::fromHex("1f8602")), WriteFunction, true},
        {"the first seven bytes of a read request sent back", BuildReadRequestRtu(kStation, 0x010D).left(7),
         ReadFunction, false},
        {"the first seven bytes of a read request of register 0x0200 sent back",
         BuildReadRequestRtu(kStation, 0x0200).left(7), ReadFunction, false},
        {"read reply with a damaged value", damaged, ReadFunction, false},
        {"read reply cut short", readReply.left(6), ReadFunction, false},
        {"read reply where a write was asked", readReply, WriteFunction, false},
        {"exception reply to another function", WithRtuCrc(QByteArray::fromHex("1f8602")), ReadFunction, false},
        {"another station's read reply", WithRtuCrc(QByteArray::fromHex("1e0302100d")), ReadFunction, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(c.bytes.constData()),
                                             static_cast<size_t>(c.bytes.size()));
        EXPECT_EQ(IsWholeRtuReply(bytes, kStation, c.function), c.whole);
    }
}

// ------------------------------------------------------------------ replies on a Modbus/TCP connection

QByteArray Word(uint16_t word) { return QByteArray::fromHex(QByteArray::number(word, 16).rightJustified(4, '0')); }

QByteArray TcpReadReply(uint16_t id, uint16_t value) { return Word(id) + QByteArray::fromHex("000000050003") + QByteArray(1, 2) + Word(value); }

QByteArray TcpWriteReply(uint16_t id, uint16_t reg, uint16_t value)
{
    return Word(id) + QByteArray::fromHex("000000060106") + Word(reg) + Word(value);
}

QByteArray TcpExceptionReply(uint16_t id) { return Word(id) + QByteArray::fromHex("000000030083") + QByteArray(1, 2); }

TEST(TcpReplies, TheWaitingRequestsReplyIsFoundBehindWhatCannotBeIt)
{
    constexpr uint16_t kId = 0x1234;
    const QByteArray own = TcpReadReply(kId, 0x100D);
    const QByteArray earlier = TcpReadReply(kId - 1, 0x1000);
    const QByteArray other = TcpReadReply(kId + 0x8000, 0x1012);
    const QByteArray ownWrite = TcpWriteReply(kId, 0x0104, 2);
    struct Case {
        std::string name;
        std::vector<QByteArray> arrivals;  // as the data events bring them
        int expectedLength;
        QByteArray taken;  // the reply handed to the checks once complete; empty: none complete
        bool earlierWent = false;
        QByteArray behind{};  // what is then left for a request of the same identifier
    };
    std::vector<Case> cases = {
        {"own reply", {own}, TcpReadReplyLength, own},
        {"own reply in pieces", {own.left(1), own.mid(1, 6), own.mid(7)}, TcpReadReplyLength, own},
        {"earlier reply, then the own", {earlier, own}, TcpReadReplyLength, own, true},
        {"earlier reply and the own in one piece", {earlier + own}, TcpReadReplyLength, own, true},
        {"earlier reply cut short by 1", {earlier.chopped(1), own}, TcpReadReplyLength, own},
        {"earlier reply cut short by 5", {earlier.chopped(5), own}, TcpReadReplyLength, own},
        {"earlier reply cut short, the own's header comes in pieces",
         {earlier.chopped(2), own.left(3), own.mid(3, 4), own.mid(7)}, TcpReadReplyLength, own},
        {"earlier reply whose value is the own identifier", {TcpReadReply(kId - 1, kId), own}, TcpReadReplyLength, own, true},
        {"two earlier replies, the first cut short",
         {TcpReadReply(kId - 2, 1).chopped(3), earlier, own}, TcpReadReplyLength, own, true},
        {"rest of a reply taken incomplete", {QByteArray::fromHex("0500030200") + own}, TcpReadReplyLength, own},
        {"rest of a reply split after its first byte", {TcpReadReply(kId - 1, 7).mid(1), own}, TcpReadReplyLength, own},
        {"bytes that answer nothing", {Noise(300), Noise(40) + own}, TcpReadReplyLength, own},
        {"header of no read or write reply", {Word(kId) + QByteArray::fromHex("0000000500100200"), own},
         TcpReadReplyLength, own},
        {"own exception reply", {TcpExceptionReply(kId)}, TcpReadReplyLength, TcpExceptionReply(kId)},
        {"own write reply behind an earlier one cut short",
         {TcpWriteReply(kId - 1, 0x0103, 1).chopped(4), TcpWriteReply(kId, 0x0104, 2)}, TcpWriteReplyLength,
         TcpWriteReply(kId, 0x0104, 2)},
        {"another identifier, not an earlier one: never the request's answer", {TcpReadReply(kId + 1, 7)},
         TcpReadReplyLength, {}},
        {"an identifier 257 behind: never the request's answer", {TcpReadReply(kId - 257, 7)}, TcpReadReplyLength, {}},
        {"an identifier 256 behind is an earlier request's", {TcpReadReply(kId - 256, 7), own}, TcpReadReplyLength, own,
         true},
        {"another identifier cut short, then the own", {TcpReadReply(kId + 1, 7).chopped(1), own}, TcpReadReplyLength, own},
        {"another identifier whole, then the own", {TcpReadReply(kId + 9, 7) + own}, TcpReadReplyLength, own},
        {"own reply cut short", {own.chopped(1)}, TcpReadReplyLength, {}},
        {"earlier reply cut short, the own not yet there", {earlier.chopped(1)}, TcpReadReplyLength, {}},
        {"earlier reply cut short, the own only begun", {earlier.chopped(1), own.left(2)}, TcpReadReplyLength, {}},
        {"a flood over the stream's bound, the own in the same piece", {Noise(5000) + own}, TcpReadReplyLength, own},
        {"own reply, the next frame only begun behind it", {own + own.left(2)}, TcpReadReplyLength, own},
        {"own reply cut short by 1, its copy behind in pieces", {own.chopped(1) + own.left(3), own.mid(3)},
         TcpReadReplyLength, own.chopped(1), false, own},
        {"own write reply cut short by 1, its copy behind", {ownWrite.chopped(1) + ownWrite}, TcpWriteReplyLength,
         ownWrite.chopped(1), false, ownWrite},
    };
    // The own reply cut short, a whole frame right behind it in the same piece:
    // the cut reply as far as it came, and the frame behind judged on its own.
    // Cut into its header (transaction, protocol, length, unit and function),
    // the own reply is no reply at all: its bytes go, and the frame behind is
    // judged at once.
    constexpr qsizetype kHeaderLength = 8;
    for (int cut = 1; cut <= 5; ++cut) {
        const std::string by = " by " + std::to_string(cut);
        const QByteArray cutOwn = own.chopped(cut);
        const bool header = cutOwn.size() >= kHeaderLength;
        cases.push_back({"own reply cut short" + by + ", its copy behind", {cutOwn + own}, TcpReadReplyLength,
                         header ? cutOwn : own, false, header ? own : QByteArray()});
        cases.push_back({"own reply cut short" + by + ", an earlier reply behind", {cutOwn + earlier},
                         TcpReadReplyLength, header ? cutOwn : QByteArray(), !header});
        cases.push_back({"own reply cut short" + by + ", another identifier behind", {cutOwn + other},
                         TcpReadReplyLength, header ? cutOwn : QByteArray()});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TcpReplyStream stream;
        // Whatever came before the request went out cannot answer it.
        stream.append(own);
        stream.awaitReply(kId);
        bool earlierWent = false;
        for (const QByteArray &bytes : c.arrivals) {
            stream.append(bytes);
            earlierWent = stream.dropUnowned() || earlierWent;
        }
        EXPECT_EQ(earlierWent, c.earlierWent);
        const bool complete = stream.replyComplete(c.expectedLength);
        EXPECT_EQ(complete, !c.taken.isEmpty());
        if (complete) {
            EXPECT_EQ(stream.takeReply().toHex(), c.taken.toHex());
            stream.dropUnowned();
            EXPECT_EQ((stream.replyComplete(c.expectedLength) ? stream.takeReply() : QByteArray()).toHex(),
                      c.behind.toHex());
        }
    }
}

TEST(TcpReplies, RestOfAnIncompleteReplyIsDroppedWhenItComes)
{
    TcpReplyStream stream;
    const QByteArray first = TcpReadReply(0x00FF, 0x0000);
    const QByteArray second = TcpReadReply(0x0100, 0x0005);
    // Split anywhere, the first reply's rest comes while the next request waits.
    for (int split = 1; split < first.size(); ++split) {
        SCOPED_TRACE(split);
        stream.awaitReply(0x00FF);
        stream.append(first.left(split));
        stream.dropUnowned();
        EXPECT_FALSE(stream.replyComplete(TcpReadReplyLength));
        EXPECT_EQ(stream.takeReply().toHex(), first.left(split).toHex());

        stream.awaitReply(0x0100);
        stream.append(first.mid(split));
        stream.dropUnowned();
        EXPECT_FALSE(stream.replyComplete(TcpReadReplyLength));
        stream.append(second);
        stream.dropUnowned();
        ASSERT_TRUE(stream.replyComplete(TcpReadReplyLength));
        EXPECT_EQ(stream.takeReply().toHex(), second.toHex());
    }
}

} // namespace
} // namespace pemtra::test
