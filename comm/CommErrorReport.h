#pragma once
// The report of a failed request: the answer the user gives in the "Error
// Detected" window (Retry, Abort, Ignore), or the Ignore that the option
// "Ignore parameter communication errors" gives without a window.

#include <QString>
#include <cstdint>

namespace pemtra {

// Shared by the report and the window.
struct CommErrorStateRecord {
    int32_t ErrorType = 0;  // 1 to 5: selects the possible causes shown
    bool RetryChosen = false;
    bool IgnoreChosen = false;
};
extern CommErrorStateRecord CommErrorState;

// Answers of ReportCommError.
enum CommErrorAnswer : int {
    AnswerAccepted = 0,  // Ignore in mode 1, or suppressed by the option
    AnswerRetry = 1,
    AnswerAbort = 3,
    AnswerIgnored = 5,   // Ignore in mode 5
};

// Mode 0 offers Retry and Abort; modes 1 and 5 also Ignore, and may be
// answered without a window. The closed window counts as Abort.
int ReportCommError(const QString &message, int mode, int errorType);

// The possible causes shown for an error type, lines separated by "\r"; "-"
// for a type without a list.
QString CommErrorCauses(int errorType);

} // namespace pemtra
