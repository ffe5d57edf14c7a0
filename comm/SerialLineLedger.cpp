#include "comm/SerialLineLedger.h"

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"
#include "platform/TimedWait.h"

#include <algorithm>
#include <limits>

namespace pemtra {

namespace {

// A line that keeps bringing bytes is given up on after this many of its spans.
constexpr qint64 kMaxSettleWindows = 5;
// What the drive showed of its answer times counts this long, kept by the
// second: the quickest and slowest answer of each.
constexpr qint64 kLearnedForMs = 30000;
constexpr qint64 kLearnedSpellMs = 1000;
// The drive's present pace: its latest answers.
constexpr size_t kPaceAnswers = 8;
// Frames written off are taken to answer no more once this many whole
// requests' time has passed since they went out.
constexpr qint64 kGhostWholeRequests = 5;
// Requests that go out back to back, each right at the answer before, make
// sure now and then that nothing is in flight behind the last answer: at
// most once in this many times the wait that takes.
constexpr qint64 kCheckEvery = 30;

// Slack on a wait for an answer of a drive that answered late: its timers
// and the line's own delays are no more exact than the drive's.
qint64 Slack(const LineTimes &times) { return times.replyFrame + times.responseDelay / 4; }

// Beyond the longest answer time the drive has shown.
qint64 BeyondSlowest(qint64 slowest) { return slowest + 1 + slowest / 8; }

} // namespace

qint64 SteadyLineClock::nowMs() const { return platform::SteadyMs(); }

void SerialLineLedger::beginRequest()
{
    ++m_request;
    m_requestFrames = 0;
}

bool SerialLineLedger::settle(LinePort &port, const LineTimes &times)
{
    m_times = times;
    takeWhatCame(port);
    dropOldGhosts(times, m_clock.nowMs());
    m_watchStart = m_clock.nowMs();
    while (port.isOpen()) {
        const qint64 now = m_clock.nowMs();
        if (!mustWait(now)) {
            // Everything owed came: nothing of this doubt is left.
            if (m_owed.empty()) m_doubt.reset();
            noteQuiet(now);
            return true;
        }
        const qint64 left = millisecondsLeft(times, now);
        if (left <= 0) {
            writeOff();
            noteQuiet(now);
            return true;
        }
        if (!port.waitForBytes(1, left)) return false;
        takeWhatCame(port);
    }
    return false;
}

TryReply SerialLineLedger::collectReply(LinePort &port, int expectedLength, uint8_t function, qint64 responseDelay,
                                        int capacity)
{
    const qint64 start = m_clock.nowMs();
    const int offset = RtuReplyOffset(expectedLength);
    const int exceptionLength = offset + RtuExceptionReplyLength;
    TryReply reply;
    qint64 came = start;
    const auto take = [&](int count) {
        const std::vector<uint8_t> bytes = port.read(count, came);
        reply.bytes.insert(reply.bytes.end(), bytes.begin(), bytes.end());
    };
    // A whole exception reply need not wait out the time of the longer normal one.
    const auto exceptionComplete = [&] {
        const auto frame = std::span<const uint8_t>(reply.bytes).subspan(static_cast<size_t>(offset));
        return (frame[1] & ExceptionFlag) != 0 && IsWholeRtuReply(frame, m_station, function);
    };

    port.waitForBytes(exceptionLength, responseDelay);
    const int waiting = port.bytesWaiting();
    if (waiting >= expectedLength) {
        take(expectedLength);
    } else if (waiting < exceptionLength) {
        if (waiting > 0) take(std::min(waiting, capacity));
    } else {
        take(exceptionLength);
        if (!exceptionComplete()) {
            const int rest = expectedLength - exceptionLength;
            port.waitForBytes(rest, std::max<qint64>(0, responseDelay - (m_clock.nowMs() - start)));
            const int more = std::min(port.bytesWaiting(), rest);
            if (more > 0) take(more);
        }
    }

    // Behind an echo two frames came; the reply proper is the last.
    const auto got = std::span<const uint8_t>(reply.bytes);
    const size_t echo = std::min(static_cast<size_t>(offset), got.size());
    if (echo > 0) received(got.first(echo), came);
    reply.whose = collected(got.subspan(echo), came, function);
    if (reply.whose == Whose::Other) reply.bytes.clear();
    takeWhatCame(port);
    return reply;
}

void SerialLineLedger::sent(uint8_t station, bool answered, bool echoed)
{
    const qint64 now = m_clock.nowMs();
    m_lastActivity = std::max(m_lastActivity, now);
    m_lastSent = now;
    m_station = station;
    ++m_requestFrames;
    ++m_framesSinceWriteOff;
    // Sent before its doubt was settled (a resend of the same request): the
    // quick answer shows nothing either way.
    m_quick.reset();
    if (echoed) ++m_echoesOwed;
    if (answered) m_owed.push_back({now, m_request});
}

void SerialLineLedger::received(std::span<const uint8_t> bytes, qint64 at)
{
    if (bytes.empty()) return;
    m_lastActivity = std::max(m_lastActivity, at);
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    size_t done = 0;
    while (done < m_pending.size()) {
        const auto rest = std::span<const uint8_t>(m_pending).subspan(done);
        const int length = RtuFrameLength(rest, m_station);
        if (length == 0) break;
        if (length < 0) {
            ++done;  // line noise, or the rest of a damaged frame
            continue;
        }
        done += static_cast<size_t>(length);
        frameCame(rest.first(static_cast<size_t>(length)), KindOf(rest, length), at);
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(done));
}

Whose SerialLineLedger::collected(std::span<const uint8_t> reply, qint64 at, uint8_t function)
{
    if (!IsWholeRtuReply(reply, m_station, function)) {
        received(reply, at);
        return Whose::NoFrame;
    }
    m_lastActivity = std::max(m_lastActivity, at);
    m_pending.clear();
    return answerCame(reply, at);
}

bool SerialLineLedger::takeExtraNotice()
{
    if (!m_noticeDue) return false;
    m_noticeDue = false;
    m_noticed = true;
    return true;
}

void SerialLineLedger::forget()
{
    m_owed.clear();
    m_ghosts.clear();
    m_echoesOwed = 0;
    m_pending.clear();
    m_lastSent.reset();
    m_lastAnswer.reset();
    m_doubt.reset();
    m_extraSeen = false;
    m_quick.reset();
    m_alone.clear();
    m_pace.clear();
    m_longestCopyDelay = 0;
    m_copiesCame = false;
    m_answers.clear();
    m_noticed = false;
    m_noticeDue = false;
}

SerialLineLedger::Frame SerialLineLedger::KindOf(std::span<const uint8_t> frame, int length)
{
    if (frame[1] == ReadFunction) return length == EchoLength ? Frame::Echo : Frame::Answer;
    return frame[1] == WriteFunction ? Frame::EchoOrAnswer : Frame::Answer;
}

// A further try of the running request may go out while only its own frames
// are owed: their answers are the same register's. Anything else must settle.
bool SerialLineLedger::mustWait(qint64 now) const
{
    if (m_requestFrames > 0) return othersOwed() || m_extraSeen;
    return owing() || m_extraSeen || m_quick.has_value() || holdUntil(m_times, now) > now;
}

// No request goes out before then: an answer sooner than the drive answers
// waits for its own; while copies come, the copy of the last answer is
// waited out; and where the drive's answer times vary so widely that a
// request taking the answer of the one before would look like any other,
// now and then the line is watched for an answer in flight behind the last.
qint64 SerialLineLedger::holdUntil(const LineTimes &times, qint64 now) const
{
    qint64 until = std::numeric_limits<qint64>::min();
    const auto usual = usualTimes(now);
    if (m_quick) until = std::max(until, m_quick->time.at + m_quick->slowest + times.replyFrame);
    if (!m_lastAnswer) return until;
    // Twice the longest a copy came after its answer, as copies vary too;
    // another device on the address answers within a response delay.
    if (copiesLikely())
        until = std::max(until, *m_lastAnswer + std::max(2 * m_longestCopyDelay, times.responseDelay) + times.replyFrame);
    if (usual && usual->second >= 2 * usual->first &&
        now - m_lastQuiet >= kCheckEvery * BeyondSlowest(usual->second))
        until = std::max(until, *m_lastAnswer + BeyondSlowest(usual->second));
    return until;
}

// The line was seen quiet for as long as the drive takes for an answer since
// its last one: nothing was in flight behind it.
void SerialLineLedger::noteQuiet(qint64 now)
{
    const auto usual = usualTimes(now);
    if (!m_lastAnswer || !usual || now >= *m_lastAnswer + BeyondSlowest(usual->second)) m_lastQuiet = now;
}

bool SerialLineLedger::othersOwed() const
{
    return std::any_of(m_owed.begin(), m_owed.end(), [this](const Owed &owed) { return owed.request != m_request; });
}

// While frames are owed: quiet for as long as the drive could still answer
// them. Late answers came since the line was last settled: as late again
// after the last thing that happened on the line, so a drive working through
// its frames one at a time is drained whole. Nothing tells about them: a
// response delay longer than the drive has been answering, which also
// catches a drive that just turned a whole request's tries late; a drive not
// heard of late, a whole request's tries. After a frame nobody was owed:
// quiet for a response delay, but a line that keeps chattering is given up on.
// An answer sooner than the drive answers waits for its own, and while
// copies come every request waits out the copy of the answer before it.
qint64 SerialLineLedger::millisecondsLeft(const LineTimes &times, qint64 now) const
{
    const bool resend = m_requestFrames > 0;
    qint64 span = times.responseDelay + times.replyFrame;
    qint64 deadline = now;
    if (resend ? othersOwed() : owing()) {
        if (m_doubt)
            span = *m_doubt + Slack(times);
        else
            span = heard(now) ? 2 * times.responseDelay + times.replyFrame : times.wholeRequest;
        deadline = m_lastActivity + span;
    }
    // The copy a request waited out, come as expected, leaves nothing to wait
    // for; a first one, copies of the answers before it may follow.
    if (m_extraSeen) {
        const qint64 quiet = m_copyAsExpected ? times.replyFrame : m_copiesCame ? times.wholeRequest : span;
        deadline = std::max(deadline, m_lastActivity + quiet);
    }
    deadline = std::min(deadline, std::max(m_lastCounted, m_watchStart) + kMaxSettleWindows * span);
    if (resend) return deadline - now;
    return std::max(deadline, holdUntil(times, now)) - now;
}

// Once a frame nobody was owed came, copies may come again at any time on
// this link, however long the drive kept from them: a spell of copies after a
// quiet minute must slip none into a read once the user was told.
bool SerialLineLedger::copiesLikely() const { return m_copiesCame; }

bool SerialLineLedger::heard(qint64 now) const { return m_lastAnswer && now - *m_lastAnswer <= kLearnedForMs; }

void SerialLineLedger::takeWhatCame(LinePort &port)
{
    for (;;) {
        qint64 at = 0;
        const std::vector<uint8_t> bytes = port.readArrival(at);
        if (bytes.empty()) return;
        received(bytes, at);
    }
}

// An echo comes before its frame's answer, so a frame that may be either
// pays an echo first: the answers owed then stay the older ones.
Whose SerialLineLedger::frameCame(std::span<const uint8_t> frame, Frame kind, qint64 at)
{
    if (kind != Frame::Answer && m_echoesOwed > 0) {
        --m_echoesOwed;
        return Whose::NoFrame;
    }
    // A read request sent back where no echo is owed is no answer: the
    // converter echoes what the settings say it does not.
    if (kind == Frame::Echo) {
        extraCame(frame, kind, at);
        return Whose::Other;
    }
    return answerCame(frame, at);
}

Whose SerialLineLedger::answerCame(std::span<const uint8_t> frame, qint64 at)
{
    if (m_owed.empty()) {
        if (!m_ghosts.empty()) return ghostAnswered(frame, at);
        extraCame(frame, Frame::Answer, at);
        return Whose::Other;
    }
    const Owed front = m_owed.front();
    const bool own = front.request == m_request;
    if (own && !m_ghosts.empty()) {
        // The drive answers in turn: an answer to the first frame after the
        // write-off shows the frames written off were dropped. It is taken
        // for that frame's only where it came as soon as the drive answers:
        // an answer written off that came after all may land in that wait.
        // Of a drive never heard nothing is known; the line waited a whole
        // request's tries for it.
        const auto usual = usualTimes(at);
        const qint64 soon = usual ? BeyondSlowest(usual->second) + m_times.replyFrame
                                  : heard(at) ? -1 : m_times.responseDelay;
        if (m_framesSinceWriteOff > 1 || at - front.sent > soon) return ghostAnswered(frame, at);
        m_ghosts.clear();
    }
    m_owed.pop_front();
    m_lastCounted = at;
    answered(frame, at);
    const qint64 took = std::max<qint64>(at - front.sent, 0);
    // Frames went out behind it: it may be the answer of one given up on,
    // and theirs may follow as late.
    if (!own || !m_owed.empty()) {
        doubt(took);
    } else {
        ownAloneCame({at, took});
    }
    return own ? Whose::Own : Whose::Other;
}

// A frame written off answers after all: the rest written off with it may
// follow, before anything sent since.
Whose SerialLineLedger::ghostAnswered(std::span<const uint8_t> frame, qint64 at)
{
    const Owed ghost = m_ghosts.front();
    m_ghosts.pop_front();
    m_owed.insert(m_owed.begin(), m_ghosts.begin(), m_ghosts.end());
    m_ghosts.clear();
    m_lastCounted = at;
    answered(frame, at);
    doubt(std::max<qint64>(at - ghost.sent, 0));
    return Whose::Other;
}

void SerialLineLedger::answered(std::span<const uint8_t> frame, qint64 at)
{
    m_lastAnswer = at;
    m_extraSinceAnswer = false;
    AnswerFrame answer{at, {}, static_cast<uint8_t>(std::min(frame.size(), AnswerFrame::Size))};
    std::copy_n(frame.begin(), answer.length, answer.bytes.begin());
    m_answers.push_back(answer);
    while (m_answers.size() > 1 && at - m_answers.front().at > m_times.wholeRequest) m_answers.pop_front();
}

// How long after its answer a frame nobody was owed came, where it is a
// copy of a recent one: after the latest answer it is a copy of.
std::optional<qint64> SerialLineLedger::copyDelayOf(std::span<const uint8_t> frame, qint64 at) const
{
    for (auto answer = m_answers.rbegin(); answer != m_answers.rend(); ++answer)
        if (std::equal(frame.begin(), frame.end(), answer->bytes.begin(), answer->bytes.begin() + answer->length))
            return at - answer->at;
    return std::nullopt;
}

void SerialLineLedger::extraCame(std::span<const uint8_t> frame, Frame kind, qint64 at)
{
    m_extraSeen = true;
    if (!m_noticed) m_noticeDue = true;
    // An answer taken before this one may have been the one too many; this
    // is then that request's own answer, come after the one it took.
    const bool ownAfterQuick = m_quick.has_value();
    m_quick.reset();
    m_copyAsExpected = false;
    if (kind == Frame::Echo || !m_lastAnswer) return;
    const bool first = !m_extraSinceAnswer;
    m_extraSinceAnswer = true;
    m_copyAsExpected = first && copiesLikely();
    // A copy of a recent answer shows its delay; any other frame, the first
    // after an answer only.
    std::optional<qint64> delay = ownAfterQuick ? std::nullopt : copyDelayOf(frame, at);
    if (!delay && first) delay = at - *m_lastAnswer;
    m_copiesCame = true;
    // A copy that comes longer after its answer than a whole request's tries
    // is none a request could wait out.
    if (delay) m_longestCopyDelay = std::max(m_longestCopyDelay, std::min(*delay, m_times.wholeRequest));
}

// Sooner than the drive has answered for half a minute, or than it answers
// at its present pace by more than its answer times vary: the frame may be a
// copy come ahead of the own answer, which would be one too many. The next
// request waits until the own had time to come. A drive whose timing varies
// a little costs no waits, and one that just turned slower is judged by its
// new pace.
void SerialLineLedger::ownAloneCame(AnswerTime time)
{
    const auto usual = usualTimes(time.at);
    if (usual && !m_pace.empty()) {
        const auto [quickest, slowest] = std::minmax_element(m_pace.begin(), m_pace.end());
        if (time.took < usual->first || time.took < *quickest - std::max<qint64>(1, *slowest - *quickest)) {
            m_quick = QuickAnswer{time, std::max(usual->second, *slowest)};
            return;
        }
    }
    remember(time);
}

void SerialLineLedger::doubt(qint64 lateness) { m_doubt = std::max(m_doubt.value_or(0), lateness); }

void SerialLineLedger::remember(AnswerTime time)
{
    m_pace.push_back(time.took);
    if (m_pace.size() > kPaceAnswers) m_pace.pop_front();
    if (m_alone.empty() || time.at - m_alone.back().from >= kLearnedSpellMs) {
        m_alone.push_back({time.at, time.took, time.took});
    } else {
        m_alone.back().quickest = std::min(m_alone.back().quickest, time.took);
        m_alone.back().slowest = std::max(m_alone.back().slowest, time.took);
    }
    while (time.at - m_alone.front().from > kLearnedForMs) m_alone.pop_front();
}

// The quickest and the slowest of the drive's recent answers that came alone.
std::optional<std::pair<qint64, qint64>> SerialLineLedger::usualTimes(qint64 now) const
{
    std::optional<std::pair<qint64, qint64>> times;
    for (const LearnedSpell &spell : m_alone) {
        if (now - spell.from > kLearnedForMs) continue;
        if (!times) times = std::pair{spell.quickest, spell.slowest};
        times->first = std::min(times->first, spell.quickest);
        times->second = std::max(times->second, spell.slowest);
    }
    return times;
}

// What is still owed never came, so far as the line can wait. Where nothing
// told about it, it is kept, should it come after all; what did not come in
// the time late answers showed the drive may take is given up. An answer
// sooner than the drive used to answer was its own.
void SerialLineLedger::writeOff()
{
    if (!m_doubt) m_ghosts.insert(m_ghosts.end(), m_owed.begin(), m_owed.end());
    m_owed.clear();
    m_echoesOwed = 0;
    m_pending.clear();
    m_framesSinceWriteOff = 0;
    m_doubt.reset();
    m_extraSeen = false;
    m_copyAsExpected = false;
    if (m_quick) remember(m_quick->time);
    m_quick.reset();
}

void SerialLineLedger::dropOldGhosts(const LineTimes &times, qint64 now)
{
    const qint64 oldest = now - kGhostWholeRequests * times.wholeRequest;
    while (!m_ghosts.empty() && m_ghosts.front().sent < oldest) m_ghosts.pop_front();
}

} // namespace pemtra
