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
// Where the drive's answer times vary so widely that an answer taken by the
// wrong request would look like any other, the line is watched for an answer
// in flight behind the last at most once in this long, and at most a
// quarter of the time: often enough that a copy which set the answers off by
// one shows within about a quarter second.
constexpr qint64 kCheckEveryMs = 200;
constexpr qint64 kCheckShare = 4;
// A frame nobody asked for is waited out for at most this many response delays.
constexpr qint64 kCopyHoldResponseDelays = 3;
// A USB serial adapter hands the bytes it received over at its latency
// timer, every 1 to 16 ms: the first byte of an answer is seen up to that
// much after it came.
constexpr qint64 kAdapterMs = 20;
// Between the pieces an adapter hands a reply over in, up to this long; the
// longest reply has seven such gaps.
constexpr qint64 kPieceGapMs = 50;
constexpr qint64 kPiecesMs = (RtuWriteReplyLength - 1) * kPieceGapMs;

// Beyond the longest answer time the drive has shown.
qint64 BeyondSlowest(qint64 slowest) { return slowest + 1 + slowest / 8; }

// A read request, sent back by a converter the settings say does not: no
// copy of an answer, it shows nothing of how late copies come.
bool IsSentBackRead(const std::vector<uint8_t> &frame) { return frame.size() == EchoLength && frame[1] == ReadFunction; }

// How long the answer to a frame that asked `ask` is, as it comes.
size_t AnswerLength(const FrameAsk &ask)
{
    return static_cast<size_t>(ask.function == WriteFunction ? RtuWriteReplyLength : RtuReadReplyLength);
}

// What a frame asks, as its answer can tell: read from the frame itself.
FrameAsk AskOf(std::span<const uint8_t> frame)
{
    const auto byte = [&frame](size_t i) { return i < frame.size() ? frame[i] : uint8_t(0); };
    const auto word = [&byte](size_t i) { return static_cast<uint16_t>(byte(i) << 8 | byte(i + 1)); };
    return {byte(0), byte(1), word(2), byte(1) == WriteFunction ? word(4) : uint16_t(0)};
}

} // namespace

qint64 SteadyLineClock::nowMs() const { return platform::SteadyMs(); }

// ------------------------------------------------------------ the envelope

// The drive's timers, the adapter and the line's own delays are no more
// exact than this.
qint64 SerialLineLedger::slack() const
{
    return m_times.replyFrame + std::max(m_times.responseDelay / 4, kAdapterMs);
}

// Until when an owed frame may still be answered: after its station answered
// anything behind it, within that station's latest lateness and a quarter
// more after that answer (a station working through its frames takes about
// as long for each, whether it takes them in turn or each on its own); else
// for as long as a station may take at all. And never before the frames of
// its station sent ahead of it, whose answers come first.
std::vector<std::pair<quint64, qint64>> SerialLineLedger::mayAnswerUntil() const
{
    std::vector<std::pair<quint64, qint64>> until;
    std::map<uint8_t, qint64> ahead;  // by station, the latest of the frames before
    const qint64 silent = silentBound();
    for (const OwedFrame &frame : m_account.owed()) {
        if (!frame.answerOwed) continue;
        const uint8_t station = frame.ask.station;
        qint64 own = kLongAgo;
        const auto heard = m_heard.find(station);
        if (heard != m_heard.end() && frame.id <= heard->second.after) {
            own = heard->second.at + heard->second.lateness + heard->second.lateness / 4 + slack();
        } else {
            const auto sent = m_sentAt.find(frame.id);
            own = (sent == m_sentAt.end() ? kLongAgo : sent->second) + silent;
        }
        const auto before = ahead.find(station);
        const qint64 latest = before == ahead.end() ? own : std::max(own, before->second);
        ahead[station] = latest;
        until.emplace_back(frame.id, latest);
    }
    return until;
}

qint64 SerialLineLedger::silentBound() const
{
    const qint64 longest = longestShown(m_clock.nowMs());
    return std::max(SilentDriveMs, longest + longest / 4 + slack());
}

