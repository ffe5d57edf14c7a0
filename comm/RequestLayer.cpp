#include "comm/RequestLayer.h"

#include "comm/DriveLine.h"

#include "comm/CommErrorReport.h"
#include "comm/CommSettingsView.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"
#include "comm/CommState.h"
#include "comm/ReplyWatchdog.h"
#include "platform/Waits.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <limits>
#include <vector>

namespace pemtra {

ReceiveBufferRecord ReceiveBuffer;
uint16_t TransactionId = 0;

namespace {

constexpr uint16_t RunStateRegister = 0x0010;
constexpr uint16_t StatusRegister = 0x0020;

// How a routine moves LinkState.FailedCount at each end of a try.
enum class Count : uint8_t { Keep, Reset, Add };

struct Counting {
    Count success;
    Count retry;      // a Retry answer
    Count failure;    // Abort, or a quiet routine's failure
    Count resend;     // a silent resend
    Count sendFailure;
};

struct Variant {
    bool write;
    bool window;      // reports to the "Error Detected" window
    int serialTries;  // tries of the serial check before a report or a failure
    int readMode;     // report mode of the serial read check
    Counting counting;
    bool tcpUncounted;  // over Modbus/TCP the counter is never touched
};

constexpr Counting kWriteCounting{Count::Reset, Count::Add, Count::Add, Count::Keep, Count::Keep};
constexpr Counting kQuietWriteCounting{Count::Reset, Count::Keep, Count::Add, Count::Keep, Count::Add};
constexpr Counting kReadCounting{Count::Reset, Count::Add, Count::Add, Count::Keep, Count::Add};
constexpr Counting kLoggedCounting{Count::Keep, Count::Keep, Count::Keep, Count::Keep, Count::Keep};
constexpr Counting kQuietReadCounting{Count::Reset, Count::Keep, Count::Add, Count::Add, Count::Add};
constexpr Counting kUncountedCounting{Count::Reset, Count::Keep, Count::Add, Count::Keep, Count::Add};

// Tries of a serial request before its report or failure.
constexpr int kSerialTries = 5;

constexpr Variant kWrite{true, true, kSerialTries, 0, kWriteCounting, true};
constexpr Variant kWriteQuiet{true, false, kSerialTries, 0, kQuietWriteCounting, false};
constexpr Variant kWriteOnce{true, false, 1, 0, kQuietWriteCounting, false};
constexpr Variant kRead{false, true, kSerialTries, 0, kReadCounting, false};
constexpr Variant kReadLogged{false, true, kSerialTries, 5, kLoggedCounting, false};
constexpr Variant kReadQuiet{false, false, kSerialTries, 0, kQuietReadCounting, false};
constexpr Variant kReadQuietUncounted{false, false, kSerialTries, 0, kUncountedCounting, false};
constexpr Variant kReadOnce{false, false, 1, 0, kQuietReadCounting, false};

enum class TryOutcome {
    Accepted,
    Resend,      // silently, tries are left
    Retry,       // the user's answer
    Failed,      // Abort, or a quiet failure
    Ignored,     // the user's (or the option's) Ignore
    SendFailed,
};

struct RequestResult {
    bool ok = false;
    bool ignored = false;
    uint16_t value = 0;
    WriteResult write = WriteResult::Failed;
};

bool g_inRequest = false;
// What the last report of the request in progress said.
ReplyFinding g_reported;

// The serial line's account of the answers still to come. A read reply names
// no register, so an answer that arrives after its request gave up would pass
// for the next request's value. Every frame sent is therefore owed its answer
// (and its echo behind an echoing converter); the frames read back are
// counted off in order, whichever request reads them, and a request does not
// go out while anything is owed. What never comes is written off once the
// line has been quiet for as long as an answer could still take.
class SerialLineLedger {
public:
    SerialLineLedger() { m_clock.start(); }

    bool owing() const { return !m_owed.empty(); }

