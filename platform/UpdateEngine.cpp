/*
 * Carries a program update from the check to the restart, one blocking step at a time. The check
 * stores the parsed control file and the list of differing files; the text fetches and download()
 * take their names from that control file, so the check has to come first. download() leaves
 * verified files in the staging folder and their names in `downloaded`, and install() moves
 * exactly those over the program's files. Every transfer starts in Private::get(), which records
 * the reply so that cancel() can abort it from an event handled during the step's wait.
 */
#include "platform/UpdateEngine.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace pemtra {

namespace {

// The control file and the texts are read whole; anything larger is not one.
constexpr qint64 kUpdateTextLimit = 1024 * 1024;
// What a download holds in memory at a time before it goes to the disk.
constexpr qint64 kUpdateChunkBytes = 64 * 1024;
// Lies inside the staging folder, so removing that folder also removes the old files kept for an
// undo.
constexpr char kReplacedFolder[] = ".replaced";

// An empty result stands for a file that could not be opened or read to its end; it can never
// equal a 32-byte digest, so such a file counts as different.
QByteArray Sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return {};
    return hash.result();
}

bool SameAsInstalled(const QString &path, const UpdateFileEntry &entry)
{
    const QFileInfo info(path);
    // The cheap tests come first: a file of another size is never read for its hash.
    return info.isFile() && info.size() == entry.Size && Sha256OfFile(path) == entry.Sha256;
}

} // namespace

struct UpdateEngine::Private {
    QNetworkAccessManager manager;
    QUrl controlUrl;
    QString user;
    QString password;
    UpdateProxySettings proxy;
    int timeout = kUpdateTransferTimeoutMs;
    QString folder;
    QString version;
    std::optional<QString> program;
    QStringList arguments;
    // Filled by checkForNewVersion() and emptied at its start; download() refuses a name that is
    // not listed here.
    UpdateControlFile control;
    QStringList fileList;
    // Names verified by the last download(), in its order. It is cleared together with the staging
    // folder, so install() does not look for files that were discarded.
    QStringList downloaded;
    // The latest transfer only. It turns null by itself once deleteLater() has taken effect.
    QPointer<QNetworkReply> reply;
    // Tells an abort through cancel() from a failed transfer, since both end the reply with an
    // error. Each transfer step clears it at its start.
    bool cancelled = false;

    QNetworkRequest request(const QString &name) const
    {
        QUrl url = controlUrl;
        // Encoding keeps characters such as '/', '?' and '#' inside one path segment, so the file
        // is sought beside the control file: with that one in "updates", the name "a b.bin"
        // becomes "updates/a%20b.bin".
        if (!name.isEmpty()) url = controlUrl.resolved(QUrl(QString::fromLatin1(QUrl::toPercentEncoding(name))));
        QNetworkRequest r(url);
        r.setTransferTimeout(timeout);
        // A redirect could lead to plain http or to another host with our credentials.
        r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Sent with the first request, without waiting for the server to ask. One of the two being
        // set is enough.
        if (!user.isEmpty() || !password.isEmpty())
            r.setRawHeader("Authorization", "Basic " + (user + QLatin1Char(':') + password).toUtf8().toBase64());
        return r;
    }

    QNetworkReply *get(const QString &name)
    {
        reply = manager.get(request(name));
        return reply;
    }

