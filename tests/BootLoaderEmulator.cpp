/*
 * Bytes that reach the master end of the pseudo-terminal collect in one buffer, are cut into
 * frames, checked, recorded and answered on the same descriptor. A socket notifier drives the
 * receiving side and, in paced mode, a 1 ms timer drives the sending side, so the thread's event
 * loop must be running. A frame's number is its index in the recorded list, and planned faults are
 * looked up by it; a frame with a bad CRC therefore uses up no number.
 */
#include "tests/BootLoaderEmulator.h"

#include "platform/Crc16.h"

#include "tests/PseudoTerminal.h"

#include <QSocketNotifier>
#include <termios.h>
#include <unistd.h>

namespace pemtra::test {

namespace {

constexpr uint8_t kCommandFunction = 0x72;
constexpr uint8_t kDataFunction = 0x73;
constexpr int kDataReplyLength = 250;

uint16_t LoaderCrc(const QByteArray &bytes, int length)
{
    return platform::Crc16Modbus(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(length)));
}

// The last two bytes of the reply must already be there as room for the CRC: they are overwritten,
// low byte first, and left out of the sum.
void PutLoaderCrc(QByteArray &reply)
{
    const uint16_t crc = LoaderCrc(reply, static_cast<int>(reply.size()) - 2);
    reply[reply.size() - 2] = static_cast<char>(crc & 0xFF);
    reply[reply.size() - 1] = static_cast<char>(crc >> 8);
}

// Plain char may be signed, so without the cast a byte from 0x80 up would turn negative in the
// shifts and comparisons.
uint8_t LoaderByte(const QByteArray &bytes, int index) { return static_cast<uint8_t>(bytes[index]); }

int BaudOf(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 9600;
    }
}

} // namespace

BootLoaderEmulator::BootLoaderEmulator(QObject *parent) : QObject(parent), Image(ImageBytes, '\xFF')
{
    Clock.start();
    Sender.setInterval(1);
    Sender.setTimerType(Qt::PreciseTimer);
    connect(&Sender, &QTimer::timeout, this, &BootLoaderEmulator::sendDue);
}

BootLoaderEmulator::~BootLoaderEmulator()
{
    // The notifier goes first, so that it does not watch a descriptor already closed.
    delete Notifier;
    if (MasterFd >= 0) ::close(MasterFd);
    if (SlaveFd >= 0) ::close(SlaveFd);
}

bool BootLoaderEmulator::start()
{
    if (MasterFd >= 0) return true;
    // The slave stays open here also so that the line's baud rate, as the tool set it, can be read.
    if (!OpenRawPseudoTerminal(MasterFd, SlaveFd, SlavePath)) return false;
    Notifier = new QSocketNotifier(MasterFd, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, &BootLoaderEmulator::onReadable);
    return true;
}

void BootLoaderEmulator::setPaced(bool paced, int writeTimeMs)
{
    Paced = paced;
    WriteTimeMs = writeTimeMs;
}

void BootLoaderEmulator::failNext(BootLoaderFault fault, int count)
{
    // Counting starts at the next frame to be recorded: with three frames recorded, a count of 2
    // sets faults for numbers 3 and 4, replacing plans made for them.
    const int next = static_cast<int>(Frames.size());
    for (int n = 0; n < count; ++n) Faults[next + n] = fault;
}

std::vector<uint16_t> BootLoaderEmulator::commands() const
{
    std::vector<uint16_t> list;
    for (const BootLoaderFrame &frame : Frames)
        if (frame.isCommand) list.push_back(frame.command);
    return list;
}

int BootLoaderEmulator::dataFrameCount() const
{
    int count = 0;
    for (const BootLoaderFrame &frame : Frames) count += frame.isCommand ? 0 : 1;
    return count;
}

int BootLoaderEmulator::lineBaudRate() const
{
    termios tio{};
    if (SlaveFd < 0 || ::tcgetattr(SlaveFd, &tio) != 0) return 9600;
    return BaudOf(::cfgetospeed(&tio));
}

void BootLoaderEmulator::onReadable()
{
    char buffer[4096];
    for (;;) {
        // Reading goes on until nothing is left, which needs a non-blocking descriptor; a blocking
        // one would hold up the event loop here.
        const ssize_t got = ::read(MasterFd, buffer, sizeof buffer);
        if (got <= 0) break;
        if (Input.isEmpty()) InputStartMs = nowMs();
        Input.append(buffer, static_cast<qsizetype>(got));
    }
    parse();
}

void BootLoaderEmulator::parse()
{
    while (Input.size() >= 2) {
        const uint8_t function = LoaderByte(Input, 1);
        int length = 0;
        if (function == kCommandFunction) {
            length = 6;
        } else if (function == kDataFunction) {
            if (Input.size() < 8) return;
            // Eight bytes precede the data and two CRC bytes follow it, so a byte count of 240
            // makes a frame of 250 bytes.
            length = LoaderByte(Input, 7) + 10;
        } else {
            // No frame starts here: the loader waits for the next one.
            Input.remove(0, 1);
            // Each byte skipped counts as one bad frame.
            ++BadFrames;
            continue;
        }
        if (Input.size() < length) return;
        const QByteArray frame = Input.left(length);
        Input.remove(0, length);
        // The frame is complete only once its last byte has crossed the line.
        const double wireMs = Paced ? length * 10 * 1000.0 / lineBaudRate() : 0;
        // The pseudo-terminal may deliver faster than a real line: 250 bytes at 9600 baud take
        // about 260 ms from the first byte, however early they were read. If they came in later
        // than that, the present time holds.
        const double receivedAtMs = std::max(nowMs(), InputStartMs + wireMs);
        // Bytes left in the buffer belong to the next frame, whose wire time is counted from here.
        InputStartMs = nowMs();
        const uint16_t crc = LoaderCrc(frame, length - 2);
        if (LoaderByte(frame, length - 2) != (crc & 0xFF) || LoaderByte(frame, length - 1) != (crc >> 8)) {
            ++BadFrames;
            continue;
        }
        answer(frame, receivedAtMs);
    }
}

