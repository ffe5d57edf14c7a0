#include "comm/CommState.h"

#include "comm/DriveLine.h"

#include "comm/CommErrorReport.h"
#include "comm/CommStatusLists.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "comm/TransferState.h"

namespace pemtra {

LinkStateRecord LinkState;
CommSettingsRecord CommSettings;
EthernetStationTableRecord EthernetStationTable;
NetworkNodeTableRecord NetworkNodeTable;
TransferStateRecord TransferState;
bool TransferAborted = false;
PollingStateRecord PollingState;
uint16_t TrendSampleRate = 10;

void ResetCommState(StateReset kind)
{
    CommSettings = {};
    NetworkNodeTable = {};
    PollingState = {};
    ResetDriveLine();
    TrendSampleRate = 10;
    TransferAborted = false;
    if (kind == StateReset::ProgramStart) {
        LinkState.Online = false;
        LinkState.WatchdogTicks = 0;
        LinkState.ReplyExpired = true;
        TransferState.Busy = false;
        TransferState.NonKvaOnly = false;
        TransferState.SameVoltageClass = false;
        return;
    }
    LinkState = {};
    EthernetStationTable = {};
    TransferState = {};
    CommErrorState = {};
    CommStatusLists.Serial.clear();
    CommStatusLists.Ethernet.clear();
    ClearReceiveBuffer();
}

} // namespace pemtra
