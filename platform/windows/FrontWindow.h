#pragma once
// Where a window that asks or tells something comes up: in front of every
// other window of the program, with the keyboard. The windows that stay on
// top (the transfer progress, the action boxes, the start-up picture) would
// otherwise cover a modal window opened while they show: the window manager
// keeps a normal window below them whatever it is asked to raise.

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

// Whether the window system is told that `window` stays on top: a window the
// rule placed keeps its own flags and has the hint on its native window alone.
bool StaysOnTop(const QWidget *window);

// From now on every modal window the application shows, whoever shows it
// (our own windows, message boxes, Qt's file, print, preview and colour
// dialogs), belongs to the top window of the program while it is up: the
// window system is told so (and that it stays on top while a window of ours
// does) before the window is mapped, so it comes up once, in front, and is
// then raised and activated. Its parent and everything that owns it
// stay as they were; what the window system was told comes back when it
// hides, so a long-lived window is shown this way again and again. Should the
// window it belongs to go away while it is up, it closes (a dialog as if
// cancelled). A dialog the platform draws itself is out of the rule's reach:
// the program asks for Qt's own. Installed once, after the application object
// is made; a second call changes nothing.
void InstallFrontWindowRule();

} // namespace pemtra::platform
