#include "comm/SerialLineLedger.h"

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"

#include <algorithm>

namespace pemtra {

namespace {

constexpr qint64 kMaxSettleWindows = 5;
constexpr qint64 kFreshLookMs = 20;

// A reply of the station's with the function asked, as long as its kind is:
// one whole frame, whether or not its checks passed.
bool IsWholeReplyFrame(std::span<const uint8_t> reply, uint8_t station, uint8_t function)
{
    if (reply.size() < 2 || reply[0] != station || (reply[1] & ~ExceptionFlag & 0xFF) != function) return false;
    const int replyLength = function == WriteFunction ? RtuWriteReplyLength : RtuReadReplyLength;
    const int whole = (reply[1] & ExceptionFlag) != 0 ? RtuExceptionReplyLength : replyLength;
    return reply.size() >= static_cast<size_t>(whole);
}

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
        if (!owing())
            extraAnswer(now);
        else
            countOff(arrived, KindOf(rest, length));
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
}

void SerialLineLedger::collected(std::span<const uint8_t> reply, uint8_t function)
{
    if (!IsWholeReplyFrame(reply, m_station, function)) {
        received(reply, true);
        return;
    }
    const qint64 now = m_clock.nowMs();
    m_lastLook = now;
    m_lastActivity = now;
    m_pending.clear();
    if (owing()) countOff(now, Frame::Answer);
}

qint64 SerialLineLedger::millisecondsLeft(const LineTimes &times) const
{
    const qint64 now = m_clock.nowMs();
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
}

void SerialLineLedger::forget()
{
    writeOff();
    m_heard = false;
    m_lateness = 0;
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
qint64 SerialLineLedger::quietSpan(const LineTimes &times) const
{
    if (!m_heard) return times.wholeRequest;
    return times.responseDelay + times.replyFrame + 2 * std::max<qint64>(m_lateness - times.responseDelay, 0);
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
    if (kind != Frame::Echo) {
        m_lateness = std::max(m_lateness, arrived - m_answersOwed.front());
        m_heard = true;
    }
    m_answersOwed.pop_front();
}

void SerialLineLedger::extraAnswer(qint64 now)
{
    m_extraSeen = true;
    if (!m_noticed) m_noticeDue = true;
    // It answered a frame sent before the last one at the latest.
    m_lateness = std::max(m_lateness, now - m_lastSent);
}

} // namespace pemtra
