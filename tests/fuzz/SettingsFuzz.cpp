// Stored settings values as the program loads them: the communication
// settings, the program options, and the settings component's own text and
// number reading. The input is text, one "NAME=VALUE" per line; each value is
// stored as a string under that name below both the communication settings key
// and the program options key, as a user or another tool could leave it.

#include "platform/PasswordHash.h"
#include "platform/ProgramOptionsStore.h"
#include "comm/CommSettingsStore.h"
#include "platform/Reg.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <map>
#include <optional>

using namespace pemtra;
using fuzz::Require;

namespace {

constexpr int kMaxValues = 64;
using Stored = std::map<QString, QString>;

QSettings Store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"), QStringLiteral("Pemtra"));
}

// The integer rule of files and settings, written apart from the program's:
// blanks, a sign, then decimal digits or "$" and hexadecimal digits, 32 bits.
std::optional<int32_t> WholeNumber(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^ *([+-]?)(\\$[0-9A-Fa-f]+|[0-9]+)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const bool negative = match.captured(1) == QLatin1String("-");
    const QString digits = match.captured(2);
    bool ok = false;
    if (digits.startsWith(QLatin1Char('$'))) {
        const qulonglong value = digits.mid(1).toULongLong(&ok, 16);
        if (!ok || value > 0xFFFFFFFFull) return std::nullopt;
        const uint32_t bits = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        return static_cast<int32_t>(bits);
    }
    const qulonglong value = digits.toULongLong(&ok, 10);
    if (!ok || value > (negative ? 2147483648ull : 2147483647ull)) return std::nullopt;
    return static_cast<int32_t>(negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value));
}

std::optional<int32_t> StoredNumber(const Stored &stored, const QString &name)
{
    const auto it = stored.find(name);
    return it == stored.end() ? std::nullopt : WholeNumber(it->second);
}

int32_t NumberOr(const Stored &stored, const QString &name, int32_t fallback)
{
    return StoredNumber(stored, name).value_or(fallback);
}

Stored Parse(const uint8_t *data, size_t size)
{
    Stored stored;
    const QStringList lines =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)).split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (stored.size() >= kMaxValues) break;
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        const QString name = line.left(equals);
        // Names are the program's own; a separator would address another key.
        if (equals <= 0 || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) continue;
        stored[name] = line.mid(equals + 1);
    }
    return stored;
}

void StoreAll(const Stored &stored)
{
    QSettings settings = Store();
    settings.clear();
    for (const auto &[name, value] : stored) {
        settings.setValue(TReg::SettingsKey(kCommSettingsRegistryPath, kCommSettingsSubKey, name), value);
        settings.setValue(TReg::SettingsKey(kSetupRegistryPath, kProgramOptionsSubKey, name), value);
    }
    settings.sync();
}

QStringList StoredNow()
{
    QSettings settings = Store();
    QStringList all;
    for (const QString &key : settings.allKeys()) all << key + QLatin1Char('=') + settings.value(key).toString();
    return all;
}

void CheckSettingsComponent(const Stored &stored)
{
    TReg reg(kCommSettingsRegistryPath);
    for (const auto &[name, value] : stored) {
        Require(reg.ReadString(kCommSettingsSubKey, name, QStringLiteral("\x01missing")) == value,
                "a stored text reads back as it was stored");
        Require(TryStrToInt(value) == WholeNumber(value), "integer texts convert by the file and settings rule");
    }
    if (stored.empty()) return;
    // Writing goes through the component as well.
    const auto &[name, value] = *stored.begin();
    reg.WriteString(QStringLiteral("FUZZ"), name, value);
    Require(reg.ReadString(QStringLiteral("FUZZ"), name, QString()) == value, "a written text reads back");
}

bool IsHostText(const QString &host)
{
    if (host.isEmpty() || host.size() > EthernetStationTableRecord::HostLength) return false;
    for (QChar c : host)
        if (!(c.isDigit() && c.unicode() < 128) && !(c.isLetter() && c.unicode() < 128) && c != QLatin1Char('-') &&
            c != QLatin1Char('.'))
            return false;
    return true;
}

// Settings in force before the load, each a value inside its range but not its default.
CommSettingsRecord Before()
{
    CommSettingsRecord s;
    s.Parity = 1;
    s.StopBits = 1;
    s.DataBits = 7;
    s.BaudRateIndex = 1;
    s.NodeAddress = 5;
    s.StationIndex = 3;
    return s;
}

bool SameCommSettings(const CommSettingsRecord &a, const CommSettingsRecord &b)
{
    return a.NodeAddress == b.NodeAddress && a.Parity == b.Parity && a.BaudRateIndex == b.BaudRateIndex &&
           a.PortIndex == b.PortIndex && a.StopBits == b.StopBits && a.DataBits == b.DataBits &&
           a.RegisterBase == b.RegisterBase && a.EchoBack == b.EchoBack && a.RtsControl == b.RtsControl &&
           a.Medium == b.Medium && a.NetworkMode == b.NetworkMode && a.ResponseDelay == b.ResponseDelay &&
           a.TransmitDelay == b.TransmitDelay && a.ResponseDelayIp == b.ResponseDelayIp &&
           a.TransmitDelayIp == b.TransmitDelayIp && a.StationIndex == b.StationIndex;
}

bool Between(int32_t value, int32_t minimum, int32_t maximum) { return value >= minimum && value <= maximum; }

