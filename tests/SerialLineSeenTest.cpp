// The serial line as the drive and the program see it, end to end: the
// program's request routines on the real serial port (a pseudo-terminal)
// against the drive emulator, through what real lines and machines do to it:
// a burst that looks like a reply, an echo cut by a pause, an outage behind
// an echoing converter, the program's own stalls, a change of port, echoes
// in pieces, the settings changed while frames are owed. Each read gives its
// own register's value or fails, nothing the program did is told as the
// drive's lateness, and "extra answers" is told only where a frame was
// answered more often than it was sent.

#include "app/InitGlobals.h"
#include "comm/CommSettingsActions.h"
#include "comm/CommSettingsForm.h"
#include "comm/CommState.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/ModbusFrames.h"
#include "comm/RequestLayer.h"
#include "comm/SerialLineLedger.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramStop.h"
#include "platform/SerialPortLayer.h"
#include "platform/TimedWait.h"
#include "platform/Waits.h"
#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/LineModel.h"
#include "tests/LineWaitGuard.h"
#include "tests/SettingsSandbox.h"
#include "tests/ThrowOnProgramStop.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

constexpr int kComPort = 9;
// The port on another device a test moves the link to.
constexpr int kOtherComPort = 10;
constexpr int kWatchdogMs = 25;
constexpr int kTries = 5;
// The longest reply frame at the 9600 bit/s the port opens with, rounded up.
constexpr qint64 kReplyFrameMs = 9;
// The emulator's timers and the program's waits run on this machine, which
// may be held busy: a timer that fires late, a wait that returns late. That
// is no part of the line's waits and nothing in the design bounds it; a
// quarter second is far beyond what a busy machine delays a timer by, and
// far below what the faults these tests look for cost (waits of seconds).
constexpr qint64 kMachineMs = 250;
// A single read's wait never comes near this (the line keeps a request
// within its tries and the 3.2 s a frame is kept): past it the port is
// closed, which ends every wait, and the test fails.
constexpr int kReadGuardMs = 20000;

constexpr std::array<uint16_t, 4> kRegisters{0x0100, 0x0101, 0x0102, 0x0103};

// Every value names its station and register, so a read that takes
// another's shows.
uint16_t OwnValue(uint8_t station, uint16_t reg) { return LineValue(station, reg); }

// All tries of a read, each its wait and a reply frame.
constexpr qint64 WholeRead(qint64 responseDelayMs) { return kTries * (responseDelayMs + kReplyFrameMs); }

enum class Form { Quiet, Once };

struct Read {
    uint8_t station = 0;
    uint16_t reg = 0;
    bool ok = false;
    uint16_t value = 0;
    qint64 startedMs = 0;  // platform::SteadyMs
    qint64 endedMs = 0;
    bool own() const { return ok && value == OwnValue(station, reg); }
    bool wrong() const { return ok && value != OwnValue(station, reg); }
    qint64 tookMs() const { return endedMs - startedMs; }
};

std::string Describe(const Read &read)
{
    const NamedRegister named = RegisterNamedBy(read.value);
    return "read of " + std::to_string(read.reg) + " at station " + std::to_string(read.station) +
           (read.ok ? " gave the value of " + std::to_string(named.reg) + " at " + std::to_string(named.station)
                    : std::string(" failed")) +
           " in " + std::to_string(read.tookMs()) + " ms";
}

int WrongReads(const std::vector<Read> &reads)
{
    return static_cast<int>(std::count_if(reads.begin(), reads.end(), [](const Read &read) { return read.wrong(); }));
}

