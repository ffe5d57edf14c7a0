/*
 * Runs a single guarded exchange on an idle link and keeps the failure count in LinkState.
 * RequestBusy is held for the whole exchange, so HeartbeatMayRun refuses a nested call.
 */
#include "comm/Heartbeat.h"

#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "comm/RequestLayer.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"

namespace pemtra {

bool HeartbeatMayRun()
{
    if (!AppState.AppRunning || !LinkState.Online) return false;
    if (LinkState.RequestBusy || RequestInProgress() || TransferState.Busy) return false;
    const PollingStateRecord &polling = PollingState;
    return !polling.MonitorPolling && !polling.TrendRecording && !polling.KeypadActive && !polling.StatusPolling;
}

bool PollDriveHeartbeat(uint8_t station)
{
    if (!HeartbeatMayRun()) return false;
    const LinkMedium medium = ActiveMedium();
    if (medium == LinkMedium::None) return false;

    // Released however the exchange ends: a flag left set would keep every
    // later heartbeat out.
    struct RequestBusyScope {
        RequestBusyScope() { LinkState.RequestBusy = true; }
        ~RequestBusyScope() { LinkState.RequestBusy = false; }
    } busy;
    LinkState.RetryCount = 0;
    uint16_t value = 0;
    if (medium == LinkMedium::Serial) {
        if (ReadDriveRegisterOnce(station, kSoftwareNumberRegister, value)) {
            LinkState.FailedCount = 0;
            // Any answer clears the count, even from a device whose number is outside the product
            // range; only a number within it can allow writes.
            ConfirmDriveIdentity(value);
        } else {
            ++LinkState.FailedCount;
        }
    } else {
        const uint16_t reg = ControlRegisters.OperationRegister;
        // The write-back needs both a successful read and WritesAllowed, so a failed read never
        // sends the unset value 0.
        if (ReadDriveRegisterOnce(station, reg, value) && LinkState.WritesAllowed &&
            !WriteDriveRegisterOnce(station, reg, value))
            ++LinkState.FailedCount;
    }
    ClearReceiveBuffer();
    // True means an exchange was attempted, not that the drive answered.
    return true;
}

} // namespace pemtra