    // A frame went out: its answer is owed unless it was a broadcast, and its
    // echo when the converter sends every frame back.
    void sent(uint8_t station, bool answered, bool echoed)
    {
        const qint64 now = m_clock.elapsed();
        m_lastActivity = now;
        if (!answered && !echoed) return;
        if (m_owed.empty()) m_firstSent = now;
        if (answered) m_owed.push_back(station);
        if (echoed) {
            m_owed.push_back(station);
            ++m_echoes;
        }
    }

    // Bytes read from the port (none: a look that found nothing). `waited`:
    // they ended a wait on the port, so they came about now; so did bytes
    // found right after the last look. Of others (come during a message box,
    // or while no request ran) it is not known when they came.
    void received(std::span<const uint8_t> bytes, bool waited)
    {
        const qint64 now = m_clock.elapsed();
        const bool watched = waited || now - m_lastLook <= kFreshLookMs;
        m_lastLook = now;
        if (bytes.empty()) return;
        m_lastActivity = now;
        if (m_owed.empty()) return;
        m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
        size_t at = 0;
        while (!m_owed.empty() && at < m_pending.size()) {
            const int length = RtuFrameLength(std::span<const uint8_t>(m_pending).subspan(at), m_owed.front());
            if (length == 0) break;
            if (length < 0) {
                ++at;  // line noise, or the rest of a damaged frame
                continue;
            }
            at += static_cast<size_t>(length);
            countOff(now, watched);
        }
        if (m_owed.empty())
            clear();
        else
            m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(at));
    }

    // The reply a try just collected passed the checks: one whole frame, read
    // as it came, and nothing read before it can still be part of one.
    void acceptedReply()
    {
        const qint64 now = m_clock.elapsed();
        m_lastLook = now;
        m_lastActivity = now;
        m_pending.clear();
        if (m_owed.empty()) return;
        countOff(now, true);
        if (m_owed.empty()) clear();
    }

    // Until what is still owed is written off: the line must have been quiet
    // for the window (and as long again as the drive took for an answer so
    // far) since the last frame sent or byte read; a line that keeps
    // chattering without a frame owed is given up on after several windows.
    qint64 millisecondsLeft(qint64 window) const
    {
        const qint64 now = m_clock.elapsed();
        const qint64 span = window + m_answerTime;
        const qint64 quietEnd = m_lastActivity + span;
        const qint64 chatterEnd = std::max(m_lastAnswer, m_watchStart) + kMaxSettleWindows * span;
        return std::min(quietEnd, chatterEnd) - now;
    }

    void startWatching() { m_watchStart = m_clock.elapsed(); }

    void writeOff()
    {
        m_owed.clear();
        clear();
    }

private:
    static constexpr qint64 kMaxSettleWindows = 5;
    static constexpr qint64 kFreshLookMs = 20;

    void countOff(qint64 now, bool watched)
    {
        m_owed.pop_front();
        ++m_answered;
        m_lastAnswer = now;
        // A drive that answers in turn takes about the same time for each
        // answer; echoes come at once and take no part in it.
        if (watched) m_answerTime = std::max(m_answerTime, (now - m_firstSent) / std::max(m_answered - m_echoes, 1));
    }

    void clear()
    {
        m_pending.clear();
        m_answered = 0;
        m_echoes = 0;
        m_answerTime = 0;
        m_lastAnswer = 0;
    }

