// What a drive's timing costs the serial link, and whether reads keep their
// own values, against the drive emulator on a pseudo-terminal with no
// transmission delay and a response delay of 100 ms unless told. Each case
// starts on a new emulated drive; where said, one that takes its frames up
// one after the other ("in turn"), from the link's opening on.
//
// Where a case counts reads: "answered" and "failed" ones and their
// "total_s"; those that gave another register's value before the user was
// told that the drive answers more often than asked
// ("wrong_before_notice"), in the read during which he was told
// ("wrong_in_notice_read") and after ("wrong_after_notice"); "notice_read"
// and "notice_s" are that read and its time from the first read counted (-1:
// nobody was told), "wrong_before_counted" the wrong ones among the reads
// before those counted; "told_late_ms" how late the user was told the drive
// answers (-1: not told).
//
// - NextReadAfterUnanswered/<response delay>: a read the drive never answers
//   (all its tries), then the time from its end to the end of the next good
//   read, of another register ("wait_ms"). The line waits out the
//   unanswered tries until they are 3.2 s old, as a drive up to 3 s late
//   may still answer them: at 100 ms, about 2.8 s.
// - NextReadAfterLostTry/<response delay>: one try lost and its resend
//   answered, then the same time for the next good read.
// - EveryThirdUnanswered: 60 reads of which the drive leaves every third one
//   unanswered ("total_s"): each of those costs its tries and the wait
//   above.
// - LateCopyAfterIdle/<seconds>: a read answered twice, the copy 150 ms
//   later, then no request for that long; "next_read_ms" is the next good
//   read, "after_unanswered_ms" the longest of three good reads each after an
//   unanswered one. Goal: the next read at most 300 ms; after an unanswered
//   one, as in NextReadAfterUnanswered.
// - HostileDrive: five rounds of a drive that answers in turn 2, 3 and 7
//   response delays late, cuts every other answer short, floods the line,
//   answers every read twice and leaves reads unanswered, five reads each,
//   all on one link ("rounds_s", and each trouble's share; the reads
//   counted); then on the same link the 60 reads of EveryThirdUnanswered
//   ("every_third_s", as there). "twice_other_reads" gave another
//   register's value while the drive answered twice or in the five reads
//   right after, "other_register_reads" at any other time. Goal: none after
//   the notice, at most one before it.
// - TurnsLate/<ms>/<1|0>: a drive answering in 5 ms for 40 reads, then that
//   late, taking its frames up in turn (1) or answering each on its own
//   (0); the 60 reads after it turned are counted. Goal: none wrong.
// - SlowsInSteps: a drive in turn answering in 5 ms for 40 reads, then 150,
//   300, 600 and 900 ms late, 40 reads each ("wrong_<ms>" of each step).
//   Goal: none wrong.
// - LateAgain/<reads>: a drive in turn 600 ms late for 3 reads, on time
//   (5 ms) for that many reads, then 600 ms late again for 60 reads
//   ("wrong_late_again" of these); all reads are counted. Goal: none wrong.
// - EveryTenthReadLate: 200 reads of a drive in turn answering in 5 ms, each
//   tenth read's five tries answered 600 ms late. Goal: none wrong.
// - SlowMoment: a drive in turn answering in 20 ms for 40 reads, one read's
//   tries answered 305 to 375 ms late, 60 reads at 20 ms again, counted
//   from the slow one ("told_unasked" 1 where the user was told of answers
//   nobody asked for; "reads_per_s" of the last 40). Goal: none wrong, not
//   told as answers nobody asked for, the drive's pace after.
// - UnansweredThenLate: a drive in turn answering in 5 ms leaves one read
//   wholly unanswered, then answers every frame 2.3 s late: 10 reads, the
//   longest ("longest_read_s") and the longest wait before a read's first
//   frame went out ("longest_settle_s"). Goal: none wrong, and no wait
//   beyond the whole request and the line's bound, which is as late as an
//   answer came after the oldest frame it could answer: in turn, the fifth
//   try's answer comes five times 2.3 s after the first try.
// - PaceAfterCopies: a drive in turn answering in 5 ms read for 2 s
//   ("fresh_reads_per_s"), then 20 reads each answered twice (the copy 60,
//   120 or 190 ms later), then, the copies stopped, read for 30 s
//   ("first_30s_reads_per_s") and 10 s more ("after_30s_reads_per_s"),
//   then the 60 reads of EveryThirdUnanswered on that link
//   ("every_third_s"). Goal: after 30 s without copies, as on a fresh link.
// - AnswersEveryReadTwice: 200 reads of a drive in turn answering in 5 to
//   35 ms, every read twice, the copy 60, 120 or 190 ms after the answer.
//   Goal: none wrong after the notice, at most one before it.
// - TwoDevicesOnOneAddress: reads in turn for 3 s while a second device on
//   the address of a drive in turn answering in 5 ms answers every read
//   20 ms after the drive, then for 2 s without it. Goal as above.
// - OneReadAnsweredTwice/<ms>/<0|1>: a drive in turn answering in that time
//   (with 1: only from after the link's first reads, which it answered at
//   once) answers one read twice, the copy 150 ms later, while reads go on
//   back to back for 3 s, counted from that read. Goal as above.
// - LoopInsideAWait: a window's loop (3 s) run by a timer inside a read's
//   wait, against a drive in turn answering in 5 ms. "lost_try_read_s": the
//   read whose first try is lost, the loop inside the wait for its resend's
//   answer, which comes meanwhile; "next_read_ms" the good read after it.
//   Then three reads of a silent drive with the loop inside each one's first
//   wait ("silent_read_s", the longest) and the good read after each
//   ("after_silent_read_ms", the longest); then three reads of the silent
//   drive with nothing inside ("plain_silent_read_s", the longest). Goal:
//   the next read as after a lost try without a loop, and the good read
//   after a silent one no longer than in NextReadAfterUnanswered.
// - AnswerTimeVaries: five rounds of 500 reads of a drive in turn answering
//   at once plus 0 to 3 ms: each round the request layer's reads, then
//   (where libmodbus is installed) a plain libmodbus client's on the same
//   line. "read_ms" and "libmodbus_read_ms" per read; "ratio" the median of
//   the rounds' ratios, "ratio_max" the highest (goal: at most 1.10);
//   "waited_reads" per round (mean, and the most) the reads that took over
//   5 ms longer than the drive's slowest answer, as a request held back for
//   a reply frame's time does ("libmodbus_waited_reads_max" the same of
//   libmodbus's reads, which never wait: the line's own spread).
// Run on demand: about 50 minutes, most of it the late drives' reads.

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/RequestLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/TimedWait.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <benchmark/benchmark.h>

