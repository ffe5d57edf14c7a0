#include "operation/OperationState.h"

namespace pemtra {

StatusWindowStateRecord StatusWindowState;

void ResetOperationState(StateReset)
{
    StatusWindowState = {};
}

} // namespace pemtra
