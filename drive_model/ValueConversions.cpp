/*
 * Converts between 16-bit register words, numbers and the texts shown or typed for them. Scaled
 * values are rounded to whole register units before they are encoded or formatted, so a text and a
 * register agree on the last digit. One group of functions decodes feedback scaling words that
 * carry a decimal count in the ten-thousands, with differing limits and substitutes for zero.
 * Others parse typed text, map knob positions and produce trend values. The functions keep no
 * state between calls; each result depends on the arguments.
 */
#include "drive_model/ValueConversions.h"

#include "drive_model/Formatting.h"
#include "platform/AppState.h"
#include "platform/Reg.h"

#include <algorithm>
#include <cmath>

namespace pemtra {

// Only type 0 stores negatives, as two's complement: -1.5 at scale 10 has magnitude 15 and becomes
// 65521. A small negative that rounds to magnitude 0 gives 65536, which the cast wraps to 0.
uint16_t EncodeRawValue(const ParameterDef &def, float value)
{
    const double scale = def.Scale;
    switch (def.Type) {
    case 0:
        if (value < 0) {
            const auto magnitude = static_cast<int64_t>(RoundScaled(-static_cast<double>(value), scale));
            return static_cast<uint16_t>(65536 - magnitude);
        }
        [[fallthrough]];
    case 1:
    // The step through int64_t matters: converting a double directly to uint16_t is undefined when
    // it does not fit, whereas the integer cast wraps modulo 65536.
    case 2: return static_cast<uint16_t>(static_cast<int64_t>(RoundScaled(value, scale)));
    // Other types give 0, which a caller cannot tell from an encoded zero.
    default: return 0;
    }
}

// The sign is decided by the definition's minimum, not by its type. With a negative minimum, 65521
// at scale 10 reads as -1.5; with a minimum of 0 or more the same word reads as 6552.1.
float DecodeRawValue(const ParameterDef &def, uint16_t raw)
{
    const double scale = def.Scale;
    if (raw >= 0x8000 && def.Minimum < 0) return static_cast<float>(-(65536.0 - raw) / scale);
    return static_cast<float>(raw / scale);
}

QString FormatFixed(double value, int decimals, int maxLength)
{
    if (!std::isfinite(value)) return Limited(QStringLiteral("0"), maxLength);
    // Through the rounded whole number of the last decimal, so the text shows
    // what a register would get and 0.7 is never written as 0.69.
    const double units = RoundScaled(value, std::pow(10.0, decimals));
    const double magnitude = std::fabs(units);
    // Below this bound a double holds whole numbers exactly and the int64_t conversion fits;
    // larger magnitudes are formatted as doubles.
    QString digits = magnitude < 9.0e15 ? QString::number(static_cast<int64_t>(magnitude))
                                        : QString::number(magnitude, 'f', 0);
    // Padding guarantees a digit before the point: 0.05 with two decimals has the digits "5",
    // padded to "005" and then split into "0.05".
    digits = digits.rightJustified(decimals + 1, QLatin1Char('0'));
    if (decimals > 0) digits.insert(digits.size() - decimals, QLatin1Char('.'));
    // The sign comes from the rounded units, so -0.001 with two decimals is written "0.00" without
    // a minus.
    if (units < 0) digits.prepend(QLatin1Char('-'));
    return Limited(digits, maxLength);
}

namespace {

// 4, 3, 2, 1 and 0 decimals for the scales 10000, 1000, 100, 10 and 1;
// `otherwise` for any other scale.
int StandardScaleDecimals(double scale, int otherwise)
{
    if (scale == 10000) return 4;
    if (scale == 1000) return 3;
    if (scale == 100) return 2;
    if (scale == 10) return 1;
    if (scale == 1) return 0;
    return otherwise;
}

} // namespace

QString FormatValueByScale(float value, float scale) { return FormatFixed(value, StandardScaleDecimals(scale, 0)); }

// Differs from FormatValueByScale only for a nonstandard scale: at scale 50 this shows 1.25 as
// "1.25", the other shows "1".
QString FormatScaledValue(double scale, double value) { return FormatFixed(value, StandardScaleDecimals(scale, 2)); }

// Works in bands, except that 1000 is matched exactly: 500 gives 2 decimals, 1000 gives 3 and 2000
// gives 4.
int EditorLoadDecimals(double scale)
{
    if (scale <= 1) return 0;
    if (scale <= 10) return 1;
    if (scale < 1000) return 2;
    if (scale == 1000) return 3;
    return 4;
}

// Scales strictly between 100 and 1000 get 2 decimals; other nonstandard ones get none, so 50 and
// 2000 both give 0.
int EditorRangeDecimals(double scale)
{
    if (scale > 100 && scale < 1000) return 2;
    return StandardScaleDecimals(scale, 0);
}

namespace {

// d and the raw part of a P1-03 value; 10000, 20000 and 30000 keep a raw part
// of 10000.
FeedbackMaximum SplitFeedbackScaling(int32_t value, int32_t rawLimit)
{
    FeedbackMaximum result;
    // The ten-thousands are the decimal count and the rest the digits: 21450 gives 2 decimals and
    // raw 1450, hence a maximum of 14.5.
    result.decimals = value / 10000;
    int32_t raw = value % 10000;
    if (raw == 0 && result.decimals >= 1 && result.decimals <= 3) raw = 10000;
    // The limit applies to the raw part before the division, so with a limit of 6000 the value
    // 17500 gives 600.0, not 750.0.
    if (raw > rawLimit) raw = rawLimit;
    switch (result.decimals) {
    case 1: result.maximum = raw / 10.0; break;
    case 2: result.maximum = raw / 100.0; break;
    case 3: result.maximum = raw / 1000.0; break;
    // Counts other than 1 to 3 leave the raw part undivided, although the count itself is still
    // returned: 65535 gives decimals 6 and maximum 5535.
    default: result.maximum = raw; break;
    }
    return result;
}

} // namespace

FeedbackMaximum DecodeFeedbackMaximumTableWide(int32_t value) { return SplitFeedbackScaling(value, INT32_MAX); }

FeedbackMaximum DecodeEditorFeedbackMaximum(int32_t value) { return SplitFeedbackScaling(value, 6000); }

FeedbackMaximum DecodeWizardLoadFeedbackMaximum(int32_t value)
{
    FeedbackMaximum decoded = SplitFeedbackScaling(value, INT32_MAX);
    // Only the maximum is replaced; the decimal count stays as decoded.
    if (value > 60000) decoded.maximum = 6000;
    return decoded;
}

// Divides by the power of ten for any positive count, where SplitFeedbackScaling stops at 3: 40125
// gives 0.0125 here and 125 there. The limit of 6000 is applied after the division, so it acts on
// values without decimals such as 7500.
FeedbackMaximum DecodeWizardExitFeedbackMaximum(int32_t value)
{
    FeedbackMaximum decoded;
    decoded.decimals = value / 10000;
    if (value == 30000) decoded.maximum = 10;
    else if (value == 20000) decoded.maximum = 100;
    else if (value == 10000) decoded.maximum = 1000;
    else decoded.maximum = (value % 10000) / std::pow(10.0, std::max(decoded.decimals, 0));
    if (std::nearbyint(decoded.maximum) > 6000) decoded.maximum = 6000;
    return decoded;
}

FeedbackMaximum DecodeKeypadSetpointScaling(int32_t value)
{
    FeedbackMaximum decoded = SplitFeedbackScaling(value, INT32_MAX);
    // A zero maximum is replaced by 145, while the decoded decimal count is kept.
    if (decoded.maximum == 0) decoded.maximum = 145.0;
    return decoded;
}

FeedbackMaximum DecodeStatusGaugeScaling(int32_t value) { return SplitFeedbackScaling(value, INT32_MAX); }

float DecodeMonitorFeedbackFullScale(uint16_t value)
{
    const double maximum = SplitFeedbackScaling(value, INT32_MAX).maximum;
    // Zero becomes 6000, so the returned full scale is not 0.
    return maximum == 0 ? 6000.0f : static_cast<float>(maximum);
}

float MonitorTenthsFullScale(uint16_t value, float whenZero)
{
    return value == 0 ? whenZero : static_cast<float>(value / 10.0);
}

int MonitorPanelDecimals(double scale) { return KeypadMonitorDecimals(scale); }

QString PiGainKnobText(int position) { return FormatFixed(position / 100.0, 2); }

QString PiIntegralKnobText(int position) { return FormatFixed(position / 10.0, 1); }

QString PiDerivativeKnobText(int position) { return FormatFixed(position / 100.0, 2); }

QString FeedbackMaximumText(const FeedbackMaximum &decoded)
{
    // A negative count is raised to 0, since the formatting needs a digit count of at least 0.
    return FormatFixed(decoded.maximum, std::max(decoded.decimals, 0), 32);
}

QString FormatStatusValue(int code, int32_t value)
{
    switch (code) {
    case 1: return FormatFixed(value / 10.0, 1, 32);
    case 2: return FormatFixed(value / 100.0, 2, 32);
    case 3: return FormatFixed(value / 1000.0, 3, 32);
    // Code 10 holds tenths like code 1 but shows two decimals: 123 is written "12.30".
    case 10: return FormatFixed(value / 10.0, 2, 32);
    default: return FormatFixed(value, 0, 32);
    }
}

double DriveRatedCurrentAmps(int32_t capacityCode, uint16_t raw)
{
    // The capacity code decides the register's resolution: raw 1234 is 12.34 A for codes below 7
    // and 32 to 39, and 123.4 A for the others.
    const bool hundredths = capacityCode < 7 || (capacityCode >= 32 && capacityCode <= 39);
    return hundredths ? raw / 100.0 : raw / 10.0;
}

// A raw value of 8192 stands for the rated current. With 20 A rated, 4096 is half of it, 10.0 A,
// returned as 100 tenths. Results outside the word are held at 0 or 65535 instead of wrapping.
uint16_t FaultTraceCurrentTenths(uint16_t raw, double ratedAmps)
{
    const double tenths = RoundHalfEven(raw / 8192.0 * ratedAmps * 10.0);
    if (tenths <= 0) return 0;
    return tenths >= 65535.0 ? uint16_t{65535} : static_cast<uint16_t>(tenths);
}

// Uses the same layout as the feedback scaling words: 21450 gives "14.50", and 20000 gives
// "100.00" because its digits would otherwise be zero. The count read from the word also sets the
// decimals shown.
QString FormatDecimalCodedValue(double value)
{
    const auto v = static_cast<int64_t>(RoundHalfEven(value));
    const auto decimals = static_cast<int>(v / 10000);
    double number = 0;
    if (v == 30000) number = 10.0;
    else if (v == 20000) number = 100.0;
    else if (v == 10000) number = 1000.0;
    else {
        number = static_cast<double>(v % 10000);
        for (int i = 0; i < decimals; ++i) number /= 10;
    }
    if (number > 6000) number = 6000;
    return FormatFixed(number, std::max(decimals, 0), 32);
}

namespace {

// A value in register units as a 16-bit word, below 0 as two's complement.
uint16_t KeypadWord(double units)
{
    // The cast drops any fraction, so callers round first. Negative values wrap: -15 becomes
    // 65521, and the remainder keeps values below -65536 within one word.
    const auto whole = static_cast<int64_t>(units);
    return static_cast<uint16_t>(whole < 0 ? 65536 + (whole % 65536) : whole);
}

} // namespace

std::optional<double> KeypadReferenceNumber(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype i = 0;
    if (i < trimmed.size() && (trimmed.at(i) == QLatin1Char('-') || trimmed.at(i) == QLatin1Char('+'))) ++i;
    bool point = false;
    bool digit = false;
    for (; i < trimmed.size(); ++i) {
        const QChar c = trimmed.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            digit = true;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    bool ok = false;
    const double number = trimmed.toDouble(&ok);
    if (!ok || !std::isfinite(number)) return std::nullopt;
    return number;
}

uint16_t KeypadSetpointRaw(double value, int decimals)
{
    // Counts outside 1 to 3 encode the value as a whole number. With one decimal, 12.5 gives 125.
    const double scale = decimals >= 1 && decimals <= 3 ? std::pow(10.0, decimals) : 1.0;
    return KeypadWord(RoundScaled(value, scale));
}

QString KeypadSetpointText(uint16_t raw, int decimals)
{
    if (decimals >= 1 && decimals <= 3) return FormatFixed(raw / std::pow(10.0, decimals), decimals, 32);
    // A count of 0 shows the plain word; counts outside 0 to 3 add a zero decimal, so 125 is
    // written "125.0".
    return FormatFixed(raw, decimals == 0 ? 0 : 1, 32);
}

int KeypadSetpointBoxDecimals(int decimals) { return decimals >= 0 && decimals <= 3 ? decimals : 0; }

uint16_t KeypadHandReferenceRaw(double hertz) { return KeypadWord(RoundScaled(hertz, 100.0)); }

// Each upper bound belongs to its band: 10 gives 1 decimal, 11 gives 2, and anything above 1000
// gives 4.
int KeypadMonitorDecimals(double scale)
{
    if (scale > 1000) return 4;
    if (scale > 100) return 3;
    if (scale > 10) return 2;
    if (scale > 1) return 1;
    return 0;
}

// Converts the longest numeric start and ignores what follows, so "12.5 PSI" gives 12.5. Text
// without a numeric start gives 0, the same as a written zero.
double ReadLeadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' ')) ++i;
    const qsizetype start = i;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) ++i;
    bool point = false;
    while (i < text.size()) {
        const QChar c = text.at(i);
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++i;
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
            ++i;
        } else {
            break;
        }
    }
    bool ok = false;
    const double number = text.mid(start, i - start).toDouble(&ok);
    return ok && std::isfinite(number) ? number : 0.0;
}

