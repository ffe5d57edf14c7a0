#include "comm/SerialLineLedger.h"

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"

#include <algorithm>

namespace pemtra {

namespace {

constexpr qint64 kMaxSettleWindows = 5;
constexpr qint64 kFreshLookMs = 20;
// What the drive showed of its answer times counts for this many answers:
// one slow answer long ago does not hold the line for the rest of a session.
constexpr size_t kRecentAnswers = 8;

} // namespace

bool SerialLineLedger::takeExtraNotice()
{
    if (!m_noticeDue) return false;
    m_noticeDue = false;
    m_noticed = true;
    return true;
}

void SerialLineLedger::sent(uint8_t station, bool answered, bool echoed)
{
    const qint64 now = m_clock.nowMs();
    m_lastActivity = now;
    m_lastSent = now;
    m_station = station;
    // Sent before its doubt was settled (a resend of the same request): the
    // quick answer shows nothing either way.
    m_quick.reset();
    if (echoed) ++m_echoesOwed;
    if (answered) m_answersOwed.push_back(now);
}

void SerialLineLedger::received(std::span<const uint8_t> bytes, bool waited)
{
    const qint64 now = m_clock.nowMs();
    const qint64 lookBefore = m_lastLook;
    const bool watched = waited || now - lookBefore <= kFreshLookMs;
    m_lastLook = now;
    if (bytes.empty()) return;
    m_lastActivity = now;
    const qint64 arrived = watched ? now : lookBefore;
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    size_t at = 0;
    while (at < m_pending.size()) {
        const auto rest = std::span<const uint8_t>(m_pending).subspan(at);
        const int length = RtuFrameLength(rest, m_station);
        if (length == 0) break;
        if (length < 0) {
            ++at;  // line noise, or the rest of a damaged frame
            continue;
        }
        at += static_cast<size_t>(length);
        const Frame kind = KindOf(rest, length);
        // A read request sent back where no echo is owed is no answer: the
        // converter echoes what the settings say it does not.
        if (!owing() || (kind == Frame::Echo && m_echoesOwed == 0))
            extraAnswer(arrived, kind);
        else
            countOff(arrived, kind);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

void SerialLineLedger::collected(std::span<const uint8_t> reply, uint8_t function)
{
    if (!IsWholeRtuReply(reply, m_station, function)) {
        received(reply, true);
        return;
    }
    const qint64 now = m_clock.nowMs();
    m_lastLook = now;
    m_lastActivity = now;
    m_pending.clear();
    if (owing())
        countOff(now, Frame::Answer);
    else
        extraAnswer(now, Frame::Answer);
}

qint64 SerialLineLedger::millisecondsLeft(const LineTimes &times) const
{
    const qint64 now = m_clock.nowMs();
    if (!owing() && !m_extraSeen) {
        if (!m_quick) return 0;
        // Requests go on back to back only while the drive answers within the
        // response delay.
        return m_quick->start + std::min(m_quick->slowest, times.responseDelay) + times.replyFrame - now;
    }
    const qint64 span = quietSpan(times);
    const qint64 quietEnd = m_lastActivity + span;
    const qint64 chatterEnd = std::max(m_lastAnswer, m_watchStart) + kMaxSettleWindows * span;
    return std::min(quietEnd, chatterEnd) - now;
}

void SerialLineLedger::writeOff()
{
    m_answersOwed.clear();
    m_echoesOwed = 0;
    m_pending.clear();
    m_extraSeen = false;
    if (m_quick) remember(m_quick->time);
    m_quick.reset();
}

void SerialLineLedger::forget()
{
    m_answersOwed.clear();
    m_echoesOwed = 0;
    m_pending.clear();
    m_extraSeen = false;
    m_quick.reset();
    m_lastSent.reset();
    m_heard = false;
    m_recent.clear();
    m_noticed = false;
    m_noticeDue = false;
}

SerialLineLedger::Frame SerialLineLedger::KindOf(std::span<const uint8_t> frame, int length)
{
    if (frame[1] == ReadFunction) return length == EchoLength ? Frame::Echo : Frame::Answer;
    return frame[1] == WriteFunction ? Frame::EchoOrAnswer : Frame::Answer;
}

// A drive that has not answered yet may take as long as a whole request's
// tries; one that has, the response delay and a reply frame's time on the
// line, and one seen answering later than the response delay twice that
// lateness on top: a drive that works through the resends one at a time
// answers each later than the one before, so the next may come later still.
// Never longer than for a drive not heard at all, unless answers owed came
// after a whole request's tries: those of a drive that works through its
// frames one at a time come that far apart, so the line is then quiet for as
// long as the latest took and a response delay more. (What an answer nobody
// was owed took is only known to be at least the time since the last frame,
// which grows as long as the line chatters.)
qint64 SerialLineLedger::quietSpan(const LineTimes &times) const
{
    if (!m_heard) return times.wholeRequest;
    const qint64 late = std::max<qint64>(lateness(false) - times.responseDelay, 0);
    const qint64 span = times.responseDelay + times.replyFrame + 2 * late;
    const qint64 queued = lateness(true) + times.responseDelay + times.replyFrame;
    return std::min(span, std::max(times.wholeRequest, queued));
}

// An echo comes before its frame's answer, so a frame that may be either
// pays an echo first: the answers owed then stay the older ones, and the
// drive is never taken for quicker than it was.
void SerialLineLedger::countOff(qint64 arrived, Frame kind)
{
    m_lastAnswer = m_clock.nowMs();
    if (kind != Frame::Answer && m_echoesOwed > 0) {
        --m_echoesOwed;
        return;
    }
    if (m_answersOwed.empty()) {
        --m_echoesOwed;
        return;
    }
    // Answers come in turn: this one belongs to the oldest frame whose
    // answer is owed or to a later one.
    const bool alone = m_answersOwed.size() == 1;
    const qint64 start = std::max(m_answersOwed.front(), m_lastArrived);
    m_answersOwed.pop_front();
    const AnswerTime time{arrived - start, true, alone};
    m_lastArrived = arrived;
    m_heard = true;
    // Sooner than the drive answered of late: the frame nobody was owed may
    // be this one, come before the frame's own (a copy of an earlier answer
    // in the wait of a later request, while the requests go on back to back).
    // The line is settled once the own had time to come, as late as the
    // drive answered of late, but no later than the response delay.
    const std::optional<AloneTimes> usual = answersAlone();
    if (alone && usual && time.took < usual->quickest) {
        m_quick = QuickAnswer{time, start, usual->slowest};
        return;
    }
    remember(time);
}

void SerialLineLedger::extraAnswer(qint64 arrived, Frame kind)
{
    m_extraSeen = true;
    if (!m_noticed) m_noticeDue = true;
    // An answer taken before this one may have been the one too many.
    m_quick.reset();
    // It answered a frame sent before the last one at the latest.
    if (kind != Frame::Echo && m_lastSent) remember({std::max<qint64>(arrived - *m_lastSent, 0), false, false});
}

void SerialLineLedger::remember(AnswerTime time)
{
    m_recent.push_back(time);
    if (m_recent.size() > kRecentAnswers) m_recent.pop_front();
}

qint64 SerialLineLedger::lateness(bool owedOnly) const
{
    qint64 longest = 0;
    for (const AnswerTime &time : m_recent)
        if (time.owed || !owedOnly) longest = std::max(longest, time.took);
    return longest;
}

std::optional<SerialLineLedger::AloneTimes> SerialLineLedger::answersAlone() const
{
    std::optional<AloneTimes> times;
    for (const AnswerTime &time : m_recent) {
        if (!time.alone) continue;
        if (!times) times = AloneTimes{time.took, time.took};
        times->quickest = std::min(times->quickest, time.took);
        times->slowest = std::max(times->slowest, time.took);
    }
    return times;
}

} // namespace pemtra
