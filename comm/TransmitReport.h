#pragma once
// What a transmit did not get into the drive: values the drive refused that
// the user (or the option "Ignore parameter communication errors") passed on
// with Ignore, values the enter command did not take, and parameters passed
// over right before their register. They are not counted as written and are
// listed to the user when the transmit ends.

#include "drive_model/DriveTables.h"

#include <QString>
#include <vector>

namespace pemtra {

enum class NotWrittenReason {
    Refused,     // the write was answered Ignore: the value is not in the drive
    NotEntered,  // written, but the enter command after it failed
    Skipped,     // the parameter no longer passed the checks when its turn came
};

struct NotWrittenParameter {
    int Index = 0;  // ParameterTable index
    QString NumberText;
    QString Name;
    NotWrittenReason Reason = NotWrittenReason::Refused;
};

struct TransmitReportRecord {
    std::vector<NotWrittenParameter> NotWritten;
};

// The report of the last transmit; the transmits made inside one
// TransmitReportScope (both passes of a whole-set transmit) share one.
const TransmitReportRecord &LastTransmitReport();

// Opened by every transmit: the outermost scope starts a new report and, when
// it ends, shows the parameters that were not written (warning, OK). A caller
// that makes several transmits as one command opens a scope around them.
class TransmitReportScope {
public:
    TransmitReportScope();
    ~TransmitReportScope();
    TransmitReportScope(const TransmitReportScope &) = delete;
    TransmitReportScope &operator=(const TransmitReportScope &) = delete;
};

// Recorded by the transmits.
void NoteParameterNotWritten(int index, const ParameterDef &def, NotWrittenReason reason);

// The text of the closing warning: one line per parameter, at most
// `maxLines` of them, then how many more there were.
QString NotWrittenMessage(const TransmitReportRecord &report, int maxLines = 20);

} // namespace pemtra
