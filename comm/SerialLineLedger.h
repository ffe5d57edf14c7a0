#pragma once
// The serial line's waits, the part that reads the clock: whose answer a
// frame is, the account says by the frames' order alone, and doubt judges
// copies and answers quicker than the drive; the ledger holds a frame back,
// ends a try, asks again or lets a request fail.
//
// No read takes another register's value within the envelope the account
// keeps (MayStillAnswerUntil, SilentDriveMs). Within it, a frame its station
// answered nothing behind holds nothing back once the drive would have
// answered it at its pace: where such frames, sent into a silence, take the
// answers of a request's tries, it asks again at once, and the answers
// count them off. A frame its station answered behind holds back frames
// asking anything else until it can no longer be answered: asked again,
// such a drive would only fall further behind.

#include "comm/SerialLineAccount.h"
#include "comm/SerialLineDoubt.h"

#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <deque>
#include <functional>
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

// The port, as the ledger reads and writes the line through it.
class LinePort {
public:
    virtual ~LinePort() = default;
    virtual bool isOpen() const = 0;
    // The line the port is open on: its device and the settings its bytes
    // are read by; nothing sent on one is answered on another.
    virtual QString device() const { return QString(); }
    // The bytes the port reported at one moment, the oldest first, and when;
    // empty when none are waiting.
    virtual std::vector<uint8_t> readArrival(CameAt &at) = 0;
    // One wait until `done` holds: asked at once, and again whenever bytes
    // come, the port closes or `wake` comes. False when the program is ending.
    virtual bool waitUntil(const LineClock &clock, const std::function<bool(qint64 &wake)> &done) = 0;
    // From `done`: nothing can be decided before `count` bytes more came.
    virtual void expectBytes(int count) { (void)count; }
    // After the line's transmission delay; false when the port failed.
    virtual bool send(std::span<const uint8_t> frame) = 0;
};

// Whose answer the frame a try read is.
enum class Whose {
    Own,      // one of the request's own frames'
    Other,    // another frame's, or in doubt
    NoFrame,  // no whole reply
};

// What a try did, and its reply: the answer to one of its own frames, else
// the bytes that came and made no whole frame.
struct TryReply {
    enum class Sent {
        Sent,     // the frame went out
        TooLong,  // the request could not go out in its time: it fails, nothing was sent
        Closed,   // the port closed, or the program is ending
        Failed,   // the port failed to send
    };
    Sent sent = Sent::Sent;
    std::vector<uint8_t> bytes;
    Whose whose = Whose::NoFrame;
};

// Whether the converter sends the frames back as the settings say.
enum class LineEcho : uint8_t {
    AsDeclared,
    SentBackUndeclared,  // requests come back, and no echo is declared
    DeclaredNotSentBack,  // an echo is declared, and answers come with none ahead of them
};

class SerialLineLedger {
public:
    // A frame its station answered nothing behind is kept this long: a
    // drive answers within 3 s, a gateway or adapter adds up to 0.2 s. A
    // drive later than that, until it shows it, is one that dropped the frame.
    static constexpr qint64 SilentDriveMs = 3200;
    // Noise within this and two frames' times of a frame: it went out into it.
    static constexpr qint64 InNoiseMs = 30;
    // A USB adapter hands bytes over at its latency timer, every 1 to 16 ms.
    static constexpr qint64 AdapterMs = 20;

    explicit SerialLineLedger(const LineClock &clock) : m_clock(clock) {}
    SerialLineLedger(const SerialLineLedger &) = delete;
    SerialLineLedger &operator=(const SerialLineLedger &) = delete;

    // The frames sent from now on are the request's own; it goes out within
    // its whole time and heldBound() or fails.
    void beginRequest(const LineTimes &times);
    // The user asked for the request once more: it has that time again.
    void renewDeadline();

    // One try: once the line is settled for it, `frame` goes out (again at
    // once where an earlier frame takes its answer) and its reply is
    // collected, at most `capacity` bytes of anything but a whole answer.
    TryReply exchange(LinePort &port, std::span<const uint8_t> frame, bool echoed, int capacity);
    // A frame that waits for no reply, owed its answer like any other.
    TryReply::Sent send(LinePort &port, std::span<const uint8_t> frame, bool echoed);

    // Reads what the port holds now into the account.
    void takeWhatCame(LinePort &port) { onDeviceOf(port); readLine(port); }

