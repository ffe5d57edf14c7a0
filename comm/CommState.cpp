/*
 * Defines the global records shared by the link code, resets them, and takes the link offline.
 * SetLinkOffline and TellLinkOfflineAfterRequest work as a pair through g_offlineOwed: the first
 * lowers the flags at once, and the second sends a signal that was held back during a request.
 */
#include "comm/CommState.h"

#include "comm/DriveLine.h"

#include "comm/CommErrorReport.h"
#include "comm/CommStatusLists.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "comm/SerialLineLedger.h"
#include "comm/TransferState.h"
#include "platform/ProgramEvents.h"

#include <utility>

namespace pemtra {

LinkStateRecord LinkState;
CommSettingsRecord CommSettings;
EthernetStationTableRecord EthernetStationTable;
NetworkNodeTableRecord NetworkNodeTable;
TransferStateRecord TransferState;
bool TransferAborted = false;
PollingStateRecord PollingState;
uint16_t TrendSampleRate = 10;

namespace {

// The link went offline during the request in progress.
bool g_offlineOwed = false;

} // namespace

void ResetCommState(StateReset kind)
{
    CommSettings = {};
    NetworkNodeTable = {};
    PollingState = {};
    ResetDriveLine();
    ResetSerialLine();
    g_offlineOwed = false;
    TrendSampleRate = 10;
    TransferAborted = false;
    // A program start resets only these fields and returns; station addresses, error state, status
    // lists and the receive buffer are cleared only by the other kind of reset.
    if (kind == StateReset::ProgramStart) {
        LinkState.Online = false;
        LinkState.NoDriveAnswer = false;
        LinkState.Loss = LinkLoss::None;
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

QString LinkLossText(LinkLoss loss)
{
    switch (loss) {
    case LinkLoss::None: break;
    case LinkLoss::DriveStoppedAnswering: return QStringLiteral("the drive stopped answering");
    case LinkLoss::NoDriveAnswered: return QStringLiteral("no drive answered");
    // The figures come from LinkState, so the text must be built before that record is reset.
    case LinkLoss::DriveAnswersLate: return LateAnswersText(LinkState.LossLatestAnswerMs, LinkState.LossResponseDelayMs);
    case LinkLoss::PortWentAway: return QStringLiteral("the port COM%1 went away").arg(LinkState.LossPortNumber);
    case LinkLoss::EchoUndeclared: return LineEchoText(LineEcho::SentBackUndeclared);
    case LinkLoss::EchoNotSentBack: return LineEchoText(LineEcho::DeclaredNotSentBack);
    }
    return {};
}

void SetLinkOffline()
{
    // Remembered before the flags drop, so a second call while already offline sends no second
    // signal.
    const bool wasOnline = LinkState.Online;
    LinkState.Online = false;
    LinkState.PortOpen = false;
    LinkState.WritesAllowed = false;
    if (!wasOnline) return;
    if (RequestInProgress()) {
        g_offlineOwed = true;
        return;
    }
    emit ProgramEvents::instance().linkWentOffline();
}

void TellLinkOfflineAfterRequest()
{
    // The exchange clears the debt even if the link is online again, so an old loss is not
    // announced later.
    if (!std::exchange(g_offlineOwed, false) || LinkState.Online) return;
    emit ProgramEvents::instance().linkWentOffline();
}

} // namespace pemtra
