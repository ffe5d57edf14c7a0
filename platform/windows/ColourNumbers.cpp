#include "platform/windows/ColourNumbers.h"

namespace pemtra::platform {

QColor ColourFromNumber(int32_t number)
{
    return QColor(static_cast<int>(number & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                  static_cast<int>((number >> 16) & 0xFF));
}

int32_t ColourNumber(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

} // namespace pemtra::platform
