#pragma once
// An update server for the tests: HTTPS on 127.0.0.1 with a certificate made
// for the test run, trusted only where a test says so (TrustedCertificate).
// Serves files by path, records every request, and can keep a request
// unanswered (for time-outs) or answer with a status of its own.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslServer>
#include <QString>
#include <QTemporaryDir>

namespace pemtra::test {

struct UpdateServerRequest {
    QByteArray method;
    QByteArray path;
    QByteArray authorization;
};

// Trusts `pem` as a certificate authority in Qt's default TLS configuration,
// which every new connection of the process, the update engine's too, starts
// from, for as long as it lives; then the configuration is as it was.
class TrustedCertificate {
public:
    explicit TrustedCertificate(const QByteArray &pem);
    ~TrustedCertificate();
    TrustedCertificate(const TrustedCertificate &) = delete;
    TrustedCertificate &operator=(const TrustedCertificate &) = delete;

private:
    QSslConfiguration m_before;
};

class UpdateServer {
public:
    UpdateServer();
    UpdateServer(const UpdateServer &) = delete;
    UpdateServer &operator=(const UpdateServer &) = delete;

    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    // The certificate (PEM) a client must trust to talk to it.
    QByteArray certificate() const { return m_certificate; }
    // "https://127.0.0.1:<port>/update/" followed by `name`.
    QString url(const QString &name) const;

    void serve(const QString &name, const QByteArray &body) { m_files[path(name)] = {200, body}; }
    void answer(const QString &name, int status) { m_files[path(name)] = {status, QByteArray()}; }
    // Reads the request and never answers.
    void hang(const QString &name) { m_files[path(name)] = {0, QByteArray()}; }
    // Sends the first half of the body at once and the rest only on release().
    void serveInTwo(const QString &name, const QByteArray &body) { m_files[path(name)] = {200, body, true}; }
    void release();

    const QList<UpdateServerRequest> &requests() const { return m_requests; }
    bool requested(const QString &name) const;

private:
    struct Reply {
        int status = 200;
        QByteArray body;
        bool inTwo = false;
    };
    static QByteArray path(const QString &name) { return "/update/" + name.toUtf8(); }
    void answerSocket(QSslSocket *socket);

    QTemporaryDir m_dir;
    QByteArray m_certificate;
    QSslServer m_server;
    QMap<QByteArray, Reply> m_files;
    QList<UpdateServerRequest> m_requests;
    QPointer<QSslSocket> m_held;
    QByteArray m_heldRest;
};

// A control file for `version` listing the files with their real size and
// SHA-256, unless an entry names other values.
struct ControlFileEntry {
    QString name;
    QByteArray body;
    QByteArray claimedSha256Hex = {};  // empty: the body's
};
QByteArray MakeControlFile(const QString &version, const QList<ControlFileEntry> &files,
                           const QString &whatsNew = QStringLiteral("WHATSNEW.TXT"),
                           const QString &license = QStringLiteral("LICENSE.TXT"));

} // namespace pemtra::test
