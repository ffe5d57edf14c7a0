// The shown monitor panel against a drive that answers at a real line's pace,
// and what one frame of its meters costs.
// Paced polling: the emulator answers every request 12 ms late (about a
// 19,200 Bd line) or 23 ms late (about 9,600 Bd), over Modbus/TCP on
// 127.0.0.1 and Modbus RTU on a pseudo-terminal. The panel shows its Monitor
// page with four angular gauges, polls four signals and the PI step, and
// every reading moves its meters. Goal: at least 97 % of the rate of bare
// reads of the same registers at the same pace; "rate_percent" is that
// share, the median over iterations of bare reads timed right before each
// Start and of the loop's reads as the drive counts them, from the first
// showing of slot 1 to its last ("rate_percent_low" the lowest share).
// "paint_ms" and "show_ms" are the time of that run spent painting and
// putting readings on the meters. About two minutes; only on demand
// (--benchmark_filter=Paced).
// Meter frame: the four meters of one kind take a new reading each and the
// shown panel paints them, as the loop pays for it after its reads. Goal: at
// most 2 ms a frame; "paints_per_frame" counts the widgets painted.

#include "bench/BenchEmulator.h"
#include "bench/MonitorBenchSupport.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "operation/MonitorState.h"
#include "operation/windows/MonitorPanelWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr int kRoundsPerStart = 20;
// The panel as it stands on a laptop screen.
const QSize kPanelSize(1366, 740);


// The panel, stopped once slot 1 has been shown `stopAfter` + 1 times; the
// loop's own pace is timed from slot 1's first showing to its last, with the
// drive's count of requests taken outside that time. A drive's signals move
// between readings: with `moving`, each reading comes a little off the last,
// so every reading moves its meters.
class BenchMoni : public pemtra::TMoni {
public:
    void UpdateMeterSlot(int slot) override
    {
        if (moving && !pemtra::MonitorReading.Text.isEmpty()) {
            pemtra::MonitorReadingRecord &r = pemtra::MonitorReading;
            r.Value += (r.Maximum - r.Minimum) / 50 * (++readings % 11);
        }
        QElapsedTimer clock;
        clock.start();
        pemtra::TMoni::UpdateMeterSlot(slot);
        if (runClock.isValid()) {
            showNs += clock.nsecsElapsed();
            paintNs += pendingPaintNs;
        }
        pendingPaintNs = 0;
        if (stopAfter <= 0 || slot != 1) return;
        ++slotOneShown;
        if (slotOneShown == 1) {
            requestsAtFirst = Emulator().Requests().size();
            runClock.start();
        } else if (slotOneShown > stopAfter) {
            runNs = runClock.nsecsElapsed();
            runClock.invalidate();
            requestsAtLast = Emulator().Requests().size();
            STOPBClick();
        }
    }

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest) return pemtra::TMoni::event(event);
        QElapsedTimer clock;
        clock.start();
        const bool handled = pemtra::TMoni::event(event);
        pendingPaintNs += clock.nsecsElapsed();
        return handled;
    }

    bool moving = false;
    int readings = 0;
    int stopAfter = 0;
    int slotOneShown = 0;
    QElapsedTimer runClock;
    qint64 runNs = 0;
    size_t requestsAtFirst = 0;
    size_t requestsAtLast = 0;
    qint64 showNs = 0;
    qint64 paintNs = 0;
    qint64 pendingPaintNs = 0;
};

// Counts the widgets painted while it lives.
class PaintCount : public QObject {
public:
    PaintCount() { qApp->installEventFilter(this); }
    ~PaintCount() override { qApp->removeEventFilter(this); }
    PaintCount(const PaintCount &) = delete;
    PaintCount &operator=(const PaintCount &) = delete;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }

    int64_t paints = 0;
};

// Every slot on the meter of `kind`, as the meter selection leaves it.
void ShowMeterKind(pemtra::TMoni &panel, int kind)
{
    pemtra::MonitorPanelState.ShowMeterDialog = false;
    for (int slot = 1; slot <= 4; ++slot) {
        pemtra::MeterSettings.MeterKind[static_cast<size_t>(slot)] = kind;
        panel.MonitorSetup(slot);
    }
    pemtra::MonitorPanelState.ShowMeterDialog = true;
}

