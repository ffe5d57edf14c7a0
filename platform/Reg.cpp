#include "platform/Reg.h"

#include "platform/MessageLayer.h"
#include "platform/Waits.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStringList>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <memory>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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

// A settings object made the way the program has always named its settings:
// it finds the file of a root where QSettings::setPath put it.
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

// Appends the key path `path` to `key`, "\\" and "/" alike separating its
// parts and empty parts left out.
void appendSegments(QString &key, QStringView path)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != QLatin1Char('\\') && path[i] != QLatin1Char('/')) continue;
        if (i > start) {
            if (!key.isEmpty()) key += QLatin1Char('/');
            key += path.mid(start, i - start);
        }
        start = i + 1;
    }
}

QString groupPath(const QString &path, const QString &subKey)
{
    QString group;
    group.reserve(path.size() + subKey.size() + 1);
    appendSegments(group, path);
    appendSegments(group, subKey);
    return group;
}

// Where a value lives: its group ("SOFTWARE/Tolvane/Pemtra/SETUP/PRG") and its
// name in it ("L1B"), as Qt names the key "SOFTWARE/Tolvane/Pemtra/SETUP/PRG/L1B".
struct ValueAddress {
    QString group;
    QString name;

    QString Key() const { return group.isEmpty() ? name : group + QLatin1Char('/') + name; }
};

// A load reads dozens of values of one key path in a row: its group is
// worked out once.
const QString &memoGroup(const QString &path, const QString &subKey)
{
    static QString lastPath;
    static QString lastSubKey;
    static QString lastGroup = groupPath(lastPath, lastSubKey);
    if (path != lastPath || subKey != lastSubKey) {
        lastGroup = groupPath(path, subKey);
        lastPath = path;
        lastSubKey = subKey;
    }
    return lastGroup;
}

ValueAddress valueAddress(const QString &path, const QString &subKey, const QString &name)
{
    const QString &group = memoGroup(path, subKey);
    if (!name.isEmpty() && !name.contains(QLatin1Char('/'))) return {group, name};
    // A name with parts of its own addresses what Qt makes of the whole key:
    // "/" separates, empty parts are left out.
    QString key = group;
    for (const QStringView part : QStringView(name).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!key.isEmpty()) key += QLatin1Char('/');
        key += part;
    }
    const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
    return {slash < 0 ? QString() : key.left(slash), key.mid(slash + 1)};
}

// A value as the settings file holds it. Only string values are ours; anything
// else (a list, bytes, a typed value written by another tool) is there but
// reads as missing, and a value Qt cannot make anything of counts as absent
// where a store asks whether it is there.
struct StoredValue {
    enum Kind : quint8 { Text, OtherType, Invalid };
    QString text;
    Kind kind = Text;
};

// One value to store, or to remove (no value).
struct SettingsChange {
    TRoot root;
    ValueAddress address;
    std::optional<QString> value;
};

// A batch and the writes it holds back. `loopLevel` is the event loop its
// code runs in: a write from a deeper loop comes from a handler that ran
// during a wait inside the batch, and is not the batch's.
struct OpenBatch {
    int loopLevel;
    QString what;
    std::vector<SettingsChange> changes;
};
// The open batches, the innermost last.
std::vector<OpenBatch> g_batches;

int currentLoopLevel() { return QThread::currentThread()->loopLevel(); }

