#pragma once
// The parts of the main window's first showing that are not about its
// controls: the settings it reads and writes, the table rebuild and the
// start-up update check.

#include <QString>

namespace pemtra {

class TReg;

inline constexpr char ProgramVersionText[] = "2.9.1.0";
inline constexpr char SetupPath[] = "SOFTWARE\\Tolvane\\Pemtra\\SETUP";
// Where the update host is configured; without it no update check contacts anything.
inline constexpr char UpdateServerSubKey[] = "AutomaticUpdate\\UpdateServer";
inline constexpr char UpdateControlFilePath[] = "/update/XQV/TPEMTRA/TPEMTRA.INF";

// The start-up update check: configures the update dialog and asks it, only
// when an update host is configured. True when an update was found.
bool RunStartupUpdateCheck(TReg &reg);

// The first-start flag, the last search text, the install path and version,
// the file history and the options the start-up needs; then the standard
// software when only that is allowed.
void ReadStartupSettings(TReg &reg);

// A fresh parameter set for the selection the stored options may have changed.
void RebuildTablesAtStart();

// After the first start on an account, the next start is no longer one.
void EndFirstStart(TReg &reg);

} // namespace pemtra
