#include "comm/SerialLineAccount.h"

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"

#include <algorithm>
#include <array>

namespace pemtra {

namespace {

uint16_t WordAt(std::span<const uint8_t> frame, size_t at)
{
    return static_cast<uint16_t>(frame[at] << 8 | frame[at + 1]);
}

// A frame as it went out, or as it came back from the converter.
bool IsSentBack(std::span<const uint8_t> frame, const FrameAsk &ask)
{
    return frame.size() == EchoLength && frame[0] == ask.station && frame[1] == ask.function &&
           WordAt(frame, 2) == ask.reg && WordAt(frame, 4) == (ask.function == WriteFunction ? ask.value : 1);
}

// The frame that asked `ask`, as it went out.
std::array<uint8_t, EchoLength> SentBytes(const FrameAsk &ask)
{
    return RtuRequestFrame(ask.station, ask.function, ask.reg, ask.function == WriteFunction ? ask.value : 1);
}

// Whether `frame`, a whole reply, can be the answer to a frame that asked `ask`.
bool CanAnswer(std::span<const uint8_t> frame, const FrameAsk &ask)
{
    if (frame[0] != ask.station) return false;
    if (frame[1] == (ask.function | ExceptionFlag)) return frame.size() == RtuExceptionReplyLength;
    if (frame[1] != ask.function) return false;
    if (ask.function == WriteFunction) return IsSentBack(frame, ask);
    return frame.size() == RtuReadReplyLength;
}

// The shortest reply a frame beginning with this function byte can be.
size_t ShortestReply(uint8_t function)
{
    switch (function) {
    case ReadFunction: return RtuReadReplyLength;
    case WriteFunction: return RtuWriteReplyLength;
    case ReadFunction | ExceptionFlag:
    case WriteFunction | ExceptionFlag: return RtuExceptionReplyLength;
    default: return 0;
    }
}

} // namespace

quint64 SerialLineAccount::sent(quint64 request, const FrameAsk &ask, bool answered, bool echoed)
{
    // A frame to every station is answered by none.
    if (ask.station != 0) m_station = ask.station;
    const quint64 id = ++m_lastId;
    if (answered || echoed) m_owed.push_back({id, request, ask, answered, echoed});
    return id;
}

void SerialLineAccount::expect(uint8_t station)
{
    if (station != 0) m_station = station;
}

void SerialLineAccount::dropBytes()
{
    m_pending.clear();
    m_stamps.clear();
    m_pauses.clear();
    m_inNoise = false;
}

std::vector<PlacedFrame> SerialLineAccount::take(std::span<const uint8_t> bytes, qint64 stamp)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    m_stamps.insert(m_stamps.end(), bytes.size(), stamp);
    return parse(false);
}

std::vector<PlacedFrame> SerialLineAccount::lineQuiet()
{
    std::vector<PlacedFrame> placed = parse(true);
    if (m_pending.empty())
        m_inNoise = false;
    else if (m_pauses.empty() || m_pauses.back() != m_pending.size())
        m_pauses.push_back(m_pending.size());
    return placed;
}

bool SerialLineAccount::echoAt(std::span<const uint8_t> bytes, bool mayGoOn) const
{
    if (bytes.size() < static_cast<size_t>(EchoLength) && !mayGoOn) return false;
    const size_t length = std::min(bytes.size(), static_cast<size_t>(EchoLength));
    return std::any_of(m_owed.begin(), m_owed.end(), [&](const OwedFrame &owed) {
        if (!owed.echoOwed) return false;
        const auto sent = SentBytes(owed.ask);
        return std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length), sent.begin());
    });
}

bool SerialLineAccount::mayBegin(uint8_t station) const
{
    return station == m_station ||
           std::any_of(m_owed.begin(), m_owed.end(), [station](const OwedFrame &owed) { return owed.ask.station == station; });
}

int SerialLineAccount::frameAt(std::span<const uint8_t> bytes, bool lineQuiet) const
{
    if (!mayBegin(bytes[0])) return -1;
    const int length = RtuFrameLength(bytes, bytes[0]);
    // A beginning shorter than any reply it may become waits for its rest,
    // pause or not. One as long as a reply that only bytes still to come
    // could make a longer frame is, once the line paused behind it, the
    // reply or no frame.
    if (length == 0 && lineQuiet && bytes.size() > 1 && bytes.size() >= ShortestReply(bytes[1]))
        return RtuFrameLength(bytes, bytes[0], true);
    return length;
}

