#pragma once
// The frames owed on the serial line, and whose answer a frame that came is,
// by the order of the frames alone: a read reply names no register, so every
// frame sent is owed its answer (and its echo behind an echoing converter),
// and an answer is counted to the oldest frame of its station that may still
// be answered, as a station answers in turn. A frame may be answered until a
// time set as it goes out, moved only by an answer of its station; noise and
// a closed port never keep a frame longer. The account reads no clock.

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

// What a frame asked, as far as an answer can tell it apart from others.
struct FrameAsk {
    uint8_t station = 0;
    uint8_t function = 0;
    uint16_t reg = 0;    // the wire register
    uint16_t value = 0;  // of a write

    bool operator==(const FrameAsk &) const = default;
};
FrameAsk AskOf(std::span<const uint8_t> frame);

// How much a station's lateness may change from one answer to the next
// while frames wait.
inline qint64 LatenessMayChangeBy(qint64 lateness) { return lateness / 4; }
// The envelope every read's value is kept in: a station working through its
// frames takes about as long for each, so a frame it answered behind may
// still be answered within its latest lateness, as much more as that may
// change, and `slack`, the line's own inexactness.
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
    // Sent into noise, answered only until `shownUntil`, as late as the drive
    // has shown it answers: later, an answer is a later frame's where one may take it.
    qint64 shownUntil = 0;
    bool inNoise = false;
    bool answerOwed = false;
    bool echoOwed = false;
    bool echoMayBeLost = false;   // noise came since, or the echo of a frame after it
    bool answeredBehind = false;  // its station answered since it went out
    std::array<uint8_t, EchoLength> sentBytes{};  // as it went out: so come its echo and a write's answer
    quint64 takenBefore = 0;  // bytes taken from the line before it went out
};

// A whole frame that came, or bytes that make none, and where they were placed.
struct PlacedFrame {
    enum class Place {
        Answer,  // counted to `frame`
        Echo,    // a frame sent, sent back by the converter
        Nobody,  // owed to no frame: a copy, another device, an echo not declared
        Noise,   // bytes that are no whole frame: damaged, cut short, or noise
    };
    Place place = Place::Noise;
    std::vector<uint8_t> bytes;
    OwedFrame frame;  // of an answer, as it stood
    CameAt at;        // of its first byte
    quint64 from = 0;  // its first byte's place among all bytes taken from the line
    CameAt lastAt{};  // of noise, of its last byte
    // Of an answer: it can be no other frame's (none of its station owed
    // before or after it); when the last of those after it went out.
    bool alone = false;
    std::optional<qint64> newestOwedSentAt{};
    // Of noise: it begins as a reply of a station owed does and is as long;
    // and so many bytes of the same run of it came before it.
    bool likeReply = false;
    size_t noiseBefore = 0;
    // Of a frame owed to nobody: a request sent back where no echo was owed;
    // or an answer ahead of the echo of the frame it would answer (a copy,
    // or the converter sends back nothing).
    bool sentBack = false;
    bool aheadOfEcho = false;
};

class SerialLineAccount {
public:
    // Whether bytes that come where a frame asking `reg` is owed are rather
    // a copy of an answer to another register: then they are nobody's.
    using CopyTest = std::function<bool(const std::vector<uint8_t> &bytes, uint16_t reg, qint64 at)>;

    // A converter sends a frame back as it goes out: its first byte is seen
    // within this long. The frame's time on the slowest line, the adapter's
    // hand-over and the pieces of the bytes ahead of it come to less than half.
    static constexpr qint64 EchoWithinMs = 1000;

    // `frame` went out at `at`: its answer is owed until `until` unless it
    // went to every station, and its echo first where the converter sends it
    // back; sent into noise, only until `shownUntil`. Gives the frame's id.
    quint64 sent(quint64 request, std::span<const uint8_t> frame, bool echoed, qint64 at, qint64 until,
                 std::optional<qint64> shownUntil = std::nullopt);

    // Bytes that arrived together: the whole frames they complete, placed.
    // Bytes that may still begin a frame are kept for the next.
    std::vector<PlacedFrame> take(std::span<const uint8_t> bytes, CameAt at, qint64 slack, const CopyTest &copyOf = {});
    // The line paused behind the bytes kept.
    std::vector<PlacedFrame> lineQuiet(qint64 slack, const CopyTest &copyOf = {});
    // Frames whose time is up before `at` can no longer be answered; their
    // echoes are still waited for in their own time.
    void expireBefore(qint64 at);

    const std::deque<OwedFrame> &owed() const { return m_owed; }  // oldest first
    const OwedFrame *find(quint64 id) const;

    // The beginning of a frame still coming in: the bytes kept, and when.
    struct Incoming { std::span<const uint8_t> bytes; CameAt at; };
    std::optional<Incoming> incoming() const { return m_bytes.empty() ? std::nullopt : std::optional(Incoming{m_bytes, m_at.front()}); }

    // The port closed: bytes kept begin no frame on the next opening, and
    // every frame owed is as one sent into a silence.
    void portClosed();
    // Noise came: a frame that went out up to `within` before it went out into it.
    void noiseCame(const PlacedFrame &noise, qint64 within);
    // `station` answered a frame sent at `answeredSentAt`: its frames sent
    // before the answer came were answered behind.
    void answeredBehind(uint8_t station, qint64 answeredSentAt, CameAt at, quint64 from, qint64 slack);
    // Places a frame owed to nobody once more, as what the account knew changed.
    PlacedFrame placeAgain(const PlacedFrame &frame, qint64 slack, const CopyTest &copyOf = {});
    // The echoes owed may never come (the frames' answers are counted to them
    // all the same), or never come (the converter sends back nothing).
    void echoesMayBeLost() { for (OwedFrame &owed : m_owed) owed.echoMayBeLost = owed.echoMayBeLost || owed.echoOwed; }
    void echoesNeverCome()
    {
        for (OwedFrame &owed : m_owed) owed.echoOwed = false;
        dropSettled();
    }
    // Nothing sent so far can answer any more (the port is on another line).
    void dropAll() { m_owed.clear(); portClosed(); }
    // A frame to `station` is about to go out: its reply may come from now on.
    void expect(uint8_t station) { m_station = station != 0 ? station : m_station; }

    // Whether a frame owed that asked `earlier` holds back one asking `ask`:
    // any asking something else, as it could take its answer (frames asking
    // the same may take each other's).
    static bool HoldsBack(const FrameAsk &earlier, const FrameAsk &ask) { return earlier != ask; }

private:
    std::vector<PlacedFrame> cut(bool quiet, qint64 slack, const CopyTest &copyOf);
    PlacedFrame place(std::span<const uint8_t> frame, bool echo, CameAt at, quint64 from, qint64 slack,
                      const CopyTest &copyOf);
    FramingView view() const;
    void dropSettled();

    std::deque<OwedFrame> m_owed;
    std::vector<uint8_t> m_bytes;
    std::vector<CameAt> m_at;  // of each byte kept
    std::vector<size_t> m_pauses;  // where the line paused among them
    bool m_inNoise = false;  // the bytes kept go on noise
    size_t m_noiseRun = 0;   // of so many bytes since it began
    qint64 m_lastCame = std::numeric_limits<qint64>::min() / 2;  // when the latest bytes came
    uint8_t m_station = 0;   // the last station sent to
    quint64 m_taken = 0;     // bytes taken from the line, all told
    quint64 m_lastId = 0;
};

} // namespace pemtra