#ifdef PEMTRA_HAVE_LIBMODBUS
#include <modbus.h>
#endif

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr uint8_t kStation = 31;
constexpr int kTries = 5;
constexpr int kResponseDelayMs = 100;
// A drive on time takes this long for each answer.
constexpr int kOnTimeMs = 5;
constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};

uint16_t OwnValue(uint16_t reg) { return static_cast<uint16_t>(0x1000 + (reg & 0xFF)); }
uint16_t RegisterOf(size_t read) { return kRegisters[read % kRegisters.size()]; }

double Seconds(const QElapsedTimer &clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

// How a case's drive answers from the link's opening.
struct DriveAnswers {
    int inTurnMs = -1;  // one request after the other, this long after taking it up; below 0: at once
    int variesByMs = 0;  // and up to this much more
};

// The serial link open to a new emulated drive holding the registers above,
// with the response delay given; a few good reads first, as after a link's
// opening, unless told.
bool OpenSerial(benchmark::State &state, int responseDelayMs, DriveAnswers answers = {}, bool firstReads = true)
{
    pemtra::bench::CloseEmulatorLink();
    Emulator().Restart();
    if (answers.inTurnMs >= 0) Emulator().AnswerInTurn(answers.inTurnMs, answers.variesByMs);
    if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return false;
    pemtra::CommSettings.ResponseDelay = responseDelayMs;
    for (uint16_t reg : kRegisters) Emulator().SetRegister(reg, OwnValue(reg));
    if (!firstReads) return true;
    for (uint16_t reg : kRegisters) {
        uint16_t value = 0;
        if (!pemtra::ReadDriveRegisterQuiet(kStation, reg, value) || value != OwnValue(reg)) {
            state.SkipWithError("the drive did not answer its first reads");
            pemtra::bench::CloseEmulatorLink();
            return false;
        }
    }
    return true;
}

bool GoodRead(uint16_t reg)
{
    uint16_t value = 0;
    return pemtra::ReadDriveRegisterQuiet(kStation, reg, value) && value == OwnValue(reg);
}

// The reads of a case and what became of each, against the notice that the
// drive answers more often than asked (once a link).
class Tally {
public:
    Tally()
    {
        clock_.start();
        notice_ = QObject::connect(&pemtra::ProgramEvents::instance(), &pemtra::ProgramEvents::driveAnsweredUnasked,
                                   [this] {
                                       if (noticeRead_ >= 0) return;
                                       noticeRead_ = static_cast<int>(reads_.size());
                                       noticeNs_ = clock_.nsecsElapsed();
                                   });
        late_ = QObject::connect(&pemtra::ProgramEvents::instance(), &pemtra::ProgramEvents::driveAnswersLate,
                                 [this](qint64 latestMs, qint64) {
                                     if (toldLateMs_ < 0) toldLateMs_ = static_cast<double>(latestMs);
                                 });
    }
    ~Tally()
    {
        QObject::disconnect(notice_);
        QObject::disconnect(late_);
    }
    Tally(const Tally &) = delete;
    Tally &operator=(const Tally &) = delete;

    enum class Outcome { Own, Other, Failed };

    Outcome Read(uint16_t reg)
    {
        uint16_t value = 0;
        const bool ok = pemtra::ReadDriveRegisterQuiet(kStation, reg, value);
        reads_.push_back(!ok ? Outcome::Failed : value == OwnValue(reg) ? Outcome::Own : Outcome::Other);
        return reads_.back();
    }
    Outcome ReadNext() { return Read(RegisterOf(reads_.size())); }
    size_t Count() const { return reads_.size(); }
    double SecondsSinceMark() const { return static_cast<double>(clock_.nsecsElapsed() - markNs_) / 1e9; }
    // The reads from here on are the ones Report counts, and their time.
    void Mark()
    {
        mark_ = reads_.size();
        markNs_ = clock_.nsecsElapsed();
    }
    int Wrong(size_t from, size_t to) const
    {
        int wrong = 0;
        for (size_t i = from; i < std::min(to, reads_.size()); ++i) wrong += reads_[i] == Outcome::Other ? 1 : 0;
        return wrong;
    }

    void Report(benchmark::State &state) const
    {
        const size_t end = reads_.size();
        int answered = 0;
        int failed = 0;
        for (size_t i = mark_; i < end; ++i) ++(reads_[i] == Outcome::Failed ? failed : answered);
        const size_t notice = noticeRead_ < 0 ? end : static_cast<size_t>(noticeRead_);
        state.counters["reads"] = static_cast<double>(end - mark_);
        state.counters["answered"] = answered;
        state.counters["failed"] = failed;
        state.counters["wrong_before_notice"] = Wrong(mark_, notice);
        state.counters["wrong_in_notice_read"] = notice >= mark_ && notice < end ? Wrong(notice, notice + 1) : 0;
        state.counters["wrong_after_notice"] = Wrong(std::max(notice + 1, mark_), end);
        if (mark_ > 0) state.counters["wrong_before_counted"] = Wrong(0, mark_);
        state.counters["notice_read"] = noticeRead_ < 0 ? -1 : noticeRead_ - static_cast<int>(mark_);
        state.counters["notice_s"] = noticeRead_ < 0 ? -1 : static_cast<double>(noticeNs_ - markNs_) / 1e9;
        state.counters["told_late_ms"] = toldLateMs_;
        state.counters["total_s"] = SecondsSinceMark();
    }

private:
    std::vector<Outcome> reads_;
    QElapsedTimer clock_;
    QMetaObject::Connection notice_;
    QMetaObject::Connection late_;
    double toldLateMs_ = -1;
    int noticeRead_ = -1;
    qint64 noticeNs_ = 0;
    size_t mark_ = 0;
    qint64 markNs_ = 0;
};

// A read whose tries the drive leaves unanswered (`lostTries` of them), then
// the next good read, timed from the end of the first.
void NextRead(benchmark::State &state, int lostTries, bool firstSucceeds)
{
    if (!OpenSerial(state, static_cast<int>(state.range(0)))) return;
    double waitMs = 0;
    for (auto _ : state) {
        Emulator().SetFaults({.silent = true}, lostTries);
        uint16_t value = 0;
        if (pemtra::ReadDriveRegisterQuiet(kStation, kRegisters[0], value) != firstSucceeds) {
            state.SkipWithError("the first read did not end as planned");
            break;
        }
        QElapsedTimer clock;
        clock.start();
        if (!GoodRead(kRegisters[1])) {
            state.SkipWithError("the next read failed");
            break;
        }
        const double seconds = Seconds(clock);
        waitMs += seconds * 1000;
        state.SetIterationTime(seconds);
    }
    state.counters["wait_ms"] = waitMs / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    pemtra::bench::CloseEmulatorLink();
}

void BM_NextReadAfterUnanswered(benchmark::State &state) { NextRead(state, kTries, false); }
void BM_NextReadAfterLostTry(benchmark::State &state) { NextRead(state, 1, true); }

// 60 reads of which the drive leaves every third one unanswered: their time,
// and the reads that did not give their own value.
double EveryThirdUnanswered(int &failed)
{
    constexpr int reads = 60;
    failed = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < reads; ++i) {
        if (i % 3 == 2) Emulator().SetFaults({.silent = true}, kTries);
        if (!GoodRead(RegisterOf(static_cast<size_t>(i)))) ++failed;
    }
    return Seconds(clock);
}

