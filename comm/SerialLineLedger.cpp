#include "comm/SerialLineLedger.h"

#include "comm/ModbusFrames.h"
#include "platform/TimedWait.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace pemtra {

namespace {

constexpr qint64 kNever = std::numeric_limits<qint64>::max();
constexpr qint64 kLongAgo = std::numeric_limits<qint64>::min() / 2;
constexpr qint64 kShownForMs = 30000;  // how late answers came counts this long
// An adapter leaves up to 50 ms between pieces; the longest reply has seven gaps.
constexpr qint64 kPiecesMs = (RtuWriteReplyLength - 1) * 50;

} // namespace

qint64 SteadyLineClock::nowMs() const { return platform::SteadyMs(); }

// ------------------------------------------------------------ the envelope

// How exact the drive's timers, the adapter and the line's own delays are.
qint64 SerialLineLedger::slack() const { return m_times.replyFrame + std::max(m_times.responseDelay / 4, AdapterMs); }

qint64 SerialLineLedger::silentBound() const { return std::max(SilentDriveMs, MayStillAnswerUntil(0, m_lateness, slack())); }

qint64 SerialLineLedger::heldBound() const { return MayStillAnswerUntil(0, SilentDriveMs, slack()); }

// The longest the drive took for its own frames of late; not known yet, the response delay.
qint64 SerialLineLedger::paceBound() const
{
    if (const auto pace = m_doubt.pace(m_clock.nowMs())) return pace->second + AdapterMs;
    return m_times.responseDelay;
}

// Until when a frame owed holds back a frame asking `ask`. One its station
// answered nothing behind, only while the drive may still answer it at its
// pace; later, its answer is counted to it all the same.
std::optional<qint64> SerialLineLedger::holdsBackUntil(const OwedFrame &frame, const FrameAsk &ask, qint64 now) const
{
    if (!frame.answerOwed || frame.request == m_request || !SerialLineAccount::HoldsBack(frame.ask, ask)) return std::nullopt;
    if (frame.answeredBehind) return frame.until;
    const qint64 awaited = frame.sentAt + std::min(m_times.responseDelay, paceBound()) + m_times.replyFrame;
    if (awaited <= now) return std::nullopt;
    return std::min(frame.until, awaited);
}

// ------------------------------------------------------------ a request

void SerialLineLedger::beginRequest(const LineTimes &times)
{
    m_times = times;
    ++m_request;
    m_lastSent = 0;
    m_mayAskAgain.reset();
    renewDeadline();
}

// Held back behind frames the drive is working through, a request waits no
// longer than its tries and the longest a frame may be answered after an
// answer: not as long as those frames may take, which grows without end.
void SerialLineLedger::renewDeadline() { m_deadline = m_clock.nowMs() + m_times.wholeRequest + heldBound(); }

TryReply SerialLineLedger::exchange(LinePort &port, std::span<const uint8_t> frame, bool echoed, int capacity)
{
    TryReply reply;
    std::optional<std::vector<uint8_t>> came;
    reply.sent = settle(port, AskOf(frame), &came);
    if (reply.sent != TryReply::Sent::Sent) return reply;
    // An answer to one of the request's frames came while it waited to go out.
    if (came) {
        reply.bytes = std::move(*came);
        reply.whose = Whose::Own;
        m_lateSinceTaken = 0;
        return reply;
    }
    const auto sent = [&] {
        if (!put(port, frame, echoed)) reply.sent = TryReply::Sent::Failed;
        return reply.sent == TryReply::Sent::Sent;
    };
    if (!sent()) return reply;
    std::optional<Came> answer;
    bool absorbed = collect(port, capacity, reply, answer);
    // An earlier frame took the drive's answer: the try asks again at once
    // while the answers come at the drive's pace to frames sent into a
    // silence, and past its own earlier frames until one it sent since is
    // answered; at most twice per frame owed from before. Any other ends the
    // try: a drive working through frames would only fall further behind.
    const quint64 tried = m_lastSent;
    if (!m_mayAskAgain) m_mayAskAgain = 2 * owedAhead() + 1;
    bool draining = false;
    bool own = reply.whose == Whose::Own;
    for (; *m_mayAskAgain > 0 && port.isOpen() && !m_ending && answer; --*m_mayAskAgain) {
        const bool earlier = answer->frame.frame.request != m_request;
        draining = draining || (earlier && atPace(*answer) && !answer->frame.frame.answeredBehind && answer->afterPace);
        if (!draining || (!absorbed && !(own && answer->frame.frame.id < tried))) break;
        if (!sent()) return reply;
        TryReply next;
        absorbed = collect(port, capacity, next, answer);
        own = next.whose == Whose::Own;
        // The request's own answer, once it came, is its reply.
        if (reply.whose != Whose::Own) reply = std::move(next);
    }
    return reply;
}

