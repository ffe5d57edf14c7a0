#include "wizard/WizardRecords.h"

namespace pemtra {

WizardUnitState QuickSetup;
WizardUnitState QuickSetup2;
WizardUnitState QuickSetup3;
ActiveWarningList WizardMessages;

void ResetWizardRecords()
{
    QuickSetup = {MakeWizardForm(SinglePumpWizardConfig()), {}, {}, {}, {}};
    QuickSetup2 = {MakeWizardForm(ContactorWizardConfig()), {}, {}, {}, {}};
    QuickSetup3 = {MakeWizardForm(NetworkWizardConfig()), {}, {}, {}, {}};
    // Every label is hidden when a window is created except the flow meter
    // warning, which the first evaluation decides.
    for (WizardUnitState *unit : {&QuickSetup, &QuickSetup2, &QuickSetup3}) unit->indicators.warnings[5] = true;
    WizardMessages = {};
}

} // namespace pemtra
