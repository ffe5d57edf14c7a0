#pragma once
// Building the drive tables once at start-up and rebuilding them in place for
// every drive selection, and the copies between active and staged values.

namespace pemtra {

// Module start-up: the drive model's start values, then every drive table.
// The program sets the other records first (InitGlobals).
void BuildDriveTablesAtStartup();

// Rebuilds every table for DriveSelection: ratings, parameters, monitor
// signals, option lists, then the software definition file where the selected
// version is not built in. False when that file could not be applied.
bool RebuildDriveTables();

void CopyActiveToStaged();
void CopyStagedToActive();

} // namespace pemtra
