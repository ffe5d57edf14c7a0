// The serial line against drives whose timing changes on a live link (late,
// late again, in steps, a slow moment, answering twice, a second device on
// the address, a window's loop inside a wait), read long, and the answers a
// request still owes after a damaged reply, a closed port or a reset, on the
// real serial port (a pseudo-terminal) against the drive emulator: no read
// takes another register's value, no request waits on without end, and the
// user learns why reads fail.

#include "comm/CommState.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/ModbusFrames.h"
#include "comm/RequestLayer.h"
#include "comm/SerialLineLedger.h"
#include "app/InitGlobals.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramStop.h"
#include "platform/TimedWait.h"
#include "platform/Waits.h"
#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/LineWaitGuard.h"
#include "tests/SettingsSandbox.h"
#include "tests/ThrowOnProgramStop.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace pemtra::test {
namespace {

constexpr int kComPort = 7;
constexpr uint8_t kStation = DriveEmulator::DefaultStation;
constexpr int kResponseDelayMs = 100;
constexpr int kWatchdogMs = 25;
constexpr int kTries = 5;
// All tries of a request, each waiting the response delay.
constexpr qint64 kWholeRequestMs = kTries * kResponseDelayMs;
// What the line allows beyond an answer's time for the drive's timers and a
// reply frame (9 ms at the 9600 bit/s the port opens with).
constexpr qint64 kLineSlackMs = kResponseDelayMs / 4 + 9;
// The emulator's timers and the program's waits run on this machine, which
// may be held busy: a timer that fires late, a wait that returns late. That
// is no part of the line's waits, and nothing in the design bounds it; a
// quarter second is far beyond what a busy machine delays a timer by, and far
// below what any fault these tests look for costs (a wait of seconds beyond
// its bound, a lateness told a step off).
constexpr qint64 kMachineMs = 250;
// A single read's wait never comes near this (the bound of a wait below is
// some seconds): past it, the port is closed, which ends every wait, and the
// test fails.
constexpr int kReadGuardMs = 60000;
// The drive takes this long for each answer, one request after the other, as
// on a real line: a request sent meanwhile finds the line busy.
constexpr int kAnswerMs = 5;

constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};

uint16_t OwnValue(uint16_t reg) { return static_cast<uint16_t>(0x1000 + (reg & 0xFF)); }
// What a second device on the same address holds in the same registers.
uint16_t OtherDevicesValue(uint16_t reg) { return static_cast<uint16_t>(0x2000 + (reg & 0xFF)); }

struct Read {
    uint16_t reg = 0;
    bool ok = false;
    uint16_t value = 0;
    // Since the test began: the read's call, its first frame's arrival at
    // the drive (the call's end when none went out), and the call's end.
    qint64 startedMs = 0;
    qint64 sentMs = 0;
    qint64 endedMs = 0;
    int frames = 0;  // that reached the drive
    bool own() const { return ok && value == OwnValue(reg); }
    bool wrong() const { return ok && value != OwnValue(reg); }
    qint64 settleMs() const { return sentMs - startedMs; }
    qint64 tookMs() const { return endedMs - startedMs; }
};

