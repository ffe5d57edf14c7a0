// Colour numbers as settings and files keep them: red in the low byte; and
// the one rule for text that reads on a coloured box.

#include "platform/windows/ColourNumbers.h"

#include <gtest/gtest.h>

using namespace pemtra::platform;

TEST(ColourNumbers, RedIsTheLowByte)
{
    const struct {
        int32_t number;
        QColor colour;
    } cases[] = {
        {0, QColor(0, 0, 0)},
        {255, QColor(255, 0, 0)},
        {32768, QColor(0, 128, 0)},
        {65280, QColor(0, 255, 0)},
        {16711680, QColor(0, 0, 255)},
        {65535, QColor(255, 255, 0)},
        {16777215, QColor(255, 255, 255)},
        {16509401, QColor(217, 233, 251)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ColourFromNumber(c.number), c.colour) << c.number;
        EXPECT_EQ(ColourNumber(c.colour), c.number) << c.number;
    }
    // A high byte is no part of the colour; alpha is not kept; any colour model counts by its red, green and blue.
    EXPECT_EQ(ColourFromNumber(static_cast<int32_t>(0x800000FF)), QColor(255, 0, 0));
    EXPECT_EQ(ColourFromNumber(0x01123456), QColor(0x56, 0x34, 0x12));
    EXPECT_EQ(ColourNumber(QColor(255, 0, 0, 10)), 255);
    EXPECT_EQ(ColourNumber(QColor::fromHsv(0, 255, 255)), 255);
    EXPECT_EQ(ColourNumber(QColor()), 0);
}

// Text on the program's coloured boxes (signal lists, value displays) in each
// of their states.
TEST(ReadableText, EveryStateColourPairOfTheProgramReads)
{
    const QColor yellow(Qt::yellow);
    const QColor noSignal = ColourFromNumber(16509401);
    const QColor black(Qt::black);
    const struct {
        const char *state;
        QColor background;
        QColor wanted;
    } pairs[] = {
        {"signal chosen", yellow, black},
        {"signal chosen, disabled", yellow, QColor(Qt::gray)},
        {"no signal", noSignal, QColor(Qt::gray)},
        {"no signal, disabled", noSignal, QColor(Qt::gray)},
        {"display on black", black, QColor(0, 255, 0)},
        {"display on black, disabled", black, QColor(Qt::gray)},
        {"dark blue", QColor(0, 0, 128), black},
        {"red", QColor(Qt::red), QColor(Qt::gray)},
        {"lime", QColor(0, 255, 0), QColor(Qt::white)},
    };
    for (const auto &p : pairs) {
        SCOPED_TRACE(p.state);
        const QColor text = ReadableTextColour(p.background, p.wanted);
        EXPECT_GE(ContrastRatio(text, p.background), ReadableContrast);
        // A colour that reads is kept.
        if (ContrastRatio(p.wanted, p.background) >= ReadableContrast) {
            EXPECT_EQ(text, p.wanted);
        }
    }
    EXPECT_EQ(ReadableTextColour(yellow), black);
    EXPECT_EQ(ReadableTextColour(QColor(0, 0, 128)), QColor(Qt::white));
    EXPECT_DOUBLE_EQ(ContrastRatio(black, QColor(Qt::white)), 21.0);
    EXPECT_DOUBLE_EQ(ContrastRatio(yellow, yellow), 1.0);
}
