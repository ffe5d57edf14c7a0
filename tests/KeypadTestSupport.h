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
#include "drive_model/DriveTables.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/ScriptedMessages.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <utility>

namespace pemtra::test {

// The monitor table for control mode 0, and a rated current for its current monitors.
inline void PrepareKeypadMonitors()
{
    DriveRatings.RatedCurrent = 20.0f;
    BuildMonitorTable(BuildNew);
    DriveSelection.ControlMode = 0;
}

// What the keypad's cycles read of the drive.
inline void SetKeypadCycleRegisters(DriveEmulator &emulator)
{
    const std::pair<uint16_t, uint16_t> words[] = {{1, 0},    {16, 0},   {32, 0x0004}, {384, 1},  {640, 25},
                                                   {1024, 0}, {1025, 0}, {1026, 0},    {1027, 0}, {1028, 0},
                                                   {292, 0},  {293, 0},  {2320, 0}};
    for (const auto &[reg, value] : words) emulator.setRegister(reg, value);
}

struct KeypadTestParts {
    // The drive with `words` and what the keypad reads, on `medium`; its
    // requests so far forgotten.
    void ConnectDrive(LinkMedium medium, int comPort, std::initializer_list<std::pair<uint16_t, uint16_t>> words)
    {
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        for (const auto &[reg, value] : words) emulator_->setRegister(reg, value);
        SetKeypadCycleRegisters(*emulator_);
        ConnectDriveLink(*emulator_, medium, comPort, 150, 15);
        if (::testing::Test::HasFatalFailure()) return;
        emulator_->clearRequests();
    }
    void DisconnectDrive()
    {
        keypad_.reset();
        DisconnectDriveLink();
    }

    SettingsSandbox settings_;
    DriveTableSandbox tables_;
    platform::ScriptedMessages messages_;
    QWidget home_;
    std::unique_ptr<DriveEmulator> emulator_;
    std::unique_ptr<TOPERATOR> keypad_;
};

} // namespace pemtra::test
