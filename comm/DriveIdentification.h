#pragma once
// Which drive is connected: its software number and capacity code read and
// matched to the software version and model lists. Needs no window, so the
// transmit check and the drive selection's scan both use it.

#include <cstdint>

namespace pemtra {

struct DriveIdentity {
    // 0-based indexes in SoftwareVersionList and ModelList; -1 where not identified.
    int VersionIndex = -1;
    int ModelIndex = -1;
    // The version was unknown and the user had a support file made for it:
    // it was added at the end of SoftwareVersionList.
    bool VersionAdded = false;
    bool Identified() const { return VersionIndex >= 0 && ModelIndex >= 0; }
};

// Reads both numbers into DriveScanResult (-1 for a failed read) and matches
// them. With the option "standard software only" the version is the standard
// software. An unknown software number asks whether to create a support file
// and adds the version when it was made; a capacity code of no model says so.
// DriveScanResult keeps the indexes found; DriveSelection is not changed.
DriveIdentity IdentifyConnectedDrive();

} // namespace pemtra
