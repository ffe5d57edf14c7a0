#pragma once
// "Signal Monitoring and PI Tuner" of the main window: the monitor panel,
// modally; offline it can show its demo only.

namespace pemtra {

void MonitorPanelClick();

} // namespace pemtra
