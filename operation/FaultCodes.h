#pragma once
// The drive's fault codes (current fault and history) as the drive's own
// operator shows them, with a one-line description.

#include <array>
#include <cstdint>

namespace pemtra {

struct FaultCodeEntry {
    const char *ShortCode;
    const char *Description;
};

// Codes 0 to 48 by code. Code 46 holds the meaning of software-version index 3
// and above; older software reports a pump protection fault under it.
extern const std::array<FaultCodeEntry, 49> FaultCodeTable;

// Looks the code up for the selected software version and leaves the short
// code and the description in StatusWindowState; a code outside the table
// gives "---" / "Error".
void FaultCodeText(uint16_t code);

} // namespace pemtra