// Until when a frame owed holds back a frame asking `ask` of the running
// request, or nothing. One whose station is answering behind it, until it
// can no longer be answered: it keeps frames back whose answers it could be
// taken for, or meet on the line. One its station answered nothing behind,
// only while its own answer is still awaited, as any master waits a try out
// before it sends again: once that passed, the request that sent it is over,
// and should it take an answer after all, the request the answer is for asks
// again. Frames of a port since closed keep frames back until they can no
// longer answer where their station answered lately: answers lost while it
// was closed break the order of the answers still on their way.
std::optional<qint64> SerialLineLedger::holdsBackUntil(const OwedFrame &frame, const FrameAsk &ask, qint64 until) const
{
    if (!frame.answerOwed || frame.request == m_request || !SerialLineAccount::HoldsBack(frame.ask, ask)) return std::nullopt;
    const auto heard = m_heard.find(frame.ask.station);
    if (frame.id <= m_carriedThrough || (heard != m_heard.end() && frame.id <= heard->second.after)) return until;
    const auto sent = m_sentAt.find(frame.id);
    if (sent == m_sentAt.end()) return std::nullopt;
    const qint64 awaited = sent->second + m_times.responseDelay + m_times.replyFrame;
    if (awaited <= m_clock.nowMs()) return std::nullopt;
    return std::min(until, awaited);
}

// ------------------------------------------------------------ a request

void SerialLineLedger::beginRequest(const LineTimes &times)
{
    m_times = times;
    ++m_request;
    m_tries = 0;
    // Each frame of another request may take one answer of this one's.
    m_asksLeft = static_cast<int>(std::count_if(m_account.owed().begin(), m_account.owed().end(),
                                                [](const OwedFrame &frame) { return frame.answerOwed; }));
    renewDeadline();
}

// A request held back behind frames the drive is working through waits no
// longer than its tries and the time a drive is taken to answer at all: not
// as long as those frames may take, which grows the longer a drive that
// takes its frames in turn has been sent to while it was late.
void SerialLineLedger::renewDeadline() { m_deadline = m_clock.nowMs() + m_times.wholeRequest + SilentDriveMs; }

TryReply SerialLineLedger::exchange(LinePort &port, std::span<const uint8_t> frame, bool echoed, int capacity)
{
    TryReply reply;
    const FrameAsk ask = AskOf(frame);
    std::optional<std::vector<uint8_t>> came;
    reply.sent = settle(port, ask, &came);
    if (reply.sent != TryReply::Sent::Sent) return reply;
    // The answer to one of the request's frames came while this try waited
    // to go out: nothing more to ask.
    if (came) {
        reply.bytes = std::move(*came);
        reply.whose = Whose::Own;
        m_shownSinceTaken = 0;
        return reply;
    }
    for (;;) {
        if (!put(port, frame, ask, echoed)) {
            reply.sent = TryReply::Sent::Failed;
            return reply;
        }
        reply = {};
        // The drive answered, but an earlier frame takes the answer: the try
        // is not over, and it asks again at once.
        if (collect(port, capacity, reply) != Collected::Absorbed || m_asksLeft == 0 || !port.isOpen()) return reply;
        --m_asksLeft;
    }
}

TryReply::Sent SerialLineLedger::send(LinePort &port, std::span<const uint8_t> frame, bool echoed)
{
    const FrameAsk ask = AskOf(frame);
    const TryReply::Sent settled = settle(port, ask, nullptr);
    if (settled != TryReply::Sent::Sent) return settled;
    return put(port, frame, ask, echoed) ? TryReply::Sent::Sent : TryReply::Sent::Failed;
}

bool SerialLineLedger::put(LinePort &port, std::span<const uint8_t> frame, const FrameAsk &ask, bool echoed)
{
    // What came before this frame goes out ends there: its answer begins a
    // frame of its own, whatever noise came just before.
    readLine(port);
    if (!m_pauseTold) {
        m_pauseTold = true;
        placed(m_account.lineQuiet(), m_lastByteAt);
        forgetSentTimes();
    }
    if (!port.send(frame)) return false;
    const bool answered = ask.station != 0;
    const quint64 id = m_account.sent(m_request, ask, answered, echoed);
    if (answered || echoed) m_sentAt[id] = m_clock.nowMs();
    m_lastSent = id;
    ++m_tries;
    return true;
}

