#include "platform/windows/FrontWindow.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace pemtra::platform {

namespace {

bool StaysOnTop(const QWidget *window) { return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint); }

// A window a user sees as one of the program's: shown, not minimised, not a
// menu or tool tip.
bool ShownProgramWindow(const QWidget *window, const QWidget *except)
{
    if (window == except || !window->isWindow() || !window->isVisible() || window->isMinimized()) return false;
    if (window->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    switch (window->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::Desktop: return false;
    default: return true;
    }
}

} // namespace

QWidget *TopWindowOfProgram(const QWidget *except)
{
    QWidget *modal = QApplication::activeModalWidget();
    QWidget *active = QApplication::activeWindow();
    QWidget *top = nullptr;
    int topRank = 0;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!ShownProgramWindow(window, except) || window->windowType() == Qt::SplashScreen) continue;
        // The window manager keeps a window that stays on top above every
        // other; among equals, the modal window is above the ones it blocks.
        const int rank = (StaysOnTop(window) ? 4 : 0) + (window == modal ? 2 : 0) + (window == active ? 1 : 0);
        if (rank > topRank) {
            top = window;
            topRank = rank;
        }
    }
    return top;
}

bool StayOnTopWindowShown(const QWidget *except)
{
    for (const QWidget *window : QApplication::topLevelWidgets())
        if (ShownProgramWindow(window, except) && StaysOnTop(window)) return true;
    return false;
}

FrontWindow::FrontWindow(QWidget *box) : m_box(box)
{
    if (!box) return;
    box->installEventFilter(this);
    if (box->isVisible()) return;  // a new parent would hide it
    m_parent = box->parentWidget();
    m_flags = box->windowFlags();
    QWidget *owner = TopWindowOfProgram(box);
    Qt::WindowFlags flags = m_flags;
    if (StayOnTopWindowShown(box)) flags |= Qt::WindowStaysOnTopHint;
    if (owner == m_parent && flags == m_flags) return;
    box->setParent(owner ? owner : m_parent.data(), flags);
    m_reparented = true;
    if (owner && owner != m_parent.data()) {
        // Taken off before the owner deletes its children.
        connect(owner, &QObject::destroyed, this, [this] {
            if (m_box) m_box->setParent(nullptr, m_box->windowFlags());
        });
    }
}

FrontWindow::~FrontWindow()
{
    if (!m_box) return;
    m_box->removeEventFilter(this);
    RestoreParent();
}

void FrontWindow::RestoreParent()
{
    if (!m_reparented || !m_box || m_box->isVisible()) return;
    m_box->setParent(m_parent.data(), m_flags);
    m_reparented = false;
}

bool FrontWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box && event->type() == QEvent::Show) {
        m_box->raise();
        m_box->activateWindow();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pemtra::platform
