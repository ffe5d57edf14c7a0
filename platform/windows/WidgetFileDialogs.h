#pragma once
// Real file dialogs for the file-dialog layer.

#include "platform/FileDialogs.h"

namespace pemtra::platform {

class WidgetFileDialogs : public FileDialogPresenter {
public:
    QString PresentFileDialog(const FileDialogRequest &request) override;
};

// Registers the real dialogs as the program's file-dialog presenter.
void installWidgetFileDialogPresenter();

} // namespace pemtra::platform
