#include "flash/FlashState.h"

#include "flash/FlashPort.h"

#include <QDir>

namespace pemtra {

FlashLinkStateRecord FlashLinkState;
FlashToolStateRecord FlashToolState;
FlashTimingRecord FlashTiming;

void ResetFlashState(StateReset)
{
    FlashLinkState = {};
    FlashToolState = {};
    FlashToolState.CurrentFolder = QDir::toNativeSeparators(QDir::currentPath());
    // A port left open by an earlier run of the tool is closed with its record.
    CloseFlashPortNow();
    FlashTiming = {};
}

} // namespace pemtra