// Before a frame of the running request goes out: reads what came and waits
// until no frame that holds it back may still be answered, and for the holds
// that make an answer nobody asked for show.
TryReply::Sent SerialLineLedger::settle(LinePort &port, const FrameAsk &ask, std::optional<std::vector<uint8_t>> *own)
{
    const bool first = m_tries == 0;
    m_account.expect(ask.station);
    const auto answers = [&](const std::vector<Came> &came) {
        for (const Came &c : came)
            if (own && c.frame.place == PlacedFrame::Place::Answer && c.frame.frame.request == m_request &&
                !copiesRecent(c.at))
                *own = c.frame.bytes;
    };
    for (;;) {
        answers(readLine(port));
        if (!port.isOpen()) return TryReply::Sent::Closed;
        const qint64 now = m_clock.nowMs();
        answers(quietLine(now));
        if (own && *own) return TryReply::Sent::Sent;
        expireBefore(now + 1);

        // A frame still coming in keeps those it may answer from expiring
        // until its rest can no longer come.
        const auto pending = m_account.pendingStamp();
        const qint64 incoming = pending ? *pending + kPiecesMs + 1 : kLongAgo;
        qint64 held = kNever;
        const auto until = mayAnswerUntil();
        for (const OwedFrame &owed : m_account.owed()) {
            const auto frame = std::find_if(until.begin(), until.end(), [&owed](const auto &u) { return u.first == owed.id; });
            if (frame == until.end()) continue;
            if (const auto holds = holdsBackUntil(owed, ask, frame->second))
                held = std::min(held, std::max(*holds, incoming));
        }
        const qint64 hold = first ? holdUntil(now) : kLongAgo;
        if (held == kNever && now >= hold) {
            if (first) {
                // The hold passed with nothing come: the quick answer was the drive's own.
                if (m_quick) remember(m_quick->at, m_quick->took);
                m_quick.reset();
                const auto usual = usualTimes(now);
                if (!m_lastAnswerAt || !usual || now >= *m_lastAnswerAt + BeyondSlowest(usual->second)) m_lastQuiet = now;
            }
            return TryReply::Sent::Sent;
        }
        if (now >= m_deadline) return TryReply::Sent::TooLong;
        qint64 wake = std::min({held, hold > now ? hold : kNever, m_deadline});
        if (!m_pauseTold) wake = std::min(wake, m_lastByteAt + m_times.replyFrame);
        if (!port.waitForBytes(std::max<qint64>(wake - now, 0))) return TryReply::Sent::Closed;
    }
}

// Whose the frame that came is, for the try waiting: the first answer to
// one of its own frames, unless a different one leaves it in doubt.
void SerialLineLedger::consider(const Came &came, int capacity, Collecting &seen) const
{
    const PlacedFrame &frame = came.frame;
    switch (frame.place) {
    case PlacedFrame::Place::Answer:
        // Counted to a frame of another request, the answer may be that of a
        // frame sent after it, whatever it asked: it is not taken, not even
        // where that frame asked the same register.
        if (frame.frame.request != m_request) {
            seen.absorbed = true;
            break;
        }
        // Two own frames answered differently: one answer is another
        // device's, and which nothing tells.
        if (seen.own && frame.bytes != seen.own->frame.bytes) seen.doubt = true;
        if (!seen.own) seen.own = came;
        // Copies come after each answer is whole.
        if (copiesRecent(came.at)) seen.holdEnd = std::max(seen.holdEnd, came.whole + copyHold(came.at));
        break;
    case PlacedFrame::Place::Nobody:
        // Two different answers to one frame: which is the drive's, nothing
        // tells.
        if (seen.own && frame.bytes != seen.own->frame.bytes && !IsSentBackRead(frame.bytes)) seen.doubt = true;
        // The frame sent back by a converter the settings say does not echo
        // comes where the reply is waited for: the try reads it for its
        // reply, and it is none.
        if (!seen.own && !seen.sentBack && IsSentBackRead(frame.bytes)) seen.sentBack = frame.bytes;
        break;
    case PlacedFrame::Place::Noise: {
        if (seen.own) break;
        const size_t room = static_cast<size_t>(std::max<qint64>(capacity - static_cast<qint64>(seen.noise.size()), 0));
        seen.noise.insert(seen.noise.end(), frame.bytes.begin(),
                          frame.bytes.begin() + static_cast<std::ptrdiff_t>(std::min(frame.bytes.size(), room)));
        seen.damaged = seen.damaged || frame.damagedReply;
        break;
    }
    case PlacedFrame::Place::Echo: break;
    }
}

