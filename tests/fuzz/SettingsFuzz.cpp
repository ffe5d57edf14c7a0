// Stored settings values as the program loads them: the communication
// settings, the program options, and the settings component's own text and
// number reading. The input is text, one "NAME=VALUE" per line; each value is
// stored as a string under that name below both the communication settings key
// and the program options key, as a user or another tool could leave it: the
// target writes the settings file's text itself and puts it in place, and the
// program reads it with Qt's reader. What the program stores in turn stays in
// this process, as the fuzz build's settings component keeps it there: Qt's
// writer and a whole-file store would cost many times all the rest of a run.
// A clear password is hashed when it is read, with the fuzz build's one round.

#include "platform/PasswordHash.h"
#include "platform/ProgramOptionsStore.h"
#include "comm/CommSettingsStore.h"
#include "platform/Reg.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStringList>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace pemtra;
using fuzz::Require;

namespace {

constexpr int kMaxValues = 64;
using Stored = std::map<QString, QString>;

const QString &SettingsFile()
{
    static const QString name =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tolvane"), QStringLiteral("Pemtra"))
            .fileName();
    return name;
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

bool IsAsciiHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

void AppendHex4(QByteArray &text, char16_t u)
{
    static const char digits[] = "0123456789abcdef";
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(u >> shift) & 0xF];
}

// A key as Qt's INI reader reads it: "/" written as "\\", letters, digits and
// "_-." as they are, every other character as "%U" and four hex digits.
void AppendKey(QByteArray &text, const QString &key)
{
    for (const QChar c : key) {
        const char16_t u = c.unicode();
        if (u == u'/') {
            text += '\\';
        } else if ((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
                   u == u'-' || u == u'.') {
            text += static_cast<char>(u);
        } else {
            text += "%U";
            AppendHex4(text, u);
        }
    }
}

// A text value as Qt's INI reader reads it, in quotes: quote and backslash
// escaped, every character outside printable ASCII as "\x" and its hex
// digits, and a hex digit right after such an escape escaped as well, as the
// reader takes every hex digit that follows. A leading "@" marks a typed
// value and is doubled.
void AppendValue(QByteArray &text, const QString &value)
{
    text += '"';
    if (value.startsWith(QLatin1Char('@'))) text += '@';
    bool afterHex = false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7F || (afterHex && IsAsciiHexDigit(u))) {
            text += "\\x";
            AppendHex4(text, u);
            afterHex = true;
            continue;
        }
        afterHex = false;
        if (u == u'"' || u == u'\\') text += '\\';
        text += static_cast<char>(u);
    }
    text += '"';
}

qint64 MtimeMs(const struct stat &info) { return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000; }

// Puts the values in place as a new settings file, as another program would.
// Like the program's own store it gives a file of the old one's size a later
// time of change than the old one to the millisecond: Qt, which the program
// reads the file with, tells files apart by size and time alone.
void StoreAll(const Stored &stored)
{
    // Kept from run to run, with its room.
    static QByteArray text;
    text.resize(0);
    text += "[General]\n";
    for (const QString &path : {TReg::SettingsKey(kCommSettingsRegistryPath, kCommSettingsSubKey, QString()),
                                TReg::SettingsKey(kSetupRegistryPath, kProgramOptionsSubKey, QString())}) {
        QByteArray prefix;
        AppendKey(prefix, path);
        for (const auto &[name, value] : stored) {
            text += prefix;
            AppendKey(text, name);
            text += '=';
            AppendValue(text, value);
            text += '\n';
        }
    }
    const QByteArray file = QFile::encodeName(SettingsFile());
    const QByteArray fresh = file + ".new";
    const int handle = ::open(fresh.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Require(handle >= 0, "the settings file can be written");
    Require(::write(handle, text.constData(), static_cast<size_t>(text.size())) == text.size(),
            "the whole settings file is written");
    struct stat before {};
    struct stat after {};
    if (::stat(file.constData(), &before) == 0 && ::fstat(handle, &after) == 0 && before.st_size == after.st_size &&
        MtimeMs(after) <= MtimeMs(before)) {
        const qint64 later = MtimeMs(before) + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(later / 1000), static_cast<long>(later % 1000) * 1000000}};
        Require(::futimens(handle, times) == 0, "the settings file's time can be set");
    }
    ::close(handle);
    Require(::rename(fresh.constData(), file.constData()) == 0, "the settings file can be replaced");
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
    QDir().mkpath(QFileInfo(SettingsFile()).absolutePath());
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
    const int storesBefore = SettingsStoresKeptInProcess();
    LoadCommSettings();
    Require(SettingsStoresKeptInProcess() == storesBefore, "a second load finds nothing left to repair");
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
