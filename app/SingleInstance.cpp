#include "app/SingleInstance.h"

#include "app/StartupLog.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/Reg.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pemtra {

namespace {

const QString kLockFolderName = QStringLiteral("Pemtra.instance");
const QString kLockFileName = QStringLiteral("Tolvane Pemtra Software.lock");
const QString kBellFileName = QStringLiteral("Tolvane Pemtra Software.bell");

// The folder of the lock and the bell, made when missing; empty, with the
// reason, when there is none. It follows the settings file the lock protects,
// so that every start on one settings file finds it, a start from the desktop
// (with a runtime folder) and one from a terminal (without) alike. It is a
// folder of its own beside the settings, not the settings folder itself: that
// one may be writable by the user's group (user private groups with umask
// 002), and anyone who can write where the lock lives can put a lock there
// that keeps the program from starting, or a bell that takes its rings. The
// folder is private to the user (mode 0700, the user's own, no link), so only
// the user can write in it.
QString lockFolder(QString *reason = nullptr)
{
    const QString settings = SettingsFolder();
    const QString folder = settings + QLatin1Char('/') + kLockFolderName;
    if (!settings.isEmpty() && MakePrivateFolder(folder)) return folder;
    if (reason)
        *reason = settings.isEmpty() ? QStringLiteral("the settings folder cannot be made")
                                     : QStringLiteral("%1 is not a folder that only this user can write to").arg(folder);
    return {};
}

// Close-on-exec: a viewer or mail client started by the program must not
// inherit the lock and keep it after the program ended. The file must be the
// user's own: one that someone else put there while the folder was theirs for
// a moment is not.
int openLockFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat info {};
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// The holder's record: its process id and host name, a line each.
QByteArray holderRecord()
{
    return QByteArray::number(static_cast<qint64>(::getpid())) + '\n' + QSysInfo::machineHostName().toUtf8() + '\n';
}

// The lock's folder opened, for the bell's address.
int openFolder(const QString &folder)
{
    return ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The bell's socket address. A socket address holds a path of at most 107
// bytes, and the settings folder may lie deeper (a long XDG_CONFIG_HOME).
// Linux binds and connects by path only, never relative to an opened folder,
// and the working directory is the whole process's: by the time the bell is
// bound the GUI's own threads run, and changing it under them is not safe. A
// path too long goes through the folder opened beforehand instead:
// "/proc/self/fd/<n>/<name>" is the same file whatever the folder's path, and
// both the program binding the bell and a second start ringing it find it so.
std::optional<sockaddr_un> bellAddress(const QString &folder, int openedFolder)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + kBellFileName);
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path)))
        path = "/proc/self/fd/" + QByteArray::number(openedFolder) + '/' + QFile::encodeName(kBellFileName);
    if (openedFolder < 0 || path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    return address;
}

// A lock folder in a home folder that several computers share is found by
// programs on each of them.
bool onAnotherMachine(const InstanceHolder &holder)
{
    return !holder.machine.isEmpty() && holder.machine != QSysInfo::machineHostName();
}

// The box of a second start that found the lock held on another computer.
QString elsewhereText(const InstanceHolder &holder, const QString &joinedArguments)
{
    QString text = QStringLiteral("Pemtra is already running on another computer with these settings (process %1 on %2).")
                       .arg(holder.processId)
                       .arg(holder.machine);
    if (!joinedArguments.isEmpty()) text += QStringLiteral("\r%1 was not opened.").arg(joinedArguments);
    text += QStringLiteral("\rEnd it there, then start Pemtra again.");
    return text;
}

} // namespace

QStringList ProgramArguments(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

QString JoinArguments(const QStringList &arguments) { return arguments.join(QLatin1Char(' ')); }

QString InstanceLock::lockFilePath()
{
    const QString folder = lockFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + kLockFileName;
}

InstanceLock::Outcome InstanceLock::acquire()
{
    if (m_fd >= 0) return Held;
    QString reason;
    const QString folder = lockFolder(&reason);
    if (!folder.isEmpty()) {
        const QString path = folder + QLatin1Char('/') + kLockFileName;
        const int fd = openLockFile(path);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            m_folder = folder;
            // A record that cannot be written only leaves a second start's warning less precise.
            const QByteArray record = holderRecord();
            if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, record.constData(), static_cast<size_t>(record.size()), 0) < 0)
                qWarning().noquote() << "the single-instance lock does not say who holds it:"
                                     << QString::fromLocal8Bit(std::strerror(errno));
            return Held;
        }
        const int error = errno;
        if (fd >= 0) ::close(fd);
        if (error == EWOULDBLOCK) return HeldElsewhere;
        reason = QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    }
    qWarning().noquote() << "no single-instance lock can be made (" + reason +
                                "); a second copy of the program started now would not notice this one";
    return NoPlace;
}