    QElapsedTimer m_clock;
    std::deque<uint8_t> m_owed;     // the station of each answer owed, oldest first
    std::vector<uint8_t> m_pending;  // bytes read that may still begin a frame owed
    qint64 m_firstSent = 0;     // the first frame owed since nothing was owed
    int m_answered = 0;         // answers counted off since then
    int m_echoes = 0;           // echoes owed since then
    qint64 m_answerTime = 0;    // the longest time per answer the drive took since then
    qint64 m_lastAnswer = 0;
    qint64 m_lastActivity = 0;  // the last frame sent or byte read
    qint64 m_lastLook = 0;      // the last read of the port
    qint64 m_watchStart = 0;
};

SerialLineLedger g_serialLine;

// A whole request's tries, each with its transmission delay: an answer to the
// last frame sent may still come this long after it.
qint64 StaleReplyWindowMs()
{
    const qint64 delayMs =
        static_cast<qint64>(std::max(CommSettings.TransmitDelay, 0)) * TickTimers::instance().Delay.interval();
    return kSerialTries * (std::max<qint64>(CommSettings.ResponseDelay, 0) + delayMs);
}

// Reads what the port holds now into the ledger; `waited` as there.
void ReadSerialLine(bool waited)
{
    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    const int waiting = port.bytesWaiting();
    const QByteArray bytes = waiting > 0 ? port.read(waiting) : QByteArray();
    g_serialLine.received({reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())},
                          waited);
}

// Waits until bytes are waiting, the port closed or `timeoutMs` passed; false
// when the program is ending and no wait runs any more.
bool WaitForSerialBytes(qint64 timeoutMs)
{
    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    bool expired = false;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, [&expired] {
        expired = true;
        WakeWaits();
    });
    timer.start(static_cast<int>(std::clamp<qint64>(timeoutMs, 0, std::numeric_limits<int>::max())));
    return WaitUntil([&] { return expired || !port.isOpen() || port.bytesWaiting() > 0; });
}

// Before the first try of a request: while answers to earlier frames are
// owed, drops what comes and counts it off, until nothing is owed or the rest
// is written off.
void SettleSerialLine()
{
    if (!g_serialLine.owing()) return;
    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    g_serialLine.startWatching();
    ReadSerialLine(false);
    const qint64 window = StaleReplyWindowMs();
    while (g_serialLine.owing() && port.isOpen()) {
        const qint64 left = g_serialLine.millisecondsLeft(window);
        if (left <= 0) {
            g_serialLine.writeOff();
            break;
        }
        if (!WaitForSerialBytes(left)) break;
        ReadSerialLine(true);
    }
}

// Transaction identifiers this far behind the current one are those of
// earlier requests; a reply with any other identifier is the request's own
// to judge (and to fail when it is not its own).
constexpr uint16_t kEarlierTransactions = 256;

bool IsEarlierTransaction(uint16_t replyId, uint16_t requestId)
{
    const auto back = static_cast<uint16_t>(requestId - replyId);
    return back >= 1 && back <= kEarlierTransactions;
}

// Every byte the Modbus/TCP station sends, from the first byte of a reply
// on, until a request takes its reply out or the reply is recognised as an
// earlier request's and dropped. Replies are told apart by their headers, so
// the rest of a reply that came too late for its request is dropped when it
// comes, instead of running into the next request's reply.
class TcpReplyStream {
public:
    void reset()
    {
        m_pending.clear();
        m_frontAbandoned = false;
    }

    void append(const QByteArray &bytes)
    {
        m_pending.append(bytes);
        // Bytes nobody takes pile up only on a connection out of step; none
        // of them could be matched to a request any more.
        if (m_pending.size() > kMaxPending) reset();
    }

    // Before a request goes out, everything received answers earlier
    // requests: complete replies go now, an incomplete one when its rest has come.
    void abandonAll()
    {
        while (!m_pending.isEmpty()) {
            m_frontAbandoned = true;
            if (!dropFront()) return;
        }
    }

    // Drops the abandoned reply and whole replies with an earlier
    // transaction identifier from the front; true when a reply went.
    bool dropEarlier(uint16_t id)
    {
        bool dropped = false;
        while (!m_pending.isEmpty()) {
            if (!m_frontAbandoned) {
                if (m_pending.size() < 2 || !IsEarlierTransaction(wordAt(0), id)) break;
                m_frontAbandoned = true;
            }
            if (!dropFront()) break;
            dropped = true;
        }
        return dropped;
    }

    bool replyStarted() const { return !m_frontAbandoned && !m_pending.isEmpty(); }