void BM_EveryThirdUnanswered(benchmark::State &state)
{
    if (!OpenSerial(state, kResponseDelayMs)) return;
    for (auto _ : state) {
        int failed = 0;
        const double seconds = EveryThirdUnanswered(failed);
        state.SetIterationTime(seconds);
        state.counters["total_s"] = seconds;
        state.counters["failed_reads"] = failed;
    }
    pemtra::bench::CloseEmulatorLink();
}

// No request for this long, while the event loop runs.
void Idle(int ms)
{
    pemtra::platform::WaitUntilOrTimeout([] { return false; }, ms);
}

// The time a good read takes, or a negative time when it failed.
double TimedGoodReadMs(uint16_t reg)
{
    QElapsedTimer clock;
    clock.start();
    const bool good = GoodRead(reg);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    return good ? ms : -ms;
}

void BM_LateCopyAfterIdle(benchmark::State &state)
{
    constexpr int unanswered = 3;
    if (!OpenSerial(state, kResponseDelayMs)) return;
    for (auto _ : state) {
        Emulator().SetFaults({.repeatAfterMs = 150}, 1);
        if (!GoodRead(kRegisters[0])) {
            state.SkipWithError("the read answered twice failed");
            break;
        }
        Idle(static_cast<int>(state.range(0)) * 1000);
        const double nextMs = TimedGoodReadMs(kRegisters[1]);
        double afterUnansweredMs = 0;
        for (int i = 0; i < unanswered && nextMs >= 0; ++i) {
            Emulator().SetFaults({.silent = true}, kTries);
            uint16_t value = 0;
            pemtra::ReadDriveRegisterQuiet(kStation, kRegisters[2], value);
            const double ms = TimedGoodReadMs(kRegisters[3]);
            if (ms < 0) {
                afterUnansweredMs = ms;
                break;
            }
            afterUnansweredMs = std::max(afterUnansweredMs, ms);
        }
        if (nextMs < 0 || afterUnansweredMs < 0) {
            state.SkipWithError("a good read failed");
            break;
        }
        state.SetIterationTime((nextMs + afterUnansweredMs) / 1000);
        state.counters["next_read_ms"] = nextMs;
        state.counters["after_unanswered_ms"] = afterUnansweredMs;
    }
    pemtra::bench::CloseEmulatorLink();
}

