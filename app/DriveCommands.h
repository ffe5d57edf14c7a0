#pragma once
// The main window's drive commands: going online, reading, writing, comparing
// and initializing the connected drive. Each guarded command returns at once
// while a parameter transfer runs and repaints the main window when it ends.

#include <QString>

namespace pemtra {

// Said whenever a write command ends without sending the parameter set.
inline constexpr char NothingWrittenText[] = "No parameters were written to the Pemtra.";

// Loads the stored communication settings (as the settings window would show
// them) and opens the link; true when the link is then online.
bool OpenLinkWithStoredSettings();

// The settings password before parameters go to the drive, when one is set
// and the option asks for it; true when the command may go on.
bool DrivePasswordAccepted();

// "Communication Setup": the settings window, then with automatic scanning the
// drive connected just now selects the tables.
void SerialSetupClick();
// "Go Online / Offline".
void OLNClick();
// "Read All Parameters from Pemtra".
void ReadParametersClick();
// "Write Parameters to Pemtra": the password, the setting faults, then the
// one drive or the network download by the pump mode.
void WriteParametersClick();
// The same, false as WriteParametersAfterPassword gives it.
bool WriteParametersAskingPassword();
// The same after the settings password was asked for (`passwordAsked`) or
// found not needed by the caller, so one command asks for it only once.
// False when the line turned the write away before it wrote anything (the
// user has been told); true however else it ended.
bool WriteParametersAfterPassword(bool passwordAsked);
// The whole set to the connected drive after the version and model checks.
// A temporary software version for the transfer never outlives the call.
// False as WriteParametersAfterPassword gives it.
bool WriteParametersToDrive();
// "Compare Parameters to Pemtra".
void CompareClick();
// The drive's values against the program's in the differences view.
void CompareWithDrive();
// "Reset / Initialize Pemtra".
void InitializeDriveClick();

} // namespace pemtra
