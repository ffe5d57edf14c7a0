#pragma once
// Monitor setup files (".PTM"): the monitor panel's four signals and meter
// kinds, kept so a set-up can be restored. A sectioned text file of the same
// family as the parameter files, with the drive's identity in front of the
// signal section.

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

namespace pemtra {

// What the panel's lists hold when it saves: per slot 1 to 4 the text and the
// item index of the chosen signal ([0] unused). A list with no item chosen is
// an empty text and index 0.
struct MonitorSetupSignals {
    std::array<QString, 5> SignalText;
    std::array<int, 5> SignalIndex{};
};

// The values of a file's signal and meter lines, per slot 1 to 4 ([0] unused).
struct MonitorSetupValues {
    std::array<double, 5> Signal{};
    std::array<double, 5> Meter{};
};

// What a line of a monitor setup file is.
enum class MonitorSetupLine {
    Ignored,
    Header,
    FlashNumber,       // FileDriveInfo.SoftwareNumber set
    FlashNumberError,
    DriveType,         // FileDriveInfo.CapacityCode set
    DriveTypeError,
    SignalsTooEarly,   // the signal header before the software number or the drive type
    SignalLine,        // the four signal values stored
    MeterLine,         // the four meter values stored
    MalformedLine,     // a signal or meter line whose fixed positions do not hold
};

// Classifies one line (as read) in the current section of FileReaderState and
// stores what it holds in FileDriveInfo or `values`.
MonitorSetupLine ClassifyMonitorSetupLine(const QString &line, MonitorSetupValues &values);

// Writes the set-up: the lists' choices from `chosen`, the meter kinds from
// MeterSettings, the drive from DriveSelection. The file is replaced only when
// the whole write succeeded; false after "FILE ERROR!".
bool WriteMonitorSetupFile(const QString &fileName, const MonitorSetupSignals &chosen);

// Reads a set-up into `values` (FileDriveInfo gets the drive's identity, and
// FileReaderState's signal and meter flags tell which lines were found). True
// only when the whole file was read with no line error and held the software
// number, the drive type and a signal line; on false a message has been shown.
bool ReadMonitorSetupFile(const QString &fileName, MonitorSetupValues &values);

// "Save Signal Selection" after the panel was stopped: asks for the name,
// puts the ".PTM" extension on it and asks before replacing a file. True when
// the file was written.
bool SaveMonitorSetup(const MonitorSetupSignals &chosen);

// What a loaded set-up changes in the panel, per slot 1 to 4 ([0] unused): an
// item index of the signal lists, and a meter kind, which the panel applies
// with its meter kind change (no dialog). Slots without a value stay as they are.
struct MonitorSetupLoad {
    bool Loaded = false;  // false: cancelled or failed, nothing changes
    std::array<std::optional<int>, 5> SignalItem;
    std::array<std::optional<int32_t>, 5> MeterKind;
};

// "Open Configuration File" after the panel was stopped: asks for the file
// and reads it; only a file read whole gives anything to apply. A signal
// index beyond the lists' items (MonitorSignalMap) or a meter kind outside
// 0..5 leaves its slot as it is.
MonitorSetupLoad LoadMonitorSetup();

} // namespace pemtra
