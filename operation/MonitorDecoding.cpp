/*
 * Converts raw 16-bit monitor registers into values and texts, once for the keypad and once for
 * the monitor panel. Both decoders look up the row in MonitorTable, let its display type choose
 * the formula, and store the result as the row's active value. The keypad's returns its result,
 * while the panel's fills the shared MonitorReading with a meter range as well. They differ in
 * signs, decimals and the handling of a missing scale, so a change to one does not carry over to
 * the other.
 */
#include "operation/MonitorDecoding.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ValueConversions.h"
#include "operation/MonitorState.h"
#include "operation/OperationState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

namespace pemtra {

DecodedMonitorValue DecodeKeypadMonitorValue(int row, uint16_t raw)
{
    DecodedMonitorValue decoded;
    if (row < 1 || row > MonitorTable.Count) return decoded;
    ParameterDef &def = MonitorTable[row];
    const double scale = def.Scale;
    // Written as a negation so that a NaN scale is refused as well as 0 and negative ones.
    if (!(scale > 0)) return decoded;
    // The top bit means a negative number only for rows whose minimum is below 0; elsewhere 0x8000
    // and above are large positive values.
    const bool isSigned = raw >= 0x8000 && def.Minimum < 0;
    // The size of a negative two's complement value: 65436 gives 100.
    const double magnitude = 65536.0 - raw;
    int decimals = KeypadMonitorDecimals(scale);
    switch (def.Type) {
    case 4:
        // The drive's own operator shows a reverse frequency without its sign.
        decoded.value = (isSigned ? magnitude : raw) / 100.0;
        decimals = 2;
        break;
    case 7: {
        // 8192 is the rated current, in either direction.
        const double perAmpere = 8192.0 / DriveRatings.RatedCurrent;
        decoded.value = isSigned ? -magnitude / perAmpere : raw / perAmpere;
        break;
    }
    case 9:
        decoded.value = raw / KeypadState.MaxFrequency;
        decimals = 2;
        break;
    case 10:
        decoded.value = raw / 8192.0 * 100.0;
        decimals = 2;
        break;
    case 11: decoded.value = raw / scale; break;
    default: decoded.value = isSigned ? -magnitude / scale : raw / scale; break;
    }
    decoded.text = FormatFixed(decoded.value, decimals, 20);
    def.ActiveValue() = static_cast<float>(decoded.value);
    return decoded;
}

namespace {

void RequireMonitorScale(int row, double scale)
{
    // Called before the divisions so that a scale of 0 ends the program instead of yielding an
    // infinite value.
    if (scale != 0) return;
    const QString text = QStringLiteral("Parameter table entry error !, NO. ") + QString::number(row).left(5);
    platform::showWarning(text);
    platform::stopProgram(text);
}

} // namespace

void DecodeMonitorValue(int row, uint16_t raw)
{
    MonitorReadingRecord &reading = MonitorReading;
    // Cleared first, so each early return leaves an empty text, which BuildMeterSlotView takes as
    // no value; the other fields then still hold the previous reading.
    reading.Text.clear();
    if (row < 1 || row > MonitorTable.Count) return;
    ParameterDef &def = MonitorTable[row];
    const double scale = def.Scale;
    const double signedRaw = raw > 32767 && def.Minimum < 0 ? raw - 65536.0 : raw;
    double value = 0;
    int decimals = 0;
    double minimum = def.Minimum;
    double maximum = def.Maximum;
    switch (def.Type) {
    case 0: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        RequireMonitorScale(row, scale);
        value = signedRaw / scale;
        decimals = MonitorPanelDecimals(scale);
        // The table's maximum gives way to the full scale in MonitorFullScale for frequency here
        // and for voltage below.
        if (def.Type == 4) maximum = MonitorFullScale.MaxFrequency;
        if (def.Type == 6) maximum = MonitorFullScale.MaxVoltage;
        break;
    // The raw number is shown as it is, so this type needs no scale.
    case 1: value = raw; break;
    case 9:
        RequireMonitorScale(row, scale);
        value = raw / static_cast<double>(MonitorFullScale.MaxFrequency);
        // The decimals follow the panel's divisor, not the row's scale, because the scale takes no
        // part in this value.
        decimals = MonitorPanelDecimals(MonitorPanelState.Divisor);
        break;
    case 10:
        RequireMonitorScale(row, scale);
        value = raw / 8192.0 * 100.0;
        decimals = MonitorPanelDecimals(MonitorPanelState.Divisor);
        break;
    case 11:
        RequireMonitorScale(row, scale);
        value = signedRaw / scale;
        decimals = MonitorPanelDecimals(scale);
        minimum = 0;
        maximum = MonitorFullScale.FeedbackMax;
        break;
    default: return;  // not offered in the signal lists
    }
    reading.Value = value;
    reading.Decimals = decimals;
    reading.Minimum = minimum;
    reading.Maximum = maximum;
    reading.Text = FormatFixed(value, decimals, MonitorReadingRecord::TextLength);
    def.ActiveValue() = static_cast<float>(value);
}

} // namespace pemtra
