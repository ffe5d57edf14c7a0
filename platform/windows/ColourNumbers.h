#pragma once
// Colours as the settings and files keep them: one number 0x00BBGGRR, red in
// the low byte (255 is red, 32768 dark green, 16711680 blue).

#include <QColor>

#include <cstdint>

namespace pemtra::platform {

// The high byte of the number is not part of the colour.
QColor ColourFromNumber(int32_t number);
// The colour's red, green and blue; its alpha is not kept.
int32_t ColourNumber(const QColor &colour);

} // namespace pemtra::platform