// The serial link open to an emulated drive holding the registers above; the
// event log's lines, the notices of extra and of late answers, and the
// requests the drive received, with when, are kept. A wait on the line that
// never ended would hang the test, so past its time the port is closed,
// which ends every wait.
class SerialLine : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        ResetProgramRecords(StateReset::BeforeTest);
        clock_.start();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        for (uint16_t reg : kRegisters) emulator_->setRegister(reg, OwnValue(reg));
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, [this](const EmulatorRequest &request) {
            requests_.push_back({clock_.elapsed(), request.reg});
        });
        connections_ << QObject::connect(&ProgramEvents::instance(), &ProgramEvents::eventLogEntry,
                                         [this](const QString &text) { log_ << text; });
        connections_ << QObject::connect(&ProgramEvents::instance(), &ProgramEvents::driveAnswersLate,
                                         [this](qint64 latestMs, qint64 responseDelayMs) {
                                             // 0: in time again.
                                             if (latestMs == 0) return;
                                             lateNotices_ << LateAnswersText(latestMs, responseDelayMs);
                                             if (lateNoticeAtRead_ >= 0) return;
                                             lateNoticeAtRead_ = static_cast<int>(reads_.size());
                                             lateNoticeMs_ = clock_.elapsed();
                                         });
        connections_ << QObject::connect(&ProgramEvents::instance(), &ProgramEvents::driveAnsweredUnasked,
                                         [this](const QString &text) {
                                             notices_ << text;
                                             if (noticeAtRead_ < 0) noticeAtRead_ = static_cast<int>(reads_.size());
                                         });
        guard_.arm(60000);
        ConnectDriveLink(*emulator_, LinkMedium::Serial, kComPort, kResponseDelayMs, kWatchdogMs);
    }

    void TearDown() override
    {
        guard_.disarm();
        for (const auto &connection : connections_) QObject::disconnect(connection);
        DisconnectDriveLink();
        ResetProgramRecords(StateReset::BeforeTest);
    }

    // Quiet reads of the registers in turn, kept in reads_, each with its
    // own time before the guard closes the port.
    void ReadInTurn(int count)
    {
        for (int i = 0; i < count; ++i) {
            Read read;
            read.reg = kRegisters[reads_.size() % kRegisters.size()];
            const size_t before = requests_.size();
            guard_.arm(kReadGuardMs);
            read.startedMs = clock_.elapsed();
            read.ok = ReadDriveRegisterQuiet(kStation, read.reg, read.value);
            read.endedMs = clock_.elapsed();
            read.sentMs = read.endedMs;
            for (size_t r = before; r < requests_.size(); ++r) {
                if (requests_[r].reg != read.reg) continue;
                if (read.frames++ == 0) read.sentMs = requests_[r].atMs;
            }
            reads_.push_back(read);
        }
    }

    // Until the drive's answer to the last read is on the line, or 5 s:
    // a pause between reads, which a polling window's timer would make.
    static bool WaitForAnswerOnTheLine()
    {
        return platform::WaitUntilOrTimeout([] { return DriveLink::instance().COMM1.bytesWaiting() >= RtuReadReplyLength; },
                                  5000);
    }

    // A frame from the drive's side, once the program's port has it: one
    // that came while a request waited would be taken for its answer.
    void PutOnTheLine(const QByteArray &frame)
    {
        emulator_->sendNoise(frame);
        ASSERT_TRUE(WaitForAnswerOnTheLine());
    }

    static void ExpectOwnRead(uint16_t reg)
    {
        uint16_t value = 0;
        EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, reg, value));
        EXPECT_EQ(value, OwnValue(reg));
    }

    int otherRegisterReads(size_t from, size_t to) const
    {
        int other = 0;
        for (size_t i = from; i < to && i < reads_.size(); ++i)
            if (reads_[i].ok && !reads_[i].own()) ++other;
        return other;
    }

    // In the event log and to the status strip.
    void ExpectToldOnce()
    {
        EXPECT_EQ(notices_, QStringList{ExtraAnswersText()});
        EXPECT_EQ(log_.count(QStringLiteral("Communication Error: ") + ExtraAnswersText()), 1) << log_.join('\n').toStdString();
    }

    // Where answers come twice, a read may take the other answer until the
    // line shows that more came than were asked for; then the user is told.
    // Before that: at most 5 reads where the drive's answer times, as the
    // line saw them, vary by less than two times; where they vary more, the
    // line watches for an answer in flight behind the last at most every
    // 200 ms, or every four times the watch's wait where that is longer,
    // the watch waiting out the slowest answer and a frame, so reads take
    // another's value for no longer than that and the slowest answer after
    // the first one did. Which of the two holds rests on how evenly the
    // answers came as this machine saw them, which a busy machine changes:
    // the reads are held to one or the other, the slowest answer taken from
    // the reads answered at their first try.
    void ExpectFewReadsWrongBeforeTheNotice()
    {
        const size_t notice = static_cast<size_t>(std::max(noticeAtRead_, 0));
        qint64 slowest = 0;
        int wrong = 0;
        qint64 first = 0;
        qint64 last = 0;
        for (size_t i = 0; i < notice && i < reads_.size(); ++i) {
            const Read &read = reads_[i];
            if (read.own() && read.frames == 1) slowest = std::max(slowest, read.endedMs - read.sentMs);
            if (!read.wrong()) continue;
            if (wrong++ == 0) first = read.startedMs;
            last = read.startedMs;
        }
        const qint64 watch = slowest + 1 + slowest / 8 + kLineSlackMs;
        const qint64 within = std::max<qint64>(200, 4 * watch) + watch + slowest;
        EXPECT_TRUE(wrong <= 5 || last - first <= within)
            << wrong << " reads took another's value before the notice, for " << last - first << " ms; the slowest answer "
            << slowest << " ms";
        RecordProperty("other_register_reads_before_notice", wrong);
        RecordProperty("their_span_ms", static_cast<int>(last - first));
    }

    void ExpectNoExtraAnswersTold()
    {
        EXPECT_TRUE(notices_.isEmpty());
        EXPECT_EQ(log_.count(QStringLiteral("Communication Error: ") + ExtraAnswersText()), 0);
    }

    // Told in the event log and to the status strip how late the drive
    // answers, whenever that changed: as late as an answer came after the
    // latest frame it could answer, by the time the line told it. Gives the
    // latest figure told.
    qint64 ExpectToldLate(qint64 atLeastMs, qint64 atMostMs)
    {
        static const QRegularExpression text(
            QStringLiteral("^the drive answers up to (\\d+) ms late; the response delay is %1 ms$").arg(kResponseDelayMs));
        EXPECT_FALSE(lateNotices_.isEmpty());
        qint64 latest = 0;
        for (const QString &notice : lateNotices_) {
            const QRegularExpressionMatch match = text.match(notice);
            EXPECT_TRUE(match.hasMatch()) << notice.toStdString();
            EXPECT_GE(log_.count(QStringLiteral("Communication Error: ") + notice), 1) << log_.join('\n').toStdString();
            latest = match.captured(1).toLongLong();
            EXPECT_GE(latest, atLeastMs);
            EXPECT_LE(latest, atMostMs);
        }
        return latest;
    }

    SettingsSandbox settings_;
    std::unique_ptr<DriveEmulator> emulator_;
    std::vector<Read> reads_;
    QStringList log_;
    QStringList notices_;
    QStringList lateNotices_;
    int noticeAtRead_ = -1;  // the read that was running when the notice came
    // The same of the notice of late answers, and when it came.
    int lateNoticeAtRead_ = -1;
    qint64 lateNoticeMs_ = 0;

