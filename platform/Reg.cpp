#include "platform/Reg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QVariant>

namespace pemtra {

namespace {

const QString kOrganisation = QStringLiteral("Tolvane");
const QString kApplication = QStringLiteral("Pemtra");

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// A fresh settings object per access: objects of one process share their data,
// so a value written by one window is what the next read of another sees.
struct Settings {
    explicit Settings(TRoot root)
        : s(QSettings::NativeFormat, root == rHKEY_LOCAL_MACHINE ? QSettings::SystemScope : QSettings::UserScope,
            kOrganisation, kApplication)
    {
        // The user's settings never fall back to system-wide ones, as the two roots never did.
        s.setFallbacksEnabled(false);
    }
    QSettings s;
};

// The user's settings hold password hashes, so only the user may read the
// file. A new file is made private before the first value goes into it, and
// one whose mode was widened is narrowed again; the atomic rewrite of every
// write keeps the mode of the file it replaces.
void keepPrivate(const QString &fileName)
{
    constexpr QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                                QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileInfo info(fileName);
    if (!info.exists()) {
        QDir().mkpath(info.absolutePath());
        QFile file(fileName);
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, ownerOnly);
        return;
    }
    if (info.isFile() && (info.permissions() & others)) QFile::setPermissions(fileName, ownerOnly);
}

void appendSegments(QStringList &segments, const QString &path)
{
    QString normalised = path;
    normalised.replace(QLatin1Char('\\'), QLatin1Char('/'));
    for (const QString &part : normalised.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        segments.append(part);
}

QString groupPath(const QString &path, const QString &subKey)
{
    QStringList segments;
    appendSegments(segments, path);
    appendSegments(segments, subKey);
    return segments.join(QLatin1Char('/'));
}

} // namespace

std::optional<int32_t> TryStrToInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i < n && text[i] == QLatin1Char('$')) {
        ++i;
        if (i == n) return std::nullopt;
        uint64_t value = 0;
        for (; i < n; ++i) {
            const int digit = hexDigit(text[i]);
            if (digit < 0) return std::nullopt;
            value = value * 16 + static_cast<uint64_t>(digit);
            if (value > 0xFFFFFFFFull) return std::nullopt;
        }
        uint32_t bits = static_cast<uint32_t>(value);
        if (negative) bits = 0u - bits;
        return static_cast<int32_t>(bits);
    }
    if (i == n) return std::nullopt;
    int64_t value = 0;
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < n; ++i) {
        const char16_t u = text[i].unicode();
        if (u < u'0' || u > u'9') return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > limit) return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

int32_t StrToIntDef(const QString &text, int32_t fallback)
{
    const auto value = TryStrToInt(text);
    return value ? *value : fallback;
}

QString TCustomRegistry::SettingsKey(const QString &path, const QString &subKey, const QString &name)
{
    const QString group = groupPath(path, subKey);
    return group.isEmpty() ? name : group + QLatin1Char('/') + name;
}

bool TCustomRegistry::OpenKey()
{
    Settings settings(FRoot);
    settings.s.beginGroup(groupPath(FPath, FSection));
    return !settings.s.childKeys().isEmpty() || !settings.s.childGroups().isEmpty();
}

void TCustomRegistry::CloseKey()
{
    // Every write is stored when it is made; there is nothing left open.
}

QString TCustomRegistry::ReadString(const QString &subKey, const QString &name, const QString &fallback) const
{
    Settings settings(FRoot);
    const QVariant value = settings.s.value(SettingsKey(FPath, subKey, name));
    // Only string values are ours; anything else (a list, bytes, a typed value
    // written by another tool) reads as missing.
    if (!value.isValid() || value.metaType().id() != QMetaType::QString) return fallback;
    return value.toString();
}

int32_t TCustomRegistry::ReadInteger(const QString &subKey, const QString &name, int32_t fallback) const
{
    // A missing value reads as the empty text, which never converts.
    return StrToIntDef(ReadString(subKey, name, QString()), fallback);
}

bool TCustomRegistry::ReadBool(const QString &subKey, const QString &name, bool fallback) const
{
    const auto number = TryStrToInt(ReadString(subKey, name, QString()));
    return number ? *number > 0 : fallback;
}

void TCustomRegistry::WriteString(const QString &subKey, const QString &name, const QString &value)
{
    Settings settings(FRoot);
    if (FRoot == rHKEY_CURRENT_USER) keepPrivate(settings.s.fileName());
    const QString key = SettingsKey(FPath, subKey, name);
    const QVariant previous = settings.s.value(key);
    settings.s.setValue(key, value);
    settings.s.sync();
    if (settings.s.status() == QSettings::NoError) return;
    // The store failed: take the value back so this process keeps reading what
    // is really stored, not a pending change that never arrived.
    if (previous.isValid())
        settings.s.setValue(key, previous);
    else
        settings.s.remove(key);
}

void TCustomRegistry::WriteInteger(const QString &subKey, const QString &name, int32_t value)
{
    WriteString(subKey, name, QString::number(value));
}

void TCustomRegistry::WriteBool(const QString &subKey, const QString &name, bool value)
{
    WriteString(subKey, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TCustomRegistry::ValueExists(const QString &subKey, const QString &name) const
{
    Settings settings(FRoot);
    return settings.s.contains(SettingsKey(FPath, subKey, name));
}

void TCustomRegistry::DeleteValue(const QString &subKey, const QString &name)
{
    Settings settings(FRoot);
    settings.s.remove(SettingsKey(FPath, subKey, name));
    settings.s.sync();
}

} // namespace pemtra
