/*
 * Pins the exact bytes of Modbus requests and the verdict on each kind of reply, over serial and
 * over TCP, without a port or a drive. The frame tests compare builders and value readers with
 * literal byte strings. The reply tests run tables of named cases, each one frame with a single
 * expected finding, through a reporting check and its quiet counterpart, so the two cannot drift
 * apart. Write findings also name the parameter, which depends on the global ParameterTable and
 * CommSettings.RegisterBase; the DescribedTable fixture fills the table and puts both back after
 * each test.
 */
#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"
#include "comm/CommState.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemtra {
namespace {

using Bytes = std::vector<uint8_t>;

// The spaces are there only for the reader and are dropped before decoding. Copying into uint8_t
// makes "FF" the value 255 whether or not char is signed.
Bytes Hex(const char *hex)
{
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    return Bytes(raw.begin(), raw.end());
}

// Bytes with their Modbus RTU CRC appended.
Bytes Rtu(const char *hex)
{
    // The CRC goes on low byte first, as on the wire: for 1F 03 00 4D 00 01 it is 0xA317, so 17
    // and then A3 are added. It comes from the code under test, so the literal CRCs in the frame
    // tests are what anchor it.
    Bytes bytes = Hex(hex);
    const uint16_t crc = CalcModbusCrc(bytes);
    bytes.push_back(static_cast<uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<uint8_t>(crc >> 8));
    return bytes;
}

// Takes the first part by value, so shared frames such as `echo` and `good` stay unchanged for
// later rows.
Bytes Join(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Same notation as Hex, but as the QByteArray the request builders' results are compared with.
QByteArray Wire(const char *hex) { return QByteArray::fromHex(QByteArray(hex).replace(' ', "")); }

const QString kTimeout = QStringLiteral("Timeout: No message received from the Pemtra!");
const QString kNotEnough = QStringLiteral("Not enough data received from the Pemtra!");

// The two outcomes differ only in the kind: a Resendable finding and a Final one with the same
// text, mode and type are not interchangeable in these tables.
ReplyFinding Resend(const QString &text, int mode, int type) { return {text, mode, type, FindingKind::Resendable}; }
ReplyFinding Final(const QString &text, int mode, int type) { return {text, mode, type, FindingKind::Final}; }

// ---------------------------------------------------------------- frames

TEST(ModbusFrames, CrcOfTheIdentityReadIsSentLowByteFirst)
{
    // Station 31 is 0x1F. The number and the frame are checked separately, so a wrong CRC can be
    // told from a right one sent in the wrong byte order.
    EXPECT_EQ(CalcModbusCrc(Hex("1F 03 00 4D 00 01")), 0xA317);
    EXPECT_EQ(BuildReadRequestRtu(31, 0x004D), Wire("1F 03 00 4D 00 01 17 A3"));
}

TEST(ModbusFrames, RequestLayouts)
{
    // Station 0x20, register 0x0180 and value 0xFFFE each go high byte first; only the closing CRC
    // is low byte first.
    EXPECT_EQ(BuildWriteRequestRtu(0x20, 0x0180, 0xFFFE), Wire("20 06 01 80 FF FE 4F 1F"));

    // Reads go to unit 0, writes to unit 1; no CRC on Modbus/TCP.
    EXPECT_EQ(BuildReadRequestTcp(0x1234, 0x004C), Wire("12 34 00 00 00 06 00 03 00 4C 00 01"));
    // The length field 00 06 counts what follows it: unit, function, two register bytes and two
    // value bytes.
    EXPECT_EQ(BuildWriteRequestTcp(0xFFFF, 0x08FF, 0x0102), Wire("FF FF 00 00 00 06 01 06 08 FF 01 02"));
}

// The base is added on the way out and taken off on the way back, both modulo 65536. With base -1,
// register 0x0000 goes out as 0xFFFF, and 0xFFFF comes back as 0x0000, so the two functions stay
// inverse even at the edge.
TEST(ModbusFrames, WireRegisterFollowsTheRegisterBaseIn16Bits)
{
    EXPECT_EQ(WireRegister(0x004D, 0), 0x004D);
    EXPECT_EQ(WireRegister(0x004D, -1), 0x004C);
    EXPECT_EQ(WireRegister(0x0000, -1), 0xFFFF);
    EXPECT_EQ(DriveRegisterFromWire(0xFFFF, -1), 0x0000);
    EXPECT_EQ(DriveRegisterFromWire(0x017F, -1), 0x0180);
}

TEST(ModbusFrames, TransactionIdWrapsAfter65535)
{
    EXPECT_EQ(NextTransactionId(41), 42);
    EXPECT_EQ(NextTransactionId(65535), 0);
}

// A read reply is 7 bytes: station, function, byte count, two data bytes and two CRC bytes. A
// write reply is 8: station, function, two register bytes, two value bytes and the CRC. An adapter
// that echoes puts the 8-byte request in front, giving 15 and 16, and the reply then starts at
// offset 8. The offset is derived from the expected length alone, so these four lengths must stay
// distinct.
TEST(ModbusFrames, ExpectedLengthsAndEchoOffset)
{
    EXPECT_EQ(ExpectedRtuReplyLength(ReadFunction, false), 7);
    EXPECT_EQ(ExpectedRtuReplyLength(WriteFunction, false), 8);
    EXPECT_EQ(ExpectedRtuReplyLength(ReadFunction, true), 15);
    EXPECT_EQ(ExpectedRtuReplyLength(WriteFunction, true), 16);
    EXPECT_EQ(RtuReplyOffset(7), 0);
    EXPECT_EQ(RtuReplyOffset(8), 0);
    EXPECT_EQ(RtuReplyOffset(15), 8);
    EXPECT_EQ(RtuReplyOffset(16), 8);
}

TEST(ModbusFrames, ReadValueComesFromTheReplyProper)
{
    // 0x75 0x4E is 117 * 256 + 78 = 30030. In the next check the expected length 15 moves the
    // start to byte 8, so the value is taken from bytes 11 and 12 and not from the echoed request.
    EXPECT_EQ(RtuReadReplyValue(Rtu("1F 03 02 75 4E"), 7), 30030);
    EXPECT_EQ(RtuReadReplyValue(Join(Hex("1F 03 00 4D 00 01 17 A3"), Rtu("1F 03 02 01 02")), 15), 0x0102);
    EXPECT_EQ(TcpReadReplyValue(Hex("00 07 00 00 00 05 00 03 02 FF FE")), 0xFFFE);
}

// ---------------------------------------------------------------- serial read

struct ReadCase {
    const char *what;
    Bytes bytes;
    // Passed separately from the bytes: false stands for a wait that ended with nothing received,
    // which gives the timeout finding and not the one for a short reply.
    bool received;
    int expected;
    // An empty result means the reply is accepted.
    ReplyCheckResult want;
};

// All findings of a serial read are resendable; type 1 is the timeout and type 2 the rest. The 5
// in the expected findings is the mode handed to the check below, not something read from the
// reply.
TEST(ReplyChecks, SerialReadInOrder)
{
    const Bytes good = Rtu("1F 03 02 75 4E");
    const Bytes echo = Hex("1F 03 00 4D 00 01 17 A3");
    Bytes badCrc = good;
    // Byte 6 is the last of the seven, the high byte of the CRC, so everything before it still
    // matches.
    badCrc[6] ^= 0xFF;
    Bytes wrongStationAndCrc = Hex("1E 04 02 75 4E 00 00");  // the station is checked before the CRC
    // Length is judged before content: an intact exception reply has only 5 bytes, fewer than 7,
    // so a read reports it as short without looking at its code. Extra bytes are harmless, because
    // only the expected length is examined. With an echo expected, a complete 7-byte reply alone
    // is short of 15.
    const std::vector<ReadCase> cases = {
        {"accepted", good, true, 7, std::nullopt},
        {"stray bytes after the reply", Join(good, Hex("55 AA 00")), true, 7, std::nullopt},
        {"nothing arrived", {}, false, 7, Resend(kTimeout, 5, 1)},
        {"one byte short", Bytes(good.begin(), good.end() - 1), true, 7, Resend(kNotEnough, 5, 2)},
        {"exception to a read is only short", Rtu("1F 83 02"), true, 7, Resend(kNotEnough, 5, 2)},
        {"wrong station", wrongStationAndCrc, true, 7,
         Resend(QStringLiteral("Station number returned does not match!"), 5, 2)},
        {"wrong function", Rtu("1F 04 02 75 4E"), true, 7,
         Resend(QStringLiteral("Function number returned does not match!"), 5, 2)},
        {"wrong byte count", Rtu("1F 03 04 75 4E"), true, 7,
         Resend(QStringLiteral("Number of Bytes Received does not match!"), 5, 2)},
        {"bad CRC", badCrc, true, 7, Resend(QStringLiteral("Received CRC does not match!"), 5, 2)},
        {"echo then reply", Join(echo, good), true, 15, std::nullopt},
        {"echo not compared", Join(Hex("00 00 00 00 00 00 00 00"), good), true, 15, std::nullopt},
        {"echo expected, reply alone", good, true, 15, Resend(kNotEnough, 5, 2)},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CheckReadReply(c.bytes, static_cast<int>(c.bytes.size()), c.received, 31, c.expected, 5), c.want);
        // The quiet check takes no mode and returns only whether the reply is accepted, which must
        // be the case exactly when the reporting check finds nothing.
        EXPECT_EQ(CheckReadReplyQuiet(c.bytes, static_cast<int>(c.bytes.size()), c.received, 31, c.expected),
                  !c.want.has_value());
    }
}

TEST(ReplyChecks, SerialReadCarriesTheModeOfTheRequest)
{
    // The result is dereferenced directly, which relies on an empty, unreceived reply giving a
    // finding.
    EXPECT_EQ(CheckReadReply({}, 0, false, 31, 7, 0)->ReportMode, 0);
    EXPECT_EQ(CheckReadReply({}, 0, false, 31, 7, 5)->ReportMode, 5);
}

TEST(ReplyChecks, CountBeyondTheBytesGivenReadsZeros)
{
    // The receive buffer is zero-filled; a check never reads outside what it is given.
    const Bytes bytes = Hex("1F 03");
    // Seven bytes are claimed but two given. Station and function match, then the byte count at
    // index 2 reads as 0 instead of 2, so that is the finding, ahead of any CRC check.
    EXPECT_EQ(CheckReadReply(bytes, 7, true, 31, 7, 0),
              Resend(QStringLiteral("Number of Bytes Received does not match!"), 0, 2));
}

// ---------------------------------------------------------------- register description

class DescribedTable : public ::testing::Test {
protected:
    // The table is a global, so it is copied whole before being changed. Setting Count to 0 does
    // not clear the old entries; Add overwrites them from the first one on. Two entries share
    // register 0x0203 on purpose, to fix which one gives the name.
    void SetUp() override
    {
        saved_ = std::make_unique<ParameterTableType>(ParameterTable);
        savedBase_ = CommSettings.RegisterBase;
        ParameterTable.Count = 0;
        Add('b', '1', 1, 0x0180, "Reference Source");
        Add('P', '1', 3, 0x0203, "Old Name");
        Add('P', '1', 13, 0x0203, "Number Thirteen");
        Add('E', '2', 100, 0x0310, "Hundred");
    }
    // Runs even after a failed assertion, so the short table and a changed register base do not
    // leak into other tests.
    void TearDown() override
    {
        ParameterTable = *saved_;
        CommSettings.RegisterBase = savedBase_;
    }
    static void Add(char letter, char digit, uint16_t number, uint16_t reg, const char *name)
    {
        // Entries count from 1: the index is raised before use, so after Count = 0 the first entry
        // lands at 1 and Count stays the index of the last one. Fields not set here keep what the
        // entry held before.
        ParameterDef &def = ParameterTable[++ParameterTable.Count];
        def.GroupLetter = QLatin1Char(letter);
        def.GroupDigit = QLatin1Char(digit);
        def.Number = number;
        def.Register = reg;
        def.Name = QString::fromLatin1(name);
    }

private:
    std::unique_ptr<ParameterTableType> saved_;
    int32_t savedBase_ = 0;
};

TEST_F(DescribedTable, NamesTheParameterAtTheRegister)
{
    CommSettings.RegisterBase = 0;
    EXPECT_EQ(DescribeRegister(0x0180), QStringLiteral("b1-01 Reference Source\r"));
    EXPECT_EQ(DescribeRegister(0x0203), QStringLiteral("P1-13 Number Thirteen\r"));  // last entry wins
    EXPECT_EQ(DescribeRegister(0x0310), QStringLiteral("E2-100 Hundred\r"));
    EXPECT_EQ(DescribeRegister(0x0103), QStringLiteral("??"));
    CommSettings.RegisterBase = -1;
    EXPECT_EQ(DescribeRegister(0x017F), QStringLiteral("b1-01 Reference Source\r"));
}

// ---------------------------------------------------------------- serial write

struct WriteCase {
    const char *what;
    Bytes bytes;
    bool received;
    int expected;
    ReplyCheckResult want;
    // What the quiet check must return, written out in each row instead of being derived from
    // `want`.
    bool quietAccepted;
};

TEST_F(DescribedTable, SerialWriteInOrder)
{
    CommSettings.RegisterBase = 0;
    const QString desc = QStringLiteral("b1-01 Reference Source\r");
    const Bytes good = Rtu("1F 06 01 80 00 02");
    // Stands for the echoed request. It is written out with zeros at its end and not built with
    // Rtu, since the check only has to step over its eight bytes.
    const Bytes echo = Hex("1F 06 01 80 00 02 00 00");
    Bytes badCrc = good;
    badCrc[7] ^= 0x01;
    Bytes damagedException = Rtu("1F 86 02");
    // Spoils the last CRC byte but keeps the length at 5, so only the CRC tells this frame from a
    // real exception reply.
    damagedException[4] ^= 0x01;
    // A reply shorter than expected is first tried as an exception: station, then 0x86 (write
    // function 06 with the top bit set), a code and a good CRC. If it is one, the drive has
    // answered, so the finding is Final, in mode 1, and starts with the parameter's name.
    // Otherwise it is merely short and may be resent. With an echo, the exception is looked for at
    // byte 8, so 8 + 5 = 13 bytes are still fewer than 16. Mismatches in a full-length reply use
    // mode 0 and carry no name.
    const std::vector<WriteCase> cases = {
        {"accepted", good, true, 8, std::nullopt, true},
        {"another value echoed is not compared", Rtu("1F 06 01 80 12 34"), true, 8, std::nullopt, true},
        {"a wrong byte after the reply is ignored", Join(good, Hex("FF")), true, 8, std::nullopt, true},
        {"nothing arrived", {}, false, 8, Resend(kTimeout, 0, 1), false},
        {"exception 2", Rtu("1F 86 02"), true, 8,
         Final(desc + QStringLiteral("Register No. Error Reported by the Pemtra!"), 1, 3), false},
        {"exception 3", Rtu("1F 86 03"), true, 8, Final(desc + QStringLiteral("Write-in Upper/lower Limit Error"), 1, 3),
         false},
        {"exception 0x73", Rtu("1F 86 73"), true, 8,
         Final(desc + QStringLiteral("Framing/Overrun Error reported by the Pemtra!"), 1, 3), false},
        {"unlisted exception code", Rtu("1F 86 10"), true, 8, Final(desc + kNotEnough, 1, 1), false},
        {"exception after the echo", Join(echo, Rtu("1F 86 07")), true, 16,
         Final(desc + QStringLiteral("Write-in Error reported by the Pemtra!"), 1, 3), false},
        // Only an intact exception reply is believed; anything else of that length is short.
        {"exception with a bad CRC", damagedException, true, 8, Resend(kNotEnough, 1, 2), false},
        {"five bytes without the exception flag", Rtu("1F 06 02"), true, 8, Resend(kNotEnough, 1, 2), false},
        {"exception flag on another function", Rtu("1F 83 02"), true, 8, Resend(kNotEnough, 1, 2), false},
        {"short", Bytes(good.begin(), good.begin() + 6), true, 8, Resend(kNotEnough, 1, 2), false},
        {"wrong station", Rtu("01 06 01 80 00 02"), true, 8,
         Resend(QStringLiteral("Station number returned does not match!"), 0, 2), false},
        {"wrong function", Rtu("1F 10 01 80 00 02"), true, 8,
         Resend(QStringLiteral("Function number returned does not match!"), 0, 2), false},
        {"wrong register", Rtu("1F 06 01 81 00 02"), true, 8,
         Resend(QStringLiteral("Parameter register number received does not match!"), 0, 2), false},
        {"bad CRC", badCrc, true, 8, Resend(QStringLiteral("Received CRC does not match!"), 0, 2), false},
        {"echo then reply", Join(echo, good), true, 16, std::nullopt, true},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.bytes.size());
        EXPECT_EQ(CheckWriteReply(c.bytes, count, c.received, 31, 0x0180, c.expected), c.want);
        EXPECT_EQ(CheckWriteReplyQuiet(c.bytes, count, c.received, 31, 0x0180, c.expected), c.quietAccepted);
    }
}