// The batch a write made here belongs to, if any.
OpenBatch *owningBatch()
{
    if (g_batches.empty() || g_batches.back().loopLevel != currentLoopLevel()) return nullptr;
    return &g_batches.back();
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

qint64 mtimeMs(const struct stat &info)
{
    return qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
}

// How long this process must have seen a settings file another program left
// short or with its last line open unchanged before it is taken as that
// program's finished edit rather than a rewrite in place still going on.
constexpr qint64 kLeftAloneMs = 2000;

// The settings file's text as read at one moment, and which file it was,
// with its size and times just before.
struct SettingsText {
    bool exists = false;
    QByteArray bytes;
    struct stat info {};
};

// Reads the open file whole from its start; the reason when it cannot.
std::optional<QString> readText(int handle, SettingsText &text)
{
    struct stat info {};
    if (::fstat(handle, &info) != 0) return systemError(errno);
    text = {true, {}, info};
    char buffer[16384];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(handle, buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return systemError(errno);
        if (got == 0) return std::nullopt;
        text.bytes.append(buffer, got);
        offset += got;
    }
}

std::optional<SettingsText> readText(int handle)
{
    SettingsText text;
    if (readText(handle, text)) return std::nullopt;
    return text;
}

// Reads the file at `path`; one that is not there reads as no file.
std::optional<QString> readText(const QString &path, SettingsText &text)
{
    const int handle = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (handle < 0) {
        text = {};
        return errno == ENOENT ? std::nullopt : std::optional<QString>(systemError(errno));
    }
    auto failed = readText(handle, text);
    ::close(handle);
    return failed;
}

// Whether the two show one version of a file: the same file, of the same
// size, last written at the same time. Its time of change is left out, as a
// rename alone moves it.
bool sameVersion(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return sameVersion(a, b) && a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The settings file of one root as this process read it last. Making a
// settings object by organisation and name looks at four files, and Qt's
// lookup of a key allocates as it goes: together they cost far more than
// anything else a load does, and a load reads dozens of values. So the file
// is found once and read whole into a table, and kept open. A read asks the
// kernel whether the name still leads to the file read, unchanged: a store
// replaces the file, an editor that writes in place changes its size or
// times, and a settings object of this process writes a new file when it
// syncs (a value such an object holds is seen once it is written). Only then
// is the file read again, by Qt's reader, as every read used to.
class StoredSettings {
public:
    explicit StoredSettings(TRoot root) : m_fileName(Settings(root).s.fileName()) { Read(); }
    ~StoredSettings() { Close(); }
    StoredSettings(const StoredSettings &) = delete;
    StoredSettings &operator=(const StoredSettings &) = delete;

    const QString &FileName() const { return m_fileName; }

    // Reads the file again when it is no longer the one read. The reads of one
    // batch (a load or a save, a few dozen values in a row) see the file as it
    // was at the first of them: one look at the file serves them all.
    StoredSettings &Current()
    {
        if (!g_batches.empty()) {
            if (m_checkedInBatch) return *this;
            m_checkedInBatch = true;
        }
        return Fresh();
    }

    // The file as it is now, whatever batch is open.
    StoredSettings &Fresh()
    {
        if (!Unchanged()) Read();
        return *this;
    }

    // A batch begins, or the file was stored: the next read looks at the file again.
    void LookAgain() { m_checkedInBatch = false; }

    // How long the file, as this process last looked at it, must still lie
    // unchanged to be taken as another program's finished edit.
    qint64 MsUntilLeftAlone() const
    {
        return m_look ? std::max<qint64>(0, kLeftAloneMs - m_lookedSince.elapsed()) : 0;
    }

    // Notes a look at the file: when this process first saw it as it is now.
    void Looked(const SettingsText &text)
    {
        if (!text.exists) {
            m_look.reset();
        } else if (!m_look || !sameVersion(*m_look, text.info)) {
            m_look = text.info;
            m_lookedSince.start();
        }
    }

    // Whether `text`, read from the file now, is a whole version of it to
    // build a store on. Another program that rewrites the file in place
    // (truncates it, then writes) leaves it empty, short or ending inside a
    // line for a while. A new file put in place by a rename is whole as it
    // comes; the same file read shorter than it was is not. A file nobody
    // has written for a while is not being rewritten: what it holds, however
    // short or with its last line open, is what another program left there
    // (an edit by hand), and is built on, never undone. Whether nobody has
    // written it is judged by this process's own looks, on this machine's
    // steady clock: the time the file bears comes from the clock of whoever
    // wrote it (a file server's, one set back since), and a writer that
    // stalls mid-write leaves a time that only grows older.
    bool Whole(const SettingsText &text) const
    {
        if (!text.exists) return true;
        if (m_look && sameVersion(*m_look, text.info) && m_lookedSince.hasExpired(kLeftAloneMs)) return true;
        if (!text.bytes.isEmpty() && !text.bytes.endsWith('\n')) return false;
        if (!m_whole) return true;
        if (text.bytes.isEmpty()) return m_whole->bytes.isEmpty();
        return !(text.info.st_dev == m_whole->info.st_dev && text.info.st_ino == m_whole->info.st_ino) ||
               text.bytes.size() >= m_whole->bytes.size();
    }
    // The text of a whole version read; a file that is gone has none.
    void Saw(const SettingsText &text)
    {
        if (!text.exists)
            m_whole.reset();
        else if (Whole(text))
            m_whole = text;
    }
    // The text a store of this process put in place: whole, however much
    // shorter than the last (a store that removed the last value leaves an
    // empty file).
    void Stored(const SettingsText &text) { m_whole = text; }

    const StoredValue *Find(const ValueAddress &address) const
    {
        const auto group = m_groups.constFind(address.group);
        if (group == m_groups.constEnd()) return nullptr;
        const auto value = group->constFind(address.name);
        return value == group->constEnd() ? nullptr : &*value;
    }

    // Whether the group holds any value, directly or below it.
    bool HoldsGroup(const QString &group) const
    {
        for (auto it = m_groups.constBegin(); it != m_groups.constEnd(); ++it) {
            if (it->isEmpty()) continue;
            if (group.isEmpty() || it.key() == group ||
                (it.key().startsWith(group) && it.key().at(group.size()) == QLatin1Char('/')))
                return true;
        }
        return false;
    }

    // A store this process keeps instead of writing it.
    void Keep(const ValueAddress &address, const std::optional<QString> &value)
    {
        if (value)
            m_groups[address.group][address.name] = {*value, StoredValue::Text};
        else if (const auto group = m_groups.find(address.group); group != m_groups.end())
            group->remove(address.name);
    }

private:
    void Close()
    {
        if (m_handle >= 0) ::close(m_handle);
        m_handle = -1;
    }

    // The name is looked at, not the open file: a file replaced while a second
    // link still holds the old one, or a link to the settings turned to
    // another file, is a change as well. The open file keeps its inode from
    // being reused, so a new file never passes for the one read.
    bool Unchanged() const
    {
        struct stat now {};
        if (::stat(m_name.constData(), &now) != 0) return !m_existed;
        return m_existed && sameFile(now, m_seen);
    }

    void Read()
    {
        Close();
        // Opened before it is read: a file replaced in between is read again at the next access.
        m_handle = ::open(m_name.constData(), O_RDONLY | O_CLOEXEC);
        m_existed = m_handle >= 0 ? ::fstat(m_handle, &m_seen) == 0 : ::stat(m_name.constData(), &m_seen) == 0;
        if (m_handle >= 0) {
            if (const auto text = readText(m_handle)) {
                Looked(*text);
                Saw(*text);
            }
        } else if (!m_existed) {
            Looked(SettingsText{});
            Saw(SettingsText{});
        }
        m_groups.clear();
        // Qt keeps what it read of a file for the process and reads it again only
        // when the file's size or time of change differs; a store therefore gives
        // a file of the old one's size a later time (below).
        QSettings file(m_fileName, QSettings::IniFormat);
        QString group;
        QHash<QString, StoredValue> *values = nullptr;
        for (const QString &key : file.allKeys()) {
            const QVariant value = file.value(key);
            const qsizetype slash = key.lastIndexOf(QLatin1Char('/'));
            // Keys come in order, those of one group together.
            const QStringView keyGroup = QStringView(key).left(std::max<qsizetype>(slash, 0));
            if (!values || keyGroup != group) {
                group = keyGroup.toString();
                values = &m_groups[group];
            }
            StoredValue &stored = (*values)[key.mid(slash + 1)];
            if (!value.isValid())
                stored.kind = StoredValue::Invalid;
            else if (value.metaType().id() != QMetaType::QString)
                stored.kind = StoredValue::OtherType;
            else
                stored.text = value.toString();
        }
    }

    QString m_fileName;
    QByteArray m_name = QFile::encodeName(m_fileName);
    int m_handle = -1;
    bool m_existed = false;
    bool m_checkedInBatch = false;
    struct stat m_seen {};
    QHash<QString, QHash<QString, StoredValue>> m_groups;
    std::optional<SettingsText> m_whole;
    // The file as this process first saw it in its present version, and since when.
    std::optional<struct stat> m_look;
    QElapsedTimer m_lookedSince;
};

std::unique_ptr<StoredSettings> g_stored[2];

StoredSettings &storedSettings(TRoot root)
{
    std::unique_ptr<StoredSettings> &stored = g_stored[root == rHKEY_LOCAL_MACHINE ? 1 : 0];
    if (!stored) stored = std::make_unique<StoredSettings>(root);
    return *stored;
}

// What an open batch holds back for the value, the innermost batch first.
const SettingsChange *heldChange(TRoot root, const ValueAddress &address)
{
    for (auto batch = g_batches.rbegin(); batch != g_batches.rend(); ++batch)
        for (auto it = batch->changes.rbegin(); it != batch->changes.rend(); ++it)
            if (it->root == root && it->address.name == address.name && it->address.group == address.group)
                return &*it;
    return nullptr;
}

#ifdef PEMTRA_FUZZ_BUILD
int g_keptStores = 0;
#endif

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

// How long a store waits for the settings folder: it runs on the windows'
// thread, and a store takes a few milliseconds, so a holder that keeps it
// longer is stuck rather than busy.
constexpr int kFolderLockWaitMs = 1000;
// How long a store reads the file again while another program is still
// writing it in place, and builds anew on a file changed under it.
constexpr int kSettleMs = 300;
const QString kBeingChanged = QStringLiteral("the settings file is being changed by another program");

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

    // False when another process kept it beyond the wait. A folder that takes
    // no lock (some network file systems) is written without.
    bool Take()
    {
        const QDeadlineTimer deadline(kFolderLockWaitMs);
        while (m_handle >= 0 && ::flock(m_handle, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return true;
            if (deadline.hasExpired()) return false;
            QThread::msleep(5);
        }
        m_held = m_handle >= 0;
        return true;
    }
    // Whether no other store of this program can be under way.
    bool Held() const { return m_held; }
    // Brings the folder's entries (a rename) to the disk.
    void Sync() const
    {
        if (m_handle >= 0) ::fsync(m_handle);
    }

private:
    int m_handle;
    bool m_held = false;
};

// The work files of a store of "Pemtra.conf" carry a mark of their own, so
// that no file a user keeps beside the settings ("Pemtra.conf.backup",
// "Pemtra.conf.old123") is ever taken for one: the store's two new texts
// ("Pemtra.conf.pemtra-store-XXXXXX"), and what Qt's writer makes beside the
// first of them while it rewrites it, its lock (".lock" added) and the name
// its new text is linked under before it takes the place of the old
// (".XXXXXX" added).
const QString kWorkFileMark = QStringLiteral(".pemtra-store-");

bool isRandomPart(QStringView part)
{
    return part.size() == 6 &&
           std::all_of(part.begin(), part.end(), [](QChar c) { return c.unicode() < 128 && c.isLetterOrNumber(); });
}

// Whether `name` is a work file a store of `fileName` makes.
bool isWorkFile(const QString &name, const QString &fileName)
{
    const QString start = fileName + kWorkFileMark;
    if (!name.startsWith(start)) return false;
    const QStringView rest = QStringView(name).mid(start.size());
    if (!isRandomPart(rest.left(6))) return false;
    const QStringView after = rest.mid(6);
    return after.isEmpty() || after == QLatin1String(".lock") ||
           (after.startsWith(QLatin1Char('.')) && isRandomPart(after.mid(1)));
}

// Another program's settings file that a store's work file came to hold is
// named in the warning and kept until the user removes it. It leaves the work
// files' shape before it is named (a name of its own, else its bytes in a
// copy), so that no clean-up takes it for one. Where it cannot, it stays
// under that name bearing a mark the clean-ups of every start pass by, as a
// process that starts again knows nothing of what this one kept; where even
// the mark is refused, the clean-ups of this process pass it by (full names).
const char kKeptMark[] = "user.pemtra.kept";
QStringList g_othersFilesInPlace;

bool markedKept(const QString &path)
{
    return ::lgetxattr(QFile::encodeName(path).constData(), kKeptMark, nullptr, 0) >= 0;
}

// Work files are made only under the folder lock: those found while holding
// it were left by a store that was killed.
void removeStaleWorkFiles(const QString &folder, const QString &fileName)
{
    QDir dir(folder);
    const QStringList names =
        dir.entryList({fileName + kWorkFileMark + QLatin1Char('*')}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (!isWorkFile(name, fileName)) continue;
        const QString path = dir.filePath(name);
        if (!g_othersFilesInPlace.contains(path) && !markedKept(path)) dir.remove(name);
    }
}

// The text a store builds on: the file as it is, once it is whole. While
// another program is rewriting it in place, it is read again until `settle`
// expires. A file that is still not whole then fails the store: building on
// the last whole version this process saw would undo what that program
// wrote. The reason when the file cannot be read or is not whole.
std::optional<QString> readWholeText(const QString &target, StoredSettings &settings, const QDeadlineTimer &settle,
                                     SettingsText &base)
{
    const auto look = [&] {
        auto failed = readText(target, base);
        if (!failed) settings.Looked(base);
        return failed;
    };
    if (auto failed = look()) return failed;
    while (!settings.Whole(base) && !settle.hasExpired()) {
        QThread::msleep(10);
        if (auto failed = look()) return failed;
    }
    if (!settings.Whole(base)) return kBeingChanged;
    settings.Saw(base);
    return std::nullopt;
}

// Writes the settings file `base` with `changes` made into `fresh`, a new
// file beside it, which ends closed: Qt's own writer rewrites a private copy,
// so the keys, their order and the text are what it has always written; that
// text goes into `fresh`, which is flushed, synced and read back whole.
// `written` is what it holds. The reason when it could not be written whole.
std::optional<QString> writeNewFile(const SettingsText &base, const std::vector<SettingsChange> &changes,
                                    const QString &pattern, QTemporaryFile &fresh, SettingsText &written)
{
    QTemporaryFile work(pattern);
    if (!work.open()) return work.errorString();
    if (auto failed = writeWhole(work.handle(), base.bytes)) return failed;
    work.close();
    QStringList expected;
    {
        QSettings copy(work.fileName(), QSettings::IniFormat);
        for (const SettingsChange &change : changes) {
            if (change.value)
                copy.setValue(change.address.Key(), *change.value);
            else
                copy.remove(change.address.Key());
        }
        copy.sync();
        // A stored file Qt could read only in part is rewritten as Qt read it, as it always was.
        if (copy.status() == QSettings::AccessError) return QStringLiteral("the new settings could not be written");
        expected = copy.allKeys();
    }
    QFile copied(work.fileName());
    if (!copied.open(QIODevice::ReadOnly)) return copied.errorString();
    const QByteArray text = copied.readAll();
    if (copied.error() != QFileDevice::NoError) return copied.errorString();
    copied.close();

    // Made private, as the settings hold password hashes.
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
    struct stat after {};
    if (base.exists && ::fstat(fresh.handle(), &after) == 0 && base.info.st_size == after.st_size &&
        mtimeMs(after) <= mtimeMs(base.info)) {
        const qint64 later = mtimeMs(base.info) + 1;
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(later / 1000), static_cast<long>(later % 1000) * 1000000}};
        if (::futimens(fresh.handle(), times) != 0) return systemError(errno);
    }
    if (readText(fresh.handle(), written)) written = {};
    fresh.close();
    return std::nullopt;
}

