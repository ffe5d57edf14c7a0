#pragma once
// Connects the drive communication to the program: its event-log lines and
// notice box go to the shell's, its own windows show its questions, the
// settings window opens and closes the real link, and the main window's
// start-up and shut-down load, store and close through it. Called once at
// start, before any window exists.

namespace pemtra {

void WireCommunication();

} // namespace pemtra
