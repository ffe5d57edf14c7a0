/*
 * Loads and stores the trend window's view settings through a registry object, and does the small
 * calculations on time spans, cursor values and scale limits. ReadTrendSettings fills a record
 * from stored values or defaults and forces the numeric choices into range. WriteTrendSettings
 * puts that record back under the same keys, except for the colours, which WriteTrendColour stores
 * one at a time. Reading and writing build the per-channel names with the same helpers, so a
 * renamed entry changes on both sides. Channel arrays are used from index 1.
 */
#include "trend/TrendSettings.h"

#include "drive_model/ValueConversions.h"
#include "platform/Reg.h"

namespace pemtra {

const QString TrendSettingsPath = QStringLiteral("SOFTWARE\\Tolvane\\Pemtra\\OSC\\SETTINGS2");

// The fractions are the stored constants, not the exact parts of a day.
const std::array<TrendSpan, TrendSpanCount> TrendSpanTable = {{
    {"10 s", 0.00011574, " s", 10},     {"20 s", 0.00023148, " s", 20},     {"30 s", 0.00034722, " s", 30},
    {"1 min", 0.00069444, " min", 1},   {"2 min", 0.00138888, " min", 2},   {"3 min", 0.00208332, " min", 3},
    {"4 min", 0.00277776, " min", 4},   {"5 min", 0.0034722, " min", 5},    {"10 min", 0.0069444, " min", 10},
    {"20 min", 0.0138888, " min", 20},  {"30 min", 0.0208332, " min", 30},  {"40 min", 0.0277776, " min", 40},
    {"50 min", 0.034722, " min", 50},   {"1 hr", 0.0416664, " hr", 1},      {"2 hrs", 0.0833328, " hr", 2},
    {"3 hrs", 0.1249992, " hr", 3},     {"4 hrs", 0.1666656, " hr", 4},     {"5 hrs", 0.208332, " hr", 5},
    {"10 hrs", 0.416664, " hr", 10},    {"24 hrs", 0.9999936, " hr", 24},
}};

// Slot 0 is a filler, as channels count from 1. Red sits in the lowest byte and blue in the third:
// 255 is red, 16711680 = 255 x 65536 is blue.
const TrendChannels<int32_t> TrendDefaultColours = {0, 255, 16711680, 0, 32768, 8388736, 16776960};

namespace {

// About 3 seconds (0.000034722 x 86400), shorter than every span in the table.
constexpr double TrendOutsideSpan = 0.000034722;
const QString OscKey = QStringLiteral("OSC");
const QString TrendSettingsName = QStringLiteral("trend settings");
const QString ColoursKey = QStringLiteral("COLORS");
const QString ScaleKey = QStringLiteral("SCALE");

bool TrendSpanItem(int item) { return item >= 0 && item < TrendSpanCount; }

QString SignalKey(int k) { return QStringLiteral("SIGNAL%1").arg(k); }
QString WidthName(int k) { return QStringLiteral("CHANNELLW%1").arg(k); }
QString MinimumName(int k) { return QStringLiteral("OSCALE%1MIN").arg(k); }
QString MaximumName(int k) { return QStringLiteral("OSCALE%1MAX").arg(k); }
QString ActiveName(int k) { return QStringLiteral("OSCALE_ACTIVE%1").arg(k); }
QString UnitName(int k) { return QStringLiteral("OSCALE_UNIT%1").arg(k); }
QString ColourName(int k) { return QStringLiteral("COLORSIG%1").arg(k); }

} // namespace

TrendSettingsRecord::TrendSettingsRecord()
{
    // The member declarations alone would leave the widths at 0 and the scale texts empty. The
    // values set here match the fallbacks ReadTrendSettings uses for missing entries, so keep the
    // two in step.
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        Width[i] = 1;
        ScaleMinimum[i] = QStringLiteral("0.00");
        ScaleMaximum[i] = QStringLiteral("100.00");
    }
}