// Whether an answer came at the drive's pace after the request's last
// frame, not as late as a drive working through frames owed would.
bool SerialLineLedger::atPace(const Came &answer) const
{
    const OwedFrame *mine = m_account.find(m_lastSent);
    const qint64 sentAt = mine ? mine->sentAt : answer.frame.frame.sentAt;
    const CameAt at = answer.frame.at;
    return at.earliest >= sentAt && at.latest - sentAt <= paceBound();
}

// The station's frames owed an answer, sent before the request's last one;
// `otherAsk`: only those that asked something else.
int SerialLineLedger::owedAhead(bool otherAsk) const
{
    const OwedFrame *mine = m_account.find(m_lastSent);
    if (!mine) return 0;
    return static_cast<int>(std::count_if(m_account.owed().begin(), m_account.owed().end(), [&](const OwedFrame &owed) {
        return owed.answerOwed && owed.id < mine->id && owed.ask.station == mine->ask.station && !(otherAsk && owed.ask == mine->ask);
    }));
}

TryReply::Sent SerialLineLedger::send(LinePort &port, std::span<const uint8_t> frame, bool echoed)
{
    const TryReply::Sent settled = settle(port, AskOf(frame), nullptr);
    if (settled != TryReply::Sent::Sent) return settled;
    return put(port, frame, echoed) ? TryReply::Sent::Sent : TryReply::Sent::Failed;
}

bool SerialLineLedger::put(LinePort &port, std::span<const uint8_t> frame, bool echoed)
{
    // Declared or given up, the echo is as the settings say until the line
    // shows otherwise; given up, the echoes declared before may never come.
    if (std::exchange(m_echoDeclared, echoed) != echoed) {
        m_echoShown.reset();
        if (!echoed) m_account.echoesMayBeLost();
    }
    // What came before this frame ends there: its answer begins a frame of its own.
    readLine(port, true);
    if (!port.send(frame)) return false;
    m_sentBytes.assign(frame.begin(), frame.end());
    const qint64 now = m_clock.nowMs();
    // Into noise, it may be answered only as late as the drive has shown it
    // answers: noise tells nothing of a drive turned late.
    std::optional<qint64> shownUntil;
    if (const auto answered = m_answered.find(AskOf(frame).station); answered != m_answered.end()) {
        const auto pace = m_doubt.pace(now);
        shownUntil = now + MayStillAnswerUntil(0, std::max(answered->second.lateness, pace ? pace->second : 0), slack());
    }
    m_lastSent = m_account.sent(m_request, frame, m_echoShown.value_or(echoed), now, now + silentBound(), shownUntil);
    return true;
}

