#pragma once
// Software definition files: a drive software version that is not built in is
// described by a file in the program folder named after its software number.
// The file redefines existing parameters, monitor signals and option lists,
// widens the software versions of some groups, changes defaults and gives the
// registers the trend recorder uses. It adds no records.

#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace pemtra {

// "0007.PTF", "30040.PTF": the software number with leading zeros to four digits.
// Built from the number alone, so no outside text can steer which file is opened.
QString FlashFileName(uint16_t softwareNumber);

// Reads `fileName` (a name made by FlashFileName; any other name is refused
// with "FILE ERROR!") from ProgramPaths.ProgramPath. The whole file is checked
// before anything changes: mode 1 then applies it to `table` and MonitorTable,
// mode 0 changes no record. A file with an error changes no record, shows one
// message and gives false. FlashDefinitionInfo holds what the file gave beyond
// the tables; its Loaded is the result.
bool LoadFlashFile(const QString &fileName, ParameterTableType &table, int mode);

// Writes the minimal definition file for `softwareNumber` into the program
// folder. A definition file that is already there is kept as it is (it may be
// a customised one) and counts as success. False after "FILE ERROR!".
bool CreateFlashFileSkeleton(uint16_t softwareNumber);

// The operation-command and set-point registers to use with the last loaded
// definition file: each taken from the file only where its own line held a
// valid register, otherwise (and after a failed load) the built-in 1 and 640.
ControlRegistersRecord DefinitionFileControlRegisters();

// How a definition line split into its fields.
enum class FlashSplitResult { Ok, TooMany, TooFew };

// Splits a line at "," into `count` fields of at most 50 characters each. The
// line ends at ";" in the last field or at its end; text after it is ignored.
FlashSplitResult SplitFlashLine(const QString &line, int count, QStringList &fields);
inline FlashSplitResult SplitFlashParameterLine(const QString &line, QStringList &fields)
{
    return SplitFlashLine(line, 18, fields);
}
inline FlashSplitResult SplitFlashDefaultLine(const QString &line, QStringList &fields)
{
    return SplitFlashLine(line, 5, fields);
}

} // namespace pemtra
