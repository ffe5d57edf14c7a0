/*
 * Works bit by bit without a table; an empty span gives 0xFFFF.
 */
#include "platform/Crc16.h"

namespace pemtra::platform {

uint16_t Crc16Modbus(std::span<const uint8_t> bytes)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            // Read before the shift, which discards this bit.
            const bool carry = (crc & 1) != 0;
            crc >>= 1;
            if (carry) crc ^= 0xA001;
        }
    }
    return crc;
}

} // namespace pemtra::platform
