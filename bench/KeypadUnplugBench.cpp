// The keypad emulation open and cycling on a serial link when the device
// vanishes under it (the emulator's pseudo-terminal ends, as an unplugged USB
// adapter does): what the 5 s after it cost. Goal: less than 0.1 s of CPU
// time in those 5 s, and no more wake-ups than the keypad's display blinking
// and the program's own tick need; a laptop on battery must not notice it.
//
// Counters: "cpu_s" the process's CPU time in those 5 s, "wakeups_per_s" its
// voluntary context switches a second (every thread, the emulator's too),
// "cycle_ticks" the ticks of the keypad's cycle timer in them, "online" at
// the end. Run on demand: about 7 s.

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "operation/windows/KeypadWindow.h"
#include "platform/TimedWait.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <utility>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr int kWatchMs = 5000;

rusage Usage()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double CpuSeconds(const rusage &usage)
{
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What the keypad's cycles read of the drive.
void SetKeypadDriveRegisters()
{
    const std::pair<uint16_t, uint16_t> words[] = {{1, 0},    {16, 0},   {32, 0x0004}, {384, 1},      {640, 25},
                                                   {1024, 0}, {1025, 0}, {1026, 0},    {1027, 0},     {1028, 0},
                                                   {292, 0},  {293, 0},  {2320, 0},    {0x0041, 4523}};
    for (const auto &[reg, value] : words) Emulator().SetRegister(reg, value);
}

void BM_KeypadOpenWhenTheDeviceVanishes(benchmark::State &state)
{
    pemtra::ConnectPortStatusEvents();
    SetKeypadDriveRegisters();
    for (auto _ : state) {
        if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return;
        pemtra::TOPERATOR keypad;
        int ticks = 0;
        QObject::connect(keypad.Timer1, &QTimer::timeout, [&ticks] { ++ticks; });
        keypad.show();
        if (!pemtra::platform::WaitUntilOrTimeout([&] { return keypad.SIG1->text().contains(QStringLiteral("45.23")); },
                                                  10000)) {
            state.SkipWithError("the keypad showed no reading before the device vanished");
            keypad.close();
            pemtra::bench::CloseEmulatorLink();
            return;
        }

        const rusage before = Usage();
        const auto start = std::chrono::steady_clock::now();
        ticks = 0;
        Emulator().UnplugSerial();
        pemtra::platform::WaitUntilOrTimeout([] { return false; }, kWatchMs);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const rusage after = Usage();
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = CpuSeconds(after) - CpuSeconds(before);
        state.counters["wakeups_per_s"] = static_cast<double>(after.ru_nvcsw - before.ru_nvcsw) / wall;
        state.counters["cycle_ticks"] = ticks;
        state.counters["online"] = pemtra::LinkState.Online ? 1 : 0;

        keypad.close();
        pemtra::bench::CloseEmulatorLink();
        Emulator().PlugSerialIn();
    }
}

BENCHMARK(BM_KeypadOpenWhenTheDeviceVanishes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pemtra::bench::RunDriveBenchmarksInApplication(argc, argv);
}
