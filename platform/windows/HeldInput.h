#pragma once
// What the user gave the program's windows while a drive request was in
// flight is handled once the request has ended (platform/Waits.h): whole, in
// order, and never by a window that a box blocks at that moment. Qt hands the
// input it held to whichever loop next takes user input; when that is a
// box's loop (the request's own "Error Detected", or a box that comes as the
// request ends: a transfer's question, the message that a set was cut short)
// it would drop every click, key and close meant for the windows the box
// blocks. The rule keeps them instead and hands them on once the box has
// closed.
//
// While a request is in flight, input for any window but the request's own
// (a modal window shown since it began) is kept. From the request's start
// until the program has taken what the request held, input for a window
// that a box blocks is kept too. What is kept goes back in front of the
// window system's queue when the request has ended and again whenever a box
// closes; a piece whose window is still blocked is kept again.

namespace pemtra::platform {

// Installed once, after the application object is made; a second call
// changes nothing.
void InstallHeldInputRule();

} // namespace pemtra::platform
