#pragma once
// The one road for every modal message box of the program. Windows ask this
// layer; the program installs a presenter that shows real boxes, tests install
// a script that answers and records what would have been shown.

#include <QString>
#include <functional>
#include <vector>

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
ModalResult showMessage(MessageIcon icon, const QString &text, MessageButtons buttons = ButtonOk);
// A warning box with an OK button.
void showWarning(const QString &text);
// The plain notice of ShowMessageVK: the text beside a warning picture and a Close button.
void showNotice(const QString &text);

void setMessagePresenter(MessagePresenter presenter);

// Shows the program's own message windows (requests of a kind other than
// Standard). It is used only where real boxes are shown: while a script answers
// boxes it answers these too, and without any presenter nothing blocks.
void setOwnWindowPresenter(MessagePresenter presenter);
bool hasOwnWindowPresenter();
// A window of its own for one kind, in place of the presenter above for that kind.
void setOwnWindowPresenter(MessageKind kind, MessagePresenter presenter);

// The answer when nobody answers (no presenter, or a script with no answer
// left): the first offered button, except that an unanswered "Error Detected"
// aborts, so a request cannot retry for ever, and an unanswered drive-connected
// question counts as closed.
ModalResult unansweredResult(const MessageBoxRequest &request);

// "\r" (and "\r\n") as the program writes line breaks, turned into "\n" for display.
QString displayText(const QString &text);

// Installs itself as the presenter for its lifetime: answers boxes from a queue
// (Ok/the first offered button when the queue is empty) and records each request.
class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    void answer(ModalResult result) { m_answers.push_back(result); }
    // Runs for the next box instead of a fixed answer, e.g. to look at the
    // program's state while the box would be open.
    void answerWith(std::function<ModalResult(const MessageBoxRequest &)> answer);
    const std::vector<MessageBoxRequest> &shown() const { return m_shown; }
    const MessageBoxRequest &last() const { return m_shown.back(); }
    void clear() { m_shown.clear(); }

private:
    ModalResult present(const MessageBoxRequest &request);

    std::vector<MessageBoxRequest> m_shown;
    std::vector<std::function<ModalResult(const MessageBoxRequest &)>> m_scripted;
    std::vector<ModalResult> m_answers;
    MessagePresenter m_previous;
};

ModalResult firstOfferedResult(MessageButtons buttons);

} // namespace pemtra::platform
