/*
 * Defines the monitor panel's shared records and resets them by assigning a default-constructed
 * value to each, whatever reset kind is passed.
 */
#include "operation/MonitorState.h"

namespace pemtra {

MeterSettingsRecord MeterSettings;
ScaleSettingsRecord ScaleSettings;
MonitorReadingRecord MonitorReading;
MonitorPanelStateRecord MonitorPanelState;
MonitorSignalMapRecord MonitorSignalMap;

void ResetMonitorState(StateReset)
{
    MeterSettings = {};
    ScaleSettings = {};
    MonitorReading = {};
    MonitorPanelState = {};
    MonitorSignalMap = {};
}

} // namespace pemtra
