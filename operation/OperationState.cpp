#include "operation/OperationState.h"

namespace pemtra {

StatusRegisterBlockRecord StatusRegisterBlock;
StatusWindowStateRecord StatusWindowState;

void ResetOperationState(StateReset)
{
    StatusRegisterBlock = {};
    StatusWindowState = {};
}

} // namespace pemtra
