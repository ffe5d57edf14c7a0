#include "comm/SerialLineLedger.h"

#include "comm/ModbusFrames.h"
#include "platform/TimedWait.h"

#include <algorithm>
#include <limits>

namespace pemtra {

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();
constexpr qint64 kLongAgo = std::numeric_limits<qint64>::min() / 2;
// What the drive showed of its answer times, and the frames nobody asked
// for, count this long.
constexpr qint64 kLearnedForMs = 30000;
// Kept by the second: the quickest and slowest answer of each.
constexpr qint64 kLearnedSpellMs = 1000;
// The drive's present pace: its latest answers that came alone.
constexpr size_t kPaceAnswers = 8;
// Where the drive's answer times vary so widely that an answer taken by the
// wrong request would look like any other, the line is watched for an answer
// in flight behind the last at most once in this long, and at most a
// quarter of the time: often enough that a copy which set the answers off by
// one shows within about a quarter second.
constexpr qint64 kCheckEveryMs = 200;
constexpr qint64 kCheckShare = 4;
// A frame nobody asked for is waited out for at most this many response delays.
constexpr qint64 kCopyHoldResponseDelays = 3;

// Beyond the longest answer time the drive has shown.
qint64 BeyondSlowest(qint64 slowest) { return slowest + 1 + slowest / 8; }

// A read request, sent back by a converter the settings say does not: no
// copy of an answer, it shows nothing of how late copies come.
bool IsSentBackRead(const std::vector<uint8_t> &frame) { return frame.size() == EchoLength && frame[1] == ReadFunction; }

} // namespace

qint64 SteadyLineClock::nowMs() const { return platform::SteadyMs(); }

void SerialLineLedger::beginRequest(const LineTimes &times)
{
    m_times = times;
    ++m_request;
    m_requestFrames = 0;
    m_requestDeadline = m_clock.nowMs() + times.wholeRequest + silentBound();
}

void SerialLineLedger::renewDeadline()
{
    m_requestDeadline = m_clock.nowMs() + m_times.wholeRequest + silentBound();
}

SerialLineLedger::Settled SerialLineLedger::settle(LinePort &port, const FrameAsk &ask)
{
    const bool first = m_requestFrames == 0;
    m_account.expect(ask.station);
    for (;;) {
        readLine(port);
        if (!port.isOpen()) return Settled::Closed;
        const qint64 now = m_clock.nowMs();
        quietLine(now);
        expireBefore(now + 1);

        // Another register's answer that may still come.
        qint64 wake = kNever;
        for (const OwedFrame &owed : m_account.owed())
            if (owed.answerOwed && owed.request != m_request && SerialLineAccount::HoldsBack(owed.ask, ask))
                wake = std::min(wake, mayAnswerUntil(owed));
        const qint64 hold = first ? holdUntil(now) : kLongAgo;
        if (wake == kNever && now >= hold) {
            if (first) {
                // The hold passed with nothing come: the quick answer was the drive's own.
                if (m_quick) remember(m_quick->took);
                m_quick.reset();
                const auto usual = usualTimes(now);
                if (!m_lastAnswerAt || !usual || now >= *m_lastAnswerAt + BeyondSlowest(usual->second)) m_lastQuiet = now;
            }
            return Settled::Go;
        }
        if (now >= m_requestDeadline) return Settled::TooLong;
        if (wake == kNever) wake = hold;
        wake = std::min(wake, m_requestDeadline);
        if (m_account.holdsBytes()) wake = std::min(wake, m_lastByteAt + m_times.replyFrame);
        if (!port.waitForBytes(std::max<qint64>(wake - now, 0))) return Settled::Closed;
    }
}

void SerialLineLedger::sent(const FrameAsk &ask, bool answered, bool echoed)
{
    const quint64 id = m_account.sent(m_request, ask, answered, echoed);
    m_ask = ask;
    if (answered || echoed) m_sentAt[id] = m_clock.nowMs();
    m_lastSent = id;
    ++m_requestFrames;
}