private:
    struct Request {
        qint64 atMs = 0;
        uint16_t reg = 0;
    };
    QElapsedTimer clock_;
    std::vector<Request> requests_;
    QList<QMetaObject::Connection> connections_;
    LineWaitGuard guard_;
};

// The reads that took another register's value before the user was told,
// and after (all of them, when nobody was told).
int SerialLineWrongBefore(const std::vector<Read> &reads, int noticeAt)
{
    int wrong = 0;
    for (size_t i = 0; i < reads.size() && (noticeAt < 0 || i < static_cast<size_t>(noticeAt)); ++i)
        wrong += reads[i].ok && !reads[i].own() ? 1 : 0;
    return wrong;
}

int SerialLineWrongAfter(const std::vector<Read> &reads, int noticeAt)
{
    int wrong = 0;
    for (size_t i = static_cast<size_t>(noticeAt) + 1; noticeAt >= 0 && i < reads.size(); ++i)
        wrong += reads[i].ok && !reads[i].own() ? 1 : 0;
    return wrong;
}

// A drive whose reads all fail closes the link once their failures mount
// (the main window's status timer closes it at 20, as this test does): the
// loss names a drive that still answers, only later than the response delay
// lets a read wait, with how late, not a drive that stopped answering. The
// drive works through its frames in turn, so its queue holds the reads
// behind it back until they fail.
TEST_F(SerialLine, ALinkClosedForTheFailuresOfALateDriveNamesItLate)
{
    ASSERT_FALSE(HasFatalFailure());
    constexpr int lateMs = 615;
    auto &drive = emulator_->addBehaviour<QueuedAnswers>(kAnswerMs);
    ReadInTurn(10);
    drive.setAnswerAfter(lateMs);
    for (int i = 0; i < 40 && LinkState.FailedCount < 20; ++i) ReadInTurn(1);
    ASSERT_GE(LinkState.FailedCount, 20);
    CloseLostLink();

    EXPECT_FALSE(LinkState.Online);
    EXPECT_EQ(LinkState.Loss, LinkLoss::DriveAnswersLate);
    static const QRegularExpression lost(
        QStringLiteral("^Communication OFFLINE: the drive answers up to (\\d+) ms late; the response delay is %1 ms$")
            .arg(kResponseDelayMs));
    const QStringList lines = log_.filter(QStringLiteral("Communication OFFLINE"));
    ASSERT_EQ(lines.size(), 1) << log_.join('\n').toStdString();
    const QRegularExpressionMatch match = lost.match(lines.front());
    ASSERT_TRUE(match.hasMatch()) << lines.front().toStdString();
    // As late as the drive answered since a read last took an answer: its
    // late reads', behind the frames in its queue. The queue holds what went
    // out before its first late answer came: a read's five tries, the next
    // read's first and its one ask again; nothing of another register goes
    // out while it may still answer.
    constexpr qint64 queued = (kTries + 2) * lateMs;
    EXPECT_GE(match.captured(1).toLongLong(), lateMs);
    EXPECT_LE(match.captured(1).toLongLong(), queued + kMachineMs);
    ExpectToldLate(kResponseDelayMs + 1, queued + kMachineMs);
    EXPECT_EQ(otherRegisterReads(0, reads_.size()), 0);
}

