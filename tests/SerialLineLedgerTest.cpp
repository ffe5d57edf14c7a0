// The serial line's ledger on a clock the test moves, with the line and the
// drive played by the test: whose answer each frame is taken for, whether
// the user is told of answers nobody asked for and of late ones, and how long
// requests wait before a frame goes out. Reads go through the ledger as the
// request layer's do: settle, send, collect the reply, up to five tries.
//
// The sweeps run every lateness from 100 ms to 3 s against drives of
// several speeds, that take their frames up one after the other or each on
// its own, through the ways a drive turns late on a live link, and every
// copy delay and second device through the ways answers come twice.

#include "comm/ModbusFrames.h"
#include "comm/SerialLineLedger.h"
#include "tests/DriveEmulator.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace pemtra {
namespace {

constexpr uint8_t kStation = 31;
constexpr int kTries = 5;

class TestClock final : public LineClock {
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 1000;
};

// A response delay of 100 ms, a frame's time at 9600 bit/s, five tries.
constexpr LineTimes kTimes{100, 9, 500};
// The way from one side of the line to the other, as on a pseudo-terminal:
// even a drive that answers at once is heard this much later.
constexpr qint64 kHopMs = 1;

using test::WithRtuCrc;

constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};
uint16_t OwnValue(uint16_t reg) { return static_cast<uint16_t>(0x1000 + (reg & 0xFF)); }
uint16_t OtherDevicesValue(uint16_t reg) { return static_cast<uint16_t>(0x2000 + (reg & 0xFF)); }

QByteArray ReadReply(uint16_t value) { return test::RtuReadReply(kStation, value); }

