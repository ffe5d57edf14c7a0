#pragma once
// The guard of the main window's commands: a command that would touch the
// parameter set or the drive returns at once while a parameter transfer runs
// (clicks still arrive while a transfer waits for the drive), and repaints the
// main window when it ends.

class QWidget;

namespace pemtra {

// True while a parameter transfer runs.
bool IsTransferBusy();

// Repaints the main window at once.
void EndCommand();

// The window EndCommand repaints; the main window registers itself.
void SetCommandWindow(QWidget *window);

} // namespace pemtra
