#include "app/SingleInstance.h"

#include "platform/AppState.h"
#include "platform/Reg.h"

#include <QDebug>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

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

const QString kLockFileName = QStringLiteral("Tolvane Pemtra Software.lock");
const QString kBellFileName = QStringLiteral("Tolvane Pemtra Software.bell");

// A folder of ours that nobody else can write to: nobody else can have put
// a lock or a bell there for us to find.
bool privateToUs(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder);
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && ::access(path.constData(), W_OK) == 0;
}

// Where the lock may live: the per-user runtime folder, and the folder of the
// user's settings, where there is no runtime folder of ours or it takes no
// lock. Every start of the user finds the same one. Only where neither serves,
// the usual private temporary folder: one made fresh for a single run
// ("pemtra-<uid>-XXXXXX") would give every start a lock of its own.
QStringList lockFolders()
{
    QStringList folders;
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) folders << runtime;
    const QString settings = SettingsFolder();
    if (!settings.isEmpty() && privateToUs(settings) && !folders.contains(settings)) folders << settings;
    if (folders.isEmpty()) {
        const QString temp = PrivateTempFolder();
        if (temp.endsWith(QStringLiteral("/pemtra-") + QString::number(::getuid()))) folders << temp;
    }
    return folders;
}

// Close-on-exec: a viewer or mail client started by the program must not
// inherit the lock and keep it after the program ended.
int openLockFile(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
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
    const QStringList folders = lockFolders();
    return folders.isEmpty() ? QString() : folders.first() + QLatin1Char('/') + kLockFileName;
}

bool InstanceLock::acquire()
{
    if (m_fd >= 0) return true;
    for (const QString &folder : lockFolders()) {
        const int fd = openLockFile(folder + QLatin1Char('/') + kLockFileName);
        if (fd < 0) continue;  // this folder is unusable; the next may do
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            m_fd = fd;
            m_folder = folder;
            return true;
        }
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) return false;  // the first instance holds it
    }
    qWarning().noquote() << "no single-instance lock can be made; this start hands over to a running program";
    return false;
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
    // Plain sockets: a second start makes no application object.
    for (const QString &folder : lockFolders()) {
        const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + kBellFileName);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= static_cast<qsizetype>(sizeof(address.sun_path))) continue;
        std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
        // Not blocking: a program that hangs with its bell's queue full must not hang this start too.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return false;
        const bool rung = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        if (rung) return true;
    }
    return false;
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
