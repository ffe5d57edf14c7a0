/*
 * Fills a message box request for each of two windows and shows it through the message layer. The
 * scan results need no answer; the connection question takes its texts from DialogResults and puts
 * the answer back there.
 */
#include "comm/CommQuestions.h"

#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"

namespace pemtra {

void ShowScanResults(const QString &softwareText, const QString &modelText)
{
    platform::MessageBoxRequest request;
    request.kind = platform::MessageKind::ScanResults;
    request.icon = platform::MessageIcon::Information;
    request.caption = QStringLiteral("Scan Results");
    request.text = softwareText;
    // The model text travels in the title field, separate from the window caption.
    request.title = modelText;
    request.buttons = platform::ButtonClose;
    platform::showMessageBox(request);
}

int AskDriveConnected()
{
    platform::MessageBoxRequest request;
    request.kind = platform::MessageKind::DriveConnected;
    request.icon = platform::MessageIcon::Warning;
    request.caption = QStringLiteral("Pemtra Connected?");
    request.text = DialogResults.ConnectedQuestion;
    request.title = DialogResults.ConnectedNote;
    request.buttons = platform::ButtonYes | platform::ButtonNo;
    // Cleared before the window opens, so an earlier answer is not mistaken for this one
    // meanwhile.
    DialogResults.ConnectedAnswer = 0;
    switch (platform::showMessageBox(request)) {
    case platform::ModalResult::Yes: DialogResults.ConnectedAnswer = 2; break;
    case platform::ModalResult::No: DialogResults.ConnectedAnswer = 1; break;
    default: DialogResults.ConnectedAnswer = 0; break;
    }
    return DialogResults.ConnectedAnswer;
}

} // namespace pemtra
