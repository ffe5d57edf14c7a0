/*
 * Turns the global CommSettings and EthernetStationTable records into a CommSettingsForm, changing
 * numbers into texts and list positions. LoadSettingsForShow refreshes those records from the
 * registry first, then FormFromSettings builds the form, with FillLineFields doing the line and
 * timing part. Data flows one way here: a form is never written back to the records.
 */
#include "comm/CommSettingsForm.h"

#include "comm/CommSettingsChecks.h"
#include "comm/CommSettingsStore.h"

#include <algorithm>

namespace pemtra {

void FillLineFields(CommSettingsForm &form)
{
    const CommSettingsRecord &s = CommSettings;
    form.BaudRateIndex = InRangeOr(s.BaudRateIndex, 0, static_cast<int>(kBaudRates.size()) - 1, 0);
    form.Address = NodeAddressText(s.NodeAddress);
    form.BaseAddress = QString::number(s.RegisterBase);
    form.ResponseDelay = QString::number(s.ResponseDelay);
    form.TransmitDelay = QString::number(s.TransmitDelay);
    for (int row = 0; row < kStationRows; ++row) {
        form.TransmitDelayIp[row] = QString::number(s.TransmitDelayIp[row]);
        form.ResponseDelayIp[row] = QString::number(s.ResponseDelayIp[row]);
    }
    form.RtsControl = s.RtsControl;
    form.EchoBack = s.EchoBack;
    form.ParityIndex = InRangeOr(s.Parity, 0, 2, 0);
    form.PortIndex = InRangeOr(s.PortIndex, 0, kSerialPortCount - 1, 0);
    // The field holds a list position, not a count: 2 stop bits give index 1, anything else index
    // 0.
    form.StopBitsIndex = s.StopBits == 2 ? 1 : 0;
    form.DataFormat = s.DataBits == 7 ? kDataFormat7 : kDataFormat8;
}

CommSettingsForm FormFromSettings()
{
    CommSettingsForm form;
    FillLineFields(form);
    form.CheckedMedium = InRangeOr(CommSettings.Medium, 0, 3, 0);
    form.StationIndex = InRangeOr(CommSettings.StationIndex, 0, EthernetStationTableRecord::StationCount, 0);
    const EthernetStationTableRecord &table = EthernetStationTable;
    for (int row = 0; row < kStationRows; ++row) {
        form.Hosts[row] = table.Rows[row].Host;
        form.Ports[row] = table.Rows[row].Port;
        form.Names[row] = table.Rows[row].Name;
    }
    // Row 0 overrides what the loop copied: its port is fixed and it has no name.
    form.Ports[0] = QString::number(EthernetStationTableRecord::DirectPort);
    form.Names[0].clear();
    return form;
}

CommSettingsForm LoadSettingsForShow()
{
    // Must come first, since EchoActive below is taken from the freshly loaded EchoBack.
    LoadCommSettings();
    CommSettings.NetworkMode = 0;
    LinkState.EchoActive = CommSettings.EchoBack;
    return FormFromSettings();
}

} // namespace pemtra
