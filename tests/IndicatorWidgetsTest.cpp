// The drawn indicators on the offscreen platform: every one draws at its
// edge states (no range, values outside it, NaN, no size) without faulting,
// keeps the state its window set, and shows that state where it can be told
// apart without comparing whole pictures.

#include "platform/windows/AnalogDisplay.h"
#include "platform/windows/AngularGauge.h"
#include "platform/windows/Led.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/LinearGauge.h"
#include "platform/windows/PumpPicture.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "platform/windows/SlidingScale.h"
#include "platform/windows/Tank.h"
#include "tests/TestSupport.h"
#include "tests/WidgetPictures.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace pemtra::platform;
using pemtra::test::PixelsOf;
using pemtra::test::Rendered;

namespace {

// NaN compares unequal to everything, itself included. A test that expects NaN back therefore has
// to ask std::isnan, since EXPECT_EQ against kNaN fails even when the value was kept.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

// The pictures made here are thrown away. A case passes when every paint returns and the size hint
// stays within bounds, so a crash or an endless loop in a paint is what this catches; how the
// states look is left to the tests below.
TEST(IndicatorWidgets, DrawAtTheirEdgeStatesAtAnySizeWithASaneSizeHint)
{
    const struct {
        const char *name;
        // Each lambda returns a unique_ptr to its own widget class, which std::function converts
        // to unique_ptr<QWidget>; QWidget's virtual destructor makes deleting through that pointer
        // correct. Every case builds a fresh widget, so no state leaks from one to the next.
        std::function<std::unique_ptr<QWidget>()> make;
    } cases[] = {
        {"gauge, range of no width", [] {
             auto g = std::make_unique<AngularGauge>();
             g->setRange(5, 5);
             // One section ends below the single point of the range and one exactly on it. A share
             // of this range would divide by 5 - 5 = 0.
             g->setSections({{1, Qt::green}, {5, Qt::red}});
             g->setValue(5);
             return g;
         }},
        {"gauge, reversed range, NaN", [] {
             auto g = std::make_unique<AngularGauge>();
             // The width is -20 here, so code that only guards against a width of exactly 0 would
             // still go on to compute with it.
             g->setRange(10, -10);
             g->setValue(kNaN);
             g->setMaximumIndicator(kNaN);
             return g;
         }},
        {"gauge, value and sections outside the range", [] {
             auto g = std::make_unique<AngularGauge>();
             g->setRange(0, 0.145);
             // One end below the range, one that compares false with everything, and one far
             // above: each needs its own way through the clamping.
             g->setSections({{-3, Qt::green}, {kNaN, Qt::yellow}, {1e9, Qt::red}});
             g->setValue(-1e12);
             g->setMaximumIndicator(1e12);
             g->setCaption(QStringLiteral("PSI"));
             return g;
         }},
        {"gauge, endless range", [] {
             auto g = std::make_unique<AngularGauge>();
             // The width is itself infinite, and the share of a finite section end becomes
             // infinity over infinity, which is NaN. A check on the width alone has to ask whether
             // it is finite, not just whether it is above 0.
             g->setRange(-kInfinity, kInfinity);
             g->setSections({{0, Qt::green}});
             g->setValue(kInfinity);
             return g;
         }},
        {"LED bar, maximum 0", [] {
             auto b = std::make_unique<LedBar>();
             // The maximum is what the value's share is divided by, and an integer division by 0
             // would end the whole test program.
             b->setMaximum(0);
             b->setValue(10);
             return b;
         }},
        {"LED bar, no segments, no sections", [] {
             auto b = std::make_unique<LedBar>();
             b->setSegmentCount(0);
             b->setValue(-5);
             return b;
         }},
        {"LED bar, value far above the maximum", [] {
             auto b = std::make_unique<LedBar>();
             b->setMaximum(100);
             // Multiplying this value by a segment count before dividing does not fit a 32-bit
             // int.
             b->setValue(std::numeric_limits<int>::max());
             return b;
         }},
        {"seven segments, no digits", [] {
             auto d = std::make_unique<SevenSegmentDisplay>();
             d->setDigitCount(0);
             d->setText(QStringLiteral("12.5"));
             return d;
         }},
        {"seven segments, odd text", [] {
             auto d = std::make_unique<SevenSegmentDisplay>();
             d->setDigitCount(3);
             // Points with no digit before them, two points in a row, a letter between points, and
             // more characters than the three cells can hold.
             d->setText(QStringLiteral("..-x.123456789nan"));
             return d;
         }},
        {"LED, lit", [] {
             auto l = std::make_unique<Led>();
             l->setLit(true);
             return l;
         }},
        {"pump, running and flowing", [] {
             auto p = std::make_unique<PumpPicture>();
             p->setRunning(true);
             p->setFlowing(true);
             return p;
         }},
        {"linear gauge, range of no width", [] {
             auto g = std::make_unique<LinearGauge>();
             g->setRange(5, 5);
             g->setSections({{5, Qt::red}});
             g->setValue(5);
             return g;
         }},
        {"linear gauge, negative range, NaN, many decimals", [] {
             auto g = std::make_unique<LinearGauge>();
             g->setRange(-100, -0.001);
             // A text with 1000 decimals would be far wider than any gauge, so neither the size
             // hint nor the layout of the numbers may simply follow it.
             g->setLabelDecimals(1000);
             g->setValue(kNaN);
             g->setMaximumIndicator(-kInfinity);
             g->setCaption(QStringLiteral("a caption wider than the gauge"));
             return g;
         }},
        {"linear gauge, endless range, disabled", [] {
             auto g = std::make_unique<LinearGauge>();
             g->setRange(-kInfinity, kInfinity);
             g->setValue(1e300);
             g->setEnabled(false);
             return g;
         }},
        {"sliding scale, no span", [] {
             auto s = std::make_unique<SlidingScale>();
             s->setSpan(0);
             return s;
         }},
        {"sliding scale, negative span, NaN", [] {
             auto s = std::make_unique<SlidingScale>();
             s->setSpan(-120);
             s->setValue(kNaN);
             return s;
         }},
        {"sliding scale, huge value, narrow span", [] {
             auto s = std::make_unique<SlidingScale>();
             // Doubles near 1e15 lie 0.125 apart, so adding a step below half of that leaves the
             // value where it was. A loop that walks from mark to mark by addition would never
             // reach the end of a span of 1.
             s->setValue(1e15);
             s->setSpan(1);
             s->setLabelDecimals(3);
             return s;
         }},
        {"tank, range of no width", [] {
             auto t = std::make_unique<Tank>();
             t->setRange(0, 0);
             t->setValue(kInfinity);
             return t;
         }},
        {"tank, negative range, overfull", [] {
             auto t = std::make_unique<Tank>();
             t->setRange(-100, -10);
             t->setValue(50);
             return t;
         }},
        {"analog display, long text, disabled", [] {
             auto d = std::make_unique<AnalogDisplay>();
             d->setText(QStringLiteral("-32768.0000"));
             d->setUnitsText(QStringLiteral(" kWh/m3"));
             d->setEnabled(false);
             return d;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> widget = c.make();
        const QSize hint = widget->sizeHint();
        EXPECT_TRUE(hint.isValid() && !hint.isEmpty());
        // The limit holds for every state above, including the 1000 decimals and the long caption,
        // so a hint that grows with its content shows up here.
        EXPECT_LE(hint.width(), 400);
        EXPECT_LE(hint.height(), 400);
        // After the hint come a widget with no area, one so small that margins can leave a
        // negative width or radius, and two extreme proportions.
        for (const QSize size : {hint, QSize(0, 0), QSize(3, 3), QSize(400, 20), QSize(20, 400)})
            Rendered(*widget, size);
    }
}

// The steps run on one gauge and build on each other, so their order matters: each expected
// indicator depends on the highest value set before it.
TEST(AngularGauge, KeepsWhatTheWindowSetAndItsMaximumIndicatorRisesWithTheValueUntilReset)
{
    AngularGauge gauge;
    gauge.setRange(0, 60);
    const QList<GaugeSection> sections{{48, QColor(0, 128, 0)}, {54, Qt::yellow}, {60, Qt::red}};
    gauge.setSections(sections);
    gauge.setCaption(QStringLiteral("Hz"));
    EXPECT_EQ(gauge.minimum(), 0);
    EXPECT_EQ(gauge.maximum(), 60);
    EXPECT_EQ(gauge.caption(), QStringLiteral("Hz"));
    // This has to be an ASSERT, because the loop below indexes three sections and would read past
    // the end of a shorter list.
    ASSERT_EQ(gauge.sections().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(gauge.sections()[i].end, sections[i].end);
        EXPECT_EQ(gauge.sections()[i].colour, sections[i].colour);
    }

    // Traced through: 30 lifts the indicator to 30, 20 leaves it, 75 lifts it past the range's end
    // of 60, and neither NaN nor -5 moves it from 75. A NaN that reached the indicator would stick
    // there, since no later value compares greater than NaN.
    const struct {
        double value;
        double shown;      // value() afterwards
        double indicator;  // maximumIndicator() afterwards
    } steps[] = {
        {30, 30, 30},
        {20, 20, 30},   // a lower value leaves the indicator
        {75, 75, 75},   // outside the range: kept as set; only the drawing clamps
        {kNaN, kNaN, 75},
        {-5, -5, 75},
    };
    for (const auto &s : steps) {
        SCOPED_TRACE(s.value);
        gauge.setValue(s.value);
        if (std::isnan(s.shown))
            EXPECT_TRUE(std::isnan(gauge.value()));
        else
            EXPECT_EQ(gauge.value(), s.shown);
        EXPECT_EQ(gauge.maximumIndicator(), s.indicator);
    }

    // The steps left the indicator at 75, so setting 30 does not move it. Only the reset brings it
    // down, and it goes to the current value, not to the range's minimum. The following 40 shows
    // that it rises again from there.
    gauge.setValue(30);
    gauge.resetMaximumIndicator();
    EXPECT_EQ(gauge.maximumIndicator(), 30);
    gauge.setValue(40);
    EXPECT_EQ(gauge.maximumIndicator(), 40);
    // The demo's reset: value and indicator both to 0.
    gauge.setValue(0);
    // Setting the value to 0 leaves the indicator at 40, so it has to be lowered by a call of its
    // own.
    gauge.setMaximumIndicator(0);
    EXPECT_EQ(gauge.value(), 0);
    EXPECT_EQ(gauge.maximumIndicator(), 0);
    // A new range keeps value and indicator.
    gauge.setValue(12);
    // The new range has no width and 12 lies outside it; neither may make the gauge clamp or
    // forget what it holds.
    gauge.setRange(0, 0);
    EXPECT_EQ(gauge.value(), 12);
    EXPECT_EQ(gauge.maximumIndicator(), 12);
}

// The sections are found by counting pixels of their exact colours, so this relies on the face
// being filled with the colours as given, without blending them with anything.
TEST(AngularGauge, DrawsItsSectionsOnlyWhileTheRangeHasAWidth)
{
    AngularGauge gauge;
    const QColor green(0, 128, 0);
    gauge.setSections({{80, green}, {90, Qt::yellow}, {100, Qt::red}});
    gauge.setRange(0, 100);
    const QImage shown = Rendered(gauge);
    EXPECT_GT(PixelsOf(shown, green), 0);
    EXPECT_GT(PixelsOf(shown, Qt::yellow), 0);
    // Both counted sections end below the new range and the range has no width, so neither colour
    // may be left over from the picture before.
    gauge.setRange(100, 100);
    const QImage empty = Rendered(gauge);
    EXPECT_EQ(PixelsOf(empty, green), 0);
    EXPECT_EQ(PixelsOf(empty, Qt::yellow), 0);
}

TEST(LedBar, LightsTheValuesShareOfItsSegmentsInTheirSectionColours)
{
    // The lit count is the value's share of the segments, rounded down and held between 0 and the
    // segment count: 55 of 100 over 10 segments is 5.5, so 5 light, and 9 of 100 is 0.9, so none
    // does. A maximum of 0 or less lights nothing. The last row needs arithmetic wider than 32
    // bits, because 2147483647 times 20 overflows an int.
    const struct {
        int segments;
        int maximum;
        int value;
        int lit;
    } cases[] = {
        {20, 20, 0, 0},   {20, 20, 7, 7},   {20, 20, 20, 20}, {20, 20, 25, 20}, {20, 20, -3, 0},
        {10, 100, 55, 5}, {10, 100, 9, 0},  {10, 100, 100, 10},
        {10, 0, 50, 0},   {10, -5, 50, 0},  {0, 100, 50, 0},
        {20, 100, std::numeric_limits<int>::max(), 20},
    };
    LedBar bar;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.segments << " segments, " << c.value << " of " << c.maximum);
        bar.setSegmentCount(c.segments);
        bar.setMaximum(c.maximum);
        bar.setValue(c.value);
        // The getters give back what was set, even where it makes no sense as a scale: 25 of 20
        // still reads 25 and a maximum of -5 still reads -5. Only litSegments() clamps.
        EXPECT_EQ(bar.segmentCount(), c.segments);
        EXPECT_EQ(bar.maximum(), c.maximum);
        EXPECT_EQ(bar.value(), c.value);
        EXPECT_EQ(bar.litSegments(), c.lit);
    }

    const QColor lime(0, 255, 0);
    EXPECT_EQ(bar.segmentColour(1), lime);  // no sections
    // Segments count from 1 and a section's end belongs to it: 4 is the last red segment, 5 the
    // first yellow one, and 15 the last yellow one. Segment 25 lies past the last section and must
    // still get a colour.
    bar.setSections({{4, Qt::red}, {15, Qt::yellow}, {20, lime}});
    for (const auto &[segment, colour] : {std::pair{1, QColor(Qt::red)}, {4, QColor(Qt::red)}, {5, QColor(Qt::yellow)},
                                          {15, QColor(Qt::yellow)}, {16, lime}, {20, lime}, {25, lime}})
        EXPECT_EQ(bar.segmentColour(segment), colour) << "segment " << segment;

    // Ten segments over a percent: half lights the first five.
    bar.setSegmentCount(10);
    bar.setMaximum(100);
    // Section ends count segments, not units of the value: 10 covers the whole bar here, although
    // the maximum is 100.
    bar.setSections({{10, Qt::red}});
    bar.setValue(50);
    // At 100 pixels for ten segments each takes 10, so x = 45 falls in the middle of the fifth
    // segment and x = 55 in the middle of the sixth. 50 of 100 lights five, so the first must be
    // red and the second not. Sampling the middles keeps clear of gaps between segments.
    const QImage image = Rendered(bar, QSize(100, 12));
    EXPECT_EQ(image.pixelColor(45, 6), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(55, 6), QColor(Qt::red));
}

// Which digit is drawn is not read back from the picture. Instead texts that must look alike are
// compared with each other, and so are texts that must differ.
TEST(SevenSegmentDisplay, ShowsTheLastCellsOfItsTextRightAligned)
{
    SevenSegmentDisplay display;
    display.setDigitCount(4);
    display.setSegmentColour(Qt::red);
    EXPECT_EQ(display.digitCount(), 4);
    EXPECT_EQ(display.segmentColour(), QColor(Qt::red));
    // Sets the text, checks that it is kept whole even when it is longer than the cells, and
    // returns a picture. Each call sets its own text, so two calls can stand in one comparison in
    // whichever order the compiler evaluates them.
    const auto shown = [&](const char *text) {
        display.setText(QString::fromLatin1(text));
        EXPECT_EQ(display.text(), QString::fromLatin1(text));
        return Rendered(display);
    };

    // A display with nothing to show must have no pixel in the segment colour, so segments that
    // are off may not be drawn in it.
    EXPECT_EQ(PixelsOf(shown(""), Qt::red), 0);
    EXPECT_EQ(PixelsOf(shown("    "), Qt::red), 0);
    EXPECT_GT(PixelsOf(shown("-"), Qt::red), 0);

    const struct {
        const char *text;
        const char *sameAs;
    } same[] = {
        {"123456", "3456"},  // longer than the cells: the last ones
        {"12.5", " 12.5"},   // the point takes no cell of its own
        {"7", "   7"},
        {"ab7", "   7"},     // letters are blank cells
    };
    for (const auto &c : same) EXPECT_EQ(shown(c.text), shown(c.sameAs)) << c.text << " / " << c.sameAs;

    // Each pair differs in one feature: a point between digits, the minus sign, the middle segment
    // that an 8 has and a 0 lacks, and a point after the last digit.
    const struct {
        const char *text;
        const char *other;
    } differ[] = {{"12.5", "125"}, {"-1", "1"}, {"8", "0"}, {"1.", "1"}};
    for (const auto &c : differ) EXPECT_NE(shown(c.text), shown(c.other)) << c.text << " / " << c.other;
}

// The pixel at (8, 8) has to lie inside the lamp at the size Rendered uses when none is given; a
// changed default size or lamp position would move it off and fail the lit check.
TEST(Led, ShowsItsColourOnlyWhileLit)
{
    Led led;
    const QColor blue(0, 0, 255);
    led.setColour(blue);
    EXPECT_EQ(led.colour(), blue);
    EXPECT_FALSE(led.isLit());
    EXPECT_NE(Rendered(led).pixelColor(8, 8), blue);
    led.setLit(true);
    EXPECT_TRUE(led.isLit());
    EXPECT_EQ(Rendered(led).pixelColor(8, 8), blue);
    // Going back to unlit proves that the lamp follows the state in both directions and does not
    // just start dark.
    led.setLit(false);
    EXPECT_NE(Rendered(led).pixelColor(8, 8), blue);
}

// The pictures cover all four combinations of the two flags, and each compared pair differs in
// exactly one of them: still and running in the pump, running and flowing in the flow, flowing and
// flowOnly in the pump, flowOnly and still in the flow. A failure therefore names the flag that is
// not shown.
TEST(PumpPicture, ShowsPumpAndFlowApart)
{
    PumpPicture pump;
    const QImage still = Rendered(pump);
    pump.setRunning(true);
    EXPECT_TRUE(pump.isRunning());
    EXPECT_FALSE(pump.isFlowing());
    const QImage running = Rendered(pump);
    pump.setFlowing(true);
    EXPECT_TRUE(pump.isFlowing());
    const QImage flowing = Rendered(pump);
    pump.setRunning(false);
    EXPECT_FALSE(pump.isRunning());
    const QImage flowOnly = Rendered(pump);
    EXPECT_NE(still, running);
    EXPECT_NE(running, flowing);
    EXPECT_NE(flowOnly, flowing);
    EXPECT_NE(flowOnly, still);
}

TEST(GaugeScale, SectionsTakeTheirShareOfTheRangeInOrder)
{
    const QColor green(0, 128, 0);
    const QColor yellow(Qt::yellow);
    const QColor red(Qt::red);
    // A band runs from the end of the band before it to its own section's end, both as shares of
    // the range. In 10 to 110 an end of 80 gives (80 - 10) / 100 = 0.7. Ends are clamped to the
    // range, and a section that adds no width gives no band: -5 in 0 to 10 clamps to 0, and 3
    // after 6 lies behind 0.6, so the next band starts at 0.6. A NaN end is skipped. A range that
    // is empty, reversed or endless has no bands.
    const struct {
        const char *name;
        double minimum, maximum;
        QList<GaugeSection> sections;
        QList<GaugeBand> bands;
    } cases[] = {
        {"0 to 60", 0, 60, {{48, green}, {54, yellow}, {60, red}}, {{0, 0.8, green}, {0.8, 0.9, yellow}, {0.9, 1, red}}},
        {"10 to 110", 10, 110, {{80, green}, {90, yellow}, {110, red}}, {{0, 0.7, green}, {0.7, 0.8, yellow}, {0.8, 1, red}}},
        {"-100 to 100", -100, 100, {{-90, red}, {-80, yellow}, {80, green}, {90, yellow}, {100, red}},
         {{0, 0.05, red}, {0.05, 0.1, yellow}, {0.1, 0.9, green}, {0.9, 0.95, yellow}, {0.95, 1, red}}},
        {"past the ends", 0, 10, {{-5, green}, {5, yellow}, {50, red}}, {{0, 0.5, yellow}, {0.5, 1, red}}},
        {"one ending before the one before", 0, 10, {{6, green}, {3, yellow}, {10, red}}, {{0, 0.6, green}, {0.6, 1, red}}},
        {"NaN end", 0, 10, {{kNaN, green}, {10, red}}, {{0, 1, red}}},
        {"no width", 5, 5, {{5, red}}, {}},
        {"reversed", 10, 0, {{5, red}}, {}},
        {"endless", 0, kInfinity, {{5, red}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<GaugeBand> bands = GaugeBands(c.minimum, c.maximum, c.sections);
        // Stops this test on a wrong count, since the loop reads c.bands at the same index.
        ASSERT_EQ(bands.size(), c.bands.size());
        for (qsizetype i = 0; i < bands.size(); ++i) {
            // The shares come from divisions, so they are compared to within a few units in the
            // last place rather than exactly.
            EXPECT_DOUBLE_EQ(bands[i].from, c.bands[i].from) << "band " << i;
            EXPECT_DOUBLE_EQ(bands[i].to, c.bands[i].to) << "band " << i;
            EXPECT_EQ(bands[i].colour, c.bands[i].colour) << "band " << i;
        }
    }

    // A number that rounds to zero loses its minus sign: -0.001 at two decimals is "0.00", not
    // "-0.00", while -0.6 at none still rounds to "-1". Decimals below 0 count as 0, and large
    // numbers are written out rather than with an exponent.
    const struct {
        double value;
        int decimals;
        const char *text;
    } marks[] = {{12, 0, "12"}, {-0.001, 2, "0.00"}, {-0.0, 0, "0"}, {-0.4, 0, "0"}, {-0.6, 0, "-1"},
                 {0.145, 3, "0.145"}, {-100, 1, "-100.0"}, {2.4, -1, "2"}, {1234567.5, 1, "1234567.5"}};
    for (const auto &m : marks) EXPECT_EQ(ScaleMarkText(m.value, m.decimals), QString::fromLatin1(m.text)) << m.value;
}

TEST(LinearGauge, LabelsItsScaleAndKeepsItsIndicatorsUntilTheWindowSetsThem)
{
    LinearGauge gauge;
    // A scale has six labels, five equal steps apart with both ends included: -100 to 100 steps by
    // 200 / 5 = 40, and 0 to 0.145 by 0.029, which is why that one needs three decimals. A range
    // with no width has none.
    const struct {
        double minimum, maximum;
        int decimals;
        QStringList labels;
    } scales[] = {
        {0, 60, 0, {"0", "12", "24", "36", "48", "60"}},
        {-100, 100, 0, {"-100", "-60", "-20", "20", "60", "100"}},
        {0, 0.145, 3, {"0.000", "0.029", "0.058", "0.087", "0.116", "0.145"}},
        {0, 1, 1, {"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}},
        {60, 60, 0, {}},
    };
    for (const auto &s : scales) {
        gauge.setRange(s.minimum, s.maximum);
        gauge.setLabelDecimals(s.decimals);
        EXPECT_EQ(gauge.labelDecimals(), s.decimals);
        EXPECT_EQ(gauge.scaleLabels(), s.labels) << s.minimum << ".." << s.maximum;
    }

    gauge.setRange(0, 60);
    // The steps build on each other from indicators that start at 0, untouched by the ranges set
    // above. 30 lifts the highest, -5 lowers the lowest, 45 lifts the highest again, and NaN and
    // 20 move neither.
    const struct {
        double value;
        double highest, lowest;  // the indicators afterwards
    } steps[] = {{30, 30, 0}, {-5, 30, -5}, {45, 45, -5}, {kNaN, 45, -5}, {20, 45, -5}};
    for (const auto &s : steps) {
        gauge.setValue(s.value);
        EXPECT_EQ(gauge.maximumIndicator(), s.highest) << s.value;
        EXPECT_EQ(gauge.minimumIndicator(), s.lowest) << s.value;
    }
    // Both to the value, then the highest to the lower end: what a reset of the maximum does.
    gauge.setValue(30);
    // The steps left the indicators at -5 and 45, and a value of 30 lies between them, so both
    // have to be set by hand.
    gauge.setMinimumIndicator(gauge.value());
    gauge.setMaximumIndicator(gauge.value());
    // This puts the highest below both the lowest and the current value, and the gauge must accept
    // it as set. The next value, 10, then lies above a highest of 0 and below a lowest of 30, so
    // it moves both.
    gauge.setMaximumIndicator(gauge.minimum());
    EXPECT_EQ(gauge.minimumIndicator(), 30);
    EXPECT_EQ(gauge.maximumIndicator(), 0);
    gauge.setValue(10);
    EXPECT_EQ(gauge.maximumIndicator(), 10);
    EXPECT_EQ(gauge.minimumIndicator(), 10);
}

// Counts pixels of each section's exact colour and compares the counts, so the proportion is
// checked without knowing where the scale lies in the picture.
TEST(LinearGauge, DrawsItsSectionsInProportion)
{
    LinearGauge gauge;
    const QColor green(0, 128, 0);
    gauge.setSections({{48, green}, {54, Qt::yellow}, {60, Qt::red}});
    gauge.setRange(0, 60);
    const QImage image = Rendered(gauge, QSize(90, 300));
    const int greens = PixelsOf(image, green);
    const int yellows = PixelsOf(image, Qt::yellow);
    // Eight tenths against one.
    EXPECT_GT(yellows, 0);
    // 48 of 60 is green and 6 of 60 yellow, so 8 to 1. The tolerance leaves room for edges rounded
    // to whole pixels and for whatever is drawn over the sections. The cast keeps the quotient
    // from being cut to a whole number.
    EXPECT_NEAR(static_cast<double>(greens) / yellows, 8.0, 1.0);
    EXPECT_NEAR(PixelsOf(image, Qt::red), yellows, yellows / 4);
    gauge.setRange(60, 60);
    EXPECT_EQ(PixelsOf(Rendered(gauge, QSize(90, 300)), green), 0);

    // The pointer moves with the value; a disabled gauge draws it grey.
    gauge.setRange(0, 60);
    gauge.setValue(10);
    const QImage low = Rendered(gauge, QSize(90, 300));
    gauge.setValue(50);
    const QImage high = Rendered(gauge, QSize(90, 300));
    EXPECT_NE(low, high);
    // The value is still the 50 that `high` was drawn with, so only the disabled look can make the
    // difference.
    gauge.setEnabled(false);
    EXPECT_NE(Rendered(gauge, QSize(90, 300)), high);
}

TEST(SlidingScale, MarksItsSpanAroundTheValueAtARoundStep)
{
    // The scale covers half the span on either side of the value, ends included: 30 over 120 runs
    // from -30 to 90, with a mark every 5 and a number at each multiple of 25, so -25 to 75. With
    // 0.1 over 0.29 it runs from -0.045 to 0.245, which leaves 0.00 to 0.20. A span that is 0,
    // negative or endless, or a value of NaN, gives a step of 0 and no marks.
    const struct {
        double value, span;
        int decimals;
        double step;
        QStringList labels;
    } cases[] = {
        {30, 120, 0, 5, {"-25", "0", "25", "50", "75"}},
        {0, 200, 0, 5, {"-100", "-75", "-50", "-25", "0", "25", "50", "75", "100"}},
        {-10, 100, 1, 2, {"-60.0", "-50.0", "-40.0", "-30.0", "-20.0", "-10.0", "0.0", "10.0", "20.0", "30.0", "40.0"}},
        {0.1, 0.29, 2, 0.01, {"0.00", "0.05", "0.10", "0.15", "0.20"}},
        {30, 0, 0, 0, {}},
        {30, -120, 0, 0, {}},
        {kNaN, 120, 0, 0, {}},
        {30, kInfinity, 0, 0, {}},
    };
    SlidingScale scale;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " over " << c.span);
        scale.setValue(c.value);
        scale.setSpan(c.span);
        scale.setLabelDecimals(c.decimals);
        EXPECT_DOUBLE_EQ(scale.markStep(), c.step);
        QStringList labels;
        for (const ScaleMark &mark : scale.labelledMarks()) labels.append(mark.text);
        EXPECT_EQ(labels, c.labels);
    }
    // A span too narrow for the value's precision still ends, with no more
    // marks than a span holds.
    scale.setValue(1e15);
    scale.setSpan(1);
    EXPECT_LE(scale.labelledMarks().size(), 52);

    // The scale slides with the value; the pointer stays.
    scale.setSpan(120);
    scale.setValue(10);
    // Span and size stay the same for both pictures, so only the value's move from 10 to 20 can
    // change them.
    const QImage at10 = Rendered(scale, QSize(80, 200));
    scale.setValue(20);
    EXPECT_NE(Rendered(scale, QSize(80, 200)), at10);
    EXPECT_EQ(Rendered(scale, QSize(80, 200)).pixelColor(40, 100), QColor(Qt::red));
}

TEST(Tank, FillsToTheValuesShareOfItsRange)
{
    // The level is the value's share of the range, clamped to 0 and 1: 35 in 10 to 110 is 25 / 100
    // = 0.25, 75 in 0 to 60 is full and -5 empty. A range with no width, a reversed one and a NaN
    // value all count as empty.
    const struct {
        double minimum, maximum, value;
        double level;
    } cases[] = {
        {0, 60, 30, 0.5}, {0, 60, 0, 0},      {0, 60, 60, 1},        {0, 60, -5, 0},       {0, 60, 75, 1},
        {-100, 100, 0, 0.5}, {10, 110, 35, 0.25}, {5, 5, 5, 0},      {0, 60, kNaN, 0},     {10, 0, 5, 0},
    };
    Tank tank;
    for (const auto &c : cases) {
        tank.setRange(c.minimum, c.maximum);
        tank.setValue(c.value);
        EXPECT_DOUBLE_EQ(tank.fillLevel(), c.level) << c.value << " of " << c.minimum << ".." << c.maximum;
    }

    // The liquid's colour is taken from the middle of a full tank instead of being written down
    // here, so the test holds whatever colour the tank uses.
    const QColor liquid = [&] {
        tank.setRange(0, 100);
        tank.setValue(100);
        const QImage full = Rendered(tank, QSize(80, 160));
        return full.pixelColor(40, 80);
    }();
    // An empty tank without a single pixel of that colour shows that the counts below measure
    // liquid alone, not the frame or the background.
    tank.setValue(0);
    EXPECT_EQ(PixelsOf(Rendered(tank, QSize(80, 160)), liquid), 0);
    tank.setValue(100);
    const int full = PixelsOf(Rendered(tank, QSize(80, 160)), liquid);
    tank.setValue(50);
    const int half = PixelsOf(Rendered(tank, QSize(80, 160)), liquid);
    // The ratio cancels out the tank's actual size in pixels; the tolerance allows for the surface
    // and edges falling between whole pixels.
    EXPECT_NEAR(static_cast<double>(half) / full, 0.5, 0.05);
}

TEST(AnalogDisplay, ShowsTheTextWithItsUnitsInItsColours)
{
    AnalogDisplay display;
    display.setText(QStringLiteral("12.50"));
    display.setUnitsText(QStringLiteral(" Hz"));
    EXPECT_EQ(display.text(), QStringLiteral("12.50"));
    EXPECT_EQ(display.unitsText(), QStringLiteral(" Hz"));
    // The two texts are joined with nothing between them, so the space before the unit has to come
    // with the unit text.
    EXPECT_EQ(display.shownText(), QStringLiteral("12.50 Hz"));

    const QColor background(217, 234, 251);
    const QColor digits(0, 0, 128);
    display.setBackgroundColour(background);
    display.setDigitColour(digits);
    EXPECT_EQ(display.backgroundColour(), background);
    EXPECT_EQ(display.digitColour(), digits);
    const QSize size(120, 24);
    const QImage shown = Rendered(display, size);
    // The corner lies clear of the text, so it must show the plain background.
    EXPECT_EQ(shown.pixelColor(1, 1), background);
    display.setText(QString());
    display.setUnitsText(QString());
    const QImage blank = Rendered(display, size);
    // With both texts empty all 120 x 24 = 2880 pixels must be background, so the display draws no
    // frame or border of its own.
    EXPECT_EQ(PixelsOf(blank, background), size.width() * size.height());
    EXPECT_NE(shown, blank);

    display.setText(QStringLiteral("12.50"));
    display.setUnitsText(QStringLiteral(" Hz"));
    // The same texts are set again first, so the disabled state is the only thing that differs
    // from `shown`. Differing from `blank` as well means that the text is greyed and not left out.
    display.setEnabled(false);
    const QImage greyed = Rendered(display, size);
    EXPECT_NE(greyed, shown);
    EXPECT_NE(greyed, blank);
}

// Whether `box` lies whole inside the circle round `centre`.
bool InsideCircle(const QRectF &box, QPointF centre, double radius)
{
    // A circle is convex, so a box whose four corners are inside it lies inside as a whole.
    for (const QPointF corner : {box.topLeft(), box.topRight(), box.bottomLeft(), box.bottomRight()})
        if (std::hypot(corner.x() - centre.x(), corner.y() - centre.y()) > radius) return false;
    return true;
}

// Dark pixels in `box` of `image`: where a number was drawn.
int InkIn(const QImage &image, const QRectF &box)
{
    int ink = 0;
    // The box has fractional edges and is rounded outwards so that no touched pixel is missed,
    // then cut to the image, because QImage::pixel must not be asked for a position outside it.
    const QRect r = box.toAlignedRect().intersected(image.rect());
    // QRect's bottom() and right() are the last row and column inside it, hence <=. A fully
    // transparent pixel can have a grey value of 0 and would pass for ink, so its alpha is checked
    // first.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) ink += qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 110;
    return ink;
}

// At least `atLeast` labels, every one in order among `marks`, the two ends
// among them whenever any shows, each drawn inside `area`, none touching
// another or `keepClear`.
void ExpectNumbersLaidOut(const QList<GaugeTickLabel> &labels, qsizetype atLeast, const QStringList &marks,
                          const QImage &image, const QRectF &area, const QRectF &keepClear = {})
{
    // ASSERT_GE returns only from this function, not from the test that called it, so the caller
    // goes on with its next size. With atLeast at 0 an empty list is accepted by the line below.
    ASSERT_GE(labels.size(), atLeast);
    if (labels.isEmpty()) return;
    EXPECT_EQ(labels.first().text, marks.first());
    EXPECT_EQ(labels.last().text, marks.last());
    qsizetype next = 0;
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const GaugeTickLabel &label = labels[i];
        SCOPED_TRACE(label.text.toStdString());
        // The search goes on from the mark found last, so labels may skip marks but not go back.
        // With marks 0, 12, 24, 36, 48, 60 the labels 0, 36, 60 are found at 0, 3 and 5, while a
        // 36 after a 48 gives -1.
        next = marks.indexOf(label.text, next);
        EXPECT_GE(next, 0) << "not a number of the scale, or out of order";
        EXPECT_TRUE(area.contains(label.box));
        EXPECT_GT(InkIn(image, label.box), 0) << "not drawn";
        // A default QRectF has no size and is not valid, so a gauge that passes no box skips this
        // check.
        if (keepClear.isValid()) {
            EXPECT_FALSE(GaugeLabelsCollide(label.box, keepClear)) << "over the caption";
        }
        // Each label is held against all later ones, not just its neighbour, because on a round
        // dial numbers that are not next to each other can still meet.
        for (qsizetype j = i + 1; j < labels.size(); ++j)
            EXPECT_FALSE(GaugeLabelsCollide(label.box, labels[j].box)) << "over " << labels[j].text.toStdString();
    }
}

struct ScaleCase {
    double minimum, maximum;
    int decimals;
    const char *caption;
};

// The scales range from short whole numbers to wide ones: -32768 to 32767 steps by 65535 / 5 =
// 13107, so its numbers run from -32768.00 through -19661.00 to 32767.00, which is the hardest to
// fit. One caption is empty.
const ScaleCase kScaleCases[] = {
    {0, 60, 0, "Hz"},      {-100, 100, 0, "%"},  {0, 6000, 1, "m3/h"},
    {0, 0.145, 3, "PSI"},  {0, 145, 0, ""},      {-32768, 32767, 2, "kWh/m3"},
};

TEST(GaugeNumbers, TheRoundGaugeNumbersItsMajorTicksInsideTheDialClearOfTheCaption)
{
    AngularGauge gauge;
    for (const ScaleCase &c : kScaleCases) {
        gauge.setRange(c.minimum, c.maximum);
        gauge.setLabelDecimals(c.decimals);
        gauge.setCaption(QLatin1String(c.caption));
        // The expected numbers are worked out apart from the gauge: five steps, so six marks.
        const QStringList marks = EvenScaleMarks(c.minimum, c.maximum, 5, c.decimals);
        for (const int side : {90, 150, 170, 260}) {
            SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << side);
            // The picture has to be drawn before the labels are read, so that both belong to the
            // same size and the boxes can be looked up in the image.
            const QImage image = Rendered(gauge, QSize(side, side));
            const QList<GaugeTickLabel> labels = gauge.tickLabels();
            // The numbers stay inside the ticks of the dial.
            const double radius = (side - 4) / 2.0;
            // At side 150 the radius is 73 around (75, 75), so the corners of every number must
            // stay within 73 * 0.75 = 54.75 of the centre.
            const QPointF centre(side / 2.0, side / 2.0);
            for (const GaugeTickLabel &label : labels) EXPECT_TRUE(InsideCircle(label.box, centre, radius * 0.75));
            // The status window's and the monitor panel's gauges are large enough for all six;
            // a small one shows what fits, the ends while they do.
            ExpectNumbersLaidOut(labels, side >= 150 ? 6 : 0, marks, image, QRectF(0, 0, side, side),
                                 gauge.captionBox());
            // The numbers may shrink to fit but not outgrow the gauge's own font. QFontInfo
            // reports the font actually in use, with a pixel size even when the font was set in
            // points.
            EXPECT_LE(QFontInfo(gauge.tickLabelFont()).pixelSize(), QFontInfo(gauge.font()).pixelSize());
        }
    }
    // No numbers on a scale that cannot be drawn, nor on a dial with no room.
    gauge.setRange(5, 5);
    EXPECT_TRUE(gauge.tickLabels().isEmpty());
    gauge.setRange(0, 60);
    // The range is a good one again by now, so the missing room is the only reason left for having
    // no numbers.
    gauge.resize(12, 12);
    EXPECT_TRUE(gauge.tickLabels().isEmpty());
}

TEST(GaugeNumbers, TheUprightGaugesNumbersStayWholeAndApartAtAnySize)
{
    LinearGauge gauge;
    for (const ScaleCase &c : kScaleCases) {
        gauge.setRange(c.minimum, c.maximum);
        gauge.setLabelDecimals(c.decimals);
        gauge.setCaption(QLatin1String(c.caption));
        for (const QSize size : {QSize(90, 200), QSize(90, 120), QSize(70, 96), QSize(200, 400)}) {
            SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << size.width() << "x"
                                            << size.height());
            const QImage image = Rendered(gauge, size);
            // From a width of 90 on all six numbers are required, even at a height of 120. The 70
            // x 96 gauge may show fewer or none, but those it shows are held to the same rules.
            ExpectNumbersLaidOut(gauge.tickLabels(), size.width() >= 90 ? 6 : 0, gauge.scaleLabels(), image,
                                 QRectF(QPointF(), size));
        }
    }
}

