#pragma once
// Where a window that asks or tells something comes up: in front of every
// other window of the program, with the keyboard. The windows that stay on
// top (the transfer progress, the action boxes, the start-up picture) would
// otherwise cover a box opened while they show: the window manager keeps a
// normal window below them whatever it is asked to raise.

#include <QObject>
#include <QPointer>

class QWidget;

namespace pemtra::platform {

// The visible window of the program that a new box belongs above: one that
// stays on top before any other, then the active modal window, then the active
// window; nullptr when none of them shows. Splash screens (they may go away
// while the box is open), popups and `except` are never chosen.
QWidget *TopWindowOfProgram(const QWidget *except = nullptr);

// Whether a visible window of the program other than `except`, a splash screen
// included, stays on top of the others.
bool StayOnTopWindowShown(const QWidget *except = nullptr);

// While it lives, `box` (not yet shown) belongs to the top window of the
// program: it is parented to it, stays on top while a window of ours does, and
// is raised and activated when it shows. Its own parent and window flags come
// back at the end, so a long-lived window can be shown this way again and
// again. Should its new parent go away while the box is open, the box is taken
// off it first and closes (as if cancelled) instead of going with it.
class FrontWindow : public QObject {
public:
    explicit FrontWindow(QWidget *box);
    ~FrontWindow() override;
    FrontWindow(const FrontWindow &) = delete;
    FrontWindow &operator=(const FrontWindow &) = delete;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void RestoreParent();

    QPointer<QWidget> m_box;
    QPointer<QWidget> m_parent;
    Qt::WindowFlags m_flags;
    bool m_reparented = false;
};

} // namespace pemtra::platform
