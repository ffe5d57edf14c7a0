/*
 * Turns a failed request into an answer code for the caller. The text is logged first, then either
 * the program option answers at once or a modal message box asks the user. The choice passes
 * through the flags in the shared CommErrorState before it becomes the return value. A separate
 * function supplies the list of possible causes for an error type.
 */
#include "comm/CommErrorReport.h"

#include "comm/CommSettingsView.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"

namespace pemtra {

CommErrorStateRecord CommErrorState;

QString CommErrorCauses(int errorType)
{
    switch (errorType) {
    case 1:
        return QStringLiteral(
            "Communication cable not connected or wired incorrectly\rIncorrect address selection\rDrive not turned ON "
            "or Firmware Version does not support parameter\rSerial converter not connected or wired incorrectly");
    case 2:
        return QStringLiteral(
            "Communication cable wired incorrectly\rTransmission speed set incorrectly\rEcho suppression not "
            "activated\rTransmission wires shorted or bad connection");
    case 3:
        return QStringLiteral(
            "Drive prohibits register write-in\rRegister value is out of range\rRegister value falls outside range of "
            "other parameter\re.g. Max. frequency < register value sent to the drive");
    case 4:
        return QStringLiteral(
            "Incorrect IP address\rData collisions\rDevice with same IP address on network\rEthernet cable shorted or "
            "bad connection");
    case 5:
        return QStringLiteral(
            "Incorrect IP Address\rConnection with host lost\rEthernet cable shorted or bad connection");
    default:
        return QStringLiteral("-");
    }
}

int ReportCommError(const QString &message, int mode, int errorType)
{
    // Only IgnoreChosen is cleared here; RetryChosen keeps its value from an earlier report until
    // the switch below sets it.
    CommErrorState.IgnoreChosen = false;
    const bool ignoreOffered = mode == 1 || mode == 5;
    const int ignoreAnswer = mode == 5 ? AnswerIgnored : AnswerAccepted;

    // Works on a copy: the log gets one line, while the window still shows the message with its
    // breaks. For example "A\rB" is logged as "Communication Error: A B".
    QString logText = message;
    for (QChar &c : logText)
        if (c == QChar(8) || c == QChar(10) || c == QChar(13)) c = QLatin1Char(' ');
    LogCommEvent(QStringLiteral("Communication Error: ") + logText);

    // Comes after the logging, so a suppressed error still leaves a log entry. Mode 0 never
    // returns here, whatever the option says.
    if (ignoreOffered && ProgramOptions.IgnoreCommErrors) return ignoreAnswer;

    CommErrorState.ErrorType = errorType;
    platform::MessageBoxRequest request;
    request.kind = platform::MessageKind::CommError;
    request.icon = platform::MessageIcon::Error;
    request.caption = QStringLiteral("Error Detected");
    request.text = message;
    request.errorType = errorType;
    request.buttons = platform::ButtonRetry | platform::ButtonAbort | (ignoreOffered ? platform::ButtonIgnore : 0u);
    switch (platform::showMessageBox(request)) {
    case platform::ModalResult::Retry: CommErrorState.RetryChosen = true; break;
    case platform::ModalResult::Ignore:
        if (ignoreOffered) {
            CommErrorState.IgnoreChosen = true;
        } else {
            CommErrorState.RetryChosen = false;
        }
        break;
    default:
        // Abort, and the window closed without an answer: a close must not
        // repeat a Retry given to an earlier report.
        CommErrorState.RetryChosen = false;
        break;
    }
    // Tested before RetryChosen, which may still be true from an earlier report when Ignore is
    // pressed.
    if (CommErrorState.IgnoreChosen) return ignoreAnswer;
    return CommErrorState.RetryChosen ? AnswerRetry : AnswerAbort;
}

} // namespace pemtra
