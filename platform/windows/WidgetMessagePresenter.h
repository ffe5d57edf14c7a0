#pragma once
// Real modal boxes for the message layer.

#include "platform/MessageLayer.h"

namespace pemtra::platform {

// The application title: the caption of a box without a type. Qt's
// application display name stays unset, since the desktop would append it to
// every window title.
inline constexpr char ApplicationTitle[] = "Tolvane Pemtra SCADA";

ModalResult presentWithWidgets(const MessageBoxRequest &request);

// Installs presentWithWidgets as the program's presenter.
void installWidgetMessagePresenter();

} // namespace pemtra::platform
