/*
 * Decides under which software version and with which transmit kind a parameter set may go to the
 * scanned drive. CheckedTransmitKind reads DriveScanResult, so a scan must have filled it first;
 * the version check runs before the capacity check and may swap the version fields in the shared
 * DriveSelection. The WriteSoftwareVersion object carries the values to put back, so it has to
 * outlive the sending that relies on the swap.
 */
#include "comm/DriveWriteChecks.h"

#include "comm/DriveMatchCheck.h"
#include "comm/LinkOpening.h"
#include "comm/ParameterTransfer.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

bool AnsweredYes(MessageIcon icon, const QString &text, platform::MessageButtons buttons)
{
    return platform::showMessage(icon, text, buttons) == ModalResult::Yes;
}

// The drive's software version against the selection's: false ends the write.
bool WriteSoftwareAccepted(int32_t scanned, WriteSoftwareVersion &version)
{
    const bool standardOnly = ProgramOptions.StandardSoftwareOnly;
    const bool transparent = ProgramOptions.TransparentSoftware;
    // The limit itself passes both ways: without TransparentSoftware only higher numbers are
    // refused, with it only lower ones.
    if (standardOnly && ((!transparent && scanned > kLastProductSoftwareNumber) ||
                         (transparent && scanned < kLastProductSoftwareNumber))) {
        platform::showMessage(MessageIcon::Information,
                              QStringLiteral("The Pemtra software version does not match the software version "
                                             "selected in this program! Not possible to write settings to the Pemtra"),
                              platform::ButtonOk);
        return false;
    }
    // Under StandardSoftwareOnly a number that got this far is accepted even if it differs from
    // the selection's, and the selection stays as it is.
    if (standardOnly || scanned == DriveSelection.SoftwareNumber) return true;
    // Numbers outside 0 to kLastProductSoftwareNumber are refused before the user is offered the
    // common parameters.
    if (scanned < 0 || scanned > kLastProductSoftwareNumber) {
        platform::showWarning(QString::fromLatin1(VersionMismatchUseSelectionText));
        return false;
    }
    if (!AnsweredYes(MessageIcon::Warning,
                     QStringLiteral("The Pemtra software version does not match the software version selected in "
                                    "this program!\r\rWould you like to continue and transfer only the parameters "
                                    "that both software versions have in common to the Pemtra currently connected?"),
                     platform::ButtonYes | platform::ButtonNo)) {
        // Declining also opens the drive selection, where a matching version can be chosen; this
        // write ends either way.
        RunMainCommand(MainCommand::ControllerSelection);
        return false;
    }
    version.UseDriveVersion(scanned);
    return true;
}

} // namespace

WriteSoftwareVersion::WriteSoftwareVersion()
    : m_versionIndex(DriveSelection.SoftwareVersionIndex), m_softwareNumber(DriveSelection.SoftwareNumber)
{
}

WriteSoftwareVersion::~WriteSoftwareVersion() { Restore(); }

void WriteSoftwareVersion::UseDriveVersion(int32_t softwareNumber)
{
    int32_t index = 0;
    int32_t number = 0;
    // The list counts from 1 and the selection index from 0. Searching from the end makes the last
    // duplicate win: with the number at entries 3 and 5, i = 5 matches first and the index becomes
    // 4.
    for (int i = SoftwareVersionList.Count; i >= 1; --i)
        if (SoftwareVersionList[i].SoftwareNumber == softwareNumber) {
            index = i - 1;
            number = softwareNumber;
            break;
        }
    DriveSelection.SoftwareVersionIndex = index;
    DriveSelection.SoftwareNumber = static_cast<uint16_t>(number);
}

void WriteSoftwareVersion::Restore()
{
    // The saved values never change, so the destructor may run this again after an explicit call.
    DriveSelection.SoftwareVersionIndex = m_versionIndex;
    DriveSelection.SoftwareNumber = m_softwareNumber;
}

int CheckedTransmitKind(WriteSoftwareVersion &version)
{
    if (!WriteSoftwareAccepted(DriveScanResult.SoftwareNumber, version)) return -1;
    const int32_t scannedCapacity = DriveScanResult.CapacityCode;
    // Equal capacity codes need no question.
    if (scannedCapacity == DriveSelection.CapacityCode) return TransmitEverything;
    if (!AnsweredYes(MessageIcon::Confirmation,
                     QStringLiteral("Pemtra Type does not match the one selected in this Program!\rTransmit non-KVA "
                                    "dependent parameters only? "),
                     platform::ButtonYes | platform::ButtonAbort))
        return -1;
    if (!AnsweredYes(MessageIcon::Warning,
                     QStringLiteral("Please take into account that certain parameters are Pemtra drive size dependent "
                                    "(e.g. motor settings).\rOnce the Pemtra has been programmed, download and save "
                                    "the parameters to a file.\r\rContinue?"),
                     platform::ButtonYes | platform::ButtonAbort))
        return -1;
    // Within one voltage class a swapped-in drive version stays in force for the sending.
    if (SameVoltageClass(scannedCapacity, DriveSelection.CapacityCode)) return TransmitWithoutExclusion2;
    // Across voltage classes only the program's own version describes what is left out.
    version.Restore();
    return TransmitWithoutExclusion1;
}

} // namespace pemtra