// A drive that works through its frames in turn takes 600 ms for every
// tenth read's frames, a slow moment: that read may fail, the one after it
// waits for the frames in the drive's queue and takes its own value, and no
// read takes another register's. Whether the slow read fails is the
// machine's to say: its five tries last about 560 ms on an idle one, so the
// first answer comes just after them, and on a busy one, whose tries run
// long, within the last; the read then takes it, its own.
TEST_F(SerialLine, EveryTenthReadAnsweredLateCostsOnlyThatRead)
{
    ASSERT_FALSE(HasFatalFailure());
    auto &drive = emulator_->addBehaviour<QueuedAnswers>(kAnswerMs);
    for (int i = 0; i < 50; ++i) {
        const bool late = i % 10 == 9;
        drive.setAnswerAfter(late ? 600 : kAnswerMs);
        ReadInTurn(1);
    }
    for (size_t i = 0; i < reads_.size(); ++i)
        if (i % 10 != 9) {
            EXPECT_TRUE(reads_[i].ok) << "read " << i;
        }
    EXPECT_EQ(otherRegisterReads(0, reads_.size()), 0);
    ExpectNoExtraAnswersTold();
    // In turn, the last of five frames 600 ms each answers 3 s after the
    // first went out.
    ExpectToldLate(kResponseDelayMs + 1, 5 * 600 + kMachineMs);
}

