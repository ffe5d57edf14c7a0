#pragma once
// The fields of the communication settings window as plain values, so that
// filling, accepting and testing run without a screen. The window maps its
// controls to this and back.

#include "comm/CommState.h"

#include <QString>
#include <array>

namespace pemtra {

inline constexpr int kStationRows = EthernetStationTableRecord::StationCount + 1;

// The texts of the choice lists, in list order.
inline constexpr std::array<int, 4> kBaudRates{2400, 4800, 9600, 19200};
inline const QString kDataFormat7 = QStringLiteral("7 Bits");
inline const QString kDataFormat8 = QStringLiteral("8 Bits");

struct CommSettingsForm {
    int CheckedMedium = 0;   // SER1..SER4 as 0..3; -1 none
    int StationIndex = 0;    // DEFAULT_IP 0, S1..S8 1..8; -1 none
    int PortIndex = 0;       // Comport: Com1..Com20, never a typed text
    int BaudRateIndex = 2;   // BAUDR
    int ParityIndex = 0;     // PARITY
    int StopBitsIndex = 0;   // STOPBITS: "1", "2"
    QString DataFormat;      // DATAFORMAT
    QString Address;         // hexadecimal
    QString BaseAddress;
    QString ResponseDelay;   // RESPONSE
    QString TransmitDelay;   // TRANSMIT_DELAY
    bool EchoBack = false;   // ECHOB
    bool RtsControl = false; // RTSControl
    // Rows 0 (direct address) to 8: TRANSMIT_DELAY_IP.., RESPONSE_DELAY_IP..,
    // IPADDR / IP1..IP8, FixedPort502 / Port1..Port8, (none) / Station1..Station8.
    std::array<QString, kStationRows> TransmitDelayIp;
    std::array<QString, kStationRows> ResponseDelayIp;
    std::array<QString, kStationRows> Hosts;
    std::array<QString, kStationRows> Ports;
    std::array<QString, kStationRows> Names;
};

// The line and timing fields from CommSettings (what showing and activating
// the window fill): baud rate, address, base address, delays, RTS, echo,
// parity, port, stop bits and data format.
void FillLineFields(CommSettingsForm &form);

// Everything the window shows after loading: the line fields, the medium
// button of CommSettings.Medium, the station button of CommSettings.StationIndex
// (outside 0..8: the direct address) and the station texts.
CommSettingsForm FormFromSettings();

// Showing the window (FormShow) without its controls: loads the stored
// settings, sets NetworkMode to 0 and the echo of the link from EchoBack, and
// gives what the window is to show.
CommSettingsForm LoadSettingsForShow();

} // namespace pemtra
