#pragma once
// Byte layout of the two requests the program sends (function 3 read of one
// holding register, function 6 write of one register) on Modbus RTU and
// Modbus/TCP, the RTU CRC, and where the reply proper starts when the serial
// converter echoes what it sends. Nothing here touches a port.

#include <QByteArray>
#include <array>
#include <cstdint>
#include <span>

namespace pemtra {

constexpr uint8_t ReadFunction = 3;
constexpr uint8_t WriteFunction = 6;
constexpr uint8_t ExceptionFlag = 0x80;

// Lengths of the replies the program waits for.
constexpr int RtuReadReplyLength = 7;
constexpr int RtuWriteReplyLength = 8;
constexpr int RtuExceptionReplyLength = 5;
constexpr int EchoLength = 8;  // the echoed request in front of a reply
constexpr int TcpReadReplyLength = 11;
constexpr int TcpWriteReplyLength = 12;
constexpr int TcpExceptionReplyLength = 9;

// Modbus/TCP unit identifiers of the requests: reads go to unit 0, writes to unit 1.
constexpr uint8_t TcpReadUnitId = 0;
constexpr uint8_t TcpWriteUnitId = 1;

// CRC-16 of Modbus RTU (start 0xFFFF, polynomial 0xA001), sent low byte first.
uint16_t CalcModbusCrc(std::span<const uint8_t> bytes);

// A byte of a received buffer; reading past what is there gives 0, as the
// zero-filled receive buffer does.
uint8_t ByteAt(std::span<const uint8_t> bytes, int index);
uint16_t CalcModbusCrc(const QByteArray &bytes);

// The register number on the wire: the drive register plus the register base
// (0 serial, -1 Modbus/TCP), wrapping in 16 bits.
uint16_t WireRegister(uint16_t driveRegister, int32_t registerBase);
// And back: the drive register that a wire register names.
uint16_t DriveRegisterFromWire(uint16_t wireRegister, int32_t registerBase);

// Every Modbus/TCP request, resends included, carries the next transaction
// identifier; 65535 wraps to 0.
uint16_t NextTransactionId(uint16_t current);

// An RTU request of one register (`word`: 1 for a read, the value of a
// write), as it goes out.
std::array<uint8_t, EchoLength> RtuRequestFrame(uint8_t station, uint8_t function, uint16_t wireRegister, uint16_t word);

// Request frames, ready to send.
QByteArray BuildReadRequestRtu(uint8_t station, uint16_t wireRegister);
QByteArray BuildWriteRequestRtu(uint8_t station, uint16_t wireRegister, uint16_t value);
QByteArray BuildReadRequestTcp(uint16_t transactionId, uint16_t wireRegister);
QByteArray BuildWriteRequestTcp(uint16_t transactionId, uint16_t wireRegister, uint16_t value);

// Bytes a serial request waits for: 7 for a read, 8 for a write, each 8 more
// while the converter echoes the request.
int ExpectedRtuReplyLength(uint8_t function, bool echoActive);

// Where the reply proper starts in the received bytes for an expected length
// of 7, 8, 15 or 16: 8 when the expected length includes the echo, else 0.
int RtuReplyOffset(int expectedLength);

// The length of the whole frame from `station` at the start of `bytes`, of
// the kinds that come back on the serial line: a read reply (byte count 2),
// a write or exception reply, or a request sent back by an echoing
// converter, each recognised by its CRC. A frame is whole only where the
// bytes behind it cannot make it part of a longer one. 0 while the bytes
// there may still become one, -1 when none starts there. With `lineQuiet`
// nothing more is coming: what is there is whole or nothing.
int RtuFrameLength(std::span<const uint8_t> bytes, uint8_t station, bool lineQuiet = false);

// A read request of one register as the program sends it, and as an echoing
// converter sends it back: no answer, whatever it looks like.
bool IsRtuReadRequest(std::span<const uint8_t> frame);

// How long the answer to a request of `function` is, normal or exception;
// 0 for a function byte no answer of ours begins with.
int RtuReplyLength(uint8_t function);

// The value of an accepted read reply.
uint16_t RtuReadReplyValue(std::span<const uint8_t> received, int expectedLength);
uint16_t TcpReadReplyValue(std::span<const uint8_t> received);

} // namespace pemtra
