// The conversions of parameter values: each P1-03 reading and each decimals
// rule side by side, so a change to one cannot silently change another.

#include "drive_model/ValueConversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>
#include <tuple>
#include <utility>

namespace pemtra {
namespace {

// A coded value holds the decimals in its ten-thousands and a raw part below them: 20150 is 2
// decimals and raw 150, so 1.50. The readers part ways over the raw part. For 19999 the table-wide
// rule gives 9999 / 10 = 999.9, while the editors first bring 9999 down to 6000 and get 600.0.
// That limit also meets a raw part of 0 read as 10000, so 30000 is 10.0 for one and 6.0 for the
// other.
TEST(FeedbackScaling, EachReaderDecodesP103ItsOwnWay)
{
    struct Case {
        int32_t value;
        int decimals;
        double tableWide;   // the dependency rule: no limit
        double editor;      // the editors: raw part at most 6000
        const char *label;  // the editors' "(Max FB: ...)" number
        // Text of FormatDecimalCodedValue, which takes the coded value itself and has no limit of
        // 6000, so it agrees with tableWide up to 3 decimals.
        const char *overview;
    };
    const Case cases[] = {
        {145, 0, 145, 145, "145", "145"},
        {10145, 1, 14.5, 14.5, "14.5", "14.5"},
        {19999, 1, 999.9, 600.0, "600.0", "999.9"},
        {20150, 2, 1.5, 1.5, "1.50", "1.50"},
        {27000, 2, 70.0, 60.0, "60.00", "70.00"},
        {30000, 3, 10.0, 6.0, "6.000", "10.000"},
        {7000, 0, 7000, 6000, "6000", "6000"},
        // A raw part of 0 reads as 10000: never a maximum of 0.
        {10000, 1, 1000.0, 600.0, "600.0", "1000.0"},
        {20000, 2, 100.0, 60.0, "60.00", "100.00"},
        // 4 decimals: the rules leave the raw part undivided, the overview divides d times.
        {45000, 4, 5000, 5000, "5000.0000", "0.5000"},
    };
    for (const Case &c : cases) {
        const FeedbackMaximum table = DecodeFeedbackMaximumTableWide(c.value);
        const FeedbackMaximum editor = DecodeEditorFeedbackMaximum(c.value);
        EXPECT_EQ(table.decimals, c.decimals) << c.value;
        EXPECT_EQ(editor.decimals, c.decimals) << c.value;
        EXPECT_DOUBLE_EQ(table.maximum, c.tableWide) << c.value;
        EXPECT_DOUBLE_EQ(editor.maximum, c.editor) << c.value;
        // The label is made from the decoded pair, so its places come from decimals: a maximum of
        // 60 with 2 of them reads 60.00.
        EXPECT_EQ(FeedbackMaximumText(editor), QString::fromLatin1(c.label)) << c.value;
        EXPECT_EQ(FormatDecimalCodedValue(c.value), QString::fromLatin1(c.overview)) << c.value;
    }
    // 10150 is 1 decimal and raw 150, and the closing zero of 15.0 is kept.
    EXPECT_EQ(FormatDecimalCodedValue(10150), QStringLiteral("15.0"));
    EXPECT_EQ(FormatDecimalCodedValue(10149.6), QStringLiteral("15.0"));  // rounded first
}

// The same register goes through two rules, and the moment decides which. 7000 stays 7000 at load
// and becomes 6000 at exit. The exit limit does not catch a raw part of 0 read as 10000: 10000
// gives 1000 at both moments, where the editors' reader gives 600. With 4 decimals, 45000 goes
// from 5000 at load to 5000 / 10000 = 0.5 at exit.
TEST(FeedbackScaling, TheWizardsDecodeP103DifferentlyAtLoadAndWhenItsEditIsLeft)
{
    struct Case {
        int32_t value;
        int decimals;
        double atLoad;
        double atExit;
    };
    const Case cases[] = {
        {145, 0, 145, 145},
        {10145, 1, 14.5, 14.5},
        {10000, 1, 1000, 1000},
        {20000, 2, 100, 100},
        {30000, 3, 10, 10},
        {35000, 3, 5, 5},
        // 6001 to 9999 are limited only when the edit is left.
        {7000, 0, 7000, 6000},
        // 4 decimals and more: undivided at load, divided d times at exit.
        {45000, 4, 5000, 0.5},
        {65000, 6, 6000, 0.005},
    };
    for (const Case &c : cases) {
        const FeedbackMaximum load = DecodeWizardLoadFeedbackMaximum(c.value);
        const FeedbackMaximum exit = DecodeWizardExitFeedbackMaximum(c.value);
        EXPECT_EQ(load.decimals, c.decimals) << c.value;
        EXPECT_EQ(exit.decimals, c.decimals) << c.value;
        EXPECT_DOUBLE_EQ(load.maximum, c.atLoad) << c.value;
        EXPECT_DOUBLE_EQ(exit.maximum, c.atExit) << c.value;
    }
}

// The second argument chooses the base: with 1 the code is hexadecimal, so 0A is 10; with 2 it is
// decimal, and 0A is no number. A caller cannot tell the 0 of an unreadable option from a real
// code 0, unlike with OptionItemCode, which answers -1.
TEST(OptionCodes, TheWizardsReadAnOptionThatIsNoNumberAsCode0)
{
    EXPECT_EQ(WizardOptionCode(QStringLiteral("0A-Ten"), 1), 10);
    EXPECT_EQ(WizardOptionCode(QStringLiteral("0A-Ten"), 2), 0);
    EXPECT_EQ(WizardOptionCode(QStringLiteral("12-Twelve"), 2), 12);
    EXPECT_EQ(WizardOptionCode(QStringLiteral("-"), 1), 0);
}

// Both readers leave out the limit of 6000, so 7000 stays 7000 and 19999 is 999.9. They differ
// only when the full scale comes out as 0: the keypad then takes 145, the gauges keep the 0 as a
// sign to leave their range alone.
TEST(FeedbackScaling, TheKeypadAndTheStatusGaugesReadRegister1538WithoutTheEditorsLimit)
{
    struct Case {
        int32_t value;
        int decimals;
        double keypad;  // set-point full scale; 0 would be divided by
        double gauges;  // full scale F; 0 keeps the gauges' range
    };
    // A raw part of 0 is read as 10000 with 1 to 3 decimals, so 20000 is 10000 / 100 = 100. With 0
    // or 4 decimals it stays 0, which is why 0 and 40000 are the rows where the two columns part.
    const Case cases[] = {
        {20123, 2, 1.23, 1.23},   {145, 0, 145, 145},       {19999, 1, 999.9, 999.9}, {7000, 0, 7000, 7000},
        {10000, 1, 1000.0, 1000.0}, {20000, 2, 100.0, 100.0}, {30000, 3, 10.0, 10.0},  {0, 0, 145.0, 0},
        {40000, 4, 145.0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(DecodeKeypadSetpointScaling(c.value).decimals, c.decimals) << c.value;
        EXPECT_DOUBLE_EQ(DecodeKeypadSetpointScaling(c.value).maximum, c.keypad) << c.value;
        EXPECT_EQ(DecodeStatusGaugeScaling(c.value).decimals, c.decimals) << c.value;
        EXPECT_DOUBLE_EQ(DecodeStatusGaugeScaling(c.value).maximum, c.gauges) << c.value;
    }
}

// The feedback register is decoded as elsewhere, 21000 being 1000 / 100 = 10, but a result of 0 is
// replaced by 6000 so that the panel has a full scale above 0 to work with. The 6000 is not a
// limit: 19999 still gives 999.9.
TEST(FeedbackScaling, TheMonitorPanelsFullScalesAreNeverZero)
{
    struct Case {
        uint16_t value;
        float feedback;
    };
    const Case feedbackCases[] = {
        {11000, 100.0f}, {21000, 10.0f}, {31000, 1.0f}, {5000, 5000.0f}, {19999, 999.9f},
        // A raw part of 0 with 1 to 3 decimals reads as 10000 ...
        {10000, 1000.0f}, {20000, 100.0f}, {30000, 10.0f},
        // ... and a full scale that is still 0 takes the value of a failed read.
        {0, 6000.0f}, {40000, 6000.0f},
        // 4 decimals and more leave the raw part undivided.
        {45000, 5000.0f},
    };
    for (const Case &c : feedbackCases) EXPECT_FLOAT_EQ(DecodeMonitorFeedbackFullScale(c.value), c.feedback) << c.value;

    // The word counts tenths, so 4605 is 460.5, and the second argument is what a word of 0 falls
    // back to. The smallest word above 0 is taken as it is: 1 gives 0.1, not 60.
    EXPECT_FLOAT_EQ(MonitorTenthsFullScale(600, 60.0f), 60.0f);
    EXPECT_FLOAT_EQ(MonitorTenthsFullScale(4605, 460.0f), 460.5f);
    EXPECT_FLOAT_EQ(MonitorTenthsFullScale(1, 60.0f), 0.1f);
    EXPECT_FLOAT_EQ(MonitorTenthsFullScale(0, 60.0f), 60.0f);
    EXPECT_FLOAT_EQ(MonitorTenthsFullScale(0, 460.0f), 460.0f);
}

// The decimals grow by one as the scale passes 1, 10, 100 and 1000, and the limits belong to the
// lower step: 10 gives 1, 10.5 gives 2. They stop at 4, also for 100000, and a negative scale
// gives 0.
TEST(MonitorPanelNumbers, DecimalsThresholdsAndKnobLabels)
{
    const std::pair<double, int> decimals[] = {{-1, 0}, {0, 0}, {1, 0},     {1.5, 1},   {10, 1},  {10.5, 2},
                                               {100, 2}, {101, 3}, {1000, 3}, {1001, 4}, {10000, 4}, {100000, 4}};
    for (const auto &[scale, count] : decimals) EXPECT_EQ(MonitorPanelDecimals(scale), count) << scale;

    struct Knob {
        int position;
        const char *gain;
        const char *integral;
        const char *derivative;
    };
    // One position reads differently per knob: gain and derivative count hundredths, the integral
    // tenths, so 200 is 2.00, 20.0 and 2.00.
    const Knob knobs[] = {
        {0, "0.00", "0.0", "0.00"},
        {5, "0.05", "0.5", "0.05"},
        {200, "2.00", "20.0", "2.00"},
        {255, "2.55", "25.5", "2.55"},
        {2500, "25.00", "250.0", "25.00"},
        {3600, "36.00", "360.0", "36.00"},
    };
    for (const Knob &k : knobs) {
        EXPECT_EQ(PiGainKnobText(k.position), QString::fromLatin1(k.gain)) << k.position;
        EXPECT_EQ(PiIntegralKnobText(k.position), QString::fromLatin1(k.integral)) << k.position;
        EXPECT_EQ(PiDerivativeKnobText(k.position), QString::fromLatin1(k.derivative)) << k.position;
    }
}

// Codes 1 to 3 both divide by that power of ten and show as many decimals. Code 10 splits the two:
// 1234 is divided by 10 but shown with 2 decimals, 123.40. Codes 0 and 4 show the number as it is.
// The value is 32 bits wide, so 65535 stays positive.
TEST(StatusWords, ValueTextsByCode)
{
    struct Case {
        int code;
        int32_t value;
        const char *text;
    };
    const Case cases[] = {
        {1, 1234, "123.4"}, {2, 6000, "60.00"}, {3, 1234, "1.234"}, {10, 1234, "123.40"},
        {0, 1234, "1234"},  {4, 1234, "1234"},  {2, 0, "0.00"},     {1, 65535, "6553.5"},
    };
    for (const Case &c : cases) EXPECT_EQ(FormatStatusValue(c.code, c.value), QString::fromLatin1(c.text)) << c.code;
}

// The capacity code decides the unit of the raw word, so 12.5 A is 1250 under code 6 and 125 under
// code 7. The rows sit on both sides of each change, 6 and 7, 31 and 32, 39 and 40, because a
// boundary moved by one makes a current ten times too large or too small.
TEST(StatusWords, RatedCurrentByCapacityCodeAndFaultTraceCurrent)
{
    struct Case {
        int32_t capacityCode;
        uint16_t raw;
        double amps;
    };
    // Hundredths below 7 and from 32 to 39, tenths around and beyond.
    const Case cases[] = {
        {0, 1250, 12.5}, {6, 1250, 12.5}, {7, 125, 12.5},   {31, 125, 12.5},
        {32, 1250, 12.5}, {35, 1250, 12.5}, {39, 1250, 12.5}, {40, 125, 12.5},
    };
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(DriveRatedCurrentAmps(c.capacityCode, c.raw), c.amps) << c.capacityCode;

    // 8192 stands for the rated current in the second argument, and the result is in tenths of an
    // ampere: 4096 / 8192 * 12.5 * 10 = 62.5. The result is held at 65535, since a high raw word
    // times a large rated current goes far beyond 16 bits.
    EXPECT_EQ(FaultTraceCurrentTenths(8192, 12.5), 125);
    EXPECT_EQ(FaultTraceCurrentTenths(4096, 12.5), 62);   // 62.5 to even
    EXPECT_EQ(FaultTraceCurrentTenths(12288, 12.5), 188);  // 187.5 to even
    EXPECT_EQ(FaultTraceCurrentTenths(0, 12.5), 0);
    EXPECT_EQ(FaultTraceCurrentTenths(65535, 6553.5), 65535);  // beyond a word
}

// The four rules agree on the powers of ten from 1 to 10000, where the decimals are the number of
// zeros. In between each goes its own way: a scale of 500 gives 2, 3, 2 and 0, a scale of 3 gives
// 1, 0, 2 and 0. Merging two of them would therefore change what some parameter shows or accepts.
TEST(ValueDecimals, EachRuleByScale)
{
    struct Case {
        double scale;
        int load;       // editors, loading
        int range;      // editors, range check
        int overview;   // FormatScaledValue
        int transfer;   // FormatValueByScale
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0},     {3, 1, 0, 2, 0},    {10, 1, 1, 1, 1},      {50, 2, 0, 2, 0},   {100, 2, 2, 2, 2},
        {500, 2, 2, 2, 0},   {1000, 3, 3, 3, 3}, {2000, 4, 0, 2, 0},    {10000, 4, 4, 4, 4},
    };
    // The two formatters return text, not a count, so their decimals are the characters after the
    // point: 1.25 has 4 characters and its point at index 1, which leaves 2. Without a point the
    // count is 0.
    auto decimalsOf = [](const QString &text) {
        const qsizetype point = text.indexOf(QLatin1Char('.'));
        return point < 0 ? 0 : static_cast<int>(text.size() - point - 1);
    };
    for (const Case &c : cases) {
        EXPECT_EQ(EditorLoadDecimals(c.scale), c.load) << c.scale;
        EXPECT_EQ(EditorRangeDecimals(c.scale), c.range) << c.scale;
        EXPECT_EQ(decimalsOf(FormatScaledValue(c.scale, 1.25)), c.overview) << c.scale;
        EXPECT_EQ(decimalsOf(FormatValueByScale(1.25f, static_cast<float>(c.scale))), c.transfer) << c.scale;
    }
}

// 2.5 and -1.25 are exact in binary, so they are true halves and go to the even digit, 2 and -1.2.
// A negative value that rounds to zero loses its sign, as -0.04 does with 1 decimal. The length
// limit cuts the finished text without rounding again, so 123456789.50 ends in a bare point. NaN
// becomes a plain 0, without the decimal asked for.
TEST(ValueText, FixedNotationRoundsHalfToEvenAndNeverShowsMinusZero)
{
    EXPECT_EQ(FormatScaledValue(100, 0), QStringLiteral("0.00"));
    EXPECT_EQ(FormatScaledValue(100, -0.0), QStringLiteral("0.00"));
    EXPECT_EQ(FormatScaledValue(10, -0.04), QStringLiteral("0.0"));
    EXPECT_EQ(FormatScaledValue(3, 12.5), QStringLiteral("12.50"));
    EXPECT_EQ(FormatFixed(0.7, 2), QStringLiteral("0.70"));  // 0.69999... in binary
    EXPECT_EQ(FormatFixed(2.5, 0), QStringLiteral("2"));
    EXPECT_EQ(FormatFixed(-1.25, 1), QStringLiteral("-1.2"));
    EXPECT_EQ(FormatFixed(123456789.5, 2), QStringLiteral("123456789."));  // cut to 10
    EXPECT_EQ(FormatFixed(std::numeric_limits<double>::quiet_NaN(), 1), QStringLiteral("0"));
}

// Reading stops at the first character that cannot continue the number, so 1.2.3 is 1.2 and 3-4 is
// 3, and text with no number in front is 0. The whole part stops at the point, and it keeps only
// the first ten digits of a long number: 1234567890 still fits 32 bits, the full number would not.
TEST(TypedText, LeadingNumberAndWholePart)
{
    struct Case {
        const char *text;
        double number;
        int32_t whole;
    };
    const Case cases[] = {
        {"12.5", 12.5, 12}, {"-5", -5, -5},        {"999", 999, 999}, {"1.2.3", 1.2, 1}, {"3-4", 3, 3},
        {"", 0, 0},         {"abc", 0, 0},         {".5", 0.5, 0},    {"-", 0, 0},       {"  7", 7, 0},
        {"12345678901234", 12345678901234.0, 1234567890},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(ReadLeadingNumber(QString::fromLatin1(c.text)), c.number) << c.text;
        EXPECT_EQ(WholeNumberPart(QString::fromLatin1(c.text)), c.whole) << c.text;
    }
}

TEST(KeypadReferences, BoxNumberIsTheWholeTextOrNone)
{
    struct Case {
        const char *text;
        std::optional<double> number;
    };
    const Case cases[] = {
        {"12.5", 12.5},     {"145", 145},           {"5.", 5},               {".5", 0.5},
        {" 7 ", 7},         {"-2", -2},             {"", std::nullopt},      {".", std::nullopt},
        {"1.2.3", std::nullopt}, {"12a", std::nullopt}, {"-", std::nullopt}, {"1E3", std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(KeypadReferenceNumber(QString::fromLatin1(c.text)), c.number) << c.text;
}

// The position is the value in percent of the maximum, as a whole number from 0 to 100: 72.5 of
// 145 is 50. Values outside the scale stop at its ends, 200 of 145 at 100 and -3 at 0, and a
// maximum of 0 gives position 0 instead of a division by zero.
TEST(KeypadReferences, KnobPositionAndValue)
{
    struct Case {
        double value;
        double maximum;
        int position;
    };
    const Case cases[] = {
        {72.5, 145, 50}, {145, 145, 100}, {0.7, 1.0, 70},  // 70, not 69, from a float quotient
        {0.125, 1.0, 12},                                  // 12.5, half to even
        {200, 145, 100}, {-3, 60, 0},     {30, 0, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(KeypadKnobPosition(c.value, c.maximum), c.position) << c.value;
    // The way back multiplies: 7 % of 14.5 is 1.015, not rounded. Rounding comes with the text, so
    // 50 % of 145 is 72.5 and shows as 72, half to even, and 33 % of 1.23 is 0.4059 and shows as
    // 0.41. With 4 decimals the text has none.
    EXPECT_DOUBLE_EQ(KeypadKnobValue(7, 14.5), 1.015);
    EXPECT_EQ(KeypadKnobSetpointText(50, 145, 0), QStringLiteral("72"));
    EXPECT_EQ(KeypadKnobSetpointText(33, 1.23, 2), QStringLiteral("0.41"));
    EXPECT_EQ(KeypadKnobSetpointText(50, 1234, 4), QStringLiteral("617"));
}

// Minimum and maximum come after the value and belong to the range. A value inside comes back
// untouched, hence the exact comparison with 12.34.
TEST(Clamping, AboveMaximumBelowMinimumAndBetween)
{
    EXPECT_EQ(ClampToRange(999, 0, 400), 400);
    EXPECT_EQ(ClampToRange(-5, 0, 400), 0);
    EXPECT_EQ(ClampToRange(12.34, 0, 400), 12.34);
    EXPECT_EQ(ClampToRange(400, 0, 400), 400);
}

// The rows fit a value rounded half to even before its range is checked: 6.5 becomes 6 and counts,
// 7.5 becomes 8 and is out, and -0.4 becomes 0 and is in. Checking first would turn -0.4 into 8.
TEST(Clamping, NetworkDrivesOfTheReportAreZeroToSevenOrElseEight)
{
    const std::pair<double, int32_t> cases[] = {{0, 0}, {1, 1}, {4, 4}, {6.5, 6}, {7, 7}, {7.5, 8},
                                                {8, 8}, {12, 8}, {-1, 8}, {-0.4, 0}};
    for (const auto &[value, drives] : cases) EXPECT_EQ(ReportNetworkDriveCount(value), drives) << value;
}

// The same text depends on the type: 0F is 15 for type 1 and no code for type 2. Lower case digits
// count, so 6a is 6 * 16 + 10 = 106. Text without a usable code gives -1, which no real code can
// be; a lone digit such as 7 is among these.
TEST(OptionCodes, HexadecimalForTypeOneDecimalOtherwise)
{
    EXPECT_EQ(OptionItemCode(QStringLiteral("0F: Not used"), 1), 15);
    EXPECT_EQ(OptionItemCode(QStringLiteral("6a: Drive enable"), 1), 106);
    EXPECT_EQ(OptionItemCode(QStringLiteral("15: Fifteen"), 2), 15);
    EXPECT_EQ(OptionItemCode(QStringLiteral("0F: Not used"), 2), -1);
    EXPECT_EQ(OptionItemCode(QStringLiteral("G1"), 1), -1);
    EXPECT_EQ(OptionItemCode(QStringLiteral("7"), 1), -1);
}

// Type 1 writes two hexadecimal digits, so 21 is 15 and 2 is padded to 02; other types would read
// that 15 as fifteen, so the type must go with the text. Type 2 writes plain decimal without
// padding.
TEST(OptionCodes, TextOfAListValue)
{
    EXPECT_EQ(FormatOptionCode(21, 1), QStringLiteral("15"));
    EXPECT_EQ(FormatOptionCode(0x16A, 1), QStringLiteral("6A"));  // low byte only
    EXPECT_EQ(FormatOptionCode(2.5, 1), QStringLiteral("02"));    // half to even
    EXPECT_EQ(FormatOptionCode(21, 2), QStringLiteral("21"));
    EXPECT_EQ(FormatOptionCode(3.5, 2), QStringLiteral("4"));
}

// Both values are multiplied by the scale, rounded half to even and compared as whole numbers. At
// scale 100, 12.3401 and 12.34 both become 1234, while 12.35 becomes 1235. Comparing the doubles
// directly would report a change for float noise that never reaches the raw value.
TEST(RawValues, SameWhenEqualOnceScaledAndRounded)
{
    struct Case {
        double a;
        double b;
        double scale;
        bool same;
    };
    const Case cases[] = {
        {12.3401f, 12.34f, 100, true},  // beyond the decimals
        {12.35f, 12.34f, 100, false},
        {0.7f, 0.70001, 100, true},     // float noise around a whole raw value
        {0.025, 0.02, 100, true},       // 2.5 rounds to 2
        {0.035, 0.04, 100, true},       // 3.5 rounds to 4
        {-1.5, -2, 1, true},
        {5, 6, 1, false},
    };
    for (const Case &c : cases) EXPECT_EQ(SameRawValue(c.a, c.b, c.scale), c.same) << c.a << " " << c.b;
}

// The raw word is the value times ten for each decimal, rounded half to even: 12.34 with 1 decimal
// is 123.4, so 123. With 4 decimals nothing is multiplied and 99.5 becomes 100. A negative value
// wraps into the unsigned word: -1.5 with 1 decimal is -15, stored as 65536 - 15 = 65521.
TEST(KeypadNumbers, SetPointWordsTextsAndMonitorDecimals)
{
    struct Setpoint {
        double value;
        int decimals;
        uint16_t raw;
    };
    const Setpoint setpoints[] = {{12.5, 0, 12}, {13.5, 0, 14}, {0.7, 2, 70}, {1.234, 3, 1234},
                                  {12.34, 1, 123}, {99.5, 4, 100}, {-1.5, 1, 65521}};
    for (const Setpoint &s : setpoints) EXPECT_EQ(KeypadSetpointRaw(s.value, s.decimals), s.raw) << s.value;

    // With 4 decimals the word is again taken undivided, but the text shows one decimal, 1234.0.
    const std::tuple<uint16_t, int, const char *> texts[] = {
        {1234, 0, "1234"}, {1234, 1, "123.4"}, {1234, 2, "12.34"}, {1234, 3, "1.234"}, {1234, 4, "1234.0"}};
    for (const auto &[raw, decimals, text] : texts)
        EXPECT_EQ(KeypadSetpointText(raw, decimals), QString::fromLatin1(text)) << decimals;

    // The hand reference counts hundredths, whatever the set point's decimals are.
    EXPECT_EQ(KeypadHandReferenceRaw(42.57), 4257);
    EXPECT_EQ(KeypadSetpointBoxDecimals(3), 3);
    EXPECT_EQ(KeypadSetpointBoxDecimals(4), 0);
    const std::pair<double, int> decimals[] = {{10000, 4}, {1000, 3}, {1001, 4}, {100, 2}, {101, 3},
                                               {10, 1},    {11, 2},   {1, 0},    {2, 1},   {-1, 0}};
    for (const auto &[scale, count] : decimals) EXPECT_EQ(KeypadMonitorDecimals(scale), count) << scale;
}

// Leaving the edit and pressing Return treat the text differently. On leaving, zero or unreadable
// text makes the maximum 1. On Return a typed 0 is only written out as 0.00, and unreadable text
// stays as typed. Above 2000 both give 2000.
TEST(MonitorScaleMaximum, AboveZeroAndAtMost2000)
{
    const std::tuple<const char *, double, const char *> cases[] = {
        // typed text, the maximum on leaving the edit, the text after Return
        {"5000", 2000, "5000.00"}, {"2000", 2000, "2000.00"}, {"250.5", 250.5, "250.50"},
        {"12.5", 12.5, "12.50"},   {"0.01", 0.01, "0.01"},    {"0", 1, "0.00"},
        {"", 1, ""},               {".", 1, "."},             {"1.2.3", 1, "1.2.3"},
    };
    for (const auto &[text, maximum, returned] : cases) {
        EXPECT_EQ(MonitorScaleMaximumFromText(QLatin1String(text)), maximum) << text;
        EXPECT_EQ(MonitorScaleReturnText(QLatin1String(text)), QLatin1String(returned)) << text;
    }
    // The lower bound is "above 0", not 1: 1e-9 passes unchanged, and only 0 and below are
    // replaced by 1.
    const std::pair<double, double> clamped[] = {{-5, 1}, {0, 1}, {1e-9, 1e-9}, {2000.5, 2000}, {100, 100}};
    for (const auto &[value, maximum] : clamped) EXPECT_EQ(ClampMonitorScaleMaximum(value), maximum) << value;
}

// Text that is not wholly a number counts as 0, so 1.2.3 is 0 here and not the 1.2 of
// ReadLeadingNumber. A readable number is then held within the slider's ends, 150 at 100 and -4 at
// 0.
TEST(SimulatorEdits, TypedValueIsANumberWithinTheSliderRange)
{
    struct Case {
        const char *text;
        double value;
    } cases[] = {
        {"12.5", 12.5}, {"", 0}, {"-", 0}, {"1.2.3", 0}, {"-4", 0}, {"150", 100}, {"100", 100}, {"0.05", 0.05},
    };
    for (const Case &c : cases) EXPECT_DOUBLE_EQ(SimulatorEditValue(QString::fromLatin1(c.text), 0, 100), c.value) << c.text;
}

// The type chooses the conversion, and for ordinary types the sign of the minimum decides how the
// word is read: 0xFFFF at scale 10 is -1 / 10 = -0.1 with a negative minimum and 65535 / 10 =
// 6553.5 with a minimum of 0. Type 9 divides by the maximum frequency in the last argument and
// type 10 takes 8192 as 100 %, so 4096 is 50. A bit signal keeps the whole word; TrendSignalBit
// picks the bit later.
TEST(TrendValues, EachDisplayTypeConvertsItsRawValue)
{
    struct Case {
        const char *name;
        uint8_t type;
        float minimum;
        float scale;
        uint16_t raw;
        float value;
    };
    const Case cases[] = {
        {"signed when the minimum is below 0", 0, -100, 10, 0xFFFF, -0.1f},
        {"unsigned with a minimum of 0", 0, 0, 10, 0xFFFF, 6553.5f},
        {"0x8000 is the first negative word", 7, -1, 1, 0x8000, -32768.0f},
        {"0x7FFF stays positive", 7, -1, 1, 0x7FFF, 32767.0f},
        {"per maximum frequency, never signed", 9, -100, 1, 0x8000, static_cast<float>(32768.0 / 60.0)},
        {"8192 is 100 %", 10, -100, 1, 4096, 50.0f},
        {"bit signal", 22, 0, 1, 5, 5.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParameterDef def;
        def.Type = c.type;
        def.Minimum = c.minimum;
        def.Scale = c.scale;
        EXPECT_EQ(DecodeTrendRawValue(def, c.raw, 60.0f), c.value);
    }
    // Bit (type - 20) of the value rounded half to even.
    EXPECT_EQ(TrendSignalBit(5, 20), 1);
    // 5 is binary 101, so bits 0 and 2 are set and bit 1 is clear. Rounding comes before the bit
    // is taken: 2.5 becomes 2, binary 10, and 3.5 becomes 4, binary 100.
    EXPECT_EQ(TrendSignalBit(5, 21), 0);
    EXPECT_EQ(TrendSignalBit(5, 22), 1);
    EXPECT_EQ(TrendSignalBit(2.5, 21), 1);  // 2.5 rounds to 2
    EXPECT_EQ(TrendSignalBit(2.5, 20), 0);
    EXPECT_EQ(TrendSignalBit(3.5, 22), 1);  // 3.5 rounds to 4
    // Recordable display types: 0, 3, 4, 6 to 11, 20 to 32.
    std::vector<int> recordable;
    // The loop runs past 32 so that types beyond the last recordable one are seen to be refused
    // too.
    for (int type = 0; type <= 40; ++type)
        if (TrendRecordableType(type)) recordable.push_back(type);
    EXPECT_EQ(recordable, (std::vector<int>{0, 3, 4, 6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                                            31, 32}));
    // Register 1538 at a trend start: the table-wide rule, 0 stays 0.
    EXPECT_FLOAT_EQ(TrendFeedbackFullScale(11000), 100.0f);
    // The 0 kept here differs from the monitor panel's reader, which turns the same word into
    // 6000.
    EXPECT_FLOAT_EQ(TrendFeedbackFullScale(5000), 5000.0f);
    EXPECT_FLOAT_EQ(TrendFeedbackFullScale(0), 0.0f);
    EXPECT_FLOAT_EQ(TrendFeedbackFullScale(45000), 5000.0f);
}

// When the minimum is the negated maximum, the percentage is of the maximum and becomes a whole
// number: 36.5 of 100 is 36. Otherwise it is of the width and stays exact: 60 / (100 - 20) is 75.
// A maximum of 0 in the first case and a width of 0 in the second would be divided by, so both
// give 0.
TEST(TrendValues, PlotPercentAndLabelTexts)
{
    const std::tuple<double, double, double, double> plots[] = {
        // value, minimum, maximum, percent
        {37.5, -100, 100, 38},   // symmetric: rounded, half to even
        {36.5, -100, 100, 36},
        {1800, 0, 3600, 50},     // otherwise not rounded
        {60, 20, 100, 75},       // and the minimum is not subtracted
        {1, 0, 3, 100.0 / 3.0},
        {5, 0, 0, 0},            // symmetric with maximum 0
        {5, 7, 7, 0},            // no width
    };
    for (const auto &[value, minimum, maximum, percent] : plots)
        EXPECT_DOUBLE_EQ(TrendPlotPercent(value, minimum, maximum), percent) << value << " " << maximum;

    // The steps are those of the monitor panel up to 10000, but a scale beyond that gives 0
    // decimals, not 4.
    const std::tuple<double, int> decimals[] = {{10000, 4}, {1000.5, 4}, {1000, 3}, {100.5, 3}, {100, 2}, {11, 2},
                                                {10, 1},    {1.5, 1},    {1, 0},    {0.5, 0},   {20000, 0}, {-1, 0}};
    for (const auto &[scale, count] : decimals) EXPECT_EQ(TrendValueDecimals(scale), count) << scale;

    // Scale 10000 asks for 4 decimals, and the ten-character limit drops the last one. Bit signal
    // types ignore the scale and show a word in place of a number.
    EXPECT_EQ(TrendValueText(123456.789, 10000, 0), QStringLiteral("123456.789"));  // cut to 10 characters
    EXPECT_EQ(TrendValueText(-0.1, 10, 0), QStringLiteral("-0.1"));
    EXPECT_EQ(TrendValueText(1, 1, 20), QStringLiteral("Closed"));
    EXPECT_EQ(TrendValueText(0, 1, 32), QStringLiteral("Open"));
}

// The decimals are a tenth of the scale, rounded half to even: 15 gives 1.5, so 2, while 25 gives
// 2.5, also 2, and 35 gives 3.5, so 4. Large scales such as 100 and 1000 do not follow this and
// use 2.
TEST(TrendValues, CursorReadOutTakesItsDecimalsFromTheScaleByTen)
{
    const std::pair<double, int> decimals[] = {{1, 0}, {10, 1}, {15, 2}, {25, 2}, {35, 4}, {100, 2}, {1000, 2},
                                               {-1, 0}};
    for (const auto &[scale, count] : decimals) EXPECT_EQ(TrendCursorDecimals(scale), count) << scale;
    EXPECT_EQ(TrendCursorText(12.5, 10, 0), QStringLiteral("12.5"));
    EXPECT_EQ(TrendCursorText(12.5, 1000, 0), QStringLiteral("12.50"));
    EXPECT_EQ(TrendCursorText(12.5, 1, 0), QStringLiteral("12"));
    EXPECT_EQ(TrendCursorText(1, 1, 21), QStringLiteral("Closed"));
    EXPECT_EQ(TrendCursorText(0, 1, 21), QStringLiteral("Open"));
    // A trigger level has 2 decimals whatever the scale, within the same ten characters: the minus
    // sign and nine digits leave no room for a point.
    EXPECT_EQ(TrendTriggerLevelText(50), QStringLiteral("50.00"));
    EXPECT_EQ(TrendTriggerLevelText(-123456789.5), QStringLiteral("-123456789"));
}

// A field is 8 characters wide, filled from the left with spaces. A number too wide with 2
// decimals gives up decimals before digits: 100000.00 needs 9, so 100000.0 is written, and
// 1234567.8 ends as a rounded whole number. Beyond that the value is held at 99999999 or -9999999,
// the widest that fit, so that no field pushes the next one out of its column.
TEST(TrendValues, FileFieldsFitWhatTheReaderTakes)
{
    const std::pair<double, const char *> fields[] = {
        {0, "    0.00"},       {12.346, "   12.35"}, {-0.004, "    0.00"},  {99999.99, "99999.99"},
        {-9999.99, "-9999.99"}, {100000, "100000.0"}, {-32768, "-32768.0"}, {1234567.8, " 1234568"},
        {-1e12, "-9999999"},    {1e12, "99999999"},   {std::nan(""), "    0.00"},
    };
    for (const auto &[value, text] : fields) EXPECT_EQ(TrendFileValueField(value), QLatin1String(text)) << value;

    // Scale texts have 2 decimals and no padding, and an infinite scale is written as 0.00.
    EXPECT_EQ(TrendFileScaleText(-100), QStringLiteral("-100.00"));
    EXPECT_EQ(TrendFileScaleText(60.004), QStringLiteral("60.00"));
    EXPECT_EQ(TrendFileScaleText(INFINITY), QStringLiteral("0.00"));

    // A leading $ marks hexadecimal, so $FF is 255. Without it the leading decimal digits count,
    // and text with none in front is 0.
    const std::pair<const char *, int32_t> numbers[] = {{"30030", 30030}, {"$FF", 255}, {"12ab", 12}, {"ab", 0},
                                                        {"-5", -5},       {"", 0}};
    for (const auto &[text, number] : numbers) EXPECT_EQ(TrendFileFlashNumber(QLatin1String(text)), number) << text;
}

// The flag tells whether the edit is being left. Until then 0 is let through for empty or
// unreadable text, and on leaving it becomes 1. Other numbers are limited at both moments, -3 to 1
// and 70000 to 9999, before they go into the 16-bit result. A minus inside the text makes it
// unreadable: 1-2 is 0, not 1.
TEST(ValueConversions, CustomSampleRateTypedIsOneTo9999OnceTheEditIsLeft)
{
    struct Case {
        const char *text;
        uint16_t onReturn;
        uint16_t onLeaving;
    };
    const Case cases[] = {{"4", 4, 4},     {"0", 0, 1},       {"", 0, 1},     {"-", 0, 1}, {"-3", 1, 1},
                          {"-0", 0, 1},    {"9999", 9999, 9999}, {"70000", 9999, 9999}, {"1-2", 0, 1}, {" 12", 12, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CustomSampleRateOfText(QLatin1String(c.text), false), c.onReturn);
        EXPECT_EQ(CustomSampleRateOfText(QLatin1String(c.text), true), c.onLeaving);
    }
}

// A rate that is already a number has no such middle state: 0 becomes 1 at once.
TEST(TrendValues, CustomRecordingRateIsOneTo9999)
{
    const std::pair<int32_t, uint16_t> rates[] = {{-5, 1}, {0, 1}, {1, 1}, {250, 250}, {9999, 9999}, {10000, 9999}};
    for (const auto &[entered, rate] : rates) EXPECT_EQ(TrendCustomRate(entered), rate) << entered;
}

} // namespace
} // namespace pemtra
