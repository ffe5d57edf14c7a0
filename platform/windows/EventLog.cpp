/*
 * Accepts event text from callers and discards it without effect.
 */
#include "platform/windows/EventLog.h"

namespace pemtra {

void AddEventLogEntry([[maybe_unused]] const QString &text) {}

} // namespace pemtra
