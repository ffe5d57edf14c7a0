#include "platform/MailClient.h"

// Placeholder until the mail client lands: no mail client.
namespace pemtra::platform {

int SendMapiMail(const QString &, const QString &, const QString &, const QString &, const QString &,
                 const QString &, const QStringList &)
{
    return -1;
}

QString MapiErrorText(int) { return QStringLiteral("UNKNOWN"); }

} // namespace pemtra::platform