TEST_F(DescribedTable, SerialWriteExceptionToAnUnknownRegister)
{
    CommSettings.RegisterBase = 0;
    EXPECT_EQ(CheckWriteReply(Rtu("1F 86 02"), 5, true, 31, 0x0103, 8),
              Final(QStringLiteral("??Register No. Error Reported by the Pemtra!"), 1, 3));
}

// ---------------------------------------------------------------- Modbus/TCP read

TEST(ReplyChecks, TcpReadInOrder)
{
    // The two bytes differ, so one row can spoil the high byte and another the low byte, showing
    // that both are compared.
    const uint16_t tid = 0x0107;
    // An accepted reply has 11 bytes: two each for transaction, protocol and length, then unit,
    // function, byte count and two data bytes; the length field 5 counts from the unit on. Unlike
    // on serial, no finding here is resendable, and a timeout has type 5 where the others have
    // type 4. An exception has 9 bytes and is reported as short, as in a serial read.
    const std::vector<ReadCase> cases = {
        {"accepted", Hex("01 07 00 00 00 05 00 03 02 75 4E"), true, 11, std::nullopt},
        {"unit identifier not checked", Hex("01 07 00 00 00 05 09 03 02 75 4E"), true, 11, std::nullopt},
        {"nothing arrived", {}, false, 11, Final(kTimeout, 0, 5)},
        {"short", Hex("01 07 00 00 00 05 00 03 02 75"), true, 11, Final(kNotEnough, 0, 4)},
        {"exception is only short", Hex("01 07 00 00 00 03 00 83 02"), true, 11, Final(kNotEnough, 0, 4)},
        {"transaction high byte", Hex("02 07 00 00 00 05 00 03 02 75 4E"), true, 11,
         Final(QStringLiteral("MODBUS/TCP transaction ID incorrect!"), 0, 4)},
        {"transaction low byte", Hex("01 08 00 00 00 05 00 03 02 75 4E"), true, 11,
         Final(QStringLiteral("MODBUS/TCP transaction ID incorrect!"), 0, 4)},
        {"protocol", Hex("01 07 00 01 00 05 00 03 02 75 4E"), true, 11,
         Final(QStringLiteral("MODBUS/TCP protocol number incorrect!"), 0, 4)},
        {"length", Hex("01 07 00 00 00 06 00 03 02 75 4E"), true, 11,
         Final(QStringLiteral("MODBUS/TCP response length incorrect!"), 0, 4)},
        {"function", Hex("01 07 00 00 00 05 00 04 02 75 4E"), true, 11,
         Final(QStringLiteral("MODBUS/TCP Function number incorrect!"), 0, 4)},
        {"byte count", Hex("01 07 00 00 00 05 00 03 03 75 4E"), true, 11,
         Final(QStringLiteral("MODBUS/TCP Number of Bytes incorrect!"), 0, 4)},
    };
    for (const ReadCase &c : cases) {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.bytes.size());
        EXPECT_EQ(CheckReadReplyTcp(c.bytes, count, c.received, tid), c.want);
        EXPECT_EQ(CheckReadReplyTcpQuiet(c.bytes, count, c.received, tid), !c.want.has_value());
    }
}