// A try's wait, the response delay and a frame's time, for the answer to one
// of the request's own frames.
SerialLineLedger::Collected SerialLineLedger::collect(LinePort &port, int capacity, TryReply &reply)
{
    const qint64 end = m_clock.nowMs() + m_times.responseDelay + m_times.replyFrame;
    Collecting seen;
    for (;;) {
        for (const Came &came : readLine(port)) consider(came, capacity, seen);
        const qint64 now = m_clock.nowMs();
        for (const Came &came : quietLine(now)) consider(came, capacity, seen);
        if (!port.isOpen()) break;
        // The answer behind a request sent back is the same frame's: read
        // with the rest of the try, it cannot pass as the next try's own.
        if (seen.sentBack ? seen.own.has_value() : !seen.own && (seen.absorbed || seen.damaged)) break;
        const bool holding = seen.own && !seen.sentBack;
        qint64 until = holding ? seen.holdEnd : end;
        // A frame that began coming in within the hold is waited for whole:
        // it may be a second, different answer.
        if (const auto pending = m_account.pendingStamp(); holding && pending && *pending <= seen.holdEnd)
            until = std::max(until, *pending + kPiecesMs);
        if (now >= until) break;
        qint64 wake = until;
        if (!m_pauseTold) wake = std::min(wake, m_lastByteAt + m_times.replyFrame);
        if (!port.waitForBytes(std::max<qint64>(wake - now, 0))) break;
    }
    if (seen.sentBack) {
        reply.bytes = *seen.sentBack;
        return Collected::SentBack;
    }
    if (seen.own && !seen.doubt) {
        reply.bytes = seen.own->frame.bytes;
        reply.whose = Whose::Own;
        m_shownSinceTaken = 0;
        return Collected::Own;
    }
    if (seen.own || seen.absorbed) {
        reply.whose = Whose::Other;
        return seen.own ? Collected::Doubt : Collected::Absorbed;
    }
    reply.bytes = std::move(seen.noise);
    if (!seen.damaged) return Collected::Nothing;
    settleDamagedTry(reply.bytes.size());
    return Collected::Damaged;
}

// A reply damaged on the way, as long as the answer to the frame the try
// sent, while that frame was the oldest its station owed: the drive answered
// that frame. It answers no more, so the answer to the frame sent again is
// that one's own, and it is not left waiting.
void SerialLineLedger::settleDamagedTry(size_t length)
{
    const auto &owed = m_account.owed();
    const auto tried = std::find_if(owed.begin(), owed.end(), [this](const OwedFrame &frame) { return frame.id == m_lastSent; });
    if (tried == owed.end() || length != AnswerLength(tried->ask)) return;
    const bool oldest = std::none_of(owed.begin(), tried, [tried](const OwedFrame &frame) {
        return frame.answerOwed && frame.ask.station == tried->ask.station;
    });
    if (oldest) m_account.drop(m_lastSent);
}

// ------------------------------------------------------------ the line

void SerialLineLedger::takeWhatCame(LinePort &port)
{
    readLine(port);
    quietLine(m_clock.nowMs());
}

// Frames the account placed, noted as they came.
std::vector<SerialLineLedger::Came> SerialLineLedger::placed(std::vector<PlacedFrame> frames, qint64 whole)
{
    std::vector<Came> came;
    for (PlacedFrame &frame : frames) {
        const qint64 at = frame.stamp;
        came.push_back({std::move(frame), at, whole});
        note(came.back());
    }
    return came;
}