QByteArray Noise(int size) { return pemtra::test::LineNoise(size, kStation); }

// A way the drive and its line misbehave, for five reads.
struct Trouble {
    const char *name;
    std::function<void(int round)> start;
    bool noiseBetween = false;  // a flood of bytes before every read
    bool extraAnswers = false;  // answers nobody asked for: reads may take another's
};

void Behave()
{
    Emulator().AnswerInTurn(0);
    Emulator().MisbehaveEveryOther({}, {});
    Emulator().SetFaults({});
}

const Trouble kTroubles[] = {
    {"late2", [](int) { Emulator().AnswerInTurn(200); }},
    {"late3", [](int) { Emulator().AnswerInTurn(300); }},
    {"late7", [](int) { Emulator().AnswerInTurn(700); }},
    {"cut_short", [](int round) { Emulator().MisbehaveEveryOther({.shortBy = 1 + round % 5}, {}); }},
    {"noise", [](int) { Emulator().MisbehaveEveryOther({}, Noise(40)); }, true},
    {"twice", [](int) { Emulator().SetFaults({.repeatAfterMs = 150}); }, false, true},
    {"unanswered", [](int) { Emulator().SetFaults({.silent = true}); }},
};

void BM_HostileDrive(benchmark::State &state)
{
    constexpr int rounds = 5;
    constexpr int readsEach = 5;
    if (!OpenSerial(state, kResponseDelayMs)) return;
    for (auto _ : state) {
        std::array<double, std::size(kTroubles)> troubleSeconds{};
        int other = 0;
        int twiceOther = 0;
        Tally tally;
        bool copiesComing = false;
        for (int round = 0; round < rounds; ++round) {
            for (size_t t = 0; t < std::size(kTroubles); ++t) {
                const Trouble &trouble = kTroubles[t];
                const bool extraAnswers = trouble.extraAnswers || copiesComing;
                copiesComing = trouble.extraAnswers;
                QElapsedTimer troubleClock;
                troubleClock.start();
                trouble.start(round);
                for (int i = 0; i < readsEach; ++i) {
                    if (trouble.noiseBetween) Emulator().SendNoise(Noise(300));
                    if (tally.Read(RegisterOf(static_cast<size_t>(round + i))) == Tally::Outcome::Other)
                        ++(extraAnswers ? twiceOther : other);
                }
                Behave();
                troubleSeconds[t] += Seconds(troubleClock);
            }
        }
        const double roundsSeconds = tally.SecondsSinceMark();
        tally.Report(state);
        int failed = 0;
        const double everyThird = EveryThirdUnanswered(failed);
        state.SetIterationTime(roundsSeconds + everyThird);
        state.counters["rounds_s"] = roundsSeconds;
        for (size_t t = 0; t < std::size(kTroubles); ++t)
            state.counters[std::string(kTroubles[t].name) + "_s"] = troubleSeconds[t];
        state.counters["other_register_reads"] = other;
        state.counters["twice_other_reads"] = twiceOther;
        state.counters["every_third_s"] = everyThird;
        state.counters["every_third_failed"] = failed;
    }
    Behave();
    pemtra::bench::CloseEmulatorLink();
}

