/*
 * Decides whether a transmit may go to the connected drive, by comparing its scanned numbers with
 * DriveSelection and asking the user where they differ. The software is judged before the model,
 * and a refusal of either ends the check. A model difference that the user accepts leaves the two
 * capacity filters in TransferState set for the transfer, and DriveMatchScope clears them when it
 * goes out of scope.
 */
#include "comm/DriveMatchCheck.h"

#include "comm/DriveIdentification.h"

#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

constexpr int32_t LastSpecialSoftwareNumber = 30069;

bool SoftwareAccepted(int32_t scanned)
{
    if (ProgramOptions.StandardSoftwareOnly || scanned == DriveSelection.SoftwareNumber) return true;
    // Only a number above the selected one and not above 30069 can be overridden by the user. With
    // 30010 selected, 30020 leads to the question below, while 30005 and 30070 are refused
    // outright.
    if (scanned < 0 || scanned > LastSpecialSoftwareNumber || scanned <= DriveSelection.SoftwareNumber) {
        platform::showMessage(MessageIcon::Warning,
                              QStringLiteral("The Pemtra software version does not match the software version "
                                             "selected in this program!, use Pemtra Model Selection to change "
                                             "software version."),
                              platform::ButtonOk);
        return false;
    }
    return platform::showMessage(MessageIcon::Warning,
                                 QStringLiteral("The Pemtra software version does not match the software version "
                                                "selected in this program! Would you like to proceed anyway"),
                                 platform::ButtonYes | platform::ButtonNo) == ModalResult::Yes;
}

bool ModelAccepted(int32_t scannedCapacity)
{
    if (scannedCapacity == DriveSelection.CapacityCode) return true;
    if (platform::showMessage(MessageIcon::Confirmation,
                              QStringLiteral("The Pemtra model connected does not match the model selected in "
                                             "program!,\rTransmit non-KVA dependent parameters only? "),
                              platform::ButtonYes | platform::ButtonAbort) != ModalResult::Yes)
        return false;
    const bool proceed =
        platform::showMessage(MessageIcon::Warning,
                              QStringLiteral("Please take into account that certain parameters (e.g. motor releated "
                                             "parameters are Pemtra dependent.\rOnce the Pemtra has been "
                                             "programmed, download and save the parameters to a "
                                             "file.\r\rContinue?"),
                              platform::ButtonYes | platform::ButtonAbort) == ModalResult::Yes;
    // Set whatever the second answer was; after a refusal CheckScannedDriveMatchesSelection clears
    // both again.
    TransferState.SameVoltageClass = SameVoltageClass(scannedCapacity, DriveSelection.CapacityCode);
    TransferState.NonKvaOnly = true;
    return proceed;
}

} // namespace

bool SameVoltageClass(int32_t a, int32_t b)
{
    auto in = [](int32_t code, int32_t low, int32_t high) { return code >= low && code <= high; };
    // Codes from 18 to 31 and above 119 are in neither range, so even two equal ones give false: 5
    // and 17 match, 17 and 32 do not, nor do 20 and 20.
    return (in(a, 0, 17) && in(b, 0, 17)) || (in(a, 32, 119) && in(b, 32, 119));
}

void ClearCapacityFilters()
{
    TransferState.NonKvaOnly = false;
    TransferState.SameVoltageClass = false;
}

bool CheckDriveMatchesSelection()
{
    // Cleared before the identification, so that a drive that cannot be identified does not leave
    // the filters of an earlier check standing.
    ClearCapacityFilters();
    if (!IdentifyConnectedDrive().Identified()) return false;
    return CheckScannedDriveMatchesSelection(DriveScanResult.SoftwareNumber, DriveScanResult.CapacityCode);
}

bool CheckScannedDriveMatchesSelection(int32_t softwareNumber, int32_t capacityCode)
{
    ClearCapacityFilters();
    // The order matters: when the software is refused, the model questions are not asked and no
    // filter is set.
    const bool matches = SoftwareAccepted(softwareNumber) && ModelAccepted(capacityCode);
    // A refused check starts no transfer, so its filters must not wait for the next one.
    if (!matches) ClearCapacityFilters();
    return matches;
}

// The whole check, with its drive reads and message windows, runs in this constructor. The object
// has to live until the transmit has ended, since its end removes the filters the transmit depends
// on.
DriveMatchScope::DriveMatchScope() : m_matches(CheckDriveMatchesSelection()) {}

DriveMatchScope::~DriveMatchScope() { ClearCapacityFilters(); }

} // namespace pemtra
