#pragma once
// Laying a window out again once its texts are set at run time. A window is
// sized when it is first shown, from the texts its labels held then; a window
// whose labels are filled just before (or while) it shows must be measured
// again, or word-wrapped texts lose their first and last lines.

#include <QMargins>
#include <QSize>

class QHeaderView;
class QWidget;

namespace pemtra::platform {

// What a desktop's window manager draws around a window: the frame as the
// window system reports it once the window is shown, and never less than the
// borders and title bar such desktops commonly draw (a window not yet shown
// has no frame to report).
QMargins WindowFrame(const QWidget *window);

// The room a window has on its screen: the screen's area less the task bars,
// less the window's frame, so the frame with its title bar stays on the screen.
QSize WindowRoom(const QWidget *window);

// Sizes `window` to what its layout asks for with the texts as they are now,
// word-wrapped labels included: never below its minimum size, never beyond the
// room of the screen it is on (its frame included). A window of fixed size stays fixed and only grows, so it
// does not jump while a transfer changes its texts.
// Call it before the dialog's own show handling, which centres the window.
void FitWindowToText(QWidget *window);

// Keeps `window` at least as wide as a desktop's title bar needs to show its
// whole caption beside the window's icon and buttons (never wider than the
// screen's room for it). Call it whenever the caption is set.
void FitWidthToTitle(QWidget *window);

// Widens each column of `header` whose caption would be cut: a selected row
// turns the captions of its columns bold, and a clicked column adds its sort
// mark. Call it once the header's model is set.
void FitColumnsToBoldCaptions(QHeaderView *header);

} // namespace pemtra::platform