// The drive, answering in 5 ms, turns this late: taking its frames up in
// turn, or (with inTurn false) answering each on its own that long after it
// came, behind nothing else.
void TurnLate(int lateMs, bool inTurn)
{
    if (inTurn) {
        Emulator().AnswerInTurn(lateMs);
    } else {
        Emulator().SetFaults({.lateByMs = lateMs - kOnTimeMs});
    }
}

// A drive that answers in turn on time for 40 reads, then range(0) late, in
// turn with range(1), else each frame on its own.
void BM_TurnsLate(benchmark::State &state)
{
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs})) return;
    for (auto _ : state) {
        Tally tally;
        for (int i = 0; i < 40; ++i) tally.ReadNext();
        TurnLate(static_cast<int>(state.range(0)), state.range(1) != 0);
        tally.Mark();
        for (int i = 0; i < 60; ++i) tally.ReadNext();
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
    }
    Emulator().SetFaults({});
    pemtra::bench::CloseEmulatorLink();
}

// A drive in turn answering in 5 ms for 40 reads, then 150, 300, 600 and
// 900 ms late, 40 reads each; "wrong_<ms>" of each step.
void BM_SlowsInSteps(benchmark::State &state)
{
    constexpr std::array<int, 4> steps{150, 300, 600, 900};
    constexpr int readsEach = 40;
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs})) return;
    for (auto _ : state) {
        Tally tally;
        for (int i = 0; i < 40; ++i) tally.ReadNext();
        tally.Mark();
        std::array<int, steps.size()> wrong{};
        for (size_t step = 0; step < steps.size(); ++step) {
            Emulator().AnswerInTurn(steps[step]);
            const size_t from = tally.Count();
            for (int i = 0; i < readsEach; ++i) tally.ReadNext();
            wrong[step] = tally.Wrong(from, tally.Count());
        }
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
        for (size_t step = 0; step < steps.size(); ++step)
            state.counters["wrong_" + std::to_string(steps[step])] = wrong[step];
    }
    pemtra::bench::CloseEmulatorLink();
}

// A drive in turn answering in 20 ms for 40 reads, then one read's tries
// answered 305 to 375 ms late, then 60 reads at 20 ms again: the reads
// counted are from the slow one on. "told_unasked" is 1 where the user was
// told of answers nobody asked for; "reads_per_s" of the last 40.
void BM_SlowMoment(benchmark::State &state)
{
    constexpr int driveMs = 20;
    if (!OpenSerial(state, kResponseDelayMs, {driveMs})) return;
    for (auto _ : state) {
        Tally tally;
        for (int i = 0; i < 40; ++i) tally.ReadNext();
        tally.Mark();
        Emulator().AnswerInTurn(305, 70);
        tally.ReadNext();
        Emulator().AnswerInTurn(driveMs);
        for (int i = 0; i < 20; ++i) tally.ReadNext();
        QElapsedTimer last;
        last.start();
        for (int i = 0; i < 40; ++i) tally.ReadNext();
        state.counters["reads_per_s"] = 40 / Seconds(last);
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
        state.counters["told_unasked"] = state.counters["notice_read"] >= 0 ? 1 : 0;
    }
    pemtra::bench::CloseEmulatorLink();
}