// Why a store failed, and what the program makes of it.
struct StoreFailure {
    enum Kind {
        Other,
        // Another program is changing the file: the values wait for it to lie unchanged.
        BeingChanged,
        // A link in the settings file's place leads where no file can be
        // made: every store fails alike until the user mends it, so it is
        // said once.
        LinkRefused,
    };
    QString reason;
    Kind kind = Other;
};

StoreFailure failure(const QString &reason)
{
    return {reason, reason == kBeingChanged ? StoreFailure::BeingChanged : StoreFailure::Other};
}

// How many links a store follows from the settings file's name, as the system does.
constexpr int kMostLinks = 40;

// The folder `path` names, as the system finds it, links and ".." taken in
// turn; nothing when that is no folder.
std::optional<QString> realFolder(const QString &path)
{
    char resolved[PATH_MAX];
    struct stat info {};
    if (!::realpath(QFile::encodeName(path).constData(), resolved) || ::stat(resolved, &info) != 0 ||
        !S_ISDIR(info.st_mode))
        return std::nullopt;
    return QFile::decodeName(resolved);
}

// The file a store replaces (`target`): the settings file, or the file a link
// in its place leads to, also when nothing is there yet (a link into a folder
// of dot files, whose file the first store makes); the link is kept. Each
// link is followed as the system follows it, so the store writes the file a
// read of the name opens: the link's text goes on from its own folder as the
// system found that, and the folder part of the text is left to the system
// as well, since ".." after a linked folder climbs out of where that leads,
// not back to where the text began. The failure when the link leads where no
// file can be made.
std::optional<StoreFailure> storeTarget(const QString &name, QString &target)
{
    target = QFileInfo(name).absoluteFilePath();
    const QString link = QDir::toNativeSeparators(target);
    const auto noFile = [&link] {
        return StoreFailure{QStringLiteral("the settings file %1 is a link that leads to no file").arg(link),
                            StoreFailure::LinkRefused};
    };
    for (int links = 0;; ++links) {
        char buffer[PATH_MAX];
        const ssize_t size = ::readlink(QFile::encodeName(target).constData(), buffer, sizeof buffer);
        if (size < 0) return std::nullopt;  // no link (any more): the chain ends here
        if (links == kMostLinks || size == static_cast<ssize_t>(sizeof buffer)) return noFile();
        const QString text = QFile::decodeName(QByteArray(buffer, size));
        const QString next =
            QDir::isAbsolutePath(text) ? text : target.left(target.lastIndexOf(QLatin1Char('/')) + 1) + text;
        const qsizetype slash = next.lastIndexOf(QLatin1Char('/'));
        const auto folder = realFolder(slash == 0 ? QStringLiteral("/") : next.left(slash));
        if (!folder)
            return StoreFailure{QStringLiteral("the settings file %1 is a link to %2, whose folder does not exist")
                                    .arg(link, QDir::toNativeSeparators(next)),
                                StoreFailure::LinkRefused};
        // A text that ends in a folder ("..", "sub/") names no file to make.
        const QString fileName = next.mid(slash + 1);
        if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")) return noFile();
        target = (*folder == QLatin1String("/") ? QString() : *folder) + QLatin1Char('/') + fileName;
    }
}