double TrendSpanDays(int item)
{
    return TrendSpanItem(item) ? TrendSpanTable[static_cast<size_t>(item)].Days : TrendOutsideSpan;
}

// Dividing by 100.0 keeps the fraction; integer division would give 0 for every knob position
// below 100. Knob 50 on item 1 ("20 s") gives 0.5 x 0.00023148 = 0.00011574 of a day, about 10
// seconds.
double TrendVisibleSpan(int item, int knob) { return knob / 100.0 * TrendSpanDays(item); }

QString TrendSpanLabel(int item, int knob)
{
    if (!TrendSpanItem(item)) return QString();
    const TrendSpan &span = TrendSpanTable[static_cast<size_t>(item)];
    return FormatFixed(knob / 100.0 * span.N, 2) + QLatin1String(span.Unit);
}

QString TrendMinTimeLabel(int item)
{
    if (!TrendSpanItem(item)) return QString();
    // The number TrendSpanLabel would show at knob 1, the lowest position, without the unit: "24
    // hrs" gives "0.24".
    return FormatFixed(TrendSpanTable[static_cast<size_t>(item)].N / 100.0, 2);
}

int TrendTraceWidth(int item) { return 2 * (item + 1); }

TrendSettingsRecord ReadTrendSettings(TCustomRegistry &reg)
{
    // The values repaired while reading are stored together.
    SettingsBatch batch(TrendSettingsName);
    TrendSettingsRecord s;
    s.Legend = reg.ReadBool(OscKey, QStringLiteral("LEGEND"), false);
    s.AmPm = reg.ReadBool(OscKey, QStringLiteral("AMPM"), true);
    s.Grid = reg.ReadInteger(OscKey, QStringLiteral("Grid"), 0);
    if (s.Grid < 0 || s.Grid > 5) s.Grid = 0;
    for (int k = 1; k <= TrendChannelCount; ++k)
        s.Colour[static_cast<size_t>(k)] =
            reg.ReadInteger(ColoursKey, ColourName(k), TrendDefaultColours[static_cast<size_t>(k)]);
    s.YScale = reg.ReadInteger(OscKey, QStringLiteral("YSCALE"), 0);
    if (s.YScale < 0 || s.YScale > 1) {
        s.YScale = 0;
        reg.WriteInteger(OscKey, QStringLiteral("YSCALE"), 0);
    }
    s.TimeBase = reg.ReadInteger(OscKey, QStringLiteral("TIMEBASE"), 1);
    if (!TrendSpanItem(s.TimeBase)) {
        s.TimeBase = 1;
        reg.WriteInteger(OscKey, QStringLiteral("TIMEBASE"), 1);
    }
    s.Knob = reg.ReadInteger(OscKey, QStringLiteral("TIMEBASE_KNB"), 50);
    // This check must follow the TIMEBASE one, because a bad knob overrides even a valid time
    // base: stored values 7 and 0 come back as item 1 and knob 50, while TIMEBASE still holds 7.
    if (s.Knob < 1 || s.Knob > 100) {
        s.Knob = 50;
        s.TimeBase = 1;
        reg.WriteInteger(OscKey, QStringLiteral("TIMEBASE_KNB"), 50);
    }
    s.AutoY = reg.ReadBool(OscKey, QStringLiteral("AUTOY"), true);
    s.MaxY = reg.ReadBool(OscKey, QStringLiteral("MAXY"), true);
    s.MinY = reg.ReadBool(OscKey, QStringLiteral("MINY"), true);
    s.RealValues = reg.ReadBool(OscKey, QStringLiteral("REALVAL"), false);
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        s.Width[i] = reg.ReadInteger(SignalKey(k), WidthName(k), 1);
        // A missing width reads as 1 ("2X"), but a stored one out of range, such as 4, becomes 0
        // ("1X").
        if (s.Width[i] < 0 || s.Width[i] > 3) s.Width[i] = 0;
    }
    for (int k = 1; k <= TrendChannelCount; ++k)
        s.ScaleMinimum[static_cast<size_t>(k)] = reg.ReadString(ScaleKey, MinimumName(k), QStringLiteral("0.00"));
    for (int k = 1; k <= TrendChannelCount; ++k)
        s.ScaleMaximum[static_cast<size_t>(k)] = reg.ReadString(ScaleKey, MaximumName(k), QStringLiteral("100.00"));
    for (int k = 1; k <= TrendChannelCount; ++k)
        s.ScaleActive[static_cast<size_t>(k)] = reg.ReadBool(ScaleKey, ActiveName(k), false);
    for (int k = 1; k <= TrendChannelCount; ++k)
        s.Unit[static_cast<size_t>(k)] = reg.ReadString(ScaleKey, UnitName(k), QString());
    return s;
}

