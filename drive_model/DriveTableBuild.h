#pragma once
// Building the drive tables once at start-up and rebuilding them in place for
// every drive selection.

namespace pemtra {

// Module start-up: the program-wide start values, then every drive table.
void BuildDriveTablesAtStartup();

} // namespace pemtra
