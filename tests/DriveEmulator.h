#pragma once
// A drive as the program meets it on the wire, for tests and manual runs: a
// Modbus slave with a register map, answering Modbus RTU on a pseudo-terminal
// and Modbus/TCP on 127.0.0.1, in this process on the Qt event loop. It logs
// every request and can be told to misbehave in the ways real links do.

#include "drive_model/DriveTables.h"
#include "tests/LineModel.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

class QSocketNotifier;
class QTcpServer;
class QTcpSocket;
class QTimer;

namespace pemtra::test {

struct EmulatorRequest {
    enum class Link { Serial, Tcp };
    Link link = Link::Serial;
    uint8_t station = 0;  // serial station address, or Modbus/TCP unit identifier
    uint8_t function = 0;
    uint16_t reg = 0;  // the drive register, after the link's register offset
    uint16_t value = 0;  // the value written, or the register count of a read
    uint16_t transactionId = 0;  // Modbus/TCP only
};

// A whole frame a Modbus/TCP station puts right behind its answer, in the
// same write: the answer once more, the answer it sent before on that
// connection (an earlier request's), or the answer with a transaction
// identifier of no request that went out.
enum class FrameBehind { None, SameAnswer, EarlierAnswer, OtherIdentifier };

// What the emulator does to its answers. Several may be combined.
struct EmulatorFaults {
    bool silent = false;            // no answer at all
    int lateByMs = 0;               // answer this much later
    bool badCrc = false;            // serial: CRC bytes inverted
    uint8_t exceptionCode = 0;      // answer with this exception instead
    int shortBy = 0;                // leave this many bytes off the end
    bool dropConnection = false;    // Modbus/TCP: close the connection instead of answering
    bool wrongTransactionId = false;  // Modbus/TCP: transaction identifier plus 1
    bool wrongUnitId = false;       // unit identifier (serial: station address) plus 1
    // Send the first `splitAfter` bytes of the answer, the rest `splitGapMs`
    // later: on Modbus/TCP as a station that sends in two writes does, on
    // the serial line as a USB adapter hands a reply over at its latency timer.
    int splitAfter = 0;
    int splitGapMs = 0;
    // Serial: the same answer once more, this much after the first.
    int repeatAfterMs = 0;
    // Modbus/TCP: behind the answer (after shortBy took its bytes off).
    FrameBehind frameBehind = FrameBehind::None;

    bool any() const
    {
        return silent || lateByMs > 0 || badCrc || exceptionCode != 0 || shortBy > 0 || dropConnection ||
               wrongTransactionId || wrongUnitId || splitAfter > 0 || repeatAfterMs > 0 ||
               frameBehind != FrameBehind::None;
    }
};

class DriveEmulator;

// When a drive takes up a request it will answer, and when the answer goes
// out, in milliseconds from the request's arrival. The request's registers
// are read or written when it is taken up.
struct AnswerTiming {
    int takeUpMs = 0;
    int answerMs = 0;
    // It works through its requests one at a time: each is taken up, and
    // answered, only after the answer before it went out.
    bool inTurn = false;
};

// Something a drive does beyond holding its registers: it answers to what is
// written, or its values change between reads, or it takes its time. The
// emulator asks each of its behaviours, in the order they were added, for
// every register a request touches, whichever link the request came on.
class DriveBehaviour {
public:
    virtual ~DriveBehaviour() = default;
    // Once, when the behaviour joins `drive`: registers it needs exist from then on.
    virtual void attach(DriveEmulator & /*drive*/) {}
    // Once for every request the drive is going to answer, as it arrives; the
    // latest take-up and answer of all behaviours count. Faults that make an
    // answer late (lateByMs) come on top.
    virtual AnswerTiming answerTiming(DriveEmulator & /*drive*/) { return {}; }
    // Before `reg` is read for an answer.
    virtual void beforeRead(DriveEmulator & /*drive*/, uint16_t /*reg*/) {}
    // Before `value` is stored in `reg` (which exists). An exception code
    // refuses the write (nothing is stored, later behaviours are not asked);
    // 0 lets it go on.
    virtual uint8_t onWrite(DriveEmulator & /*drive*/, uint16_t /*reg*/, uint16_t /*value*/) { return 0; }
    // The drive restarted: whatever the behaviour kept of requests taken
    // and not yet answered is gone.
    virtual void restart() {}
};

class DriveEmulator : public QObject {
    Q_OBJECT
public:
    static constexpr uint16_t SoftwareNumberRegister = 0x004D;
    static constexpr uint16_t CapacityCodeRegister = 0x0508;
    static constexpr uint16_t RunStateRegister = 0x0010;
    static constexpr uint16_t StatusRegister = 0x0020;
    static constexpr uint16_t StoreCommandRegister = 0x0900;
    static constexpr uint16_t EnterCommandRegister = 0x0910;
    static constexpr uint16_t NodeNumberRegister = 1061;  // H5-01
    static constexpr uint16_t DefaultSoftwareNumber = 30030;
    static constexpr uint16_t DefaultCapacityCode = 34;
    static constexpr uint8_t DefaultStation = 31;

