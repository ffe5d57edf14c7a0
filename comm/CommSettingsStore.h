#pragma once
// The communication settings in the registry: "SOFTWARE\Tolvane\Pemtra\COM\SETTINGS",
// sub-key "SETUP", every value a string through TReg. Loading repairs what it
// finds out of range; storing repairs the delays once more before writing.
// The flash tool reads and writes the same "PORT" value for its own port.

#include <QString>
#include <cstdint>

namespace pemtra {

class TReg;

inline const QString kCommSettingsRegistryPath = QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\COM\\SETTINGS");
inline const QString kCommSettingsSubKey = QStringLiteral("SETUP");

// COM1..COM20, kept as the index 0..19 in "PORT".
inline constexpr int kSerialPortCount = 20;

inline constexpr int32_t kResponseDelayMin = 5;
inline constexpr int32_t kResponseDelayMax = 2000;
inline constexpr int32_t kTransmitDelayMin = 0;
inline constexpr int32_t kTransmitDelayMax = 100;
inline constexpr int32_t kNodeAddressMin = 1;
inline constexpr int32_t kNodeAddressMax = 32;

// What a delay outside its range is replaced with.
inline constexpr int32_t kResponseDelayDefault = 100;      // serial
inline constexpr int32_t kTransmitDelayDefault = 0;        // serial
inline constexpr int32_t kTransmitDelayIpDefault = 1;      // stations, loading and storing
inline constexpr int32_t kResponseDelayIpLoadDefault = 25;  // stations, when loading
inline constexpr int32_t kResponseDelayIpSaveDefault = 5;   // stations, when storing

inline const QString kDefaultStationHost = QStringLiteral("192.168.1.20");
inline const QString kDefaultStationPort = QStringLiteral("502");

// Registry value names of the nine station rows: row 0 the direct address
// ("IP", "TRANSMISSION_DELAY_IP", "RESPONSE_DELAY_IP"), rows 1..8 with the row
// number appended.
QString StationValueName(const char *base, int row);

// "PORT": an index 0..19; anything else (missing, not a number, out of range)
// is COM1, and an out-of-range stored index is written back as 0.
int32_t ReadSerialPortIndex(TReg &reg);
void WriteSerialPortIndex(TReg &reg, int32_t index);

// Reads every value into CommSettings and EthernetStationTable (Load_baud).
// Out-of-range delays become their defaults and are written back; a medium
// other than serial or Modbus/TCP loads as serial, a port index outside 0..19
// as COM1, both written back; a stored station address that is not a valid
// IPv4 address or host name loads as the default address and is written back.
// Other values outside their range leave the field as it was.
void LoadCommSettings(TReg &reg);
void LoadCommSettings();

// Stores CommSettings and EthernetStationTable (Save_baud), repairing the
// delays in CommSettings first.
void SaveCommSettings(TReg &reg);
void SaveCommSettings();

} // namespace pemtra
