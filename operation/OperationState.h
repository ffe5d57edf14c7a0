#pragma once
// The records of drive operation: what the status and fault window shares
// with the keypad.

#include "platform/AppState.h"

#include <QString>

namespace pemtra {

struct StatusWindowStateRecord {
    // The last FaultCodeText lookup; callers copy them out before the next one.
    QString FaultShortCode;
    QString FaultDescription;
};

extern StatusWindowStateRecord StatusWindowState;

// Every record above back to its start value.
void ResetOperationState(StateReset kind);

} // namespace pemtra
