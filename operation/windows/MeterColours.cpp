/*
 * Masks and shifts a packed colour number into QColor's channels: 0x00FF0000 gives pure blue.
 */
#include "operation/windows/MeterColours.h"

namespace pemtra {

QColor ColourFromNumber(ColourNumber number)
{
    return QColor(static_cast<int>(number & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                  static_cast<int>((number >> 16) & 0xFF));
}

} // namespace pemtra
