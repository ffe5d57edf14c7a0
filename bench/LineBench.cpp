// The shared drive line against the drive emulator over Modbus/TCP on
// 127.0.0.1 and Modbus RTU on a pseudo-terminal: status passes alone, keypad
// cycles alone on the keypad's 2 ms timer, and status passes alternating with
// keypad cycles through the line's turns and hand-overs.
// Goal: each at most 1.2 times its requests times the request layer's own
// time per request, plus 2 ms per keypad cycle; the "goal_ms" counter is that
// bound for one iteration, from bare reads timed on the same link. And less
// than 5 % of a core while a loop and the keypad wait on a drive answering
// 50 ms late: "cpu_percent" is the process (the emulator's thread included),
// "gui_cpu_percent" the program's own thread.

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "operation/KeypadCycle.h"
#include "operation/OperationState.h"
#include "operation/StatusBlock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr int kStatusPassReads = 18;
constexpr int kKeypadCycleReads = 7;
constexpr int kPassesPerLoop = 10;
constexpr double kCycleAllowanceMs = 2.0;

// The keypad's own cycle with no request pending and the set-point shown:
// the status word, maximum frequency, set-point scaling, system units,
// sequence and reference sources and one hand probe (no monitor line is chosen).
class BenchPanel : public pemtra::KeypadPanel {
public:
    pemtra::KeypadDisplaySelection ChosenDisplay() const override { return selection; }
    void ChooseDisplay(pemtra::KeypadDisplaySelection chosen) override { selection = chosen; }
    int MonitorPosition(int) const override { return 1; }
    QString SetpointText() const override { return QStringLiteral("0"); }
    QString HandReferenceText() const override { return QStringLiteral("0.00"); }
    void ShowSetpoint(const QString &) override {}
    void ShowHandReference(const QString &, int) override {}
    void ShowKeypadDisplay(const pemtra::KeypadDisplayModel &) override {}

    pemtra::KeypadDisplaySelection selection{};
};

void KeypadCycleReads()
{
    static BenchPanel panel;
    static pemtra::KeypadDisplayModel model;
    pemtra::KeypadState.SetpointShown = true;
    pemtra::KeypadState.MonitorCount = 0;
    pemtra::RunKeypadCycle(panel, model);
}

// The keypad as the line sees it: its timer and its cycle.
class BenchKeypad : public pemtra::KeypadLine {
public:
    BenchKeypad()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(2);
        QObject::connect(&timer, &QTimer::timeout, [] { pemtra::KeypadTimerTick(); });
        pemtra::RegisterKeypadLine(this);
    }
    ~BenchKeypad() override
    {
        Close();
        pemtra::RegisterKeypadLine(nullptr);
    }
    BenchKeypad(const BenchKeypad &) = delete;
    BenchKeypad &operator=(const BenchKeypad &) = delete;

    void Open()
    {
        pemtra::PollingState.KeypadActive = true;
        timer.start();
    }
    void Close()
    {
        pemtra::PollingState.KeypadActive = false;
        pemtra::PollingState.Token = 1;
        timer.stop();
    }

    void RunKeypadCycle() override
    {
        timer.stop();
        KeypadCycleReads();
        ++cycles;
    }
    void SetKeypadTimer(bool on) override
    {
        if (on)
            timer.start();
        else
            timer.stop();
    }
    void CloseKeypad() override { Close(); }
    void ShowKeypadOver(QObject *) override { Open(); }

    QTimer timer;
    int64_t cycles = 0;
};

// The status window's loop: a status block per pass, until `passes` passes
// or the stop flag.
class BenchStatusLoop : public pemtra::PollingLoopClient {
public:
    bool &LoopFlag() override { return pemtra::PollingState.StatusPolling; }
    bool &KeypadRequested() override { return pemtra::StatusWindowState.KeypadRequested; }
    bool StopRequested() const override { return pemtra::StatusWindowState.StopRequested; }
    bool BeginLoop() override
    {
        pemtra::StatusWindowState.StopRequested = false;
        passesLeft = passes;
        return true;
    }
    bool RunPass() override
    {
        ok = pemtra::ReadStatusBlock() && ok;
        ++passesRun;
        if (passes > 0 && --passesLeft == 0) Stop();
        return true;
    }
    void EndLoop() override {}
    QObject *KeypadOwner() override { return &window; }

    // The window's Stop, leaving the keypad open.
    static void Stop()
    {
        pemtra::StatusWindowState.StopRequested = true;
        pemtra::PollingState.StatusPolling = false;
    }

    QObject window;
    int passes = kPassesPerLoop;
    int passesLeft = 0;
    int64_t passesRun = 0;
    bool ok = true;
};

// Fresh line records and every register of the status block in the emulator.
void ResetLine()
{
    pemtra::PollingState = {};
    pemtra::StatusWindowState = {};
    pemtra::StatusRegisterBlock = {};
    for (uint16_t reg : {32, 65, 1538, 1537, 38, 37, 49, 1824, 1825, 43, 45, 1830, 1831, 128, 144, 145, 146, 147,
                         771, 385, 384, 1024})
        Emulator().SetRegister(reg, 0);
    Emulator().SetFaults({});
}

