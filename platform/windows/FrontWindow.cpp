#include "platform/windows/FrontWindow.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPointer>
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

// A window that waits for an answer and blocks the others while it does.
bool ModalWindow(const QWidget *widget)
{
    if (!widget->isWindow() || !widget->isModal() || widget->testAttribute(Qt::WA_DontShowOnScreen)) return false;
    switch (widget->windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop: return false;
    default: return true;
    }
}

// The rule, as a filter on the application's events. A modal window is
// placed when it shows: Qt sends the show event before the window system
// maps the window, so the window manager first sees it with its new owner.
// A new parent hides a window; the rule shows it again at once, and that
// showing stands for the one under way.
class FrontWindowRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType()) return false;
        auto *window = static_cast<QWidget *>(watched);
        if (window == m_placing) return false;
        switch (event->type()) {
        case QEvent::Show:
            if (event->spontaneous() || !ModalWindow(window)) return false;
            return BringToFront(window);
        case QEvent::HideToParent:
            if (m_taken.contains(window)) GiveBack(window);
            return false;
        default: return false;
        }
    }

private:
    // Where a window was before the rule took it.
    struct Taken {
        QPointer<QWidget> parent;
        Qt::WindowFlags flags;
        QMetaObject::Connection gone;       // the window is freed
        QMetaObject::Connection ownerGone;  // the window it belongs to is freed
    };

    // True when the window was shown again under its new owner.
    bool BringToFront(QWidget *window)
    {
        // Still taken from a showing that did not hide it (shown twice).
        const Taken original =
            m_taken.contains(window) ? m_taken.value(window) : Taken{window->parentWidget(), window->windowFlags(), {}, {}};
        QWidget *owner = TopWindowOfProgram(window);
        Qt::WindowFlags flags = original.flags;
        if (StayOnTopWindowShown(window)) flags |= Qt::WindowStaysOnTopHint;
        QWidget *parent = owner ? owner : original.parent.data();
        if (parent == window->parentWidget() && flags == window->windowFlags()) {
            Raise(window);
            return false;
        }
        Taken &taken = m_taken[window];
        if (!taken.gone) {
            taken = original;
            taken.gone = connect(window, &QObject::destroyed, this, [this, window] { m_taken.remove(window); });
        }
        disconnect(taken.ownerGone);
        if (owner && owner != original.parent.data()) {
            // Taken off before the owner deletes its children.
            taken.ownerGone = connect(owner, &QObject::destroyed, this, [this, window] { TakeOff(window); });
        }
        m_placing = window;
        window->setParent(parent, flags);
        window->show();
        m_placing = nullptr;
        Raise(window);
        return true;
    }

    static void Raise(QWidget *window)
    {
        window->raise();
        window->activateWindow();
    }

    void GiveBack(QWidget *window)
    {
        const Taken taken = m_taken.take(window);
        disconnect(taken.gone);
        disconnect(taken.ownerGone);
        if (window->isVisible()) return;
        m_placing = window;
        window->setParent(taken.parent.data(), taken.flags);
        m_placing = nullptr;
    }

    // Its owner is going: the window closes (a modal dialog's loop ends with
    // no answer) and goes back where it was.
    void TakeOff(QWidget *window)
    {
        if (!m_taken.contains(window)) return;
        m_placing = window;
        window->setParent(nullptr, window->windowFlags());
        m_placing = nullptr;
        GiveBack(window);
    }

    QHash<QWidget *, Taken> m_taken;
    // The window the rule itself moves or shows: its events are the rule's own.
    QWidget *m_placing = nullptr;
};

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

void InstallFrontWindowRule()
{
    static QPointer<FrontWindowRule> rule;
    if (rule || !qApp) return;
    rule = new FrontWindowRule(qApp);
    qApp->installEventFilter(rule);
}

} // namespace pemtra::platform
