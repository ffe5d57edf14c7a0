#pragma once
// The serial line's account of the answers still to come. A read reply names
// no register, so an answer that arrives after its request gave up would pass
// for the next request's value. Every frame sent is therefore owed its answer
// (and its echo behind an echoing converter); the frames read back are
// counted off in order, whichever request reads them, and a request does not
// go out while anything is owed. What never comes is written off once the
// line has been quiet for as long as this drive has shown an answer can take.
// A frame that comes while nothing is owed answers nobody: the drive, another
// device on its address or an echo answered more often than it was asked, and
// the frames before it may have been taken by the wrong requests.
//
// It touches no port: the request layer tells it what went out and what came,
// and it reads the time from the clock it is given.

#include <QElapsedTimer>
#include <QtGlobal>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace pemtra {

// Milliseconds from any fixed start, never going back.
class LineClock {
public:
    virtual ~LineClock() = default;
    virtual qint64 nowMs() const = 0;
};

class SteadyLineClock final : public LineClock {
public:
    SteadyLineClock() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

// How long an answer on the serial line can still take, by the settings and
// the line's speed.
struct LineTimes {
    qint64 responseDelay = 0;  // the configured wait for an answer
    qint64 replyFrame = 0;     // the longest reply frame on the line
    qint64 wholeRequest = 0;   // all tries of a request, each with its transmission delay
};

class SerialLineLedger {
public:
    explicit SerialLineLedger(const LineClock &clock) : m_clock(clock) {}
    SerialLineLedger(const SerialLineLedger &) = delete;
    SerialLineLedger &operator=(const SerialLineLedger &) = delete;

    bool owing() const { return !m_answersOwed.empty() || m_echoesOwed > 0; }
    // An answer nobody was owed came, and more of its kind may follow until
    // the line has been quiet.
    bool extraSeen() const { return m_extraSeen; }
    // A request must not go out yet: answers are owed, an answer nobody was
    // owed came, or the last answer came sooner than this drive answers, and
    // the frame's own answer, which would make it one too many, may follow.
    bool unsettled() const { return owing() || m_extraSeen || m_quick.has_value(); }

    // True once a link, at the first answer nobody was owed.
    bool takeExtraNotice();

    // A frame went out: its answer is owed unless it was a broadcast, and its
    // echo when the converter sends every frame back (the echo comes first).
    void sent(uint8_t station, bool answered, bool echoed);

    // Bytes read from the port (none: a look that found nothing). `waited`:
    // they ended a wait on the port, so they came about now; so did bytes
    // found right after the last look. Others (come during a message box, or
    // while no request ran) came after the last look, and are taken to have
    // come right then: the drive is never taken for later than it was.
    void received(std::span<const uint8_t> bytes, bool waited);

    // What a try of a request of `function` read in the time it waited for
    // its reply, the echo in front (if any) taken off: a whole reply frame is
    // the answer to a frame owed, and nothing read before it can still be
    // part of one; anything else is read as bytes that came.
    void collected(std::span<const uint8_t> reply, uint8_t function);

    // Until the line counts as settled. While answers are owed or after one
    // nobody was owed: quiet for the span since the last frame sent or byte
    // read; a line that keeps chattering is given up on after several spans.
    // After an answer sooner than the drive answers: until its own would
    // have come.
    qint64 millisecondsLeft(const LineTimes &times) const;

    void startWatching() { m_watchStart = m_clock.nowMs(); }

    // The line counts as settled: what is still owed never comes, and an
    // answer sooner than the drive used to answer was its own.
    void writeOff();

    // A port closed: nothing sent on it can still be answered, and the drive
    // on the next one has shown nothing yet.
    void forget();

private:
    // A read request sent back is told apart from a read reply by its
    // length; a write request sent back looks just like its reply.
    enum class Frame { Answer, Echo, EchoOrAnswer };

    // How long the drive took for an answer: from when its frame went out, or
    // from the answer before when it came later, since a drive answers one
    // frame after the other; for an answer nobody was owed, at least since
    // the last frame went out. `alone`: its frame was the only one owed, so
    // it shows how quickly the drive answers.
    struct AnswerTime {
        qint64 took = 0;
        bool owed = true;
        bool alone = false;
    };

    // An answer, alone, that came sooner than any of the drive's recent ones.
    struct QuickAnswer {
        AnswerTime time;
        qint64 start = 0;    // when the drive could take its frame up
        qint64 slowest = 0;  // the longest the drive took of late for an answer alone
    };
    struct AloneTimes {
        qint64 quickest = 0;
        qint64 slowest = 0;
    };

    static Frame KindOf(std::span<const uint8_t> frame, int length);

    qint64 quietSpan(const LineTimes &times) const;
    void countOff(qint64 arrived, Frame kind);
    void extraAnswer(qint64 arrived, Frame kind);
    void remember(AnswerTime time);
    // The longest of the latest answers (those owed only, or all), and the
    // quickest and slowest of those that came alone.
    qint64 lateness(bool owedOnly) const;
    std::optional<AloneTimes> answersAlone() const;

    const LineClock &m_clock;
    std::deque<qint64> m_answersOwed;  // when each frame owed an answer went out, oldest first
    int m_echoesOwed = 0;
    std::vector<uint8_t> m_pending;  // bytes read that may still begin a frame
    uint8_t m_station = 0;           // of the last frame sent
    std::optional<qint64> m_lastSent;  // none since the port opened
    qint64 m_lastArrived = 0;          // the last answer of the drive
    qint64 m_lastAnswer = 0;           // when the last frame owed was counted off
    qint64 m_lastActivity = 0;  // the last frame sent or byte read
    qint64 m_lastLook = 0;      // the last read of the port
    qint64 m_watchStart = 0;
    bool m_heard = false;               // an answer of the drive came since the port opened
    std::deque<AnswerTime> m_recent;    // what its latest answers took, oldest first
    std::optional<QuickAnswer> m_quick;
    bool m_extraSeen = false;
    bool m_noticed = false;
    bool m_noticeDue = false;
};

} // namespace pemtra
