/*
 * Turns the events of one socket into the program's own signals and wakes its waits after each of
 * them. An attempt begins in startConnect and is settled by onConnected or onError, which clear
 * Connecting; connectAndWait watches the socket state and ConnectFailed for that outcome.
 */
#include "platform/TcpClientLayer.h"

#include "platform/Waits.h"
#include "platform/TimedWait.h"

namespace pemtra::platform {

TcpClientLayer::TcpClientLayer(QObject *parent) : QObject(parent)
{
    connect(&Socket, &QTcpSocket::connected, this, &TcpClientLayer::onConnected);
    connect(&Socket, &QTcpSocket::errorOccurred, this, &TcpClientLayer::onError);
    connect(&Socket, &QTcpSocket::readyRead, this, &TcpClientLayer::onReadyRead);
    connect(&Socket, &QTcpSocket::disconnected, this, [this] {
        emit disconnected();
        WakeWaits();
    });
}

TcpClientLayer::~TcpClientLayer()
{
    // Aborting an open socket emits disconnected, which must not reach an object being destroyed.
    disconnect(&Socket, nullptr, this, nullptr);
    Socket.abort();
}

bool TcpClientLayer::startConnect(const QString &host, quint16 port)
{
    Host = host.trimmed();
    Port = port;
    if (Host.isEmpty() || Port == 0) return false;
    // The old connection is dropped before Connecting is set, so its closing events are not taken
    // for the new attempt's.
    Socket.abort();
    Connecting = true;
    ConnectFailed = false;
    Socket.connectToHost(Host, Port);
    return true;
}

bool TcpClientLayer::connectAndWait(const QString &host, quint16 port, int timeoutMs)
{
    if (!startConnect(host, port)) return false;
    // ConnectFailed ends the wait early on a refused connection, which would otherwise last the
    // full time-out.
    WaitUntilOrTimeout([this] { return isConnected() || ConnectFailed; }, timeoutMs);
    if (isConnected()) return true;
    Connecting = false;
    Socket.abort();
    return false;
}

void TcpClientLayer::disconnectFromHost()
{
    Connecting = false;
    // At once, as closing the connection always was: no lingering for unsent data.
    Socket.abort();
}

bool TcpClientLayer::isConnected() const { return Socket.state() == QAbstractSocket::ConnectedState; }

bool TcpClientLayer::send(const QByteArray &bytes)
{
    if (!isConnected()) return false;
    if (Socket.write(bytes) != bytes.size()) return false;
    Socket.flush();
    return true;
}

void TcpClientLayer::onConnected()
{
    Connecting = false;
    emit connected(true, QStringLiteral("Connected to %1:%2").arg(Host).arg(Port));
    emit readyToSend();
    WakeWaits();
}

void TcpClientLayer::onError(QAbstractSocket::SocketError error)
{
    // The same socket signal reports a failed attempt and trouble on an open connection;
    // Connecting tells them apart.
    if (Connecting) {
        Connecting = false;
        ConnectFailed = true;
        emit connected(false, Socket.errorString());
    } else if (error != QAbstractSocket::RemoteHostClosedError) {
        // The end of the connection is the disconnected event's to tell.
        emit errorOccurred(static_cast<int>(error), Socket.errorString());
    }
    WakeWaits();
}

void TcpClientLayer::onReadyRead()
{
    const QByteArray bytes = Socket.readAll();
    if (!bytes.isEmpty()) emit dataIn(bytes);
    WakeWaits();
}

} // namespace pemtra::platform
