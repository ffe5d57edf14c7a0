#pragma once
// Reports leave as e-mail through the user's own mail client: one message
// with its attachments is handed to the desktop's compose window, and the
// user sends it from there. Results follow the mail interface the reports
// were written against (0 sent or handed over, 1 cancelled, 2 failure,
// 3 logon failure, above 3 other errors, -1 no mail client).

#include <QString>
#include <QStringList>
#include <chrono>

namespace pemtra::platform {

// `attachments` holds name=value texts; the values of "attachment0",
// "attachment1", ... are full paths, counted up to the first missing or empty one.
int SendMapiMail(const QString &subject, const QString &body, const QString &senderName,
                 const QString &senderAddress, const QString &recipientName, const QString &recipientAddress,
                 const QStringList &attachments);

// The text of a mail result code ("SUCCESS", "USER_ABORT", ...).
QString MapiErrorText(int code);

// How long SendMapiMail waits for the desktop's mail helper before it takes
// the client's compose window as open: long enough for the desktop to hand the
// message to a client that was not running yet; a client still open after it
// has its compose window up.
inline constexpr std::chrono::milliseconds kMailClientWait{20000};
// The wait in force: kMailClientWait, from a file of its own (MailClientWait.cpp)
// that only the program links.
std::chrono::milliseconds MailClientWait();

} // namespace pemtra::platform
