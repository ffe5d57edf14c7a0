#pragma once
// The fields of the communication settings window for the link: it opens with
// what the window shows, not with what is stored. The window registers itself
// here while it exists (and its medium buttons in CommHooks.SelectedMedium);
// without it the stored settings answer.

#include "comm/CommSettingsForm.h"

#include <functional>

namespace pemtra {

struct CommSettingsWindowLinkRecord {
    // The window's fields as they stand.
    std::function<CommSettingsForm()> Form;
    // Loads the stored settings into the window (its show routine).
    std::function<void()> FormShow;
};

extern CommSettingsWindowLinkRecord CommSettingsWindowLink;

// The window's fields, or without the window the stored settings as the window would show them.
CommSettingsForm CurrentCommForm();

// Before opening the link with the stored settings: loads them into the
// window, or without the window into CommSettings.
void LoadCommSettingsIntoWindow();

} // namespace pemtra
