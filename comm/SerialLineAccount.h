#pragma once
// The frames owed on the serial line, one table, and whose answer a frame
// that came back is, by the order of the frames alone. A read reply names no
// register, so a late answer of one request looks just like the answer of
// the next: every frame sent is owed its answer (and its echo behind an
// echoing converter), and an answer is counted to the oldest frame of its
// station that may still be answered, as a station answers in turn.
//
// A frame may be answered until a time set as it goes out, moved only by an
// answer of its station (MayStillAnswerUntil). Damaged bytes, noise and a
// closed port tell nothing of how late the drive answers: they never keep a
// frame longer, and a frame sent into noise takes an answer later than the
// drive has shown it answers only where no later frame may. The account
// reads no clock: the times it is given are the ledger's.

#include "comm/SerialFraming.h"

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace pemtra {

// What a frame asked, as far as an answer can tell it apart from others: a
// read reply names the station and function only, a write reply the
// register and the value as well.
struct FrameAsk {
    uint8_t station = 0;
    uint8_t function = 0;
    uint16_t reg = 0;    // the wire register
    uint16_t value = 0;  // of a write

    bool operator==(const FrameAsk &) const = default;
};
// What a request frame asks, read from its bytes.
FrameAsk AskOf(std::span<const uint8_t> frame);

// How much a station's lateness may change from one answer to the next
// while frames wait: a quarter of it.
inline qint64 LatenessMayChangeBy(qint64 lateness) { return lateness / 4; }
// The envelope the line keeps every read's value in: a station working
// through its frames takes about as long for each, so a frame it answered
// behind may still be answered within its latest lateness and as much more
// as that may change after that answer (and `slack`, the line's own
// inexactness).
inline qint64 MayStillAnswerUntil(qint64 answeredAt, qint64 lateness, qint64 slack)
{
    return answeredAt + lateness + LatenessMayChangeBy(lateness) + slack;
}

struct OwedFrame {
    quint64 id = 0;       // in the order the frames went out, from 1
    quint64 request = 0;  // the request that sent it
    FrameAsk ask;
    qint64 sentAt = 0;
    qint64 until = 0;  // it may still be answered until then
    // Sent into noise (noise came right after it), it is answered only until
    // `shownUntil`, as late as the drive has shown it answers: later, an
    // answer is a later frame's where one may take it.
    qint64 shownUntil = 0;
    bool inNoise = false;
    bool answerOwed = false;
    bool echoOwed = false;
    bool echoMayBeLost = false;   // noise came since, or the echo of a frame after it
    bool answeredBehind = false;  // its station answered since it went out
    std::array<uint8_t, EchoLength> sentBytes{};  // as it went out: so come its echo and a write's answer
    quint64 takenBefore = 0;  // bytes taken from the line before it went out
};

// When bytes reached the port, on the ledger's clock: not before `earliest`
// and by `latest`, when the program saw them. Apart only after a spell in
// which the program (or the machine) was too busy to look.
struct CameAt {
    qint64 earliest = 0, latest = 0;
};

// A whole frame that came, or bytes that make none, and where the account
// placed them.
struct PlacedFrame {
    enum class Place {
        Answer,  // counted to `frame`
        Echo,    // a frame sent, sent back by the converter
        Nobody,  // owed to no frame: a copy, another device, an echo not declared
        Noise,   // bytes that are no whole frame: damaged, cut short, or noise
    };
    Place place = Place::Noise;
    std::vector<uint8_t> bytes;
    OwedFrame frame;  // of an answer or an echo, as it stood
    CameAt at;        // of its first byte
    quint64 from = 0;  // its first byte's place among all bytes taken from the line
    CameAt lastAt{};  // of noise, of its last byte
    // Of an answer: no frame of its station was owed before it or after it
    // (it can be no other frame's); when the last of those after it went out.
    bool alone = false;
    std::optional<qint64> newestOwedSentAt{};
    // Of noise: it begins as a reply of a station owed does and is as long.
    bool likeReply = false;
    // Of a frame owed to nobody: a request sent back where no echo was owed
    // (the converter sends back what the settings say it does not); or an
    // answer that came ahead of the echo of the frame it would answer (a
    // copy, or the converter sends back nothing).
    bool sentBack = false;
    bool aheadOfEcho = false;
};

class SerialLineAccount {
public:
    // Whether bytes that come where a frame asking a register is owed are
    // rather a copy of an answer to another register: then they are
    // nobody's. Given by the caller that knows whether copies come; none:
    // no bytes are.
    using CopyTest = std::function<bool(const std::vector<uint8_t> &bytes, uint16_t reg, qint64 at)>;

    // A converter sends a frame back as it goes out: its first byte is seen
    // within this long of it. The frame's own time on the slowest line (17 ms
    // at 4,800 bit/s), the adapter's hand-over (up to 20 ms) and the pieces
    // an adapter may hand the bytes ahead of it over in (up to 350 ms) come
    // to less than half of it; the rest is room for a slower converter.
    static constexpr qint64 EchoWithinMs = 1000;


    // `frame` went out for `request` at `at`: its answer is owed until
    // `until` unless it went to every station, and its echo first where the
    // converter sends it back. `shownUntil`: should noise come right after
    // it, the drive answers it by then, as it has shown it answers.
    // Gives the frame's id.
    quint64 sent(quint64 request, std::span<const uint8_t> frame, bool echoed, qint64 at, qint64 until,
                 std::optional<qint64> shownUntil = std::nullopt);

    // Bytes from the line that arrived together, in the order they came:
    // the whole frames they complete, answers placed. Bytes that may still
    // begin a frame are kept for the next. An answer moves the time its
    // station's later frames may still be answered by the envelope, with
    // `slack`.
    std::vector<PlacedFrame> take(std::span<const uint8_t> bytes, CameAt at, qint64 slack, const CopyTest &copyOf = {});

    // The line paused behind the bytes kept.
    std::vector<PlacedFrame> lineQuiet(qint64 slack, const CopyTest &copyOf = {});

    // Frames whose time is up before `at` can no longer answer what comes
    // then; their echoes are still waited for in their own time.
    void expireBefore(qint64 at);

    const std::deque<OwedFrame> &owed() const { return m_owed; }  // oldest first
    const OwedFrame *find(quint64 id) const;

    // The beginning of a frame still coming in: the bytes kept, and when.
    struct Incoming { std::span<const uint8_t> bytes; CameAt at; };
    std::optional<Incoming> incoming() const
    {
        return m_bytes.empty() ? std::nullopt : std::optional(Incoming{m_bytes, m_at.front()});
    }

    // The port closed: bytes kept begin no frame on the next opening, and
    // what the stations answered meanwhile is not known: every frame owed is
    // as one sent into a silence.
    void portClosed();
    // Noise came: a frame that went out right behind noise and that it came
    // within `within` after went out into it.
    void noiseCame(const PlacedFrame &noise, qint64 within);
    // `station` answered a frame sent at `answeredSentAt` (counted to it, or
    // an answer no frame owed is counted): its frames sent before the answer
    // came were answered behind, and may still be answered as the envelope says.
    void answeredBehind(uint8_t station, qint64 answeredSentAt, CameAt at, quint64 from, qint64 slack);
    // Places a frame owed to nobody once more, as what the account knew changed.
    PlacedFrame placeAgain(const PlacedFrame &frame, qint64 slack, const CopyTest &copyOf = {});
    // The echoes owed may never come (the echo declared was given up): the
    // frames' answers are counted to them all the same; or they never come
    // (the converter sends back nothing).
    void echoesMayBeLost()
    {
        for (OwedFrame &owed : m_owed) owed.echoMayBeLost = owed.echoMayBeLost || owed.echoOwed;
    }
    void echoesNeverCome()
    {
        for (OwedFrame &owed : m_owed) owed.echoOwed = false;
    }
    // Nothing sent so far can answer any more (the port is on another
    // line); frames sent from now on keep counting on.
    void dropAll() { m_owed.clear(); portClosed(); }
    // A frame to `station` is about to go out: what it sends back is read
    // from now on, before anything is owed.
    void expect(uint8_t station) { m_station = station != 0 ? station : m_station; }

    // Whether a frame still owed that asked `earlier` holds back one asking
    // `ask` while its station is answering: any that asks something else
    // (another station's would meet its answer on the line, another
    // register's could take it, a write and a read of one register may be
    // answered out of order). Frames asking the same may take each other's.
    static bool HoldsBack(const FrameAsk &earlier, const FrameAsk &ask) { return !(earlier == ask); }

private:
    std::vector<PlacedFrame> cut(bool quiet, qint64 slack, const CopyTest &copyOf);
    PlacedFrame place(std::span<const uint8_t> frame, bool echo, CameAt at, quint64 from, qint64 slack,
                      const CopyTest &copyOf);
    FramingView view() const;

    std::deque<OwedFrame> m_owed;
    std::vector<uint8_t> m_bytes;
    std::vector<CameAt> m_at;  // of each byte kept
    // Where the line paused among the bytes kept: a frame may begin there.
    std::vector<size_t> m_pauses;
    bool m_inNoise = false;  // the bytes kept go on noise
    qint64 m_lastCame = std::numeric_limits<qint64>::min() / 2;  // when the latest bytes came
    uint8_t m_station = 0;   // the last station sent to
    quint64 m_taken = 0;     // bytes taken from the line, all told
    quint64 m_lastId = 0;
};

} // namespace pemtra
