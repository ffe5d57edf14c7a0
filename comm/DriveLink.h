#pragma once
// The one drive link of the program: the serial port and the Modbus/TCP client
// that every request goes through. Opening and closing the link, and the
// settings window's status lines, work on these two objects; the link itself
// only routes the client's received data, and the news of a new connection,
// to the request layer.

#include "platform/SerialPortLayer.h"
#include "platform/TcpClientLayer.h"

#include <QObject>

namespace pemtra {

class DriveLink : public QObject {
public:
    // Made on first use; lives to the end of the process, like the settings
    // window that owned the two components.
    static DriveLink &instance();

    // The serial port (Modbus RTU) and the TCP client (Modbus/TCP).
    platform::SerialPortLayer COMM1;
    platform::TcpClientLayer IPPORT1;

private:
    DriveLink();
};

// Reads and drops every byte waiting in the serial port while the link is
// online on the serial medium, clearing the receive buffer after each batch,
// so a late answer to an earlier request cannot pass for the next reply.
void ClearSerialInputBuffers();

} // namespace pemtra
