#pragma once
// What the user gave the program's windows while a drive request was in
// flight is handled once the request has ended (platform/Waits.h): whole, in
// order, once, and only by a window that would have taken it then. Qt hands
// the input it held to whichever loop next takes user input; when that is a
// box's loop (the request's own "Error Detected", or a box that comes as the
// request ends: a transfer's question, the message that a set was cut
// short) it would drop every click, key and close meant for the windows the
// box blocks. The rule keeps them instead and hands them on once the box has
// closed.
//
// While a request is in flight, input for any window but the request's own
// box (a modal window shown since it began) is kept. From the request's start
// until the program has taken what the request held, input for a window that
// a box blocks is kept too. What is kept goes back in front of the window
// system's queue when the request has ended and again whenever a box closes,
// and each piece is looked at anew:
// - its window was closed or hidden meanwhile: dropped;
// - a box that was up before the request began blocks its window: dropped,
//   as the desktop drops input for a window a box blocks, request or not;
// - a box that came with the request or after it blocks its window: kept
//   again;
// - otherwise handed on, a key or a press with its window active, as it was
//   when the user gave it (a box that came and went leaves another window
//   active, or none, and a shortcut then finds no window).
//
// The rule reads Qt's private window-system queue (QWindowSystemInterface).
// The kinds of input it keeps are checked when it is built; what it relies on
// at run time (the queue's order, copies handed on as the user's own input,
// the box that blocks a window, a shortcut found through the active window)
// is what tests/InputHeldByRequestsTest.cpp fails on when a Qt update
// changes it.

namespace pemtra::platform {

// Installed once, after the application object is made; a second call
// changes nothing.
void InstallHeldInputRule();

} // namespace pemtra::platform