    // The register map starts with the identity, run state, status word, the
    // operation register, the two command registers, and every register of
    // `table` holding its entry's default as the drive's raw value.
    explicit DriveEmulator(const ParameterTableType &table, QObject *parent = nullptr);
    ~DriveEmulator() override;

    // Modbus RTU on a new pseudo-terminal; false when none could be made.
    bool startSerial();
    // The pseudo-terminal goes away under whoever has it open, as an unplugged
    // adapter does; answers still on their way are dropped. startSerial then
    // makes a new one, at another path.
    void endSerial();
    // The drive restarts on the same line, the port staying where it is: the
    // requests it works through in turn that it took and has not answered
    // are never answered, and the next is answered as by a drive with
    // nothing to work through. Its registers, behaviours and faults stay.
    void restart();
    QString serialDevicePath() const { return SlavePath; }
    // The speed the program's port set on that line, in bits per second; 0
    // for one of no drive's.
    int serialLineSpeed() const;
    // Modbus/TCP on 127.0.0.1, on a port the system picks; after stopTcp, on
    // the port it had before.
    bool startTcp();
    quint16 tcpPort() const;
    // The station goes away as a stopped process does: it closes every
    // connection and takes no new one until startTcp.
    void stopTcp();

    // Requests on this emulator's pseudo-terminal go to `drive` (its registers,
    // station, faults and request log) from now on; nullptr: to this one.
    // Several drives on one serial line, of which one is plugged in at a time.
    void answerSerialWith(DriveEmulator *drive) { SerialDrive = drive; }
    // A second device on this pseudo-terminal that answers requests to its
    // station as well, from its own registers, `answerAfterMs` after they
    // arrive (its faults and behaviours apply); nullptr: none.
    void shareSerialLineWith(DriveEmulator *device, int answerAfterMs)
    {
        SerialTwin = device;
        SerialTwinAfterMs = answerAfterMs;
    }

    // Answers only requests to this station on the serial link.
    void setStation(uint8_t station) { Station = station; }

    // The serial line from now on goes through `line` (nullptr: the plain
    // line, where requests arrive whole and answers are written at their
    // time). Through a line, a request frame the line loses on its way is
    // neither logged nor answered, and everything put on the line (answers,
    // repeats, a second device's answers, noise, the converter's echo) is
    // handed over as the line hands it: a piece, then the next at its time,
    // each in a write of its own. The echo is the line's (its trouble.echo),
    // or setEchoRequests' where the line has none: one echo either way. The
    // test keeps `line` alive while it is played, and sets its noise spells
    // and outages on the clock of lineNowMs().
    void playLine(LineModel *line);
    // The test put bytes on the played line itself (a noise spell): they go
    // out at their time.
    void lineChanged() { handOverLine(); }
    // The clock the played line runs on, in milliseconds.
    qint64 lineNowMs() const { return Clock.elapsed(); }
    // What became of each request frame that came through the played line,
    // in order: whether it reached the drive (and was taken up by it), and
    // whether its answer went on the line, and came damaged.
    const std::vector<LineFrameFate> &lineFates() const { return LineFates; }

    void setRegister(uint16_t reg, uint16_t value) { Registers[reg] = value; }
    void removeRegister(uint16_t reg) { Registers.erase(reg); }
    std::optional<uint16_t> registerValue(uint16_t reg) const;

