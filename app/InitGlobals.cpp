/*
 * Passes one StateReset kind to the reset functions of eight libraries in a fixed sequence, so a
 * program start and a test go through the same path and differ only in the kind.
 */
#include "app/InitGlobals.h"

#include "comm/CommState.h"
#include "drive_model/DriveState.h"
#include "flash/FlashState.h"
#include "operation/OperationState.h"
#include "param_edit/ParamEditState.h"
#include "platform/AppState.h"
#include "trend/TrendState.h"
#include "wizard/WizardState.h"

namespace pemtra {

void ResetProgramRecords(StateReset kind)
{
    ResetPlatformState(kind);
    ResetDriveModelState(kind);
    ResetCommState(kind);
    ResetParamEditState(kind);
    ResetOperationState(kind);
    ResetTrendState(kind);
    ResetFlashState(kind);
    ResetWizardState(kind);
}

void InitGlobals() { ResetProgramRecords(StateReset::ProgramStart); }

} // namespace pemtra
