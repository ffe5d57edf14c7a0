#include "platform/Reg.h"

#include "platform/MessageLayer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// One value to store, or to remove (no value).
struct SettingsChange {
    TRoot root;
    QString key;
    std::optional<QString> value;
};

// The writes held back by the open batches.
struct HeldWrites {
    int depth = 0;
    QString what;
    std::vector<SettingsChange> changes;
};
HeldWrites g_held;

const SettingsChange *heldChange(TRoot root, const QString &key)
{
    for (auto it = g_held.changes.rbegin(); it != g_held.changes.rend(); ++it)
        if (it->root == root && it->key == key) return &*it;
    return nullptr;
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

qint64 mtimeMs(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// Writes all of `bytes` to `handle`; the reason when the disk took less.
std::optional<QString> writeWhole(int handle, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(handle, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return systemError(written < 0 ? errno : ENOSPC);
        done += written;
    }
    return std::nullopt;
}

// The settings folder, held by one store at a time among this program's
// processes. The kernel lets go of it when a process ends, however it ends,
// so a store that was killed leaves no lock behind.
class FolderLock {
public:
    explicit FolderLock(const QString &folder)
        : m_handle(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~FolderLock()
    {
        if (m_handle >= 0) ::close(m_handle);
    }
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // False when another process kept it far longer than a store takes. A
    // folder that takes no lock (some network file systems) is written without.
    bool Take()
    {
        const QDeadlineTimer deadline(10000);
        while (m_handle >= 0 && ::flock(m_handle, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return true;
            if (deadline.hasExpired()) return false;
            QThread::msleep(5);
        }
        return true;
    }
    // Brings the folder's entries (a rename) to the disk.
    void Sync() const
    {
        if (m_handle >= 0) ::fsync(m_handle);
    }

private:
    int m_handle;
};

QString settingsFileName(TRoot root)
{
    Settings settings(root);
    return settings.s.fileName();
}

// Stores `changes` (all of one root) as a new settings file: Qt's own writer
// rewrites a private copy, so the keys, their order and the text are what it
// has always written; that text goes into a second new file, which is
// flushed, synced and read back whole before it replaces the settings file
// in one rename. Nothing of the settings file changes before that rename, so
// a full disk, a file-size limit or a killed process leaves its last whole
// version. The reason when the store failed.
std::optional<QString> storeChanges(TRoot root, const std::vector<SettingsChange> &changes)
{
    // A store that changes nothing (a poll that writes back what it read)
    // leaves the file alone: no write, and nothing to fail on a full disk.
    {
        Settings settings(root);
        const auto unchanged = [&](const SettingsChange &change) {
            const QVariant stored = settings.s.value(change.key);
            if (!change.value) return !stored.isValid();
            return stored.metaType().id() == QMetaType::QString && stored.toString() == *change.value;
        };
        if (std::all_of(changes.begin(), changes.end(), unchanged)) return std::nullopt;
    }
    const QString fileName = settingsFileName(root);
    const QFileInfo named(fileName);
    // A link to the settings file is kept and the file it points at replaced.
    const QString target =
        named.isSymLink() && !named.canonicalFilePath().isEmpty() ? named.canonicalFilePath() : named.absoluteFilePath();
    const QFileInfo info(target);
    if (info.exists() && !info.isFile()) return QStringLiteral("%1 is not a file").arg(QDir::toNativeSeparators(target));
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) return QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder));

    FolderLock lock(folder);
    if (!lock.Take()) return QStringLiteral("the settings file is in use by another program");

    QByteArray stored;
    if (info.exists()) {
        QFile file(target);
        if (!file.open(QIODevice::ReadOnly)) return file.errorString();
        stored = file.readAll();
        if (file.error() != QFileDevice::NoError) return file.errorString();
    }

    const QString pattern = target + QStringLiteral(".XXXXXX");
    QTemporaryFile work(pattern);
    if (!work.open()) return work.errorString();
    if (auto failed = writeWhole(work.handle(), stored)) return failed;
    work.close();
    QStringList expected;
    {
        QSettings copy(work.fileName(), QSettings::IniFormat);
        for (const SettingsChange &change : changes) {
            if (change.value)
                copy.setValue(change.key, *change.value);
            else
                copy.remove(change.key);
        }
        copy.sync();
        // A stored file Qt could read only in part is rewritten as Qt read it, as it always was.
        if (copy.status() == QSettings::AccessError) return QStringLiteral("the new settings could not be written");
        expected = copy.allKeys();
    }
    QFile written(work.fileName());
    if (!written.open(QIODevice::ReadOnly)) return written.errorString();
    const QByteArray text = written.readAll();
    if (written.error() != QFileDevice::NoError) return written.errorString();
    written.close();

    // Made private, as the settings hold password hashes.
    QTemporaryFile fresh(pattern);
    if (!fresh.open()) return fresh.errorString();
    if (auto failed = writeWhole(fresh.handle(), text)) return failed;
    if (::fsync(fresh.handle()) != 0) return systemError(errno);
    {
        // Qt's writer does not tell when the disk took only part of its text.
        // It ends every line, a value's line breaks written as escapes, and
        // writes no section without values: a text cut short ends inside a
        // line or lacks whole values when it is read back.
        QSettings check(fresh.fileName(), QSettings::IniFormat);
        QStringList keys = check.allKeys();
        keys.sort();
        expected.sort();
        if ((!text.isEmpty() && !text.endsWith('\n')) || check.status() != QSettings::NoError || keys != expected)
            return QStringLiteral("the new settings file could not be written in full");
    }
    // Settings objects of this process notice a changed file by its size and
    // its time of change to the millisecond: a file of the same size written
    // within the same millisecond is given a later time, so no one keeps
    // reading the values it replaced.
    struct stat before {};
    struct stat after {};
    if (::stat(QFile::encodeName(target).constData(), &before) == 0 && ::fstat(fresh.handle(), &after) == 0 &&
        before.st_size == after.st_size && mtimeMs(after) <= mtimeMs(before)) {
        const qint64 later = mtimeMs(before) + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(later / 1000), static_cast<long>(later % 1000) * 1000000}};
        if (::futimens(fresh.handle(), times) != 0) return systemError(errno);
    }
    fresh.close();
    if (::rename(QFile::encodeName(fresh.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return systemError(errno);
    fresh.setAutoRemove(false);
    // The rename itself reaches the disk with the folder.
    lock.Sync();
    return std::nullopt;
}

void warnNotSaved(const QString &what, const QString &reason)
{
    platform::showWarning(QStringLiteral("The %1 could not be saved: %2.").arg(what, reason));
}

// The key as the program names it: "SOFTWARE\Tolvane\Pemtra\SETUP\PRG\L1B".
QString registryName(const QString &key)
{
    QString name = key;
    return name.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A write of one value: held by an open batch, otherwise stored at once.
void writeValue(TRoot root, const QString &key, std::optional<QString> value)
{
    if (g_held.depth > 0) {
        g_held.changes.push_back({root, key, std::move(value)});
        return;
    }
    if (const auto reason = storeChanges(root, {{root, key, std::move(value)}}))
        warnNotSaved(QStringLiteral("setting ") + registryName(key), *reason);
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
    const QString group = groupPath(FPath, FSection);
    for (const SettingsChange &change : g_held.changes)
        if (change.root == FRoot && change.value && (group.isEmpty() || change.key.startsWith(group + QLatin1Char('/'))))
            return true;
    Settings settings(FRoot);
    settings.s.beginGroup(group);
    return !settings.s.childKeys().isEmpty() || !settings.s.childGroups().isEmpty();
}

void TCustomRegistry::CloseKey()
{
    // Every write is stored when it is made or when its batch ends; there is nothing left open.
}

QString TCustomRegistry::ReadString(const QString &subKey, const QString &name, const QString &fallback) const
{
    const QString key = SettingsKey(FPath, subKey, name);
    if (const SettingsChange *held = heldChange(FRoot, key)) return held->value.value_or(fallback);
    Settings settings(FRoot);
    const QVariant value = settings.s.value(key);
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
    writeValue(FRoot, SettingsKey(FPath, subKey, name), value);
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
    const QString key = SettingsKey(FPath, subKey, name);
    if (const SettingsChange *held = heldChange(FRoot, key)) return held->value.has_value();
    Settings settings(FRoot);
    return settings.s.contains(key);
}

void TCustomRegistry::DeleteValue(const QString &subKey, const QString &name)
{
    writeValue(FRoot, SettingsKey(FPath, subKey, name), std::nullopt);
}

SettingsBatch::SettingsBatch(const QString &what) : m_exceptions(std::uncaught_exceptions())
{
    if (g_held.depth++ == 0) {
        g_held.what = what;
        g_held.changes.clear();
    }
}

SettingsBatch::~SettingsBatch()
{
    if (--g_held.depth > 0) return;
    std::vector<SettingsChange> changes;
    changes.swap(g_held.changes);
    // A store left by an exception is incomplete: none of it is kept.
    if (std::uncaught_exceptions() > m_exceptions) return;
    std::optional<QString> reason;
    for (const TRoot root : {rHKEY_CURRENT_USER, rHKEY_LOCAL_MACHINE}) {
        std::vector<SettingsChange> ofRoot;
        for (const SettingsChange &change : changes)
            if (change.root == root) ofRoot.push_back(change);
        if (ofRoot.empty()) continue;
        if (auto failed = storeChanges(root, ofRoot); failed && !reason) reason = std::move(failed);
    }
    if (reason) warnNotSaved(g_held.what, *reason);
}

} // namespace pemtra
