/*
 * Opens the keypad in demo or online mode as LinkState.Online decides; a click that a guard
 * refuses returns before EndCommand.
 */
#include "app/KeypadCommand.h"

#include "app/CommandGuard.h"
#include "comm/CommState.h"
#include "operation/windows/KeypadWarningWindow.h"
#include "operation/windows/KeypadWindow.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/PasswordDialog.h"

namespace pemtra {

void ControlPanelClick()
{
    if (IsTransferBusy() || !OPERATOR) return;
    if (LinkState.Online && !SettingsPasswordGranted(ProgramOptions.PasswordForKeypad)) return;
    if (!LinkState.Online) {
        AppState.DemoMode = true;
        OPERATOR->exec();
    } else {
        // Whatever showing came before ends here: its timers, KeypadActive and the token.
        OPERATOR->CloseKeypad();
        AppState.DemoMode = false;
        // Preset to true because the warning may be skipped, by the option or for lack of the
        // window, and the test below must not read an answer left from an earlier click.
        DialogResults.KeypadWarningAccepted = true;
        if (ProgramOptions.ShowKeypadWarning && Warning) Warning->exec();
        if (DialogResults.KeypadWarningAccepted) OPERATOR->exec();
    }
    EndCommand();
}

} // namespace pemtra
