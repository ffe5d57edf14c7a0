/*
 * Moves the communication settings between the registry and the global CommSettings and
 * EthernetStationTable records. Loading checks numbers and host texts as they arrive: some bad
 * values are replaced and written back, others just leave the field alone. Saving repairs the
 * delays in memory before writing them. The overloads without a parameter make their own TReg and
 * pass it on. Both directions set the path, open the key, work through the values inside one
 * SettingsBatch and close the key.
 */
#include "comm/CommSettingsStore.h"

#include "comm/CommSettingsChecks.h"
#include "comm/CommState.h"
#include "platform/AppState.h"
#include "platform/Reg.h"

namespace pemtra {

namespace {

using Table = EthernetStationTableRecord;
const QString kCommSettingsName = QStringLiteral("communication settings");
constexpr int kRows = Table::StationCount + 1;

// Reads a delay; a stored value outside the range becomes `fallback` and is written back.
int32_t readDelay(TReg &reg, const QString &name, int32_t fallback, int32_t minimum, int32_t maximum)
{
    const int32_t value = reg.ReadInteger(kCommSettingsSubKey, name, fallback);
    // Both limits are allowed. A stored RESPONSE_DELAY2 of 3 is below 5, so 100 is written back
    // and returned.
    if (value >= minimum && value <= maximum) return value;
    reg.WriteInteger(kCommSettingsSubKey, name, fallback);
    return fallback;
}

// Reads a value that is taken only inside its range; outside it the field keeps what it held.
template <typename Field>
void readKept(TReg &reg, const char *name, int32_t fallback, int32_t minimum, int32_t maximum, Field &field)
{
    const int32_t value = reg.ReadInteger(kCommSettingsSubKey, QLatin1String(name), fallback);
    // The check comes before the cast because the fields are mostly uint16_t, where a stored -1
    // would turn into 65535. A BAUDRATE of 7 is outside 0..3, so the field stays as it was and the
    // registry is not touched.
    if (value >= minimum && value <= maximum) field = static_cast<Field>(value);
}

int32_t repaired(int32_t value, int32_t minimum, int32_t maximum, int32_t fallback)
{
    return value >= minimum && value <= maximum ? value : fallback;
}

} // namespace

QString StationValueName(const char *base, int row)
{
    const QString name = QLatin1String(base);
    // Row 3 of "IP" gives "IP3". Row 0 gives the bare base name, so "PORT" must not be asked for
    // with row 0: that name holds the serial port index.
    return row == 0 ? name : name + QString::number(row);
}

int32_t ReadSerialPortIndex(TReg &reg)
{
    const int32_t value = reg.ReadInteger(kCommSettingsSubKey, QStringLiteral("PORT"), 0);
    if (value >= 0 && value < kSerialPortCount) return value;
    // Goes through the writer so that the stored index and the returned one agree.
    WriteSerialPortIndex(reg, 0);
    return 0;
}

void WriteSerialPortIndex(TReg &reg, int32_t index)
{
    // An index of 20 or more, or a negative one, is stored as 0; the caller's own variable is not
    // changed.
    reg.WriteInteger(kCommSettingsSubKey, QStringLiteral("PORT"), repaired(index, 0, kSerialPortCount - 1, 0));
}

void LoadCommSettings(TReg &reg)
{
    // The values repaired while reading are stored together.
    SettingsBatch batch(kCommSettingsName);
    // The path is set here even if the caller's TReg already had one, so that object points at
    // these settings afterwards.
    reg.setPath(kCommSettingsRegistryPath);
    reg.OpenKey();
    CommSettingsRecord &s = CommSettings;

    s.ResponseDelay = readDelay(reg, QStringLiteral("RESPONSE_DELAY2"), kResponseDelayDefault, kResponseDelayMin,
                                kResponseDelayMax);
    s.TransmitDelay = readDelay(reg, QStringLiteral("TRANSMISSION_DELAY2"), kTransmitDelayDefault, kTransmitDelayMin,
                                kTransmitDelayMax);
    for (int row = 0; row < kRows; ++row)
        s.TransmitDelayIp[row] = readDelay(reg, StationValueName("TRANSMISSION_DELAY_IP", row), kTransmitDelayIpDefault,
                                           kTransmitDelayMin, kTransmitDelayMax);
    for (int row = 0; row < kRows; ++row)
        s.ResponseDelayIp[row] = readDelay(reg, StationValueName("RESPONSE_DELAY_IP", row),
                                           kResponseDelayIpLoadDefault, kResponseDelayMin, kResponseDelayMax);

    // Only serial and Modbus/TCP can carry a request; anything else would leave
    // the program without a medium, so it loads as serial.
    const int32_t medium = reg.ReadInteger(kCommSettingsSubKey, QStringLiteral("MEDIUM"), 0);
    // A stored 3 becomes 0 and is written back below. A missing value already reads as 0, so
    // nothing is written for it.
    s.Medium = medium == 1 ? 1 : 0;
    if (medium != s.Medium) reg.WriteInteger(kCommSettingsSubKey, QStringLiteral("MEDIUM"), s.Medium);

    reg.ReadInteger(kCommSettingsSubKey, QStringLiteral("TYPE"), 0);
    s.NetworkMode = 0;  // only the direct link is offered

    // The cast loses nothing, as the reader returns only 0..19.
    s.PortIndex = static_cast<uint16_t>(ReadSerialPortIndex(reg));
    // From here to ADDRESS the number after the name is used when nothing is stored, and the next
    // two are the allowed range. StopBits and DataBits hold real counts, while Parity and
    // BaudRateIndex hold list positions.
    readKept(reg, "PARITY", 0, 0, 2, s.Parity);
    readKept(reg, "STOPBITS", 2, 1, 2, s.StopBits);
    readKept(reg, "DATABITS", 8, 7, 8, s.DataBits);
    readKept(reg, "BAUDRATE", 2, 0, 3, s.BaudRateIndex);
    readKept(reg, "ADDRESS", 31, kNodeAddressMin, kNodeAddressMax, s.NodeAddress);

    Table &table = EthernetStationTable;
    for (int row = 0; row < kRows; ++row) {
        const QString name = StationValueName("IP", row);
        // A missing address reads as the default host; a stored text that fails the check is
        // replaced by it in the table and in the registry.
        const QString host = reg.ReadString(kCommSettingsSubKey, name, kDefaultStationHost);
        if (IsValidStationHost(host)) {
            table.Rows[row].Host = host;
        } else {
            table.Rows[row].Host = kDefaultStationHost;
            reg.WriteString(kCommSettingsSubKey, name, kDefaultStationHost);
        }
    }
    // The direct address has a fixed port, so it is set here and not read.
    table.Rows[0].Port = QString::number(Table::DirectPort);
    // Starts at row 1 because row 0 would read "PORT", the serial port index.
    for (int row = 1; row < kRows; ++row)
        table.Rows[row].Port = Limited(reg.ReadString(kCommSettingsSubKey, StationValueName("PORT", row), kDefaultStationPort),
                                       Table::PortLength);
    // The value name has no space but the default text does: row 3 reads "STATION3" and falls back
    // to "STATION 3".
    for (int row = 1; row < kRows; ++row)
        table.Rows[row].Name = Limited(reg.ReadString(kCommSettingsSubKey, StationValueName("STATION", row),
                                                      QStringLiteral("STATION %1").arg(row)),
                                       Table::NameLength);

    readKept(reg, "IP_SELECT", 0, 0, Table::StationCount, s.StationIndex);
    s.EchoBack = reg.ReadBool(kCommSettingsSubKey, QStringLiteral("ECHOBACK"), false);
    // RtsControl is stored under the name "USB". Saving uses the same name, so the two must change
    // together.
    s.RtsControl = reg.ReadBool(kCommSettingsSubKey, QStringLiteral("USB"), false);
    reg.CloseKey();
}

void LoadCommSettings()
{
    TReg reg(kCommSettingsRegistryPath);
    LoadCommSettings(reg);
}

void SaveCommSettings(TReg &reg)
{
    SettingsBatch batch(kCommSettingsName);
    reg.setPath(kCommSettingsRegistryPath);
    reg.OpenKey();
    // Not const, because the delay repairs below also correct the record in memory.
    CommSettingsRecord &s = CommSettings;
    const QString &key = kCommSettingsSubKey;

    reg.WriteInteger(key, QStringLiteral("MEDIUM"), s.Medium);
    reg.WriteInteger(key, QStringLiteral("TYPE"), s.NetworkMode);
    // Shares the range check with the other users of "PORT": an index outside 0..19 is stored as
    // 0, while s.PortIndex keeps its value.
    WriteSerialPortIndex(reg, s.PortIndex);
    reg.WriteInteger(key, QStringLiteral("PARITY"), s.Parity);
    reg.WriteInteger(key, QStringLiteral("BAUDRATE"), s.BaudRateIndex);
    reg.WriteInteger(key, QStringLiteral("ADDRESS"), s.NodeAddress);
    reg.WriteInteger(key, QStringLiteral("STOPBITS"), s.StopBits);
    reg.WriteInteger(key, QStringLiteral("DATABITS"), s.DataBits);
    reg.WriteBool(key, QStringLiteral("ECHOBACK"), s.EchoBack);
    reg.WriteBool(key, QStringLiteral("USB"), s.RtsControl);

    // Repaired before writing, so memory and registry hold the same number: 3000 is above 2000 and
    // becomes 100 in both.
    s.ResponseDelay = repaired(s.ResponseDelay, kResponseDelayMin, kResponseDelayMax, kResponseDelayDefault);
    reg.WriteInteger(key, QStringLiteral("RESPONSE_DELAY2"), s.ResponseDelay);
    s.TransmitDelay = repaired(s.TransmitDelay, kTransmitDelayMin, kTransmitDelayMax, kTransmitDelayDefault);
    reg.WriteInteger(key, QStringLiteral("TRANSMISSION_DELAY2"), s.TransmitDelay);
    for (int row = 0; row < kRows; ++row) {
        s.TransmitDelayIp[row] =
            repaired(s.TransmitDelayIp[row], kTransmitDelayMin, kTransmitDelayMax, kTransmitDelayIpDefault);
        reg.WriteInteger(key, StationValueName("TRANSMISSION_DELAY_IP", row), s.TransmitDelayIp[row]);
    }
    for (int row = 0; row < kRows; ++row) {
        // The replacement differs from the one used on loading. A row still at the record's
        // initial 1 is below the minimum of 5 and is stored as 5, whereas loading a 1 would give
        // 25.
        s.ResponseDelayIp[row] =
            repaired(s.ResponseDelayIp[row], kResponseDelayMin, kResponseDelayMax, kResponseDelayIpSaveDefault);
        reg.WriteInteger(key, StationValueName("RESPONSE_DELAY_IP", row), s.ResponseDelayIp[row]);
    }

    const Table &table = EthernetStationTable;
    // A row that is skipped leaves its earlier registry value in place.
    for (int row = 0; row < kRows; ++row) {
        // The table holds checked addresses only; this keeps anything else out of the settings for good.
        if (IsValidStationHost(table.Rows[row].Host))
            reg.WriteString(key, StationValueName("IP", row), table.Rows[row].Host);
    }
    // Row 0 is left out of both loops: its port is fixed, it has no stored name, and "PORT" would
    // overwrite the serial port index written above.
    for (int row = 1; row < kRows; ++row) reg.WriteString(key, StationValueName("PORT", row), table.Rows[row].Port);
    for (int row = 1; row < kRows; ++row) reg.WriteString(key, StationValueName("STATION", row), table.Rows[row].Name);
    reg.WriteInteger(key, QStringLiteral("IP_SELECT"), s.StationIndex);
    reg.CloseKey();
}

void SaveCommSettings()
{
    TReg reg(kCommSettingsRegistryPath);
    SaveCommSettings(reg);
}

} // namespace pemtra