    // The reply has the expected length, or is a whole exception reply.
    bool replyComplete(int expectedLength) const
    {
        if (!replyStarted()) return false;
        if (m_pending.size() >= expectedLength) return true;
        return m_pending.size() >= TcpExceptionReplyLength && (byteAt(7) & ExceptionFlag) != 0;
    }

    // Takes the reply at the front out for the checks. A complete one leaves
    // what follows it; of an incomplete one the checks get what came, and the
    // rest is dropped when it comes.
    QByteArray takeReply(int expectedLength)
    {
        if (!replyStarted()) return {};
        const int length = frontLength();
        if (!replyComplete(expectedLength)) {
            const QByteArray reply = m_pending;
            if (length < 0)
                m_pending.clear();
            else
                m_frontAbandoned = true;
            return reply;
        }
        const qsizetype taken = length > 0 && length <= m_pending.size() ? length : m_pending.size();
        const QByteArray reply = m_pending.left(taken);
        m_pending.remove(0, taken);
        return reply;
    }

private:
    static constexpr qsizetype kMaxPending = 4096;

    std::span<const uint8_t> bytes() const
    {
        return {reinterpret_cast<const uint8_t *>(m_pending.constData()), static_cast<size_t>(m_pending.size())};
    }
    uint8_t byteAt(int index) const { return static_cast<uint8_t>(m_pending.at(index)); }
    uint16_t wordAt(int index) const { return static_cast<uint16_t>(byteAt(index) * 256 + byteAt(index + 1)); }

    // The length of the reply at the front, as TcpFrameLength gives it. A
    // header longer than any reply to a one-register request is taken for no
    // header, so a garbled length never swallows the replies behind it.
    int frontLength() const
    {
        const int length = TcpFrameLength(bytes());
        return length > TcpWriteReplyLength ? -1 : length;
    }

    // Drops the abandoned reply at the front once all of it is there; false
    // while its rest is still to come. Bytes with no Modbus/TCP header give no
    // reply boundary, so they all go.
    bool dropFront()
    {
        const int length = frontLength();
        if (length == 0 || m_pending.size() < length) return false;
        if (length < 0)
            m_pending.clear();
        else
            m_pending.remove(0, length);
        m_frontAbandoned = false;
        return true;
    }

    QByteArray m_pending;
    bool m_frontAbandoned = false;  // the reply at the front belongs to an earlier request
};

TcpReplyStream g_tcpReplies;

void Apply(Count change, const Variant &variant, LinkMedium medium)
{
    if (variant.tcpUncounted && medium == LinkMedium::Tcp) return;
    switch (change) {
    case Count::Keep: break;
    case Count::Reset: LinkState.FailedCount = 0; break;
    case Count::Add: ++LinkState.FailedCount; break;
    }
}

std::span<const uint8_t> Received() { return {ReceiveBuffer.Bytes.data(), ReceiveBuffer.Bytes.size()}; }

void AppendReceived(const QByteArray &bytes)
{
    const int room = ReceiveBufferRecord::Size - ReceiveBuffer.Count;
    const int n = std::min<int>(static_cast<int>(bytes.size()), room);
    std::copy_n(reinterpret_cast<const uint8_t *>(bytes.constData()), n, ReceiveBuffer.Bytes.begin() + ReceiveBuffer.Count);
    ReceiveBuffer.Count += n;
    if (n > 0) ReceiveBuffer.Received = true;
}

// A complete exception reply, so the wait need not run on for the longer
// normal reply: function with the exception flag and an intact CRC.
bool RtuExceptionComplete(int offset)
{
    if (ReceiveBuffer.Count < offset + RtuExceptionReplyLength) return false;
    const uint8_t *reply = ReceiveBuffer.Bytes.data() + offset;
    if ((reply[1] & ExceptionFlag) == 0) return false;
    const uint16_t crc = CalcModbusCrc(std::span<const uint8_t>(reply, 3));
    return reply[3] == (crc & 0xFF) && reply[4] == (crc >> 8);
}

