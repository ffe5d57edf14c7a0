#pragma once

class QWidget;

namespace pemtra {

// A second start was seen: the main window comes back from the task bar, to
// the front and active, with a modal window of it above it.
void BringMainWindowToFront(QWidget &mainWindow);

// The program: one instance per settings file (a second start hands its
// arguments over and ends, or says that it could not reach the running one),
// the splash, the main window and the long-lived windows, the message loop.
int PemtraMain(int argc, char *argv[]);

} // namespace pemtra