void BootLoaderEmulator::answer(const QByteArray &frame, double receivedAtMs)
{
    BootLoaderFrame record;
    record.baudRate = lineBaudRate();
    if (LoaderByte(frame, 1) == kCommandFunction) {
        record.isCommand = true;
        record.command = static_cast<uint16_t>(LoaderByte(frame, 2) << 8 | LoaderByte(frame, 3));
    } else {
        record.bank = static_cast<uint16_t>(LoaderByte(frame, 2) << 8 | LoaderByte(frame, 3));
        record.offset = static_cast<uint16_t>(LoaderByte(frame, 4) << 8 | LoaderByte(frame, 5));
        const int byteCount = LoaderByte(frame, 7);
        const uint32_t start = record.bank * 0x10000u + record.offset;
        // Data words come low byte first, unlike the command, bank and offset: 34 12 gives 0x1234.
        // An odd last byte makes no word but still goes into the image.
        for (int i = 0; i + 1 < byteCount; i += 2)
            record.words.push_back(static_cast<uint16_t>(LoaderByte(frame, 8 + i) | LoaderByte(frame, 9 + i) << 8));
        for (int i = 0; i < byteCount; ++i) {
            // The signed 64-bit difference turns negative for an address below the image instead
            // of wrapping; bytes outside the image are dropped.
            const int64_t at = static_cast<int64_t>(start) - ImageStart + i;
            if (at >= 0 && at < ImageBytes) Image[static_cast<qsizetype>(at)] = frame[8 + i];
        }
    }
    const int number = static_cast<int>(Frames.size());
    Frames.push_back(record);
    BootLoaderFault fault = BootLoaderFault::None;
    if (const auto planned = Faults.find(number); planned != Faults.end()) {
        fault = planned->second;
        // A planned fault serves for one frame and is then forgotten.
        Faults.erase(planned);
    }
    const QByteArray reply = replyTo(frame, fault);
    if (!reply.isEmpty()) {
        if (!Paced) {
            (void)::write(MasterFd, reply.constData(), static_cast<size_t>(reply.size()));
        } else {
            // A reply still on its way to an earlier frame is cut off by the new one.
            Outgoing = reply;
            OutgoingSent = 0;
            OutgoingBaud = record.baudRate;
            OutgoingStartMs = receivedAtMs + WriteTimeMs;
            Sender.start();
            sendDue();
        }
    }
    // By now the frame is recorded, so a slot can look it up under this number.
    emit frameReceived(number);
}

QByteArray BootLoaderEmulator::replyTo(const QByteArray &frame, BootLoaderFault fault)
{
    if (fault == BootLoaderFault::Silent) return {};
    QByteArray reply;
    if (LoaderByte(frame, 1) == kCommandFunction) {
        reply = frame.left(6);
    } else {
        reply = QByteArray(kDataReplyLength, '\x5A');  // bytes 4..247 mean nothing to the tool
        reply[0] = frame[0];
        reply[1] = frame[1];
        reply[2] = '\0';
        reply[3] = frame[7];
    }
    switch (fault) {
    case BootLoaderFault::WrongAddress: reply[0] = static_cast<char>(LoaderByte(reply, 0) + 1); break;
    case BootLoaderFault::WrongFunction: reply[1] = static_cast<char>(LoaderByte(reply, 1) | 0x80); break;
    case BootLoaderFault::WrongByteCount:
        // The length tells a data reply from a 6-byte command reply, which this fault leaves as it
        // is.
        if (reply.size() == kDataReplyLength) reply[3] = static_cast<char>(LoaderByte(reply, 3) + 2);
        break;
    default: break;
    }
    // The CRC is computed after the header bytes are spoiled, so those faults pass the CRC check;
    // the two faults below must come after it.
    PutLoaderCrc(reply);
    if (fault == BootLoaderFault::BadCrc) {
        reply[reply.size() - 2] = static_cast<char>(~LoaderByte(reply, static_cast<int>(reply.size()) - 2));
        reply[reply.size() - 1] = static_cast<char>(~LoaderByte(reply, static_cast<int>(reply.size()) - 1));
    }
    if (fault == BootLoaderFault::Short) reply.truncate(reply.size() / 2);
    return reply;
}

void BootLoaderEmulator::sendDue()
{
    const double elapsed = nowMs() - OutgoingStartMs;
    // Ten bits a byte and time in milliseconds give the divisor 10000: 100 ms at 9600 baud make 96
    // bytes due. Counting from the start of the reply lets a late tick catch up.
    const int due = elapsed < 0 ? 0
                                : std::min(static_cast<int>(Outgoing.size()),
                                           static_cast<int>(elapsed * OutgoingBaud / 10000.0));
    if (due > OutgoingSent) {
        (void)::write(MasterFd, Outgoing.constData() + OutgoingSent, static_cast<size_t>(due - OutgoingSent));
        OutgoingSent = due;
    }
    if (OutgoingSent >= Outgoing.size()) Sender.stop();
}

} // namespace pemtra::test