// Where a store's new file went, and what came out under the work file's name.
struct Placement {
    bool replaced = false;
    // The work file now holds a file another program put under the
    // settings file's name: it is that program's, and no store removes it.
    bool holdsOthersFile = false;
};

// Puts the new file `fresh` (the file `own`) in place of `target` only
// while that is still the version the new text was built on (`base`), so that
// an edit another program made meanwhile is built on anew rather than undone.
// The kernel has no rename that compares first, so the look and the rename
// come as close as they can: where the file system can, the two files are
// exchanged in one step and the one that came out is looked at; when it is
// not the one built on, it goes back at once. Should the name have been
// removed or given another file in that instant, what came out under the
// work file's name then is not the store's own: it is kept, never removed.
// What remains: for that moment the name shows the new text (a reader may
// take it); a program that opened the file before and writes it afterwards
// writes into a file no longer under the name, and so does one whose open
// empties the file, should the look come between the open's lookup of the
// name and its emptying (a busy machine can hold it there); a rewrite in
// place to the same size within one tick of the file system's clock passes
// for the file built on. Where the file system cannot exchange (some network
// file systems), the file is looked at just before a plain rename, and an
// edit between the two is lost.
std::optional<QString> putInPlace(const QString &fresh, const QString &target, const SettingsText &base,
                                  const struct stat &own, Placement &placement)
{
    placement = {};
    const QByteArray from = QFile::encodeName(fresh);
    const QByteArray to = QFile::encodeName(target);
    const auto holdsBase = [&base](const QByteArray &name) {
        struct stat now {};
        if (::lstat(name.constData(), &now) != 0) return !base.exists && errno == ENOENT;
        return base.exists && sameVersion(now, base.info);
    };
    if (!holdsBase(to)) return std::nullopt;
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(),
                    base.exists ? RENAME_EXCHANGE : RENAME_NOREPLACE) == 0) {
        if (!base.exists || holdsBase(from)) {
            placement.replaced = true;
            return std::nullopt;
        }
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) != 0) {
            placement.holdsOthersFile = true;
            return systemError(errno);
        }
        struct stat back {};
        const bool ours = ::lstat(from.constData(), &back) == 0 && back.st_dev == own.st_dev && back.st_ino == own.st_ino;
        placement.holdsOthersFile = !ours;
        if (!ours) return QStringLiteral("the file was replaced again as the store put it back");
        return std::nullopt;
    }
    // Gone, or put there, since the look.
    if (errno == ENOENT || errno == EEXIST) return std::nullopt;
    if (errno != EINVAL && errno != ENOSYS) return systemError(errno);
    if (::rename(from.constData(), to.constData()) != 0) return systemError(errno);
    placement.replaced = true;
    return std::nullopt;
}

