#pragma once
// The heartbeat: one exchange with the drive every 2500 ms while the link is
// idle, so a lost drive shows in LinkState.FailedCount (and the main window
// closes the link when it mounts) and a Modbus/TCP option card sees traffic.
// The main window's HeartbeatTimer calls it; that tick stops its own timer
// while it runs, which keeps a second exchange from starting meanwhile.

#include <cstdint>

namespace pemtra {

// True when a heartbeat exchange may run now: the program runs, the link is
// online, and no request, transfer (or scan), keypad or polling loop uses the line.
bool HeartbeatMayRun();

// One heartbeat exchange with `station` (the caller passes
// CommSettings.NodeAddress); false, with nothing sent, when HeartbeatMayRun()
// is false or no medium is selected. Serial link: reads the identity register
// once; a failure counts twice in FailedCount, a success clears it, and the
// drive's software number confirms a device that was not known as the drive
// (writes are allowed from then on). Modbus/TCP:
// reads ControlRegisters.OperationRegister once and writes the value back,
// counting a failed write-back twice; a device not yet known as the drive
// gets the read only. An answer on either medium clears
// LinkState.NoDriveAnswer: a drive plugged in after the opening is seen.
bool PollDriveHeartbeat(uint8_t station);

} // namespace pemtra
