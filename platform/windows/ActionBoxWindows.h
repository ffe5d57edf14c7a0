#pragma once
// The windows behind the program's own message boxes. The message layer shows
// them through presentActionBoxWindow; nothing else creates them.

#include "platform/MessageLayer.h"

#include <QDialog>

namespace pemtra {

// The notice window of ShowMessageVK: no caption, centred on the screen.
class TShowMessageVKWindow : public QDialog {
    Q_OBJECT

public:
    explicit TShowMessageVKWindow(const QString &text, QWidget *parent = nullptr);
};

// One of the action boxes 2 to 5 with its fixed content, the caller's title and
// comment and the buttons of the caller's mode.
class TActionBoxWindow : public QDialog {
    Q_OBJECT

public:
    explicit TActionBoxWindow(const platform::MessageBoxRequest &request, QWidget *parent = nullptr);
};

// Shows the request's window modally and returns the result of the button that
// ended it; the close box and Escape give Cancel.
platform::ModalResult presentActionBoxWindow(const platform::MessageBoxRequest &request);

} // namespace pemtra
