#pragma once
// The serial line's waits. Whose answer a frame is, the account of frames
// says (SerialLineAccount), by their order alone; the ledger is the part that
// reads the clock, and all it may do with it is hold a frame back or let a
// request fail. It decides:
//
// - When a frame can no longer answer. A frame waits out the link's lateness
//   bound: the whole request's tries, raised at once, for as long as the link
//   is open, to the latest any answer has come (counted from the oldest frame
//   it could answer, so the bound errs long). Once the drive answered
//   anything after a frame went out, the drive is working through its frames
//   and that frame's answer comes within the bound after the latest answer;
//   of a frame nothing came after, the drive may be dropping frames or be
//   late, which nothing tells apart: it waits out the bound, and at least
//   SilentDriveMs, from when it went out.
// - How long the line stays quiet before a frame goes out. No request goes
//   out while a frame that asked something else, whose answer could be taken
//   for this one's, may still answer. A request that cannot go out within
//   the whole request's time and the bound fails.
// - Holds that make an answer nobody asked for show: an answer sooner than
//   the drive answers holds the next request until its own answer would have
//   come; where the drive's answer times vary too widely for that, the line
//   is watched now and then for an answer in flight behind the last. Such a
//   frame, come while nothing is owed, is told to the user once a link.
// - Once frames nobody asked for came (copies, a second device on the
//   address), each answer is held for about twice as long as they came
//   after it: a different one in that time leaves the request in doubt and
//   its try fails. After 30 s without one, the line is back to its pace.
//
// The ledger touches no port of its own: it reads the line through LinePort,
// and the request layer tells it what went out.

#include "comm/SerialLineAccount.h"

#include <QtGlobal>
#include <cstdint>
#include <deque>
#include <map>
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
    // The bytes the port reported at one moment, the oldest first, and when;
    // empty when none are waiting.
    virtual std::vector<uint8_t> readArrival(qint64 &receivedMs) = 0;
    // Until a byte is waiting, the port closed or `ms` passed; false when the
    // program is ending and no wait runs any more.
    virtual bool waitForBytes(qint64 ms) = 0;
};

// Whose answer the frame a try read is.
enum class Whose {
    Own,      // one of the request's own frames'
    Other,    // an earlier frame's, or in doubt
    NoFrame,  // no whole reply
};

// What a try collected as its reply: the answer to one of its own frames,
// else the bytes that came and made no whole frame.
struct TryReply {
    std::vector<uint8_t> bytes;
    Whose whose = Whose::NoFrame;
};

class SerialLineLedger {
public:
    // Of a drive that answered nothing since a frame went out, the line waits
    // at least this long for the frame's answer: a drive is taken to answer
    // within 3 s, and a gateway or adapter between it and the line to add up
    // to a fifth of a second. A drive later than that, before it has shown
    // it, cannot be told from one that dropped the frame.
    static constexpr qint64 SilentDriveMs = 3200;

    explicit SerialLineLedger(const LineClock &clock) : m_clock(clock) {}
    SerialLineLedger(const SerialLineLedger &) = delete;
    SerialLineLedger &operator=(const SerialLineLedger &) = delete;

    // A request begins, with these times: the frames sent from now on are
    // its own, and it goes out within its whole time and the bound or fails.
    void beginRequest(const LineTimes &times);
    // The user asked for the request once more: it has that time again.
    void renewDeadline();

    enum class Settled {
        Go,       // the frame may go out now
        TooLong,  // the request could not go out in its time: it fails
        Closed,   // the port closed, or the program is ending
    };
    // Before a frame of the running request that asks `ask` goes out: reads
    // what came and waits until the line is settled for it.
    Settled settle(LinePort &port, const FrameAsk &ask);

    // A frame went out: its answer is owed unless it went to every station,
    // and its echo where the converter sends every frame back.
    void sent(const FrameAsk &ask, bool answered, bool echoed);

    // A try's wait, up to the response delay, for the answer to one of the
    // request's own frames; at most `capacity` bytes of anything else.
    TryReply collectReply(LinePort &port, int capacity);

    // Reads what the port holds now into the account.
    void takeWhatCame(LinePort &port);