// The checks are spelled out here instead of using ExpectNumbersLaidOut, which insists on the
// first and last mark. On this scale a mark near the edge of the span may go without its number,
// since a number cut off by the edge would not be whole.
TEST(GaugeNumbers, TheSlidingScalesNumbersInSightAreWholeAndApart)
{
    SlidingScale scale;
    const struct {
        double value, span;
        int decimals;
    } cases[] = {{30, 120, 0}, {0, 200, 0}, {-10, 100, 1}, {0.1, 0.29, 2}, {4523, 12000, 2}};
    for (const auto &c : cases) {
        scale.setValue(c.value);
        scale.setSpan(c.span);
        scale.setLabelDecimals(c.decimals);
        // The marks follow from value, span and decimals, not from the widget's size, so one list
        // serves all three sizes.
        QStringList marks;
        for (const ScaleMark &mark : scale.labelledMarks()) marks.append(mark.text);
        for (const QSize size : {QSize(80, 200), QSize(80, 100), QSize(120, 400)}) {
            SCOPED_TRACE(testing::Message() << c.value << " over " << c.span << " at " << size.height());
            const QImage image = Rendered(scale, size);
            const QList<GaugeTickLabel> labels = scale.tickLabels();
            ASSERT_FALSE(labels.isEmpty());
            qsizetype next = 0;
            for (qsizetype i = 0; i < labels.size(); ++i) {
                next = marks.indexOf(labels[i].text, next);
                EXPECT_GE(next, 0) << labels[i].text.toStdString();
                EXPECT_TRUE(QRectF(QPointF(), size).contains(labels[i].box)) << labels[i].text.toStdString();
                EXPECT_GT(InkIn(image, labels[i].box), 0) << labels[i].text.toStdString();
                // The numbers run along a single straight scale in order, so comparing neighbours
                // is enough.
                if (i > 0) {
                    EXPECT_FALSE(GaugeLabelsCollide(labels[i - 1].box, labels[i].box));
                }
            }
        }
    }
}

