#pragma once
// The flash port: what the block protocol needs of a serial port, and the one
// port object of the tool (COMM2), a serial port of its own beside the drive
// link's: 8 data bits, no parity, one stop bit, RS-485 direction control asked
// for, 9600 or 38400 baud, "COMn" mapped as every serial port of the program.

#include <QByteArray>

namespace pemtra {

class FlashPort {
public:
    virtual ~FlashPort() = default;
    // Opens "COM<portNumber>" at the baud rate; false when it cannot be opened.
    virtual bool open(int portNumber, int baudRate) = 0;
    // Closing also ends a wait for bytes that runs under it.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual void clearInput() = 0;
    virtual void clearOutput() = 0;
    // False when the bytes could not be handed to the port.
    virtual bool send(const QByteArray &bytes) = 0;
    // Waits, keeping the program running, until `count` bytes are there or
    // `timeoutMs` passed; arriving bytes end the wait at once, a closed port too.
    virtual bool waitForBytes(int count, int timeoutMs) = 0;
    // Up to `count` of the bytes that are there.
    virtual QByteArray read(int count) = 0;
};

// The tool's serial port.
FlashPort &CurrentFlashPort();

// Closes the tool's port at once, without the settling wait (program records reset).
void CloseFlashPortNow();

} // namespace pemtra