std::span<const uint8_t> Span(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

FrameAsk ReadAsk(uint16_t reg) { return {kStation, ReadFunction, reg, 0}; }

// The program's port on the test's clock: bytes the drive's side puts on the
// line arrive at their time, and a wait moves the clock to the next arrival
// or its end. A window's loop may run inside a wait: the wait then returns
// that much later, the bytes keeping the time they came. While the port is
// closed, what arrives is lost.
class ScriptedLine final : public LinePort {
public:
    explicit ScriptedLine(TestClock &clock) : m_clock(clock) {}

    void put(qint64 at, const QByteArray &bytes) { m_coming.emplace(at, bytes); }
    // Inside the wait after `waits` more.
    void runLoopInsideWait(qint64 ms, int waits = 0)
    {
        m_loopMs = ms;
        m_waitsBeforeLoop = waits;
    }
    void loseUntil(qint64 until) { m_lostUntil = until; }

    bool isOpen() const override { return open; }

    std::vector<uint8_t> readArrival(qint64 &receivedMs) override
    {
        arrive();
        if (m_waiting.empty()) return {};
        const auto [at, bytes] = m_waiting.front();
        m_waiting.pop_front();
        receivedMs = at;
        const auto span = Span(bytes);
        return {span.begin(), span.end()};
    }

    bool waitForBytes(qint64 ms) override
    {
        const qint64 end = m_clock.now + std::max<qint64>(ms, 0);
        arrive();
        while (m_waiting.empty()) {
            if (m_coming.empty() || m_coming.begin()->first > end) {
                m_clock.now = end;
                break;
            }
            m_clock.now = std::max(m_clock.now, m_coming.begin()->first);
            arrive();
        }
        if (m_waitsBeforeLoop-- == 0) {
            m_clock.now += m_loopMs;
            m_loopMs = 0;
        }
        return true;
    }

    bool open = true;

private:
    void arrive()
    {
        while (!m_coming.empty() && m_coming.begin()->first <= m_clock.now) {
            if (m_coming.begin()->first >= m_lostUntil) m_waiting.emplace_back(m_coming.begin()->first, m_coming.begin()->second);
            m_coming.erase(m_coming.begin());
        }
    }

    TestClock &m_clock;
    std::multimap<qint64, QByteArray> m_coming;
    std::deque<std::pair<qint64, QByteArray>> m_waiting;
    qint64 m_loopMs = 0;
    int m_waitsBeforeLoop = -1;
    qint64 m_lostUntil = 0;
};

// How a drive answers: the time it takes for each frame it takes up (none:
// it drops the frame), in turn or each frame on its own, and a copy of an
// answer some time after it. A second device on its address answers every
// frame as well, from registers of its own, some time after the drive or
// before it. Behind an echoing converter every frame comes back as it goes
// out.
struct Drive {
    std::function<std::optional<qint64>(int frame)> answerMs = [](int) { return qint64(5); };
    bool inTurn = true;
    std::function<std::optional<qint64>(int frame)> copyAfterMs = [](int) { return std::nullopt; };
    std::optional<qint64> otherDeviceMs;
    bool echoes = false;

    void take(ScriptedLine &line, qint64 sentAt, uint16_t reg)
    {
        const int frame = m_frames++;
        if (echoes) line.put(sentAt, BuildReadRequestRtu(kStation, reg));
        const std::optional<qint64> ms = answerMs(frame);
        std::optional<qint64> at;
        if (ms) {
            at = (inTurn ? std::max(sentAt, m_busyUntil) : sentAt) + *ms + kHopMs;
            if (inTurn) m_busyUntil = *at - kHopMs;
            line.put(*at, ReadReply(OwnValue(reg)));
            if (const std::optional<qint64> copy = copyAfterMs(frame)) line.put(*at + *copy, ReadReply(OwnValue(reg)));
        }
        if (otherDeviceMs)
            line.put(std::max(sentAt + kHopMs, at.value_or(sentAt + 5 + kHopMs) + *otherDeviceMs),
                     ReadReply(OtherDevicesValue(reg)));
    }
    int frames() const { return m_frames; }

private:
    int m_frames = 0;
    qint64 m_busyUntil = 0;
};

struct Read {
    uint16_t reg = 0;
    bool ok = false;
    uint16_t value = 0;
    bool tooLong = false;     // it could not go out in its time
    qint64 startedAt = 0;
    qint64 sentAt = 0;        // its first frame, or when it gave up
    qint64 endedAt = 0;
    qint64 settleCapMs = 0;   // the whole request's time and the bound, when it began
    bool wrong() const { return ok && value != OwnValue(reg); }
    qint64 settleMs() const { return sentAt - startedAt; }
    qint64 tookMs() const { return endedAt - startedAt; }
};

// A link on the scripted line: quiet reads as the request layer makes them.
class Link {
public:
    Read read(uint16_t reg)
    {
        Read read{reg};
        read.startedAt = clock.now;
        ledger.beginRequest(kTimes);
        read.settleCapMs = kTimes.wholeRequest + ledger.silentBound();
        for (int t = 0; t < kTries && !read.ok; ++t) {
            const SerialLineLedger::Settled settled = ledger.settle(line, ReadAsk(reg));
            noticeCheck();
            if (t == 0) read.sentAt = clock.now;
            if (settled != SerialLineLedger::Settled::Go) {
                read.tooLong = settled == SerialLineLedger::Settled::TooLong;
                break;
            }
            ledger.sent(ReadAsk(reg), true, drive.echoes);
            drive.take(line, clock.now, reg);
            const TryReply reply = ledger.collectReply(line, 1001);
            noticeCheck();
            if (reply.whose == Whose::Own && reply.bytes.size() == RtuReadReplyLength) {
                read.ok = true;
                read.value = static_cast<uint16_t>(reply.bytes[3] << 8 | reply.bytes[4]);
            }
        }
        read.endedAt = clock.now;
        reads.push_back(read);
        return read;
    }

    void readInTurn(int count)
    {
        for (int i = 0; i < count; ++i) read(kRegisters[reads.size() % kRegisters.size()]);
    }

    // How long a request starting now waits for a quiet line, nothing coming.
    qint64 quietWait()
    {
        const qint64 start = clock.now;
        ledger.beginRequest(kTimes);
        ledger.settle(line, ReadAsk(0x0200));
        noticeCheck();
        return clock.now - start;
    }

    void pass(qint64 ms) { clock.now += ms; }

    // Until a request for another register could go out, however many
    // requests that takes.
    void waitOutTheLine()
    {
        do ledger.beginRequest(kTimes);
        while (ledger.settle(line, ReadAsk(0x0200)) == SerialLineLedger::Settled::TooLong);
        noticeCheck();
    }

    // The port closed for a moment, and opened again on the same line:
    // answers that come meanwhile are lost.
    void closeAndReopen(qint64 ms)
    {
        ledger.portClosed();
        line.loseUntil(clock.now + ms);
        clock.now += ms;
    }

    int wrong(size_t from = 0, size_t to = SIZE_MAX) const
    {
        int count = 0;
        for (size_t i = from; i < std::min(to, reads.size()); ++i) count += reads[i].wrong() ? 1 : 0;
        return count;
    }
    int answered(size_t from = 0) const
    {
        int count = 0;
        for (size_t i = from; i < reads.size(); ++i) count += reads[i].ok ? 1 : 0;
        return count;
    }
    // Reads that took another's value before the notice (all of them when none came), and after it.
    int wrongBeforeNotice() const { return wrong(0, noticeAtRead.value_or(reads.size())); }
    int wrongAfterNotice() const { return noticeAtRead ? wrong(*noticeAtRead + 1) : 0; }

    TestClock clock;
    ScriptedLine line{clock};
    SerialLineLedger ledger{clock};
    Drive drive;
    std::vector<Read> reads;
    int notices = 0;
    std::optional<size_t> noticeAtRead;  // the read that was running when the user was told
    std::optional<qint64> noticeAt;
    std::vector<qint64> lateNotices;

private:
    void noticeCheck()
    {
        if (const auto late = ledger.takeLateNotice()) lateNotices.push_back(*late);
        if (!ledger.takeExtraNotice()) return;
        ++notices;
        if (!noticeAtRead) {
            noticeAtRead = reads.size();
            noticeAt = clock.now;
        }
    }
};

std::function<std::optional<qint64>(int)> Always(qint64 ms)
{
    return [ms](int) { return std::optional<qint64>(ms); };
}
std::function<std::optional<qint64>(int)> Never()
{
    return [](int) { return std::optional<qint64>(); };
}

// ------------------------------------------------------------ the sweeps

// The drives the sweeps run against, by how long they take for an answer.
struct Speed {
    const char *name;
    qint64 quickest;
    qint64 slowest;
    std::function<std::optional<qint64>(int)> ms;
};

std::vector<Speed> Speeds()
{
    return {
        {"0 ms", 0, 0, Always(0)},
        {"5 ms", 5, 5, Always(5)},
        {"20 ms", 20, 20, Always(20)},
        {"40 ms", 40, 40, Always(40)},
        {"5 to 35 ms", 5, 35, [](int frame) { return std::optional<qint64>(5 + (frame * 7919) % 31); }},
    };
}

// A seed for the times drawn at random, printed so that a failing run can be
// made again (SERIAL_LINE_SEED).
unsigned SweepSeed()
{
    static const unsigned seed = [] {
        const char *given = std::getenv("SERIAL_LINE_SEED");
        const unsigned drawn = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
        std::cout << "serial line sweep seed: " << drawn << " (SERIAL_LINE_SEED)" << std::endl;
        return drawn;
    }();
    return seed;
}

// Late by `ms`, give or take `jitter`, drawn for each frame.
std::function<std::optional<qint64>(int)> Late(qint64 ms, qint64 jitter = 0, unsigned seed = 0)
{
    if (jitter == 0) return Always(ms);
    auto random = std::make_shared<std::mt19937>(seed);
    return [ms, jitter, random](int) {
        return std::optional<qint64>(ms + std::uniform_int_distribution<qint64>(-jitter, jitter)(*random));
    };
}

// What a shape did, for the checks of its point.
struct Ran {
    size_t onTimeAgain = SIZE_MAX;  // the first read of the drive on time again, if it is
    qint64 latenessMs = 0;          // the latest the drive was given, jitter included
};

struct Shape {
    const char *name;
    std::function<Ran(Link &, const Speed &, qint64 lateMs, unsigned seed)> run;
};

constexpr int kOnTimeReads = 40;
constexpr int kLateReads = 60;
constexpr int kTailReads = 60;
constexpr qint64 kJitterMs = 50;

// A drive on time for 40 reads, then late; and on time again at the end.
Ran TurnsLate(Link &link, const Speed &speed, qint64 lateMs, std::function<std::optional<qint64>(int)> late)
{
    link.drive.answerMs = speed.ms;
    link.readInTurn(kOnTimeReads);
    link.drive.answerMs = std::move(late);
    link.readInTurn(kLateReads);
    link.drive.answerMs = speed.ms;
    Ran ran{link.reads.size(), lateMs};
    link.readInTurn(kTailReads);
    return ran;
}

std::vector<Shape> LateShapes()
{
    return {
        {"turns late after 40 on-time reads",
         [](Link &link, const Speed &speed, qint64 late, unsigned) { return TurnsLate(link, speed, late, Late(late)); }},
        {"late from the start, on time for 5 reads, late again",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive.answerMs = Late(late);
             link.readInTurn(3);
             link.drive.answerMs = speed.ms;
             link.readInTurn(5);
             return TurnsLate(link, speed, late, Late(late));
         }},
        {"late from the start, on time for 20 reads, late again",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive.answerMs = Late(late);
             link.readInTurn(3);
             link.drive.answerMs = speed.ms;
             link.readInTurn(20);
             return TurnsLate(link, speed, late, Late(late));
         }},
        {"one read wholly unanswered, then late",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive.answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             link.drive.answerMs = Never();
             link.readInTurn(1);
             return TurnsLate(link, speed, late, Late(late));
         }},
        {"one read's tries late, then on time",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive.answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             link.drive.answerMs = Late(late);
             link.readInTurn(1);
             link.drive.answerMs = speed.ms;
             Ran ran{link.reads.size(), late};
             link.readInTurn(kLateReads);
             return ran;
         }},
        {"every tenth read late",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive.answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             for (int i = 0; i < kLateReads; ++i) {
                 link.drive.answerMs = i % 10 == 9 ? Late(late) : speed.ms;
                 link.readInTurn(1);
             }
             link.drive.answerMs = speed.ms;
             Ran ran{link.reads.size(), late};
             link.readInTurn(kTailReads);
             return ran;
         }},
        {"a close and a reopen with answers in flight",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive.answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             link.drive.answerMs = Late(late);
             link.readInTurn(2);
             // Some of the late answers come while the port is closed, the
             // rest after it opened again.
             link.closeAndReopen(125);
             link.readInTurn(kLateReads);
             link.drive.answerMs = speed.ms;
             Ran ran{link.reads.size(), late};
             link.readInTurn(kTailReads);
             return ran;
         }},
        {"late with 50 ms of jitter",
         [](Link &link, const Speed &speed, qint64 late, unsigned seed) {
             return TurnsLate(link, speed, late + kJitterMs, Late(late, kJitterMs, seed));
         }},
    };
}

