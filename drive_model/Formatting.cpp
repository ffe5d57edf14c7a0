#include "drive_model/Formatting.h"

#include "platform/MessageLayer.h"

#include <QDir>
#include <cfenv>
#include <cmath>

namespace pemtra {

QString ByteToHex(uint8_t value)
{
    static const char digits[] = "0123456789ABCDEF";
    QString text(2, QLatin1Char('0'));
    text[0] = QLatin1Char(digits[value >> 4]);
    text[1] = QLatin1Char(digits[value & 0x0F]);
    return text;
}

QString WordToHex(uint16_t value)
{
    return ByteToHex(static_cast<uint8_t>(value >> 8)) + ByteToHex(static_cast<uint8_t>(value & 0xFF));
}

QString FloatField(int decimals, int width, double value)
{
    // QString::number is locale-free: always "." as the decimal separator.
    QString text = QString::number(value, 'f', std::max(decimals, 0));
    // A value that rounds to zero is written without a sign, as the drive's tools always did.
    if (text.startsWith(QLatin1Char('-')) && text.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        text.remove(0, 1);
    text += QLatin1Char(';');
    return PadRightText(text, width);
}

QString PadRightText(const QString &text, int length)
{
    return text.size() >= length ? text : text + QString(length - text.size(), QLatin1Char(' '));
}

QString PadRight(int length, const QString &text) { return PadRightText(text, length); }

void MakeFileNameSafe(QString &text)
{
    static const QString unsafe = QStringLiteral("\"*/:<>?\\|");
    for (QChar &c : text)
        if (unsafe.contains(c)) c = QLatin1Char('_');
}

bool CheckFileError(int32_t ioResult)
{
    if (ioResult == 0) return false;
    platform::showMessage(platform::MessageIcon::Warning, QStringLiteral("FILE ERROR!"), platform::ButtonOk);
    return true;
}

QString GetTempDir()
{
    QString dir = QDir::tempPath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

double RoundHalfEven(double value)
{
    // nearbyint follows the current rounding mode; the program never changes it from
    // FE_TONEAREST, which is half to even.
    return std::nearbyint(value);
}

double RoundScaled(double value, double scale)
{
    const double product = value * scale;
    const double whole = std::nearbyint(product);
    // Within float noise of a whole number: that number. Otherwise round half to even.
    if (std::fabs(product - whole) <= 1e-6 * std::max(1.0, std::fabs(product))) return whole;
    const double half = std::floor(product) + 0.5;
    if (std::fabs(product - half) <= 1e-6 * std::max(1.0, std::fabs(product))) return RoundHalfEven(half);
    return whole;
}

int HexDigitValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    return -1;
}

} // namespace pemtra
