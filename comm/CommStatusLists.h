#pragma once
// The two status lists of the communication settings window ("ListStatusSer"
// for the serial link, "ListStatus" for Modbus/TCP) and what the link's two
// ports report into them. Plain lines, so the link writes them without a
// window; the window shows them and refreshes on `Changed`.

#include <QString>
#include <QStringList>
#include <functional>

namespace pemtra {

enum class StatusList { Serial, Ethernet };

struct CommStatusListsRecord {
    QStringList Serial;    // ListStatusSer
    QStringList Ethernet;  // ListStatus
};

extern CommStatusListsRecord CommStatusLists;

void ClearStatusList(StatusList list);
// Adds `line` at the end; the list keeps its newest kStatusListLines lines.
void AddStatusLine(StatusList list, const QString &line);
inline constexpr int kStatusListLines = 200;
// The list of the medium in use.
StatusList StatusListOfCheckedMedium();

// The events of the TCP connection (IPPORT1). A failed connection and an error
// set LinkState.TcpConnectError; the end of the connection takes the link offline.
// An error of either port that is the list's last line already is not added again.
void IPPORT1Connected(bool succeeded, const QString &description);
void IPPORT1Disconnected();
void IPPORT1Error(const QString &description);
void IPPORT1ReadyToSend();

// The events of the serial port (COMM1). The device gone from under the port
// (which then closed itself) ends a link open on it as a lost link.
void COMM1Close(int portNumber);
void COMM1CommError(int code);
void COMM1DeviceLost(int portNumber);

// Connects the two ports of the drive link to the handlers above (once).
void ConnectPortStatusEvents();

} // namespace pemtra
