/*
 * Converts between colours and packed numbers and picks text colours by contrast. Linear undoes
 * the gamma of a channel, Luminance weights the three results into one brightness, and
 * ContrastRatio compares two of those for the ReadableTextColour overloads.
 */
#include "platform/windows/ColourNumbers.h"

#include <algorithm>
#include <cmath>

namespace pemtra::platform {

QColor ColourFromNumber(int32_t number)
{
    return QColor(static_cast<int>(number & 0xFF), static_cast<int>((number >> 8) & 0xFF),
                  static_cast<int>((number >> 16) & 0xFF));
}

int32_t ColourNumber(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    // Red 255, green 128 and blue 0 give 255 + 128 * 256 = 33023.
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

namespace {

double Linear(int channel)
{
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &colour)
{
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The 0.05 keeps the divisor above zero for black: white on black gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableTextColour(const QColor &background)
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return ContrastRatio(black, background) >= ContrastRatio(white, background) ? black : white;
}

QColor ReadableTextColour(const QColor &background, const QColor &wanted)
{
    return ContrastRatio(wanted, background) >= ReadableContrast ? wanted : ReadableTextColour(background);
}

} // namespace pemtra::platform
