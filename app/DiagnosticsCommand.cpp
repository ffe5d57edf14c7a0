#include "app/DiagnosticsCommand.h"

#include "app/CommandGuard.h"
#include "app/MainForm.h"
#include "comm/CommState.h"
#include "operation/windows/StatusWindow.h"
#include "platform/AppState.h"

namespace pemtra {

void DiagnosticsClick()
{
    if (IsTransferBusy()) return;
    AppState.DemoMode = !LinkState.Online;
    {
        // Freed only after its modal run ended, and with it any loop its Start
        // button runs: the loop returns before the window's event loop does.
        TStatFault window(MainForm);
        window.exec();
    }
    EndCommand();
}

} // namespace pemtra