// The serial link as a test opens it: the event log's lines and the notices
// of extra and of late answers are kept. A wait on the line that never
// ended would hang the test, so past its time the port is closed, which
// ends every wait.
class LineSeen : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        ResetProgramRecords(StateReset::BeforeTest);
        connections_ << QObject::connect(&ProgramEvents::instance(), &ProgramEvents::eventLogEntry,
                                         [this](const QString &text) { log_ << text; });
        connections_ << QObject::connect(&ProgramEvents::instance(), &ProgramEvents::driveAnswersLate,
                                         [this](qint64 latestMs, qint64) {
                                             // 0: in time again.
                                             if (latestMs > 0) lateTold_.push_back(latestMs);
                                         });
        connections_ << QObject::connect(&ProgramEvents::instance(), &ProgramEvents::driveAnsweredUnasked,
                                         [this](const QString &text) { extraTold_ << text; });
    }

    void TearDown() override
    {
        for (const auto &connection : connections_) QObject::disconnect(connection);
        DisconnectDriveLink();
        for (auto &emulator : emulators_) emulator->playLine(nullptr);
        ResetProgramRecords(StateReset::BeforeTest);
    }

    // A drive at `station` holding its own values in the registers above.
    DriveEmulator &AddDrive(uint8_t station)
    {
        emulators_.push_back(std::make_unique<DriveEmulator>(ParameterTable));
        DriveEmulator &drive = *emulators_.back();
        drive.setStation(station);
        SetOwnValues(drive, station);
        return drive;
    }

    // A drive at the default station that answers its frames in turn,
    // `answerMs` after each, behind an echoing converter on `line`, linked
    // at `responseDelayMs`; the echo not yet declared.
    DriveEmulator &EchoingDriveLinked(LineModel &line, int answerMs, int responseDelayMs)
    {
        DriveEmulator &drive = AddDrive(DriveEmulator::DefaultStation);
        drive.addBehaviour<QueuedAnswers>(answerMs);
        line.trouble.echo = true;
        drive.playLine(&line);
        ConnectDriveLink(drive, LinkMedium::Serial, kComPort, responseDelayMs, kWatchdogMs);
        return drive;
    }

    static void SetOwnValues(DriveEmulator &drive, uint8_t station)
    {
        for (uint16_t reg : kRegisters) drive.setRegister(reg, OwnValue(station, reg));
    }

    // Behind a converter that sends every frame back, declared in the settings.
    static void DeclareEcho()
    {
        CommSettings.EchoBack = true;
        LinkState.EchoActive = true;
    }

    Read ReadOnce(Form form, uint8_t station, uint16_t reg)
    {
        Read read;
        read.station = station;
        read.reg = reg;
        guard_.arm(kReadGuardMs);
        read.startedMs = platform::SteadyMs();
        read.ok = form == Form::Once ? ReadDriveRegisterOnce(station, reg, read.value)
                                     : ReadDriveRegisterQuiet(station, reg, read.value);
        read.endedMs = platform::SteadyMs();
        guard_.disarm();
        return read;
    }

    // Quiet reads of the registers in turn.
    std::vector<Read> ReadInTurn(uint8_t station, int count)
    {
        std::vector<Read> reads;
        for (int i = 0; i < count; ++i)
            reads.push_back(ReadOnce(Form::Quiet, station, kRegisters[static_cast<size_t>(i) % kRegisters.size()]));
        return reads;
    }

    void ExpectOwnReads(const std::vector<Read> &reads)
    {
        for (const Read &read : reads) EXPECT_TRUE(read.own()) << Describe(read);
    }

    void ExpectNoExtraAnswersTold()
    {
        EXPECT_TRUE(extraTold_.isEmpty()) << "told: " << extraTold_.join('\n').toStdString();
        EXPECT_EQ(log_.count(QStringLiteral("Communication Error: ") + ExtraAnswersText()), 0);
    }

    QStringList log_;
    QStringList extraTold_;
    std::vector<qint64> lateTold_;
    std::vector<std::unique_ptr<DriveEmulator>> emulators_;

private:
    SettingsSandbox settings_;
    QList<QMetaObject::Connection> connections_;
    LineWaitGuard guard_;
};

// Runs `action` `delayMs` after the next frame to `station` reached `drive`.
void AfterNextFrameTo(DriveEmulator &drive, uint8_t station, int delayMs, std::function<void()> action)
{
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&drive, &DriveEmulator::requestReceived, &drive,
                                   [connection, station, delayMs, action = std::move(action)](const EmulatorRequest &request) {
                                       if (request.station != station) return;
                                       QObject::disconnect(*connection);
                                       QTimer::singleShot(delayMs, Qt::PreciseTimer, action);
                                   });
}

// ---------------------------------------------------------------- a burst like a reply

// Bytes that look like a read reply of a station owed one (its address, the
// read function, the byte count of a reply, as long as a reply) with a bad
// CRC come 20 ms into a read of a drive that answers in 60 ms: damaged
// bytes, noise or another station's frame end a try, but the drive still
// answers the frame that try sent, so the frame stays owed and that answer
// is its. None of the reads that follow takes another register's value, and
// no answer is one too many.
constexpr uint8_t kDriveStation = 17;
constexpr uint8_t kOtherStation = 18;
constexpr int kDriveAnswerMs = 60;
constexpr int kBurstAfterMs = 20;
constexpr int kBurstResponseDelayMs = 100;
constexpr int kReadsAfterBurst = 20;

struct Burst {
    const char *name;
    Form form;          // of the read the burst comes into
    uint8_t burstFrom;  // the station the burst begins with
};

void PrintTo(const Burst &burst, std::ostream *out) { *out << burst.name; }

class ReplyLikeBurst : public LineSeen, public ::testing::WithParamInterface<Burst> {};

