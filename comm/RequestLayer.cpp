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
#include "comm/SerialLineLedger.h"
#include "comm/TcpReplyStream.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/TimedWait.h"
#include "platform/Waits.h"

#include <QRandomGenerator>
#include <QTimer>
#include <algorithm>
#include <limits>
#include <utility>
#include <memory>
#include <optional>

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
// The last request routine was turned away because another request was in flight.
bool g_turnedAway = false;
// The try just made failed, but not for want of an answer: the drive
// answered and the line counted the answer to an earlier frame, or two
// answers left it in doubt; or nothing went out, the line holding the
// request behind frames the drive is still answering. No failure of the link.
bool g_tryNoFailure = false;
// What the last report of the request in progress said.
ReplyFinding g_reported;

const SteadyLineClock g_lineClock;
std::unique_ptr<SerialLineLedger> g_serialLine = std::make_unique<SerialLineLedger>(g_lineClock);

LineTimes CurrentLineTimes()
{
    // 8 data bits between a start and a stop bit.
    constexpr qint64 kBitsPerByte = 10;
    const qint64 delayMs =
        static_cast<qint64>(std::max(CommSettings.TransmitDelay, 0)) * TickTimers::instance().Delay.interval();
    const qint64 bitsPerSecond = std::max(DriveLink::instance().COMM1.baudRate(), 1);
    LineTimes times;
    times.responseDelay = std::max<qint64>(CommSettings.ResponseDelay, 0);
    times.replyFrame = (RtuWriteReplyLength * kBitsPerByte * 1000 + bitsPerSecond - 1) / bitsPerSecond;
    times.wholeRequest = kSerialTries * (times.responseDelay + delayMs);
    return times;
}

// In the event log and the status strip: answers nobody asked for, once a
// link; and how late the drive answers, whenever that changed, or that it
// answers in time again (the strip only).
void TellLineNotices()
{
    if (const auto echo = g_serialLine->takeEchoNotice()) {
        LogCommEvent(QStringLiteral("Communication Error: ") + LineEchoText(*echo));
        emit ProgramEvents::instance().lineEchoNotAsDeclared(LineEchoText(*echo));
    }
    if (g_serialLine->takeExtraNotice()) {
        LogCommEvent(QStringLiteral("Communication Error: ") + ExtraAnswersText());
        emit ProgramEvents::instance().driveAnsweredUnasked(ExtraAnswersText());
    }
    if (const auto latest = g_serialLine->takeLateNotice()) {
        const qint64 responseDelay = std::max(CommSettings.ResponseDelay, 0);
        if (*latest > 0) LogCommEvent(QStringLiteral("Communication Error: ") + LateAnswersText(*latest, responseDelay));
        emit ProgramEvents::instance().driveAnswersLate(*latest, responseDelay);
    }
}

// The drive link's serial port as the serial line's ledger reads and writes it.
class DriveSerialLine final : public LinePort {
public:
    bool isOpen() const override { return port().isOpen(); }
    // The converter's echo is no part of the line: frames sent before it was
    // declared or given up are still answered on it.
    QString device() const override { return port().lineIdentity(); }

    std::vector<uint8_t> readArrival(CameAt &at) override
    {
        platform::ArrivalTime time;
        const QByteArray bytes = port().readArrival(time);
        at = {time.earliest, time.latest};
        return {bytes.begin(), bytes.end()};
    }

    // One event loop for the whole wait: the port's bytes and the timer set
    // to the wake ask `done` again; other events that wake waits (the tick,
    // other ports) do not, as nothing `done` reads moved. While `done` waits
    // for the rest of a reply begun, the port is held until it is there.
    bool waitUntil(const LineClock &clock, const std::function<bool(qint64 &wake)> &done) override
    {
        constexpr qint64 kNoWake = std::numeric_limits<qint64>::max();
        qint64 wake = kNoWake;
        m_expected = 0;
        // Most waits before a frame goes out are over at once: no timer, no loop.
        if (done(wake)) return true;
        // One timer for the line's waits; a wait inside another (none runs
        // inside a request) makes its own.
        static WakeTimer &shared = *new WakeTimer;  // to the end of the process, like the tick timers
        std::optional<WakeTimer> own;
        WakeTimer &timer = shared.inUse ? own.emplace() : shared;
        timer.inUse = true;
        // The timer is set again only when the time to wake came nearer, not
        // on every piece that comes: set for sooner, it only asks `done` once
        // more, which costs less than setting it again.
        qint64 armedFor = kNoWake - 1;
        const auto arm = [&] {
            port().holdReadsFor(m_expected);
            if (armedFor <= wake && timer.timer.isActive()) return;
            armedFor = wake;
            timer.fired = false;
            const qint64 ms = wake == kNoWake ? 1000 : wake - clock.nowMs();
            timer.timer.start(static_cast<int>(std::clamp<qint64>(ms, 0, std::numeric_limits<int>::max())));
        };
        arm();
        bool finished = false;
        bool askedJustNow = true;  // WaitUntil asks at once: nothing can have come since
        const bool waited = WaitUntil([&] {
            if (finished) return true;
            if (std::exchange(askedJustNow, false)) return false;
            if (port().isOpen() && !port().holdsInput() && !timer.fired && clock.nowMs() < wake) return false;
            wake = kNoWake;
            m_expected = 0;
            finished = done(wake);
            if (!finished) arm();
            return finished;
        });
        port().holdReadsFor(0);
        timer.timer.stop();
        timer.inUse = false;
        return waited;
    }

