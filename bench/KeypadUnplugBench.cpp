// A window that talks to the drive open on a serial link when the device
// vanishes under it (the emulator's pseudo-terminal ends, as an unplugged USB
// adapter does): what the 5 s after it cost while the window stays open and
// the program idles in its event loop, as it does when the user has walked
// away. The keypad emulation cycling; the monitor panel and the status
// window each polling from its Start, whose loop leaves as the link goes.
// Goal: less than 0.1 s of CPU time in those 5 s, and no more wake-ups than
// the window's own clock needs (the keypad's blinking warning, the status
// bar's tick); a laptop on battery must not notice it.
//
// Counters: "cpu_s" the process's CPU time in those 5 s, "wakeups_per_s" its
// voluntary context switches a second (every thread: the emulator's and the
// painting helpers' too), "main_wakeups_per_s" those of the program's own
// thread, "cycle_ticks" the ticks of the keypad's cycle timer in them (the
// keypad only), "online" at the end. Run on demand: about 20 s.
//
// The 5 s are spent in the program's own event loop: a wait of the
// benchmark's would keep the program's wait tick running for it.
//
// Beside the version before (bd48f3e, with this file and the benchmarks'
// CMakeLists.txt laid over it), on one machine of 8 cores, the median of
// three runs each:
//
//   offscreen        before: cpu_s  wakeups_per_s  main    now: cpu_s  wakeups_per_s  main
//   keypad                   0.061  143            59           0.011  16             6.6
//   monitor panel            0.027   43            43           0.006   5.0           4.8
//   status window            0.046  101            52           0.025  64            16
//   X (Xvfb)
//   keypad                   0.070  157            64           0.015  20             8.8
//   monitor panel            0.030   44            43           0.005   5.8           5.0
//   status window            0.050  114            56           0.023  72            19
//
// What woke the program before: the 25 ms wait tick ran for the whole life
// of the process whether anything waited on it or not (40 times a second),
// and the reply watchdog likewise (here 10, at the program's usual response
// delays up to 40); and the keypad's warning blinked by being shown and
// hidden, which laid its page out again twice a second and drew the whole
// page each time, the painter handing its larger fills to helper threads on
// every core. What is left: the window's own clock (the keypad's blinking
// warning and its look for the link, the status bar's tick), the
// watchdog's last ten ticks of the request the device vanished under, and
// the one drawing of each window as it shows the link offline, which is most
// of the status window's figure.

#include "bench/BenchEmulator.h"
#include "bench/MonitorBenchSupport.h"
#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/PollingState.h"
#include "operation/MonitorState.h"
#include "operation/OperationState.h"
#include "operation/windows/KeypadWindow.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "operation/windows/StatusWindow.h"
#include "platform/windows/AnalogDisplay.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <functional>
#include <utility>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr int kWatchMs = 5000;
constexpr int kReadingMs = 10000;

