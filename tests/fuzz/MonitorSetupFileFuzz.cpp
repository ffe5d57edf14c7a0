// Monitor setup files as the monitor panel opens them: the read, then what
// the panel would take from it.

#include "drive_model/DriveState.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/TextFileMachinery.h"
#include "operation/MonitorSetupFile.h"
#include "operation/MonitorState.h"
#include "platform/FileDialogs.h"
#include "tests/fuzz/FuzzSupport.h"
#include "tests/ScriptedFileDialogs.h"

#include <cmath>
#include <memory>

using namespace pemtra;
using fuzz::Require;

namespace {

// Set once at start-up; every run overwrites this same file, and both the direct read and the
// dialog load use it.
QString g_path;
std::unique_ptr<platform::ScriptedFileDialogs> g_dialogs;
// Items of the panel's signal lists.
constexpr size_t kSignalItems = 10;

// A value field holds two characters: "-9" to "99".
bool IsFieldValue(double value) { return std::isfinite(value) && value >= -9 && value <= 99; }

// `before` is what `values` held going into the read. The first two checks hold for either
// outcome; the rest apply only to a file that was read whole.
void CheckRead(bool ok, const MonitorSetupValues &values, const MonitorSetupValues &before)
{
    Require(!FileReaderState.FileOpen, "the file is closed after the read");
    Require(FileDriveInfo.SoftwareNumber >= 0 && FileDriveInfo.SoftwareNumber <= 65535,
            "the software number is a 16-bit number");
    if (!ok) {
        // The whole arrays are compared, slot 0 included, so a partly parsed file must not leave
        // even one value behind.
        Require(values.Signal == before.Signal && values.Meter == before.Meter,
                "nothing of a file that failed reaches the caller");
        return;
    }
    Require(FileReaderState.FlashNumberSeen && FileReaderState.DriveTypeSeen && FileReaderState.SignalInfoSeen,
            "a file read whole held the software number, the drive type and a signal line");
    const int32_t code = FileDriveInfo.CapacityCode;
    // Codes 18 to 31 and those above 119 fail on the range alone. A negative code passes `code <
    // 18`, so there the name lookup decides.
    Require((code < 18 || (code >= 32 && code <= 119)) && DriveCodeFromIndex(code) != QLatin1String("UNKNOWN"),
            "the capacity code names a drive type");
    for (size_t slot = 1; slot <= 4; ++slot) {
        Require(IsFieldValue(values.Signal[slot]), "a signal value is a number of two characters");
        // The caller's meter slots start at -7 to -10, so without a meter line a successful read
        // must have set them to 0, not left them alone.
        Require(FileReaderState.MeterInfoSeen ? IsFieldValue(values.Meter[slot]) : values.Meter[slot] == 0,
                "a meter value is a number of two characters, or none without a meter line");
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::StartCore(argc, argv);
    g_path = fuzz::ScratchFolder() + QStringLiteral("/input.PTM");
    g_dialogs = std::make_unique<platform::ScriptedFileDialogs>();
    // Ten rows make 0 to 9 the valid signal items, the bound checked after each load.
    MonitorSignalMap.Rows.assign(kSignalItems, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::WriteInput(g_path, data, size);

    MonitorSetupValues before;
    // Ten different nonzero values, so a slot that is cleared or swapped with another shows in the
    // comparison.
    before.Signal = {-1, -2, -3, -4, -5};
    before.Meter = {-6, -7, -8, -9, -10};
    MonitorSetupValues values = before;
    const bool ok = ReadMonitorSetupFile(g_path, values);
    CheckRead(ok, values, before);

    // The panel's command: the same file through the file dialog, and only
    // choices its lists and meters have.
    g_dialogs->clear();
    // The answer has to be in place before the load asks for a file name.
    g_dialogs->answer(g_path);
    const MonitorSetupLoad load = LoadMonitorSetup();
    Require(!FileReaderState.FileOpen, "the file is closed after the load");
    Require(load.Loaded == ok, "the command loads exactly the files the read takes");
    for (size_t slot = 1; slot <= 4; ++slot) {
        // This tests whether a choice is present, not its value: item 0 is valid, and a slot may
        // have no choice even after a successful load.
        if (load.SignalItem[slot])
            Require(*load.SignalItem[slot] >= 0 && static_cast<size_t>(*load.SignalItem[slot]) < kSignalItems,
                    "a signal choice is an item of the lists");
        if (load.MeterKind[slot])
            Require(*load.MeterKind[slot] >= 0 && *load.MeterKind[slot] <= MeterTank, "a meter kind is 0 to 5");
        if (!load.Loaded) Require(!load.SignalItem[slot] && !load.MeterKind[slot], "a failed load changes nothing");
    }
    return 0;
}
