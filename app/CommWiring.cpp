#include "app/CommWiring.h"

#include "platform/windows/ActionBoxes.h"
#include "platform/windows/EventLog.h"
#include "app/MainWindowHooks.h"
#include "comm/CommHooks.h"
#include "comm/CommSettingsStore.h"
#include "comm/windows/CommWindowPresenters.h"
#include "comm/LinkOpening.h"

namespace pemtra {

void WireCommunication()
{
    CommHooks.AddEventLogEntry = AddEventLogEntry;
    CommHooks.ShowMessageVK = ShowMessageVK;
    installCommWindowPresenters();
    InstallLinkOpening();

    MainWindowHooks.LoadCommSettings = [] { LoadCommSettings(); };
    MainWindowHooks.StoreCommSettings = [] { SaveCommSettings(); };
    MainWindowHooks.CloseCommChannel = [] { CloseCommChannel(); };
}

} // namespace pemtra
