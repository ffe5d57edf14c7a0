#pragma once
// The drive link's records: its state, its settings and the network nodes.

#include "platform/AppState.h"

#include <QString>
#include <array>
#include <cstdint>

namespace pemtra {

// Why the link went offline when nobody closed it: kept until the link is
// opened or closed again, for the status strip to tell.
enum class LinkLoss : uint8_t {
    None,                   // never lost (closed on purpose, or not open yet)
    DriveStoppedAnswering,  // failures mounted, the station ended the connection or the port failed
    NoDriveAnswered,        // the same on a link whose opening found nothing answering
    DriveAnswersLate,       // failures mounted while the drive answered later than the response delay
    PortWentAway,           // the serial device went away under the open link (an adapter pulled)
    // Failures mounted while the serial converter did not do as "Echo Back
    // Suppression" says: it sent the requests back, undeclared, or sent back
    // none, declared.
    EchoUndeclared,
    EchoNotSentBack,
};

struct LinkStateRecord {
    bool Online = false;
    bool PortOpen = false;
    bool RequestBusy = false;
    int32_t RetryCount = 0;
    int32_t FailedCount = 0;
    int32_t StabilityLevel = 0;
    uint16_t WatchdogTicks = 0;
    bool ReplyExpired = true;
    bool EchoActive = false;
    bool TcpConnectError = false;
    // Set only once the device on the link is known to be the drive (identity
    // read or the user's word); the write requests send nothing while it is clear.
    bool WritesAllowed = false;
    // The link is open but nothing has answered on it: set when it is opened,
    // cleared by the first answer (its identity read's or a later one), so
    // that no drive is claimed before one answers.
    bool NoDriveAnswer = false;
    LinkLoss Loss = LinkLoss::None;
    // What the loss names: how late the drive answered, against the response
    // delay; the serial port that went away.
    int64_t LossLatestAnswerMs = 0;
    int32_t LossResponseDelayMs = 0;
    int32_t LossPortNumber = 0;
};

struct CommSettingsRecord {
    static constexpr int StationSlots = 9;  // 0 direct address, 1..8 stations
    uint16_t NodeAddress = 31;
    uint16_t Parity = 0;
    uint16_t BaudRateIndex = 2;
    uint16_t PortIndex = 1;
    uint16_t StopBits = 2;
    uint16_t DataBits = 8;
    int32_t RegisterBase = 0;
    bool EchoBack = true;
    bool RtsControl = false;
    uint16_t Medium = 0;  // 0 serial, 1 Modbus/TCP
    uint16_t NetworkMode = 0;
    int32_t ResponseDelay = 250;
    int32_t TransmitDelay = 1;
    std::array<int32_t, StationSlots> ResponseDelayIp{1, 1, 1, 1, 1, 1, 1, 1, 1};
    std::array<int32_t, StationSlots> TransmitDelayIp{1, 1, 1, 1, 1, 1, 1, 1, 1};
    int32_t StationIndex = 0;  // 0 direct address, 1..8 the stations
};

// The Modbus/TCP stations of the communication settings: row 0 the direct
// address (always port 502), rows 1..8 the named stations. Their delays are
// CommSettings.TransmitDelayIp / ResponseDelayIp of the same row. Holds only
// host texts that passed the address check, so nothing else is ever stored.
struct EthernetStationRecord {
    QString Name;
    QString Host;
    QString Port;
};

struct EthernetStationTableRecord {
    static constexpr int StationCount = 8;
    static constexpr int DirectPort = 502;
    static constexpr int NameLength = 22;
    static constexpr int HostLength = 20;
    static constexpr int PortLength = 6;
    static constexpr int ResponseDelayLength = 5;
    std::array<EthernetStationRecord, StationCount + 1> Rows{{
        {QString(), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 1"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 2"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 3"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 4"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 5"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 6"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 7"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
        {QStringLiteral("STATION 8"), QStringLiteral("192.168.1.20"), QStringLiteral("502")},
    }};
};

struct NetworkNode {
    static constexpr int NameLength = 28;
    bool Present = false;
    uint16_t FirmwareRevision = 0;  // revision times 100
    QString Name;
};

struct NetworkNodeTableRecord {
    static constexpr int NodeCount = 32;
    std::array<NetworkNode, NodeCount + 1> Nodes;  // [1..32]
    std::array<uint16_t, NodeCount + 1> SavedReferenceSource{};
    std::array<uint16_t, NodeCount + 1> SavedRunSource{};
    bool Scanned = false;
};

extern LinkStateRecord LinkState;
extern CommSettingsRecord CommSettings;
extern EthernetStationTableRecord EthernetStationTable;
extern NetworkNodeTableRecord NetworkNodeTable;

// Every record of the drive communication, with the request layer's own state
// before a test.
void ResetCommState(StateReset kind);

// The words for a loss, as the event log and the status strip say it:
// "the drive stopped answering", "no drive answered", how late the drive
// answered, which port went away (from LinkState); empty for none.
QString LinkLossText(LinkLoss loss);

// The one way the link goes offline: Online, PortOpen and WritesAllowed
// cleared; when it was online, ProgramEvents' linkWentOffline goes out, after
// the flags are down, so the windows that answer it see the link offline.
// Within a request it goes out once the request has ended (the request layer
// calls TellLinkOfflineAfterRequest): a window answering it may ask the
// drive, which it cannot while a request is in progress. A link opened again
// before then (the user's Retry) was never offline for those windows.
void SetLinkOffline();
void TellLinkOfflineAfterRequest();

} // namespace pemtra
