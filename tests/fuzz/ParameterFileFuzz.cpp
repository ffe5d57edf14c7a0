// Parameter, project and backup files as the main window opens them: the
// identity pass, then the value pass into the staged values.

#include "drive_model/Formatting.h"
#include "drive_model/ParameterFile.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "tests/fuzz/FuzzSupport.h"

#include <memory>
#include <optional>

using namespace pemtra;
using fuzz::Require;

namespace {

QString g_path;
std::unique_ptr<ParameterTableType> g_pristine;
ProjectInfoRecord g_programInfo;

// What a read leaves in the table: only staged values change, and only to a
// value inside the record's range (out of range keeps the active value).
void CheckStagedValues(bool applied)
{
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        Require(fuzz::SameRecord(def, (*g_pristine)[i], false), "a read changes nothing but staged values");
        if (!applied) {
            Require(def.StagedValue == (*g_pristine)[i].StagedValue, "the identity pass changes no staged value");
            continue;
        }
        if (def.StagedValue == def.ActiveValue()) continue;
        const double raw = RoundScaled(def.StagedValue, def.Scale);
        Require(raw >= RoundScaled(def.Minimum, def.Scale) && raw <= RoundScaled(def.Maximum, def.Scale),
                "a staged value read from a file lies within its record's range");
    }
}

void CheckPass(bool ok, bool apply)
{
    Require(!FileReaderState.FileOpen, "the file is closed after the read");
    CheckStagedValues(apply);
    if (!ok) {
        Require(fuzz::SameProjectInfo(ProjectInfo, g_programInfo), "a failed read keeps the project information");
        return;
    }
    Require(FileDriveInfo.SoftwareNumber >= 0 && FileDriveInfo.SoftwareNumber <= 65535,
            "the software number is a 16-bit number");
    Require(DriveCodeFromIndex(FileDriveInfo.CapacityCode) != QLatin1String("UNKNOWN"),
            "the capacity code names a drive type");
    Require(FileDriveInfo.ControlMode == 0 || FileDriveInfo.ControlMode == 1 || FileDriveInfo.ControlMode == 99,
            "the control mode is V/f, vector or none");
    Require(ProjectInfo.ProjectName.size() <= ProjectInfoRecord::NameLength &&
                ProjectInfo.UserName.size() <= ProjectInfoRecord::NameLength,
            "names are cut to their length");
    for (const QString &line : ProjectInfo.InfoLines)
        Require(line.size() <= ProjectInfoRecord::LineLength, "information lines are cut to their length");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Every value line is looked up in the whole table, so a run costs in
    // proportion to the file's length; a whole file written by the program
    // (22 kB, a seed) would otherwise set the length of every input, for
    // lines that differ only in their numbers. Every form of line and section
    // fits well within 4 kB.
    fuzz::DefaultOption(argc, argv, "-max_len=4096");
    fuzz::StartWithDriveTables(argc, argv);
    g_pristine = std::make_unique<ParameterTableType>(ParameterTable);
    g_path = fuzz::ScratchFolder() + QStringLiteral("/input.PTProj");
    // Something a failed read could wrongly clear or replace.
    g_programInfo.ProjectName = QStringLiteral("Program project");
    g_programInfo.UserName = QStringLiteral("Program user");
    g_programInfo.InfoLines[1] = QStringLiteral("Program line");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(g_path, data, size);
    std::optional<bool> identityRead;
    for (bool apply : {false, true}) {
        ProjectInfo = g_programInfo;
        const bool ok = ReadParameterFile(g_path, ParameterTable, apply);
        CheckPass(ok, apply);
        // Every box is answered OK, so a value that is skipped does not end the read.
        if (identityRead) Require(ok == *identityRead, "both passes agree on the file");
        identityRead = ok;
    }
    for (int i = 1; i <= ParameterTable.Count; ++i) ParameterTable[i].StagedValue = (*g_pristine)[i].StagedValue;
    return 0;
}