void PacedPolling(benchmark::State &state, BenchMedium medium)
{
    const int paceMs = static_cast<int>(state.range(0));
    pemtra::PollingState = {};
    pemtra::MonitorPanelState = {};
    pemtra::bench::SetMonitorDriveRegisters();
    if (!pemtra::bench::OpenEmulatorLink(state, medium)) return;
    BenchMoni panel;
    panel.moving = true;
    panel.show();
    panel.resize(kPanelSize);
    pemtra::bench::ChooseMonitorSignals(panel);
    ShowMeterKind(panel, pemtra::MeterAngularGauge);
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    pemtra::test::EmulatorFaults paced;
    paced.lateByMs = paceMs;
    Emulator().SetFaults(paced);
    PaintCount paints;
    pemtra::bench::ReadRateShares rates;
    for (auto _ : state) {
        const double bareMs = pemtra::bench::BareMonitorRoundReadMs(kRoundsPerStart);
        panel.slotOneShown = 0;
        panel.stopAfter = kRoundsPerStart;
        panel.StartBClick();
        const auto reads = static_cast<double>(panel.requestsAtLast) - static_cast<double>(panel.requestsAtFirst);
        if (panel.slotOneShown <= kRoundsPerStart || reads < 1) {
            state.SkipWithError("the loop did not run its rounds");
            break;
        }
        rates.Add(bareMs, static_cast<double>(panel.runNs) / 1e6, reads);
    }
    panel.stopAfter = 0;
    Emulator().SetFaults({});
    panel.close();
    if (rates.Runs() > 0) {
        const auto runs = static_cast<double>(rates.Runs());
        rates.Report(state);
        state.counters["pace_ms"] = paceMs;
        state.counters["paints"] = static_cast<double>(paints.paints) / runs;
        state.counters["paint_ms"] = static_cast<double>(panel.paintNs) / 1e6 / runs;
        state.counters["show_ms"] = static_cast<double>(panel.showNs) / 1e6 / runs;
    }
    pemtra::bench::CloseEmulatorLink();
}

void BM_MonitorPacedTcp(benchmark::State &state) { PacedPolling(state, BenchMedium::Tcp); }
void BM_MonitorPacedRtu(benchmark::State &state) { PacedPolling(state, BenchMedium::Rtu); }

void BM_MonitorMeterFrame(benchmark::State &state)
{
    const int kind = static_cast<int>(state.range(0));
    const char *const kindNames[] = {"angular", "linear", "sliding", "digits", "trend", "tank"};
    state.SetLabel(kindNames[kind]);
    pemtra::PollingState = {};
    pemtra::MonitorPanelState = {};
    pemtra::LinkState.Online = true;
    BenchMoni panel;
    panel.show();
    panel.resize(kPanelSize);
    pemtra::bench::ChooseMonitorSignals(panel);
    ShowMeterKind(panel, kind);
    // The loop's state while readings come in.
    pemtra::PollingState.MonitorPolling = true;
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    PaintCount paints;
    int step = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        for (int slot = 1; slot <= 4; ++slot) {
            const double value = 20.5 + (step++ % 37);
            pemtra::MonitorReading = {QString::number(value, 'f', 1), value, 1, 0.0, 60.0};
            panel.UpdateMeterSlot(slot);
        }
        QCoreApplication::processEvents();
        ++frames;
    }
    state.counters["paints_per_frame"] =
        static_cast<double>(paints.paints) / static_cast<double>(std::max<int64_t>(frames, 1));
    pemtra::PollingState.MonitorPolling = false;
    pemtra::LinkState.Online = false;
    panel.close();
}

BENCHMARK(BM_MonitorPacedTcp)->Arg(12)->Arg(23)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MonitorPacedRtu)->Arg(12)->Arg(23)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MonitorMeterFrame)
    ->DenseRange(pemtra::MeterAngularGauge, pemtra::MeterTank)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pemtra::bench::RunDriveBenchmarksInApplication(argc, argv);
}
