#include "wizard/WizardState.h"

#include "wizard/WizardRecords.h"

namespace pemtra {

void ResetWizardState(StateReset)
{
    ResetWizardRecords();
}

} // namespace pemtra