// The request layer's own time per request on the open link.
double BareRequestMs()
{
    constexpr int reads = 100;
    uint16_t value = 0;
    // A port just opened answers its first requests more slowly.
    for (int i = 0; i < 10; ++i) pemtra::ReadDriveStatus(value);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < reads; ++i) pemtra::ReadDriveStatus(value);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6 / reads;
}

// Fresh line records, the link open on `medium` and the bare time per request on it.
bool OpenLine(benchmark::State &state, BenchMedium medium, double &bareMs)
{
    ResetLine();
    if (!pemtra::bench::OpenEmulatorLink(state, medium)) return false;
    bareMs = BareRequestMs();
    return true;
}

// Items are requests; "goal_ms" is the bound of one iteration.
void CloseLine(benchmark::State &state, double bareMs, double requestsPerIteration, double cyclesPerIteration)
{
    const auto iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(static_cast<int64_t>(requestsPerIteration * iterations));
    state.counters["bare_request_ms"] = bareMs;
    state.counters["goal_ms"] = 1.2 * requestsPerIteration * bareMs + kCycleAllowanceMs * cyclesPerIteration;
    pemtra::bench::CloseEmulatorLink();
}

void StatusPasses(benchmark::State &state, BenchMedium medium)
{
    double bare = 0;
    if (!OpenLine(state, medium, bare)) return;
    for (auto _ : state) {
        if (!pemtra::ReadStatusBlock()) {
            state.SkipWithError("a status read failed");
            break;
        }
    }
    CloseLine(state, bare, kStatusPassReads, 0);
}

void KeypadCycles(benchmark::State &state, BenchMedium medium)
{
    double bare = 0;
    if (!OpenLine(state, medium, bare)) return;
    BenchKeypad keypad;
    keypad.Open();
    for (auto _ : state) {
        const int64_t before = keypad.cycles;
        while (keypad.cycles == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    keypad.Close();
    CloseLine(state, bare, kKeypadCycleReads, 1);
}

void PassesWithCycles(benchmark::State &state, BenchMedium medium)
{
    double bare = 0;
    if (!OpenLine(state, medium, bare)) return;
    BenchKeypad keypad;
    BenchStatusLoop loop;
    int64_t requests = 0;
    int64_t cycles = 0;
    for (auto _ : state) {
        keypad.Open();
        const int64_t cyclesBefore = keypad.cycles;
        if (pemtra::StartPollingLoop(loop) != pemtra::PollingStart::Ran || !loop.ok) {
            state.SkipWithError("the loop did not run its passes");
            break;
        }
        keypad.Close();
        cycles += keypad.cycles - cyclesBefore;
        requests += kPassesPerLoop * kStatusPassReads + (keypad.cycles - cyclesBefore) * kKeypadCycleReads;
    }
    const auto iterations = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
    state.counters["cycles"] = static_cast<double>(cycles) / iterations;
    CloseLine(state, bare, static_cast<double>(requests) / iterations, static_cast<double>(cycles) / iterations);
}

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// A second of a loop and the keypad sharing a drive that answers 50 ms late.
void LateDriveCpu(benchmark::State &state, BenchMedium medium)
{
    ResetLine();
    if (!pemtra::bench::OpenEmulatorLink(state, medium)) return;
    pemtra::test::EmulatorFaults late;
    late.lateByMs = 50;
    Emulator().SetFaults(late);
    BenchKeypad keypad;
    BenchStatusLoop loop;
    loop.passes = 0;  // until Stop
    double wall = 0;
    double process = 0;
    double thread = 0;
    for (auto _ : state) {
        keypad.Open();
        QTimer::singleShot(1000, [] { BenchStatusLoop::Stop(); });
        QElapsedTimer clock;
        clock.start();
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        pemtra::StartPollingLoop(loop);
        process += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        thread += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        wall += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        keypad.Close();
    }
    Emulator().SetFaults({});
    state.counters["cpu_percent"] = 100.0 * process / wall;
    state.counters["gui_cpu_percent"] = 100.0 * thread / wall;
    state.counters["passes"] = static_cast<double>(loop.passesRun);
    state.counters["cycles"] = static_cast<double>(keypad.cycles);
    pemtra::bench::CloseEmulatorLink();
}

void BM_StatusPassTcp(benchmark::State &state) { StatusPasses(state, BenchMedium::Tcp); }
void BM_StatusPassRtu(benchmark::State &state) { StatusPasses(state, BenchMedium::Rtu); }
void BM_KeypadCycleTcp(benchmark::State &state) { KeypadCycles(state, BenchMedium::Tcp); }
void BM_KeypadCycleRtu(benchmark::State &state) { KeypadCycles(state, BenchMedium::Rtu); }
void BM_PassesWithCyclesTcp(benchmark::State &state) { PassesWithCycles(state, BenchMedium::Tcp); }
void BM_PassesWithCyclesRtu(benchmark::State &state) { PassesWithCycles(state, BenchMedium::Rtu); }
void BM_LateDriveCpuTcp(benchmark::State &state) { LateDriveCpu(state, BenchMedium::Tcp); }
void BM_LateDriveCpuRtu(benchmark::State &state) { LateDriveCpu(state, BenchMedium::Rtu); }

BENCHMARK(BM_StatusPassTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StatusPassRtu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeypadCycleTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeypadCycleRtu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassesWithCyclesTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassesWithCyclesRtu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LateDriveCpuTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_LateDriveCpuRtu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
