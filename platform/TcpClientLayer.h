#pragma once
// The Modbus/TCP client connection: connect with a bounded wait, send, and
// events for connected, data in, disconnected, error and ready to send. Data
// events wake the program's waits after their handlers filled the receive buffer.

#include <QObject>
#include <QString>
#include <QTcpSocket>

namespace pemtra::platform {

class TcpClientLayer : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectWaitMs = 2000;

    explicit TcpClientLayer(QObject *parent = nullptr);
    ~TcpClientLayer() override;

    // Starts a connection; false when the host is empty or the port 0.
    bool startConnect(const QString &host, quint16 port);
    // Starts a connection and waits, with the event loop running, until it is
    // made, has failed, or `timeoutMs` passed (the attempt is then dropped).
    bool connectAndWait(const QString &host, quint16 port, int timeoutMs = ConnectWaitMs);
    void disconnectFromHost();
    bool isConnected() const;
    // The host and port of the last connection started.
    QString host() const { return Host; }
    quint16 port() const { return Port; }

    // Hands the bytes to the connection; false when it is not connected.
    bool send(const QByteArray &bytes);

signals:
    // After every connection attempt: made, or failed with the reason.
    void connected(bool succeeded, const QString &description);
    void disconnected();
    // An error of an open connection (a failed attempt reports through `connected`).
    void errorOccurred(int code, const QString &description);
    // Received bytes; handlers run before the waits are woken.
    void dataIn(const QByteArray &bytes);
    void readyToSend();

private:
    void onConnected();
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();

    QTcpSocket Socket;
    QString Host;
    quint16 Port = 0;
    bool Connecting = false;
    bool ConnectFailed = false;
};

} // namespace pemtra::platform
