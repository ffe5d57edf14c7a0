#pragma once
// The frames of the boot loader's block protocol and the tests a reply must
// pass. A command frame is 6 bytes (slave, function 0x72, command, CRC); a
// data frame carries up to 120 words of the image to a bank and offset; a
// command reply is 6 bytes and a data reply always 250. Nothing here touches
// a port.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <span>

namespace pemtra {

constexpr uint8_t FlashSlave = 1;
constexpr uint16_t FlashStartCommand = 6;  // at 9600 baud, before the image
constexpr uint16_t FlashEndCommand = 3;    // at 38400 baud, after the last block
constexpr int FlashCommandLength = 6;
constexpr int FlashWordsPerBlock = 120;
constexpr int FlashLastBlockWords = 32;
constexpr int FlashBlockReplyLength = 2 * FlashWordsPerBlock + 10;  // 250

// The CRC of Modbus RTU, as both ends compute it.
uint16_t FlashCrc16(std::span<const uint8_t> bytes);
uint16_t FlashCrc16(const QByteArray &bytes);

QByteArray BuildFlashCommandFrame(uint8_t slave, uint8_t function, uint16_t command);
// The first `wordCount` of `words`, each low byte first, as the image file holds them.
QByteArray BuildFlashDataFrame(uint8_t slave, uint8_t function, uint16_t bank, uint16_t offset,
                               std::span<const uint16_t> words);

// Answers of the reply checks and of the error window.
enum FlashAnswer : int { FlashConfirmed = 0, FlashRetry = 1, FlashAbort = 3, FlashResend = 4 };

// What is wrong with a reply: the message of the first failing test, empty
// when the reply passes. `received` holds what was read, empty when the reply
// did not come; `count` of its bytes are counted as received.
struct FlashReplyExpectation {
    uint8_t slave = FlashSlave;
    uint8_t function = 0;
    bool block = false;      // a data reply (250 bytes, byte count checked), else a command reply
    bool lastBlock = false;  // the byte count of the 32-word block
};
int FlashReplyLength(const FlashReplyExpectation &expected);
QString CheckFlashReply(std::span<const uint8_t> received, int count, bool receivedFlag,
                        const FlashReplyExpectation &expected);

namespace FlashReplyText {
inline constexpr char NoData[] = "No data received from the drive!";
inline constexpr char NotEnough[] = "Not enough data received from the drive!";
inline constexpr char Address[] = "Address data received from the drive is invalid!";
inline constexpr char Function[] = "Function number received from the drive is invalid!";
inline constexpr char ByteCount[] = "Number of bytes received from the drive is not valid!";
inline constexpr char Checksum[] = "The data checksum received from the drive is invalid!";
} // namespace FlashReplyText

// ---------------------------------------------------------------- the image

// A valid image holds exactly 248 x 1024 words (507,904 bytes); a trailing odd
// byte is not counted.
constexpr int64_t FlashImageWords = 248 * 1024;
constexpr int FlashFullBlocks = 2116;  // of 120 words, then one of 32
int64_t FlashWordCount(int64_t fileSize);
bool IsValidFlashImageSize(int64_t fileSize);

// Where a block goes: a 16-bit offset within a bank. Each block starts 240
// bytes after the one before, carrying into the bank.
struct FlashAddress {
    uint32_t Bank = 0x80;
    uint32_t Offset = 0x4000;
    friend bool operator==(const FlashAddress &, const FlashAddress &) = default;
};
FlashAddress AdvanceFlashAddress(FlashAddress address, uint16_t byteCount);
// AdvanceFlashAddress on FlashToolState.Bank and FlashToolState.Offset.
void AdvanceFlashAddress(uint16_t byteCount);

// Words sent of the file's words in percent, halves to the even neighbour.
int FlashPercent(int64_t wordsSent, int64_t wordCount);

} // namespace pemtra
