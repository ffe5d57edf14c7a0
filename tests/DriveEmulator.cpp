/*
 * Plays Modbus drives for tests over a pseudo-terminal and over TCP on the local host. parseSerial
 * cuts serial input into 8-byte frames and onTcpReadable cuts TCP input by its length field; both
 * record the request, take the faults due and build the answer in servePdu from the register map
 * and the behaviours. Sending is separate: a line model, a queue or timers decide when each piece
 * is written. Both links share registers and fault count, so whichever request is served first
 * uses a fault up. DriveOnItsOwnThread is a smaller serial drive that polls without an event loop.
 */
#include "tests/DriveEmulator.h"

#include "tests/PseudoTerminal.h"

#include "comm/ModbusFrames.h"
#include "drive_model/Formatting.h"
#include "drive_model/DriveState.h"

#include <QHostAddress>
#include <QPointer>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <limits>
#include <span>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace pemtra::test {

namespace {

// The Ethernet option card numbers registers from 0, one below the drive's own
// numbers that the serial link uses.
constexpr int kTcpRegisterOffset = 1;

uint16_t WordAt(const QByteArray &bytes, int index)
{
    // The cast through uint8_t matters where char is signed: bytes 0x01 0xF4 give 1 * 256 + 244 =
    // 500, while a negative 0xF4 would give 244. Callers make sure that index + 1 is still inside
    // the array.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes.at(index)) * 256 + static_cast<uint8_t>(bytes.at(index + 1)));
}

// The inverse of WordAt, high byte first as Modbus sends registers. The serial CRC goes low byte
// first and so is not appended with this.
void AppendWord(QByteArray &bytes, uint16_t word)
{
    bytes.append(static_cast<char>(word >> 8));
    bytes.append(static_cast<char>(word & 0xFF));
}

// A Modbus/TCP frame with the transaction identifier `shift` further on.
QByteArray WithIdentifierShifted(QByteArray frame, int shift)
{
    // Cut to 16 bits, so the identifier wraps: 0 shifted by -1 becomes 0xFFFF.
    const auto id = static_cast<uint16_t>(WordAt(frame, 0) + shift);
    frame[0] = static_cast<char>(id >> 8);
    frame[1] = static_cast<char>(id & 0xFF);
    return frame;
}

// Returns once all bytes are written or on a real error, which drops the rest silently. EINTR and
// EAGAIN are tried again at once, so with a full terminal buffer the caller stays in this loop
// until the other side reads.
void WriteAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return;
        }
    }
}

} // namespace

// Gives the default as the 16-bit word a register holds. Types above 2 give 0 without a look at
// their default.
uint16_t RawDefault(const ParameterDef &def)
{
    if (def.Type > 2) return 0;
    const double raw = RoundScaled(def.Default, def.Scale);
    // By way of int32_t, because a negative double has no defined conversion to an unsigned type:
    // -5 becomes 0xFFFB, its two's complement word.
    return static_cast<uint16_t>(static_cast<int32_t>(raw) & 0xFFFF);
}

