#pragma once
// The parameter overview: one pass over ParameterTable fills the overview's
// grid model and OverviewReportRows alike, so the report prints exactly what
// the window shows. Views: 0 program values, 1 staged (drive) values, 4 the
// differences between both, 5 the values changed from their defaults, 9 the
// rows matching OverviewSearchText.
//
// Boxes go through the message layer; what only the window can do (its
// caption, showing itself) it offers through OverviewWindowHost.

#include "param_edit/ParameterOverviewModel.h"

#include <QString>
#include <cstdint>

namespace pemtra {

// The views of a fill.
namespace OverviewView {
enum : int16_t { Program = 0, Drive = 1, Differences = 4, Modified = 5, Search = 9 };
} // namespace OverviewView

// The caption codes of the overview window.
namespace OverviewCaption {
enum : int { ProgramMemory = 1, DriveMemory = 2, Differences = 3, Modified = 4, SearchResults = 9 };
} // namespace OverviewCaption

// What a fill asks of the overview window.
class OverviewWindowHost {
public:
    virtual ~OverviewWindowHost() = default;
    // Sets the window's caption by its code (Panel2_Comments).
    virtual void ShowCaptionCode(int code) = 0;
    // Shows the window modally (the differences view with show-modal).
    virtual void ShowOverviewModally() = 0;
};

// The window in force; nullptr takes it away.
void RegisterOverviewWindow(OverviewWindowHost *host);

// Fills the grid model and OverviewReportRows for `view` from `column` of
// ParameterTable. `text` has no effect; the drive's software number and
// capacity code are read by the differences view only, and show-modal too.
// OverviewEmpty tells the caller whether there is anything to show.
void FillParameterOverview(int16_t column, int32_t capacityCode, const QString &text,
                           int32_t driveSoftwareNumber, int32_t driveCapacityCode, int16_t view, bool showModal);

// True when every "+"-separated term of `searchText` (at most ten count)
// occurs in `rowText`, letter case aside; an empty term needs a row text that
// is not empty, an empty search text matches every row.
bool MatchesSearchText(const QString &searchText, const QString &rowText);

// After an editor opened from the overview stored changed values: fills again
// with the last arguments. The differences and modified views are rebuilt
// (rows come and go with the edit); the others rewrite the rows shown.
void RefreshOverviewAfterEdit();

} // namespace pemtra
