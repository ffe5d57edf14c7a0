// Software definition files, checked (mode 0) and applied (mode 1) over the
// built-in parameter and monitor tables.

#include "drive_model/SoftwareDefinitionFile.h"
#include "drive_model/TextFileMachinery.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cmath>
#include <memory>

using namespace pemtra;
using fuzz::Require;

namespace {

const QString kFileName = FlashFileName(30040);
// Copies of the built-in tables, against which a run is compared and from which changed records
// are put back. They are empty until LLVMFuzzerInitialize has built the tables.
std::unique_ptr<ParameterTableType> g_parameters;
std::unique_ptr<MonitorTableType> g_monitors;

bool IsAllowedScale(float scale)
{
    // Comparing floats for equality is exact here, as these whole numbers have exact float values.
    return scale == 1 || scale == 10 || scale == 100 || scale == 1000 || scale == 10000;
}

// The first two characters are read as hexadecimal, so an item starting with "1F" gives 31. Text
// that is not a hexadecimal number gives 0.
int HexCode(const QString &item) { return item.left(2).toInt(nullptr, 16); }

// A record the file redefined holds only what the load checked.
void CheckRedefined(const ParameterDef &def, const ParameterDef &before)
{
    // Tested before the order of the two, because an infinite limit could pass the comparison
    // below.
    Require(std::isfinite(def.Minimum) && std::isfinite(def.Maximum), "a redefined range is a float range");
    Require(def.Minimum <= def.Maximum, "a redefined minimum is not above its maximum");
    Require(IsAllowedScale(def.Scale), "a redefined scale is 1, 10, 100, 1000 or 10000");
    Require(def.Name.size() <= ParameterDef::NameLength && def.Unit.size() <= ParameterDef::UnitLength,
            "name and unit are cut to their length");
    // A record redefined in its name, unit or list alone skips these checks, as its default need
    // not follow anything new.
    if (def.Values != before.Values || def.Minimum != before.Minimum || def.Maximum != before.Maximum) {
        Require(def.Default == def.ActiveValue() && def.StagedValue == def.ActiveValue(),
                "default and staged value follow the new active value");
        // Defaults of the P groups are taken whatever their values.
        if (def.GroupLetter.toUpper() != QLatin1Char('P'))
            for (float value : def.Values)
                Require(value >= def.Minimum && value <= def.Maximum, "a redefined default lies within its range");
    }
    // A list left as built in is not held to the rules for lists from a file.
    if (def.Options.Items == before.Options.Items && def.Options.Count == before.Options.Count) return;
    Require(def.Type == 1 || def.Options.Count == 0, "only a list parameter has a list");
    if (def.Type != 1) return;
    Require(def.Options.Count >= 1 && def.Options.Count <= OptionList::Capacity, "a list has 1 to 70 items");
    // Items count from 1, so element 0 is not looked at.
    for (int k = 1; k <= def.Options.Count; ++k) {
        const int code = HexCode(def.Options.Items[static_cast<size_t>(k)]);
        Require(code >= def.Minimum && code <= def.Maximum, "a list code lies within the range");
        // Strictly ascending, so a duplicate code fails as well. The test for k == 1 comes first
        // and keeps element 0 out of the comparison.
        Require(k == 1 || code > HexCode(def.Options.Items[static_cast<size_t>(k - 1)]), "list codes ascend");
    }
}

// Checks every record the file redefined and puts it back as it was, so the
// next run starts from the built-in tables without copying them whole.
template <typename Table>
void CheckAppliedAndRestore(Table &table, const Table &pristine)
{
    // Must hold before the loop, which uses one count to index both tables.
    Require(table.Count == pristine.Count, "a definition file adds no records");
    for (int i = 1; i <= table.Count; ++i) {
        if (fuzz::SameRecord(table[i], pristine[i])) continue;
        CheckRedefined(table[i], pristine[i]);
        // Copying the record back makes its texts share data with the saved copy again, which
        // keeps the next comparison quick.
        table[i] = pristine[i];
    }
}

void CheckUnchanged(const char *promise)
{
    Require(fuzz::SameTable(ParameterTable, *g_parameters) && fuzz::SameTable(MonitorTable, *g_monitors), promise);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Has to come first: the copies below need the built tables, and the program path needs the
    // scratch folder.
    fuzz::StartWithDriveTables(argc, argv);
    g_parameters = std::make_unique<ParameterTableType>(ParameterTable);
    g_monitors = std::make_unique<MonitorTableType>(MonitorTable);
    ProgramPaths.ProgramPath = fuzz::ScratchFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(ProgramPaths.ProgramPath + QLatin1Char('/') + kFileName, data, size);

    // Checking runs before applying, while the tables are still as built in, so that any change it
    // made would show up in the comparison after it.
    const bool checked = LoadFlashFile(kFileName, ParameterTable, 0);
    Require(!FileReaderState.FileOpen, "the file is closed after the load");
    CheckUnchanged("checking a definition file changes no record");

    const bool applied = LoadFlashFile(kFileName, ParameterTable, 1);
    Require(!FileReaderState.FileOpen, "the file is closed after the load");
    Require(applied == checked, "checking and applying agree on the file");
    Require(FlashDefinitionInfo.Loaded == applied, "Loaded is the result");
    // This path restores nothing, because the check below proves that both tables are already
    // unchanged for the next run.
    if (!applied) {
        CheckUnchanged("a definition file with an error changes no record");
        const ControlRegistersRecord registers = DefinitionFileControlRegisters();
        Require(registers.OperationRegister == 1 && registers.SetpointRegister == 0x0280,
                "after a failed load the built-in control registers hold");
        return 0;
    }
    // Both tables are checked and restored, although the load is handed just the parameter table:
    // a file can redefine monitor records too.
    CheckAppliedAndRestore(ParameterTable, *g_parameters);
    CheckAppliedAndRestore(MonitorTable, *g_monitors);
    Require(FileDriveInfo.SoftwareNumber >= 0 && FileDriveInfo.SoftwareNumber <= 65535,
            "the software number is a 16-bit number");
    if (FlashDefinitionInfo.RangeValid)
        Require(FlashDefinitionInfo.SerialMaximum >= FlashDefinitionInfo.SerialMinimum,
                "the serial range of a loaded file is not reversed");
    for (const QString &title : FlashDefinitionInfo.CaseTitles) Require(title.size() <= 20, "case titles are cut");
    return 0;
}
