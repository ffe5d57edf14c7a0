// Reply checks of Modbus RTU and Modbus/TCP. The input is a request and the
// bytes received for it:
//   byte 0     bit 0 write (else read), bit 1 echo-back (serial), bit 2 nothing
//              received, bit 3 the received count is byte 8 (else the bytes
//              that follow), bits 4-6 the report mode a serial read passes in,
//              bit 7 Modbus/TCP (else serial)
//   byte 1     station (serial)
//   bytes 2-3  transaction identifier (Modbus/TCP)
//   bytes 4-5  wire register
//   bytes 6-7  value written (Modbus/TCP; the serial link does not compare it)
//   byte 8     received count (see bit 3)
//   then       the received bytes

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"
#include "tests/fuzz/FuzzSupport.h"

#include <vector>

using namespace pemtra;
using fuzz::Require;

namespace {

constexpr size_t kHeaderLength = 9;

struct Exchange {
    bool tcp = false;
    bool write = false;
    bool echo = false;
    bool receivedFlag = true;
    int reportMode = 0;
    uint8_t station = 0;
    uint16_t transactionId = 0;
    uint16_t wireRegister = 0;
    uint16_t value = 0;
    std::vector<uint8_t> bytes;  // exactly the received bytes, so a read past either end is caught
    int count = 0;

    // Beyond the received bytes 0, as the zero-filled receive buffer gives.
    uint8_t At(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < bytes.size() ? bytes[static_cast<size_t>(index)] : 0;
    }
    int WordAt(int index) const { return At(index) * 256 + At(index + 1); }
    int Offset() const { return echo ? EchoLength : 0; }
};

bool CrcHolds(const Exchange &x, int from, int length)
{
    std::vector<uint8_t> block;
    for (int i = 0; i < length; ++i) block.push_back(x.At(from + i));
    const uint16_t crc = CalcModbusCrc(block);
    return x.At(from + length) == (crc & 0xFF) && x.At(from + length + 1) == (crc >> 8);
}

// The serial reply that answers the request: long enough, from the station,
// with the request's function, byte count or register, and an intact CRC.
bool AnswersRtu(const Exchange &x, int expected)
{
    const int at = x.Offset();
    if (!x.receivedFlag || x.count < expected || x.At(at) != x.station) return false;
    const bool fields = x.write ? x.At(at + 1) == WriteFunction && x.WordAt(at + 2) == x.wireRegister
                                : x.At(at + 1) == ReadFunction && x.At(at + 2) == 2;
    return fields && CrcHolds(x, at, expected - at - 2);
}

// The Modbus/TCP reply that answers the request: its transaction, protocol 0,
// the length of a read or write reply, the request's function, and the byte
// count or the register and value written. The unit identifier is not looked at.
bool AnswersTcp(const Exchange &x)
{
    if (!x.receivedFlag || x.count < (x.write ? TcpWriteReplyLength : TcpReadReplyLength)) return false;
    if (x.WordAt(0) != x.transactionId || x.WordAt(2) != 0) return false;
    if (x.write)
        return x.WordAt(4) == 6 && x.At(7) == WriteFunction && x.WordAt(8) == x.wireRegister &&
               x.WordAt(10) == x.value;
    return x.WordAt(4) == 5 && x.At(7) == ReadFunction && x.At(8) == 2;
}

void CheckRtu(const Exchange &x)
{
    const std::span<const uint8_t> received(x.bytes);
    const int expected = ExpectedRtuReplyLength(x.write ? WriteFunction : ReadFunction, x.echo);
    Require(expected == (x.write ? 8 : 7) + (x.echo ? 8 : 0), "the expected length follows function and echo");

    const bool answers = AnswersRtu(x, expected);
    const ReplyCheckResult finding =
        x.write ? CheckWriteReply(received, x.count, x.receivedFlag, x.station, x.wireRegister, expected)
                : CheckReadReply(received, x.count, x.receivedFlag, x.station, expected, x.reportMode);
    Require(!finding == answers, "a reply is accepted exactly when it answers the request");
    if (finding) {
        const bool exception = x.write && x.receivedFlag && x.count == expected - 3 &&
                               x.At(x.Offset() + 1) == (WriteFunction | ExceptionFlag) && CrcHolds(x, x.Offset(), 3);
        Require(!finding->Text.isEmpty(), "a finding has a text");
        Require(finding->ErrorType >= 1 && finding->ErrorType <= 5, "a finding's error type is 1 to 5");
        Require((finding->Kind == FindingKind::Final) == exception, "only a write exception reply is final on the serial link");
        Require(x.write ? finding->ReportMode <= 1 : finding->ReportMode == x.reportMode,
                "read findings carry the request's report mode, write findings 0 or 1");
    }

    const bool quiet = x.write ? CheckWriteReplyQuiet(received, x.count, x.receivedFlag, x.station, x.wireRegister, expected)
                               : CheckReadReplyQuiet(received, x.count, x.receivedFlag, x.station, expected);
    Require(quiet == answers, "the quiet check accepts what the full check accepts");
    if (answers && !x.write)
        Require(RtuReadReplyValue(received, expected) == x.WordAt(x.Offset() + 3),
                "the value comes from the reply's data bytes");
}

void CheckTcp(const Exchange &x)
{
    const std::span<const uint8_t> received(x.bytes);
    const bool answers = AnswersTcp(x);
    const ReplyCheckResult finding =
        x.write ? CheckWriteReplyTcp(received, x.count, x.receivedFlag, x.transactionId, x.wireRegister, x.value)
                : CheckReadReplyTcp(received, x.count, x.receivedFlag, x.transactionId);
    Require(!finding == answers, "a reply is accepted exactly when it answers the request");
    if (finding) {
        Require(!finding->Text.isEmpty(), "a finding has a text");
        Require(finding->ErrorType >= 1 && finding->ErrorType <= 5, "a finding's error type is 1 to 5");
        Require(finding->Kind == FindingKind::Final, "every Modbus/TCP finding is final");
        // Exception replies are short ones too.
        Require((finding->ReportMode == 1) == (x.write && x.receivedFlag && x.count < TcpWriteReplyLength),
                "only short write replies offer Ignore");
    }

    const bool quiet = x.write ? CheckWriteReplyTcpQuiet(received, x.count, x.receivedFlag, x.transactionId,
                                                         x.wireRegister, x.value)
                               : CheckReadReplyTcpQuiet(received, x.count, x.receivedFlag, x.transactionId);
    Require(quiet == answers, "the quiet check accepts what the full check accepts");
    if (answers && !x.write)
        Require(TcpReadReplyValue(received) == x.WordAt(9), "the value comes from the reply's data bytes");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::StartWithDriveTables(argc, argv);  // the register descriptions of exception replies
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHeaderLength) return 0;
    Exchange x;
    x.write = data[0] & 1;
    x.echo = data[0] & 2;
    x.receivedFlag = !(data[0] & 4);
    x.reportMode = (data[0] >> 4) & 7;
    x.tcp = data[0] & 0x80;
    x.station = data[1];
    x.transactionId = static_cast<uint16_t>(data[2] * 256 + data[3]);
    x.wireRegister = static_cast<uint16_t>(data[4] * 256 + data[5]);
    x.value = static_cast<uint16_t>(data[6] * 256 + data[7]);
    x.bytes.assign(data + kHeaderLength, data + size);
    x.count = (data[0] & 8) ? data[8] : static_cast<int>(x.bytes.size());
    if (x.tcp)
        CheckTcp(x);
    else
        CheckRtu(x);
    return 0;
}
