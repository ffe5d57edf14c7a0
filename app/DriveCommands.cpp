/*
 * Runs the commands that talk to the connected drive, in a common order: refuse while a transfer
 * is busy, get the link online, scan the drive, then read, write or compare. The scan fills
 * DriveScanResult, which is held against DriveSelection to decide whether the tables fit the
 * drive. A write passes through password, setting check, pump mode, overwrite question and device
 * confirmation before anything is transmitted. The bool of the write functions reports only
 * whether the line refused the write; a user's refusal counts as true.
 */
#include "app/DriveCommands.h"

#include "app/CommandGuard.h"
#include "app/LongLivedWindows.h"
#include "app/MainForm.h"
#include "app/MainWindowServices.h"
#include "app/OverviewCommands.h"
#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/DriveIdentification.h"
#include "comm/DriveWriteChecks.h"
#include "comm/InitializeCommand.h"
#include "comm/LinkOpening.h"
#include "comm/ParameterTransfer.h"
#include "comm/RequestLayer.h"
#include "comm/windows/DriveSelectionWindow.h"
#include "comm/windows/NetworkWindows.h"
#include "comm/windows/SerialSetupWindow.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "drive_model/DependencyRules.h"
#include "param_edit/DriveSettingChecks.h"
#include "param_edit/ParamEditState.h"
#include "param_edit/ParameterOverview.h"
#include "param_edit/windows/BackupQuestion.h"
#include "param_edit/windows/InitializeWindow.h"
#include "param_edit/windows/ParameterOverviewWindow.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/BusyIndicator.h"
#include "platform/windows/PasswordDialog.h"

#include <QScopeGuard>
#include <cmath>

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

// Ends with two line breaks, so the sentence a caller appends starts a new paragraph.
const QString NotConnectedText = QStringLiteral("You are currently not connected to an Pemtra.\r\r");

bool Ask(MessageIcon icon, const QString &text, platform::MessageButtons buttons)
{
    // Only Yes counts as consent; No, Abort and every other result give false.
    return platform::showMessage(icon, text, buttons) == ModalResult::Yes;
}

void Inform(const QString &text) { platform::showMessage(MessageIcon::Information, text, platform::ButtonOk); }

// Opens the link when it is offline; tells why the command cannot go on when
// it stays offline.
bool EnsureOnline(const char *purpose)
{
    // The state is tested again after the attempt because opening may fail. `purpose` completes
    // the sentence shown to the user, for example "in order to compare parameters."
    if (!LinkState.Online) OpenLinkWithStoredSettings();
    if (LinkState.Online) return true;
    Inform(NotConnectedText + QStringLiteral("Please establish communication in order to ") +
           QLatin1String(purpose) + QLatin1Char('.'));
    return false;
}

// The settings password guarding the drive, when one is set; `asked` says
// whether the dialog was shown.
bool DrivePasswordAccepted(bool &asked) { return SettingsPasswordGranted(ProgramOptions.PasswordForDrive, &asked); }

// Identifies the connected drive into DriveScanResult without changing the selection.
bool ScanDriveOnly()
{
    // The scan goes through the selection window when there is one and straight to the
    // identification otherwise, so it works before that window has been created.
    if (CTRLMETH) return CTRLMETH->scandriveprocedure(ScanOnly);
    return IdentifyConnectedDrive().Identified();
}

void ShowDriveSelection()
{
    if (CTRLMETH) CTRLMETH->exec();
}

// The drive-connected question's texts.
void SetDriveConnectedTexts()
{
    DialogResults.ConnectedQuestion =
        QStringLiteral("Is your Pemtra connected to this computer?\r\rMake sure the following has been checked "
                       "before continuing:\r\r* Serial cable connected to the Pemtra via Keypad Port or "
                       "Terminals\r* Ethernet Cable connected to the Pemtra via Ethernet Option Card\r* Main power "
                       "supply connected and turned ON (R/L1,S/L2,T/L3)\r* Serial parameters group H5 setup "
                       "correctly?");
    DialogResults.ConnectedNote = QStringLiteral(
        "Pemtra requires input power to be cycled when changes are made to the baud rate and parity parameters.");
}

