#pragma once
// The program-wide records of the setup wizards and the pump simulator.

#include "platform/AppState.h"

namespace pemtra {

// Back to the start values: at program start and before every test.
void ResetWizardState(StateReset kind);

} // namespace pemtra
