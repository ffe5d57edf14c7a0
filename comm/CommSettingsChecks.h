#pragma once
// The checks of the communication settings fields and the keys their edits
// take. Each check gives the text the field is to show and, when the entry was
// refused, the warning to show; the window shows it through the message layer.

#include <QChar>
#include <QString>
#include <cstdint>
#include <optional>

namespace pemtra {

struct FieldCheckResult {
    QString Text;      // what the field shows afterwards
    QString Message;   // the warning shown; empty when the entry stands
    bool Beep = false; // the system beep goes with the warning
    bool refused() const { return !Message.isEmpty(); }
};

// The station address as the window shows it: two upper-case hexadecimal digits ("1F").
QString NodeAddressText(int32_t address);
// The field's text read as a hexadecimal number; nothing for an empty or
// non-hexadecimal text.
std::optional<int32_t> ParseNodeAddress(const QString &text);

// Leaving or entering "Address": 1..32 is rewritten as two hexadecimal digits;
// anything else is refused and the field shows `currentAddress` again.
FieldCheckResult CheckAddressField(const QString &text, int32_t currentAddress);

// Response delay fields: a whole decimal number 5..2000 stands; anything else
// is refused and becomes "2000" when its leading digits form a number above 4,
// else "5".
FieldCheckResult CheckResponseDelayField(const QString &text);

// Transmission delay fields: a whole decimal number 0..100 stands; anything
// else is refused and becomes "100".
FieldCheckResult CheckTransmitDelayField(const QString &text);

// A station address the program may store and connect to: an IPv4 address in
// dotted decimal (four numbers 0..255 without leading zeros, so no text can be
// read as octal) or a host name of letters, digits, hyphens and dots, at most
// as long as the field. Checked on the text alone: nothing is contacted.
bool IsValidStationHost(const QString &text);

// Leaving a station address field: a valid address stands; anything else is
// refused with "The IP Address is not valid!" and the field shows
// `previousHost` (the address in force) again.
FieldCheckResult CheckStationHostField(const QString &text, const QString &previousHost);

// A delay field's text as the settings take it: a whole decimal number inside
// the range, else `fallback`.
int32_t DelayFromText(const QString &text, int32_t minimum, int32_t maximum, int32_t fallback);

// Keys the edits take (backspace always): the address, base address and every
// delay field hexadecimal digits; the station address fields digits and ".";
// the first station's port field digits. Other fields take every key.
bool IsHexFieldKey(QChar key);
bool IsHostFieldKey(QChar key);
bool IsPortFieldKey(QChar key);

// `value` when it lies in minimum..maximum, else `fallback`.
inline int InRangeOr(int value, int minimum, int maximum, int fallback)
{
    return value >= minimum && value <= maximum ? value : fallback;
}

} // namespace pemtra
