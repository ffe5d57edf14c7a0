// Time of the module start-up: program-wide state and every drive table.
#include "drive_model/DriveTableBuild.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

static void BM_BuildDriveTablesAtStartup(benchmark::State &state)
{
    for (auto _ : state) pemtra::BuildDriveTablesAtStartup();
}
BENCHMARK(BM_BuildDriveTablesAtStartup)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
