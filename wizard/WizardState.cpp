/*
 * Resets the simulator records, then the wizard records, whatever kind is passed.
 */
#include "wizard/WizardState.h"

#include "wizard/PumpSimulator.h"
#include "wizard/WizardRecords.h"

namespace pemtra {

void ResetWizardState(StateReset)
{
    ResetSimulatorRecords();
    ResetWizardRecords();
}

} // namespace pemtra