// A device the link could not identify as the drive gets nothing until the
// user says it is the drive.
bool DeviceConfirmedForWrite()
{
    if (LinkState.WritesAllowed) return true;
    SetDriveConnectedTexts();
    // Answer 2 alone is not enough: the link must also have its write permission set by then, or
    // the transmit is refused with a notice.
    if (AskDriveConnectedAndConfirm() == 2 && LinkState.WritesAllowed) return true;
    Inform(QString::fromLatin1(NothingWrittenText));
    return false;
}

// False when the line turned the transmit away before it wrote anything.
bool Transmit(int kind)
{
    // A device the user did not confirm gives true, since the line did not turn the write away and
    // the user has already been told.
    if (!DeviceConfirmedForWrite()) return true;
    const TransferResult result =
        TransmitAllParameters(ParameterTable, static_cast<uint16_t>(DriveSelection.ControlMode), kind);
    TellIfPartlyWritten(result);
    // A busy line counts as a refusal only when nothing got through: LineBusy set with Written 0
    // gives false, while LineBusy set with Written 5 gives true, because the drive has then been
    // partly changed.
    return result.LineBusy == 0 || result.Written > 0;
}

// Makes the scanned drive the selection and rebuilds the tables for it; false
// when the tables could not be built for it (nothing of the drive is read then).
bool SelectScannedDrive()
{
    // With standard software only, number and version index are both forced to 0 whatever the scan
    // found; model and capacity still come from the drive.
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(ProgramOptions.StandardSoftwareOnly ? 0 : DriveScanResult.SoftwareNumber);
    DriveSelection.SoftwareVersionIndex = ProgramOptions.StandardSoftwareOnly ? 0 : DriveScanResult.SoftwareVersionIndex;
    DriveSelection.ModelIndex = DriveScanResult.ModelIndex;
    DriveSelection.CapacityCode = DriveScanResult.CapacityCode;
    // Cleared before and after the rebuild, so changing the selection leaves no unsaved mark
    // behind.
    AppState.Modified = false;
    const bool built = RebuildDriveTables();
    AppState.Modified = false;
    return built;
}

} // namespace

bool OpenLinkWithStoredSettings()
{
    LoadCommSettingsIntoWindow();
    OpenCommChannel();
    // The result is read from the link state after the attempt, so a failed opening shows up as
    // false.
    return LinkState.Online;
}

void SerialSetupClick()
{
    if (IsTransferBusy() || !Serialsetup) return;
    // Qt applies modality only when a window is shown, so one that is already open must be hidden
    // before exec() can run it as a modal dialog.
    Serialsetup->hide();
    Serialsetup->exec();
    EndCommand();
    // With automatic scanning the drive connected just now selects the tables.
    if (LinkState.Online && ProgramOptions.AutoScanOnConnect && CTRLMETH) {
        // The selection window stays hidden: the main window shows the wait.
        const platform::BusyIndicator busy(MainForm, nullptr, QString::fromLatin1(ScanStatusText));
        // Scan and OK are triggered as if the user had clicked them, in that order: OK accepts the
        // selection the scan has prepared.
        CTRLMETH->SCANDRIVEClick();
        CTRLMETH->CTRLOKClick();
    }
}

void OLNClick()
{
    if (IsTransferBusy()) return;
    // The guard repaints on every return below; the direct EndCommand after the settings window
    // clears its traces before the next question appears.
    const auto repaint = qScopeGuard([] { EndCommand(); });
    SerialSetupClick();
    EndCommand();
    // With automatic scanning SerialSetupClick has already scanned and selected the drive, so
    // asking again would repeat it.
    if (!LinkState.Online || ProgramOptions.AutoScanOnConnect) return;
    SetDriveConnectedTexts();
    const int answer = AskDriveConnectedAndConfirm();
    if (answer == 0) return;
    // Answer 0 has ended the command above. Answer 1 skips the scan and leads to manual selection,
    // as does a scan that fails.
    if (answer == 1 || !ScanDriveOnly()) {
        ShowDriveSelection();
        return;
    }
    // Must come before the backup, which compares the scanned software number with the selection
    // and stops when they differ.
    if (CTRLMETH) CTRLMETH->Transfer_ScanData_to_Table();
    if (ProgramOptions.BackupOnConnect && AskBackupFirst(MainForm)) Services().BackupDriveToFile();
}

