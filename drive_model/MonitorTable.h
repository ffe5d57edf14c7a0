#pragma once
// The drive's monitor signals: the live values that meters and traces show.

namespace pemtra {

// Adds the signals of the selected software version with the add routine of
// the drive tables. In build mode 1 the slots this build does not write are
// left in no software version, so signals an older version lacks are never
// offered or polled.
void BuildMonitorTable(int mode);

} // namespace pemtra
