#pragma once
// The checks a received reply must pass, in their order, each failure giving
// the message, report mode, error type and kind that the request layer turns
// into a silent resend, an error report or a failure. Bytes in, finding out.

#include "drive_model/DriveTables.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <span>

namespace pemtra {

enum class FindingKind {
    Resendable,  // the request may be sent again silently while tries are left
    Final,       // reported or failed at once
};

struct ReplyFinding {
    QString Text;
    int ReportMode = 0;  // 0 Retry/Abort; 1 also Ignore; or the mode the request passed in
    int ErrorType = 1;   // 1..5, selects the list of causes in the error window
    FindingKind Kind = FindingKind::Resendable;

    bool operator==(const ReplyFinding &) const = default;
};

// No finding: the reply is accepted.
using ReplyCheckResult = std::optional<ReplyFinding>;

// `received` is the receive buffer (bytes beyond it count as 0), `receivedCount`
// the bytes collected, `receivedFlag` whether any byte arrived at all. The
// expected length of a serial check is 7 or 8, or 15 or 16 with echo-back.
ReplyCheckResult CheckReadReply(std::span<const uint8_t> received, int receivedCount, bool receivedFlag,
                                uint8_t station, int expectedLength, int reportMode);
ReplyCheckResult CheckWriteReply(std::span<const uint8_t> received, int receivedCount, bool receivedFlag,
                                 uint8_t station, uint16_t wireRegister, int expectedLength);
ReplyCheckResult CheckReadReplyTcp(std::span<const uint8_t> received, int receivedCount, bool receivedFlag,
                                   uint16_t transactionId);
ReplyCheckResult CheckWriteReplyTcp(std::span<const uint8_t> received, int receivedCount, bool receivedFlag,
                                    uint16_t transactionId, uint16_t wireRegister, uint16_t value);

// Bytes that are not the request's reply but would pass its checks all the
// same (a read request sent back by a converter, its register's high byte
// 2 read as the byte count, its CRC matching by chance): as the byte count's
// finding, which such bytes give for every other register.
ReplyFinding NotTheReplyFinding(int reportMode);

// The same checks for the requests that show no dialogs: true when accepted.
// The write checks take an exception reply for a short one. A failure is
// resendable on the serial link and final on Modbus/TCP.
bool CheckReadReplyQuiet(std::span<const uint8_t> received, int receivedCount, bool receivedFlag, uint8_t station,
                         int expectedLength);
bool CheckWriteReplyQuiet(std::span<const uint8_t> received, int receivedCount, bool receivedFlag, uint8_t station,
                          uint16_t wireRegister, int expectedLength);
bool CheckReadReplyTcpQuiet(std::span<const uint8_t> received, int receivedCount, bool receivedFlag,
                            uint16_t transactionId);
bool CheckWriteReplyTcpQuiet(std::span<const uint8_t> received, int receivedCount, bool receivedFlag,
                             uint16_t transactionId, uint16_t wireRegister, uint16_t value);

// Whether `reply` is one whole reply of `station` to a request of
// `function`, normal or exception, by its length and CRC alone: what its
// checks would say of its contents does not matter.
bool IsWholeRtuReply(std::span<const uint8_t> reply, uint8_t station, uint8_t function);

// Text and error type of an exception code; a code the drive does not use
// reads as too little data, type 1 on the serial link and 2 over Modbus/TCP.
struct ExceptionCodeInfo {
    QString Text;
    int ErrorType = 3;
};
ExceptionCodeInfo DescribeExceptionCode(uint8_t code, bool tcp);

// "b1-01 Reference Source\r" for the parameter at a wire register (the last
// table entry wins when several share it), "??" when none has it.
QString DescribeRegister(uint16_t wireRegister);  // ParameterTable, CommSettings.RegisterBase
QString DescribeRegister(const ParameterTableType &table, uint16_t wireRegister, int32_t registerBase);

} // namespace pemtra