struct KeptFile {
    QString name;
    // Why it could not be moved out of the work files' shape, nor copied out
    // of it, where it could not.
    std::optional<QString> notMoved = std::nullopt;
    std::optional<QString> notCopied = std::nullopt;
    // Whether it bears the mark that keeps it from the clean-ups of later starts.
    bool marked = false;
};

// Writes the bytes of the file `from` into a new file named by `pattern`,
// flushed and read back whole before it is named in `copy`; one cut short
// goes again. The reason when there is no such copy.
std::optional<QString> copyWhole(const QString &from, const QString &pattern, QString &copy)
{
    SettingsText text;
    if (auto failed = readText(from, text)) return failed;
    if (!text.exists) return systemError(ENOENT);
    QTemporaryFile out(pattern);
    if (!out.open()) return out.errorString();
    if (auto failed = writeWhole(out.handle(), text.bytes)) return failed;
    if (::fsync(out.handle()) != 0) return systemError(errno);
    SettingsText back;
    if (auto failed = readText(out.handle(), back)) return failed;
    if (back.bytes != text.bytes) return QStringLiteral("the copy did not read back as written");
    out.setAutoRemove(false);
    copy = out.fileName();
    return std::nullopt;
}

// Moves another program's settings file, which a store's work file came to
// hold, to a name of its own beside the settings ("Pemtra.conf.kept-XXXXXX"),
// which no store's clean-up takes. Where the file system refuses to rename
// it, the file is given that name as a second one and its work file's name is
// removed: a file system that has just exchanged two files may still refuse.
// Where it refuses that too, a whole copy takes that name, and only once the
// copy is on the disk does the work file's name go; without a copy the file
// stays under that name, marked, so that no start's clean-up removes it.
KeptFile keepOthersFile(QTemporaryFile &work, const QString &target, const FolderLock &lock)
{
    work.setAutoRemove(false);
    const QString pattern = target + QStringLiteral(".kept-XXXXXX");
    const QByteArray from = QFile::encodeName(work.fileName());
    KeptFile kept{.name = work.fileName()};
    QTemporaryFile standIn(pattern);
    standIn.setAutoRemove(false);
    if (!standIn.open()) {
        kept.notMoved = standIn.errorString();
    } else {
        standIn.close();
        const QByteArray to = QFile::encodeName(standIn.fileName());
        if (::rename(from.constData(), to.constData()) == 0) return {.name = standIn.fileName()};
        kept.notMoved = systemError(errno);
        // The name is taken only by its empty stand-in, which the second name replaces.
        if (::unlink(to.constData()) == 0 && ::link(from.constData(), to.constData()) == 0) {
            // Should this fail, the work file's name left is one more name of
            // the kept file, and a clean-up removes only that name.
            ::unlink(from.constData());
            return {.name = standIn.fileName()};
        }
    }
    // Marked before it is copied: a copy cut short by a kill leaves the file
    // whole under the work file's name, where no start's clean-up removes it.
    kept.marked = ::lsetxattr(from.constData(), kKeptMark, "1", 1, 0) == 0;
    QString copy;
    kept.notCopied = copyWhole(work.fileName(), pattern, copy);
    if (!kept.notCopied) {
        lock.Sync();
        // Should this fail, the file stays under that name as well: its bytes are in the copy.
        ::unlink(from.constData());
        return {.name = copy};
    }
    if (!kept.marked) g_othersFilesInPlace << work.fileName();
    return kept;
}

