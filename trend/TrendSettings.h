#pragma once
// The trend window's view settings as the registry keeps them below
// "SOFTWARE\Tolvane\Pemtra\OSC\SETTINGS2", the time-base spans, and the small
// rules of the view that are no number conversion: trace widths, the span
// labels and what the cursor read-out takes from a chart value.

#include "trend/TrendState.h"

#include <QString>
#include <array>
#include <optional>

namespace pemtra {

class TCustomRegistry;

extern const QString TrendSettingsPath;

// One item of the time-base list: its span as the stored fraction of a day,
// and the unit and factor N of the span labels.
struct TrendSpan {
    const char *Text;
    double Days;
    const char *Unit;
    int N;
};
constexpr int TrendSpanCount = 20;
extern const std::array<TrendSpan, TrendSpanCount> TrendSpanTable;
// The span of a time-base item; an item outside the table gives 0.000034722.
double TrendSpanDays(int item);
// The visible span: knob position / 100 of the item's span.
double TrendVisibleSpan(int item, int knob);
// Timebase_label: knob / 100 x N with two decimals and the item's unit
// (knob 50 on "30 s" reads "15.00 s"); MinTime_Label: N / 100 with two
// decimals ("0.30"). Empty for an item outside the table.
QString TrendSpanLabel(int item, int knob);
QString TrendMinTimeLabel(int item);

// The width in pixels of width item 0..3 ("1X".."4X").
int TrendTraceWidth(int item);

// The six default trace colours (red, blue, black, green, purple, aqua).
extern const TrendChannels<int32_t> TrendDefaultColours;

struct TrendSettingsRecord {
    bool Legend = false;
    bool AmPm = true;
    int32_t Grid = 0;      // GridSelect item 0..5
    int32_t YScale = 0;    // YAXISRANGING item 0..1
    int32_t TimeBase = 1;  // TimeBase item 0..19
    int32_t Knob = 50;     // PKNOB 1..100
    bool AutoY = true;
    bool MaxY = true;
    bool MinY = true;
    bool RealValues = false;
    TrendChannels<int32_t> Colour = TrendDefaultColours;
    TrendChannels<int32_t> Width{};  // W1..W6 item 0..3, 1 ("2X") at first
    TrendChannels<QString> ScaleMinimum;
    TrendChannels<QString> ScaleMaximum;
    TrendChannels<bool> ScaleActive{};
    TrendChannels<QString> Unit;

    TrendSettingsRecord();
};

// Reads every setting with its default and repairs a value out of range:
// YSCALE, TIMEBASE and TIMEBASE_KNB are written back at once (a bad knob also
// puts the time base on "20 s" without rewriting TIMEBASE); Grid and the
// widths are repaired only in what is returned, so the next close stores them.
TrendSettingsRecord ReadTrendSettings(TCustomRegistry &reg);
// Everything but the colours, which are written only when one is picked.
void WriteTrendSettings(TCustomRegistry &reg, const TrendSettingsRecord &settings);
void WriteTrendColour(TCustomRegistry &reg, int channel, int32_t colour);

// What the cursor read-out shows for chart value `x` of a channel with the
// plot range `minimum`..`maximum`: `x` itself when the chart shows real
// values, otherwise the percent taken back to the range.
double TrendCursorRealValue(double x, bool realValues, double minimum, double maximum);

// A custom scale limit typed into the hidden scaling panel: nothing when a
// minimum would lie above the maximum (or a maximum below the minimum);
// otherwise the value limited to -2000..2000.
std::optional<double> AcceptTrendScaleLimit(const QString &text, double other, bool isMinimum);

} // namespace pemtra
