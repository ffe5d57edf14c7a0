/*
 * Passes requests for the form, or for loading it, to the registered callbacks; an empty callback
 * falls back to the settings records.
 */
#include "comm/CommSettingsWindowLink.h"

namespace pemtra {

CommSettingsWindowLinkRecord CommSettingsWindowLink;

CommSettingsForm CurrentCommForm()
{
    if (CommSettingsWindowLink.Form) return CommSettingsWindowLink.Form();
    return FormFromSettings();
}

void LoadCommSettingsIntoWindow()
{
    if (CommSettingsWindowLink.FormShow)
        CommSettingsWindowLink.FormShow();
    else
        LoadSettingsForShow();
}

} // namespace pemtra