InstanceHolder InstanceLock::holder()
{
    const QString path = lockFilePath();
    if (path.isEmpty()) return {};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return {};
    char buffer[512];
    const ssize_t got = ::pread(fd, buffer, sizeof(buffer), 0);
    ::close(fd);
    if (got <= 0) return {};
    const QList<QByteArray> lines = QByteArray(buffer, got).split('\n');
    InstanceHolder holder;
    holder.processId = lines.value(0).toLongLong();
    holder.machine = QString::fromUtf8(lines.value(1)).trimmed();
    return holder;
}

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

SecondStartBell::SecondStartBell(const InstanceLock &lock)
{
    if (!lock.held()) return;
    const QByteArray name = QFile::encodeName(kBellFileName);
    m_folder = openFolder(lock.folder());
    const std::optional<sockaddr_un> address = bellAddress(lock.folder(), m_folder);
    // Who holds the lock owns the bell: a socket left there is from a program that ended.
    if (m_folder >= 0) ::unlinkat(m_folder, name.constData(), 0);
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    // The folder is the user's alone already; the socket is, too.
    if (!address || m_socket < 0 ||
        ::bind(m_socket, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) != 0 ||
        ::fchmodat(m_folder, name.constData(), 0600, 0) != 0 || ::listen(m_socket, SOMAXCONN) != 0) {
        const QString reason = address ? QString::fromLocal8Bit(std::strerror(errno))
                                       : QStringLiteral("the lock's folder cannot be opened");
        qWarning().noquote() << "second starts cannot ring the running program:" << reason;
        if (m_socket >= 0) ::close(m_socket);
        m_socket = -1;
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_socket, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, this, &SecondStartBell::hearRings);
}

void SecondStartBell::hearRings()
{
    for (;;) {
        const int ringing = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (ringing < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        // The ring is the connection itself: the second start has handed
        // over and ended already, however long ago it rang.
        ::close(ringing);
        emit rung();
    }
}

SecondStartBell::~SecondStartBell()
{
    m_notifier.reset();
    if (m_socket >= 0) {
        ::close(m_socket);
        ::unlinkat(m_folder, QFile::encodeName(kBellFileName).constData(), 0);
    }
    if (m_folder >= 0) ::close(m_folder);
}

bool SecondStartBell::listening() const { return m_socket >= 0; }

bool RingRunningInstance()
{
    const QString folder = lockFolder();
    if (folder.isEmpty()) return false;
    const int opened = openFolder(folder);
    const std::optional<sockaddr_un> address = bellAddress(folder, opened);
    bool rung = false;
    // A plain socket: a second start makes no application object unless it has something to show.
    // Not blocking: a program that hangs with its bell's queue full must not hang this start too.
    if (const int fd = address ? ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0) : -1; fd >= 0) {
        rung = ::connect(fd, reinterpret_cast<const sockaddr *>(&*address), sizeof(*address)) == 0;
        ::close(fd);
    }
    if (opened >= 0) ::close(opened);
    return rung;
}

int SecondStart(const QString &joinedArguments, const std::function<void()> &beforeBox)
{
    const InstanceHolder holder = InstanceLock::holder();
    if (!onAnotherMachine(holder)) {
        // The mail first: the program that hears the ring finds it at its next poll.
        WriteHandOver(joinedArguments);
        // A program still starting has no bell yet; it shows itself, and its
        // poll takes the mail as soon as its main window is up.
        if (!RingRunningInstance())
            qCInfo(lcStartup) << "second start: the running program's bell did not take the ring";
        return 0;
    }
    const QString text = elsewhereText(holder, joinedArguments);
    qCWarning(lcStartup).noquote() << "second start: the program runs on another computer:"
                                   << platform::displayText(text).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (beforeBox) beforeBox();
    platform::showMessage(platform::MessageIcon::Warning, text);
    return 1;
}

void WriteHandOver(const QString &joinedArguments)
{
    TReg reg(QString::fromLatin1(HandOverPath));
    const QString subKey = QString::fromLatin1(HandOverSubKey);
    // The name goes first, so a poll that sees "1" also sees the name that belongs to it.
    reg.WriteString(subKey, QStringLiteral("FileName"), joinedArguments);
    reg.WriteString(subKey, QStringLiteral("Active"),
                    joinedArguments.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
}

HandOverMail TakeHandOver(TReg &reg)
{
    const QString subKey = QString::fromLatin1(HandOverSubKey);
    HandOverMail mail;
    mail.Active = reg.ReadString(subKey, QStringLiteral("Active"), QString()).startsWith(QLatin1Char('1'));
    reg.WriteString(subKey, QStringLiteral("Active"), QStringLiteral("0"));
    mail.FileName = reg.ReadString(subKey, QStringLiteral("FileName"), QString());
    return mail;
}

} // namespace pemtra