// How long after it was made the drive took its next frame, in seconds: the
// wait of the read that began then before its first frame went out, or, as
// long as none has, the time since.
class GoingOut {
public:
    GoingOut()
    {
        Emulator().ClearRequests();
        clock_.start();
        poll_.setTimerType(Qt::PreciseTimer);
        poll_.setInterval(1);
        QObject::connect(&poll_, &QTimer::timeout, [this] {
            if (Emulator().Requests().empty()) return;
            seconds_ = Seconds(clock_);
            poll_.stop();
        });
        poll_.start();
    }
    double Taken() const { return seconds_ >= 0 ? seconds_ : Seconds(clock_); }

private:
    QElapsedTimer clock_;
    QTimer poll_;
    double seconds_ = -1;
};

// A drive in turn answering in 5 ms leaves one read wholly unanswered, then
// answers every frame 2.3 s late; 10 reads of it: the longest read
// ("longest_read_s") and wait before a read's first frame went out
// ("longest_settle_s").
void BM_UnansweredThenLate(benchmark::State &state)
{
    constexpr int reads = 10;
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs})) return;
    for (auto _ : state) {
        Emulator().SetFaults({.silent = true}, kTries);
        uint16_t value = 0;
        pemtra::ReadDriveRegisterQuiet(kStation, kRegisters[0], value);
        Emulator().AnswerInTurn(2300);
        Tally tally;
        double longestRead = 0;
        double longestSettle = 0;
        for (int i = 0; i < reads; ++i) {
            QElapsedTimer clock;
            clock.start();
            GoingOut out;
            tally.ReadNext();
            longestRead = std::max(longestRead, Seconds(clock));
            longestSettle = std::max(longestSettle, out.Taken());
        }
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
        state.counters["longest_read_s"] = longestRead;
        state.counters["longest_settle_s"] = longestSettle;
    }
    pemtra::bench::CloseEmulatorLink();
}

// Reads in turn for `seconds`: how many per second.
double ReadsPerSecond(Tally &tally, double seconds)
{
    QElapsedTimer clock;
    clock.start();
    int reads = 0;
    for (; Seconds(clock) < seconds; ++reads) tally.ReadNext();
    return reads / Seconds(clock);
}

// A drive in turn answering in 5 ms: reads for 2 s ("fresh_reads_per_s"),
// then 20 reads each answered twice, the copy 60, 120 or 190 ms after it;
// then, the copies stopped, reads for 40 s ("first_30s_reads_per_s" and
// "after_30s_reads_per_s"); then the 60 reads of EveryThirdUnanswered
// ("every_third_s").
void BM_PaceAfterCopies(benchmark::State &state)
{
    constexpr std::array<int, 3> copyAfterMs{60, 120, 190};
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs})) return;
    for (auto _ : state) {
        Tally tally;
        state.counters["fresh_reads_per_s"] = ReadsPerSecond(tally, 2);
        for (size_t i = 0; i < 20; ++i) {
            Emulator().SetFaults({.repeatAfterMs = copyAfterMs[i % copyAfterMs.size()]}, 1);
            tally.ReadNext();
        }
        tally.Mark();
        state.counters["first_30s_reads_per_s"] = ReadsPerSecond(tally, 30);
        state.counters["after_30s_reads_per_s"] = ReadsPerSecond(tally, 10);
        tally.Report(state);
        int failed = 0;
        state.counters["every_third_s"] = EveryThirdUnanswered(failed);
        state.counters["every_third_failed"] = failed;
        state.SetIterationTime(tally.SecondsSinceMark());
    }
    pemtra::bench::CloseEmulatorLink();
}

// Late from the link's opening, on time for this many reads, then late again.
void BM_LateAgain(benchmark::State &state)
{
    constexpr int lateMs = 600;
    constexpr int lateAgainReads = 60;
    if (!OpenSerial(state, kResponseDelayMs, {lateMs}, false)) return;
    for (auto _ : state) {
        Tally tally;
        for (int i = 0; i < 3; ++i) tally.ReadNext();
        Emulator().AnswerInTurn(kOnTimeMs);
        for (int i = 0; i < state.range(0); ++i) tally.ReadNext();
        Emulator().AnswerInTurn(lateMs);
        const size_t lateAgain = tally.Count();
        for (int i = 0; i < lateAgainReads; ++i) tally.ReadNext();
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
        state.counters["wrong_late_again"] = tally.Wrong(lateAgain, tally.Count());
    }
    pemtra::bench::CloseEmulatorLink();
}

void BM_EveryTenthReadLate(benchmark::State &state)
{
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs})) return;
    for (auto _ : state) {
        Tally tally;
        for (int i = 0; i < 200; ++i) {
            if (i % 10 == 9) Emulator().SetFaults({.lateByMs = 600}, kTries);
            tally.ReadNext();
        }
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
    }
    pemtra::bench::CloseEmulatorLink();
}

