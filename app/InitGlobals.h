#pragma once
// The start values of every program-wide record, set once before any window
// exists and before the drive tables are built.

#include "platform/AppState.h"

namespace pemtra {

void InitGlobals();

// Every library's records, for the program's start (InitGlobals) or for a test.
void ResetProgramRecords(StateReset kind);

} // namespace pemtra
