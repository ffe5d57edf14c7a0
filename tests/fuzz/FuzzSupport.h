#pragma once
// What the fuzz targets share: the program core started without windows, a
// private scratch folder, and record comparisons for the promise every reader
// makes (a failed read changes no record).

#include "drive_model/DriveTables.h"
#include "drive_model/DriveState.h"
#include "drive_model/ProjectInformation.h"
#include "platform/AppState.h"
#include "platform/ProgramOptions.h"
#include "comm/CommState.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace pemtra::fuzz {

// Ends the run when a promise of the reader is broken; libFuzzer keeps the
// input that broke it as a crash file.
void Require(bool holds, const char *promise);

// The application object (unless the target made one of its own), a message
// presenter that answers every box with its first button (so nothing blocks
// and nothing is logged), and settings kept in the scratch folder. Call from
// LLVMFuzzerInitialize.
void StartCore(int *argc, char ***argv);

// StartCore, then the built-in drive tables for one drive (capacity code 35,
// the standard software), with every staged value equal to its active value.
void StartWithDriveTables(int *argc, char ***argv);

// Adds `option` (as "-name=value") to the command line libFuzzer reads after
// LLVMFuzzerInitialize, unless the command line gives that option itself.
void DefaultOption(int *argc, char ***argv, const char *option);

// A folder of this run, removed when it ends normally.
QString ScratchFolder();

// Writes the fuzz input as the whole content of `path`.
void WriteInput(const QString &path, const uint8_t *data, size_t size);

// Field by field; `withStaged` false leaves the staged value out.
bool SameRecord(const ParameterDef &a, const ParameterDef &b, bool withStaged = true);
// For the parameter and the monitor table.
template <typename Table>
bool SameTable(const Table &a, const Table &b, bool withStaged = true);

bool SameProjectInfo(const ProjectInfoRecord &a, const ProjectInfoRecord &b);

} // namespace pemtra::fuzz
