#pragma once
// Parameter files: project files (".PTProj", older ".PTP") and backup files
// (".PTB") share one sectioned text format with the drive's identity, the
// values of the active control mode and the project information.

#include "drive_model/DriveTables.h"

#include <QString>

namespace pemtra {

// What a line of a parameter file is, as ParseParameterFileLine classifies it.
enum ParameterFileLineCode : int {
    LineParameterIgnored = 0,     // a parameter-section line that is no parameter line
    LineParametersHeader = 1,     // "[PARAMETERS PEMTRA]" after the identity
    LineOtherHeader = 2,          // "[FILE INFO]", "[PROJECT NAME]", "[USER NAME]"
    LineInfoHeader = 3,           // "[INFO]"
    LineParameterValue = 4,       // decoded into FileReaderState.Parameter
    LineInfoText = 5,             // FileReaderState.LineText is information line InfoLineIndex
    LineIgnored = 6,
    LineFlashNumberHeader = 8,
    LineParameterError = 9,
    LineFlashNumberError = 11,
    LineFlashNumber = 12,         // FileDriveInfo.SoftwareNumber set
    LineControlModeError = 13,
    LineControlMode = 14,         // FileDriveInfo.ControlMode set
    LineControlModeHeader = 15,
    LineDriveTypeError = 16,
    LineDriveType = 17,           // FileDriveInfo.CapacityCode set
    LineDriveTypeHeader = 18,
    LineParametersTooEarly = 20,  // "[PARAMETERS PEMTRA]" before the drive type or the software number
    LineProjectName = 21,         // FileReaderState.LineText
    LineUserName = 22,            // FileReaderState.LineText
};

// Classifies one line (as read) in the current section of FileReaderState and
// stores what it holds.
int ParseParameterFileLine(const QString &line);

// Stores the decoded value of FileReaderState.Parameter into the staged value
// of every matching record, or reports why not; Cancel in a report sets
// FileReaderState.LoadCancelled.
void ApplyParameterFileLine(ParameterTableType &table);

// Reads a parameter file. With `apply` false only the drive identity
// (FileDriveInfo) and the project information; with `apply` true also the
// staged values of `table`. True when the whole file was read and held a drive
// type and a software number; ProjectInfo is replaced only then, so a file that
// fails to read keeps the project information of the program.
bool ReadParameterFile(const QString &fileName, ParameterTableType &table, bool apply);

// Writes the parameters of the active selection and the project information
// (from ProjectInfo) to `fileName`, without asking anything: the saving
// commands ask for the project information first. The file is replaced only when the whole
// write succeeded; false after a message (the previous file is then intact),
// and only on true may a caller count the set as saved.
bool WriteParameterFile(const ParameterTableType &table, const QString &fileName);

} // namespace pemtra
