#pragma once
// A received register value checked and taken into the staged values; the
// number conversions themselves are in drive_model/ValueConversions.

#include "drive_model/DriveTables.h"
#include "drive_model/ValueConversions.h"

#include <QString>
#include <cstdint>

namespace pemtra {

// The register value of ParameterTable entry `index` in value column `column`.
uint16_t EncodeParameterValue(int index, int column);

// Sets the staged value of ParameterTable entry `index` from a received
// register value, with the checks and warnings of the parameter's type: a
// value outside the limits (with "Verify parameter limits during read
// operation" on) or a list code without an available option keeps the value
// of `column` and is reported; a scale of 0 sets TransferAborted.
void DecodeReceivedValue(int index, uint16_t raw, int column);
void DecodeReceivedValue(ParameterDef &def, uint16_t raw, int column);

} // namespace pemtra