    // Waits in a nested event loop until the reply has finished (also when it
    // was aborted or timed out).
    static void wait(QNetworkReply *r)
    {
        // A finished reply does not emit finished() again, so the loop below would never quit.
        if (r->isFinished()) return;
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // The engine's code for a reply that did not bring the file, 0 when it did.
    static int replyError(QNetworkReply *r)
    {
        const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // Tested before the general error, because a 404 also sets error() and would otherwise be
        // reported as an access error.
        if (status == 404 || r->error() == QNetworkReply::ContentNotFoundError) return UpdateNotFoundError;
        // An unfollowed redirect brings no network error, only a status such as 302, so the status
        // must be tested too. An answer without a status gives 0 and fails here as well.
        if (r->error() != QNetworkReply::NoError || status != 200) return UpdateAccessError;
        return UpdateNoError;
    }

    QString stagingFolder() const { return QDir(folder).filePath(QString::fromLatin1(kUpdateStagingFolder)); }

    void discardStaging()
    {
        // With no program folder set, the staging path would be relative to the current directory,
        // and nothing may be removed there.
        if (!folder.isEmpty()) QDir(stagingFolder()).removeRecursively();
        downloaded.clear();
    }
};

UpdateEngine::UpdateEngine(QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

UpdateEngine::~UpdateEngine()
{
    if (d->reply) d->reply->abort();
}

void UpdateEngine::setControlFileUrl(const QString &url) { d->controlUrl = QUrl(url); }
QString UpdateEngine::controlFileUrl() const { return d->controlUrl.toString(); }

void UpdateEngine::setCredentials(const QString &user, const QString &password)
{
    d->user = user;
    d->password = password;
}

void UpdateEngine::setProxy(const UpdateProxySettings &proxy)
{
    d->proxy = proxy;
    // Without a proxy of our own, none at all: no address of the environment is used.
    d->manager.setProxy(proxy.Use ? QNetworkProxy(QNetworkProxy::HttpProxy, proxy.Address,
                                                  static_cast<quint16>(proxy.Port), proxy.User, proxy.Password)
                                  : QNetworkProxy(QNetworkProxy::NoProxy));
    // Connections kept open were made by the former route and could be used again for the next
    // request.
    d->manager.clearConnectionCache();
}

void UpdateEngine::setTransferTimeout(int milliseconds) { d->timeout = milliseconds; }
int UpdateEngine::transferTimeout() const { return d->timeout; }
void UpdateEngine::setProgramFolder(const QString &folder) { d->folder = folder; }
void UpdateEngine::setCurrentVersion(const QString &version) { d->version = version; }

void UpdateEngine::setProgramToStart(const QString &program, const QStringList &arguments)
{
    d->program = program;
    d->arguments = arguments;
}

QString UpdateEngine::stagingFolder() const { return d->stagingFolder(); }
QStringList UpdateEngine::updateFileList() const { return d->fileList; }

// Returns false so that a step can report and give up in one statement.
bool UpdateEngine::fail(int code)
{
    emit failed(code);
    return false;
}

// False has several meanings: a failure (signalled), a cancel (silent), a version that is not
// newer, or a newer one whose files are all in place already.
bool UpdateEngine::checkForNewVersion()
{
    d->cancelled = false;
    d->fileList.clear();
    d->control = {};
    // An address that was never set has an empty scheme and ends here too.
    if (d->controlUrl.scheme() != QLatin1String("https") || d->controlUrl.host().isEmpty())
        return fail(UpdateAccessError);
    const std::optional<QByteArray> text = fetchWhole(QString());
    if (!text) return false;

    const ParsedUpdateControlFile parsed = ParseUpdateControlFile(*text);
    if (parsed.Error) return fail(parsed.Error);
    // Stored before the versions are compared, so the texts can be fetched even when there is
    // nothing newer.
    d->control = parsed.File;
    if (CompareUpdateVersions(d->control.Version, d->version) <= 0) return false;
    for (const UpdateFileEntry &entry : d->control.Files)
        if (!SameAsInstalled(QDir(d->folder).filePath(entry.Name), entry)) d->fileList << entry.Name;
    return !d->fileList.isEmpty();
}

std::optional<QString> UpdateEngine::fetchWhatsNew() { return fetchText(d->control.WhatsNew); }
std::optional<QString> UpdateEngine::fetchLicense() { return fetchText(d->control.License); }

std::optional<QString> UpdateEngine::fetchText(const QString &name)
{
    // An empty name must not reach fetchWhole(), which would bring the control file itself.
    if (name.isEmpty()) return QString();
    const std::optional<QByteArray> text = fetchWhole(name);
    if (!text) return std::nullopt;
    return QString::fromUtf8(*text);
}

std::optional<QByteArray> UpdateEngine::fetchWhole(const QString &name)
{
    d->cancelled = false;
    QNetworkReply *reply = d->get(name);
    bool tooLarge = false;
    // Counts while the data arrives, so an endless answer is stopped early: 1048576 bytes pass,
    // one more aborts. The abort finishes the reply and so ends the wait below.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, &tooLarge](qint64 received, qint64) {
        if (received <= kUpdateTextLimit) return;
        tooLarge = true;
        reply->abort();
    });
    Private::wait(reply);
    // Deletion waits until control is back in an event loop, so the reply can still be read below.
    reply->deleteLater();
    // Has to come before the error test: the aborted reply carries an error that would be reported
    // as a failure.
    if (d->cancelled) return std::nullopt;
    const int code = tooLarge ? int(UpdateNotFoundError) : Private::replyError(reply);
    if (code) {
        fail(code);
        return std::nullopt;
    }
    return reply->readAll();
}

