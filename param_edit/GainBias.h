#pragma once
// The arithmetic of the gain and bias calculator: the analog input's gain and
// bias from the signal range a sensor really delivers, on GainBiasSettings,
// and the transfer into GainBiasResult. The calculator window only shows it.

#include "param_edit/ParamEditState.h"

#include <QString>
#include <QStringList>

namespace pemtra {

// The unit and the full range of a signal kind (0 "0 - 10V", 1 "4 - 20mA",
// 2 "0 - 20mA"); a level typed for the kind is limited to this range, and
// its bottom ends a reverse range.
struct SignalKindRange {
    QString Unit;
    double Bottom = 0.0;
    double Top = 10.0;
};
SignalKindRange SignalRange(int kind);

// A new signal kind: the kind and its full range into GainBiasSettings.
void ApplySignalKind(int kind);

// The preset ranges a terminal offers (0 A1, 1 A2), and the one it starts with.
QStringList GainBiasPresetItems(int terminal);
int StartPresetIndex(int terminal);
// The preset's levels and signal kind into GainBiasSettings, with PresetIndex.
void ApplyGainBiasPreset(int index);

// Every number the calculator writes into an edit or label: one decimal, at
// most 8 characters.
QString GainBiasText(double value);

// The number of an edit's text, limited as leaving the edit limits it: a
// level by the signal kind of GainBiasSettings, the burden resistor to 200 to
// 1000 ohms, a burden current to 0 to 20 mA.
double LimitedSignalLevel(const QString &text);
double LimitedBurdenResistor(const QString &text);
double LimitedBurdenCurrent(const QString &text);
// A level stored by Return: the number as typed, not limited.
double TypedSignalLevel(const QString &text);

// The burden currents through the burden resistor as the voltage range: the
// levels of GainBiasSettings, through their one-decimal texts and limited as
// leaving their edits limits them. Gives the refusal for equal currents
// (nothing changed), empty when converted.
QString ConvertBurdenCurrentToLevels();

// Gain and bias of the range in GainBiasSettings, or why it is refused.
struct GainBiasCalculation {
    QString GainText;  // one decimal, at most 8 characters; empty when refused
    QString BiasText;
    QString Refusal;   // the warning for a refused range, empty otherwise
    bool valid() const { return Refusal.isEmpty(); }
};
GainBiasCalculation CalculateGainBiasTexts();

// The shown gain and bias checked against what the drive accepts and, when
// they pass, stored as the result of the terminal in GainBiasSettings with its
// transferred flag. A bias of 0 becomes "0.0" in `biasText`. Gives the
// refusal, empty on success.
QString TransferGainBias(const QString &gainText, QString &biasText);

} // namespace pemtra