// A drive that answers every read twice: its own answer after 5 to 35 ms,
// the copy 60, 120 or 190 ms after it. The copies give no sign until two
// frames are on the line at once, or the line's watch for an answer in
// flight behind the last finds one (the drive's answer times vary by more
// than two times); once the user is told, every read waits out the copy of
// the one before, and takes its own value.
TEST_F(SerialLine, DriveThatAnswersEveryReadTwiceIsToldAndNoReadTakesACopyAfterward)
{
    ASSERT_FALSE(HasFatalFailure());
    emulator_->addBehaviour<QueuedAnswers>(kAnswerMs, 30);
    constexpr std::array<int, 3> copyAfterMs{60, 120, 190};
    for (int i = 0; i < 40; ++i) {
        emulator_->setFaults(EmulatorFaults{.repeatAfterMs = copyAfterMs[static_cast<size_t>(i) % 3]}, 1);
        ReadInTurn(1);
    }
    ASSERT_GE(noticeAtRead_, 0) << "no notice of the answers nobody was owed";
    ExpectToldOnce();
    EXPECT_EQ(SerialLineWrongAfter(reads_, noticeAtRead_), 0);
    ExpectFewReadsWrongBeforeTheNotice();
    RecordProperty("notice_at_read", noticeAtRead_);
}

// One read answered twice, the copy 150 ms later, while the reads go on back
// to back, from a drive answering in 5 ms, from one taking 40 ms, and from
// one that answered at once and then turned to 40 ms: the copy lands in a
// later read's wait ahead of that read's own answer and is taken for it; it
// came sooner than the drive answers at its pace, so the next read first
// waits for the own. That comes while nothing is owed, the user is told, and
// from there every read has its own value. How many reads take another
// register's value before that rests on how evenly the drive answers, here
// on how busy the machine is as well: they are held to the bound for the
// drive the line saw.
struct Pace {
    const char *name;
    int firstMs;  // for the link's first reads
    int thenMs;
};

void PrintTo(const Pace &pace, std::ostream *out) { *out << pace.name; }

class OneReadAnsweredTwice : public SerialLine, public ::testing::WithParamInterface<Pace> {};

TEST_P(OneReadAnsweredTwice, IsToldAndNoReadTakesAnotherRegistersValueAfterward)
{
    ASSERT_FALSE(HasFatalFailure());
    auto &drive = emulator_->addBehaviour<QueuedAnswers>(GetParam().firstMs);
    ReadInTurn(10);
    drive.setAnswerAfter(GetParam().thenMs);
    ReadInTurn(10);
    emulator_->setFaults(EmulatorFaults{.repeatAfterMs = 150}, 1);
    // Back to back until the user is told, and on for a while.
    for (int i = 0; i < 400 && noticeAtRead_ < 0; ++i) ReadInTurn(1);
    ReadInTurn(20);

    ASSERT_GE(noticeAtRead_, 0) << "no notice of the answer nobody was owed";
    ExpectToldOnce();
    EXPECT_EQ(SerialLineWrongAfter(reads_, noticeAtRead_), 0);
    for (size_t i = reads_.size() - 20; i < reads_.size(); ++i) EXPECT_TRUE(reads_[i].own()) << "read " << i;
    ExpectFewReadsWrongBeforeTheNotice();
}

INSTANTIATE_TEST_SUITE_P(SerialLine, OneReadAnsweredTwice,
                         ::testing::Values(Pace{"DriveAnswersIn5ms", kAnswerMs, kAnswerMs},
                                           Pace{"DriveAnswersIn40ms", 40, 40},
                                           Pace{"DriveTurnsFromAtOnceTo40ms", 0, 40}),
                         [](const ::testing::TestParamInfo<Pace> &info) { return std::string(info.param.name); });

