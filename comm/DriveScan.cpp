/*
 * Reads the software number and then the capacity code from the connected drive, and publishes
 * both together. The capacity code is read only after ConfirmDriveIdentity has accepted the
 * software number. TransferState.Busy is held during each of the two reads, but not while a
 * message or the results window is shown.
 */
#include "comm/DriveScan.h"

#include "comm/CommQuestions.h"
#include "comm/LinkOpening.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/ProgramOptions.h"
#include "drive_model/SoftwareVersions.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"

#include <QString>

namespace pemtra {

namespace {

constexpr uint16_t kSettleTicks = 5;

// Keeps the heartbeat and the commands out while a read of the scan runs. The
// flag is given back as it was, so a scan inside a transfer does not end the
// transfer's own hold.
class TransferBusyScope {
public:
    // The old value has to be saved before the flag is set; the destructor puts back exactly that
    // value.
    TransferBusyScope() : m_previous(TransferState.Busy) { TransferState.Busy = true; }
    ~TransferBusyScope() { TransferState.Busy = m_previous; }
    TransferBusyScope(const TransferBusyScope &) = delete;
    TransferBusyScope &operator=(const TransferBusyScope &) = delete;

private:
    bool m_previous;
};

uint8_t Station() { return static_cast<uint8_t>(CommSettings.NodeAddress); }

bool ModelHasCapacityCode(int32_t code)
{
    for (int i = 1; i <= ModelList.Count; ++i)
        if (ModelList[i].CapacityCode == code) return true;
    return false;
}

} // namespace

int32_t ReadSoftwareNumber()
{
    const TransferBusyScope busy;
    // The pause comes before this read but after the one in ReadCapacityCode, so a scan that runs
    // both has one at its start and one at its end.
    WaitDelay(kSettleTicks);
    uint16_t value = 0;
    return ReadDriveRegister(Station(), kSoftwareNumberRegister, value) ? int32_t(value) : -1;
}

int32_t ReadCapacityCode(uint8_t station)
{
    const TransferBusyScope busy;
    uint16_t value = 0;
    // Stays -1 unless the read succeeds, which keeps a failed read apart from a code that no model
    // in the list has.
    int32_t code = -1;
    if (ReadDriveRegisterQuiet(station, kCapacityCodeRegister, value))
        code = ModelHasCapacityCode(value) ? int32_t(value) : NoCapacityCode;
    WaitDelay(kSettleTicks);
    return code;
}

void ScanConnectedDrive(int32_t &softwareNumber, int32_t &capacityCode)
{
    // Every way out goes through here, so the caller's variables and DriveScanResult cannot end up
    // with different numbers.
    const auto finish = [&](int32_t number, int32_t code) {
        softwareNumber = number;
        capacityCode = code;
        DriveScanResult.SoftwareNumber = number;
        DriveScanResult.CapacityCode = code;
    };

    int32_t number = ReadSoftwareNumber();
    // A read that failed (-1) is no answer: it must not pass for a drive there.
    if (number >= 0 && !ConfirmDriveIdentity(number)) {
        // A software number of 0 that is not confirmed is dropped without this warning, but it
        // still ends the scan as -1.
        if (number > 0)
            platform::showMessage(platform::MessageIcon::Warning,
                                  QStringLiteral("The drive connected is not an Pemtra!\r\rThis software can only be "
                                                 "used in combination with an Pemtra drive!"),
                                  platform::ButtonOk);
        number = -1;
    }
    if (number < 0) {
        TellIfTurnedAway();
        finish(-1, -1);
        return;
    }
    const int32_t code = ReadCapacityCode(Station());
    if (code < 0) {
        TellIfTurnedAway();
        finish(-1, -1);
        return;
    }
    // Stored before the results window opens, so DriveScanResult is already complete while it
    // shows.
    finish(number, code);
    if (ProgramOptions.ShowScanInfo) ShowScanResults(QString::number(number), DriveCodeFromIndex2(code));
}

} // namespace pemtra
