/*
 * Shows the error box before calling stopProgram, because that call never returns.
 */
#include "platform/ProgramStop.h"

#include "platform/MessageLayer.h"

namespace pemtra::platform {

void showErrorAndStop(const QString &message)
{
    showMessage(MessageIcon::Error, message, ButtonOk);
    stopProgram(message);
}

} // namespace pemtra::platform
