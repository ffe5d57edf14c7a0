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
// - AnsweredTwice, TwoDevicesOnOneAddress: reads in turn for 7 s (5 s) while
//   the drive answers one read twice, the copy 150 ms later, or while a second
//   device answers every read as well; "other_register_reads" are reads that
//   gave another register's value, "notices" whether the program said so.
// Run on demand: about a minute.

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/RequestLayer.h"
#include "platform/ProgramEvents.h"

#include <QElapsedTimer>
#include <QObject>
#include <benchmark/benchmark.h>

#include <array>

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

void BM_EveryThirdUnanswered(benchmark::State &state)
{
    constexpr int reads = 60;
    if (!OpenSerial(state, 100)) return;
    for (auto _ : state) {
        int failed = 0;
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < reads; ++i) {
            if (i % 3 == 2) Emulator().SetFaults({.silent = true}, kTries);
            const uint16_t reg = kRegisters[static_cast<size_t>(i) % kRegisters.size()];
            if (!GoodRead(reg)) ++failed;
        }
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        state.counters["total_s"] = seconds;
        state.counters["failed_reads"] = failed;
    }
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
BENCHMARK(BM_AnsweredTwice)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoDevicesOnOneAddress)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