bool SendOn(LinkMedium medium, const QByteArray &frame)
{
    if (!LinkState.PortOpen) return false;
    DriveLink &link = DriveLink::instance();
    if (medium == LinkMedium::Serial) {
        RestartResponseWatchdog();
        if (CommSettings.TransmitDelay > 0) WaitDelay(static_cast<uint16_t>(std::min(CommSettings.TransmitDelay, 65535)));
        // What came before the frame goes out cannot be its answer.
        ReadSerialLine(false);
        if (!link.COMM1.send(frame)) {
            NoteLinkLost();
            return false;
        }
        const auto station = static_cast<uint8_t>(frame.isEmpty() ? 0 : frame.at(0));
        g_serialLine.sent(station, station != 0, LinkState.EchoActive);
        return true;
    }
    if (medium == LinkMedium::Tcp) {
        RestartResponseWatchdog();
        const int station = CommSettings.StationIndex;
        const int32_t delay = station >= 0 && station < CommSettingsRecord::StationSlots
                                  ? CommSettings.TransmitDelayIp[static_cast<size_t>(station)]
                                  : 0;
        if (delay > 0) WaitDelay2(static_cast<uint16_t>(std::min(delay, 65535)));
        // A connection the station closed is made again for the request; any
        // failure here shows as a missing reply.
        if (!link.IPPORT1.isConnected()) link.IPPORT1.connectAndWait(link.IPPORT1.host(), link.IPPORT1.port());
        link.IPPORT1.send(frame);
        return true;
    }
    return false;
}

// Collects a serial reply: the expected number of bytes, or what came within
// the response delay. Bytes beyond the reply stay in the port.
void CollectSerialReply(int expectedLength)
{
    platform::SerialPortLayer &port = DriveLink::instance().COMM1;
    const int offset = RtuReplyOffset(expectedLength);
    const int exceptionLength = offset + RtuExceptionReplyLength;
    const int responseDelay = std::max(CommSettings.ResponseDelay, 0);
    QElapsedTimer clock;
    clock.start();

    port.waitForBytes(exceptionLength, responseDelay);
    const int waiting = port.bytesWaiting();
    if (waiting >= expectedLength) {
        AppendReceived(port.read(expectedLength));
        return;
    }
    if (waiting < exceptionLength) {
        if (waiting > 0) AppendReceived(port.read(std::min(waiting, ReceiveBufferRecord::Size)));
        return;
    }
    AppendReceived(port.read(exceptionLength));
    if (RtuExceptionComplete(offset)) return;
    const int rest = expectedLength - exceptionLength;
    port.waitForBytes(rest, std::max<int>(0, responseDelay - static_cast<int>(clock.elapsed())));
    const int more = std::min(port.bytesWaiting(), rest);
    if (more > 0) AppendReceived(port.read(more));
}

// The outcome of a finding: a silent resend while tries are left, else a
// report (routines with the window) or a failure.
TryOutcome Judge(const Variant &variant, const ReplyCheckResult &finding, int tries)
{
    if (!finding) return TryOutcome::Accepted;
    if (finding->Kind == FindingKind::Resendable) {
        ++LinkState.RetryCount;
        if (LinkState.RetryCount < tries) return TryOutcome::Resend;
    }
    if (!variant.window) return TryOutcome::Failed;
    g_reported = *finding;
    switch (ReportCommError(finding->Text, finding->ReportMode, finding->ErrorType)) {
    case AnswerAccepted:
    case AnswerIgnored: return TryOutcome::Ignored;
    case AnswerRetry: return TryOutcome::Retry;
    default: return TryOutcome::Failed;
    }
}

// A quiet check's failure, as a finding without a text.
ReplyCheckResult QuietFinding(bool accepted, FindingKind kind)
{
    if (accepted) return std::nullopt;
    ReplyFinding finding;
    finding.Kind = kind;
    return finding;
}