TryReply SerialLineLedger::collectReply(LinePort &port, int capacity)
{
    const qint64 end = m_clock.nowMs() + m_times.responseDelay;
    TryReply reply;
    std::optional<Came> own;
    qint64 holdEnd = kLongAgo;
    bool otherAnswer = false;
    bool doubt = false;
    std::optional<std::vector<uint8_t>> sentBack;
    const auto consider = [&](const Came &came) {
        const PlacedFrame &frame = came.frame;
        switch (frame.place) {
        case PlacedFrame::Place::Answer:
            // A frame of an earlier request that asked the same is answered
            // with the same register's value.
            if (frame.frame.request != m_request && !(frame.frame.ask == m_ask)) {
                otherAnswer = true;
            } else if (!own) {
                own = came;
                if (copiesRecent(came.at)) holdEnd = came.at + copyHold(came.at);
            }
            break;
        case PlacedFrame::Place::Nobody:
            // Two different answers to one frame: which is the drive's,
            // nothing tells.
            if (own && frame.bytes != own->frame.bytes && !IsSentBackRead(frame.bytes)) doubt = true;
            // The frame sent back by a converter the settings say does not
            // echo comes where the reply is waited for: the try reads it
            // for its reply, and it is none.
            if (!own && !sentBack && IsSentBackRead(frame.bytes)) sentBack = frame.bytes;
            break;
        case PlacedFrame::Place::Noise:
            if (!own) {
                const size_t room = static_cast<size_t>(std::max(capacity, 0)) - std::min(reply.bytes.size(), static_cast<size_t>(std::max(capacity, 0)));
                reply.bytes.insert(reply.bytes.end(), frame.bytes.begin(),
                                   frame.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, frame.bytes.size())));
            }
            break;
        case PlacedFrame::Place::Echo: break;
        }
    };
    for (;;) {
        for (const Came &came : readLine(port)) consider(came);
        const qint64 now = m_clock.nowMs();
        for (const Came &came : quietLine(now)) consider(came);
        // The answer behind a request sent back is the same frame's: read
        // here with the rest of the try, it cannot pass as the next try's own
        // where that try goes out before it comes.
        if (!port.isOpen() || (sentBack && own)) break;
        // A frame still coming in at the end of the wait is given its time.
        qint64 until = own ? holdEnd : end;
        if (!own && m_account.holdsBytes()) until = std::max(until, m_lastByteAt + m_times.replyFrame);
        if (now >= until) break;
        qint64 wake = until;
        if (m_account.holdsBytes()) wake = std::min(wake, m_lastByteAt + m_times.replyFrame);
        if (!port.waitForBytes(std::max<qint64>(wake - now, 0))) break;
    }
    if (sentBack) {
        reply.bytes = *sentBack;
        reply.whose = Whose::NoFrame;
    } else if (own && !doubt) {
        reply.bytes = own->frame.bytes;
        reply.whose = Whose::Own;
        m_shownSinceTaken = 0;
    } else if (own || (otherAnswer && reply.bytes.empty())) {
        reply.bytes.clear();
        reply.whose = Whose::Other;
    }
    return reply;
}

void SerialLineLedger::takeWhatCame(LinePort &port)
{
    readLine(port);
    quietLine(m_clock.nowMs());
}

std::vector<SerialLineLedger::Came> SerialLineLedger::readLine(LinePort &port)
{
    std::vector<Came> came;
    // Answers that came while the port was closed were lost: the drive may
    // have answered until it was open again, though no longer than a frame
    // owed then could still answer.
    if (m_closed && port.isOpen()) {
        m_closed = false;
        m_unseenUntil = std::min(m_clock.nowMs(), m_closedAt + m_carriedBound);
    }
    for (;;) {
        qint64 at = 0;
        const std::vector<uint8_t> bytes = port.readArrival(at);
        if (bytes.empty()) break;
        expireBefore(at);
        m_lastByteAt = std::max(m_lastByteAt, at);
        for (PlacedFrame &frame : m_account.take(bytes)) {
            came.push_back({std::move(frame), at});
            note(came.back());
        }
    }
    forgetSentTimes();
    return came;
}

// Bytes the line has left alone for a frame's time are a whole frame, or none.
std::vector<SerialLineLedger::Came> SerialLineLedger::quietLine(qint64 now)
{
    std::vector<Came> came;
    if (!m_account.holdsBytes() || now < m_lastByteAt + m_times.replyFrame) return came;
    for (PlacedFrame &frame : m_account.lineQuiet()) {
        came.push_back({std::move(frame), m_lastByteAt});
        note(came.back());
    }
    forgetSentTimes();
    return came;
}

// Frames whose time was up before `at` can no longer answer what comes then.
void SerialLineLedger::expireBefore(qint64 at)
{
    std::vector<quint64> expired;
    for (const OwedFrame &owed : m_account.owed())
        if (owed.answerOwed && mayAnswerUntil(owed) < at) expired.push_back(owed.id);
    for (const quint64 id : expired) m_account.drop(id);
    forgetSentTimes();
}

void SerialLineLedger::note(const Came &came)
{
    switch (came.frame.place) {
    case PlacedFrame::Place::Answer: noteAnswer(came.frame, came.at); break;
    case PlacedFrame::Place::Nobody: noteNobody(came.frame, came.at); break;
    case PlacedFrame::Place::Noise:
        if (came.frame.damagedReply) noteDamaged(came.at);
        break;
    case PlacedFrame::Place::Echo: break;
    }
}

