/*
 * LogEvent and Beep emit on one shared object, which is built at its first use.
 */
#include "platform/ProgramEvents.h"

namespace pemtra {

ProgramEvents &ProgramEvents::instance()
{
    static ProgramEvents events;
    return events;
}

void LogEvent(const QString &text) { emit ProgramEvents::instance().eventLogEntry(text); }

void Beep() { emit ProgramEvents::instance().beep(); }

} // namespace pemtra
