/*
 * Wraps one modal QColorDialog call that blocks until the user chooses or cancels.
 */
#include "platform/windows/ColourDialog.h"

#include <QColorDialog>

namespace pemtra::platform {

QColor AskColour(const QColor &current, QWidget *parent)
{
    return QColorDialog::getColor(current, parent, QString(), QColorDialog::DontUseNativeDialog);
}

} // namespace pemtra::platform
