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

// The one rule for text on a coloured box, in every state of the box
// (enabled, disabled, a signal chosen or not): text reads when its contrast
// ratio to the background (relative luminance, as the usual accessibility
// rule computes it) is at least this.
inline constexpr double ReadableContrast = 4.5;
// 1 (the same luminance) to 21 (black on white); the order does not matter.
double ContrastRatio(const QColor &a, const QColor &b);
// `wanted` where it reads on `background`, otherwise black or white, whichever
// contrasts more (black on yellow, white on dark blue).
QColor ReadableTextColour(const QColor &background, const QColor &wanted);
QColor ReadableTextColour(const QColor &background);

} // namespace pemtra::platform