    void expectBytes(int count) override { m_expected = count; }

    // As every frame goes out: the reply watchdog restarted, then the
    // transmission delay in ticks of the 25 ms delay timer.
    bool send(std::span<const uint8_t> frame) override
    {
        RestartResponseWatchdog();
        if (CommSettings.TransmitDelay > 0) WaitDelay(static_cast<uint16_t>(std::min(CommSettings.TransmitDelay, 65535)));
        if (!LinkState.PortOpen) return false;
        const QByteArray bytes(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
        if (!port().send(bytes)) {
            NoteLinkLost();
            return false;
        }
        RestartResponseWatchdog();
        return true;
    }

private:
    struct WakeTimer {
        WakeTimer()
        {
            timer.setSingleShot(true);
            timer.setTimerType(Qt::PreciseTimer);
            // A flag, not a clock reading: a timer may fire a hair early.
            QObject::connect(&timer, &QTimer::timeout, [this] {
                fired = true;
                WakeWaits();
            });
        }
        QTimer timer;
        bool fired = false;
        bool inUse = false;
    };

    static platform::SerialPortLayer &port() { return DriveLink::instance().COMM1; }
    int m_expected = 0;
};

std::span<const uint8_t> AsBytes(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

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

bool SendOn(LinkMedium medium, const QByteArray &frame)
{
    if (!LinkState.PortOpen) return false;
    DriveLink &link = DriveLink::instance();
    if (medium == LinkMedium::Serial) {
        DriveSerialLine line;
        g_serialLine->beginRequest(CurrentLineTimes());
        return g_serialLine->send(line, AsBytes(frame), LinkState.EchoActive) == TryReply::Sent::Sent;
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
    if (!LinkState.PortOpen) return TryOutcome::SendFailed;
    // Only an answer the account counts to one of the request's own frames
    // is its reply; else the bytes that came and made no frame.
    DriveSerialLine line;
    const TryReply reply = g_serialLine->exchange(line, AsBytes(frame), LinkState.EchoActive, ReceiveBufferRecord::Size);
    TellLineNotices();
    if (reply.sent == TryReply::Sent::Closed || reply.sent == TryReply::Sent::Failed) return TryOutcome::SendFailed;
    if (reply.sent == TryReply::Sent::Sent) {
        // The converter sends the frame back in front of its answer, unless
        // the line shows it sends back nothing.
        if (LinkState.EchoActive && !reply.bytes.empty() && g_serialLine->echo() != LineEcho::DeclaredNotSentBack)
            AppendReceived(frame);
        AppendReceived(QByteArray(reinterpret_cast<const char *>(reply.bytes.data()), static_cast<qsizetype>(reply.bytes.size())));
    }
    const bool own = reply.whose == Whose::Own;
    g_tryNoFailure = (reply.sent == TryReply::Sent::Sent && reply.whose == Whose::Other) ||
                     reply.sent == TryReply::Sent::TooLong;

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
    if (!finding && !own) finding = variant.window ? NotTheReplyFinding(variant.readMode) : QuietFinding(false, FindingKind::Resendable);
    // A request that could not go out has no tries left to make, and no
    // drive failed to answer it: the line held it behind frames the drive
    // was still answering.
    if (reply.sent == TryReply::Sent::TooLong) {
        ReplyFinding held;
        held.Text = HeldBackText();
        held.ReportMode = variant.write ? 0 : variant.readMode;
        held.ErrorType = 0;
        held.Kind = FindingKind::Final;
        finding = held;
    }
    return Judge(variant, finding, variant.serialTries);
}

TryOutcome TcpTry(const Variant &variant, uint16_t wireRegister, uint16_t value)
{
    TransactionId = NextTransactionId(TransactionId);
    const QByteArray frame = variant.write ? BuildWriteRequestTcp(TransactionId, wireRegister, value)
                                           : BuildReadRequestTcp(TransactionId, wireRegister);
    ClearReceiveBuffer();
    g_tcpReplies.awaitReply(TransactionId);
    if (!SendOn(LinkMedium::Tcp, frame)) return TryOutcome::SendFailed;
    const int expected = variant.write ? TcpWriteReplyLength : TcpReadReplyLength;
    // A reply of an earlier request shows the station answering in turn: it
    // is dropped, and the wait goes on afresh for the request's own.
    const auto dropEarlier = [] {
        if (g_tcpReplies.dropUnowned()) RestartResponseWatchdog();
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
    AppendReceived(g_tcpReplies.takeReply());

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
    g_turnedAway = g_inRequest;
    if (g_inRequest) {
        // Nothing of the request in flight is touched, and nothing goes out:
        // the caller tells the user (RequestTurnedAway).
        result.write = WriteResult::LineBusy;
        LogCommEvent(QStringLiteral("Communication Error: ") + TurnedAwayText());
        return result;
    }
    if (variant.write && !LinkState.WritesAllowed) {
        result.write = WriteResult::NotSent;
        return result;
    }
    // Until it ends, the waits hold the user's input back (platform/Waits.h).
    std::optional<RequestInFlightScope> inFlight(std::in_place);
    g_inRequest = true;
    LinkState.RequestBusy = true;
    LinkState.RetryCount = 0;
    const bool writesAllowed = LinkState.WritesAllowed;
    const uint16_t wireRegister = WireRegister(reg, CommSettings.RegisterBase);
    g_serialLine->beginRequest(CurrentLineTimes());

    for (;;) {
        const LinkMedium medium = ActiveMedium();
        TryOutcome outcome = TryOutcome::SendFailed;
        g_tryNoFailure = false;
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
        // A try whose answer an earlier frame took is no failure of the link:
        // counted, the answers the drive works off after an outage would
        // close a link that holds.
        case TryOutcome::Resend: Apply(g_tryNoFailure ? Count::Keep : variant.counting.resend, variant, medium); continue;
        case TryOutcome::Retry:
            Apply(g_tryNoFailure ? Count::Keep : variant.counting.retry, variant, medium);
            g_serialLine->renewDeadline();
            continue;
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
        case TryOutcome::Failed: Apply(g_tryNoFailure ? Count::Keep : variant.counting.failure, variant, medium); break;
        case TryOutcome::SendFailed: Apply(variant.counting.sendFailure, variant, medium); break;
        }
        // A write over Modbus/TCP gives the station one tick before the next request.
        if (result.ok && variant.write && medium == LinkMedium::Tcp) WaitDelay(0);
        break;
    }
    LinkState.RequestBusy = false;
    g_inRequest = false;
    // A request turned away inside this one was somebody else's.
    g_turnedAway = false;
    // Ended before the notices: what they bring about runs outside the request.
    inFlight.reset();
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

bool RequestTurnedAway() { return g_turnedAway; }

QString TurnedAwayText()
{
    return QStringLiteral("The Pemtra could not be reached: another request was using the line.");
}

bool TellIfTurnedAway()
{
    if (!g_turnedAway) return false;
    platform::showWarning(TurnedAwayText());
    return true;
}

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

void ResetSerialLine() { g_serialLine = std::make_unique<SerialLineLedger>(g_lineClock); }

void SerialPortClosed() { g_serialLine->portClosed(); }

void SerialDeviceGone() { g_serialLine->deviceGone(); }

void TakeSerialInput()
{
    DriveSerialLine line;
    g_serialLine->takeWhatCame(line);
    TellLineNotices();
}

qint64 SerialLineLateAnswersMs() { return g_serialLine->lateAnswersSinceTakenMs(); }

QString HeldBackText()
{
    return QStringLiteral("The Pemtra is still answering earlier requests: this one could not be sent in time!");
}

LineEcho SerialLineEcho() { return g_serialLine->echo(); }

QString LineEchoText(LineEcho echo)
{
    switch (echo) {
    case LineEcho::AsDeclared: break;
    case LineEcho::SentBackUndeclared: return QStringLiteral("the line sends back every request: tick Echo Back Suppression");
    case LineEcho::DeclaredNotSentBack:
        return QStringLiteral("the line sends no request back: untick Echo Back Suppression");
    }
    return {};
}

QString ExtraAnswersText()
{
    return QStringLiteral("The drive answered more often than it was asked (another device on the same address "
                          "or an echo): readings just before may belong to other requests.");
}

QString LateAnswersText(qint64 latestMs, qint64 responseDelayMs)
{
    return QStringLiteral("the drive answers up to %1 ms late; the response delay is %2 ms").arg(latestMs).arg(responseDelayMs);
}

QString LateAnswersCaption(qint64 latestMs)
{
    // Short enough to stand beside the other caption on the status strip of
    // a laptop's main window at its first size.
    return QStringLiteral("%1 ms late").arg(latestMs);
}

QString LineEchoCaption()
{
    // Short for the same reason as LateAnswersCaption's.
    return QStringLiteral("echo setting");
}

QString ExtraAnswersCaption()
{
    // Short for the same reason as LateAnswersCaption's.
    return QStringLiteral("extra answers");
}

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