TryOutcome SerialTry(const Variant &variant, uint8_t station, uint16_t wireRegister, uint16_t value)
{
    const QByteArray frame =
        variant.write ? BuildWriteRequestRtu(station, wireRegister, value) : BuildReadRequestRtu(station, wireRegister);
    ClearReceiveBuffer();
    const int expected = ExpectedRtuReplyLength(variant.write ? WriteFunction : ReadFunction, LinkState.EchoActive);
    if (!SendOn(LinkMedium::Serial, frame)) return TryOutcome::SendFailed;
    RestartResponseWatchdog();
    CollectSerialReply(expected);

    const auto bytes = Received();
    const int count = ReceiveBuffer.Count;
    const bool received = ReceiveBuffer.Received;
    ReplyCheckResult finding;
    if (variant.window) {
        finding = variant.write ? CheckWriteReply(bytes, count, received, station, wireRegister, expected)
                                : CheckReadReply(bytes, count, received, station, expected, variant.readMode);
    } else {
        const bool ok = variant.write ? CheckWriteReplyQuiet(bytes, count, received, station, wireRegister, expected)
                                      : CheckReadReplyQuiet(bytes, count, received, station, expected);
        finding = QuietFinding(ok, FindingKind::Resendable);
    }
    // Behind an echo two frames came; the checks looked at the reply alone.
    if (!finding && RtuReplyOffset(expected) == 0)
        g_serialLine.acceptedReply();
    else
        g_serialLine.received(bytes.first(static_cast<size_t>(count)), true);
    return Judge(variant, finding, variant.serialTries);
}

TryOutcome TcpTry(const Variant &variant, uint16_t wireRegister, uint16_t value)
{
    TransactionId = NextTransactionId(TransactionId);
    const QByteArray frame = variant.write ? BuildWriteRequestTcp(TransactionId, wireRegister, value)
                                           : BuildReadRequestTcp(TransactionId, wireRegister);
    ClearReceiveBuffer();
    g_tcpReplies.abandonAll();
    if (!SendOn(LinkMedium::Tcp, frame)) return TryOutcome::SendFailed;
    const int expected = variant.write ? TcpWriteReplyLength : TcpReadReplyLength;
    const uint16_t id = TransactionId;
    // A reply of an earlier request shows the station answering in turn: it
    // is dropped, and the wait goes on afresh for the request's own.
    const auto dropEarlier = [id] {
        if (g_tcpReplies.dropEarlier(id)) RestartResponseWatchdog();
    };
    RestartResponseWatchdog();
    WaitUntil([&] {
        dropEarlier();
        return g_tcpReplies.replyStarted() || LinkState.ReplyExpired;
    });
    if (g_tcpReplies.replyStarted()) {
        RestartResponseWatchdog();
        WaitUntil([&] {
            dropEarlier();
            return g_tcpReplies.replyComplete(expected) || LinkState.ReplyExpired;
        });
    }
    ClearReceiveBuffer();
    AppendReceived(g_tcpReplies.takeReply(expected));

    const auto bytes = Received();
    const int count = ReceiveBuffer.Count;
    const bool received = ReceiveBuffer.Received;
    ReplyCheckResult finding;
    if (variant.window) {
        finding = variant.write ? CheckWriteReplyTcp(bytes, count, received, TransactionId, wireRegister, value)
                                : CheckReadReplyTcp(bytes, count, received, TransactionId);
    } else {
        const bool ok = variant.write ? CheckWriteReplyTcpQuiet(bytes, count, received, TransactionId, wireRegister, value)
                                      : CheckReadReplyTcpQuiet(bytes, count, received, TransactionId);
        finding = QuietFinding(ok, FindingKind::Final);
    }
    // Modbus/TCP never resends silently.
    if (finding) finding->Kind = FindingKind::Final;
    return Judge(variant, finding, 0);
}

// The value of the reply in the buffer, for an accepted read.
uint16_t ReadValue(LinkMedium medium)
{
    if (medium == LinkMedium::Tcp) return TcpReadReplyValue(Received());
    return RtuReadReplyValue(Received(), ExpectedRtuReplyLength(ReadFunction, LinkState.EchoActive));
}

