/*
 * Checks for a named default printer, and prints a snapshot of a window after the user has chosen
 * a printer.
 */
#include "platform/windows/Printers.h"

#include <QPainter>
#include <QPixmap>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

namespace pemtra::platform {

bool PrinterInstalled()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    return !info.isNull() && !info.printerName().isEmpty();
}

PrintResult PrintWindowImage(QWidget *window)
{
    QPrinter printer;
    QPrintDialog dialog(&printer, window);
    if (dialog.exec() != QDialog::Accepted) return PrintResult::Cancelled;
    const QPixmap image = window->grab();
    QPainter painter;
    if (!painter.begin(&printer)) return PrintResult::Failed;
    const QRect page = painter.viewport();
    QSize size = image.size();
    // Grows or shrinks the image until one side meets the page: 800x600 on a 1000x2000 page
    // becomes 1000x750, placed at the top left.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.drawPixmap(QRect(page.topLeft(), size), image);
    return painter.end() ? PrintResult::Printed : PrintResult::Failed;
}

} // namespace pemtra::platform