// Before a frame of the running request goes out: until no frame that holds
// it back may still be answered, and for the holds doubt asks for.
TryReply::Sent SerialLineLedger::settle(LinePort &port, const FrameAsk &ask, std::optional<std::vector<uint8_t>> *own)
{
    if (m_ending) return TryReply::Sent::Closed;
    onDeviceOf(port);
    const bool first = m_lastSent == 0;
    m_account.expect(ask.station);
    TryReply::Sent sent = TryReply::Sent::Sent;
    const bool waited = port.waitUntil(m_clock, [&](qint64 &wake) {
        for (const Came &c : readLine(port))
            if (own && c.frame.place == PlacedFrame::Place::Answer && c.frame.frame.request == m_request &&
                echo() == LineEcho::AsDeclared && !m_doubt.copiesRecent(c.frame.at.latest))
                *own = c.frame.bytes;
        if (!port.isOpen()) {
            sent = TryReply::Sent::Closed;
            return true;
        }
        if (own && *own) return true;
        const qint64 now = m_clock.nowMs();
        expireBefore(now + 1);
        // A frame still coming in keeps those it may answer from expiring
        // until its rest can no longer come.
        const qint64 rest = restComesBy();
        qint64 held = kNever;
        for (const OwedFrame &owed : m_account.owed())
            if (const auto holds = holdsBackUntil(owed, ask, now)) held = std::min(held, std::max(*holds, rest));
        const qint64 hold = first ? m_doubt.holdUntil(now) : kLongAgo;
        if (held == kNever && now >= hold) {
            if (first) m_doubt.holdPassed(now);
            return true;
        }
        if (now >= m_deadline) {
            sent = TryReply::Sent::TooLong;
            return true;
        }
        // A pause is told as the next bytes come, or as the frame goes out:
        // nothing held here ends at one.
        wake = std::min({held, hold > now ? hold : kNever, m_deadline});
        return false;
    });
    m_ending = !waited;
    return waited ? sent : TryReply::Sent::Closed;
}

// Whose the frame that came is, for the try waiting.
void SerialLineLedger::consider(const Came &came, int capacity, Collecting &seen) const
{
    const PlacedFrame &frame = came.frame;
    switch (frame.place) {
    case PlacedFrame::Place::Answer: {
        // Counted to a frame of another request, the answer may be that of
        // any frame of the station owed up to the try's own: it is taken only
        // where all of them asked just what the try asks.
        const OwedFrame *mine = m_account.find(m_lastSent);
        const bool own = frame.frame.request == m_request || (mine && mine->ask == frame.frame.ask && owedAhead(true) == 0);
        std::optional<Came> &first = own ? seen.own : seen.absorbed;
        if (!first) first = came;
        m_doubt.readAnswer(seen.doubt, frame.bytes, own, frame.at.latest, came.whole);
        break;
    }
    case PlacedFrame::Place::Nobody: m_doubt.readNobody(seen.doubt, frame.bytes); break;
    case PlacedFrame::Place::Noise: {
        if (seen.own) break;
        const auto room = std::clamp<std::ptrdiff_t>(capacity - std::ssize(seen.noise), 0, std::ssize(frame.bytes));
        seen.noise.insert(seen.noise.end(), frame.bytes.begin(), frame.bytes.begin() + room);
        seen.damaged = seen.damaged || frame.likeReply;
        break;
    }
    case PlacedFrame::Place::Echo: break;
    }
}

