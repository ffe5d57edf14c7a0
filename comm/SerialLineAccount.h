#pragma once
// Whose answer a frame on the serial line is, by the order of the frames
// alone. A read reply names no register, so a late answer of one request
// looks just like the answer of the next. Every frame sent is therefore owed
// its answer (and its echo behind an echoing converter), and a frame that
// comes back is counted to the oldest frame of its station that may still
// answer it: a drive answers in the order it was asked, so that station's
// frames sent before that one never will. A frame that no owed frame can
// account for answers nobody.
//
// Frames are cut from the bytes as a robust master cuts them: by the length
// and CRC of the replies that can come back, from a station that is owed an
// answer or was just sent to. A beginning that may still become a whole frame
// waits for its rest, however long the line pauses inside it (an adapter
// hands a reply over in pieces); bytes that can begin no frame are dropped
// together with whatever follows them without a pause.
//
// The account reads no clock and knows nothing of how late anything is: when
// a frame has waited long enough that it can no longer answer is for the
// line's wait policy (SerialLineLedger) to say, and it drops the frame then.
// Where the line paused is told it (lineQuiet), and every byte carries the
// stamp its arrival was given, which the account hands back unread.

#include <QtGlobal>
#include <cstdint>
#include <deque>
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

struct OwedFrame {
    quint64 id = 0;       // in the order the frames went out, from 1
    quint64 request = 0;  // the request that sent it
    FrameAsk ask;
    bool answerOwed = false;
    bool echoOwed = false;
    // Noise came since it went out, or the echo of a frame after it: its
    // echo may have been lost.
    bool echoMayBeLost = false;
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
    OwedFrame frame;  // of an answer
    // The stamp of the arrival that brought the frame's first byte.
    qint64 stamp = 0;
    // Of an answer: frames of its station sent before it that were still
    // owed an answer (they never will be now), and frames sent after it that
    // still are. An answer with neither came alone: it can be no other
    // frame's.
    int passedOver = 0;
    int stillOwed = 0;
    quint64 newestOwed = 0;  // the last of those still owed, if any
    // Of noise: at least as long as a reply, it begins as one of a station
    // owed does: a reply damaged on the way.
    bool damagedReply = false;
};

class SerialLineAccount {
public:
    // A frame went out for `request`: its answer is owed unless it went to
    // every station, and its echo first where the converter sends it back.
    // Gives the frame's id.
    quint64 sent(quint64 request, const FrameAsk &ask, bool answered, bool echoed);

    // Bytes from the line that arrived together, in the order they came,
    // with the arrival's stamp: the whole frames they complete. Bytes that
    // may still begin a frame are kept for the next.
    std::vector<PlacedFrame> take(std::span<const uint8_t> bytes, qint64 stamp);

    // The line paused: bytes that come from now on may begin a frame even
    // where what came before was noise, and what is kept is a whole frame
    // where only more bytes could have made it a longer one.
    std::vector<PlacedFrame> lineQuiet();

    // The frame can no longer answer: it leaves the account.
    void drop(quint64 frame);

    // Oldest first.
    const std::deque<OwedFrame> &owed() const { return m_owed; }
    bool holdsBytes() const { return !m_pending.empty(); }
    // The stamp of the first byte kept, which may still begin a frame.
    std::optional<qint64> pendingStamp() const
    {
        return m_stamps.empty() ? std::nullopt : std::optional<qint64>(m_stamps.front());
    }
    // Bytes kept from a port since closed begin no frame on the next.
    void dropBytes();
    // Nothing sent so far can answer any more; frames sent from now on keep
    // counting on.
    void dropAll()
    {
        m_owed.clear();
        dropBytes();
    }
    // A frame to `station` is about to go out: what it sends back is read
    // from now on, before anything is owed.
    void expect(uint8_t station);

    // Whether a frame still owed that asked `earlier` holds back one asking
    // `ask` while its station is answering: any that asks something else.
    // One to another station would meet its answer on the line; one of
    // another register could take its answer or, from a drive that answers
    // in turn, come after it; a read and a write of one register, which a
    // drive that answers each frame on its own time may answer out of
    // order, would leave the answer that came second one nobody asked for.
    // Frames that ask the same take each other's answers in any order.
    static bool HoldsBack(const FrameAsk &earlier, const FrameAsk &ask);

private:
    std::vector<PlacedFrame> parse(bool lineQuiet);
    // The length of the whole frame at the start of `bytes`, 0 while it may
    // still become one, -1 when none begins there.
    int frameAt(std::span<const uint8_t> bytes, bool lineQuiet) const;
    bool mayBegin(uint8_t station) const;
    // Whether a frame still owed its echo, as it went out, begins `bytes`
    // (or, where more may come, whether `bytes` begin it).
    bool echoAt(std::span<const uint8_t> bytes, bool mayGoOn) const;
    PlacedFrame place(std::span<const uint8_t> frame, qint64 stamp);

    std::deque<OwedFrame> m_owed;
    std::vector<uint8_t> m_pending;
    std::vector<qint64> m_stamps;  // of each byte kept
    // Where the line paused among the bytes kept: a frame may begin there.
    std::vector<size_t> m_pauses;
    // Noise came, and the line has not paused since: what comes is its rest.
    bool m_inNoise = false;
    uint8_t m_station = 0;  // the last station sent to
    quint64 m_lastId = 0;
};

} // namespace pemtra