    // Once a link, at the first frame nobody was owed.
    bool takeExtraNotice() { return m_doubt.takeExtraNotice(); }
    // The converter's echo as the line showed it since it was last declared
    // or given up; told once each time it turns from the settings.
    LineEcho echo() const
    {
        if (!m_echoShown || *m_echoShown == m_echoDeclared) return LineEcho::AsDeclared;
        return *m_echoShown ? LineEcho::SentBackUndeclared : LineEcho::DeclaredNotSentBack;
    }
    std::optional<LineEcho> takeEchoNotice();
    // How late the station answers after the last frame an answer could be
    // for, when that changed enough to be told again; 0: on time again.
    std::optional<qint64> takeLateNotice();
    // The longest since a request last took an answer: how late the drive
    // answers while requests fail; 0 when it answered nothing.
    qint64 lateAnswersSinceTakenMs() const { return m_lateSinceTaken; }
    qint64 silentBound() const;  // how long a frame answered nothing behind is kept, now
    // How long a frame may still be answered after an answer behind it.
    qint64 heldBound() const;

    // Frames sent on the port stay owed for their time, as the same line
    // opened again may bring their answers. Notices are told again.
    void portClosed();
    // The device went away, or the port is on another line: nothing sent on
    // the old one answers on the next.
    void deviceGone();

    const SerialLineAccount &account() const { return m_account; }

private:
    // A frame as it came, and when it was whole; of an answer, whether the
    // station's one before it came at its pace.
    struct Came {
        PlacedFrame frame;
        qint64 whole = 0;
        bool afterPace = true;
    };
    // What came while a try waited for its reply.
    struct Collecting {
        std::optional<Came> own;       // the first answer to one of its frames
        std::optional<Came> absorbed;  // the first counted to another request's frame
        SerialLineDoubt::Reading doubt;
        bool damaged = false;
        std::vector<uint8_t> noise;  // bytes of no frame, up to the try's capacity
    };

    // An own answer that comes meanwhile ends the wait, put in `own` where given.
    TryReply::Sent settle(LinePort &port, const FrameAsk &ask, std::optional<std::vector<uint8_t>> *own);
    bool put(LinePort &port, std::span<const uint8_t> frame, bool echoed);
    // `answer`: the own answer, else the first counted to another request's frame.
    bool collect(LinePort &port, int capacity, TryReply &reply, std::optional<Came> &answer);
    void consider(const Came &came, int capacity, Collecting &seen) const;
    bool atPace(const Came &answer) const;
    int owedAhead(bool otherAsk = false) const;
    int restOfReply() const;
    std::optional<qint64> holdsBackUntil(const OwedFrame &frame, const FrameAsk &ask, qint64 now) const;

    std::vector<Came> readLine(LinePort &port, bool ended = false);
    void expireBefore(qint64 at);
    qint64 restComesBy() const;
    void note(Came &came);
    void noteAnswer(Came &came);
    void onDeviceOf(const LinePort &port);

    qint64 slack() const;
    SerialLineAccount::CopyTest copyTest() const;
    qint64 paceBound() const;

    const LineClock &m_clock;
    LineTimes m_times;
    SerialLineAccount m_account;
    SerialLineDoubt m_doubt{m_times};
    // The running request.
    quint64 m_request = 0;
    std::optional<int> m_mayAskAgain;  // by the request's later tries
    qint64 m_deadline = 0;
    quint64 m_lastSent = 0;  // none yet of the running request: 0
    // The line. By station, its latest answer: whether it came at its pace
    // after the frame sent to it before it, and how late it surely came.
    struct Answered { qint64 at = 0; bool atPace = true; qint64 lateness = 0; };
    std::map<uint8_t, Answered> m_answered;
    qint64 m_lastByteAt = 0;
    std::optional<qint64> m_noiseAt;  // when the latest noise was seen
    std::vector<uint8_t> m_sentBytes;  // the frame that went out last
    bool m_pauseTold = true;          // the account knows the line paused since the last byte
    bool m_ending = false;  // a wait was cut short: the program is ending
    QString m_device;                 // the table's: a port on another line starts it empty
    bool m_echoDeclared = false;      // of the last frame sent
    std::optional<bool> m_echoShown;  // whether the converter sends frames back, as shown
    LineEcho m_echoTold = LineEcho::AsDeclared;
    // How late answers surely came: the latest; the longest since a request
    // last took its answer; and for the notice, the longest of the last 30 s,
    // kept as the answers that were the longest since.
    struct Shown { qint64 at = 0, ms = 0; };
    qint64 m_lateness = 0;
    qint64 m_lateSinceTaken = 0;
    std::deque<Shown> m_longest;
    qint64 m_lateTold = 0;  // what the user was told of it
};

} // namespace pemtra