    // Applies to the next `requestCount` requests, or to all until changed when -1.
    void setFaults(const EmulatorFaults &faults, int requestCount = -1);
    void clearFaults() { setFaults({}); }
    // Serial: send every request back before the answer, as an echoing
    // converter does, whichever station it is for.
    void setEchoRequests(bool on) { EchoRequests = on; }
    // Serial, on the plain line: an adapter hands the converter's echo over
    // in pieces, cut after each of `cuts` bytes (ascending), `gapMs` between
    // the pieces, as it hands over what it holds at its latency timer. Until
    // the last piece went out, whatever else comes on the line (the drive's
    // answer) follows in order: in the same hand-over as the piece before it
    // when due by then. Empty: whole.
    void setEchoPieces(std::vector<int> cuts, int gapMs)
    {
        EchoCuts = std::move(cuts);
        EchoGapMs = gapMs;
    }
    // Puts `bytes` on the line as they are: on the pseudo-terminal, and on
    // every Modbus/TCP connection behind the answers already on their way.
    void sendNoise(const QByteArray &bytes);

    // Adds a behaviour of type B, made from `args`, that lives as long as the
    // emulator; the reference lets a test steer it.
    template <class B, class... Args>
    B &addBehaviour(Args &&...args)
    {
        auto behaviour = std::make_unique<B>(std::forward<Args>(args)...);
        B &added = *behaviour;
        Behaviours.push_back(std::move(behaviour));
        added.attach(*this);
        return added;
    }

    const std::vector<EmulatorRequest> &requests() const { return Requests; }
    void clearRequests() { Requests.clear(); }
    // Values written to the store (0x0900) and enter (0x0910) commands, in order.
    std::vector<uint16_t> commandWrites(uint16_t commandRegister) const;

signals:
    void requestReceived(const pemtra::test::EmulatorRequest &request);

private:
    void onSerialReadable();
    void parseSerial();
    void onNewTcpConnection();
    void onTcpReadable(QTcpSocket *socket);

    EmulatorFaults takeFaults();
    AnswerTiming answerTiming();
    void answerSerial(DriveEmulator &drive, const EmulatorRequest &request, const EmulatorFaults &faults,
                      int answerDelayMs, int fate = -1);
    QByteArray serialReply(DriveEmulator &drive, const EmulatorRequest &request, const EmulatorFaults &faults, int fate);
    void putOnSerialLine(int delayMs, const QByteArray &bytes, const EmulatorFaults &faults, int fate);
    void workInTurn();
    void echoOnPlainLine(const QByteArray &frame);
    void queueOnPlainLine(qint64 dueMs, const QByteArray &bytes);
    void handOverPlainLine();
    void handOverLine();
    void answerTcp(QTcpSocket *socket, const EmulatorRequest &request, uint16_t wireRegister,
                   EmulatorFaults faults);
    QByteArray servePdu(uint8_t function, uint16_t wireRegister, uint16_t word, int registerOffset,
                        const EmulatorFaults &faults);
    void sendLater(int delayMs, std::function<void()> send);
    void sendTcpAnswer(QTcpSocket *socket, const QByteArray &answer, const EmulatorFaults &faults);
    void sendDueTcpPieces(QTcpSocket *socket);

    std::map<uint16_t, uint16_t> Registers;
    std::vector<std::unique_ptr<DriveBehaviour>> Behaviours;
    uint8_t Station = DefaultStation;
    bool EchoRequests = false;
    std::vector<int> EchoCuts;
    int EchoGapMs = 0;
    // What the adapter still holds while an echo comes in pieces, in order.
    struct HandOver {
        qint64 dueMs = 0;
        QByteArray bytes;
    };
    std::deque<HandOver> PlainLineQueue;
    QTimer *PlainLineTimer = nullptr;
    // Serial requests of a drive that works through them in turn, the
    // oldest first. Each on its own timers, an answer taken up late could go
    // out behind the next one's, which such a drive never does.
    struct InTurnRequest {
        QPointer<DriveEmulator> drive;
        EmulatorRequest request;
        EmulatorFaults faults;
        int fate = -1;
        unsigned line = 0;  // the pseudo-terminal it came on
        qint64 takeUpAt = 0;
        qint64 answerAt = 0;
        std::optional<QByteArray> reply;  // once taken up
    };
    std::deque<InTurnRequest> InTurnRequests;
    QTimer *InTurnTimer = nullptr;
    EmulatorFaults Faults;
    int FaultRequestsLeft = -1;
    std::vector<EmulatorRequest> Requests;
    DriveEmulator *SerialDrive = nullptr;
    DriveEmulator *SerialTwin = nullptr;
    int SerialTwinAfterMs = 0;