void ReadParametersClick()
{
    if (IsTransferBusy()) return;
    const auto repaint = qScopeGuard([] { EndCommand(); });
    if (!EnsureOnline("read all parameters")) return;
    if (!ScanDriveOnly()) return;
    // Tables already built for the same software number and capacity are kept; a difference in
    // either one forces a rebuild before the read.
    const bool sameDrive = DriveScanResult.SoftwareNumber == DriveSelection.SoftwareNumber &&
                           DriveScanResult.CapacityCode == DriveSelection.CapacityCode;
    // The drive's values go into the tables built for the drive, never into
    // tables a later rebuild would reset.
    if (!sameDrive && !SelectScannedDrive()) return;
    const TransferResult received = ReceiveAndApplyAllParameters(static_cast<uint16_t>(DriveSelection.ControlMode));
    if (!received.Succeeded) {
        TellIfLineBusy(received, true);
        return;
    }
    EndCommand();
    // The dependency rules work on the values just received, so they run after the read and before
    // the results are shown.
    UpdateAllDependencies();
    if (ProgramOptions.OverviewAfterRead && LinkState.Online) ShowResultsWindow();
}

void WriteParametersClick() { WriteParametersAskingPassword(); }

bool WriteParametersAskingPassword()
{
    bool passwordAsked = false;
    // A rejected password returns true: nothing was sent, but the line was not the reason.
    if (!DrivePasswordAccepted(passwordAsked)) return true;
    return WriteParametersAfterPassword(passwordAsked);
}

bool WriteParametersAfterPassword(bool passwordAsked)
{
    if (IsTransferBusy()) return true;
    const auto repaint = qScopeGuard([] { EndCommand(); });
    if (!EnsureOnline("transfer parameters")) return true;
    // Runs before the setting check, so that the check judges the parameters after the rules have
    // been applied.
    UpdateAllDependencies();
    if (!CheckOPEErrors()) {
        if (Ask(MessageIcon::Warning,
                QStringLiteral("PARAMETER SETTING ERROR: \r\r") + ParameterViewState.OpeErrorText +
                    QStringLiteral("\r\rIgnore and transmit parameters?"),
                platform::ButtonYes | platform::ButtonNo))
            return WriteParametersToDrive();
        return true;
    }
    const int32_t pumpMode = FindParameterIndex(QStringLiteral("P1-01"));
    // Parameter indexes start at 1, so 0 or less means P1-01 is not in the table. Without it the
    // kind of system is unknown and nothing is sent.
    if (pumpMode <= 0) {
        Inform(QString::fromLatin1(NothingWrittenText));
        return true;
    }
    // The value is rounded before the test: 2 writes to the one connected drive, while 3, or
    // 2.9999 from float arithmetic, goes to the network window.
    if (std::nearbyint(ParameterTable[pumpMode].ActiveValue()) < 3) return WriteParametersToDrive();
    // A network system: node by node through the download window, whose Start
    // need not ask again for the password this command has just asked for.
    if (NetworkTransfer) NetworkTransfer->ShowModal(passwordAsked);
    return true;
}

bool WriteParametersToDrive()
{
    if (!Ask(MessageIcon::Confirmation, QStringLiteral("Overwrite Pemtra parameters?"),
             platform::ButtonYes | platform::ButtonAbort))
        return true;
    // A failed scan ends the write. The result is false only when the line turned the request
    // away, so other failures are not reported as a busy line.
    if (!ScanDriveOnly()) return !RequestTurnedAway();
    // The drive's version stands in for the selection's only while this write runs, whichever way it ends.
    WriteSoftwareVersion version;
    // A negative kind means the checks ended the write, which counts as true; zero and above are
    // passed on to the transmit.
    const int kind = CheckedTransmitKind(version);
    return kind < 0 || Transmit(kind);
}

