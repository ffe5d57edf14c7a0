#pragma once
// A parameter value and its 16-bit register value: value times scale, rounded
// half to even, negative numbers as two's complement; and back, where a word
// of 0x8000 or more is negative only for a parameter that can be negative.

#include "drive_model/DriveTables.h"

#include <QString>
#include <cstdint>

namespace pemtra {

// The register value of `value` for `def`'s type and scale: numeric values
// (type 0) times the scale, rounded, below 0 as 65536 minus the rounded
// magnitude; list codes (types 1 and 2) rounded as they are scaled; 0 for any
// other type.
uint16_t EncodeRawValue(const ParameterDef &def, float value);
// The register value of ParameterTable entry `index` in value column `column`.
uint16_t EncodeParameterValue(int index, int column);

// The numeric value of a register value (type 0 and 2 conversion, no checks):
// raw / scale, and -(65536 - raw) / scale for a word of 0x8000 or more when
// `def.Minimum` is below 0. `def.Scale` must not be 0.
float DecodeRawValue(const ParameterDef &def, uint16_t raw);

// The value as text with 4, 3, 2 or 1 decimals for a scale of 10000, 1000,
// 100 or 10, none for any other scale, "." as the separator; at most 10 characters.
QString FormatValueByScale(float value, float scale);

// Sets the staged value of ParameterTable entry `index` from a received
// register value, with the checks and warnings of the parameter's type: a
// value outside the limits (with "Verify parameter limits during read
// operation" on) or a list code without an available option keeps the value
// of `column` and is reported; a scale of 0 sets TransferAborted.
void DecodeReceivedValue(int index, uint16_t raw, int column);
void DecodeReceivedValue(ParameterDef &def, uint16_t raw, int column);

} // namespace pemtra