// A second device on the drive's address answers every read as well, 20 ms
// after it: at most one read takes the other device's value before the user
// is told (and the next one the drive's answer it displaced), and from then
// on every read waits out the other device's answer and takes the drive's own.
TEST_F(SerialLine, TwoDevicesOnOneAddressAreToldOnceAndNoReadTakesTheOthersValueAfterward)
{
    ASSERT_FALSE(HasFatalFailure());
    DriveEmulator other(ParameterTable);
    for (uint16_t reg : kRegisters) other.setRegister(reg, OtherDevicesValue(reg));
    emulator_->addBehaviour<QueuedAnswers>(kAnswerMs);
    emulator_->shareSerialLineWith(&other, kAnswerMs + 20);
    ReadInTurn(60);
    emulator_->shareSerialLineWith(nullptr, 0);

    ASSERT_GE(noticeAtRead_, 0) << "no notice of the answers nobody was owed";
    ExpectToldOnce();
    int othersValues = 0;
    for (size_t i = 0; i < static_cast<size_t>(noticeAtRead_); ++i)
        othersValues += reads_[i].ok && reads_[i].value == OtherDevicesValue(reads_[i].reg) ? 1 : 0;
    EXPECT_LE(othersValues, 1);
    EXPECT_LE(SerialLineWrongBefore(reads_, noticeAtRead_), 2);
    EXPECT_EQ(SerialLineWrongAfter(reads_, noticeAtRead_), 0);
    RecordProperty("other_register_reads_before_notice", SerialLineWrongBefore(reads_, noticeAtRead_));
}

// A window's loop running inside a read's wait (a box that a timer opens
// while the read waits) holds the wait for 3 s. The bytes that come meanwhile
// keep the time they came: the drive is not taken for 3 s late.
void RunLoopInsideTheWaitIn(int ms)
{
    QTimer::singleShot(ms, Qt::PreciseTimer, [] {
        QEventLoop loop;
        QTimer::singleShot(3000, &loop, &QEventLoop::quit);
        loop.exec();
    });
}

TEST_F(SerialLine, BytesKeepTheTimeTheyCameWhateverLoopRunsInsideAWait)
{
    ASSERT_FALSE(HasFatalFailure());
    ExpectOwnRead(kRegisters[0]);
    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    // The frame comes 50 ms into the loop.
    RunLoopInsideTheWaitIn(0);
    QTimer::singleShot(50, Qt::PreciseTimer, [this] { emulator_->sendNoise(RtuReadReply(kStation, 0x4711)); });
    port.waitForBytes(RtuReadReplyLength, 100);
    const qint64 loopEnded = platform::SteadyMs();
    qint64 came = 0;
    EXPECT_EQ(port.read(RtuReadReplyLength, &came), RtuReadReply(kStation, 0x4711));
    EXPECT_LE(came, loopEnded - 2500) << "stamped when the wait returned, not when the bytes came";
}

TEST_F(SerialLine, ALoopInsideAReadsWaitCostsNoReadItsValue)
{
    ASSERT_FALSE(HasFatalFailure());
    emulator_->addBehaviour<QueuedAnswers>(kAnswerMs);
    ReadInTurn(5);
    // The first try lost, the loop inside the resend's wait.
    emulator_->setFaults(EmulatorFaults{.silent = true}, 1);
    RunLoopInsideTheWaitIn(kResponseDelayMs + 30);
    ReadInTurn(1);
    EXPECT_TRUE(reads_.back().own());
    ReadInTurn(5);
    // A read left unanswered, the loop inside its first try's wait.
    emulator_->setFaults(EmulatorFaults{.silent = true}, 5);
    RunLoopInsideTheWaitIn(30);
    ReadInTurn(1);
    EXPECT_FALSE(reads_.back().ok);
    ReadInTurn(5);
    EXPECT_EQ(otherRegisterReads(0, reads_.size()), 0);
    for (size_t i = reads_.size() - 5; i < reads_.size(); ++i) EXPECT_TRUE(reads_[i].own()) << "read " << i;
}

// After these, is a frame that comes on the line still owed an answer (taken
// for it, quietly), or one too many (dropped, and the user told)?
struct OwedCase {
    const char *name;
    std::function<void(DriveEmulator &)> before;
    bool stillOwed;
};

// The port opened again, or the link's records back to their start, with the
// link as a test sets it up.
void ReopenPort()
{
    ASSERT_TRUE(DriveLink::instance().COMM1.open(kComPort, {}));
    DriveLink::instance().COMM1.clearBuffers();
}

