/*
 * Answers the link's questions about medium and fields from the registered window, or from the
 * settings records when no window is registered.
 */
#include "comm/CommSettingsView.h"

#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"

namespace pemtra {

namespace {
// Not owned: nothing here deletes it, so a window must register nullptr before it is destroyed.
CommSettingsView *g_view = nullptr;
}

void RegisterCommSettingsView(CommSettingsView *view) { g_view = view; }

LinkMedium ActiveMedium()
{
    const int medium = g_view ? g_view->SelectedMedium() : CommSettings.Medium;
    switch (medium) {
    case 0: return LinkMedium::Serial;
    case 1: return LinkMedium::Tcp;
    default: return LinkMedium::None;
    }
}

CommSettingsForm CurrentCommForm()
{
    // Asked anew on each call, so unsaved edits count.
    if (g_view) return g_view->Form();
    return FormFromSettings();
}

void LoadCommSettingsIntoWindow()
{
    if (g_view)
        g_view->FormShow();
    else
        LoadSettingsForShow();
}

void LogCommEvent(const QString &text) { LogEvent(text); }

void ShowCommNotice(const QString &text) { platform::showNotice(text); }

} // namespace pemtra