// The longest a request waits before its first frame: the whole request's
// time and the line's bound for a drive that answered nothing since a frame
// went out, which errs long: a drive that takes its frames up in turn, late
// by L with five frames before it, answers the last of them five times L
// after the first went out, less the tries' spacing.
qint64 SettleCapMs(qint64 lateMs)
{
    return kTimes.wholeRequest + std::max(SerialLineLedger::SilentDriveMs, kTries * lateMs) + kTimes.replyFrame +
           kTimes.responseDelay / 4;
}

// Once the drive is on time again, within 20 reads it is read at its pace
// again: the watch for an answer in flight behind the last takes at most a
// quarter of the time, and waits out the slowest answer the drive gave in the
// last half minute, its late ones included, and a little.
qint64 PaceMs(const Speed &speed, qint64 latenessMs, size_t reads)
{
    const qint64 slowest = std::max(speed.slowest, latenessMs) + kHopMs;
    const qint64 watch = slowest + 1 + slowest / 8;
    return static_cast<qint64>(reads) * (speed.slowest + kHopMs) * 4 / 3 + watch;
}

struct Point {
    std::string name;
    std::vector<std::string> faults;
};

// The points of a sweep: the first few failing ones in full, and how many of
// all failed.
class PointTally {
public:
    void add(const Point &point)
    {
        ++m_points;
        if (point.faults.empty()) return;
        if (++m_failed <= 10)
            ADD_FAILURE() << point.name << ": " << point.faults.front() << " (and " << point.faults.size() - 1 << " more)";
    }
    ~PointTally() { EXPECT_EQ(m_failed, 0) << "failing points of " << m_points; }

private:
    int m_points = 0;
    int m_failed = 0;
};

