/*
 * Pins down the exact output of the text and rounding helpers: hexadecimal texts, fixed-point
 * fields, padding, file names, the file error warning and the two rounding functions. The expected
 * strings are compared character by character, including the semicolon and trailing blanks, so a
 * change of width, sign or decimal mark shows at once. Most checks are plain calls with literal
 * results. Two touch state outside the call: the default locale, which is put back, and the
 * message layer, which is scripted for the length of its test.
 */
#include "drive_model/Formatting.h"
#include "platform/MessageLayer.h"

#include <QLocale>
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

using namespace pemtra;

TEST(Formatting, HexTextsAreUpperCaseAndFixedWidth)
{
    EXPECT_EQ(ByteToHex(0x00), "00");
    EXPECT_EQ(ByteToHex(0xAF), "AF");
    EXPECT_EQ(WordToHex(0), "0000");
    EXPECT_EQ(WordToHex(640), "0280");
    EXPECT_EQ(WordToHex(0x089D), "089D");
    EXPECT_EQ(WordToHex(65535), "FFFF");
}

struct FloatFieldCase {
    int decimals;
    int width;
    double value;
    const char *expected;
};

class FloatFieldTest : public ::testing::TestWithParam<FloatFieldCase> {};

TEST_P(FloatFieldTest, WritesFixedPointWithSemicolonAndPadding)
{
    const FloatFieldCase &c = GetParam();
    EXPECT_EQ(FloatField(c.decimals, c.width, c.value), QString::fromLatin1(c.expected));
}

// The semicolon counts towards the width: "12.50;" has 6 characters and gets 9 blanks to reach 15.
INSTANTIATE_TEST_SUITE_P(Cases, FloatFieldTest,
                         ::testing::Values(FloatFieldCase{2, 15, 12.5, "12.50;         "},
                                           FloatFieldCase{1, 3, -0.5, "-0.5;"},  // longer than the width: not cut
                                           FloatFieldCase{0, 6, 1234.0, "1234; "},
                                           FloatFieldCase{3, 0, 0.0005, "0.001;"},
                                           FloatFieldCase{2, 0, -0.001, "0.00;"},  // no "-0.00"
                                           FloatFieldCase{4, 0, 123456789.0, "123456789.0000;"}),  // never an exponent
                         [](const ::testing::TestParamInfo<FloatFieldCase> &info) { return "case" + std::to_string(info.index); });

TEST(Formatting, FloatFieldIgnoresTheUserLocale)
{
    // German writes a decimal comma, which would break the field. The default locale belongs to
    // the whole process, so it is saved and restored.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FloatField(2, 0, 1.25), "1.25;");
    QLocale::setDefault(previous);
}

TEST(Formatting, PadRightInBothArgumentOrders)
{
    EXPECT_EQ(PadRight(2, "ABC"), "ABC");
    EXPECT_EQ(PadRight(5, "AB"), "AB   ");
    EXPECT_EQ(PadRightText("AB", 5), "AB   ");
    EXPECT_EQ(PadRightText("", 0), "");
}

TEST(Formatting, MakeFileNameSafeReplacesOnlyForbiddenCharacters)
{
    QString name = QStringLiteral("a:b*c?.txt");
    MakeFileNameSafe(name);
    EXPECT_EQ(name, "a_b_c_.txt");
    // The name is changed in place, one underscore per forbidden character, so ">|" becomes two.
    // The blank and the dot stay.
    name = QStringLiteral("\"x/y\\z<1>|2 .PTProj");
    MakeFileNameSafe(name);
    EXPECT_EQ(name, "_x_y_z_1__2 .PTProj");
}

TEST(Formatting, CheckFileErrorWarnsOnlyOnFailure)
{
    platform::ScriptedMessages messages;
    EXPECT_FALSE(CheckFileError(0));
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(CheckFileError(5));
    // ASSERT rather than EXPECT, because last() below needs a message to exist.
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, "FILE ERROR!");
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    EXPECT_EQ(messages.last().buttons, platform::ButtonOk);
}

TEST(Formatting, GetTempDirEndsWithSeparator)
{
    EXPECT_TRUE(GetTempDir().endsWith('/'));
}

TEST(Rounding, HalfToEven)
{
    EXPECT_EQ(RoundHalfEven(2.5), 2);
    EXPECT_EQ(RoundHalfEven(3.5), 4);
    EXPECT_EQ(RoundHalfEven(-1.5), -2);
    EXPECT_EQ(RoundHalfEven(-2.5), -2);
    EXPECT_EQ(RoundHalfEven(2.4999), 2);
}

TEST(Rounding, ScaledProductsSnapFloatNoiseBeforeRounding)
{
    // The snap matters where noise hides a tie: 0.35f times 10 is just under 3.5 and would round
    // to 3, but snapped to 3.5 it goes to the even 4.
    EXPECT_EQ(RoundScaled(0.7f, 100), 70);    // 69.99999... in float
    EXPECT_EQ(RoundScaled(0.35f, 10), 4);     // 3.4999999: a true half, to even
    EXPECT_EQ(RoundScaled(0.25, 10), 2);      // 2.5 exactly, to even
    EXPECT_EQ(RoundScaled(1.26, 10), 13);
    EXPECT_EQ(RoundScaled(-0.15f, 10), -2);   // -1.5, to even
}
