/*
 * Saves the window's cursor and the status text, replaces them, and puts them back on destruction.
 * The guarded pointers turn null when a widget is deleted during the wait, and the destructor then
 * skips it. Nested indicators must end in reverse order, or a stale state is put back last.
 */
#include "platform/windows/BusyIndicator.h"

#include <QLabel>
#include <QMainWindow>
#include <QStatusBar>

namespace pemtra::platform {

BusyIndicator::BusyIndicator(QWidget *window, QLabel *status, const QString &text)
    : m_window(window), m_status(status)
{
    if (m_window) {
        m_hadCursor = m_window->testAttribute(Qt::WA_SetCursor);
        m_previousCursor = m_window->cursor();
        m_window->setCursor(Qt::BusyCursor);
    }
    if (m_status) {
        m_previousText = m_status->text();
        m_statusWasHidden = m_status->isHidden();
        m_status->setText(text);
        m_status->show();
    } else if (auto *main = qobject_cast<QMainWindow *>(window)) {
        m_bar = main->statusBar();
        m_previousMessage = m_bar->currentMessage();
        m_bar->showMessage(text);
    }
}

BusyIndicator::~BusyIndicator()
{
    if (m_window) {
        // A window without its own cursor follows its parent's; setting the saved one would end
        // that.
        if (m_hadCursor)
            m_window->setCursor(m_previousCursor);
        else
            m_window->unsetCursor();
    }
    if (m_status) {
        m_status->setText(m_previousText);
        m_status->setHidden(m_statusWasHidden);
    }
    if (m_bar) {
        if (m_previousMessage.isEmpty())
            m_bar->clearMessage();
        else
            m_bar->showMessage(m_previousMessage);
    }
}

} // namespace pemtra::platform
