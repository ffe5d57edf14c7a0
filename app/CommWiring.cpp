#include "app/CommWiring.h"

#include "platform/windows/ActionBoxes.h"
#include "platform/windows/EventLog.h"
#include "comm/CommSettingsView.h"
#include "comm/CommSettingsStore.h"
#include "comm/windows/CommWindowPresenters.h"
#include "comm/LinkOpening.h"
#include "platform/ProgramEvents.h"

namespace pemtra {

void WireCommunication()
{
    QObject::connect(&ProgramEvents::instance(), &ProgramEvents::eventLogEntry, [](const QString &text) {
        AddEventLogEntry(text);
    });
    // The drive link's notices show in the program's own notice window.
    installActionBoxPresenter();
    installCommWindowPresenters();
}

} // namespace pemtra