RequestResult RunRequest(const Variant &variant, uint8_t station, uint16_t reg, uint16_t value)
{
    RequestResult result;
    if (g_inRequest) {
        result.write = WriteResult::NotSent;
        return result;
    }
    if (variant.write && !LinkState.WritesAllowed) {
        result.write = WriteResult::NotSent;
        return result;
    }
    g_inRequest = true;
    LinkState.RequestBusy = true;
    LinkState.RetryCount = 0;
    const bool writesAllowed = LinkState.WritesAllowed;
    const uint16_t wireRegister = WireRegister(reg, CommSettings.RegisterBase);
    if (ActiveMedium() == LinkMedium::Serial) SettleSerialLine();

    for (;;) {
        const LinkMedium medium = ActiveMedium();
        TryOutcome outcome = TryOutcome::SendFailed;
        if (medium == LinkMedium::Serial) {
            outcome = SerialTry(variant, station, wireRegister, value);
        } else if (medium == LinkMedium::Tcp) {
            outcome = TcpTry(variant, wireRegister, value);
        }
        // Neither medium selected: nothing can be sent, so the request ends
        // rather than trying for ever.

        // The user's Retry on a link that went down meanwhile (the station
        // closed the connection, the failures closed the link) makes it again
        // first; while it cannot be made, the report comes again.
        while (outcome == TryOutcome::Retry && !LinkState.PortOpen && LinkState.Loss != LinkLoss::None &&
               !ReopenLostLink(writesAllowed)) {
            Apply(variant.counting.retry, variant, medium);
            outcome = Judge(variant, g_reported, 0);
        }

        // Any answer shows that a drive is there, whichever loop asked; an
        // error passed on with Ignore is none.
        if (outcome == TryOutcome::Accepted) LinkState.NoDriveAnswer = false;
        switch (outcome) {
        case TryOutcome::Resend: Apply(variant.counting.resend, variant, medium); continue;
        case TryOutcome::Retry: Apply(variant.counting.retry, variant, medium); continue;
        case TryOutcome::Accepted:
            Apply(variant.counting.success, variant, medium);
            result.ok = true;
            result.write = WriteResult::Written;
            if (!variant.write) result.value = ReadValue(medium);
            break;
        case TryOutcome::Ignored:
            if (variant.write) {
                // Counted as the success it used to be taken for, but the caller
                // learns that the value did not get into the drive.
                Apply(variant.counting.success, variant, medium);
                result.ok = true;
                result.write = WriteResult::PassedOn;
            } else {
                result.ok = true;
                result.ignored = true;
            }
            break;
        case TryOutcome::Failed: Apply(variant.counting.failure, variant, medium); break;
        case TryOutcome::SendFailed: Apply(variant.counting.sendFailure, variant, medium); break;
        }
        // A write over Modbus/TCP gives the station one tick before the next request.
        if (result.ok && variant.write && medium == LinkMedium::Tcp) WaitDelay(0);
        break;
    }
    LinkState.RequestBusy = false;
    g_inRequest = false;
    TellLinkOfflineAfterRequest();
    DriveLineRequestEnded();
    return result;
}

bool Write(const Variant &variant, uint8_t station, uint16_t reg, uint16_t value, WriteResult &result)
{
    const RequestResult r = RunRequest(variant, station, reg, value);
    result = r.write;
    return r.ok;
}

bool Read(const Variant &variant, uint8_t station, uint16_t reg, uint16_t &value)
{
    const RequestResult r = RunRequest(variant, station, reg, 0);
    value = r.ok ? r.value : 0;
    return r.ok;
}

} // namespace

void InitTransactionId()
{
    TransactionId = static_cast<uint16_t>(QRandomGenerator::global()->bounded(60000));
}

bool WriteDriveRegister(uint8_t station, uint16_t reg, uint16_t value, WriteResult &result)
{
    return Write(kWrite, station, reg, value, result);
}

bool WriteDriveRegister(uint8_t station, uint16_t reg, uint16_t value)
{
    WriteResult result;
    return WriteDriveRegister(station, reg, value, result);
}

