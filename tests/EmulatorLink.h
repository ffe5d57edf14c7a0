#pragma once
// Connects the program's drive link to the drive emulator the way an opened
// link would be: the serial port through the emulator's pseudo-terminal, or
// Modbus/TCP on 127.0.0.1.

#include "comm/CommHooks.h"
#include "tests/DriveEmulator.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>

namespace pemtra::test {

// Points COM<portNumber> of the serial port layer at `device`.
void MapComPort(int portNumber, const QString &device);

// Starts `emulator` on `medium` and opens the drive link to it, online and
// allowed to write, with no transmission delays so a test runs at the speed
// of the replies. A failure is a test failure (check HasFatalFailure()).
void ConnectDriveLink(DriveEmulator &emulator, LinkMedium medium, int comPort, int responseDelayMs, int watchdogMs);

// Closes both ports of the drive link and puts the watchdog interval back.
void DisconnectDriveLink();

// Looks at the program whenever the emulator receives a request (`look` says
// what it sees) and counts the ticks of a 5 ms timer meanwhile: what a window
// shows while it waits for the drive, and that its event loop keeps running.
class RequestWatch {
public:
    RequestWatch(DriveEmulator &emulator, std::function<QString()> look);
    ~RequestWatch();
    RequestWatch(const RequestWatch &) = delete;
    RequestWatch &operator=(const RequestWatch &) = delete;

    QStringList seen;
    int ticks = 0;

private:
    QTimer m_ticker;
    QMetaObject::Connection m_request;
};

// The records the communication reads and writes back to their start values:
// link state, settings, station table, hooks, error state, status lists and
// the receive buffer.
void ResetCommunicationRecords();

} // namespace pemtra::test