int32_t WholeNumberPart(const QString &text)
{
    // Ten characters, sign included, keep the sum far inside int64_t; the final clamp then brings
    // 3000000000 down to 2147483647. Leading blanks are not skipped, so " 12" gives 0.
    const QString head = text.left(10);
    qsizetype i = 0;
    bool negative = false;
    if (i < head.size() && (head.at(i) == QLatin1Char('-') || head.at(i) == QLatin1Char('+'))) {
        negative = head.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t number = 0;
    for (; i < head.size() && head.at(i) >= QLatin1Char('0') && head.at(i) <= QLatin1Char('9'); ++i)
        number = number * 10 + (head.at(i).unicode() - '0');
    if (negative) number = -number;
    return static_cast<int32_t>(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

double ClampToRange(double value, double minimum, double maximum)
{
    if (value > maximum) return maximum;
    if (value >= minimum) return value;
    // Reached by values below the minimum and also by NaN, for which both comparisons fail.
    return minimum;
}

int32_t ReportNetworkDriveCount(double value)
{
    const double drives = RoundHalfEven(value);
    // 8 collects whatever rounds to a number outside 0 to 7.
    if (drives > 7 || drives < 0) return 8;
    return static_cast<int32_t>(drives);
}

double ClampMonitorScaleMaximum(double value)
{
    if (value > 2000.0) return 2000.0;
    // Zero and negatives become 1, but small positive values such as 0.5 are kept.
    if (value <= 0.0) return 1.0;
    return value;
}

double MonitorScaleMaximumFromText(const QString &text)
{
    const std::optional<double> number = TextToDecimal(text);
    // Text that is no number counts as 0 and therefore ends up as 1.
    return ClampMonitorScaleMaximum(number ? *number : 0.0);
}

QString MonitorScaleReturnText(const QString &text)
{
    const std::optional<double> number = TextToDecimal(text);
    // Only tidies the text: "5" becomes "5.00", unreadable text comes back unchanged, and no limit
    // is applied here.
    return number ? FormatFixed(*number, 2) : text;
}

double KeypadKnobValue(int position, double maximum)
{
    // Multiplied first: position / 100 is rarely exact, the product is.
    return position * maximum / 100.0;
}

int KeypadKnobPosition(double value, double maximum)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative maxima,
    // before the division.
    if (!(maximum > 0) || !std::isfinite(value)) return 0;
    const double position = RoundScaled(value * 100.0 / maximum, 1.0);
    return static_cast<int>(std::clamp(position, 0.0, 100.0));
}

QString KeypadKnobSetpointText(int position, double setpointMax, int32_t setpointDecimals)
{
    return FormatFixed(KeypadKnobValue(position, setpointMax), KeypadSetpointBoxDecimals(setpointDecimals));
}

// Only the first two characters count: type 1 reads them as hexadecimal, so "1F" gives 31, and
// other types as decimal. -1 reports an item that is too short or has no code.
int32_t OptionItemCode(const QString &item, int32_t type)
{
    if (item.size() < 2) return -1;
    if (type == 1) {
        const int high = HexDigitValue(item.at(0));
        const int low = HexDigitValue(item.at(1));
        return high < 0 || low < 0 ? -1 : high * 16 + low;
    }
    bool ok = false;
    const int code = QStringView(item).left(2).toInt(&ok, 10);
    return ok ? code : -1;
}

int32_t WizardOptionCode(const QString &item, int32_t type)
{
    const int32_t code = OptionItemCode(item, type);
    // An item without a code becomes option 0, so callers cannot distinguish the two.
    return code < 0 ? 0 : code;
}

QString FormatOptionCode(double value, int32_t type)
{
    const auto code = static_cast<int64_t>(RoundHalfEven(value));
    // Only the low byte is written for type 1, so 300 (hexadecimal 12C) appears as 2C.
    if (type == 1) return ByteToHex(static_cast<uint8_t>(code & 0xFF));
    return QString::number(code);
}

// Compares at register resolution: at scale 100, 1.001 and 1.004 both round to 100 units and count
// as the same.
bool SameRawValue(double a, double b, double scale)
{
    return RoundScaled(a, scale) == RoundScaled(b, scale);
}

double SimulatorEditValue(const QString &text, double minimum, double maximum)
{
    // Unreadable text counts as 0 before clamping, so with a range of 5 to 10 it gives 5.
    return ClampToRange(KeypadReferenceNumber(text).value_or(0), minimum, maximum);
}

// ------------------------------------------------------ trend recorder

bool TrendRecordableType(int type)
{
    return type == 0 || type == 3 || type == 4 || (type >= 6 && type <= 11) || (type >= 20 && type <= 32);
}

bool TrendBitType(int type) { return type >= 20 && type <= 32; }

// Types 9 and 10 ignore the definition's scale. Type 9 gives a share of maxFrequency, which must
// not be 0 there; type 10 takes 8192 as 100, so 4096 gives 50. Other types follow DecodeRawValue's
// sign rule.
float DecodeTrendRawValue(const ParameterDef &def, uint16_t raw, float maxFrequency)
{
    double value = 0;
    if (def.Type == 9)
        value = raw / static_cast<double>(maxFrequency);
    else if (def.Type == 10)
        value = raw / 8192.0 * 100.0;
    else if (raw >= 0x8000 && def.Minimum < 0)
        value = -(65536.0 - raw) / def.Scale;
    else
        value = raw / static_cast<double>(def.Scale);
    return static_cast<float>(value);
}

int TrendSignalBit(double value, int type)
{
    const double rounded = RoundHalfEven(value);
    if (!std::isfinite(rounded) || std::fabs(rounded) > 9.0e18) return 0;
    // The type selects the bit, with 20 for bit 0: value 5 with type 22 tests bit 2 and gives 1.
    // The check above keeps the conversion to int64_t in range.
    return static_cast<int>((static_cast<int64_t>(rounded) >> (type - 20)) & 1);
}

float TrendFeedbackFullScale(uint16_t value)
{
    return static_cast<float>(SplitFeedbackScaling(value, INT32_MAX).maximum);
}

double TrendPlotPercent(double value, double minimum, double maximum)
{
    // A range symmetric about zero is measured against its maximum and rounded: 30 within -60 to
    // 60 gives 50. The zero test covers a range of 0 to 0, which also lands here.
    if (minimum == -maximum) return maximum == 0 ? 0.0 : RoundHalfEven(100.0 * value / maximum);
    if (maximum == minimum) return 0.0;
    return 100.0 * value / (maximum - minimum);
}

int TrendValueDecimals(double scale)
{
    if (scale > 1000 && scale <= 10000) return 4;
    if (scale > 100 && scale <= 1000) return 3;
    if (scale > 10 && scale <= 100) return 2;
    if (scale > 1 && scale <= 10) return 1;
    // Scales above 10000 also end here, unlike KeypadMonitorDecimals, which gives them 4.
    return 0;
}

QString TrendValueText(double value, double scale, int type)
{
    if (TrendBitType(type)) return value > 0 ? QStringLiteral("Closed") : QStringLiteral("Open");
    return FormatFixed(value, TrendValueDecimals(scale), 10);
}

int TrendCursorDecimals(double scale)
{
    // A tenth of the scale, rounded, is the count itself until it reaches 10: scale 10 gives 1,
    // scale 100 gives 10 and so 2, and scale 1 gives 0.
    const auto decimals = static_cast<int>(std::nearbyint(scale / 10));
    return decimals >= 10 ? 2 : std::max(decimals, 0);
}

QString TrendCursorText(double value, double scale, int type)
{
    if (TrendBitType(type)) return value > 0 ? QStringLiteral("Closed") : QStringLiteral("Open");
    return FormatFixed(value, TrendCursorDecimals(scale), 20);
}

QString TrendTriggerLevelText(double level) { return FormatFixed(level, 2, 10); }

namespace {

// A trend file's number with `decimals` digits: the nearest, half to even.
// Only ties within double noise count as ties: a value recorded with five
// whole digits still keeps its last decimal.
QString TrendFileNumber(double value, int decimals)
{
    if (!std::isfinite(value)) value = 0;
    const double factor = std::pow(10.0, decimals);
    const double units = value * factor;
    double whole = std::nearbyint(units);
    const double half = std::floor(units) + 0.5;
    // Multiplying can push a tie slightly off the half. 1.015 with two decimals is about 101.5
    // units; it is taken as a tie and goes to the even 102, giving "1.02".
    if (std::fabs(units - half) <= 1e-12 * std::max(1.0, std::fabs(units))) whole = RoundHalfEven(half);
    if (whole == 0) whole = 0;  // no "-0.00"
    return QString::number(whole / factor, 'f', decimals);
}

} // namespace

QString TrendFileScaleText(double value) { return TrendFileNumber(value, 2); }

QString TrendFileValueField(double value)
{
    constexpr int Width = 8;
    if (!std::isfinite(value)) value = 0;
    // Decimals are given up one at a time until the field fits: 12345.67 fills the width exactly,
    // while 123456.78 becomes "123456.8".
    for (int decimals = 2; decimals >= 0; --decimals) {
        const QString text = TrendFileNumber(value, decimals);
        if (text.size() <= Width) return text.rightJustified(Width, QLatin1Char(' '));
    }
    // The bounds are the longest whole numbers that fit eight characters, the minus sign included,
    // so the column width holds for any value.
    return TrendFileNumber(std::clamp(value, -9999999.0, 99999999.0), 0).rightJustified(Width, QLatin1Char(' '));
}

int32_t TrendFileFlashNumber(const QString &text)
{
    // The whole text is tried first; only when it is no integer do its leading digits count, so
    // "12.7" gives 12.
    if (const std::optional<int32_t> whole = TryStrToInt(text)) return *whole;
    return WholeNumberPart(text);
}

uint16_t TrendCustomRate(int32_t entered) { return static_cast<uint16_t>(std::clamp(entered, 1, 9999)); }

uint16_t CustomSampleRateOfText(const QString &text, bool leaving)
{
    const int32_t rate = StrToIntDef(text, 0);
    // While the field is still being edited, 0 or unreadable text stays 0; on leaving it is raised
    // to 1. Negative entries become 1 in both cases.
    if (rate == 0 && !leaving) return 0;
    return TrendCustomRate(rate);
}

} // namespace pemtra
