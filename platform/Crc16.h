#pragma once
// The CRC-16 of Modbus RTU (start 0xFFFF, reflected polynomial 0xA001), which
// both the drive link and the flash tool put after their frames, low byte first.

#include <cstdint>
#include <span>

namespace pemtra::platform {

uint16_t Crc16Modbus(std::span<const uint8_t> bytes);

} // namespace pemtra::platform
