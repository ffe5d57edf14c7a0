#pragma once
// The serial line's account of the answers still to come. A read reply names
// no register, so a late answer of one request looks just like the answer of
// the next. Every frame sent is therefore owed its answer (and its echo
// behind an echoing converter); the frames read back are counted off in
// order, whichever request reads them, and a request takes only a frame that
// falls to one of its own. Whose answer a frame is rests on that order alone;
// timing only decides how long the line waits before a frame goes out:
//
// - An answer that comes while later tries are owed may be the earliest
//   one's, and an answer of an earlier request shows the drive that late:
//   before a request goes out the line stays quiet until every frame still
//   owed would have come, had the drive been that late (and answered one
//   frame after the other), and counts off what comes meanwhile.
// - Frames owed that nothing tells about (a request left unanswered) are
//   waited for briefly, then written off but kept: should one of them answer
//   after all, in any wait but that of the first frame sent after the write
//   off, it is taken for theirs, not for the waiting request's. The drive
//   answers in turn, so an answer to that first frame shows they never will.
// - A frame that comes while nothing is owed answers nobody (a copy, another
//   device on the address, an echo not declared): the user is told once a
//   link, and from then on every request on it first waits out the copy of
//   the answer before it.
// - An answer sooner than the drive has answered of late may be such a copy
//   come ahead of the request's own: the next request first waits for the own.
//
// What the line learns of the drive's answer times only shortens waits and
// ages with time. The ledger touches no port of its own: the request layer
// tells it what went out and what came, and settles the line through it.

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace pemtra {

// Milliseconds from any fixed start, never going back; the same reading the
// serial port stamps its bytes with.
class LineClock {
public:
    virtual ~LineClock() = default;
    virtual qint64 nowMs() const = 0;
};

class SteadyLineClock final : public LineClock {
public:
    qint64 nowMs() const override;
};

// How long an answer on the serial line can still take, by the settings and
// the line's speed.
struct LineTimes {
    qint64 responseDelay = 0;  // the configured wait for an answer
    qint64 replyFrame = 0;     // the longest reply frame on the line
    qint64 wholeRequest = 0;   // all tries of a request, each with its transmission delay
};

// The port, as the ledger reads the line through it. Times are on the
// ledger's clock, of when the port reported the bytes.
class LinePort {
public:
    virtual ~LinePort() = default;
    virtual bool isOpen() const = 0;
    virtual int bytesWaiting() = 0;
    // Up to `count` waiting bytes, and when the last of them came.
    virtual std::vector<uint8_t> read(int count, qint64 &receivedMs) = 0;
    // The bytes the port reported at one moment, the oldest first, and when;
    // empty when none are waiting.
    virtual std::vector<uint8_t> readArrival(qint64 &receivedMs) = 0;
    // Until `count` bytes are waiting, the port closed or `ms` passed; false
    // when the program is ending and no wait runs any more.
    virtual bool waitForBytes(int count, qint64 ms) = 0;
};

// Whose answer a frame a try read is.
enum class Whose {
    Own,      // one of the request's own frames'
    Other,    // an earlier frame's, or nobody's
    NoFrame,  // not one whole reply
};

// What a try collected as its reply: nothing when the frame it read was
// another's answer.
struct TryReply {
    std::vector<uint8_t> bytes;
    Whose whose = Whose::NoFrame;
};

class SerialLineLedger {
public:
    explicit SerialLineLedger(const LineClock &clock) : m_clock(clock) {}
    SerialLineLedger(const SerialLineLedger &) = delete;
    SerialLineLedger &operator=(const SerialLineLedger &) = delete;

    // A request begins: the frames sent from now on are its own.
    void beginRequest();

    // Before a frame goes out: reads what came and, while the line is not
    // settled for the frame, waits for it to be, counting off what comes;
    // what never came is written off. A request's further tries may go out
    // while its own earlier frames are owed, but not while others' are or
    // after a frame nobody was owed. False when the port closed or the
    // program is ending.
    bool settle(LinePort &port, const LineTimes &times);

    // A frame went out: its answer is owed unless it was a broadcast, and its
    // echo when the converter sends every frame back (the echo comes first).
    void sent(uint8_t station, bool answered, bool echoed);

    // A try's wait for the reply to the frame just sent, of `function`:
    // the expected number of bytes (an echo in front included), a whole
    // exception reply, or what came within the response delay; at most
    // `capacity` bytes. Bytes beyond the reply stay in the port until the
    // try has counted off its reply; a frame right behind it is read then.
    TryReply collectReply(LinePort &port, int expectedLength, uint8_t function, qint64 responseDelay,
                          int capacity);

    // Reads what the port holds now.
    void takeWhatCame(LinePort &port);

    // Bytes the port reported at `at` that are no try's reply.
    void received(std::span<const uint8_t> bytes, qint64 at);

    // A whole reply frame is counted off in order (nothing read before it can
    // still be part of one); anything else is read as bytes that came.
    Whose collected(std::span<const uint8_t> reply, qint64 at, uint8_t function);

    // True once a link, at the first answer nobody was owed.
    bool takeExtraNotice();

    // A port closed: nothing sent on it can still be answered, and the drive
    // on the next one has shown nothing yet.
    void forget();

    bool owing() const { return !m_owed.empty() || m_echoesOwed > 0; }
    // Frames written off that may still answer.
    bool ghostsKept() const { return !m_ghosts.empty(); }

private:
    // A read request sent back is told apart from a read reply by its
    // length; a write request sent back looks just like its reply.
    enum class Frame { Answer, Echo, EchoOrAnswer };

    struct Owed {
        qint64 sent = 0;
        quint64 request = 0;
    };
    // What an answer took that came alone, with nothing else owed.
    struct AnswerTime {
        qint64 at = 0;
        qint64 took = 0;
    };
    // An answer as it came, to tell a copy of it.
    struct AnswerFrame {
        static constexpr size_t Size = 8;
        qint64 at = 0;
        std::array<uint8_t, Size> bytes{};
        uint8_t length = 0;
    };
    // An answer sooner than any of the drive's recent ones.
    struct QuickAnswer {
        AnswerTime time;
        qint64 slowest = 0;  // the longest the drive took of late
    };

    static Frame KindOf(std::span<const uint8_t> frame, int length);

    bool mustWait(qint64 now) const;
    qint64 holdUntil(const LineTimes &times, qint64 now) const;
    void noteQuiet(qint64 now);
    bool othersOwed() const;
    qint64 millisecondsLeft(const LineTimes &times, qint64 now) const;
    bool copiesLikely() const;
    bool heard(qint64 now) const;
    Whose frameCame(std::span<const uint8_t> frame, Frame kind, qint64 at);
    Whose answerCame(std::span<const uint8_t> frame, qint64 at);
    Whose ghostAnswered(std::span<const uint8_t> frame, qint64 at);
    void answered(std::span<const uint8_t> frame, qint64 at);
    std::optional<qint64> copyDelayOf(std::span<const uint8_t> frame, qint64 at) const;
    void extraCame(std::span<const uint8_t> frame, Frame kind, qint64 at);
    void ownAloneCame(AnswerTime time);
    void doubt(qint64 lateness);
    void remember(AnswerTime time);
    std::optional<std::pair<qint64, qint64>> usualTimes(qint64 now) const;
    void writeOff();
    void dropOldGhosts(const LineTimes &times, qint64 now);

    const LineClock &m_clock;
    LineTimes m_times;  // of the last settle
    std::deque<Owed> m_owed;    // answers owed, oldest first
    std::deque<Owed> m_ghosts;  // written off, never heard of; oldest first
    int m_echoesOwed = 0;
    std::vector<uint8_t> m_pending;  // bytes read that may still begin a frame
    uint8_t m_station = 0;           // of the last frame sent
    quint64 m_request = 0;
    int m_requestFrames = 0;          // sent by the running request
    int m_framesSinceWriteOff = 0;
    std::optional<qint64> m_lastSent;  // none since the port opened
    qint64 m_lastActivity = 0;         // the last frame sent or byte come
    qint64 m_lastCounted = 0;          // when a frame owed was last counted off
    std::optional<qint64> m_lastAnswer;  // when the drive last answered
    qint64 m_watchStart = 0;
    qint64 m_lastQuiet = 0;  // the line was last seen with nothing in flight
    // The longest an answer came after its frame since the line was last
    // settled, where it may not have been the latest frame's.
    std::optional<qint64> m_doubt;
    bool m_extraSeen = false;
    std::optional<QuickAnswer> m_quick;
    // The drive's answers that came alone, a second at a time.
    struct LearnedSpell {
        qint64 from = 0;
        qint64 quickest = 0;
        qint64 slowest = 0;
    };
    std::deque<LearnedSpell> m_alone;
    std::deque<qint64> m_pace;  // what the drive's latest answers that came alone took
    qint64 m_longestCopyDelay = 0;  // the longest a frame nobody was owed came after its answer on this link
    bool m_copiesCame = false;  // a frame nobody was owed came after an answer, on this link
    std::deque<AnswerFrame> m_answers;  // of the last whole request's time
    bool m_extraSinceAnswer = false;
    bool m_copyAsExpected = false;  // the last frame nobody was owed was the copy waited out
    bool m_noticed = false;
    bool m_noticeDue = false;
};

} // namespace pemtra
