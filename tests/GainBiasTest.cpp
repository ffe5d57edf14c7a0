// The gain and bias arithmetic: the ranges of the calculator's examples and
// edge cases, the burden conversion, the limits on leaving an edit, the
// presets and the transfer checks.

#include "param_edit/GainBias.h"
#include "param_edit/ParamEditState.h"

#include <gtest/gtest.h>

#include <string>

namespace pemtra::test {
namespace {

const char EqualLevels[] = "Minimum value has to be smaller than the maximum value entered!";
const char GainRefused[] = "Specified analog input range is not valid and exceeds allowed gain value (0.0 to "
                           "1000.0 %)!\r\rPlease adjust analog input range.";
const char BiasRefused[] = "Specified analog input range is not valid and exceeds allowed bias range (-100.0 to "
                           "100.0 %)!\r\rPlease adjust analog input range.";

// One row of the table. Either gain and bias are set and the refusal is null, or the refusal is
// set and both texts are null.
struct RangeCase {
    const char *name;
    int kind;
    double min;
    double max;
    const char *gain;     // nullptr when refused
    const char *bias;
    const char *refusal;  // nullptr when calculated
};

// The numbers follow the span. For 1 to 5 V the bias is -1/4, that is -25 %, and the gain is 10/4
// or 250 % less those 25, giving 225.0. For 8 to 0 V the bias is 100 % and the gain 10/-8, or
// -125.0. Gains such as 2000.0 are still calculated here; it is the transfer that refuses them.
const RangeCase RangeCases[] = {
    {"FullVoltage", 0, 0.0, 10.0, "100.0", "0.0", nullptr},
    {"TwoToTenVolt", 0, 2.0, 10.0, "100.0", "-25.0", nullptr},
    {"ZeroToFiveVolt", 0, 0.0, 5.0, "200.0", "0.0", nullptr},
    {"ZeroToTwoVolt", 0, 0.0, 2.0, "500.0", "0.0", nullptr},
    {"ZeroToHalfVolt", 0, 0.0, 0.5, "2000.0", "0.0", nullptr},
    {"BurdenOneToFiveVolt", 0, 1.0, 5.0, "225.0", "-25.0", nullptr},
    {"FourToTwentyMilliampere", 1, 4.0, 20.0, "100.0", "0.0", nullptr},
    {"ZeroToTwentyMilliampere", 2, 0.0, 20.0, "100.0", "0.0", nullptr},
    {"ZeroToTenMilliampere", 2, 0.0, 10.0, "200.0", "0.0", nullptr},
    {"PresetTenToZeroVolt", 0, 10.0, 0.0, "0.0", "100.0", nullptr},
    {"PresetTwentyToFourMilliampere", 1, 20.0, 4.0, "0.0", "100.0", nullptr},
    {"PresetTwentyToZeroMilliampere", 2, 20.0, 0.0, "0.0", "100.0", nullptr},
    {"EightToZeroVolt", 0, 8.0, 0.0, "-125.0", "100.0", nullptr},
    // Judged in volts: 16 mA is 7.5 V, below the top of the input.
    {"SixteenToFourMilliampere", 1, 16.0, 4.0, "-133.3", "100.0", nullptr},
    {"ReverseVoltageNotToZero", 0, 10.0, 2.0, nullptr, nullptr, "Maximum value has to \"0.0V\" for reverse operation!"},
    {"ReverseCurrentNotToFour", 1, 20.0, 6.0, nullptr, nullptr,
     "Maximum value has to \"4.0mA\" for reverse operation!"},
    {"ReverseCurrentNotToZero", 2, 20.0, 4.0, nullptr, nullptr,
     "Maximum value has to \"0.0mA\" for reverse operation!"},
    {"EqualLevels", 0, 5.0, 5.0, nullptr, nullptr, EqualLevels},
};

class GainBiasRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(GainBiasRanges, GiveGainAndBiasOrTheRefusal)
{
    const RangeCase &c = GetParam();
    // The calculation takes no arguments and reads these shared settings, so all three must be set
    // in each case or values from the previous one would leak in.
    GainBiasSettings.SignalKind = static_cast<int16_t>(c.kind);
    GainBiasSettings.MinLevel = c.min;
    GainBiasSettings.MaxLevel = c.max;

