#pragma once
// The unit state of each setup wizard and the Active Warnings list they share.
// Each wizard keeps its own copy; none of it is shared between the three.

#include "wizard/WizardWarnings.h"

#include <QString>
#include <array>

namespace pemtra {

// What the page change leaves for the window to show.
struct WizardPageState {
    bool multiplexStepShown = true;   // `MultiplexStep`
    bool previousEnabled = false;     // `PrevStep1`
    bool nextEnabled = true;          // `NextStep1`
    bool multiInfoShown = false;      // `MultiInfo`
    bool multiplexLit = false;        // `Multiplex_OPR`
    bool unacknowledged = false;      // `Check_Warning` shown, `Warning_Flash` running
    bool viewWarningsShown = false;   // the two "View Warnings" buttons
    QString warningCountText;         // `WarningLabel`
};

struct WizardUnitState {
    WizardForm form;
    WizardIndicators indicators;
    WizardPageState page;
    std::array<QString, 5> multiplexDetails;       // `MultiplexDetails`
    std::array<int, 5> digitalInputsAtShowing{};   // list positions of `H101`..`H105`
};

extern WizardUnitState QuickSetup;   // `TQuickSetup`, one pump
extern WizardUnitState QuickSetup2;  // `TQuickSetup2`, contactor multiplex
extern WizardUnitState QuickSetup3;  // `TQuickSetup3`, network multiplex
extern ActiveWarningList WizardMessages;  // `TWizardMessages`' list

// The start values, as the windows are created at program start.
void ResetWizardRecords();

} // namespace pemtra
