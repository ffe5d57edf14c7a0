#pragma once
// Real modal boxes for the message layer.

#include "platform/MessageLayer.h"

class QWidget;

namespace pemtra::platform {

// The application title: the caption of a box without a type. Qt's
// application display name stays unset, since the desktop would append it to
// every window title.
inline constexpr char ApplicationTitle[] = "Tolvane Pemtra SCADA";

// A standard box, named "MessageBox", in front of the program's other windows
// (the front-window rule) and at least as wide as its caption needs (CaptionWidth).
ModalResult presentWithWidgets(const MessageBoxRequest &request);

// The width a box needs so the window manager shows all of `caption` in its
// title bar beside its own buttons, measured in `box`'s font; at most nine
// tenths of the screen.
int CaptionWidth(const QWidget &box, const QString &caption);

// Installs the program's presenter: the program's own message windows where
// they are set up (showInOwnWindow), presentWithWidgets for every other box.
void installWidgetMessagePresenter();

} // namespace pemtra::platform
