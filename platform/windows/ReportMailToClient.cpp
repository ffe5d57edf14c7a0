// A report mail to the user's mail client. In a file of its own that only the
// program links; the tests link one of their own in its place.
#include "platform/windows/ReportCommands.h"

#include "platform/MailClient.h"

namespace pemtra::platform {

int SendReportMailToClient(const ReportMail &mail)
{
    return SendMapiMail(mail.Subject, mail.Body, QString(), QString(), QString(), mail.RecipientAddress,
                        {QStringLiteral("attachment0=") + mail.AttachmentPath});
}

} // namespace pemtra::platform