// A test's name from a shape's.
std::string TestName(std::string name)
{
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// One point of the sweep: no read takes another register's value, no
// request waits longer to go out than the whole request's time and the
// bound, and a drive on time again is read at its pace within 20 reads.
void CheckLatePoint(const Shape &shape, const Speed &speed, bool inTurn, qint64 lateMs, unsigned seed, Point &point)
{
    Link link;
    link.drive.inTurn = inTurn;
    const Ran ran = shape.run(link, speed, lateMs, seed);
    const auto fault = [&point](const std::string &text) { point.faults.push_back(text); };
    if (const int wrong = link.wrong(); wrong > 0) fault(std::to_string(wrong) + " reads took another register's value");
    if (link.notices > 0) fault("a late drive was told as answers nobody asked for");
    for (size_t i = 0; i < link.reads.size(); ++i) {
        const Read &read = link.reads[i];
        if (read.settleMs() > read.settleCapMs)
            fault("read " + std::to_string(i) + " waited " + std::to_string(read.settleMs()) + " ms to go out, its cap " +
                  std::to_string(read.settleCapMs) + " ms");
        if (read.settleMs() > SettleCapMs(ran.latenessMs))
            fault("read " + std::to_string(i) + " waited " + std::to_string(read.settleMs()) + " ms to go out");
    }
    if (ran.onTimeAgain == SIZE_MAX) return;
    qint64 took = 0;
    for (size_t i = ran.onTimeAgain + 20; i < link.reads.size(); ++i) {
        if (!link.reads[i].ok) fault("on time again, read " + std::to_string(i - ran.onTimeAgain) + " failed");
        took += link.reads[i].tookMs();
    }
    const size_t counted = link.reads.size() - ran.onTimeAgain - 20;
    if (took > PaceMs(speed, ran.latenessMs, counted))
        fault("on time again, reads 20 to " + std::to_string(link.reads.size() - ran.onTimeAgain) + " took " +
              std::to_string(took) + " ms");
}

// Every lateness from a response delay to 1.5 s in 5 ms steps, and on to
// 3 s in 25 ms steps.
std::vector<qint64> Latenesses()
{
    std::vector<qint64> lateness;
    for (qint64 ms = 100; ms <= 1500; ms += 5) lateness.push_back(ms);
    for (qint64 ms = 1525; ms <= 3000; ms += 25) lateness.push_back(ms);
    return lateness;
}

void SweepLateShape(const Shape &shape)
{
    const unsigned seed = SweepSeed();
    PointTally tally;
    for (const Speed &speed : Speeds()) {
        for (const bool inTurn : {true, false}) {
            for (const qint64 late : Latenesses()) {
                Point point{std::string(shape.name) + ", drive " + speed.name +
                            (inTurn ? ", frames in turn" : ", each frame on its own") + ", " + std::to_string(late) +
                            " ms late", {}};
                CheckLatePoint(shape, speed, inTurn, late, seed + static_cast<unsigned>(late), point);
                tally.add(point);
            }
        }
    }
}

class LateSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(LateSweep, NoReadTakesAnotherRegistersValueAndNoWaitRunsOn) { SweepLateShape(LateShapes()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Shapes, LateSweep, ::testing::Range<size_t>(0, 8),
                         [](const auto &info) { return TestName(LateShapes()[info.param].name); });

// A drive that slows on a live link in steps, 40 reads each: no read takes
// another register's value, whatever the drive's speed.
TEST(SerialLineLedger, ADriveThatSlowsInStepsHandsNoReadAnotherRegistersValue)
{
    for (const Speed &speed : Speeds()) {
        for (const bool inTurn : {true, false}) {
            SCOPED_TRACE(std::string(speed.name) + (inTurn ? ", in turn" : ", each on its own"));
            Link link;
            link.drive.inTurn = inTurn;
            link.drive.answerMs = speed.ms;
            link.readInTurn(kOnTimeReads);
            for (const qint64 late : {150, 300, 600, 900}) {
                link.drive.answerMs = Always(late);
                link.readInTurn(40);
            }
            EXPECT_EQ(link.wrong(), 0);
            EXPECT_EQ(link.notices, 0);
            // Told once, how late the drive answered then.
            ASSERT_EQ(link.lateNotices.size(), 1u);
            EXPECT_GT(link.lateNotices.front(), kTimes.responseDelay);
        }
    }
}

// Where answers come twice, a read may take the other answer until the line
// shows that more came than were asked for; then the user is told, and no
// read takes one after. How many before rests on how evenly the drive
// answers: an answer sooner than the drive answers shows it at once, while
// a drive whose answer times vary by 2 times or more is watched for an
// answer in flight now and then.
struct Twice {
    const char *name;
    std::function<void(Drive &, qint64 ms)> start;  // from the 21st read on
    std::function<void(Drive &)> stop;              // after the read it started in, or never
    std::vector<qint64> values;
};

std::vector<Twice> TwiceShapes()
{
    std::vector<qint64> copyDelays;
    for (qint64 ms = 40; ms <= 190; ms += 5) copyDelays.push_back(ms);
    std::vector<qint64> devices;
    for (qint64 ms = 5; ms <= 40; ms += 5) {
        devices.push_back(ms);
        devices.push_back(-ms);
    }
    return {
        {"one single copy", [](Drive &drive, qint64 ms) { drive.copyAfterMs = Always(ms); },
         [](Drive &drive) { drive.copyAfterMs = Never(); }, copyDelays},
        {"every answer copied", [](Drive &drive, qint64 ms) { drive.copyAfterMs = Always(ms); }, {}, copyDelays},
        {"a second device on the address", [](Drive &drive, qint64 ms) { drive.otherDeviceMs = ms; }, {}, devices},
    };
}

// The most a drive whose answers vary by less than 2 times gives before the
// user is told: an answer sooner than the drive answers holds the next
// request until its own had time to come; a copy landing right in front of
// the own answer is taken, the own then comes ahead of the next one's, and
// that one is too quick.
constexpr int kWrongBeforeNoticeSteady = 5;
// A drive whose answers vary by more: the line watches for an answer in
// flight at most every 200 ms, or every four times the watch's wait where
// that is longer, and the watch waits out the drive's slowest answer and a
// little: reads take another's value for no longer than that after the first
// read the copy set off, and the read the watch comes before.
constexpr qint64 kNeverMs = std::numeric_limits<qint64>::max();
qint64 NoticeWithinMs(const Speed &speed)
{
    const qint64 slowest = speed.slowest + kHopMs;
    const qint64 watch = slowest + 1 + slowest / 8;
    return std::max<qint64>(200, 4 * watch) + watch + slowest;
}

void SweepTwice(const Twice &shape)
{
    PointTally tally;
    for (const Speed &speed : Speeds()) {
        for (const bool inTurn : {true, false}) {
            for (const bool echoes : {false, true}) {
                for (const qint64 value : shape.values) {
                    Point point{std::string(shape.name) + " " + std::to_string(value) + " ms, drive " + speed.name +
                                (inTurn ? ", in turn" : ", each on its own") + (echoes ? ", echoing converter" : ""), {}};
                    Link link;
                    link.drive.inTurn = inTurn;
                    link.drive.echoes = echoes;
                    link.drive.answerMs = speed.ms;
                    link.readInTurn(20);
                    shape.start(link.drive, value);
                    link.readInTurn(1);
                    if (shape.stop) shape.stop(link.drive);
                    // 60 reads, and for a drive that answers at once, for
                    // as long as copies take to come.
                    const qint64 until = link.clock.now + 1000;
                    link.readInTurn(60);
                    while (link.clock.now < until) link.readInTurn(1);
                    const auto fault = [&point](const std::string &text) { point.faults.push_back(text); };
                    if (link.notices != 1) fault("told " + std::to_string(link.notices) + " times");
                    if (link.wrongAfterNotice() > 0)
                        fault(std::to_string(link.wrongAfterNotice()) + " reads after the notice took another's value");
                    const bool steady = speed.slowest < 2 * std::max<qint64>(speed.quickest, 1);
                    if (steady && link.wrongBeforeNotice() > kWrongBeforeNoticeSteady)
                        fault(std::to_string(link.wrongBeforeNotice()) + " reads before the notice took another's value");
                    if (!steady && link.wrongBeforeNotice() > 0) {
                        qint64 first = kNeverMs;
                        qint64 last = 0;
                        for (size_t i = 0; i < link.noticeAtRead.value_or(link.reads.size()); ++i) {
                            if (!link.reads[i].wrong()) continue;
                            first = std::min(first, link.reads[i].startedAt);
                            last = std::max(last, link.reads[i].startedAt);
                        }
                        if (last - first > NoticeWithinMs(speed))
                            fault("reads took another's value for " + std::to_string(last - first) + " ms before the notice");
                    }
                    tally.add(point);
                }
            }
        }
    }
}

class TwiceSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(TwiceSweep, IsToldAndNoReadTakesAnotherAnswerAfter) { SweepTwice(TwiceShapes()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Shapes, TwiceSweep, ::testing::Range<size_t>(0, 3),
                         [](const auto &info) { return TestName(TwiceShapes()[info.param].name); });

// ------------------------------------------------------------ single cases

// A read the drive never answers holds the next read until its frames could
// no longer answer at the longest a silent drive is waited out; a drive
// that showed itself later than that is waited out as long.
TEST(SerialLineLedger, AnUnansweredReadIsWaitedOutAsLongAsTheDriveCouldStillAnswer)
{
    const qint64 slack = kTimes.replyFrame + kTimes.responseDelay / 4;
    struct Case {
        const char *name;
        std::function<void(Link &)> before;
        qint64 quietWait;  // of a request starting now, nothing coming
    };
    const Case cases[] = {
        {"answered on time: nothing to wait for", [](Link &link) { link.readInTurn(3); }, 0},
        {"a read unanswered: the silent drive's bound after its last frame",
         [](Link &link) {
             link.readInTurn(3);
             link.drive.answerMs = Never();
             link.readInTurn(1);
         },
         SerialLineLedger::SilentDriveMs + slack - kTimes.responseDelay},
        // In turn, 900 ms a frame: the last of five answers 4.5 s after the
        // first frame went out, 4.1 s after its own.
        {"a drive that answered later than that once: as long after its last frame",
         [](Link &link) {
             link.drive.answerMs = Always(900);
             link.readInTurn(1);
             link.waitOutTheLine();
             link.drive.answerMs = Always(5);
             link.readInTurn(3);
             link.drive.answerMs = Never();
             link.readInTurn(1);
         },
         kTries * 900 + kHopMs - (kTries - 1) * kTimes.responseDelay + slack - kTimes.responseDelay},
        {"a lost try, the resend answered at once: the bound and a quarter after that answer",
         [](Link &link) {
             link.readInTurn(3);
             link.drive.answerMs = [](int frame) { return frame == 3 ? std::nullopt : std::optional<qint64>(5); };
             link.readInTurn(1);
         },
         kTimes.wholeRequest + kTimes.wholeRequest / 4 + slack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        c.before(link);
        EXPECT_EQ(link.quietWait(), c.quietWait);
        EXPECT_EQ(link.wrong(), 0);
    }
}

// A request for the same register may go while the one before still owes
// answers: those are counted to their own frames, and its own come after
// them. One for another register waits.
TEST(SerialLineLedger, OnlyFramesOfAnotherRegisterHoldARequestBack)
{
    for (const FrameAsk ask : {ReadAsk(0x0105), FrameAsk{kStation, WriteFunction, 0x0105, 7}, ReadAsk(0x0106),
                               FrameAsk{kStation, WriteFunction, 0x0106, 7}}) {
        SCOPED_TRACE(std::to_string(ask.function) + "/" + std::to_string(ask.reg));
        Link link;
        link.readInTurn(3);
        link.drive.answerMs = Never();
        link.read(0x0105);
        const qint64 start = link.clock.now;
        link.ledger.beginRequest(kTimes);
        EXPECT_EQ(link.ledger.settle(link.line, ask), SerialLineLedger::Settled::Go);
        if (ask.reg == 0x0105) {
            EXPECT_EQ(link.clock.now, start);
        } else {
            EXPECT_GT(link.clock.now, start + SerialLineLedger::SilentDriveMs - kTimes.wholeRequest);
        }
    }
}

// Frames in flight when the port closed may be answered on the same line
// once it is open again, but not after longer than they could answer at all:
// after a long close the first read goes out at once, and nothing the drive
// answered before the close is taken for how late it is.
TEST(SerialLineLedger, AfterALongCloseNothingOfTheOldLinkHoldsAReadBack)
{
    Link link;
    link.drive.inTurn = false;
    link.readInTurn(5);
    link.drive.answerMs = Always(1500);
    link.readInTurn(1);
    link.closeAndReopen(60000);
    link.drive.answerMs = Always(5);
    const qint64 start = link.clock.now;
    link.readInTurn(3);
    EXPECT_EQ(link.reads.back().endedAt - start, 3 * (5 + kHopMs));
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_TRUE(link.lateNotices.empty());
    EXPECT_EQ(link.notices, 0);
}

// A drive whose answers come ever later (it works through a queue it never
// empties) never keeps a request waiting for good: a request that cannot go
// out within its whole time and the bound fails.
TEST(SerialLineLedger, ARequestThatCannotGoOutInItsTimeFails)
{
    Link link;
    link.readInTurn(3);
    link.drive.answerMs = [](int frame) { return frame == 3 ? std::nullopt : std::optional<qint64>(2300); };
    link.readInTurn(20);
    qint64 longest = 0;
    int tooLong = 0;
    for (const Read &read : link.reads) {
        longest = std::max(longest, read.settleMs());
        tooLong += read.tooLong ? 1 : 0;
        EXPECT_LE(read.settleMs(), read.settleCapMs);
    }
    EXPECT_GT(tooLong, 0);
    EXPECT_EQ(link.wrong(), 0);
    RecordProperty("longest_settle_ms", static_cast<int>(longest));
}

// A drive late once in a slow moment is told as late, once a link, with how
// late it answered; never as answers nobody asked for, and no read waits out
// copies after it.
TEST(SerialLineLedger, ASlowMomentIsToldAsLateNotAsAnswersNobodyAskedFor)
{
    Link link;
    link.drive.answerMs = Always(20);
    link.readInTurn(40);
    link.drive.answerMs = [](int frame) { return std::optional<qint64>(305 + (frame * 13) % 71); };
    link.readInTurn(1);
    link.drive.answerMs = Always(20);
    link.readInTurn(30);
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_EQ(link.notices, 0);
    ASSERT_EQ(link.lateNotices.size(), 1u);
    EXPECT_GE(link.lateNotices.front(), 305);
    // Back at its pace: nothing waited out behind an answer.
    for (size_t i = link.reads.size() - 10; i < link.reads.size(); ++i) EXPECT_LE(link.reads[i].tookMs(), 20 + kHopMs);
    // A port opened again is told again.
    link.closeAndReopen(125);
    link.drive.answerMs = Always(250);
    link.readInTurn(2);
    EXPECT_EQ(link.lateNotices.size(), 2u);
}

// After copies came, reads hold each answer for about twice as long as
// copies came after theirs; half a minute without one, and they no longer do.
TEST(SerialLineLedger, CopiesAreWaitedOutWhileTheyComeAndNoLongerAfterHalfAMinute)
{
    Link link;
    link.readInTurn(10);
    link.drive.copyAfterMs = Always(60);
    link.readInTurn(20);
    ASSERT_EQ(link.notices, 1);
    // How long after their answers copies came is told by the answers they
    // repeat, and values come again: the hold errs long, never beyond three
    // response delays.
    const Read held = link.reads.back();
    EXPECT_GE(held.tookMs(), 2 * 60);
    EXPECT_LE(held.tookMs(), 5 + kHopMs + 3 * kTimes.responseDelay);
    EXPECT_EQ(link.wrongAfterNotice(), 0);
    link.drive.copyAfterMs = Never();
    link.pass(30001);
    link.readInTurn(10);
    EXPECT_LE(link.reads.back().tookMs(), 5 + kHopMs);
    EXPECT_EQ(link.wrongAfterNotice(), 0);
}

// A window's loop that runs inside a read's wait (a box opened by a timer)
// holds the wait, not the drive: the bytes keep the time they came, so the
// drive is not taken for late, and no wait grows by the loop's time.
TEST(SerialLineLedger, ALoopInsideAWaitIsNotTakenForTheDrivesLateness)
{
    Link link;
    link.readInTurn(10);
    // A read whose first try is lost, the loop running in its resend's wait.
    link.drive.answerMs = [](int frame) { return frame == 10 ? std::nullopt : std::optional<qint64>(5); };
    link.line.runLoopInsideWait(3000, 1);
    link.readInTurn(1);
    EXPECT_TRUE(link.reads.back().ok);
    EXPECT_LT(link.ledger.lateAnswersMs(), kTimes.responseDelay);
    EXPECT_TRUE(link.lateNotices.empty());
    link.readInTurn(3);
    EXPECT_EQ(link.answered(11), 3);
    EXPECT_EQ(link.wrong(), 0);
}

// A drive whose answer time varies by a few milliseconds, as real drives'
// does, costs no waits where that is little beside its answer time. Where it
// is not (a drive that answers at once, give or take a few milliseconds), a
// read that took the answer of the one before would look like any other:
// the line is then watched now and then for an answer in flight, at most
// every 200 ms.
TEST(SerialLineLedger, AnAnswerTimeThatVariesALittleCostsNoWaits)
{
    struct Case {
        qint64 base;
        bool checked;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{10, false}, Case{40, false}}) {
        SCOPED_TRACE(c.base);
        Link link;
        link.drive.answerMs = [&c](int frame) { return std::optional<qint64>(c.base + (frame * 7919) % 4); };
        link.readInTurn(500);
        qint64 waited = 0;
        for (const Read &read : link.reads) waited += read.sentAt - read.startedAt;
        const qint64 took = link.reads.back().endedAt - link.reads.front().startedAt;
        if (c.checked) {
            EXPECT_GT(waited, 0);
            // A watch waits out the slowest answer and a little, at most once in 200 ms.
            const qint64 slowest = c.base + 3 + kHopMs;
            const qint64 watch = slowest + 1 + slowest / 8;
            EXPECT_LE(waited * 200, (took + 200) * watch);
        } else {
            EXPECT_EQ(waited, 0);
        }
        EXPECT_EQ(link.wrong(), 0);
    }
}

// ---------------------------------------------------------------- single frames

QByteArray Damaged(QByteArray frame)
{
    frame[3] = static_cast<char>(frame[3] ^ 0x55);
    return frame;
}

// What single frames on the line do to the account and the notice.
TEST(SerialLineLedger, EchoesDamagedFramesNoiseAndAClosedPort)
{
    struct Case {
        const char *name;
        std::function<void(Link &)> events;
        int notices;
        bool owing;
    };
    const QByteArray reply = ReadReply(OwnValue(0x0100));
    const Case cases[] = {
        {"echo and answer of a read",
         [&](Link &l) {
             l.ledger.sent(ReadAsk(0x0100), true, true);
             l.line.put(l.clock.now + 1, BuildReadRequestRtu(kStation, 0x0100));
             l.line.put(l.clock.now + 5, reply);
         },
         0, false},
        {"a write sent back, then its answer: the same frame twice",
         [&](Link &l) {
             l.ledger.sent({kStation, WriteFunction, 0x0103, 0x1234}, true, true);
             l.line.put(l.clock.now + 1, BuildWriteRequestRtu(kStation, 0x0103, 0x1234));
             l.line.put(l.clock.now + 5, BuildWriteRequestRtu(kStation, 0x0103, 0x1234));
         },
         0, false},
        {"echo of a read that was not answered: the answer stays owed",
         [&](Link &l) {
             l.ledger.sent(ReadAsk(0x0100), true, true);
             l.line.put(l.clock.now + 1, BuildReadRequestRtu(kStation, 0x0100));
         },
         0, true},
        {"a read sent back where no echo is owed: one too many, and the answer is still owed",
         [&](Link &l) {
             l.ledger.sent(ReadAsk(0x0100), true, false);
             l.line.put(l.clock.now + 1, BuildReadRequestRtu(kStation, 0x0100));
         },
         1, true},
        {"a read of a register from 0x200 sent back: its first seven bytes are no reply",
         [&](Link &l) {
             l.ledger.sent(ReadAsk(0x023C), true, false);
             l.line.put(l.clock.now + 1, BuildReadRequestRtu(kStation, 0x023C));
         },
         1, true},
        {"a damaged reply: its frame stays owed",
         [&](Link &l) {
             l.ledger.sent(ReadAsk(0x0100), true, false);
             l.line.put(l.clock.now + 5, Damaged(reply));
         },
         0, true},
        {"a reply in pieces",
         [&](Link &l) {
             l.ledger.sent(ReadAsk(0x0100), true, false);
             l.line.put(l.clock.now + 2, reply.left(3));
             l.line.put(l.clock.now + 4, reply.mid(3));
         },
         0, false},
        {"noise that holds no frame of the station",
         [&](Link &l) { l.line.put(l.clock.now + 1, QByteArray::fromHex("00ff7e1e0307")); }, 0, false},
        {"a closed port: its frames still wait out their time",
         [&](Link &l) {
             l.ledger.sent(ReadAsk(0x0100), true, false);
             l.ledger.portClosed();
         },
         0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.readInTurn(1);
        link.ledger.beginRequest(kTimes);
        c.events(link);
        link.pass(50);
        link.ledger.takeWhatCame(link.line);
        link.pass(50);
        link.ledger.takeWhatCame(link.line);
        if (link.ledger.takeExtraNotice()) ++link.notices;
        EXPECT_EQ(link.notices, c.notices);
        const auto &owed = link.ledger.account().owed();
        EXPECT_EQ(std::any_of(owed.begin(), owed.end(), [](const OwedFrame &f) { return f.answerOwed; }), c.owing);
    }
}

// An echoing converter the settings do not declare: every read's request
// comes back before its answer, whatever the register, however soon the
// converter sends it back and the drive answers behind it. Each try reads its
// request sent back (the request layer fails it by its byte count) and never
// an answer: neither the first bytes of its request, nor its own answer
// behind the echo, nor the answer of the try before it, which comes after
// that try gave up and may come after this one went out.
TEST(SerialLineLedger, ARequestSentBackIsNeverTakenForItsReply)
{
    Link link;
    uint16_t reg = 0x0200;
    for (qint64 echoMs = 1; echoMs <= 20; ++echoMs) {
        for (qint64 answerMs = 0; echoMs + answerMs + kHopMs < kTimes.responseDelay; ++answerMs) {
            SCOPED_TRACE("register " + std::to_string(reg) + ", sent back after " + std::to_string(echoMs) +
                         " ms, answered " + std::to_string(answerMs) + " ms after that");
            const QByteArray request = BuildReadRequestRtu(kStation, reg);
            link.ledger.beginRequest(kTimes);
            for (int t = 0; t < kTries; ++t) {
                ASSERT_EQ(link.ledger.settle(link.line, ReadAsk(reg)), SerialLineLedger::Settled::Go);
                link.ledger.sent(ReadAsk(reg), true, false);
                const qint64 sentAt = link.clock.now;
                link.line.put(sentAt + echoMs, request);
                // The drive answers with the register number as its value.
                link.line.put(sentAt + echoMs + answerMs + kHopMs, ReadReply(reg));
                const TryReply reply = link.ledger.collectReply(link.line, 1001);
                ASSERT_EQ(reply.whose, Whose::NoFrame) << "try " << t + 1;
                ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(reply.bytes.data()),
                                     static_cast<qsizetype>(reply.bytes.size())),
                          request)
                    << "try " << t + 1;
            }
            reg = reg == 0x02FF ? 0x0200 : static_cast<uint16_t>(reg + 1);
        }
    }
    EXPECT_TRUE(link.ledger.takeExtraNotice());
}

// Told once a link, however many answers nobody is owed; a port opened again
// is told again.
TEST(SerialLineLedger, AnAnswerNobodyWasOwedIsToldOnceALink)
{
    Link link;
    link.readInTurn(2);
    for (int i = 0; i < 3; ++i) {
        link.line.put(link.clock.now + 1, ReadReply(0x4711));
        link.pass(2);
        link.readInTurn(2);
    }
    EXPECT_EQ(link.notices, 1);
    EXPECT_EQ(link.wrong(), 0);
    link.ledger.portClosed();
    link.line.put(link.clock.now + 1, ReadReply(0x4711));
    link.pass(2);
    link.readInTurn(1);
    EXPECT_EQ(link.notices, 2);
    EXPECT_EQ(link.wrong(), 0);
}

// A copy found long after it came, the link idle meanwhile, was timed when it
// came: the next read does not wait as if copies came that late.
TEST(SerialLineLedger, ACopyFoundAfterIdleCountsFromWhenItCame)
{
    for (const qint64 idle : {1000, 4000, 8000}) {
        SCOPED_TRACE(idle);
        Link link;
        link.readInTurn(5);
        link.line.put(link.clock.now + 150, ReadReply(OwnValue(kRegisters[4])));
        link.pass(idle);
        const qint64 start = link.clock.now;
        link.readInTurn(1);
        EXPECT_TRUE(link.reads.back().ok);
        EXPECT_EQ(link.notices, 1);
        // Held behind its answer for twice the copy's delay at most.
        EXPECT_LE(link.reads.back().endedAt - start, 5 + kHopMs + 2 * 150 + kTimes.replyFrame);
    }
}

// A line that keeps bringing frames nobody is owed leaves every read in
// doubt, and the reads go on: none takes one of those frames.
TEST(SerialLineLedger, ChatterIsNeverTakenForAnAnswer)
{
    Link link;
    link.readInTurn(2);
    for (qint64 at = 1; at < 10000; at += 20) link.line.put(link.clock.now + at, ReadReply(0x4711));
    link.pass(1);
    link.readInTurn(10);
    EXPECT_EQ(link.notices, 1);
    EXPECT_EQ(link.wrong(), 0);
    for (const Read &read : link.reads) EXPECT_LE(read.settleMs(), read.settleCapMs);
}

} // namespace
} // namespace pemtra
