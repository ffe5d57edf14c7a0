#pragma once
// Every conversion of a parameter value: to and from its register value, to
// text with the decimals its scale gives, from text typed into an edit,
// clamped to a range, and the code of an option text.
//
// Several windows read P1-03 (the feedback scaling) in their own way and
// write decimals by their own rule; each way stands here under its own name so
// that two windows never share a rule by accident, and no window converts on
// its own.

#include "drive_model/DriveTables.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace pemtra {

// --- Register values ------------------------------------------------------

// The register value of `value` for `def`'s type and scale: numeric values
// (type 0) times the scale, rounded, below 0 as 65536 minus the rounded
// magnitude; list codes (types 1 and 2) rounded as they are scaled; 0 for any
// other type.
uint16_t EncodeRawValue(const ParameterDef &def, float value);

// The numeric value of a register value (type 0 and 2 conversion, no checks):
// raw / scale, and -(65536 - raw) / scale for a word of 0x8000 or more when
// `def.Minimum` is below 0. `def.Scale` must not be 0.
float DecodeRawValue(const ParameterDef &def, uint16_t raw);

// --- Text of a value --------------------------------------------------------

// `value` with `decimals` digits after a "." (half to even, never "-0"), cut
// to `maxLength` characters.
QString FormatFixed(double value, int decimals, int maxLength = 10);

// Transfers and messages: 4, 3, 2 or 1 decimals for a scale of 10000, 1000,
// 100 or 10, none for any other scale; at most 10 characters.
QString FormatValueByScale(float value, float scale);

// The overview: 4, 3, 2, 1 and 0 decimals for the scales 10000, 1000, 100, 10
// and 1, two for any other scale; at most 10 characters.
QString FormatScaledValue(double scale, double value);

// The editors, loading a value: up to 1 none, up to 10 one, below 1000 two,
// exactly 1000 three, above 1000 four.
int EditorLoadDecimals(double scale);
// The editors' range check: 4, 3, 2, 1 for 10000, 1000, 100, 10; two above
// 100 and below 1000; none for any other scale.
int EditorRangeDecimals(double scale);

// --- The feedback scaling P1-03 ---------------------------------------------
//
// A P1-03 value v holds d = v div 10000 decimals and the raw part
// m = v mod 10000, which is divided by 10, 100 or 1000 for d = 1, 2 or 3.
// 10000, 20000 and 30000 carry a raw part of 10000 (1000.0, 100.00, 10.000),
// not 0: a maximum of 0 would lower every set-point to nothing.

struct FeedbackMaximum {
    int decimals = 0;
    double maximum = 0;
};

// The table-wide dependency rule: no limit on the raw part.
FeedbackMaximum DecodeFeedbackMaximumTableWide(int32_t value);
// The editors' maximum-feedback label and set-point range: the raw part is
// lowered to 6000 first.
FeedbackMaximum DecodeEditorFeedbackMaximum(int32_t value);
// The number of the editors' label: the maximum with its decimals.
QString FeedbackMaximumText(const FeedbackMaximum &decoded);

// The setup wizards' feedback maximum when P1-03 is loaded: no limit on the
// raw part, d of 4 and more leaves it undivided, and a value above 60000 gives
// a maximum of 6000.
FeedbackMaximum DecodeWizardLoadFeedbackMaximum(int32_t value);
// The setup wizards' feedback maximum when the P1-03 edit is left: the raw
// part divided d times by 10 (10000, 20000, 30000 give 1000, 100, 10), then a
// maximum above 6000 (rounded) lowered to 6000.
FeedbackMaximum DecodeWizardExitFeedbackMaximum(int32_t value);

// The keypad's set-point full scale and decimals (register 1538): no limit
// on the raw part; a full scale of 0 takes the keypad's own 145.0, since its
// knobs divide by it.
FeedbackMaximum DecodeKeypadSetpointScaling(int32_t value);
// The status window's gauge full scale F (register 1538): no limit on the raw
// part; F may be 0, and the gauges then keep their range.
FeedbackMaximum DecodeStatusGaugeScaling(int32_t value);

// The monitor panel's feedback full scale (register 1538) at Start: no limit
// on the raw part; a full scale of 0 takes 6000.0, the value a failed read
// leaves, since a meter cannot show a range of 0 to 0.
float DecodeMonitorFeedbackFullScale(uint16_t value);

// --- The monitor panel's numbers ---------------------------------------------

