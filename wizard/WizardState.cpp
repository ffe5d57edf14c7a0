#include "wizard/WizardState.h"

#include "wizard/PumpSimulator.h"

namespace pemtra {

void ResetWizardState(StateReset)
{
    ResetSimulatorRecords();
}

} // namespace pemtra
