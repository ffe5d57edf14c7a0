// The serial line's account of owed answers on a clock the test moves, with
// the line and the drive played by the test: whose answer each frame is
// taken for, whether the user is told of answers nobody was owed, and how
// long requests wait for a quiet line. Reads go through the ledger as the
// request layer's do: settle, send, collect the reply, up to five tries.

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"
#include "comm/SerialLineLedger.h"
#include "tests/DriveEmulator.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <optional>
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

using test::WithRtuCrc;

constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};
uint16_t OwnValue(uint16_t reg) { return static_cast<uint16_t>(0x1000 + (reg & 0xFF)); }
uint16_t OtherDevicesValue(uint16_t reg) { return static_cast<uint16_t>(0x2000 + (reg & 0xFF)); }

QByteArray ReadReply(uint16_t value)
{
    QByteArray frame = QByteArray::fromHex("1f0302");
    frame.append(static_cast<char>(value >> 8));
    frame.append(static_cast<char>(value & 0xFF));
    return WithRtuCrc(frame);
}

std::span<const uint8_t> Span(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

// The program's port on the test's clock: bytes the drive's side puts on
// the line arrive at their time, and a wait moves the clock to the next
// arrival or its end. A window's loop may run inside a wait: the wait then
// returns that much later, the bytes keeping the time they came.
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

    bool isOpen() const override { return open; }

    int bytesWaiting() override
    {
        arrive();
        int count = 0;
        for (const auto &[at, bytes] : m_waiting) count += static_cast<int>(bytes.size());
        return count;
    }

    std::vector<uint8_t> read(int count, qint64 &receivedMs) override
    {
        arrive();
        std::vector<uint8_t> out;
        while (count > 0 && !m_waiting.empty()) {
            auto &[at, bytes] = m_waiting.front();
            const int n = std::min(count, static_cast<int>(bytes.size()));
            const auto taken = Span(bytes).first(static_cast<size_t>(n));
            out.insert(out.end(), taken.begin(), taken.end());
            receivedMs = at;
            bytes.remove(0, n);
            count -= n;
            if (bytes.isEmpty()) m_waiting.pop_front();
        }
        return out;
    }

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

    bool waitForBytes(int count, qint64 ms) override
    {
        const qint64 end = m_clock.now + std::max<qint64>(ms, 0);
        while (bytesWaiting() < count) {
            if (m_coming.empty() || m_coming.begin()->first > end) {
                m_clock.now = end;
                break;
            }
            m_clock.now = std::max(m_clock.now, m_coming.begin()->first);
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
            m_waiting.emplace_back(m_coming.begin()->first, m_coming.begin()->second);
            m_coming.erase(m_coming.begin());
        }
    }

    TestClock &m_clock;
    std::multimap<qint64, QByteArray> m_coming;
    std::deque<std::pair<qint64, QByteArray>> m_waiting;
    qint64 m_loopMs = 0;
    int m_waitsBeforeLoop = -1;
};

// How a drive answers: the time it takes for each frame it takes up (none:
// it drops the frame), in turn or each frame on its own, and a copy of an
// answer some time after it. A second device on its address answers every
// frame as well, from registers of its own.
struct Drive {
    std::function<std::optional<qint64>(int frame)> answerMs = [](int) { return qint64(5); };
    bool inTurn = true;
    std::function<std::optional<qint64>(int frame)> copyAfterMs = [](int) { return std::nullopt; };
    std::optional<qint64> otherDeviceAfterMs;

    void take(ScriptedLine &line, qint64 sentAt, uint16_t reg)
    {
        const int frame = m_frames++;
        if (otherDeviceAfterMs) line.put(sentAt + *otherDeviceAfterMs, ReadReply(OtherDevicesValue(reg)));
        const std::optional<qint64> ms = answerMs(frame);
        if (!ms) return;
        const qint64 at = (inTurn ? std::max(sentAt, m_busyUntil) : sentAt) + *ms;
        if (inTurn) m_busyUntil = at;
        line.put(at, ReadReply(OwnValue(reg)));
        if (const std::optional<qint64> copy = copyAfterMs(frame)) line.put(at + *copy, ReadReply(OwnValue(reg)));
    }

private:
    int m_frames = 0;
    qint64 m_busyUntil = 0;
};

