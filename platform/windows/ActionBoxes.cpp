/*
 * Turns each Execute call into one request tagged with its box number, sends it through the
 * message layer and reduces the answer to Ok, Yes, No or Cancel. The action boxes share one path,
 * executeActionBox, and differ only in the box number, the source of the comment and whether a
 * node number goes along. That path and the plain notice both make sure first that a window
 * presenter is registered, so callers need no set-up call.
 */
#include "platform/windows/ActionBoxes.h"

#include "platform/windows/ActionBoxWindows.h"

namespace pemtra {

using platform::MessageBoxRequest;
using platform::MessageKind;
using platform::ModalResult;

namespace {

void ensurePresenter()
{
    // A presenter registered earlier stays in place; presentActionBoxWindow is only the fallback.
    if (!platform::hasOwnWindowPresenter()) installActionBoxPresenter();
}

ModalResult executeActionBox(int box, const QString &comment, const QString &title, int32_t node,
                             ActionBoxMode mode)
{
    ensurePresenter();
    MessageBoxRequest request;
    request.kind = MessageKind::ActionBox;
    request.actionBox = box;
    request.actionMode = mode;
    request.title = title;
    request.text = comment;
    request.node = node;
    request.buttons = ActionBoxButtons(mode);
    // Mode 0 offers Close alone, and ActionBoxResult does not pass Close on, so such a box comes
    // back as Cancel.
    return ActionBoxResult(platform::showMessageBox(request));
}

} // namespace

platform::MessageButtons ActionBoxButtons(ActionBoxMode mode)
{
    switch (mode) {
    case 1: return platform::ButtonOk | platform::ButtonCancel;
    case 2: return platform::ButtonCancel | platform::ButtonNo | platform::ButtonYes;
    case 3: return platform::ButtonCancel | platform::ButtonYes;
    default: return platform::ButtonClose;
    }
}

ModalResult ActionBoxResult(ModalResult shown)
{
    switch (shown) {
    case ModalResult::Ok:
    case ModalResult::Yes:
    case ModalResult::No: return shown;
    default: return ModalResult::Cancel;
    }
}

QString ActionBox4Comment()
{
    return QStringLiteral(
        "Check U1-67 for each Pemtra Controller on the network and verify that:\r"
        "- No Pemtra controller drives have a value of \"0\" <->.\r"
        "- All Pemtra controllers receive valid data and U1-67 changes regularly.\r"
        "- At least one Pemtra controller has the unit <M> (Master), while the rest have the unit <+> "
        "(Follower).");
}

void ShowMessageVK(const QString &text)
{
    ensurePresenter();
    platform::showNotice(text);
}

ModalResult TShowMessageVK2::Execute(const QString &comment, const QString &title, ActionBoxMode mode)
{
    // Boxes 2 to 4 take no node number and send 0 in its place.
    return executeActionBox(2, comment, title, 0, mode);
}

ModalResult TShowMessageVK3::Execute(const QString &comment, const QString &title, ActionBoxMode mode)
{
    return executeActionBox(3, comment, title, 0, mode);
}

ModalResult TShowMessageVK4::Execute(const QString &, const QString &title, ActionBoxMode mode)
{
    return executeActionBox(4, ActionBox4Comment(), title, 0, mode);
}

ModalResult TShowMessageVK5::Execute(const QString &comment, const QString &title, int32_t node, ActionBoxMode mode)
{
    return executeActionBox(5, comment, title, node, mode);
}

void installActionBoxPresenter() { platform::setOwnWindowPresenter(presentActionBoxWindow); }

} // namespace pemtra
