#include "app/InitGlobals.h"

#include "comm/CommState.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"

namespace pemtra {

void InitGlobals()
{
    ResetPlatformState(StateReset::ProgramStart);
    ResetDriveModelState(StateReset::ProgramStart);
    ResetCommState(StateReset::ProgramStart);
}

} // namespace pemtra