    int MasterFd = -1;
    int SlaveFd = -1;
    std::vector<int> EndedSlaveFds;  // of the pseudo-terminals ended, until the emulator goes
    // Counts the pseudo-terminals made, so that an answer meant for one that
    // ended never goes out on the next.
    unsigned SerialLineNumber = 0;
    QString SlavePath;
    QSocketNotifier *SerialNotifier = nullptr;
    QByteArray SerialInput;
    LineModel *Line = nullptr;
    // Hands the line's bytes over at their time.
    QTimer *LineTimer = nullptr;
    std::vector<LineFrameFate> LineFates;

    // A Modbus/TCP connection: requests come in, answers go out one after the
    // other, each piece no earlier than its time, as a station sends them.
    struct TcpPiece {
        qint64 dueMs = 0;
        QByteArray bytes;
    };
    struct TcpConnection {
        QByteArray input;
        std::deque<TcpPiece> output;
        qint64 freeAtMs = 0;  // when the last answer queued will have gone out
        QByteArray lastAnswer;  // whole, as it was meant to go out
        QTimer *timer = nullptr;
    };

    QTcpServer *Server = nullptr;
    quint16 TcpPort = 0;
    std::map<QTcpSocket *, TcpConnection> TcpConnections;
    QElapsedTimer Clock;
};

// Several drives in one emulator, each with its own registers and request
// log: on Modbus/TCP each listens on its own port of 127.0.0.1; on the serial
// line they share the first drive's pseudo-terminal and one of them answers.
class DriveNetwork {
public:
    DriveNetwork(const ParameterTableType &table, int driveCount);

    int count() const { return static_cast<int>(Drives.size()); }
    // Drive `node`, 1 and up.
    DriveEmulator &drive(int node) { return *Drives.at(static_cast<size_t>(node - 1)); }

    bool startTcp();
    bool startSerial();
    QString serialDevicePath() const { return Drives.front()->serialDevicePath(); }
    // Plugs drive `node` into the serial line in place of the one before.
    void connectSerial(int node);

private:
    std::vector<std::unique_ptr<DriveEmulator>> Drives;
};

// A drive alone on a pseudo-terminal, on a thread of its own: it answers in
// its time whatever the program's thread does, so that a test can hold the
// program busy (a long paint, a loaded machine) while answers reach its port
// as they would from a drive on the wire. It answers reads (function 3) of
// its registers, set when it is made, and works through its frames in turn:
// it takes a frame up once it answered the one before.
class DriveOnItsOwnThread {
public:
    // How long the drive takes for the answer to a frame: `firstMs` for the
    // first read, and `moreEachReadMs` more for each read after it. A frame
    // that asks what the frame before asked is a resend of the same read.
    struct AnswerPace {
        int firstMs = 0;
        int moreEachReadMs = 0;
    };

    DriveOnItsOwnThread(uint8_t station, std::map<uint16_t, uint16_t> registers, AnswerPace pace);
    ~DriveOnItsOwnThread();
    DriveOnItsOwnThread(const DriveOnItsOwnThread &) = delete;
    DriveOnItsOwnThread &operator=(const DriveOnItsOwnThread &) = delete;

    // Makes the pseudo-terminal and starts the thread; false when no
    // pseudo-terminal could be made.
    bool start();
    QString serialDevicePath() const { return SlavePath; }
    // The frames to its station it received so far.

private:
    void run();

    const uint8_t Station;
    const std::map<uint16_t, uint16_t> Registers;
    const AnswerPace Pace;
    int MasterFd = -1;
    int SlaveFd = -1;
    int StopPipe[2] = {-1, -1};
    QString SlavePath;
    std::thread Thread;
};

// The raw register value of a table entry's default: value times scale,
// negative values as 16-bit two's complement.
uint16_t RawDefault(const ParameterDef &def);

// `bytes` with their Modbus RTU CRC appended, low byte first.
QByteArray WithRtuCrc(QByteArray bytes);
// Whether the frame's last two bytes are the CRC of the rest.
bool CrcIntact(const QByteArray &frame);
// A whole read reply of `station` carrying `value`, as a drive sends it.
QByteArray RtuReadReply(uint8_t station, uint16_t value);
// `size` bytes that answer nothing and hold no frame of `station`: none of
// them is its address. The same bytes every time.
QByteArray LineNoise(int size, uint8_t station);

} // namespace pemtra::test
