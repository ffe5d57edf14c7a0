#include "platform/MessageLayer.h"

#include <QDebug>
#include <utility>

namespace pemtra::platform {

namespace {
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

// Scripts in force; while one is, it answers every request.
int &scriptDepth()
{
    static int depth = 0;
    return depth;
}
} // namespace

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

ModalResult showMessageBox(const MessageBoxRequest &request)
{
    if (request.kind != MessageKind::Standard && scriptDepth() == 0 && presenter() && ownWindowPresenter()) {
        MessagePresenter current = ownWindowPresenter();
        return current(request);
    }
    if (presenter()) {
        // A copy, so a presenter that replaces itself while its box is open stays valid.
        MessagePresenter current = presenter();
        return current(request);
    }
    qWarning().noquote() << "message box without presenter:" << displayText(request.text);
    return firstOfferedResult(request.buttons);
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

void setOwnWindowPresenter(MessagePresenter p) { ownWindowPresenter() = std::move(p); }

bool hasOwnWindowPresenter() { return static_cast<bool>(ownWindowPresenter()); }

QString displayText(const QString &text)
{
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

ScriptedMessages::ScriptedMessages() : m_previous(presenter())
{
    presenter() = [this](const MessageBoxRequest &r) { return present(r); };
    ++scriptDepth();
}

ScriptedMessages::~ScriptedMessages()
{
    --scriptDepth();
    presenter() = std::move(m_previous);
}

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
    return firstOfferedResult(request.buttons);
}

} // namespace pemtra::platform