std::vector<SerialLineLedger::Came> SerialLineLedger::readLine(LinePort &port)
{
    std::vector<Came> came;
    const auto add = [&came](std::vector<Came> more) { came.insert(came.end(), more.begin(), more.end()); };
    for (;;) {
        qint64 at = 0;
        const std::vector<uint8_t> bytes = port.readArrival(at);
        if (bytes.empty()) break;
        if (!m_pauseTold && at >= m_lastByteAt + m_times.replyFrame) add(placed(m_account.lineQuiet(), m_lastByteAt));
        m_pauseTold = false;
        m_lastByteAt = std::max(m_lastByteAt, at);
        expireBefore(at);
        add(placed(m_account.take(bytes, at), at));
    }
    forgetSentTimes();
    return came;
}

// Bytes the line has left alone for a frame's time end what came before them.
std::vector<SerialLineLedger::Came> SerialLineLedger::quietLine(qint64 now)
{
    if (m_pauseTold || now < m_lastByteAt + m_times.replyFrame) return {};
    m_pauseTold = true;
    std::vector<Came> came = placed(m_account.lineQuiet(), m_lastByteAt);
    forgetSentTimes();
    return came;
}

// Frames whose time was up before `at` can no longer answer what comes then;
// a frame still coming in may be answered as its first byte's time lets it.
void SerialLineLedger::expireBefore(qint64 at)
{
    if (const auto pending = m_account.pendingStamp(); pending && at - *pending <= kPiecesMs) at = std::min(at, *pending);
    std::vector<quint64> expired;
    for (const auto &[id, until] : mayAnswerUntil())
        if (until < at) expired.push_back(id);
    for (const quint64 id : expired) m_account.drop(id);
    forgetSentTimes();
}

void SerialLineLedger::forgetSentTimes()
{
    const auto &owed = m_account.owed();
    std::erase_if(m_sentAt, [&owed](const auto &entry) {
        return std::none_of(owed.begin(), owed.end(), [&entry](const OwedFrame &frame) { return frame.id == entry.first; });
    });
}

void SerialLineLedger::note(const Came &came)
{
    switch (came.frame.place) {
    case PlacedFrame::Place::Answer: noteAnswer(came); break;
    case PlacedFrame::Place::Nobody: noteNobody(came); break;
    case PlacedFrame::Place::Noise:
    case PlacedFrame::Place::Echo: break;
    }
}

void SerialLineLedger::noteAnswer(const Came &came)
{
    const PlacedFrame &frame = came.frame;
    const qint64 at = came.at;
    const auto sentAt = m_sentAt.find(frame.frame.id);
    const qint64 took = sentAt == m_sentAt.end() ? 0 : std::max<qint64>(at - sentAt->second, 0);
    // Counted to the oldest frame it could answer, the lateness errs long,
    // as the frames still owed take it. The drive showed itself late only by
    // as much as the answer came after the latest frame it could answer.
    qint64 shown = took;
    if (const auto newest = m_sentAt.find(frame.newestOwed); frame.newestOwed != 0 && newest != m_sentAt.end())
        shown = std::min(shown, std::max<qint64>(at - newest->second, 0));
    noteShown(at, shown);
    Heard &heard = m_heard[frame.frame.ask.station];
    // The frames that went out before its first byte came; one that went out
    // as it came was not answered behind yet.
    heard = {at, took, 0};
    for (const auto &[id, sent] : m_sentAt)
        if (sent < at) heard.after = id;
    m_lastAnswerAt = at;
    m_answers.push_back({at, frame.bytes});
    while (m_answers.size() > 1 && at - m_answers.front().at > m_times.wholeRequest) m_answers.pop_front();

    // Only an own answer that came alone shows the drive's pace. Sooner
    // than the drive answers for half a minute, or than at its present pace
    // by more than its answer times vary, it may be a copy come ahead of the
    // own answer: the next request waits until that had time to come.
    if (frame.frame.request != m_request || frame.passedOver > 0 || frame.stillOwed > 0) return;
    const auto usual = usualTimes(at);
    if (usual) {
        // The drive's present pace: its answers of the latest second.
        const Spell &pace = m_alone.back();
        if (took < usual->first || took < pace.quickest - std::max<qint64>(1, pace.slowest - pace.quickest)) {
            m_quick = Quick{at, took, at - took + std::max(usual->second, pace.slowest) + m_times.replyFrame};
            return;
        }
    }
    remember(at, took);
}

