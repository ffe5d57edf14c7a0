#include "platform/windows/FrontWindow.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace pemtra::platform {

namespace {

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
// placed when it shows: Qt sends the show event after it made the native
// window and before the window system maps it, so the window manager first
// sees the window with its owner and its stacking, and the window comes up
// once. Its widget parent is left alone: it goes with what owns it.
class FrontWindowRule : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!watched->isWidgetType()) return false;
        auto *window = static_cast<QWidget *>(watched);
        switch (event->type()) {
        case QEvent::Show:
            if (!event->spontaneous() && ModalWindow(window)) Place(window);
            break;
        case QEvent::ShowToParent:
            // Mapped now, so raising and activating it reach the window manager.
            if (m_placed.contains(window) && window->isVisible()) {
                window->raise();
                window->activateWindow();
            }
            break;
        case QEvent::HideToParent:
            if (m_placed.contains(window)) GiveBack(window);
            break;
        default: break;
        }
        return false;
    }

private:
    // What the window system was told of a window before the rule placed it.
    struct Placed {
        QPointer<QWindow> handle;
        QPointer<QWindow> transientParent;
        Qt::WindowFlags flags;
        QMetaObject::Connection gone;       // the window is freed
        QMetaObject::Connection ownerGone;  // the window it belongs to is freed
    };

    void Place(QWidget *window)
    {
        QWindow *handle = window->windowHandle();
        if (!handle) return;
        // A window shown again before it hid keeps what it had first.
        if (!m_placed.contains(window)) {
            Placed &placed = m_placed[window];
            placed = {handle, handle->transientParent(), handle->flags(), {}, {}};
            placed.gone = connect(window, &QObject::destroyed, this, [this, window] { Forget(window); });
        }
        Placed &placed = m_placed[window];
        QWidget *owner = TopWindowOfProgram(window);
        Qt::WindowFlags flags = placed.flags;
        if (StayOnTopWindowShown(window)) flags |= Qt::WindowStaysOnTopHint;
        handle->setTransientParent(owner ? owner->windowHandle() : placed.transientParent.data());
        handle->setFlags(flags);
        disconnect(placed.ownerGone);
        // An owner that is not among its parents does not free the window when it goes.
        if (owner && !owner->isAncestorOf(window))
            placed.ownerGone = connect(owner, &QObject::destroyed, this, [this, window] { OwnerGone(window); });
    }

    void GiveBack(QWidget *window)
    {
        const Placed placed = m_placed.value(window);
        Forget(window);
        if (!placed.handle || window->windowHandle() != placed.handle) return;
        placed.handle->setTransientParent(placed.transientParent.data());
        placed.handle->setFlags(placed.flags);
    }

    void Forget(QWidget *window)
    {
        const Placed placed = m_placed.take(window);
        disconnect(placed.gone);
        disconnect(placed.ownerGone);
    }

    // The question was about a window that is gone: it closes unanswered.
    static void OwnerGone(QWidget *window)
    {
        if (auto *dialog = qobject_cast<QDialog *>(window))
            dialog->reject();
        else
            window->hide();
    }

    QHash<QWidget *, Placed> m_placed;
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

bool StaysOnTop(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    return (handle ? handle->flags() : window->windowFlags()).testFlag(Qt::WindowStaysOnTopHint);
}

} // namespace pemtra::platform
