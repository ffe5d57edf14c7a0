/*
 * Turns a raw register word into a parameter's StagedValue by the rule of its type, and a stored
 * column value into the word to send. Decoding does not write the Values columns: they supply the
 * fallback when a received value is refused. A refusal is told to the user and decoding returns
 * normally, while a zero scale on a numeric type also sets TransferAborted.
 */
#include "comm/ParameterEncoding.h"

#include "drive_model/Formatting.h"
#include "comm/TransferState.h"
#include "platform/AppState.h"
#include "platform/ProgramOptions.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"

#include <cmath>

namespace pemtra {

namespace {

using platform::MessageIcon;


// Letter, digit, "-" and the number with `digits` digits (P1-03, or P1-003).
QString NumberText(const ParameterDef &def, int digits)
{
    return QString(def.GroupLetter) + def.GroupDigit + QLatin1Char('-') +
           QStringLiteral("%1").arg(def.Number, digits, 10, QLatin1Char('0'));
}

float ColumnValue(const ParameterDef &def, int column) { return def.Values.at(static_cast<size_t>(column)); }

void DecodeNumeric(ParameterDef &def, uint16_t raw, int column)
{
    const float value = DecodeRawValue(def, raw);
    // Staged before the limit check, so with verification off a value outside the limits stays
    // staged.
    def.StagedValue = value;
    if (!ProgramOptions.VerifyLimitsOnRead) return;
    // Compared in rounded register units, so a value that only differs from a
    // limit by float noise is not refused.
    const double scale = def.Scale;
    const double rawValue = RoundScaled(value, scale);
    if (rawValue >= RoundScaled(def.Minimum, scale) && rawValue <= RoundScaled(def.Maximum, scale)) return;
    // Replaces the refused value with the one the column already holds, so the staged set has no
    // gap.
    def.StagedValue = ColumnValue(def, column);
    Beep();
    QString number = NumberText(def, 3);
    if (value < 0) number += QLatin1Char(' ');
    platform::showWarning(QStringLiteral("Parameter Setting out of range: ") + number + QLatin1Char(' ') + def.Name + QLatin1Char('\r') +
         QStringLiteral("Parameter skipped."));
}

void DecodeListCode(ParameterDef &def, uint16_t raw, int column)
{
    bool found = false;
    const OptionList &list = def.Options;
    // Entries count from 1, and the scan goes on after a match, so a code listed twice is accepted
    // if either entry is available in this column.
    for (int i = 1; i <= list.Count && i <= OptionList::Capacity; ++i) {
        const int code = OptionItemCode(list.Items[static_cast<size_t>(i)], 1);
        if (code != raw) continue;
        if (list.ModeFlags[static_cast<size_t>(i)].at(static_cast<size_t>(column))) {
            found = true;
        } else {
            Beep();
            platform::showWarning(QStringLiteral("PARAMETER SETTING DISABLED: ") + NumberText(def, 2) + QLatin1Char(' ') + def.Name);
        }
        // Also reached for a disabled entry, but found is then still false, so unless another
        // entry matches, the column's value replaces this one below and the second warning
        // follows.
        def.StagedValue = static_cast<float>(code);
    }
    if (found) return;
    def.StagedValue = ColumnValue(def, column);
    Beep();
    platform::showWarning(QStringLiteral("Unknown Parameter Setting: ") + NumberText(def, 2) + QLatin1Char(' ') + def.Name +
         QLatin1Char('\r') + QStringLiteral("Parameter skipped."));
}

} // namespace

uint16_t EncodeParameterValue(int index, int column)
{
    // Reads the stored column, not StagedValue. The index is used as given, so the caller must
    // pass a valid table entry.
    const ParameterDef &def = ParameterTable[index];
    return EncodeRawValue(def, ColumnValue(def, column));
}

void DecodeReceivedValue(ParameterDef &def, uint16_t raw, int column)
{
    const bool numeric = def.Type == 0 || def.Type == 2;
    // Type 2 divides by the scale below, so zero must stop here, with StagedValue untouched. List
    // codes do not use the scale and pass.
    if (numeric && def.Scale == 0) {
        TransferAborted = true;
        platform::showWarning(QStringLiteral("Parameter table entry error! ") + NumberText(def, 2) + QLatin1Char(' ') + def.Name);
        return;
    }
    switch (def.Type) {
    case 0: DecodeNumeric(def, raw, column); break;
    case 1: DecodeListCode(def, raw, column); break;
    // No limit check for this type, and raw is unsigned, so it is never read as negative: raw 1234
    // with scale 100 stages 12.34.
    case 2: def.StagedValue = static_cast<float>(raw / static_cast<double>(def.Scale)); break;
    // Other types keep the StagedValue they had, without a warning.
    default: break;
    }
}

void DecodeReceivedValue(int index, uint16_t raw, int column) { DecodeReceivedValue(ParameterTable[index], raw, column); }

} // namespace pemtra
