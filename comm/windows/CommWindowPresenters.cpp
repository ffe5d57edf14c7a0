/*
 * Connects three kinds of message request with the windows that show them. Each presenter picks a
 * window, hands over the request's texts directly or through shared state, runs it with exec() and
 * gives back a ModalResult. Everything must be handed over before exec(), because the error and
 * the connected window read shared state while they are being shown.
 */
#include "comm/windows/CommWindowPresenters.h"

#include "comm/CommErrorReport.h"
#include "comm/windows/CommErrorWindow.h"
#include "comm/windows/ConnectedWindow.h"
#include "comm/windows/ScanResultWindow.h"
#include "platform/DialogResults.h"
#include "platform/MessageLayer.h"

#include <QLabel>
#include <memory>

namespace pemtra {

namespace {

using platform::MessageBoxRequest;
using platform::ModalResult;

// The long-lived window when it exists, else one for this showing only; either
// way it comes up in front of the program's other windows.
template <typename Window>
Window *WindowFor(Window *longLived, std::unique_ptr<Window> &temporary)
{
    // The caller's unique_ptr stays empty in this case, so the long-lived window is not deleted
    // when the presenter returns.
    if (longLived) return longLived;
    temporary = std::make_unique<Window>();
    return temporary.get();
}

ModalResult PresentCommError(const MessageBoxRequest &request)
{
    std::unique_ptr<TERRFORM> temporary;
    TERRFORM *form = WindowFor(ERRFORM, temporary);
    form->setIgnoreEnabled((request.buttons & platform::ButtonIgnore) != 0);
    form->setMessage(request.text);
    CommErrorState.ErrorType = request.errorType;
    // The buttons close the window with done() and a ModalResult cast to int, so this cast gives
    // the same value back.
    return static_cast<ModalResult>(form->exec());
}

ModalResult PresentScanResults(const MessageBoxRequest &request)
{
    std::unique_ptr<TWinV> temporary;
    TWinV *form = WindowFor(WinV, temporary);
    form->FVLABEL->setText(request.text);
    form->DTLABEL->setText(request.title);
    form->exec();
    // The result of exec() is not used: however the window is closed, the requester gets Close.
    return ModalResult::Close;
}

ModalResult PresentDriveConnected(const MessageBoxRequest &request)
{
    std::unique_ptr<TConnectedWindow> temporary;
    TConnectedWindow *form = WindowFor(ConnectedWindow, temporary);
    DialogResults.ConnectedQuestion = request.text;
    // The request's title carries the note here, not a caption; the window sets its own caption
    // when it is shown.
    DialogResults.ConnectedNote = request.title;
    return static_cast<ModalResult>(form->exec());
}

} // namespace

void installCommWindowPresenters()
{
    platform::setOwnWindowPresenter(platform::MessageKind::CommError, PresentCommError);
    platform::setOwnWindowPresenter(platform::MessageKind::ScanResults, PresentScanResults);
    platform::setOwnWindowPresenter(platform::MessageKind::DriveConnected, PresentDriveConnected);
}

} // namespace pemtra
