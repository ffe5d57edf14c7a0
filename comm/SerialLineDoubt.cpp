#include "comm/SerialLineDoubt.h"

#include "comm/ModbusFrames.h"

#include <algorithm>
#include <cstdlib>

namespace pemtra {

namespace {

constexpr qint64 kNoHold = std::numeric_limits<qint64>::min() / 2;
// Frames nobody asked for count this long, until this many answers in a row
// were held for them with none coming.
constexpr qint64 kLearnedForMs = 30000;
constexpr int kAnswersWithoutCopies = 3;
// The drive's pace is that of its answers of the last two seconds, kept by
// the second: a late answer says nothing once the drive answered otherwise.
constexpr qint64 kLearnedSpellMs = 1000;
constexpr qint64 kPaceForMs = 2 * kLearnedSpellMs;
// Where the drive's answer times vary so widely that an answer taken by the
// wrong request would look like any other, the line is watched for an answer
// in flight behind the last at most once in this long and a quarter of the time.
constexpr qint64 kCheckEveryMs = 200;
constexpr qint64 kCheckShare = 4;
// A frame nobody asked for is waited out for at most this many response delays.
constexpr qint64 kCopyHoldResponseDelays = 3;

// Beyond the longest answer time the drive has shown.
qint64 BeyondSlowest(qint64 slowest) { return slowest + 1 + slowest / 8; }

} // namespace

void SerialLineDoubt::readAnswer(Reading &reading, const std::vector<uint8_t> &bytes, bool own, qint64 at, qint64 whole) const
{
    const auto differs = [&bytes](const std::optional<std::vector<uint8_t>> &other) {
        return other && *other != bytes && !IsRtuReadRequest(bytes);
    };
    if (!own) {
        if (copiesRecent(at)) reading.absorbed = bytes;
        return;
    }
    if (differs(reading.own) || (!reading.own && differs(reading.absorbed) && reading.absorbed->front() == bytes.front()))
        reading.inDoubt = true;
    if (!reading.own) reading.own = bytes;
    // Copies come after each answer is whole.
    if (copiesRecent(at)) {
        reading.holdEnd = std::max(reading.holdEnd, whole + copyHold(at));
        reading.heldForCopy = true;
    }
    // Sooner than the drive answers, it may be an earlier frame's answer
    // come ahead of the try's own: the try waits for its own.
    if (m_quick && m_quick->at == at) reading.holdEnd = std::max(reading.holdEnd, m_quick->holdUntil);
}

void SerialLineDoubt::readNobody(Reading &reading, const std::vector<uint8_t> &bytes) const
{
    reading.nobody = true;
    if (reading.own && *reading.own != bytes && !IsRtuReadRequest(bytes)) reading.inDoubt = true;
    // A frame sent back where no echo is declared: the try reads it for its reply.
    if (!reading.own && !reading.sentBack && IsRtuReadRequest(bytes)) reading.sentBack = bytes;
}

void SerialLineDoubt::copyMissed()
{
    // Copies stopped: should they come again, the user is told again.
    if (++m_copiesMissed == kAnswersWithoutCopies) m_extraNoticed = false;
}

void SerialLineDoubt::answer(qint64 at, const std::vector<uint8_t> &bytes, std::optional<uint16_t> reg)
{
    m_answers.push_back({at, bytes, reg});
    while (m_answers.size() > 1 && at - m_answers.front().at > m_times->wholeRequest) m_answers.pop_front();
}

// Sooner than the drive answers, or than at its present pace by more than its
// times vary, an answer may be a copy come ahead of the own one: the next
// request waits until that had time to come, behind the copy's last byte.
void SerialLineDoubt::ownAnswer(qint64 at, qint64 took, qint64 whole, qint64 nextFrame, bool showsPace)
{
    if (const auto usual = pace(at)) {
        // The drive's present pace: its answers of the latest second.
        const Spell &pace = m_alone.back();
        if (took < usual->first || took < pace.quickest - std::max<qint64>(1, pace.slowest - pace.quickest)) {
            m_quick = Quick{at, took, std::max(at - took + std::max(usual->second, pace.slowest), whole) + nextFrame, showsPace};
            return;
        }
    }
    if (showsPace) remember(at, took);
}

void SerialLineDoubt::nobody(qint64 at, const std::vector<uint8_t> &bytes)
{
    const qint64 wholeRequest = m_times->wholeRequest;
    if (!m_extraNoticed) m_extraNoticeDue = true;
    // The quick answer before it was one too many, not the drive's pace.
    m_quick.reset();
    if (IsRtuReadRequest(bytes)) return;
    // After the latest answer it is a copy of, or else the latest answer,
    // from the first byte of each.
    const auto took = tookLately(bytes);
    qint64 after = took.value_or(at);
    if (!took && !m_answers.empty() && at - m_answers.back().at <= wholeRequest) after = m_answers.back().at;
    m_copiesMissed = 0;
    m_copies.push_back({at, std::clamp<qint64>(at - after, 0, wholeRequest)});
    while (at - m_copies.front().at > kLearnedForMs) m_copies.pop_front();
}

// Now and then, where the drive's times vary widely, the line is watched for
// an answer in flight behind the last.
qint64 SerialLineDoubt::holdUntil(qint64 now) const
{
    qint64 until = kNoHold;
    if (m_quick) until = std::max(until, m_quick->holdUntil);
    if (copiesRecent(now) && !m_answers.empty()) until = std::max(until, m_answers.back().at + copyHold(now));
    const auto usual = pace(now);
    if (!m_answers.empty() && usual && usual->second >= 2 * usual->first) {
        // It is the answer to the last request's frame, as late as the drive answers.
        const qint64 wait = BeyondSlowest(usual->second);
        if (now - m_lastQuiet >= std::max(kCheckEveryMs, kCheckShare * wait)) until = std::max(until, m_answers.back().at + wait);
    }
    return until;
}

void SerialLineDoubt::holdPassed(qint64 now)
{
    // Nothing came: the quick answer was the drive's own.
    if (m_quick && m_quick->showsPace) remember(m_quick->at, m_quick->took);
    m_quick.reset();
    const auto usual = pace(now);
    if (m_answers.empty() || !usual || now >= m_answers.back().at + BeyondSlowest(usual->second)) m_lastQuiet = now;
}

// About twice as long as copies came after their answers, and as long as the
// drive takes: an own answer behind a copy the request took comes within that.
qint64 SerialLineDoubt::copyHold(qint64 at) const
{
    qint64 longest = 0;
    for (const Copy &copy : m_copies) longest = std::max(longest, copy.delay);
    const auto usual = pace(at);
    const qint64 drive = usual ? BeyondSlowest(usual->second) : 0;
    return std::min(std::max(2 * longest, drive) + m_times->replyFrame, kCopyHoldResponseDelays * m_times->responseDelay);
}

bool SerialLineDoubt::copyOf(const std::vector<uint8_t> &bytes, uint16_t reg, qint64 at, qint64 within) const
{
    if (!copiesRecent(at)) return false;
    const qint64 delay = m_copies.back().delay;
    return std::any_of(m_answers.begin(), m_answers.end(), [&](const Answer &answer) {
        return answer.reg && *answer.reg != reg && answer.bytes == bytes && std::abs(at - answer.at - delay) <= within;
    });
}

bool SerialLineDoubt::copiesRecent(qint64 at) const
{
    return !m_copies.empty() && at - m_copies.back().at <= kLearnedForMs && m_copiesMissed < kAnswersWithoutCopies;
}

bool SerialLineDoubt::takeExtraNotice()
{
    m_extraNoticed = m_extraNoticed || m_extraNoticeDue;
    return std::exchange(m_extraNoticeDue, false);
}

void SerialLineDoubt::portClosed()
{
    m_quick.reset();
    m_extraNoticed = m_extraNoticeDue = false;
}

void SerialLineDoubt::remember(qint64 at, qint64 took)
{
    if (m_alone.empty() || at - m_alone.back().from >= kLearnedSpellMs) {
        m_alone.push_back({at, took, took});
    } else {
        m_alone.back().quickest = std::min(m_alone.back().quickest, took);
        m_alone.back().slowest = std::max(m_alone.back().slowest, took);
    }
    while (at - m_alone.front().from > kPaceForMs) m_alone.pop_front();
}

std::optional<std::pair<qint64, qint64>> SerialLineDoubt::pace(qint64 now) const
{
    std::optional<std::pair<qint64, qint64>> times;
    for (const Spell &spell : m_alone) {
        if (now - spell.from > kPaceForMs) continue;
        if (!times) times = std::pair{spell.quickest, spell.slowest};
        times->first = std::min(times->first, spell.quickest);
        times->second = std::max(times->second, spell.slowest);
    }
    return times;
}

} // namespace pemtra
