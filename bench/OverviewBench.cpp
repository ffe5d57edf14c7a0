// Time of filling the parameter overview with every parameter of the program
// view, the grid model and the shown window included (offscreen). Goal: under
// 50 ms a fill.
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/ParameterOverview.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "platform/AppState.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

namespace {

pemtra::TPRMVIEW1 *ShownOverview()
{
    static pemtra::TPRMVIEW1 *window = [] {
        pemtra::BuildDriveTablesAtStartup();
        pemtra::RebuildDriveTables();
        // Every parameter of the table, those of the advanced access level included.
        pemtra::AppState.AdvancedAccess = true;
        auto *shown = new pemtra::TPRMVIEW1;
        shown->show();
        return shown;
    }();
    return window;
}

int ParameterRows()
{
    int count = 0;
    for (const pemtra::OverviewGridRow &row : pemtra::OverviewModel().rows()) count += row.Prmnum > 0;
    return count;
}

void FillProgramView()
{
    pemtra::FillParameterOverview(0, 0, QString(), 0, 0, pemtra::OverviewView::Program, false);
    // The grid lays out and paints what the fill gave it.
    QApplication::processEvents();
}

} // namespace

// A fill from a main-window command: the grid is rebuilt, every group closed.
static void BM_FillOverviewRebuilt(benchmark::State &state)
{
    ShownOverview();
    for (auto _ : state) {
        pemtra::OverviewRebuildGrid = true;
        FillProgramView();
    }
    state.counters["parameters"] = ParameterRows();
    state.counters["rows"] = static_cast<double>(pemtra::OverviewReportRows.Rows.size());
    state.counters["table"] = pemtra::ParameterTable.Count;
}
BENCHMARK(BM_FillOverviewRebuilt)->Unit(benchmark::kMillisecond);

// The refresh after an edit with every group open: the rows shown are rewritten.
static void BM_FillOverviewRewrittenAllOpen(benchmark::State &state)
{
    pemtra::TPRMVIEW1 *window = ShownOverview();
    pemtra::OverviewRebuildGrid = true;
    FillProgramView();
    for (int group = 0; group < static_cast<int>(pemtra::OverviewReportRows.Rows.size()); ++group)
        window->SetGroupExpanded(group, true);
    pemtra::OverviewRebuildGrid = false;
    for (auto _ : state) FillProgramView();
    pemtra::OverviewRebuildGrid = true;
    state.counters["parameters"] = ParameterRows();
}
BENCHMARK(BM_FillOverviewRewrittenAllOpen)->Unit(benchmark::kMillisecond);