TEST_P(ReplyLikeBurst, EndsATryAndCostsNoLaterReadItsValue)
{
    const Burst &burst = GetParam();
    DriveEmulator &drive = AddDrive(kDriveStation);
    drive.addBehaviour<QueuedAnswers>(kDriveAnswerMs);
    ConnectDriveLink(drive, LinkMedium::Serial, kComPort, kBurstResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    // The link polls as usual before.
    ExpectOwnReads(ReadInTurn(kDriveStation, 4));
    // Another station's reply is damaged on the way: it was sent to, and
    // its reply is still owed (nobody answered at once).
    if (burst.burstFrom != kDriveStation) {
        EXPECT_FALSE(ReadOnce(Form::Once, burst.burstFrom, kRegisters[0]).ok);
    }

    const QByteArray bytes = QByteArray(1, static_cast<char>(burst.burstFrom)) + QByteArray::fromHex("030255660102");
    ASSERT_NE(bytes, RtuReadReply(burst.burstFrom, 0x5566)) << "the burst's CRC must be bad";
    AfterNextFrameTo(drive, kDriveStation, kBurstAfterMs, [&drive, bytes] { drive.sendNoise(bytes); });
    const Read hit = ReadOnce(burst.form, kDriveStation, kRegisters[1]);
    EXPECT_FALSE(hit.wrong()) << Describe(hit);
    // Its tries left ask again, and the drive answers them.
    if (burst.form == Form::Quiet) {
        EXPECT_TRUE(hit.own()) << Describe(hit);
    }

    const std::vector<Read> after = ReadInTurn(kDriveStation, kReadsAfterBurst);
    ExpectOwnReads(after);
    EXPECT_EQ(WrongReads(after), 0) << "of " << kReadsAfterBurst << " reads after the burst";
    ExpectNoExtraAnswersTold();
    RecordProperty("wrong_reads_after_burst", WrongReads(after));
}

INSTANTIATE_TEST_SUITE_P(
    LineSeen, ReplyLikeBurst,
    ::testing::Values(Burst{"IntoAFiveTryRead", Form::Quiet, kDriveStation},
                      // The heartbeat's read: one try, which the burst ends.
                      Burst{"IntoAOneTryRead", Form::Once, kDriveStation},
                      Burst{"OfAnotherStationIntoAFiveTryRead", Form::Quiet, kOtherStation}),
    [](const ::testing::TestParamInfo<Burst> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- an echo cut after its 7th byte

// Behind an echoing converter, an adapter hands the echo of every frame over
// in two pieces, 30 ms apart, the pause after its 7th byte; a drive answers
// in 10 ms, so its reply comes right behind the 8th byte. For some stations
// and registers (station 19 with 0x0201 or 0x0202) the 7 bytes are a whole
// read reply with a good CRC, for the others they are no frame. A beginning
// that may still become an echo owed waits for the echo whole, whatever
// pause comes: an echo is never a reply, and the reply behind it is read.
constexpr int kEchoCutAfter = 7;
constexpr int kEchoPauseMs = 30;
constexpr int kEchoedDriveAnswerMs = 10;
constexpr int kEchoResponseDelayMs = 100;

struct CutEcho {
    const char *name;
    uint8_t station;
    uint16_t reg;
    bool present;  // a drive at the station; else nobody answers there
};

void PrintTo(const CutEcho &cut, std::ostream *out) { *out << cut.name; }

class EchoCutAfterItsSeventhByte : public LineSeen, public ::testing::WithParamInterface<CutEcho> {};

TEST_P(EchoCutAfterItsSeventhByte, IsNoReplyAndTheReplyBehindItIsRead)
{
    const CutEcho &cut = GetParam();
    const QByteArray frame = BuildReadRequestRtu(cut.station, cut.reg);
    const bool looksLikeAReply = frame.left(kEchoCutAfter) == WithRtuCrc(frame.left(kEchoCutAfter - 2));
    // The table's rows are what they say.
    EXPECT_EQ(looksLikeAReply, cut.station == 19 && (cut.reg == 0x0201 || cut.reg == 0x0202));

    // Nobody at the station read: the only drive on the line is elsewhere.
    DriveEmulator &drive = AddDrive(cut.present ? cut.station : DriveEmulator::DefaultStation);
    drive.setRegister(cut.reg, OwnValue(cut.station, cut.reg));
    drive.addBehaviour<QueuedAnswers>(kEchoedDriveAnswerMs);
    drive.setEchoRequests(true);
    drive.setEchoPieces({kEchoCutAfter}, kEchoPauseMs);
    ConnectDriveLink(drive, LinkMedium::Serial, kComPort, kEchoResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    DeclareEcho();

    for (int i = 0; i < 3; ++i) {
        const Read read = ReadOnce(Form::Quiet, cut.station, cut.reg);
        if (cut.present) {
            EXPECT_TRUE(read.own()) << Describe(read);
        } else {
            EXPECT_FALSE(read.ok) << Describe(read) << " (value " << read.value << ") from a station nobody is at";
        }
    }
    ExpectNoExtraAnswersTold();
}

INSTANTIATE_TEST_SUITE_P(
    LineSeen, EchoCutAfterItsSeventhByte,
    ::testing::Values(CutEcho{"Station19Register0201Absent", 19, 0x0201, false},
                      CutEcho{"Station19Register0202Absent", 19, 0x0202, false},
                      CutEcho{"Station19Register0201Present", 19, 0x0201, true},
                      CutEcho{"Station19Register0100Present", 19, 0x0100, true},
                      CutEcho{"Station31Register0101Present", 31, 0x0101, true}),
    [](const ::testing::TestParamInfo<CutEcho> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- an outage behind an echoing converter

// Nothing passes the line for 5 s, behind an echoing converter, while reads
// go on polling at a 50 ms response delay: longer than the line keeps a
// frame its station answered nothing behind (SilentDriveMs, 3.2 s), so as
// many frames are owed when it ends as after any longer outage. The first
// answer after it is counted to the oldest frame still owed, which nothing
// tells from a drive that late: the frames behind it are kept as long as
// the envelope keeps them after such an answer, that lateness and a quarter
// more, and no longer. A request asks again at most once because an earlier
// frame took its answer. So the first read begun after the outage goes out
// within 3.2 s and a quarter of its end (and the line's slack), beside the
// tries of the read in flight then and the machine's margin; reads after
// that are answered at the drive's pace, each within its own tries. No
// answer of the drive is one too many.
constexpr int kOutageResponseDelayMs = 50;
constexpr int kOutageDriveAnswerMs = 20;
constexpr qint64 kOutageMs = 5000;
// The line's own inexactness at that response delay: a reply frame and an adapter's latency.
constexpr qint64 kOutageSlackMs = kReplyFrameMs + 20;
constexpr qint64 kOutageGoneMs = SerialLineLedger::SilentDriveMs + SerialLineLedger::SilentDriveMs / 4 + kOutageSlackMs +
                                 WholeRead(kOutageResponseDelayMs) + kMachineMs;

TEST_F(LineSeen, AfterAnOutageBehindAnEchoingConverterReadsGoOutAndAreAnsweredAtTheDrivesPace)
{
    LineModel line(4711);
    DriveEmulator &drive = EchoingDriveLinked(line, kOutageDriveAnswerMs, kOutageResponseDelayMs);
    ASSERT_FALSE(HasFatalFailure());
    DeclareEcho();
    // When each frame reached the drive, on the line's clock.
    std::vector<std::pair<qint64, uint16_t>> frames;
    QObject::connect(&drive, &DriveEmulator::requestReceived, &drive,
                     [&](const EmulatorRequest &request) { frames.emplace_back(drive.lineNowMs(), request.reg); });
    const uint8_t station = DriveEmulator::DefaultStation;
    ExpectOwnReads(ReadInTurn(station, 8));

    const qint64 from = drive.lineNowMs() + 50;
    const qint64 to = from + kOutageMs;
    line.outage(from, to);
    struct Poll {
        Read read;
        qint64 startedAt = 0;  // on the line's clock
        int sent = 0;          // frames put on the line, whether they reached the drive or not
        int unansweredBefore = 0;  // frames put on the line before it that were never answered
    };
    std::vector<Poll> polls;
    const auto poll = [&] {
        const uint16_t reg = kRegisters[polls.size() % kRegisters.size()];
        Poll p;
        p.startedAt = drive.lineNowMs();
        const size_t before = drive.lineFates().size();
        p.unansweredBefore = static_cast<int>(std::count_if(drive.lineFates().begin(), drive.lineFates().end(),
                                                            [](const LineFrameFate &f) { return !f.answered; }));
        p.read = ReadOnce(Form::Quiet, station, reg);
        p.sent = static_cast<int>(drive.lineFates().size() - before);
        polls.push_back(p);
    };
    while (drive.lineNowMs() < to) poll();
    const size_t firstAfter = polls.size();
    while (drive.lineNowMs() < to + kOutageGoneMs) poll();
    const size_t settled = polls.size();
    for (int i = 0; i < 12; ++i) poll();

    // The first read begun after the outage went out in time.
    const Poll &next = polls[firstAfter];
    const auto sent = std::find_if(frames.begin(), frames.end(), [&](const auto &f) {
        return f.first >= next.startedAt && f.second == next.read.reg;
    });
    ASSERT_NE(sent, frames.end()) << "the first read after the outage never went out";
    EXPECT_LE(sent->first - to, kOutageGoneMs) << "the first read after the outage went out " << sent->first - to
                                               << " ms after it";
    RecordProperty("first_request_after_outage_ms", static_cast<int>(sent->first - to));
    int wrong = 0;
    for (size_t i = 0; i < polls.size(); ++i) {
        const Read &read = polls[i].read;
        wrong += read.wrong() ? 1 : 0;
        EXPECT_FALSE(read.wrong()) << "poll " << i << ": " << Describe(read);
        // Its tries, and once more for each earlier frame still owed that
        // took an answer: asking again never runs on past what is owed.
        EXPECT_LE(polls[i].sent, kTries + polls[i].unansweredBefore + 1) << "poll " << i << ": " << Describe(read);
        if (i < settled) continue;
        EXPECT_TRUE(read.own()) << "poll " << i << ": " << Describe(read);
        EXPECT_LE(read.tookMs(), WholeRead(kOutageResponseDelayMs) + kMachineMs) << "poll " << i << ": " << Describe(read);
    }
    ExpectNoExtraAnswersTold();
    RecordProperty("wrong_reads", wrong);
}

// Behind an echoing converter the user ticks "Echo Back Suppression" on a
// live link and clicks Test: the link is closed and opened on the new
// setting, and whatever the line owed before is no frame of the new one.
// Test reads all its ten times, and the reads after it go out and are
// answered at once, not after the old frames could no longer be answered.
TEST_F(LineSeen, EchoTickedOnALiveLinkThenTestReadsAtOnce)
{
    LineModel line(4712);
    EchoingDriveLinked(line, kOutageDriveAnswerMs, kOutageResponseDelayMs);
    ASSERT_FALSE(HasFatalFailure());
    const uint8_t station = DriveEmulator::DefaultStation;
    // The echo not yet declared, these read the echo or fail.
    for (size_t i = 0; i < 4; ++i) ReadOnce(Form::Quiet, station, kRegisters[i]);

    // The window's fields: the port the link is on, and the echo ticked.
    CommSettings.PortIndex = kComPort - 1;
    CommSettingsForm form = FormFromSettings();
    form.EchoBack = true;
    PrepareCommTest(form);
    // Each of Test's ten reads a round of the drive and the machine's
    // slack: a line holding them behind the old frames takes seconds.
    const qint64 before = platform::SteadyMs();
    EXPECT_EQ(RunCommTest(form, {}), 10);
    EXPECT_LE(platform::SteadyMs() - before, 10 * (WholeRead(kOutageResponseDelayMs) / kTries + kMachineMs))
        << "Test waited before its reads went out";
    for (const Read &read : ReadInTurn(station, 8)) {
        EXPECT_TRUE(read.own()) << Describe(read);
        EXPECT_LE(read.tookMs(), WholeRead(kOutageResponseDelayMs) / kTries + kMachineMs) << Describe(read);
    }
}

// A spell of noise on the line loses every frame sent into it: the drive
// hears none of them, and what it answers after the spell the line counts to
// the oldest frame still owed, as after any outage. The tries that such an
// answer fails are no failures of the drive to answer: they add nothing to
// the count at which the main window's timer closes the link ("the drive
// stopped answering"), which counts only the frames the drive never
// answered, and the first read that takes its own answer sets it back to
// nothing. Counted, the read in flight when a 2 s spell ended under the
// status window's polling closed a link that held.
constexpr int kSpellResponseDelayMs = 100;
constexpr int kSpellDriveAnswerMs = 40;
constexpr qint64 kSpellMs = 2000;

TEST_F(LineSeen, TriesFailedAfterASpellByAnswersTheDriveGaveAddNoFailure)
{
    const uint8_t station = DriveEmulator::DefaultStation;
    DriveEmulator &drive = AddDrive(station);
    drive.addBehaviour<QueuedAnswers>(kSpellDriveAnswerMs);
    LineModel line(4712);
    drive.playLine(&line);
    ConnectDriveLink(drive, LinkMedium::Serial, kComPort, kSpellResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    ExpectOwnReads(ReadInTurn(station, 8));
    ASSERT_EQ(LinkState.FailedCount, 0);

    // As the status window polls: a read of one register meets the spell,
    // then reads of another go on through it and after it, until one takes
    // its own answer.
    const qint64 from = drive.lineNowMs() + 50;
    const qint64 to = from + kSpellMs;
    line.outage(from, to);
    line.noise(from, to);
    // The frames the drive never answered: lost in the spell, or answered into it.
    const size_t framesBefore = drive.lineFates().size();
    const auto unanswered = [&] {
        return static_cast<int>(std::count_if(drive.lineFates().begin() + static_cast<std::ptrdiff_t>(framesBefore),
                                              drive.lineFates().end(), [](const LineFrameFate &fate) { return !fate.answered; }));
    };
    while (drive.lineNowMs() < from) ReadOnce(Form::Quiet, station, kRegisters[0]);
    ReadOnce(Form::Quiet, station, kRegisters[0]);
    bool own = false;
    while (!own && drive.lineNowMs() < to + kOutageGoneMs) {
        const Read read = ReadOnce(Form::Quiet, station, kRegisters[1]);
        EXPECT_FALSE(read.wrong()) << Describe(read);
        own = read.own();
        EXPECT_LE(LinkState.FailedCount, unanswered()) << Describe(read);
    }
    EXPECT_TRUE(own) << "no read took its own answer within " << kOutageGoneMs << " ms of the spell";
    EXPECT_GT(unanswered(), 0) << "no try met the spell";
    EXPECT_EQ(LinkState.FailedCount, 0);
}

// ---------------------------------------------------------------- the program busy

// The program stalls inside a read's wait (a handler run from a timer that
// busy-waits 200 to 400 ms, as a long paint or a loaded machine would) while
// a drive on a thread of its own answers: its answers reach the port in
// their time and wait there until the program looks again. What the line
// tells of the drive's lateness is what the drive did, never the stall; and
// no stall moves an answer to another frame.
constexpr int kStallResponseDelayMs = 100;
constexpr int kStallShortestMs = 200;
constexpr int kStallLongestMs = 400;

// The program busy, looking at nothing, for `ms`.
void BusyFor(qint64 ms)
{
    const qint64 until = platform::SteadyMs() + ms;
    while (platform::SteadyMs() < until) {
    }
}

// Busy for `ms` from `afterMs` on, in whatever wait runs then.
void StallIn(int afterMs, int ms)
{
    QTimer::singleShot(afterMs, Qt::PreciseTimer, [ms] { BusyFor(ms); });
}

class ProgramStalls : public LineSeen {
protected:
    void TearDown() override
    {
        LineSeen::TearDown();
        drive_.reset();
    }

    // The link open to `drive`, started on its thread.
    void Connect(std::unique_ptr<DriveOnItsOwnThread> drive)
    {
        drive_ = std::move(drive);
        ASSERT_TRUE(drive_->start());
        MapComPort(kComPort, drive_->serialDevicePath());
        CommSettings.TransmitDelay = 0;
        CommSettings.ResponseDelay = kStallResponseDelayMs;
        TickTimers::instance().setWatchdogInterval(kWatchdogMs);
        ASSERT_TRUE(DriveLink::instance().COMM1.open(kComPort, {}));
        CommSettings.Medium = 0;
        CommSettings.RegisterBase = 0;
        LinkState.Online = LinkState.PortOpen = LinkState.WritesAllowed = true;
    }

    // Every figure of lateness the line told: in the notices, the event log,
    // and what it gives a lost link after each failed read.
    std::vector<qint64> lateness(const std::vector<qint64> &sinceTaken) const
    {
        std::vector<qint64> told = lateTold_;
        static const QRegularExpression text(QStringLiteral("answers up to (\\d+) ms late"));
        for (const QString &line : log_)
            if (const QRegularExpressionMatch match = text.match(line); match.hasMatch())
                told.push_back(match.captured(1).toLongLong());
        told.insert(told.end(), sinceTaken.begin(), sinceTaken.end());
        return told;
    }

    std::unique_ptr<DriveOnItsOwnThread> drive_;
};

std::map<uint16_t, uint16_t> OwnRegisters(uint8_t station)
{
    std::map<uint16_t, uint16_t> registers;
    for (uint16_t reg : kRegisters) registers[reg] = OwnValue(station, reg);
    return registers;
}

// The drive answers every frame within 40 ms, under the response delay: it
// is never late, so no lateness is told at all. A figure the stall made
// would be at least the shortest stall; the drive's thread on a busy machine
// is late by far less than the margin (kMachineMs) below it.
TEST_F(ProgramStalls, AreNeverToldAsTheDrivesLatenessAndCostNoReadItsValue)
{
    constexpr int answerMs = 40;
    const uint8_t station = DriveEmulator::DefaultStation;
    Connect(std::make_unique<DriveOnItsOwnThread>(station, OwnRegisters(station), DriveOnItsOwnThread::AnswerPace{.firstMs = answerMs}));
    ASSERT_FALSE(HasFatalFailure());
    ExpectOwnReads(ReadInTurn(station, 4));
    QRandomGenerator random(4711);
    std::vector<Read> reads;
    std::vector<qint64> sinceTaken;
    for (int i = 0; i < 12; ++i) {
        // Inside the wait, before the answer came: the answer comes during the stall.
        StallIn(random.bounded(5, 30), random.bounded(kStallShortestMs, kStallLongestMs + 1));
        reads.push_back(ReadOnce(Form::Quiet, station, kRegisters[static_cast<size_t>(i) % kRegisters.size()]));
        if (!reads.back().ok) sinceTaken.push_back(SerialLineLateAnswersMs());
    }
    ExpectOwnReads(reads);
    const std::vector<qint64> told = lateness(sinceTaken);
    for (const qint64 ms : told) EXPECT_EQ(ms, 0) << "told the drive answers " << ms << " ms late";
    RecordProperty("wrong_reads", WrongReads(reads));
    RecordProperty("latest_told_ms", static_cast<int>(told.empty() ? 0 : *std::max_element(told.begin(), told.end())));
}

// A drive that works through its frames in turn, its lateness rising 10 ms
// a read, beyond the response delay, while the program stalls now and then
// inside a read's wait: reads may fail once the drive is late, but none
// takes another register's value.
TEST_F(ProgramStalls, DriveLateByMoreEachReadGivesNoWrongValue)
{
    const uint8_t station = DriveEmulator::DefaultStation;
    Connect(std::make_unique<DriveOnItsOwnThread>(station, OwnRegisters(station), DriveOnItsOwnThread::AnswerPace{.moreEachReadMs = 10}));
    ASSERT_FALSE(HasFatalFailure());
    QRandomGenerator random(4712);
    QTimer stalls;
    stalls.setTimerType(Qt::PreciseTimer);
    QObject::connect(&stalls, &QTimer::timeout,
                     [&] { BusyFor(random.bounded(kStallShortestMs / 2, kStallLongestMs * 3 / 4 + 1)); });
    stalls.start(kStallShortestMs);
    std::vector<Read> reads;
    for (int i = 0; i < 30; ++i)
        reads.push_back(ReadOnce(Form::Quiet, station, kRegisters[static_cast<size_t>(i) % kRegisters.size()]));
    stalls.stop();
    for (size_t i = 0; i < reads.size(); ++i) EXPECT_FALSE(reads[i].wrong()) << "read " << i << ": " << Describe(reads[i]);
    // Within the response delay the drive is answered.
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(reads[i].own()) << "read " << i << ": " << Describe(reads[i]);
    const auto answered = std::count_if(reads.begin(), reads.end(), [](const Read &read) { return read.ok; });
    RecordProperty("answered_reads", static_cast<int>(answered));
    RecordProperty("wrong_reads", WrongReads(reads));
}

// ---------------------------------------------------------------- a change of port

// Frames are owed on one adapter, where the drive answers 1.2 s late and
// reads fail; then the link moves to a port on another device, with a good
// drive at the same station. Nothing sent through the first answers through
// the second: the first reads there are answered at once, each within its
// own tries, not held behind the first adapter's frames for seconds.
constexpr int kPortResponseDelayMs = 100;

TEST_F(LineSeen, APortOnAnotherDeviceStartsWithNothingOwed)
{
    const uint8_t station = DriveEmulator::DefaultStation;
    DriveEmulator &late = AddDrive(station);
    late.setFaults(EmulatorFaults{.lateByMs = 1200});
    ConnectDriveLink(late, LinkMedium::Serial, kComPort, kPortResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    for (const Read &read : ReadInTurn(station, 3)) EXPECT_FALSE(read.wrong()) << Describe(read);
    // Until an answer of the late drive came: the station is answering
    // behind the frames it owes.
    ASSERT_TRUE(platform::WaitUntilOrTimeout([] { return DriveLink::instance().COMM1.bytesWaiting() > 0; }, 5000));
    TakeSerialInput();

    DriveEmulator &good = AddDrive(station);
    DriveLink::instance().COMM1.close();
    ConnectDriveLink(good, LinkMedium::Serial, kOtherComPort, kPortResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<Read> reads = ReadInTurn(station, 3);
    for (const Read &read : reads) {
        EXPECT_TRUE(read.own()) << Describe(read);
        EXPECT_LE(read.tookMs(), WholeRead(kPortResponseDelayMs) + kMachineMs) << Describe(read);
    }
    qint64 longest = 0;
    for (const Read &read : reads) longest = std::max(longest, read.tookMs());
    RecordProperty("longest_first_read_ms", static_cast<int>(longest));
}

// ---------------------------------------------------------------- echoes in pieces

// Behind an echoing converter whose echoes an adapter hands over in two
// pieces, cut anywhere, a drive answers each frame once: every read takes
// its own value, and no answer is one too many.
struct EchoCut {
    const char *name;
    std::vector<int> cuts;
    int gapMs;
};

void PrintTo(const EchoCut &cut, std::ostream *out) { *out << cut.name; }

class EchoesInPieces : public LineSeen, public ::testing::WithParamInterface<EchoCut> {};

TEST_P(EchoesInPieces, AreNeverToldAsExtraAnswers)
{
    const uint8_t station = DriveEmulator::DefaultStation;
    DriveEmulator &drive = AddDrive(station);
    drive.addBehaviour<QueuedAnswers>(20);
    drive.setEchoRequests(true);
    drive.setEchoPieces(GetParam().cuts, GetParam().gapMs);
    ConnectDriveLink(drive, LinkMedium::Serial, kComPort, kEchoResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    DeclareEcho();
    const std::vector<Read> reads = ReadInTurn(station, 16);
    ExpectOwnReads(reads);
    ExpectNoExtraAnswersTold();
}

INSTANTIATE_TEST_SUITE_P(LineSeen, EchoesInPieces,
                         ::testing::Values(EchoCut{"AfterItsAddress", {1}, 5},
                                           EchoCut{"AfterThreeBytes", {3}, 16},
                                           EchoCut{"AfterFiveBytes", {5}, 40},
                                           EchoCut{"InThree", {2, 5}, 30},
                                           EchoCut{"InFour", {1, 4, 6}, 30},
                                           EchoCut{"LongerThanTheDriveTakes", {4}, 120},
                                           EchoCut{"InThreeLongGaps", {2, 6}, 50},
                                           EchoCut{"AfterThreeBytesLongGap", {3}, 60},
                                           EchoCut{"BeforeItsLastTwoBytes", {6}, 90},
                                           EchoCut{"ByteByByte", {1, 2, 3, 4, 5, 6, 7}, 20}),
                         [](const ::testing::TestParamInfo<EchoCut> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- a settings change

// A drive answering in turn, 300 ms after it took each frame up, leaves the
// tries of a read of 0x0100 owed; then the settings change on the link as
// the settings window changes them. On the same line (the port closed and
// opened again on its device, speed and framing; or the converter's echo
// declared) the drive's answers to those frames still come, and are theirs:
// no read of another register takes one. Behind the echoing converter the
// echo was not declared, so the reads before the change failed.
constexpr int kChangeResponseDelayMs = 100;
constexpr int kChangeDriveAnswerMs = 300;
constexpr int kReadsAfterChange = 4;

struct SameLineChange {
    const char *name;
    bool converterEchoes;
    bool reopened;      // the port closed and opened again on the same settings
    bool echoDeclared;  // the echo box ticked
};

void PrintTo(const SameLineChange &change, std::ostream *out) { *out << change.name; }

class SettingsChangeOnTheSameLine : public LineSeen, public ::testing::WithParamInterface<SameLineChange> {};

TEST_P(SettingsChangeOnTheSameLine, KeepsTheFramesOwedAndNoReadTakesTheirAnswers)
{
    const SameLineChange &change = GetParam();
    const uint8_t station = DriveEmulator::DefaultStation;
    DriveEmulator &drive = AddDrive(station);
    drive.addBehaviour<QueuedAnswers>(kChangeDriveAnswerMs);
    drive.setEchoRequests(change.converterEchoes);
    ConnectDriveLink(drive, LinkMedium::Serial, kComPort, kChangeResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    const Read before = ReadOnce(Form::Quiet, station, kRegisters[0]);
    EXPECT_FALSE(before.wrong()) << Describe(before);

    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    if (change.reopened) {
        const platform::SerialLineSettings settings = port.lineSettings();
        port.close();
        ASSERT_TRUE(port.open(kComPort, settings)) << port.errorText().toStdString();
    }
    if (change.echoDeclared) DeclareEcho();

    std::vector<Read> reads;
    for (int i = 0; i < kReadsAfterChange; ++i)
        reads.push_back(ReadOnce(Form::Quiet, station, kRegisters[2 + static_cast<size_t>(i) % 2]));
    for (const Read &read : reads) EXPECT_FALSE(read.wrong()) << Describe(read);
    EXPECT_GT(std::count_if(reads.begin(), reads.end(), [](const Read &read) { return read.own(); }), 0)
        << "no read after the change took its own value";
}

INSTANTIATE_TEST_SUITE_P(LineSeen, SettingsChangeOnTheSameLine,
                         ::testing::Values(SameLineChange{"PortOpenedAgain", false, true, false},
                                           SameLineChange{"EchoTicked", true, false, true},
                                           SameLineChange{"EchoTickedAndPortOpenedAgain", true, true, true}),
                         [](const ::testing::TestParamInfo<SameLineChange> &info) { return std::string(info.param.name); });

// The drive dropped every frame of a read (a fault, or the line's noise),
// and the port is opened again on another speed or framing: nothing sent at
// the old one answers at the new, so the frames it left owed are gone. The
// drive, quick again, is read with one frame a read, each taking its own
// value; a line that kept the old frames would count its answers to them
// and ask again.
struct NewLineChange {
    const char *name;
    platform::SerialLineSettings settings;
};

void PrintTo(const NewLineChange &change, std::ostream *out) { *out << change.name; }

class SettingsChangeMakingANewLine : public LineSeen, public ::testing::WithParamInterface<NewLineChange> {};

// Longer than the machine may hold the drive's answer back: a read of the
// drive answering at once needs no second try.
constexpr int kNewLineResponseDelayMs = kMachineMs + 50;

TEST_P(SettingsChangeMakingANewLine, LeavesNothingOwedFromTheOldOne)
{
    const uint8_t station = DriveEmulator::DefaultStation;
    DriveEmulator &drive = AddDrive(station);
    ConnectDriveLink(drive, LinkMedium::Serial, kComPort, kNewLineResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    drive.setFaults(EmulatorFaults{.silent = true});
    const Read dropped = ReadOnce(Form::Quiet, station, kRegisters[0]);
    ASSERT_FALSE(dropped.ok) << Describe(dropped);
    drive.clearFaults();

    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    port.close();
    ASSERT_TRUE(port.open(kComPort, GetParam().settings)) << port.errorText().toStdString();
    for (size_t i = 0; i < 3; ++i) {
        drive.clearRequests();
        const Read read = ReadOnce(Form::Quiet, station, kRegisters[1 + i]);
        EXPECT_TRUE(read.own()) << Describe(read);
        EXPECT_EQ(drive.requests().size(), 1u) << "frames " << Describe(read) << " sent";
    }
}

INSTANTIATE_TEST_SUITE_P(
    LineSeen, SettingsChangeMakingANewLine,
    ::testing::Values(NewLineChange{"AnotherSpeed", {.BaudRate = 19200}},
                      NewLineChange{"AnotherParity", {.Parity = platform::SerialParity::Even}},
                      NewLineChange{"TwoStopBits", {.StopBits = 2}}),
    [](const ::testing::TestParamInfo<NewLineChange> &info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the echo told

// The converter does not do as "Echo Back Suppression" says: it sends every
// request back with the box unticked, or none with it ticked. The drive
// answers every frame at once, so the user is told what the line does and
// what to do about it, in the event log and as the reason the link is lost
// for, never that the drive stopped answering or answered unasked.
struct EchoAmiss {
    const char *name;
    bool converterEchoes;
    const char *told;
};

void PrintTo(const EchoAmiss &amiss, std::ostream *out) { *out << amiss.name; }

class EchoNotAsDeclared : public LineSeen, public ::testing::WithParamInterface<EchoAmiss> {};

TEST_P(EchoNotAsDeclared, IsToldAsTheLineDoesIt)
{
    const EchoAmiss &amiss = GetParam();
    const uint8_t station = DriveEmulator::DefaultStation;
    DriveEmulator &drive = AddDrive(station);
    drive.setEchoRequests(amiss.converterEchoes);
    ConnectDriveLink(drive, LinkMedium::Serial, kComPort, kChangeResponseDelayMs, kWatchdogMs);
    ASSERT_FALSE(HasFatalFailure());
    if (!amiss.converterEchoes) DeclareEcho();
    for (const Read &read : ReadInTurn(station, 3)) EXPECT_FALSE(read.wrong()) << Describe(read);

    const QString told = QString::fromLatin1(amiss.told);
    EXPECT_EQ(log_.count(QStringLiteral("Communication Error: ") + told), 1) << log_.join('\n').toStdString();
    ExpectNoExtraAnswersTold();
    CloseLostLink();
    EXPECT_EQ(LinkLossText(LinkState.Loss), told);
}

INSTANTIATE_TEST_SUITE_P(
    LineSeen, EchoNotAsDeclared,
    ::testing::Values(EchoAmiss{"SentBackUndeclared", true, "the line sends back every request: tick Echo Back Suppression"},
                      EchoAmiss{"DeclaredNotSentBack", false, "the line sends no request back: untick Echo Back Suppression"}),
    [](const ::testing::TestParamInfo<EchoAmiss> &info) { return std::string(info.param.name); });

} // namespace
} // namespace pemtra::test
