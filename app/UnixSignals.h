#pragma once

namespace pemtra {

// SIGTERM, SIGINT and SIGHUP end the message loop normally, so the program
// closes cleanly when the session ends or a service manager stops it.
void QuitOnTerminationSignals();

} // namespace pemtra
