#pragma once
// The built-in software versions and drive models, and the drive type codes
// that name a capacity code in files and on screen.

#include <QString>
#include <cstdint>

namespace pemtra {

void BuildSoftwareVersionList();
void BuildDriveModelList();

// Four-character drive type code of a capacity code, "UNKNOWN" for none.
QString DriveCodeFromIndex(int32_t capacityCode);
// The same mapping; the file writers call this one.
QString DriveCodeFromIndex2(int32_t capacityCode);
// Capacity code whose drive type code is exactly `code`, 1000 for none.
int32_t DriveIndexFromCode(const QString &code);

constexpr int32_t NoCapacityCode = 1000;

} // namespace pemtra
