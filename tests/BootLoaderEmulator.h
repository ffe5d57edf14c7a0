#pragma once
// A drive's boot loader as the flash tool meets it on the wire, for tests and
// benchmarks: it answers the flash protocol's command frames (6-byte reply) and
// data frames (always a 250-byte reply) on a pseudo-terminal, in this process
// on the Qt event loop. It checks every frame's CRC, records the frames and
// rebuilds the image they carry, and can spoil the reply to any frame.
//
// Unpaced, a reply goes out as soon as its frame is in. Paced, the line is as
// slow as its baud rate (10 bits a byte, read from the pseudo-terminal's
// settings): a frame counts as received only after its wire time, the reply
// starts after the loader's write time and its bytes arrive at the line rate.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <map>
#include <vector>

class QSocketNotifier;

namespace pemtra::test {

// What the loader does to its reply to one frame.
enum class BootLoaderFault {
    None,
    Silent,          // no reply
    Short,           // only the first half of the reply
    BadCrc,          // the CRC bytes inverted
    WrongAddress,    // slave address plus 1 (CRC intact)
    WrongFunction,   // function byte with bit 7 set (CRC intact)
    WrongByteCount,  // data reply: byte count plus 2 (CRC intact)
};

struct BootLoaderFrame {
    bool isCommand = false;
    uint16_t command = 0;  // command frames
    uint16_t bank = 0;     // data frames
    uint16_t offset = 0;
    std::vector<uint16_t> words;
    int baudRate = 0;  // of the line when the frame came
};

class BootLoaderEmulator : public QObject {
    Q_OBJECT
public:
    static constexpr uint32_t ImageStart = 0x80 * 0x10000u + 0x4000;  // bank 0x80, offset 0x4000
    static constexpr int ImageBytes = 507904;

    explicit BootLoaderEmulator(QObject *parent = nullptr);
    ~BootLoaderEmulator() override;

    // The pseudo-terminal; false when none could be made.
    bool start();
    QString devicePath() const { return SlavePath; }

    // Paced mode with the loader's write time before each reply.
    void setPaced(bool paced, int writeTimeMs = 0);

    // The reply to frame `frameNumber` (counted from 0 over every intact
    // frame since the start) is spoiled.
    void planFault(int frameNumber, BootLoaderFault fault) { Faults[frameNumber] = fault; }
    // The replies to the next `count` frames are spoiled.
    void failNext(BootLoaderFault fault, int count = 1);

    const std::vector<BootLoaderFrame> &frames() const { return Frames; }
    std::vector<uint16_t> commands() const;
    int dataFrameCount() const;
    // Frames whose CRC did not match (ignored, unanswered).
    int badFrames() const { return BadFrames; }
    // The image as the data frames wrote it, from bank 0x80, offset 0x4000
    // (bytes no frame wrote are 0xFF).
    QByteArray image() const { return Image; }

signals:
    void frameReceived(int frameNumber);

private:
    void onReadable();
    void parse();
    void answer(const QByteArray &frame, double receivedAtMs);
    double nowMs() const { return static_cast<double>(Clock.nsecsElapsed()) / 1e6; }
    QByteArray replyTo(const QByteArray &frame, BootLoaderFault fault);
    void sendDue();
    int lineBaudRate() const;

    int MasterFd = -1;
    int SlaveFd = -1;
    QString SlavePath;
    QSocketNotifier *Notifier = nullptr;
    QByteArray Input;
    double InputStartMs = 0;  // when the first byte of the frame under way came

    bool Paced = false;
    int WriteTimeMs = 0;
    QElapsedTimer Clock;
    // The reply on its way: its bytes, when the first goes out, the baud rate, and how many went.
    QByteArray Outgoing;
    double OutgoingStartMs = 0;
    int OutgoingBaud = 9600;
    int OutgoingSent = 0;
    QTimer Sender{this};  // a child, so it moves with the emulator to a thread of its own

    std::map<int, BootLoaderFault> Faults;
    std::vector<BootLoaderFrame> Frames;
    int BadFrames = 0;
    QByteArray Image;
};

} // namespace pemtra::test
