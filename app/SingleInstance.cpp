#include "app/SingleInstance.h"

#include "platform/AppState.h"
#include "platform/Reg.h"

#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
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

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0) ::close(m_fd);  // closing releases the lock
}

SecondStartBell::SecondStartBell(const InstanceLock &lock)
{
    if (!lock.held()) return;
    const QString path = lock.folder() + QLatin1Char('/') + kBellFileName;
    // Who holds the lock owns the bell: a socket left there is from a program that ended.
    QLocalServer::removeServer(path);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(path)) {
        qWarning().noquote() << "second starts cannot ring the running program:" << m_server->errorString();
        m_server.reset();
        return;
    }
    QObject::connect(m_server.get(), &QLocalServer::newConnection, m_server.get(), [this] {
        while (QLocalSocket *ringing = m_server->nextPendingConnection()) {
            ringing->abort();
            ringing->deleteLater();
            emit rung();
        }
    });
}

SecondStartBell::~SecondStartBell() = default;

bool SecondStartBell::listening() const { return m_server && m_server->isListening(); }

bool RingRunningInstance()
{
    const QString folder = lockFolder();
    if (folder.isEmpty()) return false;
    // Plain sockets: a second start makes no application object.
    const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + kBellFileName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) return false;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    // Not blocking: a program that hangs with its bell's queue full must not hang this start too.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    const bool rung = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return rung;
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
