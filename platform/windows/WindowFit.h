#pragma once
// Laying a window out again once its texts are set at run time. A window is
// sized when it is first shown, from the texts its labels held then; a window
// whose labels are filled just before (or while) it shows must be measured
// again, or word-wrapped texts lose their first and last lines.

class QWidget;

namespace pemtra::platform {

// Sizes `window` to what its layout asks for with the texts as they are now,
// word-wrapped labels included: never below its minimum size, never beyond the
// screen it is on. A window of fixed size stays fixed and only grows, so it
// does not jump while a transfer changes its texts.
// Call it before the dialog's own show handling, which centres the window.
void FitWindowToText(QWidget *window);

// Keeps `window` at least as wide as a desktop's title bar needs to show its
// whole caption beside the window's icon and buttons (never wider than the
// screen). Call it whenever the caption is set.
void FitWidthToTitle(QWidget *window);

} // namespace pemtra::platform