bool WriteDriveRegisterQuiet(uint8_t station, uint16_t reg, uint16_t value, WriteResult &result)
{
    return Write(kWriteQuiet, station, reg, value, result);
}

bool WriteDriveRegisterQuiet(uint8_t station, uint16_t reg, uint16_t value)
{
    WriteResult result;
    return WriteDriveRegisterQuiet(station, reg, value, result);
}

bool WriteDriveRegisterOnce(uint8_t station, uint16_t reg, uint16_t value, WriteResult &result)
{
    return Write(kWriteOnce, station, reg, value, result);
}

bool WriteDriveRegisterOnce(uint8_t station, uint16_t reg, uint16_t value)
{
    WriteResult result;
    return WriteDriveRegisterOnce(station, reg, value, result);
}

bool ReadDriveRegister(uint8_t station, uint16_t reg, uint16_t &value) { return Read(kRead, station, reg, value); }

bool ReadDriveRegisterLogged(uint8_t station, uint16_t reg, uint16_t &value, bool &ignored)
{
    ignored = false;
    const RequestResult r = RunRequest(kReadLogged, station, reg, 0);
    value = r.ok && !r.ignored ? r.value : 0;
    ignored = r.ignored;
    return r.ok;
}

bool ReadDriveRegisterQuiet(uint8_t station, uint16_t reg, uint16_t &value)
{
    return Read(kReadQuiet, station, reg, value);
}

bool ReadDriveRegisterQuietUncounted(uint8_t station, uint16_t reg, uint16_t &value)
{
    return Read(kReadQuietUncounted, station, reg, value);
}

bool ReadDriveRegisterOnce(uint8_t station, uint16_t reg, uint16_t &value)
{
    return Read(kReadOnce, station, reg, value);
}

bool RequestInProgress() { return g_inRequest; }

void ClearReceiveBuffer()
{
    ReceiveBuffer.Received = false;
    ReceiveBuffer.Count = 0;
    ReceiveBuffer.Bytes.fill(0);
}

void RestartResponseWatchdog() { ArmReplyWatchdog(); }

bool SendFrame(const QByteArray &frame) { return SendOn(ActiveMedium(), frame); }

void IPPORT1DataIn(const QByteArray &bytes)
{
    g_tcpReplies.append(bytes);
    if (ReceiveBuffer.Count < 1000) {
        for (const char byte : bytes) {
            ReceiveBuffer.Bytes[static_cast<size_t>(ReceiveBuffer.Count)] = static_cast<uint8_t>(byte);
            if (ReceiveBuffer.Count >= 1000) {
                ReceiveBuffer.Count = 0;
            } else {
                ++ReceiveBuffer.Count;
            }
        }
    }
    ReceiveBuffer.Received = true;
}

void ResetTcpReplyStream() { g_tcpReplies.reset(); }

void ForgetOwedSerialAnswers() { g_serialLine.writeOff(); }

bool IsDriveRunning(bool &running)
{
    running = false;
    uint16_t value = 0;
    if (!ReadDriveRegister(static_cast<uint8_t>(CommSettings.NodeAddress), RunStateRegister, value)) return false;
    running = (value & 1) != 0;
    return true;
}

bool CheckDriveStopped()
{
    bool running = false;
    if (!IsDriveRunning(running)) return false;
    if (running) {
        ShowCommNotice(
            QStringLiteral("The Pemtra is currently running, in order to continue the Pemtra has to be stopped!"));
        return false;
    }
    return true;
}

bool ReadDriveStatus(uint16_t &value)
{
    return ReadDriveRegisterQuiet(static_cast<uint8_t>(CommSettings.NodeAddress), StatusRegister, value);
}

void NibbleToBinaryText(int n, QString &text)
{
    if (n < 0 || n > 15) return;
    text.clear();
    for (int bit = 3; bit >= 0; --bit) text.append(((n >> bit) & 1) ? QLatin1Char('1') : QLatin1Char('0'));
}

} // namespace pemtra