// A reply damaged or cut short: the drive is working through its frames, as
// late as this came after the oldest frame still owed; which frame it
// answered, nothing tells, and every frame stays owed.
void SerialLineLedger::noteDamaged(qint64 at)
{
    m_lastAnswerAt = std::max(m_lastAnswerAt.value_or(at), at);
    m_answeredAfter = m_lastSent;
    for (const OwedFrame &owed : m_account.owed()) {
        if (!owed.answerOwed) continue;
        if (const auto sent = m_sentAt.find(owed.id); sent != m_sentAt.end())
            m_latest = std::max(m_latest, at - sent->second);
        break;
    }
}

void SerialLineLedger::noteAnswer(const PlacedFrame &frame, qint64 at)
{
    const auto sentAt = m_sentAt.find(frame.frame.id);
    const qint64 took = sentAt == m_sentAt.end() ? 0 : std::max<qint64>(at - sentAt->second, 0);
    // Counted to the oldest frame it could answer, the lateness errs long:
    // the bound takes it so. The drive showed itself late only by as much as
    // the answer came after the latest frame it could answer.
    m_latest = std::max(m_latest, took);
    qint64 shown = took;
    if (const auto newest = m_sentAt.find(frame.newestOwed); frame.newestOwed != 0 && newest != m_sentAt.end())
        shown = std::min(shown, std::max<qint64>(at - newest->second, 0));
    m_shown = std::max(m_shown, shown);
    m_shownSinceTaken = std::max(m_shownSinceTaken, shown);
    if (m_shown > m_times.responseDelay && !m_lateNoticed) m_lateNoticeDue = true;
    m_lastAnswerAt = at;
    m_answeredAfter = m_lastSent;
    m_answers.push_back({at, frame.bytes});
    while (m_answers.size() > 1 && at - m_answers.front().at > m_times.wholeRequest) m_answers.pop_front();

    // Only an own answer that came alone shows the drive's pace. Sooner
    // than the drive answers for half a minute, or than at its present pace
    // by more than its answer times vary, it may be a copy come ahead of the
    // own answer: the next request waits until that had time to come.
    if (frame.frame.request != m_request || frame.passedOver > 0 || frame.stillOwed > 0) return;
    const Took time{at, took};
    const auto usual = usualTimes(at);
    if (usual && !m_pace.empty()) {
        const auto [quickest, slowest] = std::minmax_element(m_pace.begin(), m_pace.end());
        if (took < usual->first || took < *quickest - std::max<qint64>(1, *slowest - *quickest)) {
            m_quick = Quick{time, at - took + std::max(usual->second, *slowest) + m_times.replyFrame};
            return;
        }
    }
    remember(time);
}

void SerialLineLedger::noteNobody(const PlacedFrame &frame, qint64 at)
{
    if (!m_extraNoticed) m_extraNoticeDue = true;
    // The quick answer before it was one too many, not the drive's pace.
    m_quick.reset();
    if (IsSentBackRead(frame.bytes)) return;
    // After the latest answer it is a copy of, or else the latest answer.
    std::optional<qint64> delay;
    for (auto answer = m_answers.rbegin(); answer != m_answers.rend() && !delay; ++answer)
        if (answer->bytes == frame.bytes) delay = at - answer->at;
    if (!delay && m_lastAnswerAt && at - *m_lastAnswerAt <= m_times.wholeRequest) delay = at - *m_lastAnswerAt;
    m_copies.push_back({at, std::clamp<qint64>(delay.value_or(0), 0, m_times.wholeRequest)});
    while (at - m_copies.front().at > kLearnedForMs) m_copies.pop_front();
}

bool SerialLineLedger::takeExtraNotice()
{
    if (!m_extraNoticeDue) return false;
    m_extraNoticeDue = false;
    m_extraNoticed = true;
    return true;
}

std::optional<qint64> SerialLineLedger::takeLateNotice()
{
    if (!m_lateNoticeDue) return std::nullopt;
    m_lateNoticeDue = false;
    m_lateNoticed = true;
    return m_shown;
}

void SerialLineLedger::portClosed()
{
    if (!m_account.owed().empty()) {
        m_carriedBound = std::max(m_carriedBound, boundAfterAnswer(m_lastSent));
        m_carriedThrough = m_lastSent;
        m_closed = true;
        m_closedAt = m_clock.nowMs();
    }
    m_account.dropBytes();
    m_latest = 0;
    m_shown = 0;
    m_shownSinceTaken = 0;
    m_alone.clear();
    m_pace.clear();
    m_quick.reset();
    m_copies.clear();
    m_answers.clear();
    m_extraNoticed = false;
    m_extraNoticeDue = false;
    m_lateNoticed = false;
    m_lateNoticeDue = false;
}

void SerialLineLedger::deviceGone()
{
    m_account.dropAll();
    m_sentAt.clear();
    m_carriedBound = 0;
    m_carriedThrough = 0;
    m_closed = false;
    portClosed();
}

