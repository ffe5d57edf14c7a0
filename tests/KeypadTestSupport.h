#pragma once
// What a keypad window test is made of: settings and drive tables of its own,
// boxes answered by script, the window the keypad belongs to, the keypad and
// the drive; and the monitor table its lists are filled from.

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/MonitorTable.h"
#include "operation/windows/KeypadWindow.h"
#include "platform/MessageLayer.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/SettingsSandbox.h"

#include <QWidget>
#include <memory>

namespace pemtra::test {

// The monitor table for control mode 0, and a rated current for its current monitors.
inline void PrepareKeypadMonitors()
{
    DriveRatings.RatedCurrent = 20.0f;
    BuildMonitorTable(BuildNew);
    DriveSelection.ControlMode = 0;
}

struct KeypadTestParts {
    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    platform::ScriptedMessages messages_;
    QWidget home_;
    std::unique_ptr<DriveEmulator> emulator_;
    std::unique_ptr<TOPERATOR> keypad_;
};

} // namespace pemtra::test
