/*
 * Defines the status window and keypad records; its reset also resets the monitor records, handing
 * the kind on.
 */
#include "operation/OperationState.h"

#include "operation/MonitorState.h"

namespace pemtra {

StatusRegisterBlockRecord StatusRegisterBlock;
StatusWindowStateRecord StatusWindowState;
KeypadStateRecord KeypadState;

void ResetOperationState(StateReset kind)
{
    StatusRegisterBlock = {};
    StatusWindowState = {};
    KeypadState = {};
    ResetMonitorState(kind);
}

} // namespace pemtra