struct Read {
    uint16_t reg = 0;
    bool ok = false;
    uint16_t value = 0;
    qint64 startedAt = 0;
    qint64 sentAt = 0;  // its first frame
    qint64 endedAt = 0;
    bool wrong() const { return ok && value != OwnValue(reg); }
};

// A link on the scripted line: quiet reads as the request layer makes them.
class Link {
public:
    Read read(uint16_t reg)
    {
        Read read{reg};
        read.startedAt = clock.now;
        ledger.beginRequest();
        for (int t = 0; t < kTries && !read.ok; ++t) {
            if (!ledger.settle(line, kTimes)) break;
            if (t == 0) read.sentAt = clock.now;
            ledger.sent(kStation, true, false);
            drive.take(line, clock.now, reg);
            const TryReply reply = ledger.collectReply(line, RtuReadReplyLength, ReadFunction, kTimes.responseDelay, 1001);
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
        ledger.beginRequest();
        ledger.settle(line, kTimes);
        noticeCheck();
        return clock.now - start;
    }

    void pass(qint64 ms) { clock.now += ms; }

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

private:
    void noticeCheck()
    {
        if (!ledger.takeExtraNotice()) return;
        ++notices;
        if (!noticeAtRead) noticeAtRead = reads.size();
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

// A drive that turns late on a live link, after its reads were on time: its
// late answers are never taken for later reads' values. A drive later than
// a response delay answers a read only where an earlier try's answer comes
// in a later try's wait; no read hands a wrong value, and once the drive is
// on time again, every read gets its own.
TEST(SerialLineLedger, ADriveThatTurnsLateNeverHandsAReadAnotherRegistersValue)
{
    struct Case {
        qint64 lateMs;
        bool inTurn;
        bool answered;  // every read while it is late is answered
    };
    const Case cases[] = {
        {150, true, true},  {300, true, true},  {600, true, false},  {650, true, false},  {700, true, false},
        {900, true, false}, {150, false, true}, {300, false, true}, {600, false, false}, {650, false, false},
        {700, false, false}, {900, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.lateMs) + (c.inTurn ? " ms, in turn" : " ms, each frame on its own"));
        Link link;
        link.drive.inTurn = c.inTurn;
        link.readInTurn(40);
        const size_t late = link.reads.size();
        link.drive.answerMs = Always(c.lateMs);
        link.readInTurn(12);
        const size_t onTime = link.reads.size();
        link.drive.answerMs = Always(5);
        link.readInTurn(5);

        EXPECT_EQ(link.wrong(), 0);
        if (c.answered) {
            EXPECT_EQ(link.answered(late), static_cast<int>(link.reads.size() - late));
        }
        EXPECT_EQ(link.answered(onTime), static_cast<int>(link.reads.size() - onTime)) << "the drive on time again";
    }
}

// A drive that leaves a read unanswered and answers slower from then on,
// within the response delay: its first answer, later than it used to answer,
// may be the unanswered read's, and costs that read's try; from the next try
// on it is read again.
TEST(SerialLineLedger, ADriveThatSlowsWithinTheResponseDelayIsReadAgain)
{
    Link link;
    link.readInTurn(10);
    link.drive.answerMs = [](int frame) {
        return frame >= 10 && frame < 15 ? std::nullopt : std::optional<qint64>(frame < 10 ? 5 : 60);
    };
    link.readInTurn(1);
    EXPECT_FALSE(link.reads.back().ok);
    link.readInTurn(10);
    EXPECT_EQ(link.answered(11), 10);
    EXPECT_EQ(link.wrong(), 0);
}

// What the line learned of a drive that was late once does not keep it safe:
// after an on-time spell, the drive late again is caught all the same.
TEST(SerialLineLedger, ADriveLateAgainAfterAnOnTimeSpellIsCaughtAsTheFirstTime)
{
    for (const int spell : {5, 20}) {
        SCOPED_TRACE(spell);
        Link link;
        link.drive.answerMs = Always(600);
        link.readInTurn(4);
        link.drive.answerMs = Always(5);
        link.readInTurn(spell);
        link.drive.answerMs = Always(600);
        link.readInTurn(8);
        link.drive.answerMs = Always(5);
        link.readInTurn(3);
        EXPECT_EQ(link.wrong(), 0);
        EXPECT_TRUE(link.reads.back().ok);
    }
}

// Every tenth read's tries answered 600 ms late: each of those reads fails,
// and its late answers are drained before the next read goes out.
TEST(SerialLineLedger, EveryTenthReadAnsweredLateCostsOnlyThatRead)
{
    Link link;
    link.drive.inTurn = false;
    for (int i = 0; i < 100; ++i) {
        const bool late = i % 10 == 9;
        link.drive.answerMs = Always(late ? 600 : 5);
        link.readInTurn(1);
        EXPECT_EQ(link.reads.back().ok, !late) << "read " << i;
    }
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_EQ(link.notices, 0);
}

// A drive that answers reads twice: once the user is told, every read waits
// out the copy of the one before. A single copy costs at most the read it
// lands in: an answer sooner than the drive answers holds the next request
// until the read's own answer had time to come, and that comes while nothing
// is owed. Copies of every read at the drive's usual pace give no sign until
// two frames are on the line at once, a few reads on; a drive whose answer
// times vary widely shows a single copy only when the line is next watched.
TEST(SerialLineLedger, AfterTheNoticeOfCopiesNoReadTakesOne)
{
    struct Case {
        const char *name;
        std::function<std::optional<qint64>(int)> answerMs;
        std::function<std::optional<qint64>(int)> copyAfterMs;
        int wrongBeforeNotice;  // at most
        qint64 idleAfterRead20Ms = 0;
    };
    const auto jittered = [](int frame) { return std::optional<qint64>(5 + (frame * 7919) % 31); };
    const auto copyOf = [](int copied, qint64 ms) {
        return [copied, ms](int frame) { return frame == copied ? std::optional<qint64>(ms) : std::nullopt; };
    };
    const auto twiceInSpells = [](int frame) {
        return frame < 20 || frame >= 50 ? std::optional<qint64>(std::array<qint64, 3>{60, 120, 190}[(frame * 31) % 3])
                                         : std::nullopt;
    };
    const Case cases[] = {
        {"every read twice, its answer after 5 to 35 ms, the copy 60, 120 or 190 ms later", jittered,
         [](int frame) { return std::optional<qint64>(std::array<qint64, 3>{60, 120, 190}[(frame * 31) % 3]); }, 8},
        {"one read twice, copy 150 ms later, drive 40 ms", Always(40), copyOf(20, 150), 1},
        {"one read twice, copy 153 ms later, drive 40 ms", Always(40), copyOf(20, 153), 1},
        {"one read twice, copy 150 ms later, drive 5 to 35 ms", jittered, copyOf(20, 150), 40},
        {"one read twice, copy 60 ms later, drive 5 ms", Always(5), copyOf(20, 60), 1},
        {"one read twice, copy 150 ms later, drive 5 ms", Always(5), copyOf(20, 150), 2},
        // A drive whose answer times vary as widely as on a busy machine:
        // every answer it gives looks as quick as its own would be, so only
        // the line's check for an answer in flight behind the last finds the
        // copy, and that comes at most once in 30 times its slowest answer.
        {"one read twice, copy 150 ms later, drive answering at once, then in 40 ms, every fifth answer 35 ms later",
         [](int frame) { return std::optional<qint64>(frame < 10 ? 0 : frame % 5 == 0 ? 75 : 40); }, copyOf(20, 150),
         60},
        {"one read twice, copy 150 ms later, drive answering at once, then in 40 ms",
         [](int frame) { return std::optional<qint64>(frame < 8 ? 0 : 40); }, copyOf(20, 150), 1},
        {"every read twice for 20 reads, none for 30, then every read twice again", jittered, twiceInSpells, 8},
        {"every read twice for 20 reads, two minutes idle, none for 30, then every read twice again", jittered,
         twiceInSpells, 8, 120000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.drive.answerMs = c.answerMs;
        link.drive.copyAfterMs = c.copyAfterMs;
        link.readInTurn(20);
        link.pass(c.idleAfterRead20Ms);
        link.readInTurn(60);
        ASSERT_TRUE(link.noticeAtRead.has_value());
        EXPECT_EQ(link.notices, 1);
        EXPECT_LE(link.wrongBeforeNotice(), c.wrongBeforeNotice);
        EXPECT_EQ(link.wrongAfterNotice(), 0);
        RecordProperty(std::string("wrong_before_notice: ") + c.name, link.wrongBeforeNotice());
    }
}

TEST(SerialLineLedger, ASecondDeviceOnTheAddressIsToldAndWaitedOut)
{
    Link link;
    link.drive.answerMs = Always(5);
    link.readInTurn(10);
    link.drive.otherDeviceAfterMs = 25;
    link.readInTurn(60);
    ASSERT_TRUE(link.noticeAtRead.has_value());
    EXPECT_EQ(link.notices, 1);
    EXPECT_LE(link.wrongBeforeNotice(), 1);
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
    // The next read waits for the lost try's answer as for a drive 105 ms late, not 3 s.
    const qint64 wait = link.quietWait();
    EXPECT_LE(wait, kTimes.responseDelay + kTimes.replyFrame + kTimes.responseDelay / 4);

    // A silent drive, the loop inside the wait of each read's first try: the
    // line waits after each as for any unanswered read.
    link.drive.answerMs = Never();
    for (int i = 0; i < 3; ++i) {
        link.line.runLoopInsideWait(3000);
        const qint64 start = link.clock.now;
        link.readInTurn(1);
        EXPECT_FALSE(link.reads.back().ok);
        EXPECT_LE(link.clock.now - start, 3000 + kTimes.wholeRequest + 2 * kTimes.responseDelay + kTimes.replyFrame);
    }
    EXPECT_EQ(link.wrong(), 0);
}

// What the waits cost where nothing is wrong, or nothing is known.
TEST(SerialLineLedger, QuietWaitsFollowWhatTheLineShows)
{
    struct Case {
        const char *name;
        std::function<void(Link &)> before;
        qint64 quietWait;  // of a request starting now, nothing coming
    };
    const Case cases[] = {
        {"answered on time: nothing to wait for", [](Link &link) { link.readInTurn(3); }, 0},
        {"never heard, a read unanswered: a whole request's tries after its last frame",
         [](Link &link) {
             link.drive.answerMs = Never();
             link.readInTurn(1);
         },
         kTimes.wholeRequest - kTimes.responseDelay},
        {"heard on time, a read unanswered: two response delays and a frame after its last frame",
         [](Link &link) {
             link.readInTurn(3);
             link.drive.answerMs = Never();
             link.readInTurn(1);
         },
         kTimes.responseDelay + kTimes.replyFrame},
        {"heard half a minute ago: as never heard",
         [](Link &link) {
             link.readInTurn(3);
             link.pass(31000);
             link.drive.answerMs = Never();
             link.readInTurn(1);
         },
         kTimes.wholeRequest - kTimes.responseDelay},
        {"a lost try, the resend answered at once: the lost try's lateness and some slack after the answer",
         [](Link &link) {
             link.readInTurn(3);
             link.drive.answerMs = [](int frame) { return frame == 3 ? std::nullopt : std::optional<qint64>(5); };
             link.readInTurn(1);
         },
         kTimes.responseDelay + 5 + kTimes.replyFrame + kTimes.responseDelay / 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        c.before(link);
        EXPECT_EQ(link.quietWait(), c.quietWait);
    }
}

// A drive whose answer time varies by a few milliseconds, as real drives'
// does, costs no waits where that is little beside its answer time. Where it
// is not (a drive that answers at once, give or take a few milliseconds), a
// read that took the answer of the one before would look like any other:
// the line is then watched now and then for an answer in flight, at most a
// thirtieth of the time.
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
            EXPECT_LE(waited * 30, took);
        } else {
            EXPECT_EQ(waited, 0);
        }
        EXPECT_EQ(link.wrong(), 0);
    }
}

// ---------------------------------------------------------------- single frames

struct FrameCase {
    const char *name;
    std::function<void(Link &)> events;
    int notices;
    bool owing;
};

const QByteArray kReadEcho = BuildReadRequestRtu(kStation, 0x0100);
QByteArray Damaged(QByteArray frame)
{
    frame[3] = static_cast<char>(frame[3] ^ 0x55);
    return frame;
}

TEST(SerialLineLedger, EchoesDamagedFramesNoiseAndAClosedPort)
{
    const QByteArray echoedWrite = BuildWriteRequestRtu(kStation, 0x0103, 0x1234);
    const QByteArray writeReply = WithRtuCrc(QByteArray::fromHex("1f0601031234"));
    const QByteArray reply = ReadReply(OwnValue(0x0100));
    const FrameCase cases[] = {
        {"echo and answer of a read",
         [&](Link &l) {
             l.ledger.sent(kStation, true, true);
             l.ledger.received(Span(kReadEcho), l.clock.now + 1);
             l.ledger.collected(Span(reply), l.clock.now + 5, ReadFunction);
         },
         0, false},
        {"a write sent back, then its answer: the same frame twice",
         [&](Link &l) {
             l.ledger.sent(kStation, true, true);
             l.ledger.received(Span(echoedWrite), l.clock.now + 1);
             l.ledger.collected(Span(writeReply), l.clock.now + 5, WriteFunction);
         },
         0, false},
        {"echo of a read that was not answered: the answer stays owed",
         [&](Link &l) {
             l.ledger.sent(kStation, true, true);
             l.ledger.received(Span(kReadEcho), l.clock.now + 1);
         },
         0, true},
        {"a read sent back where no echo is owed: one too many, and the answer is still owed",
         [&](Link &l) {
             l.ledger.sent(kStation, true, false);
             l.ledger.collected(Span(kReadEcho.left(7)), l.clock.now + 1, ReadFunction);
             l.ledger.received(Span(kReadEcho.mid(7)), l.clock.now + 2);
         },
         1, true},
        {"a damaged reply: its frame stays owed",
         [&](Link &l) {
             l.ledger.sent(kStation, true, false);
             EXPECT_EQ(l.ledger.collected(Span(Damaged(reply)), l.clock.now + 5, ReadFunction), Whose::NoFrame);
         },
         0, true},
        {"a reply in pieces",
         [&](Link &l) {
             l.ledger.sent(kStation, true, false);
             l.ledger.received(Span(reply.left(3)), l.clock.now + 2);
             l.ledger.received(Span(reply.mid(3)), l.clock.now + 4);
         },
         0, false},
        {"noise that holds no frame of the station",
         [&](Link &l) { l.ledger.received(Span(QByteArray::fromHex("00ff7e1e0307")), l.clock.now); }, 0, false},
        {"a closed port owes nothing",
         [&](Link &l) {
             l.ledger.sent(kStation, true, false);
             l.ledger.forget();
         },
         0, false},
    };
    for (const FrameCase &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.readInTurn(1);
        link.ledger.beginRequest();
        c.events(link);
        if (link.ledger.takeExtraNotice()) ++link.notices;
        EXPECT_EQ(link.notices, c.notices);
        EXPECT_EQ(link.ledger.owing(), c.owing);
    }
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
    link.ledger.forget();
    link.line.put(link.clock.now + 1, ReadReply(0x4711));
    link.pass(2);
    link.readInTurn(1);
    EXPECT_EQ(link.notices, 2);
    EXPECT_EQ(link.wrong(), 0);
}

// A copy found long after it came, the link idle meanwhile, was timed when it
// came: the next read does not wait as if the drive had been that late.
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
        EXPECT_LE(link.reads.back().endedAt - start, 10);
    }
}

// A line that keeps bringing frames nobody is owed is given up on after a
// few spans of watching, so the requests go on.
TEST(SerialLineLedger, ChatterIsGivenUpOn)
{
    Link link;
    link.readInTurn(2);
    for (qint64 at = 1; at < 20 * kTimes.wholeRequest; at += 20) link.line.put(link.clock.now + at, ReadReply(0x4711));
    link.pass(1);
    const qint64 start = link.clock.now;
    link.quietWait();
    EXPECT_EQ(link.notices, 1);
    EXPECT_LE(link.clock.now - start, 5 * (kTimes.responseDelay + kTimes.replyFrame) + 20);
}

} // namespace
} // namespace pemtra
