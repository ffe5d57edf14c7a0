#pragma once
// The colour dialog every colour swatch of the program opens.

#include <QColor>

class QWidget;

namespace pemtra::platform {

// Qt's own colour dialog over `parent`, opened on `current`: the colour
// chosen, or an invalid colour when it was cancelled. Never the platform's
// dialog, which some desktop themes offer: the window system shows that one
// where the front-window rule cannot bring it up in front.
QColor AskColour(const QColor &current, QWidget *parent);

} // namespace pemtra::platform
