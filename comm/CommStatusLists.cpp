#include "comm/CommStatusLists.h"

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

} // namespace

void ClearStatusList(StatusList list)
{
    linesOf(list).clear();
    changed();
}

void AddStatusLine(StatusList list, const QString &line)
{
    linesOf(list).append(line);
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
    AddStatusLine(StatusList::Ethernet, QStringLiteral("Error: ") + description);
    LinkState.TcpConnectError = true;
}

void IPPORT1ReadyToSend() { AddStatusLine(StatusList::Ethernet, QStringLiteral("Ready to send data.")); }

void COMM1Close(int portNumber)
{
    AddStatusLine(StatusList::Serial, QStringLiteral("Diconnected COM") + QString::number(portNumber));
}

void COMM1CommError(int code) { AddStatusLine(StatusList::Serial, QStringLiteral("Error ") + QString::number(code)); }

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
}

} // namespace pemtra