    const GainBiasCalculation result = CalculateGainBiasTexts();
    EXPECT_EQ(result.valid(), c.refusal == nullptr);
    EXPECT_EQ(result.Refusal.toStdString(), c.refusal ? c.refusal : "");
    // A refused range must leave both texts empty, so no stale or partial result can be shown
    // beside the refusal.
    EXPECT_EQ(result.GainText.toStdString(), c.gain ? c.gain : "");
    EXPECT_EQ(result.BiasText.toStdString(), c.bias ? c.bias : "");
}

// The row names become test names, so they have to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Examples, GainBiasRanges, ::testing::ValuesIn(RangeCases),
                         [](const ::testing::TestParamInfo<RangeCase> &info) { return std::string(info.param.name); });

TEST(GainBias, LeavingAnEditLimitsItsNumber)
{
    // The resistor is held between 200 and 1000, and values inside pass unchanged. The current is
    // capped at 20, and an empty edit reads as 0.
    EXPECT_EQ(LimitedBurdenResistor(QStringLiteral("150")), 200.0);
    EXPECT_EQ(LimitedBurdenResistor(QStringLiteral("2000")), 1000.0);
    EXPECT_EQ(LimitedBurdenResistor(QStringLiteral("250")), 250.0);
    EXPECT_EQ(LimitedBurdenCurrent(QStringLiteral("25")), 20.0);
    EXPECT_EQ(LimitedBurdenCurrent(QStringLiteral("")), 0.0);

    // The limits depend on the signal kind: 0 to 10 for kind 0, 4 to 20 for kind 1 and 0 to 20 for
    // kind 2. The same low entry is therefore raised to 4 in one kind and to 0 in the others.
    const struct {
        int kind;
        const char *typed;
        double limited;
    } levels[] = {{0, "12", 10.0}, {0, "-1", 0.0}, {1, "2", 4.0}, {1, "25", 20.0}, {2, "-3", 0.0}, {2, "12.5", 12.5}};
    for (const auto &level : levels) {
        GainBiasSettings.SignalKind = static_cast<int16_t>(level.kind);
        EXPECT_EQ(LimitedSignalLevel(QString::fromLatin1(level.typed)), level.limited)
            << "kind " << level.kind << " typed " << level.typed;
    }
    // Return stores the number as typed.
    EXPECT_EQ(TypedSignalLevel(QStringLiteral("-12")), -12.0);
    EXPECT_EQ(GainBiasText(0.96).toStdString(), "1.0");
    // -0.04 rounds to zero at one decimal and must not be written as "-0.0".
    EXPECT_EQ(GainBiasText(-0.04).toStdString(), "0.0");
}

TEST(GainBias, BurdenCurrentsBecomeTheVoltageRange)
{
    // 250 ohms turn 4 mA into 1.0 V and 20 mA into 5.0 V, the same range as the 1 to 5 V row of
    // the table, so gain and bias must agree with it.
    GainBiasSettings.BurdenResistor = 250.0;
    GainBiasSettings.BurdenMinCurrent = 4.0;
    GainBiasSettings.BurdenMaxCurrent = 20.0;
    EXPECT_TRUE(ConvertBurdenCurrentToLevels().isEmpty());
    EXPECT_EQ(GainBiasSettings.MinLevel, 1.0);
    EXPECT_EQ(GainBiasSettings.MaxLevel, 5.0);
    const GainBiasCalculation result = CalculateGainBiasTexts();
    EXPECT_EQ(result.GainText.toStdString(), "225.0");
    EXPECT_EQ(result.BiasText.toStdString(), "-25.0");

    // Through the one-decimal texts of the edits, and limited to the 10 V of the input.
    GainBiasSettings.BurdenResistor = 600.0;
    // 600 ohms times 1.6 mA is 0.96 V, which the one-decimal text makes 1.0. The upper current is
    // still 20 mA and gives 12 V, which is cut to 10.
    GainBiasSettings.BurdenMinCurrent = 1.6;
    EXPECT_TRUE(ConvertBurdenCurrentToLevels().isEmpty());
    EXPECT_EQ(GainBiasSettings.MinLevel, 1.0);
    EXPECT_EQ(GainBiasSettings.MaxLevel, 10.0);

    GainBiasSettings.BurdenMinCurrent = 20.0;
    // A marker value: with both currents at 20 the conversion is refused, and it must do so before
    // it writes a level.
    GainBiasSettings.MinLevel = 3.0;
    EXPECT_EQ(ConvertBurdenCurrentToLevels().toStdString(), EqualLevels);
    EXPECT_EQ(GainBiasSettings.MinLevel, 3.0);
}

TEST(GainBias, SignalKindsAndPresetsSetTheirRanges)
{
    const struct {
        int kind;
        const char *unit;
        double bottom;
        double top;
    } kinds[] = {{0, "Volt", 0.0, 10.0}, {1, "mA", 4.0, 20.0}, {2, "mA", 0.0, 20.0}};
    for (const auto &k : kinds) {
        // Choosing a kind also resets both levels to the ends of its range, so any level entered
        // earlier is lost.
        ApplySignalKind(k.kind);
        EXPECT_EQ(SignalRange(k.kind).Unit.toStdString(), k.unit);
        EXPECT_EQ(GainBiasSettings.SignalKind, k.kind);
        EXPECT_EQ(GainBiasSettings.MinLevel, k.bottom);
        EXPECT_EQ(GainBiasSettings.MaxLevel, k.top);
    }

    // List 0 holds the two voltage presets; list 1 keeps them at the same positions and adds the
    // two current ones. An index therefore means the same preset in both lists.
    EXPECT_EQ(GainBiasPresetItems(0), (QStringList{QStringLiteral("0 - 5V"), QStringLiteral("10 - 0V")}));
    EXPECT_EQ(GainBiasPresetItems(1), (QStringList{QStringLiteral("0 - 5V"), QStringLiteral("10 - 0V"),
                                                   QStringLiteral("20 - 4mA"), QStringLiteral("20 - 0mA")}));
    // The second list starts at index 2, its first current preset.
    EXPECT_EQ(StartPresetIndex(0), 0);
    EXPECT_EQ(StartPresetIndex(1), 2);

    const struct {
        double min;
        double max;
        int kind;
    } presets[] = {{0.0, 5.0, 0}, {10.0, 0.0, 0}, {20.0, 4.0, 1}, {20.0, 0.0, 2}};
    for (int i = 0; i < 4; ++i) {
        // Kind 1 is set before each preset, so the presets of kind 0 and 2 have to change the kind
        // themselves and cannot pass on what the previous round left.
        ApplySignalKind(1);
        ApplyGainBiasPreset(i);
        EXPECT_EQ(GainBiasSettings.PresetIndex, i);
        EXPECT_EQ(GainBiasSettings.MinLevel, presets[i].min) << i;
        EXPECT_EQ(GainBiasSettings.MaxLevel, presets[i].max) << i;
        EXPECT_EQ(GainBiasSettings.SignalKind, presets[i].kind) << i;
    }
}

TEST(GainBias, TransferChecksTheShownResultAndFillsTheTerminalsResult)
{
    // The values lie just outside the limits or well beyond them. A gain of 1000.1 fails while
    // 1000.0 is accepted further down, so the limits themselves are allowed.
    const struct {
        const char *gain;
        const char *bias;
        const char *refusal;
    } refused[] = {{"2000.0", "0.0", GainRefused},
                   {"-125.0", "100.0", GainRefused},
                   {"1000.1", "0.0", GainRefused},
                   {"100.0", "-100.1", BiasRefused},
                   {"100.0", "100.1", BiasRefused}};
    for (const auto &r : refused) {
        QString bias = QString::fromLatin1(r.bias);
        EXPECT_EQ(TransferGainBias(QString::fromLatin1(r.gain), bias).toStdString(), r.refusal) << r.gain;
    }
    // A refusal must not mark either terminal as transferred. The check needs both flags to be
    // clear when the test starts.
    EXPECT_FALSE(GainBiasResult.A1Transferred);
    EXPECT_FALSE(GainBiasResult.A2Transferred);

    // The terminal setting decides which result is filled: 0 fills A1 and 1 fills A2.
    GainBiasSettings.Terminal = 0;
    GainBiasSettings.SignalKind = 0;
    QString bias = QStringLiteral("-25.0");
    EXPECT_TRUE(TransferGainBias(QStringLiteral("1000.0"), bias).isEmpty());
    EXPECT_TRUE(GainBiasResult.A1Transferred);
    EXPECT_FALSE(GainBiasResult.A2Transferred);
    EXPECT_EQ(GainBiasResult.A1.GainText.toStdString(), "1000.0");
    EXPECT_EQ(GainBiasResult.A1.BiasText.toStdString(), "-25.0");

    GainBiasSettings.Terminal = 1;
    GainBiasSettings.SignalKind = 2;
    // The bias is passed as a variable because the transfer may rewrite it: "-0.0" comes back as
    // "0.0", and the result stores the corrected text too.
    bias = QStringLiteral("-0.0");
    EXPECT_TRUE(TransferGainBias(QStringLiteral("0.0"), bias).isEmpty());
    EXPECT_EQ(bias.toStdString(), "0.0");
    EXPECT_TRUE(GainBiasResult.A2Transferred);
    EXPECT_EQ(GainBiasResult.A2.SignalKind, 2);
    EXPECT_EQ(GainBiasResult.A2.GainText.toStdString(), "0.0");
    EXPECT_EQ(GainBiasResult.A2.BiasText.toStdString(), "0.0");
    // The transfer for the second terminal must leave the first one's earlier result as it was.
    EXPECT_EQ(GainBiasResult.A1.GainText.toStdString(), "1000.0");
}

} // namespace
} // namespace pemtra::test
