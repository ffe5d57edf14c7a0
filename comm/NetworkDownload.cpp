/*
 * Takes one node at a time through a chain that stops at the first step to report failure: reach
 * the drive, identify it, check it, write its node number, then send ParameterTable. The two media
 * differ only in how a node is reached: over serial the user connects its drive and an open link
 * is kept, over Modbus/TCP a new connection goes to the node's station. CommSettings is changed on
 * the way, so guard objects put the node address back after each node and the station after the
 * download.
 */
#include "comm/NetworkDownload.h"

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/DriveIdentification.h"
#include "comm/DriveWriteChecks.h"
#include "comm/LinkOpening.h"
#include "comm/ParameterTransfer.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"

#include <algorithm>
#include <cmath>

namespace pemtra {

namespace {

using platform::ModalResult;

// "Connect the ... Controller" (action box 2 serial, 5 Modbus/TCP), through the
// message layer like the program's other boxes; true for "&Start".
bool StartConfirmed(int box, const QString &comment, const QString &title, int32_t node)
{
    platform::MessageBoxRequest request;
    request.kind = platform::MessageKind::ActionBox;
    request.actionBox = box;
    request.actionMode = 3;  // Cancel and Yes ("&Start")
    request.title = title;
    request.text = comment;
    request.node = node;
    request.buttons = platform::ButtonCancel | platform::ButtonYes;
    return platform::showMessageBox(request) == ModalResult::Yes;
}

QString ConnectNodeTitle(int32_t node)
{
    return QStringLiteral("Connect the \"") + OrdinalName(node) + QStringLiteral("\" Pemtra Controller");
}

// Serial: the user connects the node's drive. Modbus/TCP: the node's station is connected.
bool ReachNode(int32_t node)
{
    // A failed opening is not reported from here on either medium. True means only that the user
    // chose Start, and the identification in TransferParametersToNode decides whether a drive is
    // there.
    if (ActiveMedium() != LinkMedium::Tcp) {
        if (!StartConfirmed(2,
                            QStringLiteral("Click Start to transfer parameters to the ") + OrdinalName(node) +
                                QStringLiteral(" Pemtra."),
                            ConnectNodeTitle(node), 0))
            return false;
        if (!LinkState.Online) OpenCommChannel();
        return true;
    }
    // The link still belongs to the previous node's station, so it is closed before the index
    // moves. After a Cancel it stays closed and the index stays changed until NetworkDownloadScope
    // restores it.
    CloseCommChannel();
    // Keeps the index inside the station rows: node 9 would become station 8, which is why
    // NetworkDownloadRefused has to turn such a download away beforehand.
    CommSettings.StationIndex = std::clamp(node, 1, kMaxTcpNetworkNodes);
    const QString host = CurrentCommForm().Hosts[static_cast<size_t>(CommSettings.StationIndex)].trimmed();
    if (!StartConfirmed(5,
                        QStringLiteral("Click Start to transfer parameters to the ") + OrdinalName(node) +
                            QStringLiteral(" Pemtra with IP: ") + host + QStringLiteral("."),
                        ConnectNodeTitle(node), node))
        return false;
    OpenCommChannel();
    WaitDelay(25);
    return true;
}

// Puts a value back when the scope ends, however it ends.
template <typename T>
class RestoredOnExit {
public:
    // Copies the value at construction, so the guard must be declared before the variable is
    // changed, and the variable must outlive it.
    explicit RestoredOnExit(T &variable) : m_variable(variable), m_saved(variable) {}
    ~RestoredOnExit() { m_variable = m_saved; }
    RestoredOnExit(const RestoredOnExit &) = delete;
    RestoredOnExit &operator=(const RestoredOnExit &) = delete;

private:
    T &m_variable;
    T m_saved;
};

} // namespace

QString OrdinalName(int32_t number)
{
    static const char *const names[] = {"first",      "second",     "third",      "fourth",     "fifth",
                                        "sixed",      "seventh",    "eight",      "ninth",      "tenth",
                                        "eleventh",   "twelfth",    "thirteenth", "fourteenth", "fifteenth",
                                        "sixteenth"};
    // Node 1 takes names[0] and node 16 names[15]; 0, negative numbers and 17 upwards come out as
    // digits.
    if (number >= 1 && number <= 16) return QString::fromLatin1(names[number - 1]);
    return QString::number(number);
}

int32_t NetworkNodeCountSetting()
{
    const int32_t index = FindParameterIndex(QStringLiteral("P9-25"));
    // Index 0 counts as not found, like a negative one.
    if (index <= 0) return -1;
    return static_cast<int32_t>(
        std::nearbyint(ParameterTable[index].Values[static_cast<size_t>(DriveSelection.ControlMode & 3)]));
}

bool TransferParametersToNode(int32_t node)
{
    // Covers each return below, so a cancelled or failed node also gives the address back.
    const RestoredOnExit<uint16_t> nodeAddress(CommSettings.NodeAddress);
    CommSettings.NodeAddress = kDownloadStation;
    if (!ReachNode(node)) return false;
    if (!IdentifyConnectedDrive().Identified()) return false;

    WriteSoftwareVersion version;
    const int kind = CheckedTransmitKind(version);
    // A negative kind ends the node before anything is written to its drive.
    if (kind < 0) return false;
    // The set goes only to a drive that took its node number.
    if (!WriteDriveRegister(kDownloadStation, kNodeNumberRegister, static_cast<uint16_t>(node))) {
        TellIfTurnedAway();
        return false;
    }
    const TransferResult result =
        TransmitAllParameters(ParameterTable, static_cast<uint16_t>(DriveSelection.ControlMode), kind);
    TellIfPartlyWritten(result);
    return result.Succeeded;
}

bool NetworkDownloadRefused(int32_t nodeCount)
{
    // Eight nodes pass and nine are refused; on any other medium the count is not limited here.
    if (ActiveMedium() != LinkMedium::Tcp || nodeCount <= kMaxTcpNetworkNodes) return false;
    platform::showWarning(QStringLiteral("A Modbus/TCP network reaches at most ") +
                          QString::number(kMaxTcpNetworkNodes) +
                          QStringLiteral(" Pemtra controllers, one for each station. No parameters were transferred."));
    return true;
}

NetworkDownloadScope::NetworkDownloadScope()
    : m_showScanInfo(ProgramOptions.ShowScanInfo), m_stationIndex(CommSettings.StationIndex)
{
    // The initializers have already saved both values, so the option can be cleared now. The
    // station is only saved here; ReachNode is what changes it.
    ProgramOptions.ShowScanInfo = false;
}

NetworkDownloadScope::~NetworkDownloadScope()
{
    ProgramOptions.ShowScanInfo = m_showScanInfo;
    CommSettings.StationIndex = m_stationIndex;
}

} // namespace pemtra