double CpuSeconds(const rusage &usage)
{
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Usage {
    Usage()
    {
        ::getrusage(RUSAGE_SELF, &process);
        ::getrusage(RUSAGE_THREAD, &thread);
    }
    rusage process{};
    rusage thread{};
};

// What the keypad's cycles read of the drive.
void SetKeypadDriveRegisters()
{
    const std::pair<uint16_t, uint16_t> words[] = {{1, 0},    {16, 0},   {32, 0x0004}, {384, 1},      {640, 25},
                                                   {1024, 0}, {1025, 0}, {1026, 0},    {1027, 0},     {1028, 0},
                                                   {292, 0},  {293, 0},  {2320, 0},    {0x0041, 4523}};
    for (const auto &[reg, value] : words) Emulator().SetRegister(reg, value);
}

// The window shown; `start`, when given, is its Start button, whose loop
// runs from the event loop until the link goes (or `stop`). Once `reading`
// holds, the device vanishes and the 5 s after are measured in the program's
// own event loop. False, with the benchmark's error, when no reading came.
bool MeasureTheDeviceVanishing(benchmark::State &state, QWidget &window, const std::function<bool()> &reading,
                               const std::function<void()> &start = {}, const std::function<void()> &stop = {},
                               int *ticks = nullptr)
{
    window.show();
    if (start) QTimer::singleShot(0, &window, start);
    bool measured = false;
    bool failed = false;
    Usage before;
    std::chrono::steady_clock::time_point vanished;
    QEventLoop idle;
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!reading()) return;
        look.stop();
        before = Usage();
        vanished = std::chrono::steady_clock::now();
        if (ticks) *ticks = 0;
        Emulator().UnplugSerial();
        QTimer::singleShot(kWatchMs, Qt::PreciseTimer, &idle, [&] {
            measured = true;
            idle.quit();
        });
    });
    look.start();
    QTimer::singleShot(kReadingMs, &idle, [&] {
        if (!look.isActive()) return;
        failed = true;
        look.stop();
        if (stop) stop();
        idle.quit();
    });
    idle.exec();
    if (failed || !measured) {
        state.SkipWithError("the window showed no reading before the device vanished");
        return false;
    }
    const Usage after;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - vanished).count();
    state.SetIterationTime(wall);
    state.counters["cpu_s"] = CpuSeconds(after.process) - CpuSeconds(before.process);
    state.counters["wakeups_per_s"] = static_cast<double>(after.process.ru_nvcsw - before.process.ru_nvcsw) / wall;
    state.counters["main_wakeups_per_s"] = static_cast<double>(after.thread.ru_nvcsw - before.thread.ru_nvcsw) / wall;
    state.counters["online"] = pemtra::LinkState.Online ? 1 : 0;
    return true;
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
        const bool measured = MeasureTheDeviceVanishing(
            state, keypad, [&] { return keypad.SIG1->text().contains(QStringLiteral("45.23")); }, {}, {}, &ticks);
        if (measured) state.counters["cycle_ticks"] = ticks;
        keypad.close();
        pemtra::bench::CloseEmulatorLink();
        Emulator().PlugSerialIn();
        if (!measured) return;
    }
}

void BM_MonitorPanelOpenWhenTheDeviceVanishes(benchmark::State &state)
{
    pemtra::ConnectPortStatusEvents();
    pemtra::bench::SetMonitorDriveRegisters();
    for (auto _ : state) {
        pemtra::PollingState = {};
        pemtra::MonitorPanelState = {};
        if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return;
        pemtra::TMoni panel;
        // Chosen once it shows: its showing fills the lists.
        panel.show();
        pemtra::bench::ChooseMonitorSignals(panel);
        const bool measured = MeasureTheDeviceVanishing(
            state, panel, [&] { return panel.Slots[2].V->text() != pemtra::NoReadingText; },
            [&] { panel.StartBClick(); }, [&] { panel.STOPBClick(); });
        panel.close();
        pemtra::bench::CloseEmulatorLink();
        Emulator().PlugSerialIn();
        if (!measured) return;
    }
}

void BM_StatusWindowOpenWhenTheDeviceVanishes(benchmark::State &state)
{
    pemtra::ConnectPortStatusEvents();
    SetKeypadDriveRegisters();
    for (auto _ : state) {
        pemtra::PollingState = {};
        if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return;
        pemtra::TStatFault status;
        const bool measured = MeasureTheDeviceVanishing(
            state, status, [&] { return status.U02->text() == QStringLiteral("45.23"); },
            [&] { status.StartStatClick(); }, [&] { status.STOPBClick(); });
        status.close();
        pemtra::bench::CloseEmulatorLink();
        Emulator().PlugSerialIn();
        if (!measured) return;
    }
}

BENCHMARK(BM_KeypadOpenWhenTheDeviceVanishes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MonitorPanelOpenWhenTheDeviceVanishes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusWindowOpenWhenTheDeviceVanishes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pemtra::bench::RunDriveBenchmarksInApplication(argc, argv);
}
