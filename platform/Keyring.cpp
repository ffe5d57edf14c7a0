/*
 * Reads, writes and deletes secrets as keychain jobs, each run to its end or its deadline by
 * RunKeyringJob. A job's error is looked at only after that helper reports it finished. Moving a
 * clear password out of the settings builds on the same read and write.
 */
#include "platform/Keyring.h"

#include "platform/Reg.h"

#include <QEventLoop>
#include <QLoggingCategory>
#include <QTimer>
#include <qt6keychain/keychain.h>

Q_LOGGING_CATEGORY(lcKeyring, "pemtra.keyring", QtWarningMsg)

namespace pemtra {

namespace {

const QString kKeyringService = QStringLiteral("Tolvane Pemtra");
// A keyring that asks the user to unlock it may take a while; one that is not
// there answers at once.
constexpr int kKeyringDeadlineMs = 30000;

// Runs the job and waits for it; false when it did not finish in time.
bool RunKeyringJob(QKeychain::Job &job)
{
    // The callers keep their jobs on the stack, so the job must not delete itself.
    job.setAutoDelete(false);
    QEventLoop loop;
    bool finished = false;
    // Connected before the start so that no finish is missed. With the loop as context the
    // connection ends when this function returns, and a late finish cannot touch its locals.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(kKeyringDeadlineMs, &loop, &QEventLoop::quit);
    job.start();
    // A job that finished inside start() has already called quit(), which does nothing for a loop
    // not yet running; exec() would then wait for the deadline.
    if (!finished) loop.exec();
    return finished;
}

} // namespace

std::optional<QString> ReadSecret(const QString &key)
{
    QKeychain::ReadPasswordJob job(kKeyringService);
    job.setKey(key);
    if (!RunKeyringJob(job)) return std::nullopt;
    if (job.error() == QKeychain::EntryNotFound) return QString();
    if (job.error() != QKeychain::NoError) {
        qCWarning(lcKeyring) << "keyring not readable:" << job.errorString();
        return std::nullopt;
    }
    return job.textData();
}

bool WriteSecret(const QString &key, const QString &secret)
{
    // Removing an entry that does not exist counts as success.
    if (secret.isEmpty()) {
        QKeychain::DeletePasswordJob job(kKeyringService);
        job.setKey(key);
        if (!RunKeyringJob(job)) return false;
        return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    }
    QKeychain::WritePasswordJob job(kKeyringService);
    job.setKey(key);
    job.setTextData(secret);
    if (!RunKeyringJob(job)) return false;
    if (job.error() != QKeychain::NoError) qCWarning(lcKeyring) << "keyring not writable:" << job.errorString();
    return job.error() == QKeychain::NoError;
}

QString MoveClearSecretToKeyring(TReg &reg, const QString &subKey, const QString &valueName, const QString &key)
{
    const QString clear = reg.ReadString(subKey, valueName, QString());
    if (!clear.isEmpty()) {
        // The clear value is deleted only after the keyring took it, so a failed write loses
        // nothing.
        if (!WriteSecret(key, clear)) return clear;
        reg.DeleteValue(subKey, valueName);
        return clear;
    }
    return ReadSecret(key).value_or(QString());
}

} // namespace pemtra
