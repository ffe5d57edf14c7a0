#pragma once
// How a monitor slot's meters show a reading, without any window: the range
// with the slot's custom scaling, the coloured sections of the gauges, the LED
// bar, the strip charts' time spans and the colours of the LED display and the
// trace; and the meter settings kept under "MON\SETTINGS" with the corrections
// applied when they are read back.

#include "operation/MonitorState.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace pemtra {

// Colours as the program numbers them: 0x00BBGGRR, red in the low byte
// (platform::ColourFromNumber paints them).
using ColourValue = int32_t;
inline constexpr ColourValue ColourBlack = 0x000000;
inline constexpr ColourValue ColourGreen = 0x008000;  // red 0, green 128, blue 0
inline constexpr ColourValue ColourLime = 0x00FF00;
inline constexpr ColourValue ColourRed = 0x0000FF;
inline constexpr ColourValue ColourBlue = 0xFF0000;
inline constexpr ColourValue ColourYellow = 0x00FFFF;

// The segments of the LED display: 0 lime, 1 red, 2 blue, 3 yellow, any other lime.
ColourValue LedColourValue(int32_t ledColour);
// The strip chart's trace: 0 black, 1 red, 2 blue, 3 yellow, 4 lime, any other black.
ColourValue TraceColourValue(int32_t traceColour);

// --- Strip-chart time spans --------------------------------------------------

struct TimeSpanEntry {
    const char *Text;
    int32_t Seconds;
    float Days;  // the seconds times 0.000011574, a little less than a day per 86400
};
inline constexpr int TimeSpanCount = 27;
extern const std::array<TimeSpanEntry, TimeSpanCount> TimeSpanTable;

// The 27 texts, in table order, for the time-span lists.
std::vector<QString> TimeSpanTexts();
// An index within the table: below 0 as 0, above 26 as 26.
int TimeSpanIndex(int32_t index);
// "Time Span: " followed by the span's text.
QString TimeSpanTitle(int32_t index);

// --- A slot's meters ----------------------------------------------------------

struct MeterRange {
    double Minimum = 0;
    double Maximum = 0;
};

// A section of a gauge's scale from the end of the one before (the first:
// from the range's lower end) up to `End`.
struct MeterZone {
    double End = 0;
    ColourValue Colour = ColourBlack;
};

// Sections over a range from 0 or above: green to 80 % of its width, yellow to
// 90 %, red to the upper end. Below 0: red, yellow, green, yellow, red, ending
// at 90 % and 80 % of the lower end, 80 % and 90 % of the upper end, and the
// upper end.
std::vector<MeterZone> MeterColourZones(double minimum, double maximum);

// The LED bar's position in percent of the upper end; 0 when that is 0 or below.
double LedBarPercent(double value, double maximum);

// The ranges one reading gives a slot's meters.
struct SlotMeterRanges {
    MeterRange Angular;
    MeterRange Linear;
    MeterRange Chart;  // the strip chart's Y axis: the linear gauge's range
    double SlidingSpan = 0;
};

// The ranges of slot `slot` (1 to 4) for MonitorReading, given the lower ends
// the gauges have from the previous reading. With custom scaling on, the upper
// end is the signal's maximum and a gauge that reached below 0 is made
// symmetric; otherwise the reading's own range. MonitorReading's range then
// becomes the angular gauge's, which the tank and the zones follow.
SlotMeterRanges ApplySlotMeterRange(int slot, double angularLowerBefore, double linearLowerBefore);

// What UpdateMeterSlot puts on a slot's meters for MonitorReading.
struct MeterSlotView {
    // False for an empty text: the analog displays and the three gauges are
    // disabled and nothing else changes.
    bool HasValue = false;
    double Value = 0;
    int32_t Decimals = 0;
    QString UnitsText;  // " " and the slot's unit label
    SlotMeterRanges Ranges;
    std::vector<MeterZone> Zones;
    double LedBar = 0;
};
MeterSlotView BuildMeterSlotView(int slot, const QString &unitLabel, double angularLowerBefore,
                                 double linearLowerBefore);

// --- The meter settings in the registry --------------------------------------

inline constexpr const char *MonitorSettingsPath = "SOFTWARE\\Tolvane\\Pemtra\\MON\\SETTINGS";
inline constexpr const char *MonitorSettingsSubKey = "MENU";

// The kind, LED colour, trace colour and time span of slot `slot`, as a meter
// kind change stores them.
void StoreSlotMeterSettings(int slot);
// The PI chart's time span, entry 5.
void StorePiChartTimeSpan();

// Reads every slot's meter settings and the PI chart's time span into
// MeterSettings. A stored value out of range is corrected and the correction
// written back: a kind outside 0..5 becomes 0, a colour above 4 becomes 4, a
// time span above 26 becomes 26 and one below 0 its default.
void ReadMeterSettings();

// Reads the maxima of the six monitor signals kept by the scaling dialog; a
// stored text that is no number keeps the maximum as it is, and a number is
// taken as the dialog takes what is typed.
void ReadMonitorScaleMaxima();
// Stores the maximum of signal `signal` as the text typed in the dialog.
void StoreMonitorScaleMaximum(int signal, const QString &text);

} // namespace pemtra
