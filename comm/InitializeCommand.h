#pragma once
// Resetting the drive's parameters to one of its initial settings, followed by
// the store command.

#include <cstdint>

namespace pemtra {

inline constexpr uint16_t kInitializeCommandRegister = 0x0103;
inline constexpr uint16_t kStoreCommandRegister = 0x0900;

// Kind 0 two-wire (2220), 1 three-wire (3330), 2 user (1110), 3 general
// purpose (7770) into the initialize register, then 0 into the store
// register, each with the error window. TransferState.ValuesApplied is set
// when both were written; a failed write ends the command; any other kind
// writes nothing. Gives true when both were written.
bool SendInitializeCommand(int32_t kind);

} // namespace pemtra
