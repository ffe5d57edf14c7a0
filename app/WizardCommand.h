#pragma once
// The main window's "Setup Wizard" commands: the run-mode, project and drive
// questions while offline, then the system type, then the chosen wizard.

namespace pemtra {

// "Setup Wizard" of the menu.
void WizardClick();
// "Setup Wizard" of the pages and the hot spot: a new project's information first.
void PumpWizardClick();
// What the wizards call in the main window, registered for them at start.
void RegisterWizardCommands();

} // namespace pemtra
