// The tests' SendReportMailToClient, in place of the program's
// (platform/windows/ReportMailToClient.cpp).
#include "tests/ReportMailerStandIn.h"

namespace pemtra::platform {

namespace {
ReportMailer *registeredMailer = nullptr;
// SendMapiMail's result when there is no mail client.
constexpr int NoMailClient = -1;
} // namespace

void SetReportMailer(ReportMailer *mailer) { registeredMailer = mailer; }

int SendReportMailToClient(const ReportMail &mail)
{
    return registeredMailer ? registeredMailer->SendReportMail(mail) : NoMailClient;
}

} // namespace pemtra::platform
