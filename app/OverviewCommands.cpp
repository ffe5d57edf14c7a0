/*
 * Fills one shared overview window in different modes and shows it modally, or prints it unseen.
 * The mode and any search text go into ParameterViewState first, then the caption is set and the
 * rows are filled, and only then is the window shown or printed.
 */
#include "app/OverviewCommands.h"

#include "app/CommandGuard.h"

#include <QApplication>
#include "drive_model/DriveState.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/ParameterOverview.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "param_edit/windows/SearchWindow.h"
#include "platform/DialogResults.h"
#include "platform/ProgramEvents.h"
#include "wizard/windows/WizardResultsWindow.h"

namespace pemtra {

namespace {

// The mode is the caller's (the report reads it) and is set even when the
// guard then refuses the command.
void ShowOverview(int32_t mode, int captionCode, int16_t view, bool evenWhenEmpty)
{
    ParameterViewState.OverviewMode = mode;
    if (IsTransferBusy() || !PRMVIEW1) return;
    PRMVIEW1->Panel2_Comments(captionCode);
    FillParameterOverview(static_cast<int16_t>(DriveSelection.ControlMode), DriveSelection.CapacityCode, QString(),
                          0, 0, view, false);
    // OverviewEmpty is read after the fill, so that it speaks of this view and not of the one
    // before.
    if (evenWhenEmpty || !ParameterViewState.OverviewEmpty) PRMVIEW1->exec();
    EndCommand();
}

} // namespace

void ParameterOverviewClick()
{
    ShowOverview(0, OverviewCaption::ProgramMemory, OverviewView::Program, true);
}

void ModifiedParametersClick()
{
    ShowOverview(5, OverviewCaption::Modified, OverviewView::Modified, false);
}

void SearchForIt()
{
    LogEvent(QStringLiteral("Search for Parameters: ") + DialogResults.SearchText);
    // Stored before the call because ShowOverview hands the fill an empty string, not the search
    // text.
    ParameterViewState.OverviewSearchText = DialogResults.SearchText;
    ShowOverview(9, OverviewCaption::SearchResults, OverviewView::Search, false);
}

void searchClick()
{
    if (!SearchIt) return;
    SearchIt->exec();
    if (DialogResults.SearchRequested) SearchForIt();
}

void PrintAllParameters()
{
    if (!PRMVIEW1) return;
    // Set after the window test here, so a refused print leaves the mode alone; a print that runs
    // leaves it at 0.
    ParameterViewState.OverviewMode = 0;
    PRMVIEW1->Panel2_Comments(OverviewCaption::ProgramMemory);
    FillParameterOverview(static_cast<int16_t>(DriveSelection.ControlMode), DriveSelection.CapacityCode, QString(), 0,
                          0, OverviewView::Program, false);
    PRMVIEW1->PrintClick();
}

void ShowResultsWindow()
{
    TWizardView results(QApplication::activeWindow());
    results.exec();
}

void RegisterResultsPrinter(bool overviewExists)
{
    struct OverviewReportPrinter final : ParameterReportPrinter {
        void PrintAllParameters() override { pemtra::PrintAllParameters(); }
    };
    // Static because the registered pointer is used after this function returns; with false,
    // nullptr takes its place.
    static OverviewReportPrinter printer;
    RegisterParameterReportPrinter(overviewExists ? &printer : nullptr);
}

} // namespace pemtra
