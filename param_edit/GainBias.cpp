/*
 * Turns an analog signal range into gain and bias percentages, working on the shared
 * GainBiasSettings. A signal kind, a preset or a burden conversion first sets the levels there;
 * CalculateGainBiasTexts then converts them to volts and gives either two texts or a refusal.
 * TransferGainBias takes the texts back, checks them and stores them in GainBiasResult for the
 * selected terminal. Refusals travel as strings, and an empty one means success. The signal kind
 * has to be set before a level is limited, because the limits are read from it.
 */
#include "param_edit/GainBias.h"

#include "drive_model/ValueConversions.h"

#include <cmath>

namespace pemtra {

namespace {

const char *const GainBiasEqualLevels = "Minimum value has to be smaller than the maximum value entered!";

struct GainBiasPreset {
    double Min;
    double Max;
    int Kind;
};
// In the order of the preset list: "0 - 5V", "10 - 0V", "20 - 4mA", "20 - 0mA".
constexpr GainBiasPreset GainBiasPresets[] = {{0.0, 5.0, 0}, {10.0, 0.0, 0}, {20.0, 4.0, 1}, {20.0, 0.0, 2}};

// A signal level of the kind in volts, as the drive's input sees it.
double GainBiasLevelInVolts(int kind, double level)
{
    // 4 to 20 mA spreads over 0 to 10 V, so 12 mA gives (12 - 4) / 16 * 10 = 5 V; under kind 2 the
    // same 12 mA gives 12 / 20 * 10 = 6 V.
    if (kind == 1) return (level - 4.0) / 16.0 * 10.0;
    if (kind == 2) return level / 20.0 * 10.0;
    return level;
}

} // namespace

SignalKindRange SignalRange(int kind)
{
    if (kind == 1) return {QStringLiteral("mA"), 4.0, 20.0};
    if (kind == 2) return {QStringLiteral("mA"), 0.0, 20.0};
    return {QStringLiteral("Volt"), 0.0, 10.0};
}

void ApplySignalKind(int kind)
{
    const SignalKindRange range = SignalRange(kind);
    GainBiasSettings.SignalKind = static_cast<int16_t>(kind);
    GainBiasSettings.MinLevel = range.Bottom;
    GainBiasSettings.MaxLevel = range.Top;
}

QStringList GainBiasPresetItems(int terminal)
{
    // A list position is used directly as an index into GainBiasPresets, so the shorter list must
    // remain the beginning of that table and the mA entries must stay last.
    QStringList items{QStringLiteral("0 - 5V"), QStringLiteral("10 - 0V")};
    if (terminal == 1) items << QStringLiteral("20 - 4mA") << QStringLiteral("20 - 0mA");
    return items;
}

int StartPresetIndex(int terminal) { return terminal == 1 ? 2 : 0; }

void ApplyGainBiasPreset(int index)
{
    GainBiasSettings.PresetIndex = static_cast<int16_t>(index);
    // An index outside the table, such as -1, is still recorded as PresetIndex but leaves the
    // levels and the kind as they were.
    if (index < 0 || index >= static_cast<int>(std::size(GainBiasPresets))) return;
    const GainBiasPreset &preset = GainBiasPresets[index];
    GainBiasSettings.MinLevel = preset.Min;
    GainBiasSettings.MaxLevel = preset.Max;
    GainBiasSettings.SignalKind = static_cast<int16_t>(preset.Kind);
}

QString GainBiasText(double value) { return FormatFixed(value, 1, 8); }

double LimitedSignalLevel(const QString &text)
{
    const SignalKindRange range = SignalRange(GainBiasSettings.SignalKind);
    return ClampToRange(ReadLeadingNumber(text), range.Bottom, range.Top);
}

double LimitedBurdenResistor(const QString &text) { return ClampToRange(ReadLeadingNumber(text), 200.0, 1000.0); }

double LimitedBurdenCurrent(const QString &text) { return ClampToRange(ReadLeadingNumber(text), 0.0, 20.0); }

double TypedSignalLevel(const QString &text) { return ReadLeadingNumber(text); }

QString ConvertBurdenCurrentToLevels()
{
    GainBiasSettingsRecord &s = GainBiasSettings;
    // Only equal currents are refused; a minimum above the maximum passes and gives a reverse
    // range. With 240 ohms, 4 mA gives 0.96 V, which its one-decimal text turns into 1.0, and 20
    // mA gives 4.8 V.
    if (s.BurdenMaxCurrent == s.BurdenMinCurrent) return QString::fromLatin1(GainBiasEqualLevels);
    // The voltages go through the level edits, whose leave handling limits them.
    s.MinLevel = LimitedSignalLevel(GainBiasText(s.BurdenMinCurrent * s.BurdenResistor / 1000.0));
    s.MaxLevel = LimitedSignalLevel(GainBiasText(s.BurdenMaxCurrent * s.BurdenResistor / 1000.0));
    return QString();
}

GainBiasCalculation CalculateGainBiasTexts()
{
    const int kind = GainBiasSettings.SignalKind;
    const double min = GainBiasSettings.MinLevel;
    const double max = GainBiasSettings.MaxLevel;
    const bool reverse = min > max;
    // A reverse range must end exactly at the bottom of its kind. The exact comparison works
    // because the bottoms, 0 and 4, have exact double values.
    if (reverse && max != SignalRange(kind).Bottom) {
        if (kind == 1) return {{}, {}, QStringLiteral("Maximum value has to \"4.0mA\" for reverse operation!")};
        if (kind == 2) return {{}, {}, QStringLiteral("Maximum value has to \"0.0mA\" for reverse operation!")};
        return {{}, {}, QStringLiteral("Maximum value has to \"0.0V\" for reverse operation!")};
    }
    // Equal levels would make the span 0 and the divisions below meaningless.
    if (min == max) return {{}, {}, QString::fromLatin1(GainBiasEqualLevels)};

    const double vmin = GainBiasLevelInVolts(kind, min);
    const double vmax = GainBiasLevelInVolts(kind, max);
    const double span = vmax - vmin;
    double gain = 0.0;
    double bias = 0.0;
    if (!reverse) {
        // Bias is the percentage at 0 V and gain the percentage at 10 V on the line through both
        // levels. For 1 to 5 V the span is 4, so bias is -(1 / 4) * 100 = -25 and gain is (10 - 1)
        // / 4 * 100 = 225.
        bias = -(vmin / span) * 100.0;
        gain = std::fabs((10.0 - vmin) / span) * 100.0;
    } else {
        // The range ends at 0 V here, so vmin / span is -1 and the voltage formula gives 100 as
        // well.
        bias = kind == 0 ? -(vmin / span) * 100.0 : 100.0;
        // Judged in volts: a current range from 16 mA down has its top below
        // the input's 10 V and needs a gain, not 0.
        gain = vmin >= 10.0 ? 0.0 : 10.0 / span * 100.0;
    }
    // FormatFixed never writes "-0.0", so a bias of 0 shows as "0.0".
    return {GainBiasText(gain), GainBiasText(bias), QString()};
}

QString TransferGainBias(const QString &gainText, QString &biasText)
{
    // Both numbers are checked before anything is stored, so a refusal leaves the earlier result
    // and its flag untouched.
    const double gain = ReadLeadingNumber(gainText);
    if (gain > 1000.0 || gain < 0.0)
        return QStringLiteral("Specified analog input range is not valid and exceeds allowed gain value (0.0 to "
                              "1000.0 %)!\r\rPlease adjust analog input range.");
    const double bias = ReadLeadingNumber(biasText);
    if (bias > 100.0 || bias < -100.0)
        return QStringLiteral("Specified analog input range is not valid and exceeds allowed bias range (-100.0 "
                              "to 100.0 %)!\r\rPlease adjust analog input range.");
    if (bias == 0.0) biasText = QStringLiteral("0.0");

    const bool a2 = GainBiasSettings.Terminal == 1;
    (a2 ? GainBiasResult.A2Transferred : GainBiasResult.A1Transferred) = true;
    GainBiasTerminalResult &result = a2 ? GainBiasResult.A2 : GainBiasResult.A1;
    result.SignalKind = GainBiasSettings.SignalKind;
    result.GainText = gainText.left(8);
    result.BiasText = biasText.left(8);
    return QString();
}

} // namespace pemtra