// ------------------------------------------------------ kept faces, partial redraws

namespace {

// The same gauge drawing its face straight onto itself at every paint: a
// face that covers nothing on its own is kept in no picture.
template <typename Gauge>
class DirectlyDrawn : public Gauge {
protected:
    // Nothing else is overridden, so a difference between this gauge and the plain one can only
    // come from keeping the face.
    QRegion faceOpaqueArea() const override { return {}; }
};

int DifferingPixels(const QImage &a, const QImage &b)
{
    // Pictures of different sizes have no pixels to pair up, so all of both count as different: 10
    // x 10 against 10 x 12 gives 220. The result is then above 0, and never passes for a match.
    if (a.size() != b.size()) return a.width() * a.height() + b.width() * b.height();
    // Both are brought to one format so that only the colours are compared, not how each picture
    // happens to store them.
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int differing = 0;
    for (int y = 0; y < left.height(); ++y)
        for (int x = 0; x < left.width(); ++x)
            if (left.pixel(x, y) != right.pixel(x, y)) ++differing;
    return differing;
}

// Takes the base class so that the three kinds of gauge get the same face. The indicator at 50
// starts apart from the value, so both are there to be drawn.
void ShowAMeter(ScaleGauge &gauge)
{
    gauge.setRange(0, 60);
    gauge.setSections({{20, Qt::green}, {45, Qt::yellow}, {60, Qt::red}});
    gauge.setCaption(QStringLiteral("Hz"));
    gauge.setLabelDecimals(1);
    gauge.setMaximumIndicator(50);
}

// Takes two gauges through the same changes, one with a kept face and one without, and compares
// them after each. Six face changes, five sizes and six values make 180 comparisons for each kind
// of gauge.
template <typename Gauge>
void ExpectTheKeptFaceDrawsAsTheDirectOne(const char *name)
{
    Gauge kept;
    DirectlyDrawn<Gauge> direct;
    ShowAMeter(kept);
    ShowAMeter(direct);
    // The changes add up: the caption "rpm" is drawn on the range and sections set before it. The
    // first changes nothing and checks the starting face. Each of the others must make the gauge
    // give up its kept picture, or the old face shows as differing pixels.
    const std::function<void(ScaleGauge &)> faceChanges[] = {
        [](ScaleGauge &) {},
        [](ScaleGauge &g) { g.setRange(-10, 130); },
        [](ScaleGauge &g) { g.setSections({{100, Qt::blue}}); },
        [](ScaleGauge &g) { g.setCaption(QStringLiteral("rpm")); },
        [](ScaleGauge &g) { g.setLabelDecimals(0); },
        [](ScaleGauge &g) {
            QFont larger = g.font();
            larger.setPixelSize(17);
            g.setFont(larger);
        },
    };
    // Odd sides put the centre between pixels, and the uneven proportions leave room beside the
    // dial or scale, where a kept picture set down slightly off would show.
    const QSize sizes[] = {{150, 150}, {97, 131}, {263, 187}, {90, 200}, {41, 300}};
    // 75 and -3 lie outside the first range of 0 to 60 but inside -10 to 130, so the same values
    // test both clamped and ordinary positions.
    const double values[] = {0, 23.7, 59.99, 75, -3, kNaN};
    int change = 0;
    for (const auto &faceChange : faceChanges) {
        faceChange(kept);
        faceChange(direct);
        for (const QSize &size : sizes) {
            for (double value : values) {
                kept.setValue(value);
                direct.setValue(value);
                // The first paint at a size makes the picture, the later ones put it down.
                const QImage expected = Rendered(direct, size);
                EXPECT_EQ(DifferingPixels(Rendered(kept, size), expected), 0)
                    << name << ", change " << change << ", " << size.width() << "x" << size.height() << ", value "
                    << value;
            }
        }
        ++change;
    }
}

// What the screen shows of a window: what its paints left in its backing store.
QImage OnScreen(QWidget &window)
{
    // Taken from the screen rather than by grab(), because a grab draws the window afresh and
    // would hide anything a partial redraw left behind.
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

} // namespace

TEST(GaugeFace, TheKeptPictureDrawsTheGaugePixelForPixelAsDrawingItDirectly)
{
    ExpectTheKeptFaceDrawsAsTheDirectOne<AngularGauge>("angular");
    ExpectTheKeptFaceDrawsAsTheDirectOne<LinearGauge>("linear");
    ExpectTheKeptFaceDrawsAsTheDirectOne<Tank>("tank");
}

// A move redraws only part of a gauge; what the screen then shows must be the
// gauge drawn whole, over a framed box behind it.
TEST(GaugeFace, AfterEachMoveTheScreenShowsTheGaugesAsDrawnWhole)
{
    // The window stands on the stack and owns everything made below: the box is its child, and
    // adding the gauges to the box's layout makes them children of the box. The plain pointers
    // stay valid until the test ends.
    QWidget window;
    auto *box = new QGroupBox(QStringLiteral("Meters"), &window);
    auto *outer = new QHBoxLayout(&window);
    outer->addWidget(box);
    auto *row = new QHBoxLayout(box);
    auto *angular = new AngularGauge;
    auto *linear = new LinearGauge;
    auto *tank = new Tank;
    ScaleGauge *const gauges[] = {angular, linear, tank};
    for (ScaleGauge *gauge : gauges) {
        ShowAMeter(*gauge);
        row->addWidget(gauge);
    }
    window.resize(520, 260);
    window.show();
    // Showing a window only asks for its first paint, so the test waits until screen and grab
    // agree. Without this starting point the first move would be a full paint, not a partial one.
    ASSERT_TRUE(pemtra::test::WaitFor([&] { return DifferingPixels(OnScreen(window), window.grab().toImage()) == 0; }))
        << "the window was never drawn";

    // The moves build on each other. For the angular gauge the indicator goes from 50 to 58, comes
    // down to 0.4 at the reset, rises to 80 past the range, stays there through NaN and -5, is put
    // to 31, and then rises to 200 on the wider scale. So value and indicator move apart, together
    // and out of the range, and each leaves an old position that has to be cleaned up.
    const std::function<void()> moves[] = {
        [&] { for (ScaleGauge *g : gauges) g->setValue(12.5); },
        [&] { for (ScaleGauge *g : gauges) g->setValue(58); },
        [&] { for (ScaleGauge *g : gauges) g->setValue(0.4); },
        [&] { for (ScaleGauge *g : gauges) g->resetMaximumIndicator(); },
        [&] { for (ScaleGauge *g : gauges) g->setValue(80); },
        [&] { for (ScaleGauge *g : gauges) g->setValue(kNaN); },
        [&] { for (ScaleGauge *g : gauges) g->setValue(-5); },
        [&] { for (ScaleGauge *g : gauges) g->setMaximumIndicator(31); },
        [&] {
            // Range and value change before any event is handled, so the redraw of the whole face
            // and that of the moved parts fall into one paint.
            for (ScaleGauge *g : gauges) g->setRange(0, 250);
            for (ScaleGauge *g : gauges) g->setValue(200);
        },
        [&] { window.resize(610, 330); },
        [&] { for (ScaleGauge *g : gauges) g->setValue(37); },
        [&] { angular->setEnabled(false); linear->setEnabled(false); },
        [&] { for (ScaleGauge *g : gauges) g->setValue(90); },
    };
    int move = 0;
    for (const auto &makeMove : moves) {
        makeMove();
        // Written from inside the wait so that a failure reports the count of the last try; -1
        // would mean that no comparison ran.
        int differing = -1;
        // A setter only schedules a repaint, which the event loop delivers later, so the
        // comparison is repeated until it matches or five seconds pass. As an EXPECT it lets the
        // later moves run too, and the move number in the message says which one went wrong.
        EXPECT_TRUE(pemtra::test::WaitFor([&] {
            differing = DifferingPixels(OnScreen(window), window.grab().toImage());
            return differing == 0;
        }, std::chrono::seconds(5)))
            << "move " << move << ": " << differing << " pixels differ";
        ++move;
    }
}
