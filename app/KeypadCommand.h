#pragma once
// "Digital Operator" of the main window: the keypad, modally, in demo mode
// while offline; online after the settings password and the keypad warning.

namespace pemtra {

void ControlPanelClick();

} // namespace pemtra