void SerialLineLedger::noteNobody(const Came &came)
{
    const PlacedFrame &frame = came.frame;
    const qint64 at = came.at;
    if (!m_extraNoticed) m_extraNoticeDue = true;
    // The quick answer before it was one too many, not the drive's pace.
    m_quick.reset();
    if (IsSentBackRead(frame.bytes)) return;
    // After the latest answer it is a copy of, or else the latest answer,
    // from the first byte of each: a copy held back behind the pieces of its
    // answer then counts as late as it came. The hold behind an answer
    // counts from when the answer was whole.
    std::optional<qint64> delay;
    for (auto answer = m_answers.rbegin(); answer != m_answers.rend() && !delay; ++answer)
        if (answer->bytes == frame.bytes) delay = at - answer->at;
    if (!delay && !m_answers.empty() && at - m_answers.back().at <= m_times.wholeRequest)
        delay = at - m_answers.back().at;
    m_copies.push_back({at, std::clamp<qint64>(delay.value_or(0), 0, m_times.wholeRequest)});
    while (at - m_copies.front().at > kLearnedForMs) m_copies.pop_front();
}

void SerialLineLedger::noteShown(qint64 at, qint64 ms)
{
    m_shownSinceTaken = std::max(m_shownSinceTaken, ms);
    if (m_shown.empty() || at - m_shown.back().at >= kLearnedSpellMs)
        m_shown.push_back({at, ms});
    else
        m_shown.back().ms = std::max(m_shown.back().ms, ms);
    while (at - m_shown.front().at > kLearnedForMs) m_shown.pop_front();
}

// ------------------------------------------------------------ notices

bool SerialLineLedger::takeExtraNotice()
{
    if (!m_extraNoticeDue) return false;
    m_extraNoticeDue = false;
    m_extraNoticed = true;
    return true;
}

// Told again when the figure moved by more than the quarter a station's
// lateness may change by from one answer to the next, or turned on time.
std::optional<qint64> SerialLineLedger::takeLateNotice()
{
    const qint64 longest = longestShown(m_clock.nowMs());
    const qint64 figure = longest > m_times.responseDelay ? longest : 0;
    if (figure == m_lateTold) return std::nullopt;
    if (figure > 0 && m_lateTold > 0 && std::abs(figure - m_lateTold) <= m_lateTold / 4) return std::nullopt;
    m_lateTold = figure;
    return figure;
}

qint64 SerialLineLedger::longestShown(qint64 now) const
{
    qint64 longest = 0;
    for (const Shown &shown : m_shown)
        if (now - shown.at <= kLearnedForMs) longest = std::max(longest, shown.ms);
    return longest;
}

// ------------------------------------------------------------ a port closed

void SerialLineLedger::portClosed()
{
    // A station that has answered nothing for longer than an answer may take
    // has nothing on its way: the frames it owes hold nothing back, and a
    // port opened again at once (as the communication setup's Test does)
    // reads at its tries' pace.
    const qint64 now = m_clock.nowMs();
    const bool answeredLately = std::any_of(m_heard.begin(), m_heard.end(), [&](const auto &station) {
        return now - station.second.at <= silentBound();
    });
    if (!m_account.owed().empty() && answeredLately) m_carriedThrough = m_lastSent;
    m_account.dropBytes();
    m_pauseTold = true;
    m_shown.clear();
    m_shownSinceTaken = 0;
    m_alone.clear();
    m_quick.reset();
    m_copies.clear();
    m_answers.clear();
    m_extraNoticed = false;
    m_extraNoticeDue = false;
    m_lateTold = 0;
}

void SerialLineLedger::deviceGone()
{
    m_account.dropAll();
    m_sentAt.clear();
    m_heard.clear();
    portClosed();
    m_carriedThrough = 0;
}

// ------------------------------------------------------------ answers nobody asked for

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

void SerialLineLedger::remember(qint64 at, qint64 took)
{
    if (m_alone.empty() || at - m_alone.back().from >= kLearnedSpellMs) {
        m_alone.push_back({at, took, took});
    } else {
        m_alone.back().quickest = std::min(m_alone.back().quickest, took);
        m_alone.back().slowest = std::max(m_alone.back().slowest, took);
    }
    while (at - m_alone.front().from > kLearnedForMs) m_alone.pop_front();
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

} // namespace pemtra
