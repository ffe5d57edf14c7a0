#pragma once

#include <QString>

namespace pemtra {

// The program-wide event-log entry point. Every subsystem may hand it an event
// text at any time; no event log is kept, so it keeps and shows nothing.
void AddEventLogEntry(const QString &text);

} // namespace pemtra
