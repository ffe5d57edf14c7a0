#pragma once

namespace pemtra {

// The program: module start-up, the main window, the message loop.
int PemtraMain(int argc, char *argv[]);

} // namespace pemtra
