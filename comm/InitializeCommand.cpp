#include "comm/InitializeCommand.h"

#include "comm/RequestLayer.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"

#include <array>

namespace pemtra {

namespace {

constexpr std::array<uint16_t, 4> kInitializeValues{2220, 3330, 1110, 7770};

// A write the drive took. One passed on by Ignore did not reach the drive, so
// the drive's values did not change and nothing may be taken as applied.
bool Written(uint16_t reg, uint16_t value)
{
    WriteResult result = WriteResult::Failed;
    WriteDriveRegister(static_cast<uint8_t>(CommSettings.NodeAddress), reg, value, result);
    return result == WriteResult::Written;
}

} // namespace

bool SendInitializeCommand(int32_t kind)
{
    if (kind < 0 || kind >= int32_t(kInitializeValues.size())) return false;
    if (!Written(kInitializeCommandRegister, kInitializeValues[static_cast<size_t>(kind)])) return false;
    if (!Written(kStoreCommandRegister, 0)) return false;
    TransferState.ValuesApplied = true;
    return true;
}

} // namespace pemtra
