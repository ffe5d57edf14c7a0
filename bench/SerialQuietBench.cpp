// What answers that never come, or come once too often, cost the serial link
// against the drive emulator on a pseudo-terminal, with no transmission delay.
//
// - NextReadAfterUnanswered/<response delay>: a read the drive never answers
//   (all its tries), then the time from its end to the end of the next good
//   read ("wait_ms"). Goal at 100 ms: at most 200 ms.
// - NextReadAfterLostTry/<response delay>: one try lost and its resend
//   answered, then the same time for the next good read.
// - EveryThirdUnanswered: 60 reads of which the drive leaves every third one
//   unanswered ("total_s"). Goal: at most 13 s, 10 s of them the unanswered
//   reads' own tries.
// - LateCopyAfterIdle/<seconds>: a read answered twice, the copy 150 ms
//   later, then no request for that long; "next_read_ms" is the next good
//   read, "after_unanswered_ms" the longest of three good reads each after an
//   unanswered one. Goal: at most 300 ms each.
// - HostileDrive: five rounds of a drive that answers in turn 2, 3 and 7
//   response delays late, cuts every other answer short, floods the line,
//   answers every read twice and leaves reads unanswered, five reads each,
//   all on one link ("rounds_s", and each trouble's share); then on the same
//   link the 60 reads of EveryThirdUnanswered ("every_third_s", goal at most
//   13 s). Only while the drive answers twice, and in the reads right after
//   while its copies still come, may a read give another register's value
//   ("twice_other_reads"; "other_register_reads" the rest).
// - AnsweredTwice, TwoDevicesOnOneAddress: reads in turn for 7 s (5 s) while
//   the drive answers one read twice, the copy 150 ms later, or while a second
//   device answers every read as well; "other_register_reads" are reads that
//   gave another register's value, "notices" whether the program said so.
// Run on demand: about four minutes, three of them the hostile drive's.

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/RequestLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/TimedWait.h"

#include <QElapsedTimer>
#include <QObject>
#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <string>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr uint8_t kStation = 31;
constexpr int kTries = 5;
constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};

uint16_t OwnValue(uint16_t reg) { return static_cast<uint16_t>(0x1000 + (reg & 0xFF)); }

// The serial link open to the emulator with the registers above and the
// response delay given; a few good reads first, as after a link's opening.
bool OpenSerial(benchmark::State &state, int responseDelayMs)
{
    Emulator().SetFaults({});
    Emulator().ShareSerialLine(-1);
    if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return false;
    pemtra::CommSettings.ResponseDelay = responseDelayMs;
    for (uint16_t reg : kRegisters) Emulator().SetRegister(reg, OwnValue(reg));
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
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        waitMs += seconds * 1000;
        state.SetIterationTime(seconds);
    }
    state.counters["wait_ms"] = waitMs / static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
    Emulator().SetFaults({});
    pemtra::bench::CloseEmulatorLink();
}

void BM_NextReadAfterUnanswered(benchmark::State &state) { NextRead(state, kTries, false); }
void BM_NextReadAfterLostTry(benchmark::State &state) { NextRead(state, 1, true); }

double Seconds(const QElapsedTimer &clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }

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
        const uint16_t reg = kRegisters[static_cast<size_t>(i) % kRegisters.size()];
        if (!GoodRead(reg)) ++failed;
    }
    return Seconds(clock);
}

void BM_EveryThirdUnanswered(benchmark::State &state)
{
    if (!OpenSerial(state, 100)) return;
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
    if (!OpenSerial(state, 100)) return;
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
    Emulator().SetFaults({});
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
    if (!OpenSerial(state, 100)) return;
    for (auto _ : state) {
        std::array<double, std::size(kTroubles)> troubleSeconds{};
        int other = 0;
        int twiceOther = 0;
        int answered = 0;
        QElapsedTimer clock;
        clock.start();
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
                    const uint16_t reg = kRegisters[static_cast<size_t>(round + i) % kRegisters.size()];
                    uint16_t value = 0;
                    if (!pemtra::ReadDriveRegisterQuiet(kStation, reg, value)) continue;
                    ++answered;
                    if (value != OwnValue(reg)) ++(extraAnswers ? twiceOther : other);
                }
                Behave();
                troubleSeconds[t] += Seconds(troubleClock);
            }
        }
        const double roundsSeconds = Seconds(clock);
        int failed = 0;
        const double everyThird = EveryThirdUnanswered(failed);
        state.SetIterationTime(roundsSeconds + everyThird);
        state.counters["rounds_s"] = roundsSeconds;
        for (size_t t = 0; t < std::size(kTroubles); ++t)
            state.counters[std::string(kTroubles[t].name) + "_s"] = troubleSeconds[t];
        state.counters["answered"] = answered;
        state.counters["other_register_reads"] = other;
        state.counters["twice_other_reads"] = twiceOther;
        state.counters["every_third_s"] = everyThird;
        state.counters["every_third_failed"] = failed;
    }
    Behave();
    pemtra::bench::CloseEmulatorLink();
}

// A drive that takes this long for each answer, about what a frame each way
// takes at 9600 bit/s.
constexpr int kAnswerMs = 10;

// Reads of the registers in turn for `seconds` from a drive answering at a
// line's pace; the line misbehaves as set up by `trouble` once the link is open.
template <typename Trouble>
void ExtraAnswers(benchmark::State &state, double seconds, Trouble trouble)
{
    if (!OpenSerial(state, 100)) return;
    int notices = 0;
    const QMetaObject::Connection notice = QObject::connect(
        &pemtra::ProgramEvents::instance(), &pemtra::ProgramEvents::driveAnsweredUnasked, [&notices] { ++notices; });
    for (auto _ : state) {
        trouble();
        int reads = 0;
        int other = 0;
        QElapsedTimer clock;
        clock.start();
        for (size_t i = 0; clock.elapsed() < static_cast<qint64>(seconds * 1000); ++i) {
            const uint16_t reg = kRegisters[i % kRegisters.size()];
            uint16_t value = 0;
            const bool ok = pemtra::ReadDriveRegisterQuiet(kStation, reg, value);
            if (i == 0) Emulator().SetFaults({.lateByMs = kAnswerMs});
            if (!ok) continue;
            ++reads;
            if (value != OwnValue(reg)) ++other;
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        state.counters["reads"] = reads;
        state.counters["other_register_reads"] = other;
    }
    state.counters["notices"] = notices;
    QObject::disconnect(notice);
    Emulator().SetFaults({});
    Emulator().ShareSerialLine(-1);
    pemtra::bench::CloseEmulatorLink();
}

void BM_AnsweredTwice(benchmark::State &state)
{
    ExtraAnswers(state, 7, [] { Emulator().SetFaults({.lateByMs = kAnswerMs, .repeatAfterMs = 150}, 1); });
}

// The second device answers 20 ms after the drive.
void BM_TwoDevicesOnOneAddress(benchmark::State &state)
{
    ExtraAnswers(state, 5, [] { Emulator().ShareSerialLine(kAnswerMs + 20); });
}

BENCHMARK(BM_NextReadAfterUnanswered)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextReadAfterUnanswered)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextReadAfterLostTry)->Arg(100)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NextReadAfterLostTry)->Arg(1000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryThirdUnanswered)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LateCopyAfterIdle)->Arg(1)->Arg(4)->Arg(8)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HostileDrive)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnsweredTwice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoDevicesOnOneAddress)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
