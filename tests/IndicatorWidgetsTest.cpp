// The drawn indicators on the offscreen platform: every one draws at its
// edge states (no range, values outside it, NaN, no size) without faulting,
// keeps the state its window set, and shows that state where it can be told
// apart without comparing whole pictures.

#include "platform/windows/AngularGauge.h"
#include "platform/windows/Led.h"
#include "platform/windows/LedBar.h"
#include "platform/windows/PumpPicture.h"
#include "platform/windows/SevenSegmentDisplay.h"

#include <QImage>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

using namespace pemtra::platform;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

QImage Rendered(QWidget &widget, QSize size)
{
    widget.resize(size);
    QImage image(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image;
}

QImage Rendered(QWidget &widget) { return Rendered(widget, widget.sizeHint()); }

int PixelsOf(const QImage &image, const QColor &colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) ++count;
    return count;
}

} // namespace

TEST(IndicatorWidgets, DrawAtTheirEdgeStatesAtAnySizeWithASaneSizeHint)
{
    const struct {
        const char *name;
        std::function<std::unique_ptr<QWidget>()> make;
    } cases[] = {
        {"gauge, range of no width", [] {
             auto g = std::make_unique<AngularGauge>();
             g->setRange(5, 5);
             g->setSections({{1, Qt::green}, {5, Qt::red}});
             g->setValue(5);
             return g;
         }},
        {"gauge, reversed range, NaN", [] {
             auto g = std::make_unique<AngularGauge>();
             g->setRange(10, -10);
             g->setValue(kNaN);
             g->setMaximumIndicator(kNaN);
             return g;
         }},
        {"gauge, value and sections outside the range", [] {
             auto g = std::make_unique<AngularGauge>();
             g->setRange(0, 0.145);
             g->setSections({{-3, Qt::green}, {kNaN, Qt::yellow}, {1e9, Qt::red}});
             g->setValue(-1e12);
             g->setMaximumIndicator(1e12);
             g->setCaption(QStringLiteral("PSI"));
             return g;
         }},
        {"gauge, endless range", [] {
             auto g = std::make_unique<AngularGauge>();
             g->setRange(-kInfinity, kInfinity);
             g->setSections({{0, Qt::green}});
             g->setValue(kInfinity);
             return g;
         }},
        {"LED bar, maximum 0", [] {
             auto b = std::make_unique<LedBar>();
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> widget = c.make();
        const QSize hint = widget->sizeHint();
        EXPECT_TRUE(hint.isValid() && !hint.isEmpty());
        EXPECT_LE(hint.width(), 400);
        EXPECT_LE(hint.height(), 400);
        for (const QSize size : {hint, QSize(0, 0), QSize(3, 3), QSize(400, 20), QSize(20, 400)})
            Rendered(*widget, size);
    }
}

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
    ASSERT_EQ(gauge.sections().size(), 3);
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(gauge.sections()[i].end, sections[i].end);
        EXPECT_EQ(gauge.sections()[i].colour, sections[i].colour);
    }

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

    gauge.setValue(30);
    gauge.resetMaximumIndicator();
    EXPECT_EQ(gauge.maximumIndicator(), 30);
    gauge.setValue(40);
    EXPECT_EQ(gauge.maximumIndicator(), 40);
    // The demo's reset: value and indicator both to 0.
    gauge.setValue(0);
    gauge.setMaximumIndicator(0);
    EXPECT_EQ(gauge.value(), 0);
    EXPECT_EQ(gauge.maximumIndicator(), 0);
    // A new range keeps value and indicator.
    gauge.setValue(12);
    gauge.setRange(0, 0);
    EXPECT_EQ(gauge.value(), 12);
    EXPECT_EQ(gauge.maximumIndicator(), 12);
}

TEST(AngularGauge, DrawsItsSectionsOnlyWhileTheRangeHasAWidth)
{
    AngularGauge gauge;
    const QColor green(0, 128, 0);
    gauge.setSections({{80, green}, {90, Qt::yellow}, {100, Qt::red}});
    gauge.setRange(0, 100);
    const QImage shown = Rendered(gauge);
    EXPECT_GT(PixelsOf(shown, green), 0);
    EXPECT_GT(PixelsOf(shown, Qt::yellow), 0);
    gauge.setRange(100, 100);
    const QImage empty = Rendered(gauge);
    EXPECT_EQ(PixelsOf(empty, green), 0);
    EXPECT_EQ(PixelsOf(empty, Qt::yellow), 0);
}

TEST(LedBar, LightsTheValuesShareOfItsSegmentsInTheirSectionColours)
{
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
        EXPECT_EQ(bar.segmentCount(), c.segments);
        EXPECT_EQ(bar.maximum(), c.maximum);
        EXPECT_EQ(bar.value(), c.value);
        EXPECT_EQ(bar.litSegments(), c.lit);
    }

    const QColor lime(0, 255, 0);
    EXPECT_EQ(bar.segmentColour(1), lime);  // no sections
    bar.setSections({{4, Qt::red}, {15, Qt::yellow}, {20, lime}});
    for (const auto &[segment, colour] : {std::pair{1, QColor(Qt::red)}, {4, QColor(Qt::red)}, {5, QColor(Qt::yellow)},
                                          {15, QColor(Qt::yellow)}, {16, lime}, {20, lime}, {25, lime}})
        EXPECT_EQ(bar.segmentColour(segment), colour) << "segment " << segment;

    // Ten segments over a percent: half lights the first five.
    bar.setSegmentCount(10);
    bar.setMaximum(100);
    bar.setSections({{10, Qt::red}});
    bar.setValue(50);
    const QImage image = Rendered(bar, QSize(100, 12));
    EXPECT_EQ(image.pixelColor(45, 6), QColor(Qt::red));
    EXPECT_NE(image.pixelColor(55, 6), QColor(Qt::red));
}

TEST(SevenSegmentDisplay, ShowsTheLastCellsOfItsTextRightAligned)
{
    SevenSegmentDisplay display;
    display.setDigitCount(4);
    display.setSegmentColour(Qt::red);
    EXPECT_EQ(display.digitCount(), 4);
    EXPECT_EQ(display.segmentColour(), QColor(Qt::red));
    const auto shown = [&](const char *text) {
        display.setText(QString::fromLatin1(text));
        EXPECT_EQ(display.text(), QString::fromLatin1(text));
        return Rendered(display);
    };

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

    const struct {
        const char *text;
        const char *other;
    } differ[] = {{"12.5", "125"}, {"-1", "1"}, {"8", "0"}, {"1.", "1"}};
    for (const auto &c : differ) EXPECT_NE(shown(c.text), shown(c.other)) << c.text << " / " << c.other;
}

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
    led.setLit(false);
    EXPECT_NE(Rendered(led).pixelColor(8, 8), blue);
}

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