// ---------------------------------------------------------------- Modbus/TCP write

TEST_F(DescribedTable, TcpWriteInOrder)
{
    // With base -1 the wire register 0x017F below belongs to drive register 0x0180, so the
    // expected names also show that the check converts back before looking the parameter up.
    CommSettings.RegisterBase = -1;
    const QString desc = QStringLiteral("b1-01 Reference Source\r");
    const uint16_t tid = 0xFFFF;
    const uint16_t wire = 0x017F;
    // An exception is 9 bytes, with 0x86 at index 7 and the code at index 8, and must carry this
    // request's transaction to be believed. Unlike the serial check, this one also compares the
    // echoed value, so 00 03 is refused when 2 was written. The types differ too: an unlisted code
    // gives type 2 here but 1 on serial, and a timeout gives type 1 here but 5 for a TCP read.
    const std::vector<WriteCase> cases = {
        {"accepted", Hex("FF FF 00 00 00 06 01 06 01 7F 00 02"), true, 12, std::nullopt, true},
        {"nothing arrived", {}, false, 12, Final(kTimeout, 0, 1), false},
        {"exception 1", Hex("FF FF 00 00 00 03 01 86 01"), true, 12,
         Final(desc + QStringLiteral("Function Error reported by the Pemtra!"), 1, 3), false},
        {"exception 0x71", Hex("FF FF 00 00 00 03 01 86 71"), true, 12,
         Final(desc + QStringLiteral("CRC Error reported by the Pemtra!"), 1, 3), false},
        {"exception 0x72", Hex("FF FF 00 00 00 03 01 86 72"), true, 12,
         Final(desc + QStringLiteral("Parity Error reported by the Pemtra!"), 1, 3), false},
        {"unlisted exception code", Hex("FF FF 00 00 00 03 01 86 04"), true, 12, Final(desc + kNotEnough, 1, 2),
         false},
        // An exception reply of another transaction is no answer to this write.
        {"exception of another transaction", Hex("00 00 00 00 00 03 01 86 02"), true, 12, Final(kNotEnough, 1, 2),
         false},
        {"nine bytes without the exception flag", Hex("FF FF 00 00 00 03 01 06 02"), true, 12,
         Final(kNotEnough, 1, 2), false},
        {"short", Hex("FF FF 00 00 00 06 01 06 01 7F 00"), true, 12, Final(kNotEnough, 1, 2), false},
        {"transaction", Hex("FF FE 00 00 00 06 01 06 01 7F 00 02"), true, 12,
         Final(QStringLiteral("MODBUS/TCP transaction ID incorrect!"), 0, 4), false},
        {"protocol", Hex("FF FF 01 00 00 06 01 06 01 7F 00 02"), true, 12,
         Final(QStringLiteral("MODBUS/TCP protocol number incorrect!"), 0, 4), false},
        {"length", Hex("FF FF 00 00 00 05 01 06 01 7F 00 02"), true, 12,
         Final(QStringLiteral("MODBUS/TCP response length incorrect!"), 0, 4), false},
        {"function", Hex("FF FF 00 00 00 06 01 03 01 7F 00 02"), true, 12,
         Final(QStringLiteral("MODBUS/TCP Function number incorrect!"), 0, 4), false},
        {"register", Hex("FF FF 00 00 00 06 01 06 01 80 00 02"), true, 12,
         Final(QStringLiteral("Parameter register number received does not match!"), 0, 4), false},
        {"value", Hex("FF FF 00 00 00 06 01 06 01 7F 00 03"), true, 12,
         Final(QStringLiteral("MODBUS/TCP dataword length incorrect!"), 0, 4), false},
    };
    for (const WriteCase &c : cases) {
        SCOPED_TRACE(c.what);
        const int count = static_cast<int>(c.bytes.size());
        // The final 2 is the value written, matching the 00 02 that ends the accepted frame.
        EXPECT_EQ(CheckWriteReplyTcp(c.bytes, count, c.received, tid, wire, 2), c.want);
        EXPECT_EQ(CheckWriteReplyTcpQuiet(c.bytes, count, c.received, tid, wire, 2), c.quietAccepted);
    }
}

} // namespace
} // namespace pemtra