qint64 SerialLineLedger::boundAfterAnswer(quint64 frame) const
{
    const qint64 carried = frame <= m_carriedThrough ? m_carriedBound : 0;
    return std::max({m_times.wholeRequest, m_latest, carried});
}

qint64 SerialLineLedger::silentBound() const { return std::max(boundAfterAnswer(m_lastSent), SilentDriveMs); }

// The drive answers in turn: once it answered anything after the frame
// went out, the frame's answer comes within the bound after the latest one.
qint64 SerialLineLedger::mayAnswerUntil(const OwedFrame &frame) const
{
    const auto sentAt = m_sentAt.find(frame.id);
    const qint64 sent = sentAt == m_sentAt.end() ? kLongAgo : sentAt->second;
    const qint64 bound = boundAfterAnswer(frame.id);
    // The drive answered after the frame went out (by the order things
    // happened, not their times): it is working through its frames, which
    // take their time each, and that varies: a quarter over the longest.
    qint64 until = m_lastAnswerAt && frame.id <= m_answeredAfter ? *m_lastAnswerAt + bound + bound / 4
                                                                 : sent + std::max(bound, SilentDriveMs);
    // While the port was closed, answers came unseen: the drive may have
    // answered until it was open again.
    if (frame.id <= m_carriedThrough) until = std::max(until, m_unseenUntil + bound);
    return until + slack();
}

// The drive's timers and the line's own delays are no more exact than the drive.
qint64 SerialLineLedger::slack() const { return m_times.replyFrame + m_times.responseDelay / 4; }

// No request goes out before then: an answer sooner than the drive answers
// waits for its own; where the drive's answer times vary so widely that a
// request taking the answer of the one before would look like any other,
// now and then the line is watched for an answer in flight behind the last.
qint64 SerialLineLedger::holdUntil(qint64 now) const
{
    qint64 until = kLongAgo;
    if (m_quick) until = std::max(until, m_quick->holdUntil);
    const auto usual = usualTimes(now);
    if (m_lastAnswerAt && usual && usual->second >= 2 * usual->first) {
        // An answer in flight behind the last is the answer to the frame the
        // last request sent, which comes as late as the drive answers after it.
        const qint64 wait = BeyondSlowest(usual->second);
        if (now - m_lastQuiet >= std::max(kCheckEveryMs, kCheckShare * wait)) until = std::max(until, *m_lastAnswerAt + wait);
    }
    return until;
}

// About twice as long as frames nobody asked for came after their answers,
// and as long as the drive takes for an answer: an own answer behind a copy
// the request took comes within that too.
qint64 SerialLineLedger::copyHold(qint64 now) const
{
    qint64 longest = 0;
    for (const Copy &copy : m_copies) longest = std::max(longest, copy.delay);
    const auto usual = usualTimes(now);
    const qint64 drive = usual ? BeyondSlowest(usual->second) : 0;
    return std::min(std::max(2 * longest, drive) + m_times.replyFrame, kCopyHoldResponseDelays * m_times.responseDelay);
}

bool SerialLineLedger::copiesRecent(qint64 now) const
{
    return !m_copies.empty() && now - m_copies.back().at <= kLearnedForMs;
}

void SerialLineLedger::remember(const Took &took)
{
    m_pace.push_back(took.ms);
    if (m_pace.size() > kPaceAnswers) m_pace.pop_front();
    if (m_alone.empty() || took.at - m_alone.back().from >= kLearnedSpellMs) {
        m_alone.push_back({took.at, took.ms, took.ms});
    } else {
        m_alone.back().quickest = std::min(m_alone.back().quickest, took.ms);
        m_alone.back().slowest = std::max(m_alone.back().slowest, took.ms);
    }
    while (took.at - m_alone.front().from > kLearnedForMs) m_alone.pop_front();
}

// The quickest and the slowest of the drive's answers that came alone in the
// last half minute.
std::optional<std::pair<qint64, qint64>> SerialLineLedger::usualTimes(qint64 now) const
{
    std::optional<std::pair<qint64, qint64>> times;
    for (const Spell &spell : m_alone) {
        if (now - spell.from > kLearnedForMs) continue;
        if (!times) times = std::pair{spell.quickest, spell.slowest};
        times->first = std::min(times->first, spell.quickest);
        times->second = std::max(times->second, spell.slowest);
    }
    return times;
}

void SerialLineLedger::forgetSentTimes()
{
    const auto &owed = m_account.owed();
    std::erase_if(m_sentAt, [&owed](const auto &entry) {
        return std::none_of(owed.begin(), owed.end(), [&entry](const OwedFrame &frame) { return frame.id == entry.first; });
    });
    if (owed.empty() || owed.front().id > m_carriedThrough) m_carriedBound = 0;
}

} // namespace pemtra
