#pragma once
// Writing the program's parameter set into every drive of a network, one node
// after the other: each node is reached at the station address every node
// answers (31), given its node number in H5-01 and then the whole set. The
// drive link's settings a download changes (the node address, the station,
// the scan result option, a temporary software version) come back however it
// ends.

#include <QString>
#include <cstdint>

namespace pemtra {

// Register of H5-01, the node number the drive answers once it is powered up again.
inline constexpr uint16_t kNodeNumberRegister = 1061;
// The address every node answers while it is being programmed.
inline constexpr uint8_t kDownloadStation = 31;
// Modbus/TCP reaches a node through its station row, and there are eight.
inline constexpr int32_t kMaxTcpNetworkNodes = 8;

// "first" .. "sixteenth" (spelled as the program always has), the number itself above.
QString OrdinalName(int32_t number);

// The node count of P9-25 in the active control mode, rounded; -1 without P9-25.
int32_t NetworkNodeCountSetting();

// Writes the whole set to node `node` (1 and up): asks the user to connect it
// (serial) or connects its station (Modbus/TCP), identifies the drive, checks
// its software and model like a write to one drive, writes the node number and,
// only when that succeeded, the set. True when the set was written.
bool TransferParametersToNode(int32_t node);

// A Modbus/TCP download of more nodes than there are stations is refused,
// with a warning, before the first node: true when refused.
bool NetworkDownloadRefused(int32_t nodeCount);

// For the length of one download: the scan result window stays closed (option
// L12) and the station of the settings comes back afterwards, however it ends.
class NetworkDownloadScope {
public:
    NetworkDownloadScope();
    ~NetworkDownloadScope();
    NetworkDownloadScope(const NetworkDownloadScope &) = delete;
    NetworkDownloadScope &operator=(const NetworkDownloadScope &) = delete;

private:
    bool m_showScanInfo;
    int32_t m_stationIndex;
};

} // namespace pemtra
