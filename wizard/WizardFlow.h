#pragma once
// The setup wizards' show routine, page change and store without windows:
// what each does to the wizard's values, lists and texts. The window runs
// these at its events and shows the form afterwards; pictures, panels and
// cursors stay the window's own.

#include "wizard/WizardRecords.h"
#include "wizard/WizardSummary.h"

namespace pemtra {

// The show routine's value steps: the Active Warnings list emptied, binding
// and load, unit texts, the choices from the loaded lists (each radio button
// that becomes checked runs its handler), the first evaluation, the range
// checks of `E104` and `P103`, and the restart boxes. Ends with
// `wizardShown` set.
void ShowWizard(WizardUnitState &unit, ActiveWarningList &messages);

// The page change (`WizardPagesChange`) at the unit's active page. A digital
// input failure moves to the digital I/O page, runs the page change there
// first, then shows the OPE03 error box and ends the run.
void RunPageChange(WizardUnitState &unit, ActiveWarningList &messages);

// The Active Warnings list brought in line with the warning labels as they
// stand, and the page's warning status (count, unacknowledged, "View
// Warnings") with it. The page change ends with it; the window runs it after
// each evaluation too, so a warning that comes or goes is counted at once.
void FollowWarnings(WizardUnitState &unit, ActiveWarningList &messages);

// Both "Go!" actions' store: the choices into their lists, the range check
// of `P103` and every bound control into the parameter table.
void StoreWizard(WizardForm &form);

// The choice handlers that change lists; each runs when its radio button
// becomes checked, by the user or by the show routine.
void SelectPumpCount(WizardForm &form, int pumps);  // `P0Click`..`P2Click`
void SelectRunSource(WizardForm &form, int source);  // `RUN0Click`..`RUN2Click`
void SelectReferenceSource(WizardForm &form, int source);  // `REF0Click`..`REF2Click`
void SelectSleepMode(WizardForm &form, int mode);  // the five sleep radio buttons
// `H308Change` without the example window: the signal unit and the level.
void FeedbackSignalTypeChanged(WizardForm &form);

} // namespace pemtra
