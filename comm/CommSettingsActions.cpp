/*
 * Carries the fields of the communication settings window into CommSettings and
 * EthernetStationTable, and drives the link from them. Accepting takes the medium first, then the
 * fields that belong to it, sets the watchdog, reopens the link and only then takes the station
 * texts and saves. For a test, PrepareCommTest puts the timing in force and RunCommTest reopens
 * the link and counts successful register reads. Delays are taken before the watchdog is set,
 * because its interval is read from CommSettings, not from the form.
 */
#include "comm/CommSettingsActions.h"

#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "comm/CommSettingsChecks.h"
#include "comm/CommSettingsStore.h"
#include "comm/RequestLayer.h"
#include "comm/CommState.h"
#include "platform/AppState.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"

namespace pemtra {

namespace {

constexpr uint16_t kStatusRegister = 0x0020;
// Progress is reported as reads * 10, so it ends at exactly 100 only with ten reads; a change here
// needs a matching factor there.
constexpr int kTestReads = 10;

int stationOf(const CommSettingsForm &form)
{
    return InRangeOr(form.StationIndex, 0, EthernetStationTableRecord::StationCount, 0);
}

// Converts every station row, not just the selected one. A text that is no whole number in range
// gives the default, not the delay in force before.
void takeStationDelays(const CommSettingsForm &form)
{
    for (int row = 0; row < kStationRows; ++row) {
        CommSettings.TransmitDelayIp[row] =
            DelayFromText(form.TransmitDelayIp[row], kTransmitDelayMin, kTransmitDelayMax, kTransmitDelayIpDefault);
        CommSettings.ResponseDelayIp[row] =
            DelayFromText(form.ResponseDelayIp[row], kResponseDelayMin, kResponseDelayMax, kResponseDelayIpSaveDefault);
    }
}

void takeSerialDelays(const CommSettingsForm &form)
{
    CommSettings.ResponseDelay =
        DelayFromText(form.ResponseDelay, kResponseDelayMin, kResponseDelayMax, kResponseDelayDefault);
    CommSettings.TransmitDelay =
        DelayFromText(form.TransmitDelay, kTransmitDelayMin, kTransmitDelayMax, kTransmitDelayDefault);
}

void takeStationTexts(const CommSettingsForm &form)
{
    using Table = EthernetStationTableRecord;
    for (int row = 0; row < kStationRows; ++row) {
        // A text that is no valid address never replaces the one in force.
        if (IsValidStationHost(form.Hosts[row])) EthernetStationTable.Rows[row].Host = form.Hosts[row];
        // Row 0 takes only its host from the form; its port and name stay as they are.
        if (row == 0) continue;
        EthernetStationTable.Rows[row].Port = Limited(form.Ports[row], Table::PortLength);
        EthernetStationTable.Rows[row].Name = Limited(form.Names[row], Table::NameLength);
    }
}

} // namespace

int WatchdogIntervalFor(int checkedMedium, int stationIndex)
{
    if (checkedMedium == 0) return CommSettings.ResponseDelay;
    if (checkedMedium == 1)
        return CommSettings.ResponseDelayIp[InRangeOr(stationIndex, 0, EthernetStationTableRecord::StationCount, 0)];
    return -1;
}

void ApplyWatchdogInterval(int checkedMedium, int stationIndex)
{
    const int interval = WatchdogIntervalFor(checkedMedium, stationIndex);
    // A medium other than 0 or 1 gives -1, and the timer keeps its interval.
    if (interval < 0) return;
    // A time-out that runs goes on at the new interval; none starts for it.
    TickTimers::instance().setWatchdogInterval(interval);
}

AcceptResult AcceptCommSettings(const CommSettingsForm &form)
{
    AcceptResult result;
    CommSettingsRecord &s = CommSettings;
    // A value outside 0..3, such as -1, becomes 0 and follows the serial branch; 2 and 3 take
    // neither branch, so the link is not reopened for them.
    s.Medium = static_cast<uint16_t>(InRangeOr(form.CheckedMedium, 0, 3, 0));
    s.NetworkMode = 0;
    LinkState.EchoActive = s.EchoBack;
    s.StationIndex = stationOf(form);

    bool linkSettingsTaken = false;
    if (s.Medium == 0) {
        s.RegisterBase = 0;
        const auto address = ParseNodeAddress(form.Address);
        // The empty result is tested first, because reading *address without a value is undefined.
        if (!address || *address < kNodeAddressMin || *address > kNodeAddressMax) {
            Beep();
            platform::showMessage(platform::MessageIcon::Warning,
                                  QStringLiteral("Address ranges from 1 - MAX_INVERTER_NETWORK"), platform::ButtonOk);
            // No line setting is taken, so the link is not reopened, but the code still goes on to
            // the station texts and the save below.
            result.AddressRejected = true;
            result.AddressText = NodeAddressText(s.NodeAddress);
        } else {
            // An index out of range keeps the setting in force: -1 leaves the baud rate unchanged.
            s.BaudRateIndex = static_cast<uint16_t>(InRangeOr(form.BaudRateIndex, 0, 3, s.BaudRateIndex));
            s.NodeAddress = static_cast<uint16_t>(*address);
            s.RtsControl = form.RtsControl;
            s.EchoBack = form.EchoBack;
            s.Parity = static_cast<uint16_t>(InRangeOr(form.ParityIndex, 0, 2, s.Parity));
            s.PortIndex = static_cast<uint16_t>(InRangeOr(form.PortIndex, 0, kSerialPortCount - 1, s.PortIndex));
            s.StopBits = 1;
            s.DataBits = form.DataFormat == kDataFormat7 ? 7 : 8;
            takeSerialDelays(form);
            ApplyWatchdogInterval(0, s.StationIndex);
            linkSettingsTaken = true;
        }
    } else if (s.Medium == 1) {
        s.RegisterBase = -1;
        takeStationDelays(form);
        ApplyWatchdogInterval(1, s.StationIndex);
        linkSettingsTaken = true;
    }

    if (linkSettingsTaken) {
        if (LinkState.PortOpen) {
            CloseCommChannel();
            WaitDelay(20);
        }
        const bool opened = OpenCommChannel();
        if (!opened || !LinkState.PortOpen) {
            const platform::ModalResult answer =
                platform::showMessage(platform::MessageIcon::Error, QStringLiteral("Communication port not opened!, Ignore?"),
                                      platform::ButtonYes | platform::ButtonNo);
            // Any answer but Yes, a closed window included, ends here before the station texts and
            // the save. The fields taken so far stay in CommSettings in memory.
            if (answer != platform::ModalResult::Yes) {
                result.KeepWindowOpen = true;
                return result;
            }
            LogCommEvent(QStringLiteral("Communication OFFLINE, Invalid communication port selected"));
        }
    }
    if (LinkState.PortOpen) LogCommEvent(QStringLiteral("Communication ONLINE, Direct Link"));

    takeStationTexts(form);
    SaveCommSettings();
    LinkState.StabilityLevel = 20;
    return result;
}

void PrepareCommTest(const CommSettingsForm &form)
{
    LinkState.EchoActive = CommSettings.EchoBack;
    CommSettings.StationIndex = stationOf(form);
    CommSettings.RtsControl = form.RtsControl;
    CommSettings.EchoBack = form.EchoBack;
    // Takes the delays of both media, whichever one is checked; only the watchdog interval below
    // depends on the checked one.
    takeSerialDelays(form);
    takeStationDelays(form);
    ApplyWatchdogInterval(form.CheckedMedium, CommSettings.StationIndex);
}

int RunCommTest(const CommSettingsForm &form, const std::function<void(int percent)> &progress)
{
    CloseCommChannel();
    // A result of 0 therefore means either that the link did not open or that the first read
    // failed.
    if (!OpenCommChannel()) return 0;
    const auto address = ParseNodeAddress(form.Address);
    // The field check keeps the address in range; should it not be, the address in force is used.
    const int station = address && *address >= kNodeAddressMin && *address <= kNodeAddressMax ? *address
                                                                                               : CommSettings.NodeAddress;
    int reads = 0;
    while (reads < kTestReads) {
        uint16_t value = 0;
        if (!ReadDriveRegister(static_cast<uint8_t>(station), kStatusRegister, value)) break;
        ++reads;
        if (progress) progress(reads * 10);
    }
    return reads;
}

} // namespace pemtra