// A try's wait, the response delay and a frame's time, for the answer to one
// of the request's own frames: one wait, whatever comes. True where no own
// answer came and an earlier frame took one.
bool SerialLineLedger::collect(LinePort &port, int capacity, TryReply &reply, std::optional<Came> &answer)
{
    const qint64 end = m_clock.nowMs() + m_times.responseDelay + m_times.replyFrame;
    Collecting seen;
    // While all the try has brought is the beginning of one frame, the rest
    // of its reply is known to be coming, and the line's pauses inside it
    // tell nothing: the wait need not wake for them.
    const bool fromNothing = !m_account.incoming();
    bool anyFrame = false;
    m_ending = !port.waitUntil(m_clock, [&](qint64 &wake) {
        for (const Came &came : readLine(port)) {
            anyFrame = true;
            consider(came, capacity, seen);
        }
        if (!port.isOpen()) return true;
        const qint64 now = m_clock.nowMs();
        // The answer behind a request sent back is the same frame's: read
        // with the rest of the try, it cannot pass as the next try's own.
        const bool sentBack = seen.doubt.sentBack.has_value();
        if (sentBack ? seen.own.has_value() : !seen.own && (seen.absorbed || seen.damaged)) return true;
        const bool holding = seen.own && !sentBack;
        qint64 until = holding ? seen.doubt.holdEnd : end;
        // A frame that began coming in within the hold is waited for whole:
        // it may be a second, different answer.
        if (const auto incoming = m_account.incoming(); holding && incoming && incoming->at.earliest <= seen.doubt.holdEnd)
            until = std::max(until, restComesBy());
        if (now >= until) return true;
        wake = until;
        const int rest = fromNothing && !anyFrame && m_account.incoming() ? restOfReply() : 0;
        port.expectBytes(rest);
        if (!m_pauseTold && rest == 0) wake = std::min(wake, m_lastByteAt + m_times.replyFrame);
        return false;
    });
    answer = seen.own ? seen.own : seen.absorbed;
    if (seen.own && seen.doubt.heldForCopy && !seen.doubt.nobody) m_doubt.copyMissed();
    if (seen.doubt.sentBack) {
        reply.bytes = *seen.doubt.sentBack;
    } else if (seen.own && !seen.doubt.inDoubt) {
        reply.bytes = seen.own->frame.bytes;
        reply.whose = Whose::Own;
        // Where the converter does not send back as the settings say, the
        // reply is what a try takes for one: behind the echo, or short of it.
        if (echo() != LineEcho::AsDeclared) {
            reply.whose = Whose::NoFrame;
            const auto &sent = seen.own->frame.frame.sentBytes;
            if (echo() == LineEcho::SentBackUndeclared) reply.bytes.insert(reply.bytes.begin(), sent.begin(), sent.end());
        }
        m_lateSinceTaken = 0;
    } else if (seen.own || seen.absorbed) {
        reply.whose = Whose::Other;
    } else {
        reply.bytes = std::move(seen.noise);
    }
    return !seen.own && seen.absorbed;
}

// Bytes still to come before the beginning of a reply could be whole, as
// long as one to the try's frame (the shortest first); 0 where it may be
// anything else. Another station's reply in pieces is waited for the same
// way: its pauses tell nothing either.
int SerialLineLedger::restOfReply() const
{
    const OwedFrame *mine = m_account.find(m_lastSent);
    const auto incoming = m_account.incoming();
    if (!mine || mine->echoOwed || !mine->answerOwed || !incoming) return 0;
    const std::span<const uint8_t> begun = incoming->bytes;
    const auto exception = static_cast<uint8_t>(mine->ask.function | ExceptionFlag);
    // The function byte tells which of the two it is.
    int length = RtuReplyLength(exception);
    if (begun.size() >= 2) length = begun[1] == mine->ask.function || begun[1] == exception ? RtuReplyLength(begun[1]) : 0;
    return begun.size() < static_cast<size_t>(length) ? length - static_cast<int>(begun.size()) : 0;
}

// ------------------------------------------------------------ the line

// What came, and the pause behind it: a frame's time of quiet (or, `ended`,
// a frame going out) ends what came before.
std::vector<SerialLineLedger::Came> SerialLineLedger::readLine(LinePort &port, bool ended)
{
    std::vector<Came> came;
    const SerialLineAccount::CopyTest copyOf = copyTest();
    const auto placed = [&](std::vector<PlacedFrame> frames, qint64 whole) {
        for (PlacedFrame &frame : frames) note(came.emplace_back(Came{std::move(frame), whole}));
    };
    const auto pausedBy = [&](qint64 at) {
        if (m_pauseTold || at < m_lastByteAt + m_times.replyFrame) return;
        m_pauseTold = true;
        placed(m_account.lineQuiet(slack(), copyOf), m_lastByteAt);
    };
    for (;;) {
        CameAt time;
        const std::vector<uint8_t> bytes = port.readArrival(time);
        if (bytes.empty()) break;
        // Paused before these only where they surely came a frame's time after.
        pausedBy(time.earliest);
        m_pauseTold = false;
        m_lastByteAt = std::max(m_lastByteAt, time.latest);
        expireBefore(time.earliest);
        placed(m_account.take(bytes, time, slack(), copyOf), time.latest);
    }
    pausedBy(ended ? kNever : m_clock.nowMs());
    return came;
}