void ResumeLinkRecords()
{
    CommSettings.TransmitDelay = 0;
    CommSettings.ResponseDelay = kResponseDelayMs;
    CommSettings.Medium = 0;
    CommSettings.RegisterBase = 0;
    LinkState.Online = LinkState.PortOpen = LinkState.WritesAllowed = true;
}

// A read whose first try meets `fault` and whose resend is answered.
void ReadResentOnce(DriveEmulator &drive, const EmulatorFaults &fault)
{
    drive.setFaults(fault, 1);
    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kRegisters[0], value));
}

// A read the drive leaves unanswered: five answers owed.
void UnansweredRead(DriveEmulator &drive)
{
    drive.setFaults(EmulatorFaults{.silent = true}, 5);
    uint16_t value = 1;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, kRegisters[0], value));
}

TEST_F(SerialLine, WhatIsOwedAfterADamagedReplyAClosedPortOrAReset)
{
    ASSERT_FALSE(HasFatalFailure());
    const OwedCase cases[] = {
        {"a try lost, its resend answered: the lost try's answer may still come",
         [](DriveEmulator &drive) { ReadResentOnce(drive, {.silent = true}); }, true},
        // Damaged bytes say nothing of whose they are (a burst, another station's reply): they
        // end a try, never settle a frame.
        {"a reply damaged on the way, its resend answered: the try's answer may still come",
         [](DriveEmulator &drive) { ReadResentOnce(drive, {.badCrc = true}); }, true},
        {"damaged bytes of another length, the resend answered: the try's answer may still come",
         [](DriveEmulator &drive) { ReadResentOnce(drive, {.badCrc = true, .shortBy = 1}); }, true},
        // The same line, open again: the read's answer may come yet.
        {"a port closed under the link and opened again",
         [](DriveEmulator &drive) {
             UnansweredRead(drive);
             DriveLink::instance().COMM1.close();
             ReopenPort();
         },
         true},
        {"the link closed and opened again",
         [](DriveEmulator &drive) {
             UnansweredRead(drive);
             CloseCommChannel();
             ReopenPort();
             ResumeLinkRecords();
         },
         true},
        {"the link's records reset, the port left open",
         [](DriveEmulator &drive) {
             UnansweredRead(drive);
             ResetCommState(StateReset::BeforeTest);
             ResumeLinkRecords();
         },
         false},
    };
    for (const OwedCase &c : cases) {
        SCOPED_TRACE(c.name);
        notices_.clear();
        log_.clear();
        // Each case on a port of its own, so none is told of extra answers before.
        DriveLink::instance().COMM1.close();
        ReopenPort();
        ResumeLinkRecords();
        ExpectOwnRead(kRegisters[2]);
        c.before(*emulator_);
        emulator_->clearFaults();

        PutOnTheLine(RtuReadReply(kStation, OwnValue(kRegisters[0])));
        uint16_t value = 0;
        EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kRegisters[1], value));
        EXPECT_EQ(value, OwnValue(kRegisters[1]));
        if (c.stillOwed) {
            EXPECT_TRUE(notices_.isEmpty());
        } else {
            ExpectToldOnce();
        }
    }
}

// Told once a link, however many answers nobody is owed; a link opened again
// is told again.
TEST_F(SerialLine, TheNoticeComesOnceALink)
{
    ASSERT_FALSE(HasFatalFailure());
    for (int link = 0; link < 2; ++link) {
        SCOPED_TRACE(link);
        notices_.clear();
        ExpectOwnRead(kRegisters[2]);
        for (int extra = 0; extra < 3; ++extra) {
            PutOnTheLine(RtuReadReply(kStation, 0x4711));
            ExpectOwnRead(kRegisters[2]);
        }
        EXPECT_EQ(notices_.size(), 1);
        DriveLink::instance().COMM1.close();
        ReopenPort();
    }
}

} // namespace
} // namespace pemtra::test
