#pragma once
// The program's colour numbers (0x00BBGGRR, red in the low byte) as colours
// the widgets paint with.

#include "operation/MeterRules.h"

#include <QColor>

namespace pemtra {

QColor ColourFromNumber(ColourNumber number);

} // namespace pemtra
