/*
 * Judges replies from the drive, for Modbus RTU frames and for Modbus/TCP. Each check tests the
 * fields in a fixed order and returns the first mismatch as a finding, or an empty optional when
 * the reply is good. RTU mismatches are marked Resendable, while TCP mismatches and recognised
 * exception replies are Final. The quiet variants run the same tests and reduce the outcome to
 * true or false. The checks keep no state; the text for a register is looked up in the parameter
 * table.
 */
#include "comm/ReplyChecks.h"

#include "comm/ModbusFrames.h"
#include "comm/CommState.h"

#include <algorithm>
#include <array>
#include <vector>

namespace pemtra {

namespace {

const QString kTimeout = QStringLiteral("Timeout: No message received from the Pemtra!");
const QString kNotEnough = QStringLiteral("Not enough data received from the Pemtra!");
const QString kStation = QStringLiteral("Station number returned does not match!");
const QString kFunction = QStringLiteral("Function number returned does not match!");
const QString kByteCount = QStringLiteral("Number of Bytes Received does not match!");
const QString kCrc = QStringLiteral("Received CRC does not match!");
const QString kRegister = QStringLiteral("Parameter register number received does not match!");
const QString kTcpTransaction = QStringLiteral("MODBUS/TCP transaction ID incorrect!");
const QString kTcpProtocol = QStringLiteral("MODBUS/TCP protocol number incorrect!");
const QString kTcpLength = QStringLiteral("MODBUS/TCP response length incorrect!");
const QString kTcpFunction = QStringLiteral("MODBUS/TCP Function number incorrect!");
const QString kTcpByteCount = QStringLiteral("MODBUS/TCP Number of Bytes incorrect!");
const QString kTcpDataword = QStringLiteral("MODBUS/TCP dataword length incorrect!");

// High byte first, as Modbus sends words: the bytes 0x09 and 0x10 give 9 * 256 + 16 = 2320, which
// is 0x0910.
uint16_t WordAt(std::span<const uint8_t> bytes, int index)
{
    return static_cast<uint16_t>(ByteAt(bytes, index) * 256 + ByteAt(bytes, index + 1));
}

ReplyFinding Resendable(const QString &text, int mode, int type) { return {text, mode, type, FindingKind::Resendable}; }
ReplyFinding Final(const QString &text, int mode, int type) { return {text, mode, type, FindingKind::Final}; }

// The CRC in the two bytes after `length` bytes from `from`, low byte first.
bool CrcMatches(std::span<const uint8_t> bytes, int from, int length)
{
    // A negative length becomes an empty block; cast to size_t without the clamp it would ask for
    // an enormous vector.
    std::vector<uint8_t> block(static_cast<size_t>(std::max(length, 0)));
    for (size_t i = 0; i < block.size(); ++i) block[i] = ByteAt(bytes, from + static_cast<int>(i));
    const uint16_t crc = CalcModbusCrc(block);
    // The CRC is the exception to the high-byte-first order: for 0x1234 the frame must hold 0x34
    // and then 0x12.
    return ByteAt(bytes, from + length) == (crc & 0xFF) && ByteAt(bytes, from + length + 1) == (crc >> 8);
}

// An exception reply counts only when it names the request's function with
// the exception flag and is intact; a damaged one is just a short reply that
// the request layer may send again.
bool IsRtuException(std::span<const uint8_t> bytes, int count, int expectedLength, uint8_t function)
{
    const int at = RtuReplyOffset(expectedLength);
    // An exception frame has 5 bytes (station, flagged function, code and two of CRC) against 8
    // for a write reply, hence the 3 less. The CRC covers the first three of them.
    return count == expectedLength - 3 && ByteAt(bytes, at + 1) == (function | ExceptionFlag) && CrcMatches(bytes, at, 3);
}

bool IsTcpException(std::span<const uint8_t> bytes, int count, uint16_t transactionId, uint8_t function)
{
    // TCP frames carry no CRC, so length, transaction ID and flagged function have to identify the
    // exception. The ID keeps a late answer to an earlier request from being taken for this one.
    return count == TcpExceptionReplyLength && WordAt(bytes, 0) == transactionId &&
           ByteAt(bytes, 7) == (function | ExceptionFlag);
}

ReplyFinding ExceptionFinding(uint8_t code, uint16_t wireRegister, bool tcp)
{
    const ExceptionCodeInfo info = DescribeExceptionCode(code, tcp);
    // Final, because the drive did receive the request and turned it down. For a known register
    // the description ends in a line break, which puts the error text on its own line.
    return Final(DescribeRegister(wireRegister) + info.Text, 1, info.ErrorType);
}

// The exception test has to come before the length test: an exception frame is shorter than the
// expected reply and would otherwise be reported as not enough data, and so as resendable.
ReplyCheckResult WriteReply(std::span<const uint8_t> bytes, int count, bool receivedFlag, uint8_t station,
                            uint16_t wireRegister, int expectedLength, bool recogniseException)
{
    const int at = RtuReplyOffset(expectedLength);
    if (!receivedFlag) return Resendable(kTimeout, 0, 1);
    if (recogniseException && IsRtuException(bytes, count, expectedLength, WriteFunction))
        return ExceptionFinding(ByteAt(bytes, at + 2), wireRegister, false);
    if (count < expectedLength) return Resendable(kNotEnough, 1, 2);
    if (ByteAt(bytes, at) != station) return Resendable(kStation, 0, 2);
    if (ByteAt(bytes, at + 1) != WriteFunction) return Resendable(kFunction, 0, 2);
    if (WordAt(bytes, at + 2) != wireRegister) return Resendable(kRegister, 0, 2);
    // The CRC covers all that lies between the start of the reply and its own two bytes: with 8
    // bytes expected and offset 0, that is the first 6. The echoed value is not compared here,
    // unlike in the TCP check.
    if (!CrcMatches(bytes, at, expectedLength - at - 2)) return Resendable(kCrc, 0, 2);
    return std::nullopt;
}

ReplyCheckResult WriteReplyTcp(std::span<const uint8_t> bytes, int count, bool receivedFlag,
                               uint16_t transactionId, uint16_t wireRegister, uint16_t value,
                               bool recogniseException)
{
    if (!receivedFlag) return Final(kTimeout, 0, 1);
    if (recogniseException && IsTcpException(bytes, count, transactionId, WriteFunction))
        return ExceptionFinding(ByteAt(bytes, 8), wireRegister, true);
    if (count < TcpWriteReplyLength) return Final(kNotEnough, 1, 2);
    if (ByteAt(bytes, 0) != (transactionId >> 8) || ByteAt(bytes, 1) != (transactionId & 0xFF))
        return Final(kTcpTransaction, 0, 4);
    if (ByteAt(bytes, 2) != 0 || ByteAt(bytes, 3) != 0) return Final(kTcpProtocol, 0, 4);
    // The length field counts the bytes after it: unit, function, two for the register and two for
    // the value make 6.
    if (ByteAt(bytes, 4) != 0 || ByteAt(bytes, 5) != 6) return Final(kTcpLength, 0, 4);
    if (ByteAt(bytes, 7) != WriteFunction) return Final(kTcpFunction, 0, 4);
    if (WordAt(bytes, 8) != wireRegister) return Final(kRegister, 0, 4);
    // The reply to a write repeats the value, so a different word means that the drive did not
    // confirm what was sent.
    if (WordAt(bytes, 10) != value) return Final(kTcpDataword, 0, 4);
    return std::nullopt;
}

} // namespace

ReplyCheckResult CheckReadReply(std::span<const uint8_t> bytes, int count, bool receivedFlag, uint8_t station,
                                int expectedLength, int reportMode)
{
    const int at = RtuReplyOffset(expectedLength);
    if (!receivedFlag) return Resendable(kTimeout, reportMode, 1);
    // Exception replies are not recognised for reads. With one register asked for, 7 bytes are due
    // and an exception has 5, so it ends here as a resendable short reply.
    if (count < expectedLength) return Resendable(kNotEnough, reportMode, 2);
    if (ByteAt(bytes, at) != station) return Resendable(kStation, reportMode, 2);
    if (ByteAt(bytes, at + 1) != ReadFunction) return Resendable(kFunction, reportMode, 2);
    // One register per request means exactly two data bytes.
    if (ByteAt(bytes, at + 2) != 2) return Resendable(kByteCount, reportMode, 2);
    if (!CrcMatches(bytes, at, expectedLength - at - 2)) return Resendable(kCrc, reportMode, 2);
    return std::nullopt;
}

// Gives the same finding as a wrong byte count, for a caller that has already decided the bytes
// are not the reply it waits for.
ReplyFinding NotTheReplyFinding(int reportMode) { return Resendable(kByteCount, reportMode, 2); }

ReplyCheckResult CheckWriteReply(std::span<const uint8_t> bytes, int count, bool receivedFlag, uint8_t station,
                                 uint16_t wireRegister, int expectedLength)
{
    return WriteReply(bytes, count, receivedFlag, station, wireRegister, expectedLength, true);
}

ReplyCheckResult CheckReadReplyTcp(std::span<const uint8_t> bytes, int count, bool receivedFlag,
                                   uint16_t transactionId)
{
    if (!receivedFlag) return Final(kTimeout, 0, 5);
    if (count < TcpReadReplyLength) return Final(kNotEnough, 0, 4);
    if (ByteAt(bytes, 0) != (transactionId >> 8) || ByteAt(bytes, 1) != (transactionId & 0xFF))
        return Final(kTcpTransaction, 0, 4);
    if (ByteAt(bytes, 2) != 0 || ByteAt(bytes, 3) != 0) return Final(kTcpProtocol, 0, 4);
    // Unit, function, byte count and two data bytes make 5, one less than in a write reply.
    if (ByteAt(bytes, 4) != 0 || ByteAt(bytes, 5) != 5) return Final(kTcpLength, 0, 4);
    if (ByteAt(bytes, 7) != ReadFunction) return Final(kTcpFunction, 0, 4);
    if (ByteAt(bytes, 8) != 2) return Final(kTcpByteCount, 0, 4);
    return std::nullopt;
}

ReplyCheckResult CheckWriteReplyTcp(std::span<const uint8_t> bytes, int count, bool receivedFlag,
                                    uint16_t transactionId, uint16_t wireRegister, uint16_t value)
{
    return WriteReplyTcp(bytes, count, receivedFlag, transactionId, wireRegister, value, true);
}

bool CheckReadReplyQuiet(std::span<const uint8_t> bytes, int count, bool receivedFlag, uint8_t station,
                         int expectedLength)
{
    // An empty optional means no fault was found, so the negation gives true for a good reply. The
    // report mode of 0 has no effect, as the finding is dropped.
    return !CheckReadReply(bytes, count, receivedFlag, station, expectedLength, 0);
}

bool CheckWriteReplyQuiet(std::span<const uint8_t> bytes, int count, bool receivedFlag, uint8_t station,
                          uint16_t wireRegister, int expectedLength)
{
    // Exceptions need no recognition here: such a frame fails the length test and gives false all
    // the same, without a search of the table for a description nobody reads.
    return !WriteReply(bytes, count, receivedFlag, station, wireRegister, expectedLength, false);
}

bool CheckReadReplyTcpQuiet(std::span<const uint8_t> bytes, int count, bool receivedFlag, uint16_t transactionId)
{
    return !CheckReadReplyTcp(bytes, count, receivedFlag, transactionId);
}

bool CheckWriteReplyTcpQuiet(std::span<const uint8_t> bytes, int count, bool receivedFlag,
                             uint16_t transactionId, uint16_t wireRegister, uint16_t value)
{
    return !WriteReplyTcp(bytes, count, receivedFlag, transactionId, wireRegister, value, false);
}

bool IsWholeRtuReply(std::span<const uint8_t> reply, uint8_t station, uint8_t function)
{
    // The function code sits in the second byte, so anything shorter cannot be judged yet.
    if (reply.size() < 2) return false;
    const bool exception = reply[1] == (function | ExceptionFlag);
    if (reply[1] != function && !exception) return false;
    const int length = RtuReplyLength(reply[1]);
    // The size must match exactly, so a reply with a stray byte behind it is not whole either. The
    // expected length follows from the function byte, which makes an intact exception frame count
    // as a whole reply.
    return reply.size() == static_cast<size_t>(length) && RtuFrameLength(reply, station, true) == length;
}

ExceptionCodeInfo DescribeExceptionCode(uint8_t code, bool tcp)
{
    switch (code) {
    case 1: return {QStringLiteral("Function Error reported by the Pemtra!"), 3};
    case 2: return {QStringLiteral("Register No. Error Reported by the Pemtra!"), 3};
    case 3: return {QStringLiteral("Write-in Upper/lower Limit Error"), 3};
    case 7: return {QStringLiteral("Write-in Error reported by the Pemtra!"), 3};
    case 0x71: return {QStringLiteral("CRC Error reported by the Pemtra!"), 3};
    case 0x72: return {QStringLiteral("Parity Error reported by the Pemtra!"), 3};
    case 0x73: return {QStringLiteral("Framing/Overrun Error reported by the Pemtra!"), 3};
    // A code not listed gets the short-reply text, and its error type depends on the transport:
    // code 4 gives type 2 over TCP and type 1 over RTU.
    default: return {kNotEnough, tcp ? 2 : 1};
    }
}

QString DescribeRegister(uint16_t wireRegister)
{
    return DescribeRegister(ParameterTable, wireRegister, CommSettings.RegisterBase);
}

QString DescribeRegister(const ParameterTableType &table, uint16_t wireRegister, int32_t registerBase)
{
    // The table holds the drive's own register numbers, so the number from the wire is converted
    // back with the register base before the search.
    const uint16_t driveRegister = DriveRegisterFromWire(wireRegister, registerBase);
    QString text = QStringLiteral("??");
    for (int i = 1; i <= table.Count; ++i) {
        const ParameterDef &def = table[i];
        if (def.Register != driveRegister) continue;
        // Numbers below 10 get a leading zero: group P, digit 1 and number 3 give "P1-03" followed
        // by the name, while number 12 gives "P1-12".
        text = QString(def.GroupLetter) + def.GroupDigit + QLatin1Char('-') +
               (def.Number < 10 ? QStringLiteral("0") : QString()) + QString::number(def.Number) +
               QLatin1Char(' ') + def.Name + QLatin1Char('\r');
    }
    return text;
}

} // namespace pemtra
