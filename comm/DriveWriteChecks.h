#pragma once
// What a write of the whole parameter set checks on the drive it has just
// identified (DriveScanResult) before anything is sent: the drive's software
// version, then its model, against the program's selection. The write to the
// connected drive and each node of a network download ask the same questions
// in the same order, and stop on the same answers.

#include <cstdint>

namespace pemtra {

// Told when the drive's software version cannot take the program's settings.
inline constexpr char VersionMismatchUseSelectionText[] =
    "The Pemtra software version does not match the software version selected in this program!, use Pemtra Model "
    "Selection to change software version.";

// The selection's software version during one write. When the user accepts
// writing only what both versions have, the drive's version stands in for the
// selection's; the selection's own comes back when this ends, however it ends.
class WriteSoftwareVersion {
public:
    WriteSoftwareVersion();
    ~WriteSoftwareVersion();
    WriteSoftwareVersion(const WriteSoftwareVersion &) = delete;
    WriteSoftwareVersion &operator=(const WriteSoftwareVersion &) = delete;

    // The last known version with this software number (none: index 0, number 0).
    void UseDriveVersion(int32_t softwareNumber);
    void Restore();

private:
    int32_t m_versionIndex;
    uint16_t m_softwareNumber;
};

// The software check and then the capacity check of a write: the transmit kind
// to send with (TransmitEverything, TransmitWithoutExclusion2 or
// TransmitWithoutExclusion1), or -1 when nothing may be sent (refused with its
// message, or stopped by the user). `version` then holds the version the set
// is to be sent under.
int CheckedTransmitKind(WriteSoftwareVersion &version);

} // namespace pemtra