void WriteTrendSettings(TCustomRegistry &reg, const TrendSettingsRecord &s)
{
    // The batch object lives until the function returns, so every write below falls within it.
    // Values are stored as they come; range checks happen in ReadTrendSettings.
    SettingsBatch batch(TrendSettingsName);
    reg.WriteBool(OscKey, QStringLiteral("LEGEND"), s.Legend);
    reg.WriteBool(OscKey, QStringLiteral("AMPM"), s.AmPm);
    reg.WriteInteger(OscKey, QStringLiteral("Grid"), s.Grid);
    reg.WriteInteger(OscKey, QStringLiteral("YSCALE"), s.YScale);
    reg.WriteInteger(OscKey, QStringLiteral("TIMEBASE"), s.TimeBase);
    reg.WriteInteger(OscKey, QStringLiteral("TIMEBASE_KNB"), s.Knob);
    reg.WriteBool(OscKey, QStringLiteral("AUTOY"), s.AutoY);
    reg.WriteBool(OscKey, QStringLiteral("MAXY"), s.MaxY);
    reg.WriteBool(OscKey, QStringLiteral("MINY"), s.MinY);
    reg.WriteBool(OscKey, QStringLiteral("REALVAL"), s.RealValues);
    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto i = static_cast<size_t>(k);
        reg.WriteInteger(SignalKey(k), WidthName(k), s.Width[i]);
        reg.WriteString(ScaleKey, MinimumName(k), s.ScaleMinimum[i]);
        reg.WriteString(ScaleKey, MaximumName(k), s.ScaleMaximum[i]);
        reg.WriteBool(ScaleKey, ActiveName(k), s.ScaleActive[i]);
        reg.WriteString(ScaleKey, UnitName(k), s.Unit[i]);
    }
}

void WriteTrendColour(TCustomRegistry &reg, int channel, int32_t colour)
{
    reg.WriteString(ColoursKey, ColourName(channel), QString::number(colour));
}

double TrendCursorRealValue(double x, bool realValues, double minimum, double maximum)
{
    if (realValues) return x;
    // A range symmetric about zero is measured from zero to its maximum: with -50 to 50, 40
    // percent is 40 x 50 / 100 = 20. The formula below would take the full width of 100 and give
    // 40.
    if (minimum == -maximum) return maximum != 0 ? x * maximum / 100 : 0;
    // With 0 to 460, 50 percent is 4.6 x 50 = 230. Equal limits have no width and give 0.
    return maximum != minimum ? (maximum - minimum) / 100 * x : 0;
}

std::optional<double> AcceptTrendScaleLimit(const QString &text, double other, bool isMinimum)
{
    const double value = ReadLeadingNumber(text);
    // The typed value is compared before it is clamped, and equal limits are accepted. Against a
    // minimum of 100, a maximum of 2500 passes and is returned as 2000, while 50 is refused.
    if (isMinimum ? value > other : value < other) return std::nullopt;
    return ClampToRange(value, -2000, 2000);
}

} // namespace pemtra
