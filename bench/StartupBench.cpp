// Time of the module start-up (program-wide state and every drive table) and
// of one in-place rebuild for a new drive selection. Goal: well under 50 ms.
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveState.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

static void BM_BuildDriveTablesAtStartup(benchmark::State &state)
{
    for (auto _ : state) pemtra::BuildDriveTablesAtStartup();
}
BENCHMARK(BM_BuildDriveTablesAtStartup)->Unit(benchmark::kMicrosecond);

static void BM_RebuildDriveTables(benchmark::State &state)
{
    pemtra::BuildDriveTablesAtStartup();
    int selection = 0;
    for (auto _ : state) {
        // Alternate between an older and a newer software version and two ratings.
        pemtra::DriveSelection.SoftwareVersionIndex = (selection % 2) ? 4 : 6;
        pemtra::DriveSelection.CapacityCode = (selection % 2) ? 40 : 0;
        ++selection;
        benchmark::DoNotOptimize(pemtra::RebuildDriveTables());
    }
}
BENCHMARK(BM_RebuildDriveTables)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