// A value taken only inside its range; outside it the field keeps what it held.
void CheckKept(const Stored &stored, const char *name, int32_t fallback, int32_t minimum, int32_t maximum,
               int32_t field, int32_t before)
{
    const int32_t value = NumberOr(stored, QLatin1String(name), fallback);
    Require(field == (Between(value, minimum, maximum) ? value : before),
            "a value inside its range is taken; outside it the field keeps its value");
}

void CheckCommSettings(const Stored &stored)
{
    const CommSettingsRecord before = Before();
    const CommSettingsRecord &s = CommSettings;
    Require(Between(s.ResponseDelay, kResponseDelayMin, kResponseDelayMax) &&
                Between(s.TransmitDelay, kTransmitDelayMin, kTransmitDelayMax),
            "serial delays lie within their ranges");
    for (int row = 0; row < CommSettingsRecord::StationSlots; ++row)
        Require(Between(s.ResponseDelayIp[row], kResponseDelayMin, kResponseDelayMax) &&
                    Between(s.TransmitDelayIp[row], kTransmitDelayMin, kTransmitDelayMax),
                "station delays lie within their ranges");
    Require(s.Medium <= 1 && s.NetworkMode == 0, "the medium is serial or Modbus/TCP, the network mode 0");
    Require(s.PortIndex < kSerialPortCount, "the port is COM1 to COM20");
    CheckKept(stored, "PARITY", 0, 0, 2, s.Parity, before.Parity);
    CheckKept(stored, "STOPBITS", 2, 1, 2, s.StopBits, before.StopBits);
    CheckKept(stored, "DATABITS", 8, 7, 8, s.DataBits, before.DataBits);
    CheckKept(stored, "BAUDRATE", 2, 0, 3, s.BaudRateIndex, before.BaudRateIndex);
    CheckKept(stored, "ADDRESS", 31, kNodeAddressMin, kNodeAddressMax, s.NodeAddress, before.NodeAddress);
    CheckKept(stored, "IP_SELECT", 0, 0, EthernetStationTableRecord::StationCount, s.StationIndex, before.StationIndex);

    const EthernetStationTableRecord &table = EthernetStationTable;
    Require(table.Rows[0].Port == QLatin1String("502"), "the direct address uses port 502");
    for (int row = 0; row <= EthernetStationTableRecord::StationCount; ++row) {
        Require(IsHostText(table.Rows[row].Host), "a station address is a checked address or host name");
        Require(table.Rows[row].Port.size() <= EthernetStationTableRecord::PortLength &&
                    table.Rows[row].Name.size() <= EthernetStationTableRecord::NameLength,
                "station ports and names are cut to their length");
    }
}

void CheckProgramOptions(const Stored &stored, const QString &storedPassword)
{
    for (const ProgramOptionEntry &entry : ProgramOptionEntries()) {
        const auto number = StoredNumber(stored, QLatin1String(entry.value));
        bool expected = number ? *number > 0 : entry.defaultValue;
        if (entry.field == &ProgramOptionsRecord::TransparentSoftware) expected = false;  // never in force
        Require(ProgramOptions.*entry.field == expected, "an option is its stored number above 0, else its default");
    }
    const int32_t count = NumberOr(stored, QStringLiteral("NSC"), 16);
    Require(ProgramOptions.ScanNodeCount == (count > 32 ? 32 : count < 1 ? 1 : count),
            "the scan node count is the stored one clamped to 1..32");
    TReg reg(kSetupRegistryPath);
    if (stored.count(QStringLiteral("NSC")))
        Require(reg.ReadString(kProgramOptionsSubKey, QStringLiteral("NSC"), QString()) ==
                    QString::number(ProgramOptions.ScanNodeCount),
                "a scan node count that was not the one used is replaced by it");

    const QString &password = ProgramOptions.SettingsPassword;
    Require(password.isEmpty() == storedPassword.isEmpty(), "a stored password stays in force");
    Require(password.isEmpty() || IsPasswordHash(password), "the password in force is a hash");
    Require(reg.ReadString(kProgramOptionsSubKey, QStringLiteral("PW"), QString()) == password,
            "a migrated password is stored as its hash");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::StartCore(argc, argv);
    // A clear password is hashed when it is read; at the program's rounds that
    // hash alone took a third of a second of a run.
    SetPasswordHashIterations(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Stored stored = Parse(data, size);
    StoreAll(stored);
    CheckSettingsComponent(stored);

    CommSettings = Before();
    EthernetStationTable = {};
    LoadCommSettings();
    CheckCommSettings(stored);
    // What the load repaired is written back, so the next start loads the same.
    const CommSettingsRecord first = CommSettings;
    const EthernetStationTableRecord firstTable = EthernetStationTable;
    const QStringList afterFirst = StoredNow();
    LoadCommSettings();
    Require(StoredNow() == afterFirst, "a second load finds nothing left to repair");
    Require(SameCommSettings(first, CommSettings), "a second load gives the same settings");
    for (int row = 0; row <= EthernetStationTableRecord::StationCount; ++row)
        Require(firstTable.Rows[row].Host == EthernetStationTable.Rows[row].Host &&
                    firstTable.Rows[row].Port == EthernetStationTable.Rows[row].Port &&
                    firstTable.Rows[row].Name == EthernetStationTable.Rows[row].Name,
                "a second load gives the same stations");

    ProgramOptions = {};
    TReg reg;
    LoadProgramOptions(reg);
    CheckProgramOptions(stored, stored.count(QStringLiteral("PW")) ? stored.at(QStringLiteral("PW")) : QString());
    return 0;
}
