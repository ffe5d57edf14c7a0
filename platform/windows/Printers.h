#pragma once

namespace pemtra::platform {

// True when a current printer with a name is installed (printing the PID chart checks it).
bool PrinterInstalled();

} // namespace pemtra::platform
