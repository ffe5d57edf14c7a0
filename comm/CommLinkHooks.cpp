/*
 * Supplies default hooks that keep the link marked offline: opening fails with a status line,
 * closing succeeds, and both clear the same LinkState flags.
 */
#include "comm/CommLinkHooks.h"

#include "comm/CommHooks.h"
#include "comm/CommStatusLists.h"
#include "comm/CommState.h"

namespace pemtra {

namespace {

bool OpenCommChannelNotBuilt()
{
    LinkState.PortOpen = false;
    LinkState.Online = false;
    AddStatusLine(StatusListOfCheckedMedium(), kLinkOpeningNotAvailable);
    return false;
}

bool CloseCommChannelNotBuilt()
{
    LinkState.PortOpen = false;
    LinkState.Online = false;
    return true;
}

void LogCommOfflineStandIn() { LogCommEvent(QStringLiteral("Communication OFFLINE")); }

CommLinkHooksRecord StandIns()
{
    CommLinkHooksRecord hooks;
    hooks.OpenCommChannel = OpenCommChannelNotBuilt;
    hooks.CloseCommChannel = CloseCommChannelNotBuilt;
    hooks.LogCommOffline = LogCommOfflineStandIn;
    return hooks;
}

} // namespace

// All three fields are filled, so no hook is left empty at start-up or after a reset.
CommLinkHooksRecord CommLinkHooks = StandIns();

void ResetCommLinkHooks() { CommLinkHooks = StandIns(); }

} // namespace pemtra
