// The monitor panel shown offscreen.
// Polling: the panel's loop reads four signals and runs the PI step (seven
// reads a round) against the drive emulator over Modbus/TCP on 127.0.0.1 and
// Modbus RTU on a pseudo-terminal. Goal: at least 90 % of the request layer's
// own rate for the same reads on the same link; "rate_percent" is that share,
// the median over iterations of bare reads timed right before each Start;
// "show_ms_per_read" is the part of a
// read's time spent showing readings on the meters.
// Meters: UpdateMeterSlot for all four slots, then drawing the Monitor page
// and the PI chart holding 3 x 50,000 points. Goal: under 4 ms an iteration.

#include "bench/BenchEmulator.h"
#include "bench/MonitorBenchSupport.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTables.h"
#include "operation/MonitorState.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "platform/StripChartData.h"
#include "platform/windows/StripChart.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <QTabWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr int kRoundsPerStart = 200;
constexpr int kStartReads = 10;  // PID mode and tuning, full scales
const QSize kPanelSize(1280, 900);
const QSize kPiChartSize(900, 600);


// The panel, stopped once slot 1 has been shown `rounds` + 1 times.
class BenchMoni : public pemtra::TMoni {
public:
    void UpdateMeterSlot(int slot) override
    {
        QElapsedTimer clock;
        clock.start();
        pemtra::TMoni::UpdateMeterSlot(slot);
        showNs += clock.nsecsElapsed();
        if (stopAfter > 0 && slot == 1 && ++slotOneShown > stopAfter) STOPBClick();
    }

    int stopAfter = 0;
    int slotOneShown = 0;
    qint64 showNs = 0;
};

void PollingRounds(benchmark::State &state, BenchMedium medium)
{
    pemtra::PollingState = {};
    pemtra::MonitorPanelState = {};
    pemtra::bench::SetMonitorDriveRegisters();
    if (!pemtra::bench::OpenEmulatorLink(state, medium)) return;
    BenchMoni panel;
    panel.resize(kPanelSize);
    panel.show();
    pemtra::bench::ChooseMonitorSignals(panel);
    // What one processing of window messages costs beside the shown panel:
    // the loop does it in every turn and again in every meter update.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    QElapsedTimer eventsClock;
    eventsClock.start();
    constexpr int kEventRounds = 2000;
    for (int i = 0; i < kEventRounds; ++i) QCoreApplication::processEvents();
    const double processEventsUs = static_cast<double>(eventsClock.nsecsElapsed()) / 1e3 / kEventRounds;
    // The bare reads are timed beside the shown panel right before each
    // Start, so both see the same load of the machine; the share is the
    // median of the iterations'.
    const double readsPerStart = kStartReads + kRoundsPerStart * pemtra::bench::kMonitorRoundReads + 1;
    pemtra::bench::ReadRateShares rates(readsPerStart);
    for (auto _ : state) {
        const double bareMs = pemtra::bench::BareMonitorRoundReadMs(kRoundsPerStart);
        panel.slotOneShown = 0;
        panel.stopAfter = kRoundsPerStart;
        QElapsedTimer clock;
        clock.start();
        panel.StartBClick();
        const double startMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        if (panel.slotOneShown <= kRoundsPerStart) {
            state.SkipWithError("the loop did not run its rounds");
            break;
        }
        rates.Add(bareMs, startMs);
    }
    panel.stopAfter = 0;
    panel.close();
    const auto iterations = static_cast<double>(std::max<size_t>(rates.Runs(), 1));
    state.counters["show_ms_per_read"] = static_cast<double>(panel.showNs) / 1e6 / iterations / readsPerStart;
    state.counters["process_events_us"] = processEventsUs;
    rates.Report(state);
    pemtra::bench::CloseEmulatorLink();
}

void BM_MonitorPollingTcp(benchmark::State &state) { PollingRounds(state, BenchMedium::Tcp); }
void BM_MonitorPollingRtu(benchmark::State &state) { PollingRounds(state, BenchMedium::Rtu); }

// Four slots shown and the Monitor page and the full PI chart drawn.
void BM_MeterSlotsAndPages(benchmark::State &state)
{
    pemtra::PollingState = {};
    pemtra::LinkState.Online = false;
    pemtra::TMoni panel;
    panel.resize(kPanelSize);
    // Laid out as shown, drawn only by the benchmark.
    panel.ensurePolished();
    panel.layout()->activate();
    pemtra::platform::StripChart *chart = panel.PIDCHART;
    const double start = pemtra::platform::ChartTimeNow();
    const int capacity = pemtra::platform::StripChartData::Capacity;
    chart->setXRange(start, start + 1);
    for (int i = 0; i < capacity; ++i) {
        const int index = chart->addPoint(start + static_cast<double>(i) / capacity);
        for (int channel = 0; channel < 3; ++channel)
            chart->setChannelValue(index, channel, 60 + 50 * std::sin(i * 0.001 * (channel + 1)));
    }
    QWidget *page = panel.MonitorSelection->widget(0);
    QImage pageImage(page->size(), QImage::Format_ARGB32_Premultiplied);
    // The PI page is not the current one, so its chart gets the size it has there.
    chart->setFixedSize(kPiChartSize);
    QImage chartImage(kPiChartSize, QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        for (int slot = 1; slot <= 4; ++slot) {
            const double value = 20 + (step++ % 40);
            pemtra::MonitorReading = {QString::number(value, 'f', 1), value, 1, 0.0, 60.0};
            panel.UpdateMeterSlot(slot);
        }
        page->render(&pageImage);
        chart->render(&chartImage);
        benchmark::DoNotOptimize(pageImage.constBits());
        benchmark::DoNotOptimize(chartImage.constBits());
    }
    state.counters["chart_points"] = chart->data().pointCount() * 3.0;
    state.counters["page_width"] = page->width();
    state.counters["chart_width"] = chart->width();
    panel.close();
}

BENCHMARK(BM_MonitorPollingTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_MonitorPollingRtu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_MeterSlotsAndPages)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pemtra::bench::RunDriveBenchmarksInApplication(argc, argv);
}
