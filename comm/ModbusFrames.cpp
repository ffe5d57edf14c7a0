#include "comm/ModbusFrames.h"

#include "platform/Crc16.h"

namespace pemtra {

uint8_t ByteAt(std::span<const uint8_t> bytes, int index)
{
    return index >= 0 && static_cast<size_t>(index) < bytes.size() ? bytes[static_cast<size_t>(index)] : 0;
}

namespace {

uint8_t High(uint16_t word) { return static_cast<uint8_t>(word >> 8); }
uint8_t Low(uint16_t word) { return static_cast<uint8_t>(word & 0xFF); }

std::span<const uint8_t> AsBytes(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

void AppendWord(QByteArray &frame, uint16_t word)
{
    frame.append(static_cast<char>(High(word)));
    frame.append(static_cast<char>(Low(word)));
}

QByteArray RtuRequest(uint8_t station, uint8_t function, uint16_t wireRegister, uint16_t word)
{
    const auto frame = RtuRequestFrame(station, function, wireRegister, word);
    return QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
}

QByteArray TcpRequest(uint16_t transactionId, uint8_t unitId, uint8_t function, uint16_t wireRegister, uint16_t word)
{
    QByteArray frame;
    frame.reserve(12);
    AppendWord(frame, transactionId);
    AppendWord(frame, 0);  // protocol identifier
    AppendWord(frame, 6);  // bytes that follow
    frame.append(static_cast<char>(unitId));
    frame.append(static_cast<char>(function));
    AppendWord(frame, wireRegister);
    AppendWord(frame, word);
    return frame;
}

} // namespace

uint16_t CalcModbusCrc(std::span<const uint8_t> bytes) { return platform::Crc16Modbus(bytes); }

std::array<uint8_t, EchoLength> RtuRequestFrame(uint8_t station, uint8_t function, uint16_t wireRegister, uint16_t word)
{
    std::array<uint8_t, EchoLength> frame{station, function, High(wireRegister), Low(wireRegister), High(word), Low(word), 0, 0};
    const uint16_t crc = CalcModbusCrc(std::span<const uint8_t>(frame).first(EchoLength - 2));
    frame[EchoLength - 2] = Low(crc);
    frame[EchoLength - 1] = High(crc);
    return frame;
}

uint16_t CalcModbusCrc(const QByteArray &bytes) { return CalcModbusCrc(AsBytes(bytes)); }

uint16_t WireRegister(uint16_t driveRegister, int32_t registerBase)
{
    return static_cast<uint16_t>(driveRegister + registerBase);
}

uint16_t DriveRegisterFromWire(uint16_t wireRegister, int32_t registerBase)
{
    return static_cast<uint16_t>(wireRegister - registerBase);
}

uint16_t NextTransactionId(uint16_t current) { return static_cast<uint16_t>(current + 1); }

QByteArray BuildReadRequestRtu(uint8_t station, uint16_t wireRegister)
{
    return RtuRequest(station, ReadFunction, wireRegister, 1);
}

QByteArray BuildWriteRequestRtu(uint8_t station, uint16_t wireRegister, uint16_t value)
{
    return RtuRequest(station, WriteFunction, wireRegister, value);
}

QByteArray BuildReadRequestTcp(uint16_t transactionId, uint16_t wireRegister)
{
    return TcpRequest(transactionId, TcpReadUnitId, ReadFunction, wireRegister, 1);
}

QByteArray BuildWriteRequestTcp(uint16_t transactionId, uint16_t wireRegister, uint16_t value)
{
    return TcpRequest(transactionId, TcpWriteUnitId, WriteFunction, wireRegister, value);
}

int ExpectedRtuReplyLength(uint8_t function, bool echoActive)
{
    const int length = function == WriteFunction ? RtuWriteReplyLength : RtuReadReplyLength;
    return echoActive ? length + EchoLength : length;
}

int RtuReplyOffset(int expectedLength) { return expectedLength > RtuWriteReplyLength ? EchoLength : 0; }

uint16_t RtuReadReplyValue(std::span<const uint8_t> received, int expectedLength)
{
    const int at = RtuReplyOffset(expectedLength);
    return static_cast<uint16_t>(ByteAt(received, at + 3) * 256 + ByteAt(received, at + 4));
}

uint16_t TcpReadReplyValue(std::span<const uint8_t> received)
{
    return static_cast<uint16_t>(ByteAt(received, 9) * 256 + ByteAt(received, 10));
}

bool IsRtuReadRequest(std::span<const uint8_t> frame)
{
    return frame.size() == EchoLength && frame[1] == ReadFunction && frame[4] == 0 && frame[5] == 1;
}

int RtuFrameLength(std::span<const uint8_t> bytes, uint8_t station, bool lineQuiet)
{
    if (bytes.empty()) return lineQuiet ? -1 : 0;
    if (bytes[0] != station) return -1;
    if (bytes.size() < 2) return lineQuiet ? -1 : 0;
    const auto crcAt = [&bytes](int length) {
        const uint16_t crc = CalcModbusCrc(bytes.first(static_cast<size_t>(length - 2)));
        return bytes[static_cast<size_t>(length - 2)] == (crc & 0xFF) && bytes[static_cast<size_t>(length - 1)] == (crc >> 8);
    };
    const auto whole = [&](int length) { return bytes.size() >= static_cast<size_t>(length) && crcAt(length); };
    switch (bytes[1]) {
    case ReadFunction: {
        // The longer frame first: a read request sent back can begin with
        // what looks like a whole read reply (its register's high byte 2,
        // taken for the byte count), and is only told apart by its last byte.
        // It asks for one register, as the program's requests do: a whole
        // read reply with a zero byte behind it ends on a matching CRC too.
        if (whole(EchoLength) && IsRtuReadRequest(bytes.first(EchoLength))) return EchoLength;
        const bool reply = bytes.size() > 2 && bytes[2] == 2;
        if (reply && whole(RtuReadReplyLength)) {
            if (bytes.size() > static_cast<size_t>(RtuReadReplyLength) || lineQuiet) return RtuReadReplyLength;
            // Whether the byte still to come could make it one of the
            // program's read requests (of one register) sent back.
            const uint16_t crc = CalcModbusCrc(bytes.first(EchoLength - 2));
            const bool request = bytes[4] == 0 && bytes[5] == 1 && bytes[EchoLength - 2] == (crc & 0xFF);
            return request ? 0 : RtuReadReplyLength;
        }
        // Bytes still to come may make it a reply, or a read request sent
        // back, only where what came so far can begin one: a reply damaged on
        // the way is told at once.
        const bool mayBeReply = bytes.size() < static_cast<size_t>(RtuReadReplyLength) && (bytes.size() < 3 || bytes[2] == 2);
        const bool mayBeSentBack = (bytes.size() < 5 || bytes[4] == 0) && (bytes.size() < 6 || bytes[5] == 1) &&
                                   (bytes.size() < 7 || bytes[6] == (CalcModbusCrc(bytes.first(6)) & 0xFF));
        return bytes.size() < static_cast<size_t>(EchoLength) && !lineQuiet && (mayBeReply || mayBeSentBack) ? 0 : -1;
    }
    case WriteFunction:  // an echoed write looks the same
        if (whole(RtuWriteReplyLength)) return RtuWriteReplyLength;
        return bytes.size() < static_cast<size_t>(RtuWriteReplyLength) && !lineQuiet ? 0 : -1;
    case ReadFunction | ExceptionFlag:
    case WriteFunction | ExceptionFlag:
        if (whole(RtuExceptionReplyLength)) return RtuExceptionReplyLength;
        return bytes.size() < static_cast<size_t>(RtuExceptionReplyLength) && !lineQuiet ? 0 : -1;
    default: return -1;
    }
}

int RtuReplyLength(uint8_t function)
{
    switch (function) {
    case ReadFunction: return RtuReadReplyLength;
    case WriteFunction: return RtuWriteReplyLength;
    case ReadFunction | ExceptionFlag:
    case WriteFunction | ExceptionFlag: return RtuExceptionReplyLength;
    default: return 0;
    }
}

} // namespace pemtra
