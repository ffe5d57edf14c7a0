#pragma once
// Clicks and keys as a user gives them: through the window system's queue,
// handed to the program by whichever of its event loops next takes user
// input, never straight into a widget. A test queues them at the moment it
// wants (inside a request's wait, say) and sees when the program takes them.

#include <QPoint>
#include <QString>
#include <Qt>

class QWidget;

namespace pemtra::test {

// A left click (press and release) at `at` in `widget` (its centre when not
// given). False, with a test failure, when the widget has no window to click.
bool QueueUserClick(QWidget *widget, QPoint at = QPoint(-1, -1));
// A key pressed and released in the window of `widget`, as its focus widget gets it.
bool QueueUserKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                  const QString &text = QString());
// The mouse wheel turned by `notches` (up when positive) over the centre of `widget`.
bool QueueUserWheel(QWidget *widget, int notches);
// The close box of the window of `widget` clicked, as the window manager
// asks the program to close it.
bool QueueUserClose(QWidget *widget);
// Input queued and not yet handed to the program.
int QueuedUserInput();

} // namespace pemtra::test
