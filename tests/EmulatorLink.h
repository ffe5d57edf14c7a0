#pragma once
// Connects the program's drive link to the drive emulator the way an opened
// link would be: the serial port through the emulator's pseudo-terminal, or
// Modbus/TCP on 127.0.0.1.

#include "comm/CommHooks.h"
#include "tests/DriveEmulator.h"

#include <QString>

namespace pemtra::test {

// Points COM<portNumber> of the serial port layer at `device`.
void MapComPort(int portNumber, const QString &device);

// Starts `emulator` on `medium` and opens the drive link to it, online and
// allowed to write, with no transmission delays so a test runs at the speed
// of the replies. A failure is a test failure (check HasFatalFailure()).
void ConnectDriveLink(DriveEmulator &emulator, LinkMedium medium, int comPort, int responseDelayMs, int watchdogMs);

// Closes both ports of the drive link and puts the watchdog interval back.
void DisconnectDriveLink();

// The records the communication reads and writes back to their start values:
// link state, settings, station table, hooks, error state, status lists and
// the receive buffer.
void ResetCommunicationRecords();

} // namespace pemtra::test
