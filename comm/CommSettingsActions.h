#pragma once
// What the buttons of the communication settings window do, on the plain
// fields: Accept takes the fields into the settings and stores them, Test
// takes the timing and tries the link. Accepting contacts nothing: an open
// link is closed so it never runs on the old settings, and the next command
// that needs the drive opens it with the new ones. Only Test contacts the
// selected station.

#include "comm/CommSettingsForm.h"

#include <QString>
#include <functional>

namespace pemtra {

// The reply watchdog's interval for a medium button (0 serial, 1 Modbus/TCP)
// and station row: the serial response delay, or the station's response delay.
int WatchdogIntervalFor(int checkedMedium, int stationIndex);
// Sets the main window's WatchdogTimer to it (other media leave it alone).
void ApplyWatchdogInterval(int checkedMedium, int stationIndex);

struct AcceptResult {
    // The serial address was out of range: the serial fields were not taken,
    // and the address field is to show `AddressText` (the address in force).
    bool AddressRejected = false;
    QString AddressText;
    // The link did not open and the user would not go on offline: the window
    // stays open and nothing was stored.
    bool KeepWindowOpen = false;
};

// Accept (OKBTNClick) up to closing the window: medium, station and echo; for
// the serial medium the address (refused outside 1..32 with a beep and a
// warning), line settings and delays; for Modbus/TCP the station delays; the
// watchdog interval; reopens the link with the new settings (asking whether to
// go on offline when it does not open); takes the station texts (checked
// addresses only); stores everything and sets the stability level to 20.
AcceptResult AcceptCommSettings(const CommSettingsForm &form);

// Test, steps before the link is tried: echo, station, RTS, echo box and every
// delay from the fields; the watchdog interval of the checked medium.
void PrepareCommTest(const CommSettingsForm &form);

// Test, the try: closes the link, opens it with the fields, then reads the
// drive's status register (0x0020) at the field's address up to ten times,
// reporting 10, 20, .. 100 after each successful read and stopping at the
// first failure. Gives the number of successful reads. Stores nothing.
int RunCommTest(const CommSettingsForm &form, const std::function<void(int percent)> &progress);

} // namespace pemtra
