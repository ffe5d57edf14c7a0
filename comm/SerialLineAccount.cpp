#include "comm/SerialLineAccount.h"

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"

#include <algorithm>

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

// Whether `frame`, a whole reply, can be the answer to a frame that asked `ask`.
bool CanAnswer(std::span<const uint8_t> frame, const FrameAsk &ask)
{
    if (frame[0] != ask.station) return false;
    if (frame[1] == (ask.function | ExceptionFlag)) return frame.size() == RtuExceptionReplyLength;
    if (frame[1] != ask.function) return false;
    if (ask.function == WriteFunction) return IsSentBack(frame, ask);
    return frame.size() == RtuReadReplyLength;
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
    if (station != 0 && m_owed.empty()) m_station = station;
}

std::vector<PlacedFrame> SerialLineAccount::take(std::span<const uint8_t> bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    return parse(false);
}

std::vector<PlacedFrame> SerialLineAccount::lineQuiet() { return parse(true); }

std::vector<PlacedFrame> SerialLineAccount::parse(bool lineQuiet)
{
    std::vector<PlacedFrame> placed;
    const auto noise = [this, &placed](std::span<const uint8_t> rest) {
        if (placed.empty() || placed.back().place != PlacedFrame::Place::Noise) {
            placed.push_back({});
            const uint8_t function = rest.size() > 1 ? rest[1] & ~ExceptionFlag : 0;
            placed.back().damagedReply =
                rest.size() > 1 && rest[0] == m_station && (function == ReadFunction || function == WriteFunction);
        }
        placed.back().bytes.push_back(rest[0]);
    };
    size_t done = 0;
    while (done < m_pending.size()) {
        const auto rest = std::span<const uint8_t>(m_pending).subspan(done);
        const int length = RtuFrameLength(rest, m_station, lineQuiet);
        if (length == 0) break;
        if (length < 0) {
            // Line noise, or what is left of a damaged frame.
            noise(rest);
            ++done;
            continue;
        }
        placed.push_back(place(rest.first(static_cast<size_t>(length))));
        done += static_cast<size_t>(length);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
    return placed;
}

// An echo comes before its frame's answer, so a frame that may be either (a
// write sent back looks just like its reply) pays the oldest echo owed
// first: the answers owed then stay those of the frames sent before.
PlacedFrame SerialLineAccount::place(std::span<const uint8_t> frame)
{
    PlacedFrame placed{PlacedFrame::Place::Nobody, {frame.begin(), frame.end()}, {}};
    const auto echo = std::find_if(m_owed.begin(), m_owed.end(), [](const OwedFrame &owed) { return owed.echoOwed; });
    if (echo != m_owed.end() && IsSentBack(frame, echo->ask)) {
        echo->echoOwed = false;
        if (!echo->answerOwed) m_owed.erase(echo);
        placed.place = PlacedFrame::Place::Echo;
        return placed;
    }
    // A read request sent back where no echo is owed is no answer: the
    // converter sends back what the settings say it does not.
    if (frame.size() == EchoLength && frame[1] == ReadFunction) return placed;
    const auto owed = answered(frame);
    if (owed == m_owed.end()) return placed;
    placed.place = PlacedFrame::Place::Answer;
    placed.frame = *owed;
    const auto owesAnswer = [](const OwedFrame &frame) { return frame.answerOwed; };
    placed.passedOver = static_cast<int>(std::count_if(m_owed.begin(), owed, owesAnswer));
    placed.stillOwed = static_cast<int>(std::count_if(owed + 1, m_owed.end(), owesAnswer));
    const auto newest = std::find_if(m_owed.rbegin(), std::make_reverse_iterator(owed + 1), owesAnswer);
    if (newest != std::make_reverse_iterator(owed + 1)) placed.newestOwed = newest->id;
    // The drive answers in turn: what was sent before this frame will not
    // be answered any more, nor sent back.
    m_owed.erase(m_owed.begin(), owed + 1);
    return placed;
}

std::deque<OwedFrame>::iterator SerialLineAccount::answered(std::span<const uint8_t> frame)
{
    return std::find_if(m_owed.begin(), m_owed.end(),
                        [frame](const OwedFrame &owed) { return owed.answerOwed && CanAnswer(frame, owed.ask); });
}

void SerialLineAccount::drop(quint64 frame)
{
    std::erase_if(m_owed, [frame](const OwedFrame &owed) { return owed.id == frame; });
}

bool SerialLineAccount::HoldsBack(const FrameAsk &earlier, const FrameAsk &ask)
{
    if (earlier.station != ask.station) return false;
    if (earlier.reg != ask.reg) return true;
    return earlier.function == WriteFunction && ask.function == WriteFunction && earlier.value != ask.value;
}

} // namespace pemtra
