#include "comm/SerialLineAccount.h"

#include "comm/ModbusFrames.h"

#include <algorithm>
#include <utility>

namespace pemtra {

namespace {

// A write is answered with the frame itself.
bool CanAnswer(std::span<const uint8_t> frame, const OwedFrame &owed)
{
    const FrameAsk &ask = owed.ask;
    if (frame[0] != ask.station) return false;
    if (frame[1] == (ask.function | ExceptionFlag)) return frame.size() == RtuExceptionReplyLength;
    if (frame[1] != ask.function) return false;
    if (ask.function == WriteFunction) return std::ranges::equal(frame, owed.sentBytes);
    return frame.size() == RtuReadReplyLength;
}

} // namespace

FrameAsk AskOf(std::span<const uint8_t> frame)
{
    const auto byte = [&frame](size_t i) { return i < frame.size() ? frame[i] : uint8_t(0); };
    const auto word = [&byte](size_t i) { return static_cast<uint16_t>(byte(i) << 8 | byte(i + 1)); };
    return {byte(0), byte(1), word(2), byte(1) == WriteFunction ? word(4) : uint16_t(0)};
}

quint64 SerialLineAccount::sent(quint64 request, std::span<const uint8_t> frame, bool echoed, qint64 at, qint64 until,
                                std::optional<qint64> shownUntil)
{
    const FrameAsk ask = AskOf(frame);
    // A frame to every station is answered by none.
    const bool answered = ask.station != 0;
    if (answered) m_station = ask.station;
    const quint64 id = ++m_lastId;
    if (!answered && !echoed) return id;
    // Never before the frames of its station ahead of it, answered first.
    for (const OwedFrame &earlier : m_owed)
        if (earlier.answerOwed && earlier.ask.station == ask.station) until = std::max(until, earlier.until);
    // An echo that nothing came since its frame went out, for half the time
    // an echo takes at most, was lost (in an outage); the converter sends
    // frames back in order, so the echoes owed ahead of it may be lost too.
    bool laterLost = false;
    for (auto earlier = m_owed.rbegin(); earlier != m_owed.rend(); ++earlier) {
        if (earlier->echoOwed && m_lastCame <= earlier->sentAt && at - earlier->sentAt > EchoWithinMs / 2) {
            earlier->echoOwed = false;
            laterLost = true;
        } else if (laterLost) {
            earlier->echoMayBeLost = earlier->echoMayBeLost || earlier->echoOwed;
        }
    }
    dropSettled();
    OwedFrame &owed = m_owed.emplace_back(OwedFrame{id, request, ask, at, until, shownUntil.value_or(until), false, answered, echoed});
    std::copy_n(frame.begin(), std::min(frame.size(), owed.sentBytes.size()), owed.sentBytes.begin());
    owed.takenBefore = m_taken;
    return id;
}

const OwedFrame *SerialLineAccount::find(quint64 id) const
{
    const auto frame = std::find_if(m_owed.begin(), m_owed.end(), [id](const OwedFrame &owed) { return owed.id == id; });
    return frame == m_owed.end() ? nullptr : &*frame;
}

void SerialLineAccount::noiseCame(const PlacedFrame &noise, qint64 within)
{
    // Its bytes may have begun before the frame went out. The line is read
    // to the last byte before a frame goes out: noise read whole by then
    // ended before it, however late a busy spell stamps its last byte.
    const quint64 end = noise.from + noise.bytes.size();
    for (OwedFrame &owed : m_owed)
        owed.inNoise = owed.inNoise ||
                       (end > owed.takenBefore && noise.lastAt.latest >= owed.sentAt && noise.at.earliest <= owed.sentAt + within);
}

PlacedFrame SerialLineAccount::placeAgain(const PlacedFrame &frame, qint64 slack, const CopyTest &copyOf)
{
    return place(frame.bytes, false, frame.at, frame.from, slack, copyOf);
}

void SerialLineAccount::portClosed()
{
    for (OwedFrame &owed : m_owed) owed.answeredBehind = false;
    m_bytes.clear();
    m_at.clear();
    m_pauses.clear();
    m_inNoise = false;
}

// A frame owed neither its answer nor its echo leaves at once: kept, it
// would leave later as though its time were up.
void SerialLineAccount::dropSettled()
{
    std::erase_if(m_owed, [](const OwedFrame &frame) { return !frame.answerOwed && !frame.echoOwed; });
}

void SerialLineAccount::expireBefore(qint64 at)
{
    for (OwedFrame &frame : m_owed)
        if (frame.until < at) frame.answerOwed = false;
    std::erase_if(m_owed, [at](const OwedFrame &frame) {
        return !frame.answerOwed && (!frame.echoOwed || frame.sentAt + EchoWithinMs < at);
    });
}

std::vector<PlacedFrame> SerialLineAccount::take(std::span<const uint8_t> bytes, CameAt at, qint64 slack,
                                                 const CopyTest &copyOf)
{
    m_lastCame = std::max(m_lastCame, at.latest);
    m_taken += bytes.size();
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    m_at.insert(m_at.end(), bytes.size(), at);
    return cut(false, slack, copyOf);
}

std::vector<PlacedFrame> SerialLineAccount::lineQuiet(qint64 slack, const CopyTest &copyOf)
{
    std::vector<PlacedFrame> placed = cut(true, slack, copyOf);
    if (!m_bytes.empty() && (m_pauses.empty() || m_pauses.back() != m_bytes.size())) m_pauses.push_back(m_bytes.size());
    return placed;
}

FramingView SerialLineAccount::view() const
{
    FramingView view;
    if (m_station != 0) view.stations.set(m_station);
    for (const OwedFrame &owed : m_owed) {
        if (owed.echoOwed) view.echoesOwed.push_back(owed.sentBytes);
        if (owed.answerOwed) view.functions.set(owed.ask.function);
        view.stations.set(owed.ask.station);
    }
    view.times = m_at;
    view.noiseRun = m_noiseRun;
    return view;
}

std::vector<PlacedFrame> SerialLineAccount::cut(bool quiet, qint64 slack, const CopyTest &copyOf)
{
    // Told of every pause behind a reply, mostly with nothing kept.
    if (m_bytes.empty()) {
        if (quiet) m_inNoise = false;
        return {};
    }
    const Framing framing = CutFrames(m_bytes, m_pauses, m_inNoise, quiet, view());
    std::vector<PlacedFrame> placed;
    for (const CutFrame &frame : framing.frames) {
        const auto bytes = std::span<const uint8_t>(m_bytes).subspan(frame.begin, frame.length);
        const CameAt at = m_at[frame.begin];
        const quint64 from = m_taken - m_bytes.size() + frame.begin;
        if (frame.kind == CutFrame::Kind::Noise) {
            echoesMayBeLost();
            placed.push_back({PlacedFrame::Place::Noise, {bytes.begin(), bytes.end()}, {}, at, from,
                              m_at[frame.begin + frame.length - 1], false, std::nullopt, frame.likeReply, frame.noiseBefore});
            continue;
        }
        placed.push_back(place(bytes, frame.kind == CutFrame::Kind::Echo, at, from, slack, copyOf));
    }
    const size_t done = framing.kept;
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(done));
    m_at.erase(m_at.begin(), m_at.begin() + static_cast<std::ptrdiff_t>(done));
    std::erase_if(m_pauses, [done](size_t pause) { return pause <= done; });
    for (size_t &pause : m_pauses) pause -= done;
    m_inNoise = framing.inNoise;
    m_noiseRun = framing.noiseRun;
    return placed;
}

