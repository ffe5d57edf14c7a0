#pragma once
// The windows that live for the whole run, created once each right after the
// main window, in one fixed order. A window's creation may depend on one made
// before it (creating "Program Properties" loads ProgramOptions), and the
// unhandled-exception handler in force is the one the last window installed.

#include <QString>
#include <functional>
#include <vector>

class QWidget;

namespace pemtra {

class TPSetup;
class TSerialsetup;

struct LongLivedWindow {
    const char *ClassName;
    // Creates the window (owned by the main window) and keeps it in its variable.
    std::function<void(QWidget *mainWindow)> Create;
    // The ending of the unhandled-exception handler the window's creation
    // installs, for windows below the shell that cannot install it themselves;
    // nullptr: none.
    const char *ExceptionEnding = nullptr;
};

// The windows in creation order. The full order, of which the list holds the
// windows the program has so far: TTrender, TREVHIS1, TCTRLMETH, TStatusWin,
// TMoni, TPRMVIEW1, TWinV, TERRFORM, TSerialsetup, TUserInformation, TTRG,
// TSCALE, TPSetup, TSETMONI, TSIGCOLOR, TINITMODE, TLoadTrendWindow,
// TSearchIt, TUserInformation2, TSMP, TNWT, TOSCTRANSFER, TWinV2,
// TQSetupSelection, TSimulator, TWExample to TWExample7, TShowMessageVK,
// TGroupPRM, TWarning, TOPERATOR, TConnectedWindow, TGroupPRM2, TPasswordDlg,
// TWizardView2, TQuickSetup, TQuickSetup2, TQuickSetup3, TNetworkTransfer,
// TBG, TForm1Flash, TERRFORMFLASH, TSerialSetup2, TShowMessageVK2 to
// TShowMessageVK5, TWizardMessages, TUpdateAvailableDialog.
const std::vector<LongLivedWindow> &LongLivedWindows();

// Creates every window of the list, in order.
void CreateLongLivedWindows(QWidget *mainWindow);

// "Program Properties".
extern TPSetup *PSetup;
// "Communications Setup"; the medium buttons SER1/SER2 are read while it exists.
extern TSerialsetup *Serialsetup;

} // namespace pemtra