// A full scale the drive reports in tenths (maximum frequency 771, maximum
// voltage 772); 0 takes `whenZero`, the value a failed read leaves (60.0 and
// 460.0), since signals are divided by the frequency and a meter cannot show
// a range of 0 to 0.
float MonitorTenthsFullScale(uint16_t value, float whenZero);
// The decimals of a monitor value by its row's scale, or by the panel's
// divisor for display types 9 and 10: the keypad's thresholds (above 1000
// four, above 100 three, above 10 two, above 1 one, otherwise none).
int MonitorPanelDecimals(double scale);
// The PI tuner's knob labels of a knob position (the raw register value):
// gain / 100 with 2 decimals, integral time / 10 with 1, derivative time / 100 with 2.
QString PiGainKnobText(int position);
QString PiIntegralKnobText(int position);
QString PiDerivativeKnobText(int position);

// --- The keypad's numbers -----------------------------------------------------

// The set-point register value (640) of `value` with the set-point's
// decimals: rounded, times 10, 100 or 1000 for 1, 2 or 3 decimals, unscaled
// for any other count; below 0 as 16-bit two's complement.
uint16_t KeypadSetpointRaw(double value, int decimals);
// The set-point box's text of register value `raw`: raw / 10, 100 or 1000
// with 1 to 3 decimals, the value as it is for 0 decimals, the value with one
// decimal for 4 decimals and more.
QString KeypadSetpointText(uint16_t raw, int decimals);
// The decimals the set-point box is written with: 0 to 3 as they are, 0 for any other count.
int KeypadSetpointBoxDecimals(int decimals);
// The hand-reference register value (293, 0.01 Hz) of `hertz`.
uint16_t KeypadHandReferenceRaw(double hertz);
// The decimals of a keypad monitor value by its row's scale: above 1000 four,
// above 100 three, above 10 two, above 1 one, otherwise none.
int KeypadMonitorDecimals(double scale);

// --- The status window's words -----------------------------------------------

// The status window's value texts by code: 1, 2 and 3 give value / 10, / 100
// and / 1000 with as many decimals, 10 gives value / 10 with 2 decimals, any
// other code the value as it is.
QString FormatStatusValue(int code, int32_t value);

// The drive's rated current (register 1488) in amperes: the drive reports it
// in hundredths for capacity codes below 7 and from 32 to 39, in tenths for
// every other code.
double DriveRatedCurrentAmps(int32_t capacityCode, uint16_t raw);

// A fault-trace output current (8192 is the rated current) in tenths of an
// ampere, rounded half to even; one that does not fit a word gives 65535.
uint16_t FaultTraceCurrentTenths(uint16_t raw, double ratedAmps);

// The overview's "Value" of P1-03: the decoded number, lowered to 6000 when it
// is above, with d decimals.
QString FormatDecimalCodedValue(double value);

// --- Reading what the user typed --------------------------------------------

// The number at the start of `text` (blanks, a sign, digits, one "."); 0 when
// there is none.
double ReadLeadingNumber(const QString &text);
// The whole-number part of an edit's text, as the dependency rules take it:
// the first 10 characters, an optional sign and the digits up to the first
// other character.
int32_t WholeNumberPart(const QString &text);

// Above `maximum`: the maximum; at or above `minimum`: the value; below: the minimum.
double ClampToRange(double value, double minimum, double maximum);

// The number of networked drives the parameter report draws, from P9-25:
// the value rounded half to even; above 7 or below 0 it counts as 8.
int32_t ReportNetworkDriveCount(double value);

// --- The keypad's references -------------------------------------------------

// The number in one of the keypad's reference boxes: the whole text, blanks
// around it aside, must be one decimal number (an optional sign, digits and at
// most one "."; "", ".", "1.2.3" are none), since the box's value goes to the drive.
std::optional<double> KeypadReferenceNumber(const QString &text);

// A knob of the keypad (0..100) as a reference: position / 100 times the
// reference's maximum.
double KeypadKnobValue(int position, double maximum);
// The knob position of a reference value: value / maximum times 100, rounded
// half to even, within 0..100 (0 for a maximum of 0 or less).
int KeypadKnobPosition(double value, double maximum);
// The set-point box's text of a knob position: SetpointDecimals decimals for
// 0 to 3, none for any other count.
QString KeypadKnobSetpointText(int position, double setpointMax, int32_t setpointDecimals);

// --- The pump simulator's edits -------------------------------------------

// The set-point or feedback typed into the simulator: the whole text one
// decimal number, limited to `minimum`..`maximum`; text that is no number
// counts as 0 and is limited too.
double SimulatorEditValue(const QString &text, double minimum, double maximum);

// --- The monitor panel's signal scaling -----------------------------------

