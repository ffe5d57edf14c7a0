/*
 * Turns the numbers read from the connected drive into 0-based positions in the software version
 * and model lists. The scan comes first, then the version, then the model, and the first step that
 * fails ends the work, so a drive of unknown model still returns a version index. DriveScanResult
 * is filled along the way, and its two indexes belong to this scan only where the returned
 * identity has them too.
 */
#include "comm/DriveIdentification.h"

#include "comm/DriveScan.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/SoftwareDefinitionFile.h"
#include "drive_model/SoftwareVersions.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;


// 0-based index of the first software version with `number`, -1 for none.
int FirstVersionWithNumber(int32_t number)
{
    // The list is read from 1 to Count while the result counts from 0: a match at entry 3 returns
    // 2.
    for (int i = 1; i <= SoftwareVersionList.Count; ++i)
        if (SoftwareVersionList[i].SoftwareNumber == number) return i - 1;
    return -1;
}

// 0-based index of the last model with `capacityCode`, -1 for none.
int LastModelWithCode(int32_t capacityCode)
{
    // Read from the end, so of two models with the same code the later one wins: entries 2 and 5
    // sharing a code give 4.
    for (int i = ModelList.Count; i >= 1; --i)
        if (ModelList[i].CapacityCode == capacityCode) return i - 1;
    return -1;
}

// The software version of the drive, -1 when it cannot be described.
int SoftwareVersionOf(int32_t softwareNumber, DriveIdentity &identity)
{
    // The list is not searched here. The number read from the drive is replaced by 0 in
    // DriveScanResult, so later readers see the standard software there as well.
    if (ProgramOptions.StandardSoftwareOnly) {
        DriveScanResult.SoftwareNumber = 0;
        return 0;
    }
    const int found = FirstVersionWithNumber(softwareNumber);
    if (found >= 0) return found;

    if (platform::showMessage(MessageIcon::Warning,
                              QStringLiteral("The Pemtra software version is not supported by this program!, "
                                             "Create software support file?"),
                              platform::ButtonYes | platform::ButtonNo) != ModalResult::Yes)
        return -1;
    const auto number = static_cast<uint16_t>(softwareNumber);
    if (!CreateFlashFileSkeleton(number)) {
        // Without the file the version cannot be described: the scan has not identified it.
        platform::showWarning(QStringLiteral("Unable to make flash file!"));
        return -1;
    }
    // The new entry goes one past the last, and its text pads the number to five digits: 123
    // becomes "00123 Firmware".
    AddSoftwareVersion(static_cast<uint16_t>(SoftwareVersionList.Count + 1), number,
                       QStringLiteral("%1 Firmware").arg(softwareNumber, 5, 10, QLatin1Char('0')));
    identity.VersionAdded = true;
    platform::showWarning(QStringLiteral("Flash file created!\rNOTICE : Program only supports standard parameter settings of the "
                        "special software file!\rContact us for a customized Flash File."));
    // Searched again instead of assuming the new position, so an entry that was not added gives
    // -1.
    return FirstVersionWithNumber(softwareNumber);
}

} // namespace

DriveIdentity IdentifyConnectedDrive()
{
    DriveIdentity identity;
    DriveScanResult.SoftwareNumber = -1;
    DriveScanResult.CapacityCode = -1;
    int32_t softwareNumber = -1;
    int32_t capacityCode = -1;
    ScanConnectedDrive(softwareNumber, capacityCode);
    DriveScanResult.SoftwareNumber = softwareNumber;
    DriveScanResult.CapacityCode = capacityCode;
    if (softwareNumber < 0 || capacityCode < 0) return identity;

    identity.VersionIndex = SoftwareVersionOf(softwareNumber, identity);
    if (identity.VersionIndex < 0) return identity;
    // Stored only after -1 has been ruled out, because the cast would turn it into 65535.
    DriveScanResult.SoftwareVersionIndex = static_cast<uint16_t>(identity.VersionIndex);

    const int model = LastModelWithCode(capacityCode);
    if (model < 0) {
        platform::showWarning(QStringLiteral("DRIVE MODEL NOT SUPPORTED by PROGRAM!"));
        return identity;
    }
    identity.ModelIndex = model;
    DriveScanResult.ModelIndex = static_cast<uint16_t>(model);
    return identity;
}

} // namespace pemtra
