#include "wizard/WizardState.h"

namespace pemtra {

void ResetWizardState(StateReset) {}

} // namespace pemtra
