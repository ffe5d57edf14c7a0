#pragma once
// Real modal boxes for the message layer.

#include "platform/MessageLayer.h"

namespace pemtra::platform {

ModalResult presentWithWidgets(const MessageBoxRequest &request);

// Installs presentWithWidgets as the program's presenter.
void installWidgetMessagePresenter();

} // namespace pemtra::platform