// Stores `changes` (all of one root) as a new settings file, built on the
// file as it is, which it replaces in one step. Nothing of the settings file
// changes before that step, so a full disk, a file-size limit or a killed
// process leaves its last whole version. Why the store failed, if it did.
std::optional<StoreFailure> storeChanges(TRoot root, const std::vector<SettingsChange> &changes)
{
    // A store that changes nothing (a poll that writes back what it read)
    // leaves the file alone: no write, and nothing to fail on a full disk.
    StoredSettings &settings = storedSettings(root).Fresh();
    const auto unchanged = [&](const SettingsChange &change) {
        const StoredValue *stored = settings.Find(change.address);
        if (!change.value) return !stored || stored->kind == StoredValue::Invalid;
        return stored && stored->kind == StoredValue::Text && stored->text == *change.value;
    };
    if (std::all_of(changes.begin(), changes.end(), unchanged)) return std::nullopt;
#ifdef PEMTRA_FUZZ_BUILD
    for (const SettingsChange &change : changes) settings.Keep(change.address, change.value);
    ++g_keptStores;
    return std::nullopt;
#endif
    QString target;
    if (auto refused = storeTarget(settings.FileName(), target)) return refused;
    const QFileInfo info(target);
    if (info.exists() && !info.isFile())
        return failure(QStringLiteral("%1 is not a file").arg(QDir::toNativeSeparators(target)));
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder))
        return failure(QStringLiteral("the folder %1 cannot be made").arg(QDir::toNativeSeparators(folder)));

    FolderLock lock(folder);
    if (!lock.Take()) return failure(QStringLiteral("the settings file is in use by another program"));
    if (lock.Held()) removeStaleWorkFiles(folder, info.fileName());

    const QString pattern = target + kWorkFileMark + QStringLiteral("XXXXXX");
    // The file another program changed while the new text was written is
    // built on anew, for as long as a store waits for a file being rewritten.
    const QDeadlineTimer settle(kSettleMs);
    for (;;) {
        SettingsText base;
        if (auto failed = readWholeText(target, settings, settle, base)) return failure(*failed);
        QTemporaryFile fresh(pattern);
        SettingsText written;
        if (auto failed = writeNewFile(base, changes, pattern, fresh, written)) return failure(*failed);
        struct stat own {};
        if (::lstat(QFile::encodeName(fresh.fileName()).constData(), &own) != 0) return failure(systemError(errno));
        Placement placement;
        if (auto failed = putInPlace(fresh.fileName(), target, base, own, placement); failed || placement.holdsOthersFile) {
            if (!placement.holdsOthersFile) return failure(*failed);
            const KeptFile kept = keepOthersFile(fresh, target, lock);
            QString said = QStringLiteral("another program changed the settings file while it was stored (%1); "
                                          "the file that program wrote is kept as %2")
                               .arg(*failed, QDir::toNativeSeparators(kept.name));
            if (kept.notCopied) {
                said += QStringLiteral(", which could be neither renamed (%1) nor copied (%2)")
                            .arg(kept.notMoved.value_or(QString()), *kept.notCopied);
                if (!kept.marked) said += QStringLiteral(": move it elsewhere before the program starts again");
            }
            return failure(said);
        }
        if (placement.replaced) {
            // The rename itself reaches the disk with the folder.
            lock.Sync();
            if (written.exists) settings.Stored(written);
            settings.LookAgain();
            // What `fresh` removes as it goes is the old settings file, or nothing.
            return std::nullopt;
        }
        if (settle.hasExpired()) return failure(kBeingChanged);
    }
}

// Warnings of failed stores, shown from the event loop: a store ends where
// its batch ends, in the middle of the code that wrote (a load at start-up, a
// destructor), where no box may open its modal loop.
QStringList g_warnings;
bool g_warningsPosted = false;
bool g_showingWarnings = false;
// The refusals of a link that were said: each once.
QStringList g_saidRefusals;

