#pragma once
// The scan of the connected drive: its software number and capacity code,
// shown in "Scan Results" when the program option asks for it. The drive
// selection's scan turns the two numbers into a software version and a model.

#include <cstdint>

namespace pemtra {

inline constexpr uint16_t kCapacityCodeRegister = 0x0508;

// The drive's software number (register 0x004D at CommSettings.NodeAddress),
// -1 when the read failed (the read's error window has then been shown).
int32_t ReadSoftwareNumber();

// The drive's capacity code when a model of ModelList has it; NoCapacityCode
// (SoftwareVersions.h) for a code that no model has, so an unknown drive is
// never taken for the model of code 0; -1 when the read failed.
int32_t ReadCapacityCode(uint8_t station);

// Reads both and keeps them in DriveScanResult.SoftwareNumber and
// CapacityCode. Either read failing, or a software number outside the product
// family (with a warning when it is above 0), gives -1 for both. A software
// number of the family identifies the drive, so writes to it are allowed from
// then on. With ProgramOptions.ShowScanInfo on, "Scan Results" shows the
// software number and the model code ("UNKNOWN" for an unknown capacity code).
void ScanConnectedDrive(int32_t &softwareNumber, int32_t &capacityCode);

} // namespace pemtra
