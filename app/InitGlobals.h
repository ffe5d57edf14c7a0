#pragma once
// The start values of every program-wide record, set once before any window
// exists and before the drive tables are built.

namespace pemtra {

void InitGlobals();

} // namespace pemtra
