#pragma once
// The tests' answer to the message layer: installed as the presenter for its
// lifetime, it answers every box, the program's own message windows too, and
// records what would have been shown.

#include "platform/MessageLayer.h"

#include <deque>
#include <vector>

namespace pemtra::platform {

// A test's part while a box would be open, e.g. looking at the program's
// state or changing the drive, ending in the box's answer.
class BoxAnswer {
public:
    virtual ~BoxAnswer() = default;
    virtual ModalResult answerBox(const MessageBoxRequest &box) = 0;
};

// Answers boxes from a queue, in the order the answers were queued (the
// unanswered result, see unansweredResult, when the queue is empty), and
// records each request; the presenter it replaced comes back when it ends.
class ScriptedMessages {
public:
    ScriptedMessages();
    ~ScriptedMessages();
    ScriptedMessages(const ScriptedMessages &) = delete;
    ScriptedMessages &operator=(const ScriptedMessages &) = delete;

    void answer(ModalResult result) { m_answers.push_back({result, nullptr}); }
    // The test keeps `answer` alive until its box came.
    void answerWith(BoxAnswer &answer) { m_answers.push_back({ModalResult::None, &answer}); }
    const std::vector<MessageBoxRequest> &shown() const { return m_shown; }
    const MessageBoxRequest &last() const { return m_shown.back(); }
    void clear() { m_shown.clear(); }

private:
    ModalResult present(const MessageBoxRequest &request);

    std::vector<MessageBoxRequest> m_shown;
    struct Answer {
        ModalResult result;
        BoxAnswer *by;  // in place of the fixed result
    };
    std::deque<Answer> m_answers;
    MessagePresenter m_previous;
};

} // namespace pemtra::platform
