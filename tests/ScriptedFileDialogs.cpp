/*
 * Puts itself in place of the current file-dialog presenter and restores that one at the end, so
 * nested instances must end in reverse order.
 */
#include "tests/ScriptedFileDialogs.h"

namespace pemtra::platform {

ScriptedFileDialogs::ScriptedFileDialogs() : m_previous(fileDialogPresenter()) { setFileDialogPresenter(this); }

ScriptedFileDialogs::~ScriptedFileDialogs() { setFileDialogPresenter(m_previous); }

QString ScriptedFileDialogs::PresentFileDialog(const FileDialogRequest &request)
{
    // Recorded before the queue is checked, so unanswered requests are listed too.
    m_shown.push_back(request);
    if (m_answers.empty())
        return QString();
    QString next = m_answers.front();
    m_answers.erase(m_answers.begin());
    return next;
}

} // namespace pemtra::platform