void BM_AnswersEveryReadTwice(benchmark::State &state)
{
    constexpr std::array<int, 3> copyAfterMs{60, 120, 190};
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs, 30})) return;
    for (auto _ : state) {
        Tally tally;
        for (size_t i = 0; i < 200; ++i) {
            Emulator().SetFaults({.repeatAfterMs = copyAfterMs[i % copyAfterMs.size()]}, 1);
            tally.ReadNext();
        }
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
    }
    pemtra::bench::CloseEmulatorLink();
}

void BM_TwoDevicesOnOneAddress(benchmark::State &state)
{
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs})) return;
    for (auto _ : state) {
        Tally tally;
        Emulator().ShareSerialLine(kOnTimeMs + 20);
        while (tally.SecondsSinceMark() < 3) tally.ReadNext();
        Emulator().ShareSerialLine(-1);
        while (tally.SecondsSinceMark() < 5) tally.ReadNext();
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
    }
    pemtra::bench::CloseEmulatorLink();
}

// The drive answers in turn in range(0) ms; with range(1), only from after
// the link's first reads, which it answered at once.
void BM_OneReadAnsweredTwice(benchmark::State &state)
{
    const int answerMs = static_cast<int>(state.range(0));
    if (state.range(1) != 0) {
        if (!OpenSerial(state, kResponseDelayMs)) return;
        Emulator().AnswerInTurn(answerMs);
    } else if (!OpenSerial(state, kResponseDelayMs, {answerMs})) {
        return;
    }
    for (auto _ : state) {
        Tally tally;
        for (int i = 0; i < 10; ++i) tally.ReadNext();
        tally.Mark();
        Emulator().SetFaults({.repeatAfterMs = 150}, 1);
        while (tally.SecondsSinceMark() < 3) tally.ReadNext();
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
    }
    pemtra::bench::CloseEmulatorLink();
}