void postWarnings(int delayMs);

void showWarningsNow()
{
    if (g_showingWarnings) return;  // the box already open shows the rest after it
    g_showingWarnings = true;
    while (!g_warnings.isEmpty()) platform::showWarning(g_warnings.takeFirst());
    g_showingWarnings = false;
}

// How often a warning that waits for another box looks whether it closed.
constexpr int kBoxWaitMs = 200;

void showQueuedWarnings()
{
    g_warningsPosted = false;
    if (g_showingWarnings) return;
    // A handler run during a wait inside a batch: the batch's code is not done.
    if (!g_batches.empty()) {
        postWarnings(50);
        return;
    }
    // Nor inside a request's wait: the box would hold the request open.
    if (RequestInFlight()) {
        postWarnings(50);
        return;
    }
    // Another box came at the same moment (a question, a notice): this one
    // comes after it, not over it.
    if (platform::messageBoxOpen()) {
        postWarnings(kBoxWaitMs);
        return;
    }
    showWarningsNow();
}

void postWarnings(int delayMs)
{
    if (g_warningsPosted) return;
    g_warningsPosted = true;
    if (delayMs == 0)
        QMetaObject::invokeMethod(QCoreApplication::instance(), showQueuedWarnings, Qt::QueuedConnection);
    else
        QTimer::singleShot(delayMs, QCoreApplication::instance(), showQueuedWarnings);
}

void warnNotSaved(QString what, const StoreFailure &failed)
{
    if (failed.kind == StoreFailure::LinkRefused) {
        if (g_saidRefusals.contains(failed.reason)) return;
        g_saidRefusals << failed.reason;
        // Every setting fails alike: the box speaks of them all.
        what = QStringLiteral("settings");
    }
    const QString text = QStringLiteral("The %1 could not be saved: %2.").arg(what, failed.reason);
    // Without an application there is no event loop to show it from; no box can open either.
    if (!QCoreApplication::instance()) {
        platform::showWarning(text);
        return;
    }
    if (!g_warnings.contains(text)) g_warnings << text;
    postWarnings(0);
}

// The values of stores that found the file being changed by another
// program, kept (reads see them) until it has lain unchanged as the rule
// says, then stored, built on the file as that program left it; a store
// made meanwhile takes them along. `whats` name them in the warning should
// that fail too.
struct WaitingStore {
    std::vector<SettingsChange> changes;
    QStringList whats;
    QElapsedTimer since;  // since when values wait
    bool retryPosted = false;
};
WaitingStore g_waiting[2];
// Bumped when the settings move, so a retry posted before does nothing after.
unsigned g_settingsGeneration = 0;

// Another program that has not left the file alone for this long is not
// saving an edit but rewriting the file over and over: the values waiting
// are given up, and the user told.
constexpr qint64 kWaitingGivesUpMs = 10000;
// A moment beyond the time the file must lie unchanged, so the look that
// follows finds it has.
constexpr qint64 kLeftAloneMarginMs = 50;

WaitingStore &waitingStore(TRoot root) { return g_waiting[root == rHKEY_LOCAL_MACHINE ? 1 : 0]; }

// What a waiting store holds for the value, the latest first.
const SettingsChange *waitingChange(TRoot root, const ValueAddress &address)
{
    const std::vector<SettingsChange> &changes = waitingStore(root).changes;
    for (auto it = changes.rbegin(); it != changes.rend(); ++it)
        if (it->address.name == address.name && it->address.group == address.group) return &*it;
    return nullptr;
}

// What is written but not in the file yet: held by an open batch, or waiting.
const SettingsChange *unstoredChange(TRoot root, const ValueAddress &address)
{
    if (const SettingsChange *held = heldChange(root, address)) return held;
    return waitingChange(root, address);
}

// Until the file, as this process last looked at it, has lain unchanged.
void sleepUntilLeftAlone(TRoot root)
{
    QThread::msleep(static_cast<unsigned long>(storedSettings(root).MsUntilLeftAlone() + kLeftAloneMarginMs));
}

void postWaitingStore(TRoot root);

// Stores the waiting values now. While the file is still being changed,
// they wait on unless this is the last try or they have waited too long;
// a store that fails otherwise says so.
void storeWaiting(TRoot root, bool lastTry)
{
    WaitingStore &waiting = waitingStore(root);
    if (waiting.changes.empty()) return;
    const auto failed = storeChanges(root, waiting.changes);
    if (failed && failed->kind == StoreFailure::BeingChanged && !lastTry && !waiting.since.hasExpired(kWaitingGivesUpMs)) {
        postWaitingStore(root);
        return;
    }
    const WaitingStore done = std::exchange(waiting, {});
    if (failed)
        for (const QString &what : done.whats) warnNotSaved(what, *failed);
}

void postWaitingStore(TRoot root)
{
    WaitingStore &waiting = waitingStore(root);
    if (waiting.retryPosted) return;
    waiting.retryPosted = true;
    const unsigned generation = g_settingsGeneration;
    const qint64 delay = storedSettings(root).MsUntilLeftAlone() + kLeftAloneMarginMs;
    QTimer::singleShot(static_cast<int>(delay), QCoreApplication::instance(), [root, generation] {
        if (generation != g_settingsGeneration) return;
        waitingStore(root).retryPosted = false;
        storeWaiting(root, false);
    });
}

