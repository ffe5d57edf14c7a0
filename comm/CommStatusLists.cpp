#include "comm/CommStatusLists.h"

#include "comm/RequestLayer.h"

#include "platform/ProgramEvents.h"

#include "comm/LinkOpening.h"
#include "comm/CommSettingsView.h"
#include "comm/DriveLink.h"
#include "comm/CommState.h"

namespace pemtra {

CommStatusListsRecord CommStatusLists;

namespace {

QStringList &linesOf(StatusList list)
{
    return list == StatusList::Serial ? CommStatusLists.Serial : CommStatusLists.Ethernet;
}

void changed()
{
    emit ProgramEvents::instance().commStatusChanged();
}

// A port that keeps failing reports the same error many times a second; the
// list says it once until something else happened.
void AddErrorLine(StatusList list, const QString &line)
{
    const QStringList &lines = linesOf(list);
    if (lines.isEmpty() || lines.constLast() != line) AddStatusLine(list, line);
}

} // namespace

void ClearStatusList(StatusList list)
{
    linesOf(list).clear();
    changed();
}

void AddStatusLine(StatusList list, const QString &line)
{
    QStringList &lines = linesOf(list);
    lines.append(line);
    if (lines.size() > kStatusListLines) lines.remove(0, lines.size() - kStatusListLines);
    changed();
}

StatusList StatusListOfCheckedMedium() { return ActiveMedium() == LinkMedium::Tcp ? StatusList::Ethernet : StatusList::Serial; }

void IPPORT1Connected(bool succeeded, const QString &description)
{
    if (succeeded) {
        AddStatusLine(StatusList::Ethernet, QStringLiteral("Connected: ") + description);
    } else {
        AddStatusLine(StatusList::Ethernet, QStringLiteral("Connection failed: ") + description);
        LinkState.TcpConnectError = true;
    }
}

void IPPORT1Disconnected()
{
    AddStatusLine(StatusList::Ethernet, QStringLiteral("Disconnected"));
    // The program clears PortOpen before it ends a connection itself: one
    // still open was ended by the station.
    if (LinkState.PortOpen) {
        NoteLinkLost();
        return;
    }
    SetLinkOffline();
    LogCommOffline();
}

void IPPORT1Error(const QString &description)
{
    AddErrorLine(StatusList::Ethernet, QStringLiteral("Error: ") + description);
    LinkState.TcpConnectError = true;
}

void IPPORT1ReadyToSend() { AddStatusLine(StatusList::Ethernet, QStringLiteral("Ready to send data.")); }

void COMM1Close(int portNumber)
{
    AddStatusLine(StatusList::Serial, QStringLiteral("Diconnected COM") + QString::number(portNumber));
}

void COMM1CommError(int code) { AddErrorLine(StatusList::Serial, QStringLiteral("Error ") + QString::number(code)); }

void COMM1DeviceLost(int portNumber)
{
    // No answer to a frame sent through a device that is gone comes through
    // the next one.
    SerialDeviceGone();
    // The program clears PortOpen before it closes the port itself, and the
    // serial port is never open beside a Modbus/TCP link: an open link is the
    // one that was on this device.
    if (LinkState.PortOpen) NotePortWentAway(portNumber);
}

void ConnectPortStatusEvents()
{
    static bool connected = false;
    if (connected) return;
    connected = true;
    DriveLink &link = DriveLink::instance();
    platform::TcpClientLayer *tcp = &link.IPPORT1;
    platform::SerialPortLayer *serial = &link.COMM1;
    QObject::connect(tcp, &platform::TcpClientLayer::connected, &link, IPPORT1Connected);
    QObject::connect(tcp, &platform::TcpClientLayer::disconnected, &link, IPPORT1Disconnected);
    QObject::connect(tcp, &platform::TcpClientLayer::errorOccurred, &link,
                     [](int, const QString &description) { IPPORT1Error(description); });
    QObject::connect(tcp, &platform::TcpClientLayer::readyToSend, &link, IPPORT1ReadyToSend);
    QObject::connect(serial, &platform::SerialPortLayer::closed, &link, [serial] { COMM1Close(serial->portNumber()); });
    QObject::connect(serial, &platform::SerialPortLayer::commError, &link, COMM1CommError);
    QObject::connect(serial, &platform::SerialPortLayer::deviceLost, &link,
                     [serial] { COMM1DeviceLost(serial->portNumber()); });
}

} // namespace pemtra
