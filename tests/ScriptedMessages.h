#pragma once
// The tests' answer to the message layer: installed as the presenter for its
// lifetime, it answers every box, the program's own message windows too, and
// records what would have been shown.

#include "platform/MessageLayer.h"

#include <functional>
#include <vector>

namespace pemtra::platform {

// Answers boxes from a queue (the unanswered result, see unansweredResult,
// when the queue is empty) and records each request; the presenter it
// replaced comes back when it ends.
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

} // namespace pemtra::platform
