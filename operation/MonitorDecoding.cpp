#include "operation/MonitorDecoding.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ValueConversions.h"
#include "operation/OperationState.h"

namespace pemtra {

DecodedMonitorValue DecodeKeypadMonitorValue(int row, uint16_t raw)
{
    DecodedMonitorValue decoded;
    if (row < 1 || row > MonitorTable.Count) return decoded;
    ParameterDef &def = MonitorTable[row];
    const double scale = def.Scale;
    if (!(scale > 0)) return decoded;
    const bool isSigned = raw >= 0x8000 && def.Minimum < 0;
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

} // namespace pemtra
