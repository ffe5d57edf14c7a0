#include "platform/windows/Printers.h"

#include <QPrinterInfo>

namespace pemtra::platform {

bool PrinterInstalled()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return !info.isNull() && !info.printerName().isEmpty();
}

} // namespace pemtra::platform
