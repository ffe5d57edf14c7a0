#pragma once

class QWidget;

namespace pemtra::platform {

// True when a current printer with a name is installed (printing the PID chart checks it).
bool PrinterInstalled();

enum class PrintResult { Printed, Cancelled, Failed };

// Asks for a printer and prints the image of `window` on one page, scaled to fit.
PrintResult PrintWindowImage(QWidget *window);

} // namespace pemtra::platform