// Stores `changes` with the values still waiting; when the file is being
// changed by another program, keeps them all waiting. Without an event loop
// to come back from (a second start, a tool), the store waits here instead.
void store(TRoot root, std::vector<SettingsChange> changes, const QString &what)
{
    WaitingStore &waiting = waitingStore(root);
    std::vector<SettingsChange> all = waiting.changes;
    all.insert(all.end(), std::make_move_iterator(changes.begin()), std::make_move_iterator(changes.end()));
    const auto failed = storeChanges(root, all);
    if (!failed) {
        waiting = {};
        return;
    }
    if (failed->kind != StoreFailure::BeingChanged) {
        // The values that waited before keep waiting for their own turn.
        warnNotSaved(what, *failed);
        return;
    }
    if (waiting.changes.empty()) waiting.since.start();
    waiting.changes = std::move(all);
    if (!waiting.whats.contains(what)) waiting.whats << what;
    if (QCoreApplication::instance()) {
        postWaitingStore(root);
        return;
    }
    sleepUntilLeftAlone(root);
    storeWaiting(root, true);
}

// Stores what still waits, each root as soon as its file has lain unchanged.
void storeAllWaitingNow()
{
    for (const TRoot root : {rHKEY_CURRENT_USER, rHKEY_LOCAL_MACHINE}) {
        if (waitingStore(root).changes.empty()) continue;
        sleepUntilLeftAlone(root);
        storeWaiting(root, true);
    }
}

// The key as the program names it: "SOFTWARE\Tolvane\Pemtra\SETUP\PRG\L1B".
QString registryName(const QString &key)
{
    QString name = key;
    return name.replace(QLatin1Char('/'), QLatin1Char('\\'));
}

// A write of one value: held by the batch its code opened, otherwise stored at once.
void writeValue(TRoot root, ValueAddress address, std::optional<QString> value)
{
    if (OpenBatch *batch = owningBatch()) {
        batch->changes.push_back({root, std::move(address), std::move(value)});
        return;
    }
    const QString key = address.Key();
    store(root, {{root, std::move(address), std::move(value)}}, QStringLiteral("setting ") + registryName(key));
}

} // namespace

void ShowSettingsWarningsLeft()
{
    // The program's event loop has ended: values still waiting for a file
    // another program changed are stored now, or said not to be.
    storeAllWaitingNow();
    showWarningsNow();
}

void SettingsLocationChanged()
{
    for (auto &stored : g_stored) stored.reset();
    for (auto &waiting : g_waiting) waiting = {};
    g_saidRefusals.clear();
    // Nothing of the files this process saw is known any more, as at a new start.
    g_othersFilesInPlace.clear();
    ++g_settingsGeneration;
}

#ifdef PEMTRA_FUZZ_BUILD
int SettingsStoresKeptInProcess() { return g_keptStores; }
#endif

QString SettingsFolder()
{
    const QString folder = QFileInfo(storedSettings(rHKEY_CURRENT_USER).FileName()).absolutePath();
    return QDir().mkpath(folder) ? folder : QString();
}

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
    const auto within = [&group](const QString &other) {
        return group.isEmpty() || other == group ||
               (other.startsWith(group) && other.at(group.size()) == QLatin1Char('/'));
    };
    for (const OpenBatch &batch : g_batches)
        for (const SettingsChange &change : batch.changes)
            if (change.root == FRoot && change.value && within(change.address.group)) return true;
    for (const SettingsChange &change : waitingStore(FRoot).changes)
        if (change.value && within(change.address.group)) return true;
    return storedSettings(FRoot).Current().HoldsGroup(group);
}

void TCustomRegistry::CloseKey()
{
    // Every write is stored when it is made or when its batch ends; there is nothing left open.
}

QString TCustomRegistry::ReadString(const QString &subKey, const QString &name, const QString &fallback) const
{
    const ValueAddress address = valueAddress(FPath, subKey, name);
    if (const SettingsChange *held = unstoredChange(FRoot, address)) return held->value.value_or(fallback);
    const StoredValue *stored = storedSettings(FRoot).Current().Find(address);
    return stored && stored->kind == StoredValue::Text ? stored->text : fallback;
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
    writeValue(FRoot, valueAddress(FPath, subKey, name), value);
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
    const ValueAddress address = valueAddress(FPath, subKey, name);
    if (const SettingsChange *held = unstoredChange(FRoot, address)) return held->value.has_value();
    return storedSettings(FRoot).Current().Find(address) != nullptr;
}

void TCustomRegistry::DeleteValue(const QString &subKey, const QString &name)
{
    writeValue(FRoot, valueAddress(FPath, subKey, name), std::nullopt);
}

SettingsBatch::SettingsBatch(const QString &what) : m_exceptions(std::uncaught_exceptions())
{
    if (owningBatch()) return;  // joins the batch its code opened before
    g_batches.push_back({currentLoopLevel(), what, {}});
    m_own = true;
    for (auto &stored : g_stored)
        if (stored) stored->LookAgain();
}

SettingsBatch::~SettingsBatch()
{
    if (!m_own) return;
    OpenBatch batch = std::move(g_batches.back());
    g_batches.pop_back();
    // A store left by an exception is incomplete: none of it is kept.
    if (std::uncaught_exceptions() > m_exceptions) return;
    for (const TRoot root : {rHKEY_CURRENT_USER, rHKEY_LOCAL_MACHINE}) {
        std::vector<SettingsChange> ofRoot;
        for (const SettingsChange &change : batch.changes)
            if (change.root == root) ofRoot.push_back(change);
        if (!ofRoot.empty()) store(root, std::move(ofRoot), batch.what);
    }
}

} // namespace pemtra
