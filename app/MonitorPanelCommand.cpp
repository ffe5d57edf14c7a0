/*
 * Opens the monitor panel modally, unless a transfer is busy or the panel does not exist.
 */
#include "app/MonitorPanelCommand.h"

#include "app/CommandGuard.h"
#include "comm/CommState.h"
#include "operation/windows/MonitorPanelWindow.h"
#include "platform/AppState.h"

namespace pemtra {

void MonitorPanelClick()
{
    if (IsTransferBusy() || !Moni) return;
    // Decided before exec(), which blocks.
    AppState.DemoMode = !LinkState.Online;
    Moni->exec();
    EndCommand();
}

} // namespace pemtra
