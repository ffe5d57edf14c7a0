#pragma once
// Before a group editor transmits: does the connected drive match the drive
// the program describes? The answer also chooses which capacity-dependent
// parameters the transmit leaves out (TransferState.NonKvaOnly and
// SameVoltageClass). Those two belong to the one transmit the check was made
// for: they are cleared when the check refuses and after that transmit.

#include <cstdint>
#include <functional>

namespace pemtra {

struct DriveScanHooksRecord {
    // The drive scan in scan-only mode (the drive selection window's scan,
    // which fills DriveScanResult): true when the connected drive's software
    // version and model were identified, with the software number and the
    // capacity code read. Unset: no drive can be identified, so the check refuses.
    std::function<bool(int32_t &softwareNumber, int32_t &capacityCode)> ScanDriveOnly;
};

extern DriveScanHooksRecord DriveScanHooks;

// True when the editor may transmit. Scans the connected drive, compares its
// software number and capacity code with DriveSelection and asks the user on
// a difference; sets the two capacity filters on a model difference.
bool CheckDriveMatchesSelection();

// Clears TransferState.NonKvaOnly and SameVoltageClass.
void ClearCapacityFilters();

// The bracket for the editors: runs the check when made, and clears the
// filters it chose when it ends, so they never reach a later transfer.
class DriveMatchScope {
public:
    DriveMatchScope();
    ~DriveMatchScope();
    DriveMatchScope(const DriveMatchScope &) = delete;
    DriveMatchScope &operator=(const DriveMatchScope &) = delete;

    bool Matches() const { return m_matches; }

private:
    bool m_matches = false;
};

} // namespace pemtra
