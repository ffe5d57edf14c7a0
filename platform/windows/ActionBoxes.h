#pragma once
// The program's own message windows: the plain notice of ShowMessageVK and the
// four action boxes that guide the user through the physical steps of writing
// parameters to drives (remove the keypad, connect the computer, power the
// drives). They go through the message layer like every other box, so a script
// answers them and records what was shown.

#include "platform/MessageLayer.h"

#include <QString>
#include <cstdint>

namespace pemtra {

// The button set of an action box: 1 Ok and Cancel; 2 Cancel, No and Yes;
// 3 Cancel and Yes; 0 and every other value Close only.
using ActionBoxMode = int32_t;

platform::MessageButtons ActionBoxButtons(ActionBoxMode mode);

// What an action box gives back: Ok, Cancel, Yes or No. Close and the window's
// close box end it with Cancel.
platform::ModalResult ActionBoxResult(platform::ModalResult shown);

// The notice box: the text beside a warning picture and a Close button.
void ShowMessageVK(const QString &text);

// Before writing to one drive of a serial network ("&Start" is Yes).
struct TShowMessageVK2 {
    static platform::ModalResult Execute(const QString &comment, const QString &title, ActionBoxMode mode);
};
// In the network download: put the keypad back, remove the cable ("&yes" is Yes).
struct TShowMessageVK3 {
    static platform::ModalResult Execute(const QString &comment, const QString &title, ActionBoxMode mode);
};
// In the network download: check the network communication. Keeps its fixed
// comment whatever the caller passes ("&yes" is Yes).
struct TShowMessageVK4 {
    static platform::ModalResult Execute(const QString &comment, const QString &title, ActionBoxMode mode);
};
// Before writing to one drive over Ethernet; shows the node number ("&Start" is Yes).
struct TShowMessageVK5 {
    static platform::ModalResult Execute(const QString &comment, const QString &title, int32_t node,
                                         ActionBoxMode mode);
};

// The fixed comment of action box 4, lines separated by "\r".
QString ActionBox4Comment();

// Makes the message layer show these requests in the program's own windows.
// The boxes above install it on first use when nothing else is installed.
void installActionBoxPresenter();

} // namespace pemtra
