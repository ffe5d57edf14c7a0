#include "operation/OperationState.h"

namespace pemtra {

StatusRegisterBlockRecord StatusRegisterBlock;
StatusWindowStateRecord StatusWindowState;
KeypadStateRecord KeypadState;

void ResetOperationState(StateReset)
{
    StatusRegisterBlock = {};
    StatusWindowState = {};
    KeypadState = {};
}

} // namespace pemtra
