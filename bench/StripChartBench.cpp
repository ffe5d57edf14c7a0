// Time of drawing a full strip chart offscreen into a picture the size of the
// monitor panel's PI chart, with three and with six channels of 50,000 points
// each over the whole axis, and of adding a point to a full chart.
#include "platform/StripChartData.h"
#include "platform/windows/StripChart.h"

#include <QApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

const QSize kPanelChartSize(620, 300);

// A chart of the given channels filled to its bound with a wave per channel,
// every point on the axis.
std::unique_ptr<pemtra::platform::StripChart> FullChart(int channels)
{
    using pemtra::platform::StripChartData;
    auto chart = std::make_unique<pemtra::platform::StripChart>(channels);
    chart->resize(kPanelChartSize);
    chart->setTitle(QStringLiteral("PI Tuner"));
    chart->setXAxisTitle(QStringLiteral("Time Span: 24 hrs"));
    chart->setYAxisTitle(QStringLiteral("%"));
    chart->setYRange(0, 120);
    const double start = pemtra::platform::ChartTimeNow();
    const double step = 1.0 / StripChartData::Capacity;
    chart->setXRange(start, start + 1);
    for (int i = 0; i < StripChartData::Capacity; ++i) {
        const int index = chart->addPoint(start + i * step);
        for (int channel = 0; channel < channels; ++channel)
            chart->setChannelValue(index, channel, 60 + 50 * std::sin(i * 0.001 * (channel + 1)));
    }
    return chart;
}

} // namespace

static void BM_DrawFullStripChart(benchmark::State &state)
{
    const auto chart = FullChart(static_cast<int>(state.range(0)));
    QImage image(kPanelChartSize, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        chart->render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
    state.counters["points"] = state.range(0) * pemtra::platform::StripChartData::Capacity;
}
BENCHMARK(BM_DrawFullStripChart)->Arg(3)->Arg(6)->Unit(benchmark::kMillisecond);

// A point with three channel values on a full chart: the oldest point goes.
static void BM_AddPointToFullStripChart(benchmark::State &state)
{
    const auto chart = FullChart(3);
    double time = chart->xMaximum();
    for (auto _ : state) {
        time += 1e-6;
        const int index = chart->addPoint(time);
        for (int channel = 0; channel < 3; ++channel) chart->setChannelValue(index, channel, 50);
    }
}
BENCHMARK(BM_AddPointToFullStripChart);