// The maximum of a monitor signal's meter: above 2000 it is 2000, at or below
// 0 it is 1, so a meter never has a range of no width.
double ClampMonitorScaleMaximum(double value);
// The maximum typed into the scaling dialog: the whole text one decimal
// number, clamped as above; text that is no number gives 1.
double MonitorScaleMaximumFromText(const QString &text);
// Return in the scaling dialog: a number rewritten with 2 decimals, as it is
// (not clamped); text that is no number stays as it is.
QString MonitorScaleReturnText(const QString &text);

// --- The trend recorder's numbers -------------------------------------------

// Whether a monitor display type can be recorded: 0, 3, 4, 6 to 11, 20 to 32.
bool TrendRecordableType(int type);
// Display types 20 to 32 are on/off bits of the value.
bool TrendBitType(int type);

// The engineering value of register value `raw` of trend signal `def` by its
// display type: 9 is raw / `maxFrequency` and 10 is raw / 8192 x 100, both
// unsigned; every other type raw / scale, negative (65536 - raw) only for a
// word of 0x8000 or more when the minimum is below 0. Single precision, as the
// monitor table keeps it. The caller has made sure the scale is not 0.
float DecodeTrendRawValue(const ParameterDef &def, uint16_t raw, float maxFrequency);
// Bit (type - 20) of `value` rounded half to even, 0 or 1.
int TrendSignalBit(double value, int type);
// The feedback full scale of register 1538 at a trend start: the table-wide
// rule, 0 allowed (a channel of range 0 to 0 plots 0).
float TrendFeedbackFullScale(uint16_t value);

// The chart's percent of `value` on a range: a range symmetric about 0 gives
// 100 x value / maximum rounded half to even (0 for a maximum of 0); any other
// 100 x value / (maximum - minimum), not rounded and without subtracting the
// minimum (0 for a range of no width).
double TrendPlotPercent(double value, double minimum, double maximum);
// The decimals of a trend value by its signal's scale s: 4 for 1000 < s <=
// 10000, 3 for 100 < s <= 1000, 2 for 10 < s <= 100, 1 for 1 < s <= 10,
// otherwise none.
int TrendValueDecimals(double scale);
// A value label's number: with those decimals, at most 10 characters; a bit
// signal reads "Closed" above 0 and "Open" otherwise.
QString TrendValueText(double value, double scale, int type);
// The cursor read-out's decimals: the signal's scale / 10 rounded half to
// even, 2 when that gives 10 or more (scale 1000 shows 2, 10 shows 1, 1 none).
int TrendCursorDecimals(double scale);
// The cursor read-out's number: with those decimals, at most 20 characters; a
// bit signal reads "Closed" above 0 and "Open" otherwise.
QString TrendCursorText(double value, double scale, int type);
// The trigger level edit's text for a level: two decimals, at most 10 characters.
QString TrendTriggerLevelText(double level);

// A scaling item of a trend file (after "V1=", "Z1="): 2 decimals, no blanks;
// a value that is not finite is written as 0.00.
QString TrendFileScaleText(double value);
// A data field of a trend file: 2 decimals right-aligned in 8 characters.
// A wider value drops its decimals one by one and is then clamped to
// -9999999 .. 99999999, so the field is never wider than 8.
QString TrendFileValueField(double value);
// The software number of a trend file's FLASH NO. line (blanks removed): the
// whole text as an integer ("$" hexadecimal allowed), else its leading digits,
// 0 when there are none.
int32_t TrendFileFlashNumber(const QString &text);
// The trend recorder's custom recording rate: 1 to 9999; 0 and below become
// 1, since a rate of 0 would never record a row.
uint16_t TrendCustomRate(int32_t entered);
// The custom rate typed into "Sample Rate": the whole text as an integer, 0
// when it is none, within 1 to 9999 as above; only a 0 on Return stays 0
// until the edit is left.
uint16_t CustomSampleRateOfText(const QString &text, bool leaving);

// --- Option codes --------------------------------------------------------------

// The code of an option text: its first two characters, hexadecimal for a
// parameter of type 1, decimal otherwise; -1 when they are no number.
int32_t OptionItemCode(const QString &item, int32_t type);

// The setup wizards' code of an option text: as OptionItemCode, but 0 where
// the first two characters are no number ("0A" in a decimal list).
int32_t WizardOptionCode(const QString &item, int32_t type);

// The overview's text of a list value: rounded, then two upper-case
// hexadecimal digits of its low byte for type 1, the whole number otherwise.
QString FormatOptionCode(double value, int32_t type);

// --- Comparing values ------------------------------------------------------------

// Whether two values are the same once each is scaled and rounded (half to
// even) to its register value: what lies beyond a parameter's decimals is no
// difference.
bool SameRawValue(double a, double b, double scale);

} // namespace pemtra
