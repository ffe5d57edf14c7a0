#pragma once
// Before a group editor transmits: does the connected drive match the drive
// the program describes? The answer also chooses which capacity-dependent
// parameters the transmit leaves out (TransferState.NonKvaOnly and
// SameVoltageClass). Those two belong to the one transmit the check was made
// for: they are cleared when the check refuses and after that transmit.

#include <cstdint>

namespace pemtra {

// True when the editor may transmit. Identifies the connected drive (no
// window needed), compares its
// software number and capacity code with DriveSelection and asks the user on
// a difference; sets the two capacity filters on a model difference.
bool CheckDriveMatchesSelection();

// The comparison of the check, for a drive already identified with these numbers.
bool CheckScannedDriveMatchesSelection(int32_t softwareNumber, int32_t capacityCode);

// True when both capacity codes belong to the same voltage class.
bool SameVoltageClass(int32_t a, int32_t b);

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
