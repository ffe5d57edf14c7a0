// The serial line's account of frames: what comes back on the line is outside
// input, read frame by frame in the order it comes. The input is a script:
//   byte & 3 == 0   a frame goes out: the next bytes give its request (1),
//                   station (1), function (bit 0: write), register (2),
//                   value (2), flags (1: bit 0 answered, bit 1 echoed) and
//                   how long it may be answered (1, in tens of steps)
//   byte & 3 == 1   bytes come: the next byte gives how many, then they
//   byte & 3 == 2   the line goes quiet
//   byte & 3 == 3   time passes: frames whose time is up (the next byte, in
//                   tens of steps) leave
// The account keeps its promises whatever comes: frames owed stay in the
// order they went out, an answer is counted to a frame that was owed and
// leaves the account with those of its station before it, a frame leaves
// only so or when its time is up, and every byte that came is placed once or
// still kept, as the beginning of a frame.

#include "comm/ModbusFrames.h"
#include "comm/SerialLineAccount.h"
#include "tests/fuzz/FuzzSupport.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

using namespace pemtra;
using fuzz::Require;

namespace {

class Script {
public:
    Script(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}
    bool more() const { return m_at < m_size; }
    uint8_t byte() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t word()
    {
        const uint16_t high = byte();
        return static_cast<uint16_t>(high << 8 | byte());
    }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

bool InOrder(const std::deque<OwedFrame> &owed)
{
    return std::adjacent_find(owed.begin(), owed.end(),
                              [](const OwedFrame &a, const OwedFrame &b) { return a.id >= b.id; }) == owed.end();
}

bool Owed(const std::deque<OwedFrame> &owed, quint64 id)
{
    return std::any_of(owed.begin(), owed.end(), [id](const OwedFrame &frame) { return frame.id == id; });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SerialLineAccount account;
    Script script(data, size);
    size_t came = 0;
    size_t placed = 0;
    const auto check = [&](const std::deque<OwedFrame> &before, const std::vector<PlacedFrame> &frames) {
        for (const PlacedFrame &frame : frames) {
            placed += frame.bytes.size();
            Require(!frame.bytes.empty(), "a placed frame holds bytes");
            if (frame.place != PlacedFrame::Place::Answer) continue;
            Require(Owed(before, frame.frame.id), "an answer is counted to a frame that was owed");
            // Its echo, still to come after it, may be.
            Require(std::none_of(account.owed().begin(), account.owed().end(),
                                 [&frame](const OwedFrame &owed) { return owed.id == frame.frame.id && owed.answerOwed; }),
                    "a frame answered is owed its answer no more");
            Require(!frame.alone || !frame.newestOwedSentAt, "an answer with frames owed behind it came not alone");
        }
        for (const OwedFrame &frame : account.owed())
            Require(Owed(before, frame.id), "no frame comes back into the account");
        // Bytes that answer nobody take no frame out: only an answer does, with
        // the frames of its station before it.
        const bool answered = std::any_of(frames.begin(), frames.end(), [](const PlacedFrame &frame) {
            return frame.place == PlacedFrame::Place::Answer;
        });
        if (!answered)
            for (const OwedFrame &frame : before)
                Require(!frame.answerOwed || Owed(account.owed(), frame.id),
                        "only an answer takes a frame out of the account");
        Require(InOrder(account.owed()), "frames owed stay in the order they went out");
    };
    quint64 sent = 0;
    while (script.more()) {
        const std::deque<OwedFrame> before = account.owed();
        switch (script.byte() & 3) {
        case 0: {
            const quint64 request = script.byte();
            const uint8_t station = script.byte();
            const uint8_t function = (script.byte() & 1) ? WriteFunction : ReadFunction;
            const uint16_t reg = script.word();
            const uint16_t value = script.word();
            const uint8_t flags = script.byte();
            const qint64 until = static_cast<qint64>(came) + 10 * script.byte();
            // A frame to station 0 is answered by none.
            const uint8_t to = (flags & 1) ? station : 0;
            const auto frame = RtuRequestFrame(to, function, reg, function == WriteFunction ? value : 1);
            const quint64 id = account.sent(request, frame, flags & 2, static_cast<qint64>(came), until);
            Require(id == ++sent, "frames are counted in the order they go out");
            Require(InOrder(account.owed()), "frames owed stay in the order they went out");
            break;
        }
        case 1: {
            std::vector<uint8_t> bytes(script.byte());
            for (uint8_t &b : bytes) b = script.byte();
            came += bytes.size();
            const qint64 at = static_cast<qint64>(came);
            check(before, account.take(bytes, {at, at}, 0));
            break;
        }
        case 2:
            check(before, account.lineQuiet(0));
            break;
        case 3: {
            const qint64 at = 10 * script.byte();
            account.expireBefore(at);
            for (const OwedFrame &frame : before)
                if (!Owed(account.owed(), frame.id))
                    Require(frame.until < at || (!frame.answerOwed && frame.sentAt + SerialLineAccount::EchoWithinMs < at),
                            "a frame leaves only once its time is up, or its echo's once it was answered");
            break;
        }
        }
        Require(placed <= came, "no byte is placed twice");
        if (!account.incoming()) Require(placed == came, "every byte that came is placed once, or kept");
    }
    return 0;
}