    // Once a link, at the first frame nobody was owed.
    bool takeExtraNotice();
    // Once a link, when an answer came later than the response delay after
    // every frame it could answer: the latest one came so.
    std::optional<qint64> takeLateNotice();
    // The latest an answer came on this link after every frame it could
    // answer; 0 while none came.
    qint64 lateAnswersMs() const { return m_shown; }
    // The same of the answers since a request last took one: how late the
    // drive answers while its requests fail; 0 when it answered nothing.
    qint64 lateAnswersSinceTakenMs() const { return m_shownSinceTaken; }
    // The bound the line waits out a frame of a silent drive for, as it
    // stands now.
    qint64 silentBound() const;

    // The port closed: what the drive on it showed is forgotten and told
    // again on the next; frames sent on it still wait out their bound, as a
    // port opened again on the same line may bring their answers.
    void portClosed();
    // The device the port was on went away (an adapter pulled): nothing sent
    // through it answers through the next. Safe within any of the waits
    // above: nothing of the account is held across them.
    void deviceGone();

    const SerialLineAccount &account() const { return m_account; }

private:
    struct Came {
        PlacedFrame frame;
        qint64 at = 0;
    };
    // What an answer that came alone took: the drive's pace.
    struct Took {
        qint64 at = 0;
        qint64 ms = 0;
    };
    struct Spell {
        qint64 from = 0;
        qint64 quickest = 0;
        qint64 slowest = 0;
    };
    struct Copy {
        qint64 at = 0;
        qint64 delay = 0;
    };
    struct Answer {
        qint64 at = 0;
        std::vector<uint8_t> bytes;
    };
    // An own answer sooner than the drive answers: the next request waits
    // for the answer it may have come ahead of.
    struct Quick {
        Took took;
        qint64 holdUntil = 0;
    };

    std::vector<Came> readLine(LinePort &port);
    void note(const Came &came);
    void noteAnswer(const PlacedFrame &frame, qint64 at);
    void noteNobody(const PlacedFrame &frame, qint64 at);
    void noteDamaged(qint64 at);
    std::vector<Came> quietLine(qint64 now);
    void expireBefore(qint64 at);

    qint64 boundAfterAnswer(quint64 frame) const;
    qint64 mayAnswerUntil(const OwedFrame &frame) const;
    qint64 slack() const;
    qint64 holdUntil(qint64 now) const;
    qint64 copyHold(qint64 now) const;
    bool copiesRecent(qint64 now) const;
    std::optional<std::pair<qint64, qint64>> usualTimes(qint64 now) const;
    void remember(const Took &took);
    void forgetSentTimes();

    const LineClock &m_clock;
    SerialLineAccount m_account;
    LineTimes m_times;
    quint64 m_request = 0;
    FrameAsk m_ask;  // of the running request's frames
    int m_requestFrames = 0;
    qint64 m_requestDeadline = 0;
    std::map<quint64, qint64> m_sentAt;  // of the frames owed, by id
    std::optional<qint64> m_lastAnswerAt;
    quint64 m_answeredAfter = 0;  // the last frame sent when the drive last answered
    qint64 m_lastByteAt = 0;
    qint64 m_latest = 0;  // the latest an answer came on this link, after the oldest frame it could answer
    qint64 m_shown = 0;   // and after the latest
    qint64 m_shownSinceTaken = 0;
    // Frames sent on a port since closed keep the bound of that link.
    qint64 m_carriedBound = 0;
    quint64 m_carriedThrough = 0;
    bool m_closed = false;      // and not read since
    qint64 m_closedAt = 0;
    qint64 m_unseenUntil = 0;   // when it was open again
    quint64 m_lastSent = 0;
    std::deque<Spell> m_alone;  // the drive's answers that came alone, of the last 30 s
    std::deque<qint64> m_pace;  // what its latest of them took
    std::optional<Quick> m_quick;
    qint64 m_lastQuiet = 0;  // when the line was last seen quiet behind an answer
    std::deque<Copy> m_copies;  // frames nobody was owed, of the last 30 s
    std::deque<Answer> m_answers;  // of the last whole request's time
    bool m_extraNoticed = false;
    bool m_extraNoticeDue = false;
    bool m_lateNoticed = false;
    bool m_lateNoticeDue = false;
};

} // namespace pemtra
