#pragma once
// The combinations of settings the drive refuses with an operator error
// ("OPE" fault), checked on the program's parameter set so the user learns
// of them without a drive.

namespace pemtra {

// Checks the active control-mode column of the parameter table, rule by rule.
// True when no rule fails; otherwise false with the message of the first
// failing rule in ParameterViewState.OpeErrorText (cleared on every check).
// Changes no parameter and shows nothing.
bool CheckOPEErrors();

} // namespace pemtra
