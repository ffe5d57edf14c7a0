/*
 * Builds the request frames of the block protocol, tests the replies to them, and does the
 * arithmetic for image size, block address and progress. Both builders fill in the header and
 * contents first and call AppendFlashCrc last, because the CRC covers whatever the frame holds at
 * that moment. CheckFlashReply recomputes the same CRC over a reply. The functions work from their
 * arguments alone, except the one-argument AdvanceFlashAddress, which moves the bank and offset
 * kept in FlashToolState.
 */
#include "flash/FlashFrames.h"

#include "flash/FlashState.h"
#include "platform/Crc16.h"

#include <vector>

namespace pemtra {

namespace {

void AppendFlashCrc(QByteArray &frame)
{
    // The CRC goes out low byte first, unlike the command, bank and offset fields, which go high
    // byte first.
    const uint16_t crc = FlashCrc16(frame);
    frame.append(static_cast<char>(crc & 0xFF));
    frame.append(static_cast<char>(crc >> 8));
}

uint8_t FlashReplyByte(std::span<const uint8_t> bytes, int index)
{
    // An index outside the span reads as 0, so a short buffer can be tested like a full one.
    return index >= 0 && static_cast<size_t>(index) < bytes.size() ? bytes[static_cast<size_t>(index)] : 0;
}

} // namespace

uint16_t FlashCrc16(std::span<const uint8_t> bytes) { return platform::Crc16Modbus(bytes); }

uint16_t FlashCrc16(const QByteArray &bytes)
{
    return FlashCrc16(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()),
                                               static_cast<size_t>(bytes.size())));
}

QByteArray BuildFlashCommandFrame(uint8_t slave, uint8_t function, uint16_t command)
{
    QByteArray frame;
    frame.reserve(FlashCommandLength);
    frame.append(static_cast<char>(slave));
    frame.append(static_cast<char>(function));
    frame.append(static_cast<char>(command >> 8));
    frame.append(static_cast<char>(command & 0xFF));
    AppendFlashCrc(frame);
    return frame;
}

QByteArray BuildFlashDataFrame(uint8_t slave, uint8_t function, uint16_t bank, uint16_t offset,
                               std::span<const uint16_t> words)
{
    QByteArray frame;
    // The 10 extra bytes are the 8 header bytes and the CRC; 120 words make a frame of 250 bytes.
    frame.reserve(static_cast<qsizetype>(2 * words.size() + 10));
    frame.append(static_cast<char>(slave));
    frame.append(static_cast<char>(function));
    frame.append(static_cast<char>(bank >> 8));
    frame.append(static_cast<char>(bank & 0xFF));
    frame.append(static_cast<char>(offset >> 8));
    frame.append(static_cast<char>(offset & 0xFF));
    frame.append('\0');
    // The count is in bytes and has one byte of room: 120 words give 240 and 32 words give 64.
    // More than 127 words would not fit.
    frame.append(static_cast<char>((2 * words.size()) & 0xFF));
    for (uint16_t word : words) {
        frame.append(static_cast<char>(word & 0xFF));
        frame.append(static_cast<char>(word >> 8));
    }
    AppendFlashCrc(frame);
    return frame;
}

int FlashReplyLength(const FlashReplyExpectation &expected)
{
    return expected.block ? FlashBlockReplyLength : FlashCommandLength;
}

QString CheckFlashReply(std::span<const uint8_t> received, int count, bool receivedFlag,
                        const FlashReplyExpectation &expected)
{
    const int length = FlashReplyLength(expected);
    if (!receivedFlag) return QString::fromLatin1(FlashReplyText::NoData);
    if (count < length) return QString::fromLatin1(FlashReplyText::NotEnough);
    // The reply's own length of the receive buffer counts: bytes beyond what
    // was read are the buffer's zeros, bytes beyond the length are not looked at.
    std::vector<uint8_t> reply(static_cast<size_t>(length), 0);
    for (int i = 0; i < length; ++i) reply[static_cast<size_t>(i)] = FlashReplyByte(received, i);
    const auto at = [&reply](int index) { return reply[static_cast<size_t>(index)]; };
    // The last two bytes are the received CRC itself and stay out of the sum.
    const uint16_t crc = FlashCrc16(std::span<const uint8_t>(reply).first(reply.size() - 2));
    // The order of the tests decides which message is shown: a reply with a damaged first byte is
    // reported as a wrong address, although its checksum fails too.
    if (at(0) != expected.slave) return QString::fromLatin1(FlashReplyText::Address);
    if (at(1) != expected.function) return QString::fromLatin1(FlashReplyText::Function);
    if (expected.block) {
        const int byteCount = expected.lastBlock ? 2 * FlashLastBlockWords : 2 * FlashWordsPerBlock;
        if (at(2) != 0 || at(3) != (byteCount & 0xFF)) return QString::fromLatin1(FlashReplyText::ByteCount);
    }
    if (at(length - 2) != (crc & 0xFF) || at(length - 1) != (crc >> 8))
        return QString::fromLatin1(FlashReplyText::Checksum);
    return {};
}

int64_t FlashWordCount(int64_t fileSize) { return fileSize < 0 ? 0 : fileSize / 2; }

bool IsValidFlashImageSize(int64_t fileSize)
{
    const int64_t words = FlashWordCount(fileSize);
    // The remainder test is needed because the division drops up to 247 surplus words: 253,953
    // words also give 1024.
    return words % 248 == 0 && words / 248 == 1024;
}

FlashAddress AdvanceFlashAddress(FlashAddress address, uint16_t byteCount)
{
    // The sum is formed in 32 bits so that the carry stays visible. From offset 0xFF40, 240 bytes
    // give 0x10030, which becomes offset 0x0030 in the next bank. An offset below 0x10000 can
    // carry only once.
    const uint32_t sum = address.Offset + byteCount;
    if (sum < 0x10000) {
        address.Offset = sum;
    } else {
        address.Offset = sum - 0x10000;
        ++address.Bank;
    }
    return address;
}

void AdvanceFlashAddress(uint16_t byteCount)
{
    const FlashAddress next = AdvanceFlashAddress(FlashAddress{FlashToolState.Bank, FlashToolState.Offset}, byteCount);
    FlashToolState.Bank = next.Bank;
    FlashToolState.Offset = next.Offset;
}

int FlashPercent(int64_t wordsSent, int64_t wordCount)
{
    if (wordCount <= 0) return 0;
    // Whole hundredths first, so a product such as 0.5 is exact before it is rounded.
    const int64_t scaled = wordsSent * 100;
    const int64_t whole = scaled / wordCount;
    // Doubling the remainder compares it with one half without fractions. Of 200 words, 1 sent is
    // 0.5 and gives 0, while 3 sent is 1.5 and gives 2.
    const int64_t twice = 2 * (scaled % wordCount);
    if (twice > wordCount || (twice == wordCount && whole % 2 != 0)) return static_cast<int>(whole + 1);
    return static_cast<int>(whole);
}

} // namespace pemtra