// While copies come, bytes the same as another register's answer, as long
// after it as copies come, are counted to no frame owed.
SerialLineAccount::CopyTest SerialLineLedger::copyTest() const
{
    return [this](const std::vector<uint8_t> &bytes, uint16_t reg, qint64 at) {
        return m_doubt.copyOf(bytes, reg, at, m_times.replyFrame + AdapterMs);
    };
}

// A frame still coming in may be answered as its first byte's time lets it,
// as long as its rest may still come.
void SerialLineLedger::expireBefore(qint64 at)
{
    if (const auto incoming = m_account.incoming(); incoming && at < restComesBy()) at = std::min(at, incoming->at.earliest);
    m_account.expireBefore(at);
}

// Of a frame still coming in, the moment its rest can come no more.
qint64 SerialLineLedger::restComesBy() const
{
    const auto incoming = m_account.incoming();
    return incoming ? incoming->at.latest + kPiecesMs + 1 : kLongAgo;
}

void SerialLineLedger::note(Came &came)
{
    switch (came.frame.place) {
    case PlacedFrame::Place::Answer: noteAnswer(came); break;
    case PlacedFrame::Place::Nobody:
        // The converter not doing as declared is no answer nobody asked for.
        // Ahead of a frame's echo comes only a copy, or the answer where the
        // converter sends back nothing: without copies, the answer counts.
        if (came.frame.sentBack) {
            m_echoShown = true;
        } else if (came.frame.aheadOfEcho && !m_doubt.copiesRecent(came.frame.at.latest)) {
            m_echoShown = false;
            m_account.echoesNeverCome();
            came.frame = m_account.placeAgain(came.frame, slack(), copyTest());
            if (came.frame.place == PlacedFrame::Place::Answer) noteAnswer(came);
        } else if (const auto &bytes = came.frame.bytes;
                   const auto took = !m_echoDeclared && bytes.size() == RtuWriteReplyLength && bytes[1] == WriteFunction
                                         ? m_doubt.tookLately(bytes) : std::nullopt) {
            // A write's reply is its request: the write taken for its reply
            // was as likely sent back by the converter, and this the drive's
            // own. The value is the same, and nothing tells of copies; but the
            // frames sent since may still be answered as late.
            m_account.answeredBehind(came.frame.bytes[0], *took, came.frame.at, came.frame.from, slack());
        } else {
            m_doubt.nobody(came.frame.at.latest, came.frame.bytes);
        }
        break;
    case PlacedFrame::Place::Noise:
        // A converter not yet known to send frames back sends them in
        // pieces as often as whole: a piece of the frame just sent is no noise.
        if (std::search(m_sentBytes.begin(), m_sentBytes.end(), came.frame.bytes.begin(), came.frame.bytes.end()) !=
            m_sentBytes.end())
            break;
        // Nor is a lone byte, which a line driver leaves as it switches over
        // (on many lines behind every frame): it garbles no frame, and holds
        // back no answer. A run of noise handed over a byte at a time counts
        // from its second byte.
        if (came.frame.bytes.size() == 1 && came.frame.noiseBefore == 0) break;
        m_noiseAt = came.frame.lastAt.earliest;
        // Noise comes in runs of bytes, and a run takes its time on a slow line.
        m_account.noiseCame(came.frame, InNoiseMs + 2 * m_times.replyFrame);
        break;
    case PlacedFrame::Place::Echo: m_echoShown = true; break;
    }
}

