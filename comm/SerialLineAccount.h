#pragma once
// Whose answer a frame on the serial line is, by the order of the frames
// alone. A read reply names no register, so a late answer of one request
// looks just like the answer of the next. Every frame sent is therefore owed
// its answer (and its echo behind an echoing converter), and a frame that
// comes back is counted to the oldest frame that may still answer it: a drive
// answers in the order it was asked, so the frames sent before that one never
// will. A frame that no owed frame can account for answers nobody.
//
// The account reads no clock and knows nothing of how late anything is: when
// a frame has waited long enough that it can no longer answer is for the
// line's wait policy (SerialLineLedger) to say, and it drops the frame then.

#include <QtGlobal>
#include <cstdint>
#include <deque>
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
    // Of an answer: frames sent before it that were still owed an answer
    // (they never will be now), and frames sent after it that still are. An
    // answer with neither came alone: it can be no other frame's.
    int passedOver = 0;
    int stillOwed = 0;
    quint64 newestOwed = 0;  // the last of those still owed, if any
    // Of noise: it begins as a reply of the station does, a reply damaged or
    // cut short. It shows the drive answering, but not which frame.
    bool damagedReply = false;
};

class SerialLineAccount {
public:
    // A frame went out for `request`: its answer is owed unless it went to
    // every station, and its echo first where the converter sends it back.
    // Gives the frame's id.
    quint64 sent(quint64 request, const FrameAsk &ask, bool answered, bool echoed);

    // Bytes from the line, in the order they came: the whole frames they
    // complete. Bytes that may still begin a frame are kept for the next.
    std::vector<PlacedFrame> take(std::span<const uint8_t> bytes);

    // Nothing came for longer than a frame's bytes take: what is kept is a
    // whole frame, though more bytes could have made it a longer one, or none.
    std::vector<PlacedFrame> lineQuiet();

    // The frame can no longer answer: it leaves the account.
    void drop(quint64 frame);

    // Oldest first.
    const std::deque<OwedFrame> &owed() const { return m_owed; }
    bool holdsBytes() const { return !m_pending.empty(); }
    // Bytes kept from a port since closed begin no frame on the next.
    void dropBytes() { m_pending.clear(); }
    // Nothing sent so far can answer any more; frames sent from now on keep
    // counting on.
    void dropAll()
    {
        m_owed.clear();
        m_pending.clear();
    }
    // A frame to `station` is about to go out: while nothing is owed, what
    // comes back is read as that station's.
    void expect(uint8_t station);

    // Whether a frame still owed that asked `earlier` holds back one asking
    // `ask` of the same station: one of another register, whose answer could
    // be taken for this one's or, from a drive that answers in turn, comes
    // before it; of a write, another value (an exception reply names none).
    static bool HoldsBack(const FrameAsk &earlier, const FrameAsk &ask);

private:
    std::vector<PlacedFrame> parse(bool lineQuiet);
    PlacedFrame place(std::span<const uint8_t> frame);
    // The owed frame an answer of this shape is counted to, or none.
    std::deque<OwedFrame>::iterator answered(std::span<const uint8_t> frame);

    std::deque<OwedFrame> m_owed;
    std::vector<uint8_t> m_pending;
    uint8_t m_station = 0;  // of the last frame sent to one: the one whose frames come back
    quint64 m_lastId = 0;
};

} // namespace pemtra