// Resolves all names before the first transfer, so an unknown one fails with nothing fetched.
// Empty names are skipped. One bad file discards the whole set, as a partly updated program must
// not be installed.
bool UpdateEngine::download(const QStringList &names)
{
    d->cancelled = false;
    d->discardStaging();
    std::vector<UpdateFileEntry> entries;
    for (const QString &name : names) {
        if (name.isEmpty()) continue;
        const auto entry = std::find_if(d->control.Files.begin(), d->control.Files.end(),
                                        [&name](const UpdateFileEntry &e) { return e.Name == name; });
        if (entry == d->control.Files.end() || !IsPlainUpdateFileName(name)) return fail(UpdateSourceError);
        // Copied, because events handled during the waits could replace d->control.
        entries.push_back(*entry);
    }
    const QString staging = d->stagingFolder();
    // The program folder itself must be writable, since install() renames files in it.
    if (!QFileInfo(d->folder).isWritable() || !QDir().mkpath(staging)) return fail(UpdateAccessError);

    for (const UpdateFileEntry &entry : entries) {
        QFile out(QDir(staging).filePath(entry.Name));
        // Unbuffered: each piece goes to the disk as it arrives.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            d->discardStaging();
            return fail(UpdateAccessError);
        }
        QNetworkReply *reply = d->get(entry.Name);
        // Makes Qt stop reading from the connection while this much is unread, which bounds the
        // memory used.
        reply->setReadBufferSize(kUpdateChunkBytes);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        qint64 received = 0;
        bool tooLong = false;
        bool writeFailed = false;
        const auto take = [&] {
            const QByteArray chunk = reply->readAll();
            if (chunk.isEmpty() || tooLong || writeFailed) return;
            received += chunk.size();
            // More than the control file promised is no longer this file.
            if (received > entry.Size) {
                tooLong = true;
                reply->abort();
                return;
            }
            if (out.write(chunk) != chunk.size()) {
                writeFailed = true;
                reply->abort();
                return;
            }
            hash.addData(chunk);
            emit fileProgress(entry.Name, entry.Size, received);
        };
        connect(reply, &QNetworkReply::readyRead, reply, take);
        Private::wait(reply);
        // Only what a good answer carries is this file.
        if (!d->cancelled && !tooLong && !writeFailed && !Private::replyError(reply)) take();
        reply->deleteLater();
        const bool flushed = out.flush();
        out.close();

        int code = UpdateNoError;
        // The engine's own reasons come before the reply's, because its abort() also leaves an
        // error on the reply. The last test catches an answer that is too short, or of the right
        // length with other content.
        if (tooLong) code = UpdateSignatureError;
        else if (writeFailed || !flushed) code = UpdateAccessError;
        else if (const int replyCode = Private::replyError(reply)) code = replyCode;
        else if (received != entry.Size || hash.result() != entry.Sha256) code = UpdateSignatureError;
        if (d->cancelled || code) {
            d->discardStaging();
            return d->cancelled ? false : fail(code);
        }
        d->downloaded << entry.Name;
    }
    return true;
}

// Moves each old file aside, then the staged one into its place, and notes the pair for the undo.
// With nothing downloaded it succeeds without replacing a file.
bool UpdateEngine::install()
{
    const QDir staging(d->stagingFolder());
    const QDir replaced(staging.filePath(QString::fromLatin1(kReplacedFolder)));
    struct Replacement {
        QString target;
        bool hadOld;
    };
    std::vector<Replacement> done;
    const auto undo = [&] {
        // QFile::rename() does not overwrite, so the new file is removed before the old one
        // returns from the replaced folder.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            QFile::remove(it->target);
            if (it->hadOld) QFile::rename(replaced.filePath(QFileInfo(it->target).fileName()), it->target);
        }
        d->discardStaging();
        return fail(UpdateReplaceError);
    };
    if (!QDir().mkpath(replaced.path())) return undo();

    for (const QString &name : d->downloaded) {
        const QString target = QDir(d->folder).filePath(name);
        const QString staged = staging.filePath(name);
        const QFileInfo old(target);
        // exists() follows links and is false for a dangling one, so the link is asked for
        // separately.
        const bool hadOld = old.exists() || old.isSymLink();
        // Only a regular file is ever replaced.
        if (hadOld && (!old.isFile() || old.isSymLink())) return undo();
        if (hadOld) {
            // Keeps the old file's mode, such as its executable bit, which a freshly written file
            // lacks.
            QFile::setPermissions(staged, QFile::permissions(target));
            if (!QFile::rename(target, replaced.filePath(name))) return undo();
        }
        if (!QFile::rename(staged, target)) {
            // This file is not in `done` yet, so undo() would not bring it back.
            if (hadOld) QFile::rename(replaced.filePath(name), target);
            return undo();
        }
        done.push_back({target, hadOld});
    }
    d->discardStaging();
    return true;
}

// True means only that the waiting shell was started. The caller still has to end this process, or
// the new start never comes.
bool UpdateEngine::restart()
{
    const QString program = d->program.value_or(QCoreApplication::applicationFilePath());
    const QFileInfo info(program);
    if (!info.isFile() || !info.isExecutable()) return fail(UpdateSpawnError);
    // The new start waits until this process has ended, or it would find this
    // one still running and hand its arguments over instead of starting. The
    // names go in as arguments, never into the script's text.
    const QString script = QStringLiteral(
        "pid=$1; shift; while kill -0 \"$pid\" 2>/dev/null; do sleep 0.1; done; exec \"$0\" \"$@\"");
    // After the script, sh takes the next argument as $0 and the following one as $1. With program
    // /opt/app, process 4321 and argument -x, the loop polls 4321, shift drops it, and exec runs
    // /opt/app -x.
    QStringList arguments{QStringLiteral("-c"), script, info.absoluteFilePath(),
                          QString::number(QCoreApplication::applicationPid())};
    arguments += d->arguments;
    if (!QProcess::startDetached(QStringLiteral("/bin/sh"), arguments, d->folder)) return fail(UpdateSpawnError);
    return true;
}

void UpdateEngine::cancel()
{
    d->cancelled = true;
    if (d->reply && d->reply->isRunning()) {
        // The step waiting on it cleans up after itself.
        d->reply->abort();
        return;
    }
    // No transfer is running, so no step will clean up: files from a finished download() are
    // discarded here.
    d->discardStaging();
}

} // namespace pemtra
