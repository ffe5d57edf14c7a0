/*
 * Routes medium selection, event logging and notices through the optional callbacks in CommHooks,
 * using CommSettings or the message layer where one is not set.
 */
#include "comm/CommHooks.h"

#include "comm/CommState.h"
#include "platform/MessageLayer.h"

namespace pemtra {

CommHooksRecord CommHooks;

LinkMedium ActiveMedium()
{
    // Calling an empty std::function throws std::bad_function_call, so each hook is tested before
    // use.
    const int medium = CommHooks.SelectedMedium ? CommHooks.SelectedMedium() : CommSettings.Medium;
    switch (medium) {
    case 0: return LinkMedium::Serial;
    case 1: return LinkMedium::Tcp;
    default: return LinkMedium::None;
    }
}

void LogCommEvent(const QString &text)
{
    if (CommHooks.AddEventLogEntry) CommHooks.AddEventLogEntry(text);
}

void ShowCommNotice(const QString &text)
{
    if (CommHooks.ShowMessageVK) {
        CommHooks.ShowMessageVK(text);
        return;
    }
    platform::MessageBoxRequest request;
    request.kind = platform::MessageKind::Notice;
    request.icon = platform::MessageIcon::Warning;
    request.text = text;
    request.buttons = platform::ButtonClose;
    platform::showMessageBox(request);
}

} // namespace pemtra
