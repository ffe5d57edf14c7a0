/*
 * Creates the program's one link object, wires the events of its two ports to the request layer,
 * and drains the serial input on demand.
 */
#include "comm/DriveLink.h"

#include "comm/CommSettingsView.h"
#include "comm/RequestLayer.h"
#include "comm/CommState.h"

#include <QCoreApplication>

namespace pemtra {

DriveLink &DriveLink::instance()
{
    // Never deleted, so no destructor of the ports runs at program exit.
    static DriveLink *link = new DriveLink;
    return *link;
}

DriveLink::DriveLink()
{
    connect(&IPPORT1, &platform::TcpClientLayer::dataIn, this, [](const QByteArray &bytes) { IPPORT1DataIn(bytes); });
    connect(&IPPORT1, &platform::TcpClientLayer::connected, this, [](bool succeeded, const QString &) {
        if (succeeded) ResetTcpReplyStream();
    });
    // However the port closes, nothing sent on it is owed any more.
    connect(&COMM1, &platform::SerialPortLayer::closed, this, [] { SerialPortClosed(); });
}

void ClearSerialInputBuffers()
{
    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    // All conditions are tested again each round, because processEvents can run a handler that
    // closes the port or takes the link offline.
    while (LinkState.Online && ActiveMedium() == LinkMedium::Serial && port.isOpen()) {
        if (port.bytesWaiting() <= 0) break;
        TakeSerialInput();
        ClearReceiveBuffer();
        QCoreApplication::processEvents();
    }
}

} // namespace pemtra