// The converter sends the frames back in order, each as it goes out: an echo
// is the oldest frame's it can be within that time (a resend looks just like
// the frame before it), and the echoes of frames before it may have been lost.
PlacedFrame SerialLineAccount::place(std::span<const uint8_t> frame, bool echo, CameAt at, quint64 from, qint64 slack,
                                     const CopyTest &copyOf)
{
    PlacedFrame placed{PlacedFrame::Place::Nobody, {frame.begin(), frame.end()}, {}, at, from};
    if (echo) {
        const auto sentBack = [frame](const OwedFrame &owed) { return owed.echoOwed && std::ranges::equal(frame, owed.sentBytes); };
        auto owed = std::find_if(m_owed.begin(), m_owed.end(), [&sentBack, at](const OwedFrame &owed) {
            return sentBack(owed) && at.earliest - owed.sentAt <= EchoWithinMs;
        });
        if (owed == m_owed.end()) owed = std::find_if(m_owed.begin(), m_owed.end(), sentBack);
        if (owed == m_owed.end()) return placed;
        // An echo never comes after its frame's answer: sent back after one was
        // counted to its frame, it is the same frame's sent again since (the
        // first one's was lost), or else that answer was another's.
        if (!owed->answerOwed) {
            const auto again = std::find_if(owed + 1, m_owed.end(), [&sentBack, from](const OwedFrame &later) {
                return sentBack(later) && from >= later.takenBefore;
            });
            owed->answerOwed = again == m_owed.end();
            if (again != m_owed.end()) std::exchange(owed, again)->echoOwed = false;
        }
        for (auto before = m_owed.begin(); before != owed; ++before) before->echoMayBeLost = before->echoOwed;
        owed->echoOwed = false;
        dropSettled();
        placed.place = PlacedFrame::Place::Echo;
        return placed;
    }
    // A read request sent back where no echo is owed is no answer.
    if (IsRtuReadRequest(frame)) {
        placed.sentBack = true;
        return placed;
    }
    // A frame not sent back yet has not gone out whole: its answer cannot
    // have come, unless its echo was lost in noise; nor can that of a frame
    // sent after the answer began to come. A frame sent into noise takes one
    // later than the drive has shown it answers only where no later frame may.
    const auto mayBe = [frame, at](const OwedFrame &owed) {
        return owed.answerOwed && owed.sentAt <= at.latest && CanAnswer(frame, owed);
    };
    const auto sentWhole = [&mayBe](const OwedFrame &owed) { return mayBe(owed) && (!owed.echoOwed || owed.echoMayBeLost); };
    auto owed = std::find_if(m_owed.begin(), m_owed.end(), [&sentWhole, at](const OwedFrame &owed) {
        return sentWhole(owed) && !(owed.inNoise && !owed.answeredBehind && at.earliest > owed.shownUntil);
    });
    if (owed == m_owed.end()) owed = std::find_if(m_owed.begin(), m_owed.end(), sentWhole);
    if (owed == m_owed.end()) {
        placed.aheadOfEcho = std::any_of(m_owed.begin(), m_owed.end(), mayBe);
        return placed;
    }
    // Counted to the frame, a copy would set the count one ahead.
    if (copyOf && copyOf(placed.bytes, owed->ask.reg, at.latest)) return placed;
    placed.place = PlacedFrame::Place::Answer;
    placed.frame = *owed;
    const uint8_t station = owed->ask.station;
    const auto ofStation = [station](const OwedFrame &frame) { return frame.answerOwed && frame.ask.station == station; };
    const auto newest = std::find_if(m_owed.rbegin(), std::make_reverse_iterator(owed + 1), ofStation);
    if (newest != std::make_reverse_iterator(owed + 1)) placed.newestOwedSentAt = newest->sentAt;
    placed.alone = !placed.newestOwedSentAt && std::none_of(m_owed.begin(), owed, ofStation);
    // The station answers in turn: what was sent to it before this frame is
    // answered no more, nor sent back unless the answer came ahead of the
    // frame's own echo (which noise may have held back).
    const quint64 answered = owed->id;
    const bool echoesToCome = owed->echoOwed;
    for (OwedFrame &frame : m_owed) {
        if (frame.id > answered || frame.ask.station != station) continue;
        frame.answerOwed = false;
        frame.echoOwed = frame.echoOwed && echoesToCome;
    }
    dropSettled();
    answeredBehind(station, placed.frame.sentAt, at, from, slack);
    return placed;
}

// The station's frames sent before the answer came may still be answered
// as the envelope says, each no sooner than those ahead of it. The line is
// read to the last byte before a frame goes out, so an answer whose first
// byte was taken after the frame came after it, whatever the clock says.
void SerialLineAccount::answeredBehind(uint8_t station, qint64 answeredSentAt, CameAt at, quint64 from, qint64 slack)
{
    const qint64 until = MayStillAnswerUntil(at.latest, std::max<qint64>(at.latest - answeredSentAt, 0), slack);
    qint64 ahead = 0;
    for (OwedFrame &later : m_owed) {
        if (!later.answerOwed || later.ask.station != station) continue;
        if (from >= later.takenBefore) {
            later.until = until;
            later.answeredBehind = true;
        }
        later.until = std::max(later.until, ahead);
        ahead = later.until;
    }
}

} // namespace pemtra
