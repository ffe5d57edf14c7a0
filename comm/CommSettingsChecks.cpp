/*
 * Judges the text of the settings fields and decides what each field shows afterwards. A check
 * returns the accepted text without a message, or a replacement together with a warning, and
 * leaves the display to its caller. DelayFromText reads numbers by the same strict rule, but
 * substitutes a fallback without a warning.
 */
#include "comm/CommSettingsChecks.h"

#include "comm/CommSettingsStore.h"
#include "comm/CommState.h"
#include "platform/Reg.h"

#include <QStringList>

namespace pemtra {

namespace {

const QString kAddressRangeMessage = QStringLiteral("Serial Communication Address ranges from 1 - ");
const QString kResponseRangeMessage = QStringLiteral("Response delay range 5 - 2000 ms");
const QString kTransmitRangeMessage = QStringLiteral("Transmission delay range 0 - 100 ms");
const QString kInvalidHostMessage = QStringLiteral("The IP Address is not valid!");

bool isDecimalDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

bool isHexDigit(QChar c)
{
    return isDecimalDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('F')) ||
           (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
}

// A whole decimal number in the integer conversion's sense, without its "$" form.
std::optional<int32_t> wholeDecimal(const QString &text)
{
    // Without this test "$10" would be read as hexadecimal 16 and pass as a delay.
    if (text.contains(QLatin1Char('$'))) return std::nullopt;
    return TryStrToInt(text);
}

// The number formed by the text's leading digits; nothing when it starts with none.
std::optional<int64_t> leadingDigits(const QString &text)
{
    int64_t value = 0;
    qsizetype i = 0;
    for (; i < text.size() && isDecimalDigit(text[i]); ++i) {
        value = value * 10 + (text[i].unicode() - u'0');
        // Capping at each step keeps the next multiplication by ten inside 64 bits, however many
        // digits the text has.
        if (value > 1'000'000'000) value = 1'000'000'000;  // only "above 4" matters
    }
    if (i == 0) return std::nullopt;
    return value;
}

bool isDottedQuad(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    for (const QString &part : parts) {
        // Splitting "1..2.3" gives an empty part, and the limit of three digits keeps toInt from
        // overflowing.
        if (part.isEmpty() || part.size() > 3) return false;
        if (part.size() > 1 && part[0] == QLatin1Char('0')) return false;
        for (QChar c : part)
            if (!isDecimalDigit(c)) return false;
        if (part.toInt() > 255) return false;
    }
    return true;
}

bool isHostName(const QString &text)
{
    const QStringList labels = text.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        // Empty labels, as in "a..b" or after a trailing dot, are refused before front() and
        // back(), which need at least one character.
        if (label.isEmpty() || label.size() > 63) return false;
        if (label.front() == QLatin1Char('-') || label.back() == QLatin1Char('-')) return false;
        for (QChar c : label) {
            const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                                (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
            if (!letter && !isDecimalDigit(c) && c != QLatin1Char('-')) return false;
        }
    }
    return true;
}

} // namespace

QString NodeAddressText(int32_t address)
{
    return QStringLiteral("%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
}

std::optional<int32_t> ParseNodeAddress(const QString &text)
{
    if (text.isEmpty()) return std::nullopt;
    // Signs, blanks and a "$" typed in the field stop here, so the conversion gets one "$"
    // followed by hexadecimal digits only. "20" becomes "$20", which is 32.
    for (QChar c : text)
        if (!isHexDigit(c)) return std::nullopt;
    return TryStrToInt(QLatin1Char('$') + text);
}

FieldCheckResult CheckAddressField(const QString &text, int32_t currentAddress)
{
    const auto address = ParseNodeAddress(text);
    if (address && *address >= kNodeAddressMin && *address <= kNodeAddressMax) return {NodeAddressText(*address), {}};
    return {NodeAddressText(currentAddress), kAddressRangeMessage + NodeAddressText(kNodeAddressMax) + QLatin1Char('h')};
}

FieldCheckResult CheckResponseDelayField(const QString &text)
{
    const auto value = wholeDecimal(text);
    if (value && *value >= kResponseDelayMin && *value <= kResponseDelayMax) return {text, {}};
    // The leading digits choose the replacement: "2500" becomes "2000", "3" becomes "5", and "-7",
    // which starts with no digit, also becomes "5". A mixed text such as "12ms" gives 12 and so
    // becomes "2000".
    const auto leading = leadingDigits(text);
    const bool high = leading && *leading > kResponseDelayMin - 1;
    return {high ? QString::number(kResponseDelayMax) : QString::number(kResponseDelayMin), kResponseRangeMessage, true};
}

FieldCheckResult CheckTransmitDelayField(const QString &text)
{
    const auto value = wholeDecimal(text);
    if (value && *value >= kTransmitDelayMin && *value <= kTransmitDelayMax) return {text, {}};
    // Every refused text becomes the upper limit, even one below the range: "-1" gives "100".
    return {QString::number(kTransmitDelayMax), kTransmitRangeMessage, true};
}

bool IsValidStationHost(const QString &text)
{
    if (text.isEmpty() || text.size() > EthernetStationTableRecord::HostLength) return false;
    bool digitsAndDots = true;
    for (QChar c : text)
        if (!isDecimalDigit(c) && c != QLatin1Char('.')) digitsAndDots = false;
    // A text of digits and dots is meant as an address, never as a name.
    return digitsAndDots ? isDottedQuad(text) : isHostName(text);
}

FieldCheckResult CheckStationHostField(const QString &text, const QString &previousHost)
{
    if (IsValidStationHost(text)) return {text, {}};
    return {previousHost, kInvalidHostMessage};
}

int32_t DelayFromText(const QString &text, int32_t minimum, int32_t maximum, int32_t fallback)
{
    const auto value = wholeDecimal(text);
    // Numbers out of range are not clamped: "3000" with a range of 5 to 2000 gives the fallback.
    return value && *value >= minimum && *value <= maximum ? *value : fallback;
}

// Keys are judged one at a time, so allowed keys can still form a refused text: "F" twice gives
// 255, above the address range.
bool IsHexFieldKey(QChar key) { return key == QLatin1Char('\b') || isHexDigit(key); }

bool IsHostFieldKey(QChar key) { return key == QLatin1Char('\b') || isDecimalDigit(key) || key == QLatin1Char('.'); }

bool IsPortFieldKey(QChar key) { return key == QLatin1Char('\b') || isDecimalDigit(key); }

} // namespace pemtra
