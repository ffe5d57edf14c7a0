// Building the largest group editor (letter P, nine tabs) on the offscreen
// platform, as every group command does before the window shows. Goal: well
// under 50 ms.
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/windows/GroupEditorWindow.h"
#include "platform/MessageLayer.h"

#include <QApplication>
#include <QTabWidget>
#include <benchmark/benchmark.h>

static void BM_FillPumpGroupEditor(benchmark::State &state)
{
    pemtra::BuildDriveTablesAtStartup();
    const int32_t index = pemtra::FindParameterIndex(QStringLiteral("P1-01"));
    pemtra::TGroupPRM window(pemtra::EditorLayout::Group);
    for (auto _ : state) window.FillControls(index, false);
    state.counters["tabs"] = window.ParameterTabs->count();
}
BENCHMARK(BM_FillPumpGroupEditor)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No box may wait for an answer while the benchmark runs.
    pemtra::platform::setMessagePresenter({});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
