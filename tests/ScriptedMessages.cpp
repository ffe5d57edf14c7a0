/*
 * Routes message boxes to present() through a lambda that holds this object's address, and hands
 * the saved presenter back at the end.
 */
#include "tests/ScriptedMessages.h"

#include <utility>

namespace pemtra::platform {

ScriptedMessages::ScriptedMessages() : m_previous(messagePresenter())
{
    setMessagePresenter([this](const MessageBoxRequest &r) { return present(r); });
}

ScriptedMessages::~ScriptedMessages() { setMessagePresenter(std::move(m_previous)); }

ModalResult ScriptedMessages::present(const MessageBoxRequest &request)
{
    m_shown.push_back(request);
    if (m_answers.empty()) return unansweredResult(request);
    // Copied and popped before answerBox runs, so a box opened inside it takes the next answer.
    const Answer next = m_answers.front();
    m_answers.pop_front();
    return next.by ? next.by->answerBox(request) : next.result;
}

} // namespace pemtra::platform
