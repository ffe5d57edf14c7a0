// Reply checks of the flash protocol. The input is what was expected and the
// bytes received:
//   byte 0     bit 0 a data reply (else a command reply), bit 1 the last
//              block's, bit 2 nothing received, bit 3 the received count is
//              byte 1 times 2 (else the bytes that follow)
//   byte 1     received count (see bit 3)
//   byte 2     slave address expected
//   byte 3     function expected
//   then       the received bytes

#include "flash/FlashFrames.h"
#include "tests/fuzz/FuzzSupport.h"

#include <QString>
#include <array>
#include <vector>

using namespace pemtra;
using fuzz::Require;

namespace {

constexpr size_t kHeaderLength = 4;

// The CRC of Modbus RTU from a table, apart from the program's bitwise one.
uint16_t TableCrc(const std::vector<uint8_t> &bytes, size_t length)
{
    static const std::array<uint16_t, 256> table = [] {
        std::array<uint16_t, 256> t{};
        for (unsigned n = 0; n < 256; ++n) {
            uint16_t c = static_cast<uint16_t>(n);
            for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : static_cast<uint16_t>(c >> 1);
            t[n] = c;
        }
        return t;
    }();
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < length; ++i) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    fuzz::StartCore(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHeaderLength) return 0;
    FlashReplyExpectation expected;
    expected.block = data[0] & 1;
    expected.lastBlock = data[0] & 2;
    expected.slave = data[2];
    expected.function = data[3];
    const bool received = !(data[0] & 4);
    // Exactly the received bytes, so a read past either end is caught.
    const std::vector<uint8_t> bytes(data + kHeaderLength, data + size);
    const int count = (data[0] & 8) ? data[1] * 2 : static_cast<int>(bytes.size());

    const QString finding = CheckFlashReply(bytes, count, received, expected);

    const size_t length = expected.block ? 250 : 6;
    Require(FlashReplyLength(expected) == static_cast<int>(length), "a command reply is 6 bytes, a data reply 250");
    std::vector<uint8_t> reply(length, 0);  // the receive buffer's zeros beyond what was read
    for (size_t i = 0; i < length && i < bytes.size(); ++i) reply[i] = bytes[i];
    const uint16_t crc = TableCrc(reply, length - 2);
    const char *due = nullptr;
    if (!received)
        due = FlashReplyText::NoData;
    else if (count < static_cast<int>(length))
        due = FlashReplyText::NotEnough;
    else if (reply[0] != expected.slave)
        due = FlashReplyText::Address;
    else if (reply[1] != expected.function)
        due = FlashReplyText::Function;
    else if (expected.block && (reply[2] != 0 || reply[3] != (expected.lastBlock ? 64 : 240)))
        due = FlashReplyText::ByteCount;
    else if (reply[length - 2] != (crc & 0xFF) || reply[length - 1] != (crc >> 8))
        due = FlashReplyText::Checksum;
    Require(finding == (due ? QString::fromLatin1(due) : QString()), "the first failing test decides, in its order");
    return 0;
}
