#pragma once

namespace pemtra {

// The program: one instance per user (a second start hands its arguments over
// and ends), the splash, the main window and the long-lived windows, the
// message loop.
int PemtraMain(int argc, char *argv[]);

} // namespace pemtra
