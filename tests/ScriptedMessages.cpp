#include "tests/ScriptedMessages.h"

#include <utility>

namespace pemtra::platform {

ScriptedMessages::ScriptedMessages() : m_previous(messagePresenter())
{
    setMessagePresenter([this](const MessageBoxRequest &r) { return present(r); });
}

ScriptedMessages::~ScriptedMessages() { setMessagePresenter(std::move(m_previous)); }

void ScriptedMessages::answerWith(std::function<ModalResult(const MessageBoxRequest &)> answer)
{
    m_scripted.push_back(std::move(answer));
}

ModalResult ScriptedMessages::present(const MessageBoxRequest &request)
{
    m_shown.push_back(request);
    if (!m_scripted.empty()) {
        auto next = std::move(m_scripted.front());
        m_scripted.erase(m_scripted.begin());
        return next(request);
    }
    if (!m_answers.empty()) {
        ModalResult next = m_answers.front();
        m_answers.erase(m_answers.begin());
        return next;
    }
    return unansweredResult(request);
}

} // namespace pemtra::platform
