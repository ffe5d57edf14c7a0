#pragma once
// The report mails as the tests take them: a test registers a mailer of its
// own for the time of the test. Without one a report mail reaches no mail
// client and counts as "no mail client".

#include "platform/windows/ReportCommands.h"

namespace pemtra::platform {

class ReportMailer {
public:
    virtual ~ReportMailer() = default;
    // The mail client's result (SendMapiMail's codes).
    virtual int SendReportMail(const ReportMail &mail) = 0;
};

// nullptr: none.
void SetReportMailer(ReportMailer *mailer);

} // namespace pemtra::platform