// Low byte first, the reverse of the register words in the same frame. The array is taken by
// value, so the caller's copy stays without a CRC.
QByteArray WithRtuCrc(QByteArray bytes)
{
    const uint16_t crc = CalcModbusCrc(bytes);
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

// Computes the CRC again over all but the last two bytes and compares whole frames. The size test
// keeps a bare CRC with nothing in front of it from passing.
bool CrcIntact(const QByteArray &frame) { return frame.size() > 2 && WithRtuCrc(frame.chopped(2)) == frame; }

namespace {

// The next request in `input`, taken out of it: both requests the program
// sends are 8 bytes with their CRC, and a slave skips anything else byte by
// byte until one starts. Nothing while no whole request is there.
std::optional<QByteArray> TakeRequestFrame(QByteArray &input)
{
    // Fewer than 8 bytes stay in `input`, so a request that arrives in two reads is put together
    // on the next call.
    while (input.size() >= 8) {
        QByteArray frame = input.left(8);
        if (CrcIntact(frame)) {
            input.remove(0, 8);
            return frame;
        }
        // One byte and not all 8, since a request may start at any of the next places: with 3
        // stray bytes ahead of it, it is found on the fourth round.
        input.remove(0, 1);
    }
    return std::nullopt;
}

} // namespace

// The 7-byte answer to a read of one register: station, function, byte count 2, value, CRC.
QByteArray RtuReadReply(uint8_t station, uint16_t value)
{
    QByteArray frame;
    frame.append(static_cast<char>(station));
    frame.append(static_cast<char>(ReadFunction));
    frame.append(char(2));
    frame.append(static_cast<char>(value >> 8));
    frame.append(static_cast<char>(value & 0xFF));
    return WithRtuCrc(frame);
}

QByteArray LineNoise(int size, uint8_t station)
{
    // The fixed seed gives the same bytes in each run, so a test that fails on them can be
    // repeated.
    QRandomGenerator random(4711);
    QByteArray bytes;
    while (bytes.size() < size) {
        const auto byte = static_cast<uint8_t>(random.bounded(256));
        // Leaving the station's own byte out means no place in the noise can pass for the start of
        // an answer from that station. The loop draws again until `size` bytes are there.
        if (byte != station) bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

DriveEmulator::DriveEmulator(const ParameterTableType &table, QObject *parent) : QObject(parent)
{
    // Due times on both links are readings of this clock, so it has to run before any of them is
    // taken.
    Clock.start();
    // Entries of other control modes or software versions first, so that where
    // two share a register the one that exists for the selection wins.
    for (int pass = 0; pass < 2; ++pass)
        for (int i = 1; i <= table.Count; ++i)
            if ((pass == 1) == ParameterExists(table[i])) Registers[table[i].Register] = RawDefault(table[i]);
    // Set after the table, so these values replace whatever default the table gave the same
    // registers. The two try_emplace calls further down do the opposite: they keep a table default
    // and fill in only a missing register.
    Registers[SoftwareNumberRegister] = DefaultSoftwareNumber;
    Registers[CapacityCodeRegister] = DefaultCapacityCode;
    Registers[RunStateRegister] = 0;
    Registers[StatusRegister] = 0;
    Registers[StoreCommandRegister] = 0;
    Registers[EnterCommandRegister] = 0;
    Registers.try_emplace(ControlRegisters.OperationRegister, 0);
    Registers.try_emplace(NodeNumberRegister, DefaultStation);
    LineTimer = new QTimer(this);
    LineTimer->setSingleShot(true);
    // A piece handed over late merges with the next, and the pieces are the point.
    LineTimer->setTimerType(Qt::PreciseTimer);
    connect(LineTimer, &QTimer::timeout, this, &DriveEmulator::handOverLine);
    PlainLineTimer = new QTimer(this);
    PlainLineTimer->setSingleShot(true);
    PlainLineTimer->setTimerType(Qt::PreciseTimer);
    connect(PlainLineTimer, &QTimer::timeout, this, &DriveEmulator::handOverPlainLine);
    InTurnTimer = new QTimer(this);
    InTurnTimer->setSingleShot(true);
    InTurnTimer->setTimerType(Qt::PreciseTimer);
    connect(InTurnTimer, &QTimer::timeout, this, &DriveEmulator::workInTurn);
}

DriveEmulator::~DriveEmulator()
{
    // The line may be gone already: the test owns it.
    Line = nullptr;
    endSerial();
    // endSerial moves the open slave descriptor into this list, so the loop has to come after it
    // to close that one too.
    for (const int fd : EndedSlaveFds) ::close(fd);
}

bool DriveEmulator::startSerial()
{
    // A second call keeps the line as it is, with the same path and number.
    if (MasterFd >= 0) return true;
    if (!OpenRawPseudoTerminal(MasterFd, SlaveFd, SlavePath)) return false;
    // Answers still waiting remember the number of the line they were asked on. Counting up here
    // keeps them off the new terminal, even if it gets the same descriptor number as the old one.
    ++SerialLineNumber;
    SerialNotifier = new QSocketNotifier(MasterFd, QSocketNotifier::Read, this);
    connect(SerialNotifier, &QSocketNotifier::activated, this, &DriveEmulator::onSerialReadable);
    return true;
}

void DriveEmulator::endSerial()
{
    // The notifier goes before the descriptor is closed; otherwise it would go on watching a
    // number that the system may hand out again.
    delete SerialNotifier;
    SerialNotifier = nullptr;
    if (MasterFd >= 0) ::close(MasterFd);
    // Held open while the emulator lives: the pseudo-terminal's number stays
    // taken, so no other test process, running beside this one, gets it
    // while the program here may still hold the device's lock or open its
    // path again.
    if (SlaveFd >= 0) EndedSlaveFds.push_back(SlaveFd);
    MasterFd = SlaveFd = -1;
    SlavePath.clear();
    SerialInput.clear();
    // What the line still had on its way went with the device.
    if (Line) Line->dropAll();
    if (LineTimer) LineTimer->stop();
    PlainLineQueue.clear();
    if (PlainLineTimer) PlainLineTimer->stop();
}

// Takes only this drive's requests out of the queue, so other drives waiting there keep their
// turn. Registers, faults and recorded requests stay, apart from what a behaviour does in its own
// restart.
void DriveEmulator::restart()
{
    const auto mine = [this](const InTurnRequest &request) { return request.drive == this; };
    InTurnRequests.erase(std::remove_if(InTurnRequests.begin(), InTurnRequests.end(), mine), InTurnRequests.end());
    for (const auto &behaviour : Behaviours) behaviour->restart();
    // The oldest request may have been among those removed, and the timer was set for it, so the
    // queue is looked at again.
    workInTurn();
}

// Passing null returns to the plain line: handOverLine then only stops the timer.
void DriveEmulator::playLine(LineModel *line)
{
    Line = line;
    LineFates.clear();
    handOverLine();
}

// Writes what reached the program's side by now, each arrival in a write of
// its own, and wakes again for the next.
void DriveEmulator::handOverLine()
{
    if (!Line) {
        LineTimer->stop();
        return;
    }
    // Read once, so the arrivals taken and the wait until the next one are measured from the same
    // moment. With no terminal open, due arrivals are still taken, and dropped.
    const qint64 now = Clock.elapsed();
    while (const std::optional<LineArrival> arrival = Line->take(now))
        if (MasterFd >= 0) WriteAll(MasterFd, arrival->bytes);
    // An arrival already past gives a wait of 0, and a far one is held to what the timer's int can
    // carry.
    if (const std::optional<qint64> next = Line->nextArrival())
        LineTimer->start(static_cast<int>(std::clamp<qint64>(*next - now, 0, std::numeric_limits<int>::max())));
    else
        LineTimer->stop();
}

// Terminal settings belong to the terminal and not to one descriptor, so the slave descriptor held
// here shows the speed the program set through its own. 0 stands for no line as well as for a
// speed not in the list.
int DriveEmulator::serialLineSpeed() const
{
    termios tio{};
    if (SlaveFd < 0 || ::tcgetattr(SlaveFd, &tio) != 0) return 0;
    switch (::cfgetospeed(&tio)) {
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    default: return 0;
    }
}

bool DriveEmulator::startTcp()
{
    if (Server && Server->isListening()) return true;
    if (!Server) {
        Server = new QTcpServer(this);
        connect(Server, &QTcpServer::newConnection, this, &DriveEmulator::onNewTcpConnection);
    }
    if (!Server->listen(QHostAddress::LocalHost, TcpPort)) return false;
    // The port is kept after stopTcp, so a later start listens on the same one and the program can
    // find the drive again.
    TcpPort = Server->serverPort();
    return true;
}

quint16 DriveEmulator::tcpPort() const { return TcpPort; }

void DriveEmulator::stopTcp()
{
    if (Server) Server->close();
    // Copied first, because disconnectFromHost can emit disconnected at once, and its handler
    // erases the entry from the map this would be walking.
    std::vector<QTcpSocket *> sockets;
    for (const auto &[socket, connection] : TcpConnections) sockets.push_back(socket);
    for (QTcpSocket *socket : sockets) socket->disconnectFromHost();
}

// Nothing means the drive has no such register, which servePdu answers with exception 2; a
// register holding 0 is a different case.
std::optional<uint16_t> DriveEmulator::registerValue(uint16_t reg) const
{
    const auto it = Registers.find(reg);
    if (it == Registers.end()) return std::nullopt;
    return it->second;
}

// A count of 0 clears the faults, a positive one lets them act on that many requests, and a
// negative one keeps them until the next call, as takeFaults counts down only from above 0.
void DriveEmulator::setFaults(const EmulatorFaults &faults, int requestCount)
{
    Faults = requestCount == 0 ? EmulatorFaults{} : faults;
    FaultRequestsLeft = requestCount;
}

// Shows what was asked, not what was carried out: requests are recorded before faults or refusals
// apply, so a refused write is listed too.
std::vector<uint16_t> DriveEmulator::commandWrites(uint16_t commandRegister) const
{
    std::vector<uint16_t> values;
    for (const EmulatorRequest &r : Requests)
        if (r.function == WriteFunction && r.reg == commandRegister) values.push_back(r.value);
    return values;
}

// Call it once for each request served, since each call uses one up. With a count of 2, the first
// call leaves 1 and the second still returns the faults but clears them for the third.
EmulatorFaults DriveEmulator::takeFaults()
{
    const EmulatorFaults faults = Faults;
    if (FaultRequestsLeft > 0 && --FaultRequestsLeft == 0) Faults = {};
    return faults;
}

// Behaviours do not add up: the longest take-up and the longest answer time count, each on its
// own, and one behaviour asking for turns is enough.
AnswerTiming DriveEmulator::answerTiming()
{
    AnswerTiming timing;
    for (const auto &behaviour : Behaviours) {
        const AnswerTiming asked = behaviour->answerTiming(*this);
        timing.takeUpMs = std::max(timing.takeUpMs, asked.takeUpMs);
        timing.answerMs = std::max(timing.answerMs, asked.answerMs);
        timing.inTurn = timing.inTurn || asked.inTurn;
    }
    // An answer cannot leave before its request is taken up: 80 ms to take up and 50 ms to answer
    // become 80 and 80. Callers subtract the two and rely on a result that is not negative.
    timing.answerMs = std::max(timing.answerMs, timing.takeUpMs);
    return timing;
}

// With no delay, `send` runs inside this call, so its bytes are written before the caller goes on.
// Otherwise the emulator is the timer's context, and nothing is sent after it is destroyed.
void DriveEmulator::sendLater(int delayMs, std::function<void()> send)
{
    if (delayMs <= 0) {
        send();
        return;
    }
    // Answers held back for seconds keep their order and spacing only on precise timers.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, std::move(send));
}

// Reaches the serial line and each open TCP connection. On a plain serial line the bytes go out at
// once, ahead of anything queued or on a timer; on TCP they line up behind the answers already
// held.
void DriveEmulator::sendNoise(const QByteArray &bytes)
{
    if (Line) {
        Line->put(Clock.elapsed(), bytes);
        handOverLine();
    } else if (MasterFd >= 0) {
        WriteAll(MasterFd, bytes);
    }
    for (auto &[socket, connection] : TcpConnections) {
        const qint64 due = std::max(Clock.elapsed(), connection.freeAtMs);
        connection.output.push_back({due, bytes});
        connection.freeAtMs = due;
        sendDueTcpPieces(socket);
    }
}

// Function and data of the answer to one request. A write refused with an
// exception is not carried out; one whose answer is lost or damaged on the way is.
QByteArray DriveEmulator::servePdu(uint8_t function, uint16_t wireRegister, uint16_t word, int registerOffset,
                                   const EmulatorFaults &faults)
{
    QByteArray pdu;
    // Throws away the registers gathered so far, so a read that runs from a known register into an
    // unknown one gets the exception alone.
    const auto exception = [&](uint8_t code) {
        pdu.clear();
        pdu.append(static_cast<char>(function | ExceptionFlag));
        pdu.append(static_cast<char>(code));
        return pdu;
    };
    // Comes before the behaviours, so they never hear of a request refused by a fault.
    if (faults.exceptionCode != 0) return exception(faults.exceptionCode);
    // Wire register 99 with an offset of 1 is the drive's register 100. The sum wraps at 16 bits.
    const uint16_t reg = static_cast<uint16_t>(wireRegister + registerOffset);
    if (function == ReadFunction) {
        // 125 is the Modbus limit for one read: its 250 data bytes still fit the one-byte count.
        // Exception 3 stands for an illegal value.
        if (word < 1 || word > 125) return exception(3);
        pdu.append(static_cast<char>(function));
        pdu.append(static_cast<char>(word * 2));
        for (uint16_t i = 0; i < word; ++i) {
            // Asked before the lookup and for each register of the read, so a behaviour can set
            // the value that is about to be sent.
            for (const auto &behaviour : Behaviours) behaviour->beforeRead(*this, static_cast<uint16_t>(reg + i));
            const auto value = registerValue(static_cast<uint16_t>(reg + i));
            if (!value) return exception(2);
            AppendWord(pdu, *value);
        }
        return pdu;
    }
    if (function == WriteFunction) {
        if (!registerValue(reg)) return exception(2);
        // The first refusal ends the loop, and behaviours behind it are not asked. The register is
        // set only after the last has agreed, so during onWrite it still holds the old value.
        for (const auto &behaviour : Behaviours)
            if (const uint8_t refusal = behaviour->onWrite(*this, reg, word); refusal != 0) return exception(refusal);
        Registers[reg] = word;
        pdu.append(static_cast<char>(function));
        // A write is confirmed by repeating the request, so the register goes back as it was on
        // the wire, without the offset.
        AppendWord(pdu, wireRegister);
        AppendWord(pdu, word);
        return pdu;
    }
    return exception(1);
}

void DriveEmulator::onSerialReadable()
{
    char buffer[512];
    for (;;) {
        // The loop ends only when read has nothing more or fails, so it counts on a descriptor
        // that does not block.
        const ssize_t n = ::read(MasterFd, buffer, sizeof buffer);
        if (n > 0) {
            SerialInput.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    parseSerial();
}

void DriveEmulator::parseSerial()
{
    while (const std::optional<QByteArray> taken = TakeRequestFrame(SerialInput)) {
        const QByteArray &frame = *taken;
        // -1 means there is no line model and so no entry in LineFates to fill in.
        int fate = -1;
        if (Line) {
            const qint64 now = Clock.elapsed();
            // The converter sends the frame back as it passes, whether or not it reaches a drive.
            if (EchoRequests && !Line->trouble.echo) Line->put(now + kLineHopMs, frame);
            const bool reaches =
                Line->reaches(now, std::span(reinterpret_cast<const uint8_t *>(frame.constData()), 8));
            handOverLine();
            LineFrameFate lineFate;
            lineFate.sentAt = now;
            lineFate.station = static_cast<uint8_t>(frame.at(0));
            lineFate.function = static_cast<uint8_t>(frame.at(1));
            lineFate.reg = WordAt(frame, 2);
            lineFate.value = WordAt(frame, 4);
            LineFates.push_back(lineFate);
            // A frame lost on the line keeps its entry in LineFates but never enters Requests,
            // since no drive heard it.
            if (!reaches) continue;
            fate = static_cast<int>(LineFates.size()) - 1;
        }
        EmulatorRequest request;
        request.link = EmulatorRequest::Link::Serial;
        request.station = static_cast<uint8_t>(frame.at(0));
        request.function = static_cast<uint8_t>(frame.at(1));
        request.reg = WordAt(frame, 2);
        request.value = WordAt(frame, 4);
        // An echoing converter sends the request back whatever the drive
        // does, and whoever it is for.
        if (EchoRequests && !Line) echoOnPlainLine(frame);
        // A second drive listening on the same line. If it has the same station as the drive
        // below, the program gets two answers to one request, this one SerialTwinAfterMs later
        // than the request.
        if (SerialTwin && request.station == SerialTwin->Station) {
            DriveEmulator &twin = *SerialTwin;
            twin.Requests.push_back(request);
            const EmulatorFaults faults = twin.takeFaults();
            if (!faults.silent) answerSerial(twin, request, faults, SerialTwinAfterMs + faults.lateByMs);
        }
        // Another emulator may do the answering, with its own registers, faults and request list,
        // while the terminal and its queues stay with this one. Requests for other stations are
        // recorded and signalled too, as a drive on a shared line hears them.
        DriveEmulator &drive = SerialDrive ? *SerialDrive : *this;
        drive.Requests.push_back(request);
        emit drive.requestReceived(request);
        if (request.station != drive.Station) continue;

        // Taken only after the station matched, so traffic for other drives does not use up the
        // fault count.
        const EmulatorFaults faults = drive.takeFaults();
        // A silent request is not served at all: a write leaves the register unchanged, unlike one
        // whose answer is spoiled on the way.
        if (faults.silent) continue;
        const AnswerTiming timing = drive.answerTiming();
        if (timing.inTurn) {
            const qint64 now = Clock.elapsed();
            // Times here are absolute. With 100 ms to take up, 300 to answer and 50 late, a
            // request heard at 1000 is served at 1100 and answered at 1350.
            InTurnRequests.push_back({&drive, request, faults, fate, SerialLineNumber, now + timing.takeUpMs,
                                      now + timing.answerMs + faults.lateByMs, std::nullopt});
            workInTurn();
            continue;
        }
        // Counted from the take-up and not from the arrival: the same figures give 300 - 100 + 50
        // = 250 ms.
        const int answerDelay = timing.answerMs - timing.takeUpMs + faults.lateByMs;
        if (timing.takeUpMs <= 0) {
            answerSerial(drive, request, faults, answerDelay, fate);
            continue;
        }
        // Serving waits for the timer too, so the answer holds the register as it is at take-up.
        // The drive may be another emulator that is destroyed meanwhile, hence the QPointer.
        QTimer::singleShot(timing.takeUpMs, Qt::PreciseTimer, this,
                           [this, drive = QPointer<DriveEmulator>(&drive), request, faults, answerDelay, fate] {
                               if (drive) answerSerial(*drive, request, faults, answerDelay, fate);
                           });
    }
}

void DriveEmulator::echoOnPlainLine(const QByteArray &frame)
{
    // Written directly only when nothing is queued; otherwise this echo would overtake bytes of an
    // earlier one.
    if (EchoCuts.empty() && PlainLineQueue.empty()) {
        WriteAll(MasterFd, frame);
        return;
    }
    const qint64 now = Clock.elapsed();
    int from = 0;
    qint64 due = now;
    for (const int cut : EchoCuts) {
        // Cuts outside the frame or not beyond the last one are skipped, so no piece is empty.
        // Cuts 3 and 5 with a gap of 10 ms send bytes 0 to 2 now, 3 and 4 after 10 ms, and 5 to 7
        // after 20.
        if (cut <= from || cut >= frame.size()) continue;
        queueOnPlainLine(due, frame.mid(from, cut - from));
        from = cut;
        due += EchoGapMs;
    }
    queueOnPlainLine(due, frame.mid(from));
}

// Behind what the adapter holds: with the last of it when due by then.
void DriveEmulator::queueOnPlainLine(qint64 dueMs, const QByteArray &bytes)
{
    // Keeps the queue in order of due time: bytes due at 110 behind a piece due at 120 join that
    // piece and go out at 120.
    if (!PlainLineQueue.empty() && dueMs <= PlainLineQueue.back().dueMs)
        PlainLineQueue.back().bytes += bytes;
    else
        PlainLineQueue.push_back({dueMs, bytes});
    handOverPlainLine();
}

void DriveEmulator::handOverPlainLine()
{
    const qint64 now = Clock.elapsed();
    // After this loop the front piece, if there is one, is due later than `now`, so the timer
    // below gets a wait above 0.
    while (!PlainLineQueue.empty() && PlainLineQueue.front().dueMs <= now) {
        if (MasterFd >= 0) WriteAll(MasterFd, PlainLineQueue.front().bytes);
        PlainLineQueue.pop_front();
    }
    if (PlainLineQueue.empty())
        PlainLineTimer->stop();
    else
        PlainLineTimer->start(static_cast<int>(PlainLineQueue.front().dueMs - now));
}

// `drive` serves the request now; its answer goes out on this emulator's line.
void DriveEmulator::answerSerial(DriveEmulator &drive, const EmulatorRequest &request, const EmulatorFaults &faults,
                                 int answerDelayMs, int fate)
{
    putOnSerialLine(answerDelayMs, serialReply(drive, request, faults, fate), faults, fate);
}

// `drive` serves the request now: its answer, as it goes on the line.
QByteArray DriveEmulator::serialReply(DriveEmulator &drive, const EmulatorRequest &request, const EmulatorFaults &faults,
                                      int fate)
{
    QByteArray reply;
    // The CRC is taken over this byte as well, so a wrong station comes with a matching CRC and
    // only a check of the station can catch it.
    reply.append(static_cast<char>(faults.wrongUnitId ? drive.Station + 1 : drive.Station));
    reply.append(drive.servePdu(request.function, request.reg, request.value, 0, faults));
    uint16_t crc = CalcModbusCrc(reply);
    if (faults.badCrc) crc = static_cast<uint16_t>(~crc);
    reply.append(static_cast<char>(crc & 0xFF));
    reply.append(static_cast<char>(crc >> 8));
    // At least one byte stays: shortBy 100 on a 7-byte answer leaves 1.
    if (faults.shortBy > 0) reply.chop(std::min<qsizetype>(faults.shortBy, reply.size() - 1));
    // The range is tested because playLine may have emptied LineFates while the request waited.
    if (fate >= 0 && static_cast<size_t>(fate) < LineFates.size()) LineFates[static_cast<size_t>(fate)].reached = true;
    return reply;
}

// Takes the oldest request up at its time and answers it at its own, then
// the next: never one before the answer ahead of it went out, however late
// the timers fire.
void DriveEmulator::workInTurn()
{
    const qint64 now = Clock.elapsed();
    while (!InTurnRequests.empty()) {
        InTurnRequest &oldest = InTurnRequests.front();
        // A missing reply marks a request not yet taken up. Once it is there, the registers have
        // been read or written and only the sending is left.
        if (!oldest.reply) {
            if (now < oldest.takeUpAt) break;
            if (!oldest.drive) {
                // The drive was destroyed while its request waited, so the request goes unanswered
                // and the next one moves up.
                InTurnRequests.pop_front();
                continue;
            }
            oldest.reply = serialReply(*oldest.drive, oldest.request, oldest.faults, oldest.fate);
        }
        if (now < oldest.answerAt) break;
        // Never on a pseudo-terminal made after the one the request came on.
        if (oldest.line == SerialLineNumber) putOnSerialLine(0, *oldest.reply, oldest.faults, oldest.fate);
        InTurnRequests.pop_front();
    }
    if (InTurnRequests.empty()) {
        InTurnTimer->stop();
        return;
    }
    const InTurnRequest &oldest = InTurnRequests.front();
    // Only the oldest request's next step sets the timer; those behind it cannot move before it
    // leaves. A step already overdue gives a wait of 0.
    InTurnTimer->start(static_cast<int>(std::max<qint64>((oldest.reply ? oldest.answerAt : oldest.takeUpAt) - now, 0)));
}

// An answer goes on the serial line `delayMs` from now, with its repeat and
// in its pieces where the faults say.
void DriveEmulator::putOnSerialLine(int delayMs, const QByteArray &reply, const EmulatorFaults &faults, int fate)
{
    // A split of 0, or one at or past the end, means the answer goes in one piece.
    const qsizetype split = faults.splitAfter > 0 && faults.splitAfter < reply.size() ? faults.splitAfter : reply.size();
    const int gapMs = std::max(faults.splitGapMs, 0);
    if (Line) {
        // Heard a hop later, as the line's own stations are: behind the
        // converter's echo of the frame it answers.
        const qint64 due = Clock.elapsed() + std::max(delayMs, 0) + kLineHopMs;
        bool damaged = false;
        // Pieces are put on the line directly and not through Line->answer, so a split answer is
        // never noted as damaged.
        if (split < reply.size()) {
            Line->put(due, reply.left(split));
            Line->put(due + gapMs, reply.mid(split));
        } else {
            damaged = Line->answer(due, reply);
        }
        if (fate >= 0 && static_cast<size_t>(fate) < LineFates.size()) {
            LineFrameFate &lineFate = LineFates[static_cast<size_t>(fate)];
            lineFate.answered = !Line->inOutage(due);
            lineFate.damaged = damaged;
            lineFate.answerAt = due;
        }
        // The repeat counts from the first sending and goes out whole, even if that one was split.
        if (faults.repeatAfterMs > 0) Line->answer(due + faults.repeatAfterMs, reply);
        handOverLine();
        return;
    }
    // Binds the bytes to the present terminal: when a timer fires after it was closed or replaced,
    // nothing is written.
    const auto send = [this, line = SerialLineNumber](const QByteArray &bytes) {
        return [this, line, bytes] {
            if (line == SerialLineNumber && MasterFd >= 0) WriteAll(MasterFd, bytes);
        };
    };
    // Behind an echo the adapter still holds, in order.
    if (!PlainLineQueue.empty()) {
        const qint64 due = Clock.elapsed() + std::max(delayMs, 0);
        queueOnPlainLine(due, reply.left(split));
        if (split < reply.size()) queueOnPlainLine(due + gapMs, reply.mid(split));
        if (faults.repeatAfterMs > 0) queueOnPlainLine(due + faults.repeatAfterMs, reply);
        return;
    }
    sendLater(delayMs, send(reply.left(split)));
    // Each delay counts from now: with a delay of 250 ms and a gap of 20, the second piece leaves
    // at 270.
    if (split < reply.size()) sendLater(delayMs + gapMs, send(reply.mid(split)));
    if (faults.repeatAfterMs > 0) sendLater(delayMs + faults.repeatAfterMs, send(reply));
}

void DriveEmulator::onNewTcpConnection()
{
    while (QTcpSocket *socket = Server->nextPendingConnection()) {
        TcpConnection &connection = TcpConnections[socket];
        // A child of the socket, so the timer goes when the socket does.
        connection.timer = new QTimer(socket);
        connection.timer->setSingleShot(true);
        connection.timer->setTimerType(Qt::PreciseTimer);
        connect(connection.timer, &QTimer::timeout, this, [this, socket] { sendDueTcpPieces(socket); });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onTcpReadable(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // Erased before the socket is deleted, so a timer that still fires finds no entry and
            // sends nothing.
            TcpConnections.erase(socket);
            socket->deleteLater();
        });
    }
}

// A station answers one request after the other: an answer that is late or
// sent in pieces holds back the answers behind it, so the bytes on the
// connection stay in order.
void DriveEmulator::sendTcpAnswer(QTcpSocket *socket, const QByteArray &answer, const EmulatorFaults &faults)
{
    TcpConnection &connection = TcpConnections[socket];
    // The later of the answer's own time and the end of the one before: ready at 450 behind a
    // piece due at 500, it leaves at 500.
    const qint64 first = std::max(Clock.elapsed() + faults.lateByMs, connection.freeAtMs);
    const qsizetype split = faults.splitAfter > 0 && faults.splitAfter < answer.size() ? faults.splitAfter : answer.size();
    connection.output.push_back({first, answer.left(split)});
    connection.freeAtMs = first;
    if (split < answer.size()) {
        // Moved to the last piece, so the next answer cannot slip in between the two.
        connection.freeAtMs = first + std::max(faults.splitGapMs, 0);
        connection.output.push_back({connection.freeAtMs, answer.mid(split)});
    }
    sendDueTcpPieces(socket);
}

void DriveEmulator::sendDueTcpPieces(QTcpSocket *socket)
{
    // Looked up with find, because operator[] would make a new entry for a connection already
    // closed.
    const auto it = TcpConnections.find(socket);
    if (it == TcpConnections.end()) return;
    TcpConnection &connection = it->second;
    while (!connection.output.empty() && connection.output.front().dueMs <= Clock.elapsed()) {
        if (socket->state() == QAbstractSocket::ConnectedState) {
            socket->write(connection.output.front().bytes);
            // Each piece leaves on its own, not merged with the next.
            socket->flush();
        }
        connection.output.pop_front();
    }
    // The clock has moved on since the loop looked at it, so the difference may be below 0 by now.
    if (!connection.output.empty())
        connection.timer->start(static_cast<int>(std::max<qint64>(connection.output.front().dueMs - Clock.elapsed(), 0)));
}

void DriveEmulator::onTcpReadable(QTcpSocket *socket)
{
    QByteArray &input = TcpConnections[socket].input;
    input.append(socket->readAll());
    while (input.size() >= 7) {
        // The length counts what follows it, unit identifier and PDU, so the whole frame has 6
        // more bytes: a read request with length 6 is 12 bytes long.
        const uint16_t length = WordAt(input, 4);
        // From a unit identifier with a bare function code up to 1 + 253 bytes, the largest Modbus
        // PDU. Outside that, the place where the next frame starts cannot be known.
        if (length < 2 || length > 254) {  // not Modbus/TCP: a real card would hang up too
            socket->disconnectFromHost();
            return;
        }
        if (input.size() < 6 + length) return;
        QByteArray frame = input.left(6 + length);
        input.remove(0, 6 + length);
        // Filled up with zeros to 12 bytes, so the fixed positions read below exist even in a
        // frame with only a function code.
        frame.append(QByteArray(12 - std::min<qsizetype>(frame.size(), 12), '\0'));

        EmulatorRequest request;
        request.link = EmulatorRequest::Link::Tcp;
        request.transactionId = WordAt(frame, 0);
        request.station = static_cast<uint8_t>(frame.at(6));
        request.function = static_cast<uint8_t>(frame.at(7));
        const uint16_t wireRegister = WordAt(frame, 8);
        // Recorded in the drive's own numbering, so a test can compare requests from both links.
        // The wire number is kept apart for the answer.
        request.reg = static_cast<uint16_t>(wireRegister + kTcpRegisterOffset);
        request.value = WordAt(frame, 10);
        Requests.push_back(request);
        emit requestReceived(request);

        // The unit identifier is not compared with the station here, so each whole frame uses up
        // one of the faults counted.
        EmulatorFaults faults = takeFaults();
        if (faults.dropConnection) {
            socket->disconnectFromHost();
            return;
        }
        if (faults.silent) continue;
        const AnswerTiming timing = answerTiming();
        // The timer below waits out the take-up, so only the rest is added: 300 ms to answer and
        // 100 to take up leave 200.
        faults.lateByMs += timing.answerMs - timing.takeUpMs;
        if (timing.takeUpMs <= 0) {
            answerTcp(socket, request, wireRegister, faults);
            continue;
        }
        QTimer::singleShot(timing.takeUpMs, Qt::PreciseTimer, socket, [this, socket, request, wireRegister, faults] {
            // The connection may have closed while the request waited its turn.
            if (TcpConnections.count(socket) != 0) answerTcp(socket, request, wireRegister, faults);
        });
    }
}

void DriveEmulator::answerTcp(QTcpSocket *socket, const EmulatorRequest &request, uint16_t wireRegister,
                              EmulatorFaults faults)
{
    const QByteArray pdu = servePdu(request.function, wireRegister, request.value, kTcpRegisterOffset, faults);
    QByteArray reply;
    AppendWord(reply, faults.wrongTransactionId ? static_cast<uint16_t>(request.transactionId + 1)
                                                : request.transactionId);
    AppendWord(reply, 0);
    // The length covers the unit identifier and the PDU: a read of one register has a 4-byte PDU
    // and so length 5.
    AppendWord(reply, static_cast<uint16_t>(pdu.size() + 1));
    reply.append(static_cast<char>(faults.wrongUnitId ? request.station + 1 : request.station));
    reply.append(pdu);
    QByteArray &lastAnswer = TcpConnections[socket].lastAnswer;
    QByteArray behind;
    switch (faults.frameBehind) {
    case FrameBehind::None: break;
    case FrameBehind::SameAnswer: behind = reply; break;
    case FrameBehind::EarlierAnswer:
        // The first answer on the connection: as one to the request before would be.
        behind = lastAnswer.isEmpty() ? WithIdentifierShifted(reply, -1) : lastAnswer;
        break;
    // Half the 16-bit range away, so it never equals the identifier of the answer in front.
    case FrameBehind::OtherIdentifier: behind = WithIdentifierShifted(reply, 0x8000); break;
    }
    // Kept after the switch, which still needs the answer before this one, and ahead of the chop,
    // so a later EarlierAnswer sends a whole frame.
    lastAnswer = reply;
    // The header still announces the full length, so the program is left waiting for the bytes cut
    // off, or takes them from the frame behind.
    if (faults.shortBy > 0) reply.chop(std::min<qsizetype>(faults.shortBy, reply.size() - 1));
    // Both frames go as one run of bytes, so splitAfter counts across them and the second arrives
    // with the end of the first.
    sendTcpAnswer(socket, reply + behind, faults);
}

DriveOnItsOwnThread::DriveOnItsOwnThread(uint8_t station, std::map<uint16_t, uint16_t> registers, AnswerPace pace)
    : Station(station), Registers(std::move(registers)), Pace(pace)
{
}

DriveOnItsOwnThread::~DriveOnItsOwnThread()
{
    // The thread is joined before the descriptors are closed, as it polls them to the end. If
    // start failed there is no thread, and only what was opened is closed.
    if (Thread.joinable()) {
        const char stop = 0;
        while (::write(StopPipe[1], &stop, 1) < 0 && errno == EINTR) {
        }
        Thread.join();
    }
    for (const int fd : {MasterFd, SlaveFd, StopPipe[0], StopPipe[1]})
        if (fd >= 0) ::close(fd);
}

bool DriveOnItsOwnThread::start()
{
    if (!OpenRawPseudoTerminal(MasterFd, SlaveFd, SlavePath)) return false;
    if (::pipe2(StopPipe, O_CLOEXEC) != 0) return false;
    // Comes last, since run uses the terminal and the pipe from its first round. It reads
    // Registers and Pace without a lock, so neither may change from here on.
    Thread = std::thread([this] { run(); });
    return true;
}

void DriveOnItsOwnThread::run()
{
    using Clock = std::chrono::steady_clock;
    struct Due {
        Clock::time_point at;
        QByteArray bytes;
    };
    std::deque<Due> answers;  // by when they go out
    QByteArray input;
    Clock::time_point busyUntil = Clock::now();
    QByteArray lastAsked;
    // The first read raises this to 0, so it is paced by firstMs alone.
    int read = -1;
    for (;;) {
        const Clock::time_point now = Clock::now();
        while (!answers.empty() && answers.front().at <= now) {
            WriteAll(MasterFd, answers.front().bytes);
            answers.pop_front();
        }
        // With no answer waiting, poll sleeps without limit until bytes or the stop signal come.
        // Otherwise the wait is rounded up, since rounding down would wake it early and spin
        // through waits of 0 ms.
        int timeoutMs = -1;
        if (!answers.empty())
            timeoutMs = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(answers.front().at - now).count());
        pollfd fds[2] = {{MasterFd, POLLIN, 0}, {StopPipe[0], POLLIN, 0}};
        if (::poll(fds, 2, timeoutMs) < 0 && errno != EINTR) return;
        // Stopping comes before any input is handled, and answers still waiting are dropped.
        if (fds[1].revents != 0) return;
        if ((fds[0].revents & POLLIN) == 0) continue;
        char buffer[512];
        for (ssize_t n; (n = ::read(MasterFd, buffer, sizeof buffer)) > 0;) input.append(buffer, n);
        const Clock::time_point came = Clock::now();
        // As the emulator's own line.
        while (const std::optional<QByteArray> taken = TakeRequestFrame(input)) {
            const QByteArray &frame = *taken;
            if (static_cast<uint8_t>(frame.at(0)) != Station || static_cast<uint8_t>(frame.at(1)) != ReadFunction) continue;
            // The same request asked again straight away is a repeat and keeps its number, so a
            // retry is paced like the first try. The CRC is left out, as it follows from the six
            // bytes.
            if (frame.left(6) != lastAsked) ++read;
            lastAsked = frame.left(6);
            const auto reg = WordAt(frame, 2);
            const auto value = Registers.find(reg);
            QByteArray reply;
            reply.append(static_cast<char>(Station));
            if (WordAt(frame, 4) != 1 || value == Registers.end()) {
                reply.append(static_cast<char>(ReadFunction | ExceptionFlag));
                reply.append(char(2));
            } else {
                reply.append(static_cast<char>(ReadFunction));
                reply.append(char(2));
                AppendWord(reply, value->second);
            }
            // Work starts when the request came or when the answer before it is due out, whichever
            // is later, so requests sent close together queue up.
            const Clock::time_point takeUp = std::max(came, busyUntil);
            // With firstMs 50 and moreEachReadMs 10, the third read has number 2 and takes 70 ms.
            // A negative pace stops at 0, so answer times never run backwards.
            const Clock::time_point at = takeUp + std::chrono::milliseconds(std::max(Pace.firstMs + Pace.moreEachReadMs * read, 0));
            busyUntil = at;
            // Only a strictly later answer is passed, so answers due at the same moment keep the
            // order of their requests.
            const auto later = std::find_if(answers.begin(), answers.end(), [at](const Due &due) { return due.at > at; });
            answers.insert(later, {at, WithRtuCrc(reply)});
        }
    }
}

DriveNetwork::DriveNetwork(const ParameterTableType &table, int driveCount)
{
    // Held by pointer, since a QObject can be neither copied nor moved when the vector grows.
    for (int i = 0; i < driveCount; ++i) Drives.push_back(std::make_unique<DriveEmulator>(table));
}

// Stops at the first drive that cannot listen; those before it go on listening.
bool DriveNetwork::startTcp()
{
    for (const auto &drive : Drives)
        if (!drive->startTcp()) return false;
    return true;
}

// All drives share the first one's terminal, so the network needs at least one drive: front() on
// an empty vector is undefined.
bool DriveNetwork::startSerial() { return Drives.front()->startSerial(); }

void DriveNetwork::connectSerial(int node) { Drives.front()->answerSerialWith(&drive(node)); }

} // namespace pemtra::test
