#pragma once
// The one road for every modal message box of the program. Windows ask this
// layer; the program installs a presenter that shows real boxes, tests install
// a script that answers and records what would have been shown.

#include <QString>
#include <functional>
#include <optional>

namespace pemtra::platform {

enum class MessageIcon { None, Warning, Error, Information, Confirmation };

enum MessageButton : unsigned {
    ButtonOk = 1u << 0,
    ButtonCancel = 1u << 1,
    ButtonYes = 1u << 2,
    ButtonNo = 1u << 3,
    ButtonAbort = 1u << 4,
    ButtonRetry = 1u << 5,
    ButtonIgnore = 1u << 6,
    ButtonClose = 1u << 7,
};
using MessageButtons = unsigned;

// The standard modal results a box can give back.
enum class ModalResult { None, Ok, Cancel, Yes, No, Abort, Retry, Ignore, Close };

// Which window a request asks for: a standard box, or one of the program's own
// message windows (the plain notice of ShowMessageVK, the action boxes 2 to 5,
// the drive link's "Error Detected", "Scan Results" and drive-connected windows).
enum class MessageKind { Standard, Notice, ActionBox, CommError, ScanResults, DriveConnected };

struct MessageBoxRequest {
    MessageIcon icon = MessageIcon::None;
    QString caption;  // empty: the application title
    QString text;     // "\r" separates lines, as the program's texts are written
    MessageButtons buttons = ButtonOk;

    // The program's own windows. `text` is the comment shown (for box 4 its fixed
    // comment), `buttons` the buttons its mode shows.
    MessageKind kind = MessageKind::Standard;
    int actionBox = 0;   // 2 to 5 for an action box
    int actionMode = 0;  // the ActionBoxMode the caller gave
    QString title;       // the action box's title line
    int node = 0;        // the node number shown by action box 5
    int errorType = 0;   // CommError: 1 to 5, selects the list of possible causes
};

using MessagePresenter = std::function<ModalResult(const MessageBoxRequest &)>;

// Shows a box through the installed presenter. Without a presenter (a test
// that expects no box, a tool without windows) the first button's result is
// returned and the text goes to the log, so nothing blocks.
ModalResult showMessageBox(const MessageBoxRequest &request);
// Whether a box of this layer is open just now (its modal loop runs): a
// notice of its own that could come at any moment waits until it closed.
bool messageBoxOpen();
ModalResult showMessage(MessageIcon icon, const QString &text, MessageButtons buttons = ButtonOk);
// A warning box with an OK button.
void showWarning(const QString &text);
// The plain notice of ShowMessageVK: the text beside a warning picture and a Close button.
void showNotice(const QString &text);

void setMessagePresenter(MessagePresenter presenter);
// The presenter in force (empty: none).
MessagePresenter messagePresenter();

// Shows the program's own message windows (requests of a kind other than
// Standard). Only the program's presenter of real boxes shows them (through
// showInOwnWindow); any other presenter answers these requests itself.
void setOwnWindowPresenter(MessagePresenter presenter);
bool hasOwnWindowPresenter();
// A window of its own for one kind, in place of the presenter above for that kind.
void setOwnWindowPresenter(MessageKind kind, MessagePresenter presenter);

// Shows `request` in the program's own window where one is set up: the
// window of its kind, or the general one for a notice or an action box.
// Nothing for a standard box or a kind without a window of its own, which the
// caller shows as a standard box.
std::optional<ModalResult> showInOwnWindow(const MessageBoxRequest &request);

// The answer when nobody answers (no presenter, or a script with no answer
// left): the first offered button, except that an unanswered "Error Detected"
// aborts, so a request cannot retry for ever, and an unanswered drive-connected
// question counts as closed.
ModalResult unansweredResult(const MessageBoxRequest &request);

// "\r" (and "\r\n") as the program writes line breaks, turned into "\n" for display.
QString displayText(const QString &text);

ModalResult firstOfferedResult(MessageButtons buttons);

} // namespace pemtra::platform
