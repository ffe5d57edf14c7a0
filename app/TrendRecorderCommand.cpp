/*
 * Opens the trend recorder modally and supplies the object through which report information is
 * shown.
 */
#include "app/TrendRecorderCommand.h"

#include "app/CommandGuard.h"
#include "comm/CommState.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "platform/AppState.h"
#include "trend/windows/TrendRecorderWindow.h"

namespace pemtra {

void TrendRecorderClick()
{
    if (IsTransferBusy() || !Trender) return;
    // Set before exec(), so the window opens with the link state of this moment.
    AppState.TrendOffline = !LinkState.Online;
    Trender->exec();
    EndCommand();
}

namespace {

class ReportInformationShowing : public ReportInformationView {
public:
    void ShowReportInformation() override
    {
        if (UserInformation2) UserInformation2->exec();
    }
};

} // namespace

ReportInformationView &ReportInformationWindow()
{
    // One object for the program's life, so the returned reference stays valid.
    static ReportInformationShowing window;
    return window;
}

} // namespace pemtra
