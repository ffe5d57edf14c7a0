/*
 * Starts a setup wizard from the main window. When no drive is online, a chain of dialogs first
 * settles whether to connect or to work offline with a selected drive; then the system type is
 * asked and picks the wizard window. The dialogs hand back their answers through the shared
 * DialogResults, so each answer is read after its dialog has closed. The wizards call back into
 * the main window through the command object registered here.
 */
#include "app/WizardCommand.h"

#include "app/CommandGuard.h"
#include "app/DriveCommands.h"
#include "comm/CommState.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "drive_model/ProjectInformation.h"
#include "drive_model/windows/ProjectInfoWindows.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/windows/EventLog.h"
#include "wizard/windows/QuickSetupWindow.h"
#include "wizard/windows/WizardEntryWindows.h"

#include <QApplication>
#include <QScopeGuard>

namespace pemtra {
namespace {

using platform::MessageIcon;

class MainWindowWizardCommands final : public WizardMainCommands {
public:
    bool WriteParameters(bool passwordAsked) override
    {
        // The settings password the wizard has just asked for covers the write as well.
        return passwordAsked ? WriteParametersAfterPassword(true) : WriteParametersAskingPassword();
    }
    void CommunicationSetup() override { SerialSetupClick(); }
};

bool Confirmed(const QString &question)
{
    return platform::showMessage(MessageIcon::Confirmation, question, platform::ButtonYes | platform::ButtonNo) ==
           platform::ModalResult::Yes;
}

// The drive selection for a wizard without a drive; false when it was cancelled.
bool DriveSelected()
{
    if (!CTRLMETH) return false;
    CTRLMETH->exec();
    EndCommand();
    return !DialogResults.SelectionCancelled;
}

// The questions before a wizard while no drive is connected; false ends the command.
bool ReadyOffline()
{
    if (!QSetupSelection) return false;
    QSetupSelection->exec();
    // Zero or less ends the command, 1 goes on to choosing a model, and any other positive value
    // leads to the question about connecting.
    const int runMode = DialogResults.WizardRunMode;
    if (runMode <= 0) return false;
    DialogResults.ProjectInfoViewOnly = false;
    // Tested again although WizardClick did so, because a transfer may have started while the
    // dialog was open.
    if (IsTransferBusy() || !UserInformation) return false;
    UserInformation->exec();
    if (DialogResults.ProjectInfoCancelled) return false;
    if (runMode == 1) {
        if (platform::showMessage(MessageIcon::Information,
                                  QStringLiteral("Please select an Pemtra model for the Pemtra setup Wizard in the next screen."),
                                  platform::ButtonOk | platform::ButtonAbort) != platform::ModalResult::Ok)
            return false;
        return DriveSelected();
    }
    if (Confirmed(QStringLiteral("You are currently not connected to an Pemtra.\r\rWould you like to setup and "
                                 "establish communication with the Pemtra?"))) {
        OLNClick();
        // The link state after the attempt decides; a failed connection ends the command without
        // the offline question.
        return LinkState.Online;
    }
    return Confirmed(QStringLiteral("Would you like to run the setup wizard Offline?")) && DriveSelected();
}

} // namespace

void WizardClick()
{
    AddEventLogEntry(QStringLiteral("Setup Wizard"));
    if (IsTransferBusy()) return;
    // Placed after the busy test, so EndCommand runs on every later return but not when a transfer
    // blocks the command.
    const auto repaint = qScopeGuard([] { EndCommand(); });
    if (!LinkState.Online && !ReadyOffline()) return;
    {
        // Made for this run only, as its answer is.
        TWizardView2 systemType(QApplication::activeWindow());
        systemType.exec();
    }
    const int systemType = DialogResults.SystemType;
    // An answer outside the table, including a negative one, starts nothing, and neither does an
    // empty slot.
    if (systemType < 0 || systemType >= static_cast<int>(QuickSetupWindows.size())) return;
    if (TQuickSetup *wizard = QuickSetupWindows[static_cast<size_t>(systemType)]) wizard->exec();
}

void PumpWizardClick()
{
    ClearProjectInfo();
    WizardClick();
}

void RegisterWizardCommands()
{
    // Static, because the registration keeps a pointer to it after this function returns.
    static MainWindowWizardCommands commands;
    RegisterWizardMainCommands(&commands);
}

} // namespace pemtra
