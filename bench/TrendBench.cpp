// The trend window shown offscreen.
// Redraw: the chart at 1600 x 900 holding 6 x 50,000 rows, all of them in
// view. Goal: under 8 ms a frame.
// Sampling: the window's loop reads six signals, one a pass, against the
// drive emulator over Modbus/TCP on 127.0.0.1 and Modbus RTU on a
// pseudo-terminal, with the shown chart holding about 50,000 rows. Goal: at
// least 95 % of the rate of a bare ReadDriveRegisterQuiet loop over the same
// registers on the same link; "rate_percent" is that share, the median over
// iterations of bare reads timed right before each Start.

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTables.h"
#include "platform/StripChartData.h"
#include "platform/windows/StripChart.h"
#include "trend/TrendState.h"
#include "trend/windows/TrendRecorderWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QLayout>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr int kRows = 50000;
constexpr int kPrefilledRows = 45000;
constexpr int kRowsPerStart = 300;
constexpr int kStartReads = 6;
const QSize kChartSize(1600, 900);
const QSize kWindowSize(1600, 1100);

// Fills the chart with `rows` rows of six waves over its whole axis.
void FillChart(pemtra::platform::StripChart &chart, int rows)
{
    chart.clear();
    const double start = pemtra::platform::ChartTimeNow() - 1;
    chart.setXRange(start, start + 1);
    for (int i = 0; i < rows; ++i) {
        const int index = chart.addPoint(start + static_cast<double>(i) / kRows);
        for (int channel = 0; channel < 6; ++channel)
            chart.setChannelValue(index, channel, 60 + 50 * std::sin(i * 0.001 * (channel + 1)));
    }
}

void BM_TrendRedrawFullChart(benchmark::State &state)
{
    const int width = static_cast<int>(state.range(0));
    pemtra::PollingState = {};
    pemtra::TTrender window;
    window.show();
    pemtra::platform::StripChart &chart = *window.OSC1;
    chart.setFixedSize(kChartSize);
    FillChart(chart, kRows);
    for (int channel = 0; channel < 6; ++channel) chart.setChannelWidth(channel, width);
    QImage image(kChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["rows"] = chart.data().pointCount();
    state.counters["trace_width"] = chart.channelWidth(0);
    window.close();
}

// The window whose chart keeps its rows across Start's clearing, so every
// row of the run is drawn into a chart of about 50,000 rows; it stops after
// `stopAfter` rows.
class BenchTrender : public pemtra::TTrender {
public:
    void ClearChart() override {}
    int AddChartRow() override
    {
        if (stopAfter > 0 && ++rows > stopAfter) StopBClick();
        return pemtra::TTrender::AddChartRow();
    }
    int stopAfter = 0;
    int rows = 0;
};

std::vector<uint16_t> g_registers;

void SetDriveRegisters()
{
    const std::pair<uint16_t, uint16_t> words[] = {{0x0303, 600}, {0x0602, 11000}, {0x0601, 1}, {0x0304, 4600},
                                                   {0x0508, 33},  {0x05D0, 1234},  {0x0181, 0}};
    for (const auto &[reg, value] : words) Emulator().SetRegister(reg, value);
    for (uint16_t reg : g_registers) Emulator().SetRegister(reg, static_cast<uint16_t>(100 + reg % 50));
}

// Channels 1 to 6 on the first six signals after "No Signal Selected".
void ChooseSignals(BenchTrender &window)
{
    g_registers.clear();
    for (int k = 1; k <= 6; ++k) {
        window.Signal[static_cast<size_t>(k)]->setCurrentIndex(k);
        pemtra::TrendSignalSelection[static_cast<size_t>(k)] = k + 1;
        const int position = pemtra::TrendSignalMap.Positions[static_cast<size_t>(k + 1)];
        g_registers.push_back(pemtra::MonitorTable[position].Register);
    }
}

// The request layer's own time per read of the six signals' registers.
double BareReadMs(int rows)
{
    uint16_t value = 0;
    const auto station = static_cast<uint8_t>(pemtra::CommSettings.NodeAddress);
    for (uint16_t reg : g_registers) pemtra::ReadDriveRegisterQuiet(station, reg, value);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rows; ++i)
        for (uint16_t reg : g_registers) pemtra::ReadDriveRegisterQuiet(station, reg, value);
    return static_cast<double>(clock.nsecsElapsed()) / 1e6 / (rows * static_cast<double>(g_registers.size()));
}

void SamplingRows(benchmark::State &state, BenchMedium medium)
{
    pemtra::PollingState = {};
    if (!pemtra::bench::OpenEmulatorLink(state, medium)) return;
    // A window of its own builds its lists again.
    pemtra::TrendListsVersion = 9999;
    BenchTrender window;
    window.resize(kWindowSize);
    window.show();
    ChooseSignals(window);
    SetDriveRegisters();
    FillChart(*window.OSC1, kPrefilledRows);
    pemtra::bench::ReadRateShares rates(kStartReads + kRowsPerStart * 6.0);
    for (auto _ : state) {
        const double bareMs = BareReadMs(kRowsPerStart);
        window.rows = 0;
        window.stopAfter = kRowsPerStart;
        QElapsedTimer clock;
        clock.start();
        window.StartBClick();
        if (window.rows <= kRowsPerStart) {
            state.SkipWithError("the loop did not run its rows");
            break;
        }
        rates.Add(bareMs, static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    window.stopAfter = 0;
    state.counters["chart_rows"] = window.OSC1->data().pointCount();
    window.close();
    rates.Report(state);
    pemtra::bench::CloseEmulatorLink();
}

void BM_TrendSamplingTcp(benchmark::State &state) { SamplingRows(state, BenchMedium::Tcp); }
void BM_TrendSamplingRtu(benchmark::State &state) { SamplingRows(state, BenchMedium::Rtu); }

BENCHMARK(BM_TrendRedrawFullChart)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TrendSamplingTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);
BENCHMARK(BM_TrendSamplingRtu)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(9);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return pemtra::bench::RunDriveBenchmarksInApplication(argc, argv);
}