void CompareClick()
{
    if (IsTransferBusy()) return;
    const auto repaint = qScopeGuard([] { EndCommand(); });
    if (!EnsureOnline("compare parameters")) return;
    CompareWithDrive();
    UpdateAllDependencies();
}

void CompareWithDrive()
{
    ParameterViewState.OverviewMode = 2;
    if (!ScanDriveOnly()) return;
    const int32_t scanned = DriveScanResult.SoftwareNumber;
    // With standard software only, version numbers are not compared at all. Otherwise a number
    // outside 0 to the last product number ends the comparison, since no selection could match it;
    // a newer drive may be accepted by the user, and an older one leads to the selection window.
    if (!ProgramOptions.StandardSoftwareOnly && scanned != DriveSelection.SoftwareNumber) {
        if (scanned < 0 || scanned > kLastProductSoftwareNumber) {
            platform::showWarning(QString::fromLatin1(VersionMismatchUseSelectionText));
            return;
        }
        if (scanned > DriveSelection.SoftwareNumber) {
            if (!Ask(MessageIcon::Warning,
                     QStringLiteral("The Pemtra software version does not match the software version selected in "
                                    "this program! Proceed anyway?"),
                     platform::ButtonYes | platform::ButtonNo))
                ShowDriveSelection();
        } else {
            platform::showWarning(QString::fromLatin1(VersionMismatchUseSelectionText));
            ShowDriveSelection();
        }
    }
    if (DriveScanResult.CapacityCode != DriveSelection.CapacityCode &&
        !Ask(MessageIcon::Confirmation,
             QStringLiteral("The Pemtra model connected does not match the model selected in program!, Proceed? "),
             platform::ButtonYes | platform::ButtonAbort))
        return;
    // The values are received without being applied, unlike in ReadParametersClick: the program's
    // own values must stay as they are to have something to compare with.
    const TransferResult received = ReceiveAllParameters(ParameterTable, static_cast<uint16_t>(DriveSelection.ControlMode));
    if (!received.Succeeded) {
        TellIfLineBusy(received, true);
        return;
    }
    if (PRMVIEW1) PRMVIEW1->Panel2_Comments(OverviewCaption::Differences);
    FillParameterOverview(static_cast<int16_t>(DriveSelection.ControlMode), DriveSelection.CapacityCode, QString(),
                          DriveScanResult.SoftwareNumber, DriveScanResult.CapacityCode, OverviewView::Differences,
                          false);
    // Tested after the fill, so that no empty window opens when there are no differences to show.
    if (PRMVIEW1 && !ParameterViewState.OverviewEmpty) PRMVIEW1->exec();
}

bool DrivePasswordAccepted() { return SettingsPasswordGranted(ProgramOptions.PasswordForDrive); }

void InitializeDriveClick()
{
    if (!DrivePasswordAccepted()) return;
    if (IsTransferBusy()) return;
    // Offline, the command only offers the communication setup and then ends, even if the link
    // came up; the user has to choose it again to initialize.
    if (!LinkState.Online) {
        if (Ask(MessageIcon::Confirmation,
                NotConnectedText +
                    QStringLiteral("Would you like to setup and establish communication with the Pemtra?"),
                platform::ButtonYes | platform::ButtonNo))
            SerialSetupClick();
        EndCommand();
        return;
    }
    if (!INITMODE) return;
    INITMODE->exec();
    if (DialogResults.InitializeCancelled) return;
    // The initialize command is sent only when the stop check has passed. A failure of either step
    // leads to the same call, which tells the user if the line turned the request away.
    if (!CheckDriveStopped() || !SendInitializeCommand(DialogResults.InitializeKind)) TellIfTurnedAway();
    EndCommand();
}

} // namespace pemtra
