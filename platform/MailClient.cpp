#include "platform/MailClient.h"

#include "platform/MessageLayer.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace pemtra::platform {

namespace {

constexpr int MailUserAbort = 1;
constexpr int MailGeneralFailure = 2;
constexpr int MailAttachmentNotFound = 11;
constexpr int MailAttachmentOpenFailure = 12;
constexpr int MailInvalidRecipients = 25;
constexpr int MailNotAvailable = -1;

// The paths of "attachment0", "attachment1", ... up to the first one missing or empty.
QStringList MailAttachmentPaths(const QStringList &values)
{
    QStringList paths;
    for (int n = 0;; ++n) {
        const QString name = QStringLiteral("attachment") + QString::number(n);
        QString path;
        for (const QString &entry : values) {
            const qsizetype equals = entry.indexOf(QLatin1Char('='));
            if (equals < 0 || entry.left(equals).compare(name, Qt::CaseInsensitive) != 0) continue;
            path = entry.mid(equals + 1);
            break;
        }
        if (path.isEmpty()) return paths;
        paths << path;
    }
}

// The mail helper puts the address into a mailto link and treats a leading
// "-" as an option of its own: an address that would be read as an option,
// a link of its own or as more than one address is not handed on.
bool MailAddressStaysOneAddress(const QString &address)
{
    if (address.startsWith(QLatin1Char('-'))) return false;
    if (address.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return false;
    for (const QChar c : address) {
        if (c == QLatin1Char('?') || c == QLatin1Char('&') || c == QLatin1Char(',')) return false;
        if (c.isSpace() || c.category() == QChar::Other_Control) return false;
    }
    return true;
}

// The helper's exit codes in the terms of the mail interface: a syntax error
// or a failed hand-over is a general failure, a missing or unreadable file the
// attachment errors, no way to reach a mail client the missing mail client.
int MailResultOfExit(QProcess::ExitStatus status, int code)
{
    if (status == QProcess::CrashExit) return MailGeneralFailure;
    switch (code) {
    case 0: return 0;
    case 2: return MailAttachmentNotFound;
    case 3: return MailNotAvailable;
    case 5: return MailAttachmentOpenFailure;
    default: return MailGeneralFailure;
    }
}

// Starts the helper and waits for it while the program's windows stay live.
// A helper still running when the wait ends has the client's compose window
// open: it counts as handed over and is left running, even past our own end.
int RunMailHelper(const QStringList &arguments)
{
    auto *helper = new QProcess;
    helper->setStandardInputFile(QProcess::nullDevice());
    helper->setStandardOutputFile(QProcess::nullDevice());
    helper->setProcessChannelMode(QProcess::ForwardedErrorChannel);

    QEventLoop loop;
    bool ended = false;
    bool failedToStart = false;
    const auto end = [&] {
        ended = true;
        loop.quit();
    };
    const QMetaObject::Connection finished =
        QObject::connect(helper, &QProcess::finished, &loop, [&](int, QProcess::ExitStatus) { end(); });
    const QMetaObject::Connection error =
        QObject::connect(helper, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError processError) {
            if (processError != QProcess::FailedToStart) return;
            failedToStart = true;
            end();
        });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    helper->start(QStringLiteral("xdg-email"), arguments);
    if (!ended) {
        deadline.start(MailClientWait());
        loop.exec();
    }
    QObject::disconnect(finished);
    QObject::disconnect(error);

    if (failedToStart) {
        delete helper;
        return MailNotAvailable;
    }
    if (!ended) {
        // Never destroyed while it runs, so nothing kills the client's window.
        QObject::connect(helper, &QProcess::finished, helper, &QObject::deleteLater);
        return 0;
    }
    const int result = MailResultOfExit(helper->exitStatus(), helper->exitCode());
    delete helper;
    return result;
}

} // namespace

int SendMapiMail(const QString &subject, const QString &body, const QString &, const QString &,
                 const QString &, const QString &recipientAddress, const QStringList &attachments)
{
    int result = 0;
    if (!MailAddressStaysOneAddress(recipientAddress)) {
        result = MailInvalidRecipients;
    } else {
        // The desktop's compose window sends from the user's own account and
        // shows the address alone, so the sender and the recipient's name stay here.
        QStringList arguments{QStringLiteral("--utf8")};
        if (!subject.isEmpty()) arguments << QStringLiteral("--subject") << subject;
        if (!body.isEmpty()) arguments << QStringLiteral("--body") << body;
        for (const QString &path : MailAttachmentPaths(attachments)) arguments << QStringLiteral("--attach") << path;
        if (!recipientAddress.isEmpty()) arguments << recipientAddress;
        result = RunMailHelper(arguments);
    }

    if (result == MailNotAvailable) {
        showMessage(MessageIcon::Information, QStringLiteral("E-Mail function [MAPI] is not available."), ButtonOk);
    } else if (result > MailUserAbort) {
        showMessage(MessageIcon::Error,
                    QStringLiteral("Error detected while sending mail [") + MapiErrorText(result) + QLatin1Char(']'),
                    ButtonOk);
    }
    return result;
}

QString MapiErrorText(int code)
{
    switch (code) {
    case 0: return QStringLiteral("SUCCESS");
    case 1: return QStringLiteral("USER_ABORT");
    case 2: return QStringLiteral("EMAIL FAILURE");
    case 3: return QStringLiteral("LOGON FAILURE");
    case 4: return QStringLiteral("DISK FULL");
    case 5: return QStringLiteral("INSUFFICIENT MEMORY");
    case 6: return QStringLiteral("ACCESS DENIED");
    case 8: return QStringLiteral("TOO MANY SESSIONS");
    case 9: return QStringLiteral("TOO MANY FILES");
    case 10: return QStringLiteral("TOO MANY RECIPIENTS");
    case 11: return QStringLiteral("ATTACHMENT NOT FOUND");
    case 12: return QStringLiteral("ATTACHMENT OPEN FAILURE");
    case 13: return QStringLiteral("ATTACHMENT WRITE FAILURE");
    case 14: return QStringLiteral("UNKNOWN RECIPIENT");
    case 15:
    case 16: return QStringLiteral("NO MESSAGES / BAD RECIPIENT");
    case 17: return QStringLiteral("INVALID MESSAGE");
    case 18: return QStringLiteral("MESSAGE TOO BIG");
    case 19: return QStringLiteral("INVALID SESSION");
    case 20: return QStringLiteral("MAIL TYPE NOT SUPPORTED");
    case 21: return QStringLiteral("AMBIGUOUS RECIPIENT");
    case 22: return QStringLiteral("MESSAGE IN USE");
    case 23: return QStringLiteral("NETWORK FAILURE");
    case 24: return QStringLiteral("INVALID EDIT FIELDS");
    case 25: return QStringLiteral("INVALID RECIPIENTS");
    case 26: return QStringLiteral("NO SUPPORTED");
    default: return QStringLiteral("UNKNOWN");
    }
}

} // namespace pemtra::platform
