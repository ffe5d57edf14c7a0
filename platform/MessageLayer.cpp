/*
 * Sends each message box to the presenter installed for it and returns the user's answer. The
 * short forms showWarning, showNotice and showMessage build a request and end in showMessageBox,
 * which answers by itself when no presenter is set. A second set of presenters, one general and
 * others by kind, is reached through showInOwnWindow, which tells its caller by an empty result
 * that no such window took the request.
 */
#include "platform/MessageLayer.h"

#include <QDebug>
#include <QScopeGuard>
#include <map>
#include <utility>

namespace pemtra::platform {

namespace {
// Held inside a function so that it is constructed at its first use, whatever the order in which
// other static objects start. The two accessors below do the same.
MessagePresenter &presenter()
{
    static MessagePresenter instance;
    return instance;
}

MessagePresenter &ownWindowPresenter()
{
    static MessagePresenter instance;
    return instance;
}

std::map<MessageKind, MessagePresenter> &kindPresenters()
{
    static std::map<MessageKind, MessagePresenter> presenters;
    return presenters;
}
} // namespace

// The order of the tests decides, not the order of the flags: ButtonNo with ButtonCancel gives No,
// and no known button gives None.
ModalResult firstOfferedResult(MessageButtons buttons)
{
    if (buttons & ButtonOk) return ModalResult::Ok;
    if (buttons & ButtonYes) return ModalResult::Yes;
    if (buttons & ButtonRetry) return ModalResult::Retry;
    if (buttons & ButtonNo) return ModalResult::No;
    if (buttons & ButtonCancel) return ModalResult::Cancel;
    if (buttons & ButtonAbort) return ModalResult::Abort;
    if (buttons & ButtonIgnore) return ModalResult::Ignore;
    if (buttons & ButtonClose) return ModalResult::Close;
    return ModalResult::None;
}

// These two kinds get a fixed answer whatever buttons the request offers.
ModalResult unansweredResult(const MessageBoxRequest &request)
{
    if (request.kind == MessageKind::CommError) return ModalResult::Abort;
    if (request.kind == MessageKind::DriveConnected) return ModalResult::None;
    return firstOfferedResult(request.buttons);
}

namespace {
// A count and not a flag, since a box may open while another is still up; closing the inner one
// must not report that none is open.
int g_boxesOpen = 0;
} // namespace

ModalResult showMessageBox(const MessageBoxRequest &request)
{
    if (presenter()) {
        // A copy, so a presenter that replaces itself while its box is open stays valid.
        MessagePresenter current = presenter();
        ++g_boxesOpen;
        // Lowers the count on every way out, also when the presenter throws.
        const auto closed = qScopeGuard([] { --g_boxesOpen; });
        return current(request);
    }
    qWarning().noquote() << "message box without presenter:" << displayText(request.text);
    return unansweredResult(request);
}

bool messageBoxOpen() { return g_boxesOpen > 0; }

std::optional<ModalResult> showInOwnWindow(const MessageBoxRequest &request)
{
    if (request.kind == MessageKind::Standard) return std::nullopt;
    const auto own = kindPresenters().find(request.kind);
    // A kind registered with an empty presenter counts as not registered and falls through to the
    // general one.
    if (own != kindPresenters().end() && own->second) {
        // Copied for the same reason as in showMessageBox: the entry may be replaced while its
        // window is open.
        MessagePresenter current = own->second;
        return current(request);
    }
    // The general one shows the notice and the action boxes; any other kind
    // without a window of its own gets a standard box.
    if (ownWindowPresenter() && (request.kind == MessageKind::Notice || request.kind == MessageKind::ActionBox)) {
        MessagePresenter current = ownWindowPresenter();
        return current(request);
    }
    return std::nullopt;
}

void showWarning(const QString &text) { showMessage(MessageIcon::Warning, text, ButtonOk); }

void showNotice(const QString &text)
{
    MessageBoxRequest request;
    request.kind = MessageKind::Notice;
    request.icon = MessageIcon::Warning;
    request.text = text;
    request.buttons = ButtonClose;
    showMessageBox(request);
}

ModalResult showMessage(MessageIcon icon, const QString &text, MessageButtons buttons)
{
    MessageBoxRequest request;
    request.icon = icon;
    request.text = text;
    request.buttons = buttons;
    return showMessageBox(request);
}

void setMessagePresenter(MessagePresenter p) { presenter() = std::move(p); }

MessagePresenter messagePresenter() { return presenter(); }

void setOwnWindowPresenter(MessagePresenter p) { ownWindowPresenter() = std::move(p); }

bool hasOwnWindowPresenter() { return static_cast<bool>(ownWindowPresenter()); }

// Replaces an earlier presenter of the same kind.
void setOwnWindowPresenter(MessageKind kind, MessagePresenter p) { kindPresenters()[kind] = std::move(p); }

QString displayText(const QString &text)
{
    QString shown = text;
    // Pairs go first; otherwise the "\r" of each "\r\n" would become a line break of its own and
    // double the lines.
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

} // namespace pemtra::platform
