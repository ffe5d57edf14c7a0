#pragma once
// Real file dialogs for the file-dialog layer.

#include "platform/FileDialogs.h"

namespace pemtra::platform {

QString presentFileDialogWithWidgets(const FileDialogRequest &request);

// Installs presentFileDialogWithWidgets as the program's file-dialog presenter.
void installWidgetFileDialogPresenter();

} // namespace pemtra::platform