std::optional<LineEcho> SerialLineLedger::takeEchoNotice()
{
    const LineEcho shown = echo();
    if (shown == m_echoTold) return std::nullopt;
    m_echoTold = shown;
    return shown == LineEcho::AsDeclared ? std::nullopt : std::optional(shown);
}

void SerialLineLedger::noteAnswer(Came &came)
{
    const PlacedFrame &frame = came.frame;
    const CameAt at = frame.at;
    // How late the drive surely was: after the latest frame it could answer,
    // by the earliest its bytes may have come.
    const qint64 newest = frame.newestOwedSentAt.value_or(frame.frame.sentAt);
    const qint64 shown = std::max<qint64>(at.earliest - newest, 0);
    m_lateness = shown;
    m_lateSinceTaken = std::max(m_lateSinceTaken, shown);
    while (!m_longest.empty() && m_longest.back().ms <= shown) m_longest.pop_back();
    m_longest.push_back({at.earliest, shown});
    // Whether it answers the frames it is sent at its pace: copies tell nothing of it.
    Answered &answered = m_answered[frame.frame.ask.station];
    came.afterPace = answered.atPace || at.latest - answered.at > silentBound();
    answered = {at.latest, at.latest - newest <= paceBound() || m_doubt.copiesRecent(at.latest),
                std::max<qint64>(at.latest - frame.frame.sentAt, 0)};
    m_doubt.answer(at.latest, frame.bytes,
                   frame.frame.request == m_request ? std::optional(frame.frame.ask.reg) : std::nullopt);
    // Only an own answer that came alone, at a time the program saw it, and
    // not behind noise that may have held it back, shows the drive's pace.
    // Quicker than the drive answers, it is quick all the same.
    if (frame.frame.request != m_request || !frame.alone || at.latest - at.earliest > AdapterMs) return;
    const bool behindNoise = m_noiseAt && *m_noiseAt >= frame.frame.sentAt;
    m_doubt.ownAnswer(at.latest, std::max<qint64>(at.latest - frame.frame.sentAt, 0), came.whole,
                      m_times.replyFrame + AdapterMs, !behindNoise);
}

// ------------------------------------------------------------ notices

// Told again when it moved by more than a quarter, or turned on time.
std::optional<qint64> SerialLineLedger::takeLateNotice()
{
    while (!m_longest.empty() && m_clock.nowMs() - m_longest.front().at > kShownForMs) m_longest.pop_front();
    const qint64 longest = m_longest.empty() ? 0 : m_longest.front().ms;
    const qint64 figure = longest > m_times.responseDelay ? longest : 0;
    if (figure == m_lateTold) return std::nullopt;
    if (figure > 0 && m_lateTold > 0 && std::abs(figure - m_lateTold) <= LatenessMayChangeBy(m_lateTold))
        return std::nullopt;
    m_lateTold = figure;
    return figure;
}

// ------------------------------------------------------------ a port closed

void SerialLineLedger::portClosed()
{
    // Frames sent on the port stay owed for their own time: the same line
    // opened again may still bring their answers. What the drive answered
    // meanwhile is lost: its next answer is counted as after a silence.
    m_account.portClosed();
    for (auto &[station, answered] : m_answered) answered.atPace = true;
    m_pauseTold = true;
    m_longest.clear();
    m_lateSinceTaken = 0;
    m_lateTold = 0;
    m_echoTold = LineEcho::AsDeclared;
    m_doubt.portClosed();
}

// No frame sent on one line is answered on another.
void SerialLineLedger::onDeviceOf(const LinePort &port)
{
    if (QString device = port.device(); device != m_device) {
        if (!m_device.isEmpty()) deviceGone();
        m_device = std::move(device);
    }
}

void SerialLineLedger::deviceGone()
{
    m_account.dropAll();
    m_answered.clear();
    m_lateness = 0;
    m_echoShown.reset();
    portClosed();
    m_doubt.forget();
}

} // namespace pemtra