// A window's loop (a box a timer opens) that runs for 3 s inside whatever
// wait the program is in once the drive has taken `frames` more frames.
void LoopInsideTheWaitAfterFrames(int frames)
{
    Emulator().ClearRequests();
    auto *poll = new QTimer;
    poll->setTimerType(Qt::PreciseTimer);
    poll->setInterval(1);
    QObject::connect(poll, &QTimer::timeout, [poll, frames] {
        if (static_cast<int>(Emulator().Requests().size()) < frames) return;
        poll->stop();
        QEventLoop loop;
        QTimer::singleShot(3000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
        poll->deleteLater();
    });
    poll->start();
}

void BM_LoopInsideAWait(benchmark::State &state)
{
    constexpr int silentReads = 3;
    if (!OpenSerial(state, kResponseDelayMs, {kOnTimeMs})) return;
    for (auto _ : state) {
        Tally tally;
        QElapsedTimer clock;
        const auto timedRead = [&] {
            clock.start();
            tally.ReadNext();
            return Seconds(clock);
        };
        for (int i = 0; i < 5; ++i) tally.ReadNext();
        // The first try lost, the loop inside the wait for its resend's
        // answer, which comes meanwhile.
        Emulator().SetFaults({.silent = true}, 1);
        LoopInsideTheWaitAfterFrames(2);
        const double lostTryRead = timedRead();
        const double nextRead = timedRead();
        double silentRead = 0;
        double afterSilentRead = 0;
        for (int i = 0; i < silentReads; ++i) {
            Emulator().SetFaults({.silent = true}, kTries);
            LoopInsideTheWaitAfterFrames(1);
            silentRead = std::max(silentRead, timedRead());
            afterSilentRead = std::max(afterSilentRead, timedRead());
        }
        double plainSilentRead = 0;
        for (int i = 0; i < silentReads; ++i) {
            Emulator().SetFaults({.silent = true}, kTries);
            plainSilentRead = std::max(plainSilentRead, timedRead());
        }
        Emulator().SetFaults({});
        for (int i = 0; i < 5; ++i) tally.ReadNext();
        state.SetIterationTime(tally.SecondsSinceMark());
        tally.Report(state);
        state.counters["lost_try_read_s"] = lostTryRead;
        state.counters["next_read_ms"] = nextRead * 1000;
        state.counters["silent_read_s"] = silentRead;
        state.counters["after_silent_read_ms"] = afterSilentRead * 1000;
        state.counters["plain_silent_read_s"] = plainSilentRead;
    }
    pemtra::bench::CloseEmulatorLink();
}

// The most a drive answering at once takes in AnswerTimeVaries. A request
// held back waits at least a reply frame's time at 9600 bit/s (9 ms); a read
// up to 5 ms over the drive's slowest answer did not wait, whatever the
// machine's load made of it.
constexpr int kVariesByMs = 3;
constexpr double kWaitedSlackMs = 5;

// Each read's time in milliseconds, of `reads` in turn.
template <typename ReadOne>
std::vector<double> TimedReads(int reads, ReadOne readOne)
{
    std::vector<double> times;
    times.reserve(static_cast<size_t>(reads));
    QElapsedTimer clock;
    for (int i = 0; i < reads; ++i) {
        clock.start();
        if (!readOne(RegisterOf(static_cast<size_t>(i)))) return {};
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

double Mean(const std::vector<double> &values)
{
    double sum = 0;
    for (double v : values) sum += v;
    return values.empty() ? 0 : sum / static_cast<double>(values.size());
}

int Waited(const std::vector<double> &times)
{
    return static_cast<int>(
        std::count_if(times.begin(), times.end(), [](double ms) { return ms > kVariesByMs + kWaitedSlackMs; }));
}

#ifdef PEMTRA_HAVE_LIBMODBUS
// Reads in turn by a plain libmodbus client on the emulator's line.
std::vector<double> LibmodbusReads(int reads)
{
    const QByteArray device = Emulator().serialPath().toLocal8Bit();
    modbus_t *context = modbus_new_rtu(device.constData(), 19200, 'N', 8, 1);
    if (!context) return {};
    std::vector<double> times;
    if (modbus_set_slave(context, kStation) == 0 && modbus_connect(context) == 0) {
        times = TimedReads(reads, [context](uint16_t reg) {
            uint16_t value = 0;
            return modbus_read_registers(context, reg, 1, &value) == 1 && value == OwnValue(reg);
        });
        modbus_close(context);
    }
    modbus_free(context);
    return times;
}
#endif

void BM_AnswerTimeVaries(benchmark::State &state)
{
    constexpr int rounds = 5;
    constexpr int reads = 500;
    if (!OpenSerial(state, kResponseDelayMs, {0, kVariesByMs})) return;
    pemtra::bench::CloseEmulatorLink();
    for (auto _ : state) {
        std::vector<double> readMs, libmodbusMs, ratios;
        std::vector<int> waited;
        int libmodbusWaited = 0;
        for (int round = 0; round < rounds; ++round) {
            if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return;
            pemtra::CommSettings.ResponseDelay = kResponseDelayMs;
            const std::vector<double> own = TimedReads(reads, GoodRead);
            pemtra::bench::CloseEmulatorLink();
            if (own.empty()) {
                state.SkipWithError("a read failed");
                return;
            }
            readMs.push_back(Mean(own));
            waited.push_back(Waited(own));
#ifdef PEMTRA_HAVE_LIBMODBUS
            const std::vector<double> bare = LibmodbusReads(reads);
            if (bare.empty()) {
                state.SkipWithError("a libmodbus read failed");
                return;
            }
            libmodbusMs.push_back(Mean(bare));
            ratios.push_back(readMs.back() / libmodbusMs.back());
            libmodbusWaited = std::max(libmodbusWaited, Waited(bare));
#endif
        }
        state.SetIterationTime(Mean(readMs) * reads * rounds / 1000);
        state.counters["read_ms"] = Mean(readMs);
        state.counters["waited_reads"] = Mean(std::vector<double>(waited.begin(), waited.end()));
        state.counters["waited_reads_max"] = *std::max_element(waited.begin(), waited.end());
        if (!ratios.empty()) {
            std::sort(ratios.begin(), ratios.end());
            state.counters["libmodbus_read_ms"] = Mean(libmodbusMs);
            state.counters["libmodbus_waited_reads_max"] = libmodbusWaited;
            state.counters["ratio"] = ratios[ratios.size() / 2];
            state.counters["ratio_max"] = ratios.back();
        }
    }
}

BENCHMARK(BM_NextReadAfterUnanswered)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextReadAfterUnanswered)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextReadAfterLostTry)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextReadAfterLostTry)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryThirdUnanswered)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LateCopyAfterIdle)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileDrive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnsLate)
    ->Args({150, 1})
    ->Args({300, 1})
    ->Args({600, 1})
    ->Args({900, 1})
    ->Args({615, 1})
    ->Args({1225, 1})
    ->Args({615, 0})
    ->Args({1225, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowsInSteps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LateAgain)->Arg(5)->Arg(20)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryTenthReadLate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SlowMoment)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnansweredThenLate)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaceAfterCopies)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswersEveryReadTwice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoDevicesOnOneAddress)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneReadAnsweredTwice)->Args({kOnTimeMs, 0})->Args({40, 0})->Args({40, 1})->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoopInsideAWait)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnswerTimeVaries)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
