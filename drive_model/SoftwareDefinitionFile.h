#pragma once
// Software definition files: a drive software version that is not built in is
// described by a file in the program folder named after its software number.

#include "drive_model/DriveTables.h"

#include <QString>
#include <cstdint>

namespace pemtra {

// "0007.PTF", "30040.PTF": the software number with leading zeros to four digits.
// Built from the number alone, so no outside text can steer which file is opened.
QString FlashFileName(uint16_t softwareNumber);

// Reads `fileName` (a name made by FlashFileName) from the program folder.
// Mode 1 applies it to the tables, mode 0 only checks it. True when the whole
// file was read without error.
bool LoadFlashFile(const QString &fileName, ParameterTableType &table, int mode);

} // namespace pemtra
