/*
 * Runs a small HTTPS server on the loopback address, which answers requests from a table of
 * prepared replies and records each one for the tests to examine. Its key and certificate are
 * generated at construction, and a client using Qt's default TLS settings accepts them while a
 * TrustedCertificate for that certificate is alive. A reply can be sent whole, sent in two halves
 * with the second held until release(), or withheld altogether. MakeControlFile builds the text of
 * an update description that lists files with their sizes and hashes.
 */
#include "tests/UpdateServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>

namespace pemtra::test {

namespace {

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    default: return "Error";
    }
}

} // namespace

// The earlier default is kept before a copy of it is extended, so the system's own authorities
// remain accepted next to the added certificate.
TrustedCertificate::TrustedCertificate(const QByteArray &pem) : m_before(QSslConfiguration::defaultConfiguration())
{
    QSslConfiguration trusting = m_before;
    trusting.addCaCertificates(QSslCertificate::fromData(pem, QSsl::Pem));
    QSslConfiguration::setDefaultConfiguration(trusting);
}

// Puts the whole earlier configuration back, so overlapping instances have to end in reverse
// order, as they do in nested scopes.
TrustedCertificate::~TrustedCertificate() { QSslConfiguration::setDefaultConfiguration(m_before); }

UpdateServer::UpdateServer()
{
    // A key and certificate of this run only, for the address the server listens on.
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    const QString cert = m_dir.filePath(QStringLiteral("cert.pem"));
    QProcess openssl;
    // The address is given as a subjectAltName because host checks compare an IP address with that
    // entry. -nodes leaves the key unencrypted, so it can be loaded below without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                   QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                   QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Also taken when openssl can't be started or needs more than 30 seconds. The server then
    // isn't listening and m_certificate stays empty.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return;
    QFile keyFile(key);
    QFile certFile(cert);
    if (!keyFile.open(QIODevice::ReadOnly) || !certFile.open(QIODevice::ReadOnly)) return;
    m_certificate = certFile.readAll();

    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    ssl.setLocalCertificate(QSslCertificate(m_certificate, QSsl::Pem));
    // The algorithm has to match the ec key requested from openssl; QSslKey would be null for
    // another one.
    ssl.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem));
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    m_server.setSslConfiguration(ssl);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
        // Drains the queue, since several connections may be waiting when the signal is handled.
        while (m_server.hasPendingConnections()) {
            auto *socket = qobject_cast<QSslSocket *>(m_server.nextPendingConnection());
            if (!socket) continue;
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket] { answerSocket(socket); });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
            // Data may have arrived before readyRead was connected, and no further signal would
            // announce it. With nothing to read the call just returns.
            answerSocket(socket);
        }
    });
    // Port 0 lets the system choose a free one, which url() then inserts.
    m_server.listen(QHostAddress::LocalHost, 0);
}

QString UpdateServer::url(const QString &name) const
{
    return QStringLiteral("https://127.0.0.1:%1/update/%2").arg(port()).arg(name);
}

// True for any request of this path, even one answered with 404 or not at all, because requests
// are recorded before the reply is looked up.
bool UpdateServer::requested(const QString &name) const
{
    const QByteArray wanted = path(name);
    return std::any_of(m_requests.begin(), m_requests.end(),
                       [&wanted](const UpdateServerRequest &request) { return request.path == wanted; });
}

void UpdateServer::answerSocket(QSslSocket *socket)
{
    // One request a connection; the head is all the engine sends.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (socket->property("answered").toBool() || !head.contains("\r\n\r\n")) return;
    socket->setProperty("answered", true);

    UpdateServerRequest request;
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    // value() gives an empty array for a missing part, so a malformed request line leads to a 404
    // instead of an out-of-range access.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (const QByteArray &line : lines)
        if (line.toLower().startsWith("authorization:")) request.authorization = line.mid(14).trimmed();
    m_requests << request;

    const auto found = m_files.constFind(request.path);
    const Reply reply = found == m_files.constEnd() ? Reply{404, QByteArray()} : *found;
    // Status 0 leaves the connection open without an answer, which lets a client run into its own
    // timeout.
    if (reply.status == 0) return;
    const QByteArray statusHead = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + ReasonPhrase(reply.status) +
                            "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                            "\r\nConnection: close\r\n\r\n";
    // Content-Length already announces the full body, so the client keeps waiting after the first
    // half. A body of 5 bytes goes out as 2 and then 3. There is room for one held reply at a
    // time.
    if (reply.inTwo) {
        const qsizetype half = reply.body.size() / 2;
        socket->write(statusHead + reply.body.left(half));
        m_held = socket;
        m_heldRest = reply.body.mid(half);
        return;
    }
    socket->write(statusHead + reply.body);
    // Closes once the pending bytes are written, so the body isn't cut off.
    socket->disconnectFromHost();
}

void UpdateServer::release()
{
    // Without a held reply this does nothing, so a second call is harmless.
    if (!m_held) return;
    m_held->write(m_heldRest);
    m_held->disconnectFromHost();
    m_held = nullptr;
}

QByteArray MakeControlFile(const QString &version, const QList<ControlFileEntry> &files, const QString &whatsNew,
                           const QString &license)
{
    QByteArray text = "[Update]\r\nVersion=" + version.toUtf8() + "\r\nWhatsNew=" + whatsNew.toUtf8() +
                      "\r\nLicense=" + license.toUtf8() + "\r\n";
    for (const ControlFileEntry &file : files) {
        // A claimed hash replaces the real one, which lets a test describe a file whose contents
        // don't match; the size is still that of the actual body.
        const QByteArray hash = file.claimedSha256Hex.isEmpty()
                                    ? QCryptographicHash::hash(file.body, QCryptographicHash::Sha256).toHex()
                                    : file.claimedSha256Hex;
        text += "[File]\r\nName=" + file.name.toUtf8() + "\r\nSize=" + QByteArray::number(file.body.size()) +
                "\r\nSHA256=" + hash + "\r\n";
    }
    return text;
}

} // namespace pemtra::test