std::vector<PlacedFrame> SerialLineAccount::parse(bool lineQuiet)
{
    std::vector<PlacedFrame> placed;
    size_t done = 0;
    const auto noise = [&](size_t until) {
        const auto bytes = std::span<const uint8_t>(m_pending).subspan(done, until - done);
        for (OwedFrame &owed : m_owed) owed.echoMayBeLost = owed.echoMayBeLost || owed.echoOwed;
        if (placed.empty() || placed.back().place != PlacedFrame::Place::Noise) {
            PlacedFrame frame;
            frame.stamp = m_stamps[done];
            const size_t shortest = bytes.size() > 1 ? ShortestReply(bytes[1]) : 0;
            frame.damagedReply = shortest > 0 && bytes.size() >= shortest && mayBegin(bytes[0]);
            placed.push_back(std::move(frame));
        }
        placed.back().bytes.insert(placed.back().bytes.end(), bytes.begin(), bytes.end());
        done = until;
    };
    const auto nextPause = [this](size_t after) {
        const auto pause = std::upper_bound(m_pauses.begin(), m_pauses.end(), after);
        return pause == m_pauses.end() ? m_pending.size() : *pause;
    };
    while (done < m_pending.size()) {
        if (m_inNoise) {
            // The rest of the noise, up to where the line paused, or up to a
            // frame sent coming back: the converter sends it as the frame
            // goes out, so what follows it begins anew.
            const size_t pause = nextPause(done);
            size_t echo = done;
            while (echo < pause && !echoAt(std::span<const uint8_t>(m_pending).subspan(echo, pause - echo),
                                           pause == m_pending.size()))
                ++echo;
            if (echo > done) noise(echo);
            if (echo < pause) {
                // Its first bytes only: the noise goes on until the rest came.
                if (pause - echo < static_cast<size_t>(EchoLength)) break;
                m_inNoise = false;
                continue;
            }
            if (pause == m_pending.size()) break;
            m_inNoise = false;
            continue;
        }
        const auto rest = std::span<const uint8_t>(m_pending).subspan(done);
        const int length = frameAt(rest, lineQuiet);
        if (length == 0) break;
        if (length < 0) {
            m_inNoise = true;
            continue;
        }
        placed.push_back(place(rest.first(static_cast<size_t>(length)), m_stamps[done]));
        done += static_cast<size_t>(length);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
    m_stamps.erase(m_stamps.begin(), m_stamps.begin() + static_cast<std::ptrdiff_t>(done));
    std::erase_if(m_pauses, [done](size_t pause) { return pause <= done; });
    for (size_t &pause : m_pauses) pause -= done;
    return placed;
}

// An echo comes before its frame's answer, so a frame that may be either (a
// write sent back looks just like its reply) pays an echo first: the answers
// owed then stay those of the frames sent before. The converter sends the
// frames back in the order they went out: an echo is the oldest frame's it
// can be (a resend looks just like the frame before it), and the echoes of
// frames before that one may have been lost.
PlacedFrame SerialLineAccount::place(std::span<const uint8_t> frame, qint64 stamp)
{
    PlacedFrame placed{PlacedFrame::Place::Nobody, {frame.begin(), frame.end()}, {}, stamp};
    const auto echo = std::find_if(m_owed.begin(), m_owed.end(),
                                   [frame](const OwedFrame &owed) { return owed.echoOwed && IsSentBack(frame, owed.ask); });
    if (echo != m_owed.end()) {
        for (auto before = m_owed.begin(); before != echo; ++before) before->echoMayBeLost = before->echoOwed;
        echo->echoOwed = false;
        if (!echo->answerOwed) m_owed.erase(echo);
        placed.place = PlacedFrame::Place::Echo;
        return placed;
    }
    // A read request sent back where no echo is owed is no answer: the
    // converter sends back what the settings say it does not.
    if (frame.size() == EchoLength && frame[1] == ReadFunction) return placed;
    // A frame the converter has not sent back yet has not gone out whole: its
    // answer cannot have come, unless its echo was lost in noise.
    const auto owed = std::find_if(m_owed.begin(), m_owed.end(), [frame](const OwedFrame &owed) {
        return owed.answerOwed && (!owed.echoOwed || owed.echoMayBeLost) && CanAnswer(frame, owed.ask);
    });
    if (owed == m_owed.end()) return placed;
    placed.place = PlacedFrame::Place::Answer;
    placed.frame = *owed;
    const uint8_t station = owed->ask.station;
    const auto ofStation = [station](const OwedFrame &frame) { return frame.answerOwed && frame.ask.station == station; };
    placed.passedOver = static_cast<int>(std::count_if(m_owed.begin(), owed, ofStation));
    placed.stillOwed = static_cast<int>(std::count_if(owed + 1, m_owed.end(), ofStation));
    const auto newest = std::find_if(m_owed.rbegin(), std::make_reverse_iterator(owed + 1), ofStation);
    if (newest != std::make_reverse_iterator(owed + 1)) placed.newestOwed = newest->id;
    // The station answers in turn: what was sent to it before this frame
    // will not be answered any more, nor sent back.
    const quint64 answered = owed->id;
    std::erase_if(m_owed, [answered, station](const OwedFrame &frame) {
        return frame.id <= answered && frame.ask.station == station;
    });
    return placed;
}

void SerialLineAccount::drop(quint64 frame)
{
    std::erase_if(m_owed, [frame](const OwedFrame &owed) { return owed.id == frame; });
}

bool SerialLineAccount::HoldsBack(const FrameAsk &earlier, const FrameAsk &ask)
{
    return !(earlier == ask);
}

} // namespace pemtra
