#pragma once
// The serial line's ledger on a clock the test moves, on the line the model
// plays (tests/LineModel): the program's port, and a link that makes quiet
// requests as the request layer makes them. Shared by the ledger's tests.

#include "comm/ModbusFrames.h"
#include "comm/SerialLineLedger.h"
#include "tests/DriveEmulator.h"
#include "tests/LineModel.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <map>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace pemtra::test::line {

constexpr uint8_t kStation = 31;
constexpr int kTries = 5;

class TestClock final : public LineClock {
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 1000;
};

// A response delay of 100 ms, a frame's time at 9600 bit/s, five tries.
constexpr LineTimes kTimes{100, 9, 500};
constexpr qint64 kHopMs = test::kLineHopMs;
// The slack the line gives a station's timing, at a response delay of 100 ms.
constexpr qint64 kSlackMs = kTimes.replyFrame + kTimes.responseDelay / 4;

using test::WithRtuCrc;

constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};
inline uint16_t OwnValue(uint16_t reg) { return test::LineValue(kStation, reg); }

inline QByteArray ReadReply(uint16_t value) { return test::RtuReadReply(kStation, value); }

inline std::span<const uint8_t> Span(const QByteArray &bytes)
{
    return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
}

// The program's port on the test's clock, on the line the model plays: bytes
// arrive at their time, and a wait moves the clock to the next arrival or its
// end. A window's loop may run inside a wait: the wait then returns that much
// later, the bytes keeping the time they came. While the port is closed, what
// arrives is lost. Frames sent go on the model's line, or, where the test
// plays the line itself, to the test.
//
// The program may also be busy for a spell inside a wait (stall) without
// looking at the port, as a busy machine or a window's loop holds it: the
// bytes that came meanwhile are handed over after it as one, stamped as the
// real port stamps them, not before the last look before the spell and by
// the look after it. Outside such spells the port stamps bytes with the time
// they came.
//
// Held for a count of bytes (expectBytes), the port reports bytes only once
// that many came, or the wait's time comes: what it then hands over comes as
// one, not before its last look found it empty (or a tick of the program's
// timer before the first of them, as the real port looks on every tick).
class ModelLine final : public LinePort {
public:
    ModelLine(TestClock &clock, test::LineModel &model) : m_clock(clock), m_model(model) {}

    // Inside the wait after `waits` more.
    void runLoopInsideWait(qint64 ms, int waits = 0)
    {
        m_loopMs = ms;
        m_waitsBeforeLoop = waits;
    }
    void loseUntil(qint64 until) { m_lostUntil = until; }
    // When the program last looked at the port: what came by then it has.
    qint64 lookedAt() const { return m_lookedAt; }

    // Busy for `ms` from `at`, if a wait runs then; one that begins while
    // none does is not.
    void stall(qint64 at, qint64 ms) { m_planned.emplace(at, ms); }
    struct Spell {
        qint64 from = 0;
        qint64 to = 0;
    };
    // The stalls that came, in order.
    const std::vector<Spell> &stalls() const { return m_stalls; }
    // How long of `from` to `to` the program was stalled.
    qint64 stalledWithin(qint64 from, qint64 to) const
    {
        qint64 ms = 0;
        for (const Spell &spell : m_stalls) ms += std::max<qint64>(0, std::min(to, spell.to) - std::max(from, spell.from));
        return ms;
    }

    bool isOpen() const override { return open; }
    QString device() const override { return m_device; }

    // The port opened again at once on `device`: on other settings, as the
    // program names the device it is open on then. What the port held and
    // had not handed over is lost.
    void openOn(const QString &device)
    {
        m_device = device;
        m_held.reset();
        m_pending.clear();
    }

    std::vector<uint8_t> readArrival(CameAt &at) override
    {
        const qint64 looked = std::exchange(m_lookedAt, m_clock.now);
        std::erase_if(m_pending, [this](const test::LineArrival &arrival) { return arrival.at < m_lostUntil; });
        if (!m_pending.empty()) {
            // A stall may have ended the wait before all it holds came.
            const auto due = std::find_if(m_pending.begin(), m_pending.end(),
                                          [this](const test::LineArrival &arrival) { return arrival.at > m_clock.now; });
            if (due == m_pending.begin()) return {};
            const qint64 first = m_pending.front().at;
            QByteArray bytes;
            for (auto arrival = m_pending.begin(); arrival != due; ++arrival) bytes += arrival->bytes;
            m_pending.erase(m_pending.begin(), due);
            if (m_pending.empty())
                while (std::optional<test::LineArrival> more = next()) bytes += more->bytes;
            at = {std::min(first, std::max(looked, first - kTickMs)), m_clock.now};
            if (const Spell *spell = stallOf(first)) at.earliest = std::min(at.earliest, spell->from);
            const auto span = Span(bytes);
            return {span.begin(), span.end()};
        }
        std::optional<test::LineArrival> arrival = next();
        if (!arrival) return {};
        QByteArray bytes = arrival->bytes;
        at = {arrival->at, arrival->at};
        if (const Spell *spell = stallOf(arrival->at)) {
            while (std::optional<test::LineArrival> more = next()) {
                if (stallOf(more->at) != spell) {
                    m_held = std::move(more);
                    break;
                }
                bytes += more->bytes;
            }
            at = {spell->from, spell->to};
        }
        const auto span = Span(bytes);
        return {span.begin(), span.end()};
    }

    // Asks `done` again whenever bytes come or its time comes, on the
    // test's clock, which the wait moves on to that moment. Once the program
    // is ending, a wait whose `done` does not hold at once is cut short, as
    // the program's waits are.
    bool waitUntil(const LineClock &clock, const std::function<bool(qint64 &wake)> &done) override
    {
        for (;;) {
            qint64 wake = std::numeric_limits<qint64>::max();
            m_expected = 0;
            if (done(wake)) return true;
            if (ending) return false;
            if (wake == std::numeric_limits<qint64>::max()) wake = clock.nowMs() + 1000;
            waitForBytes(std::max<qint64>(wake - clock.nowMs(), 0));
        }
    }

    void expectBytes(int count) override { m_expected = count; }

    // Until a byte comes (held: the count) or `ms` passed, with the stalls
    // and the loop the test set.
    void waitForBytes(qint64 ms)
    {
        const qint64 end = m_clock.now + std::max<qint64>(ms, 0);
        const std::optional<qint64> next = m_held ? std::optional<qint64>(m_held->at) : m_model.nextArrival();
        qint64 wake = next && *next <= end ? std::max(m_clock.now, *next) : end;
        if (m_expected > 1) wake = heldUntil(end);
        while (!m_planned.empty() && m_planned.begin()->first < m_clock.now) m_planned.erase(m_planned.begin());
        if (!m_planned.empty() && m_planned.begin()->first < wake) {
            const auto [from, stalled] = *m_planned.begin();
            m_planned.erase(m_planned.begin());
            m_stalls.push_back({from, from + stalled});
            m_clock.now = from + stalled;
        } else {
            m_clock.now = wake;
        }
        if (m_waitsBeforeLoop-- == 0) {
            m_clock.now += m_loopMs;
            m_loopMs = 0;
        }
    }

    bool send(std::span<const uint8_t> frame) override
    {
        if (!open) return false;
        ++sent;
        if (!toNobody) m_model.sent(m_clock.now, frame);
        return true;
    }

    bool open = true;
    bool ending = false;  // the program is ending
    int sent = 0;
    // While set, frames sent reach nobody: what comes back, the test puts
    // on the line itself.
    bool toNobody = false;

private:
    // How often the program looks at the port while it is held.
    static constexpr qint64 kTickMs = 25;

    // Held: when the count came, taken from the line as the port keeps
    // them; else `end`.
    qint64 heldUntil(qint64 end)
    {
        qsizetype have = 0;
        for (const test::LineArrival &arrival : m_pending) have += arrival.bytes.size();
        for (;;) {
            const std::optional<qint64> next = m_held ? std::optional<qint64>(m_held->at) : m_model.nextArrival();
            if (!next || *next > end) return end;
            const qint64 at = std::max(m_clock.now, *next);
            // The line hands its bytes over once they came: the next
            // arrival is known only then.
            std::optional<test::LineArrival> arrival =
                m_held ? std::exchange(m_held, std::nullopt) : m_model.take(at);
            if (!arrival) continue;
            if (arrival->at < m_lostUntil) continue;
            have += arrival->bytes.size();
            m_pending.push_back(std::move(*arrival));
            if (have >= m_expected) return at;
        }
    }

    // The next bytes that reached the port by now, and were not lost.
    std::optional<test::LineArrival> next()
    {
        if (m_held) return std::exchange(m_held, std::nullopt);
        while (std::optional<test::LineArrival> arrival = m_model.take(m_clock.now))
            if (arrival->at >= m_lostUntil) return arrival;
        return std::nullopt;
    }

    // The stall bytes that came at `at` came in, if any.
    const Spell *stallOf(qint64 at) const
    {
        for (auto spell = m_stalls.rbegin(); spell != m_stalls.rend() && spell->to >= at; ++spell)
            if (spell->from < at) return &*spell;
        return nullptr;
    }

    TestClock &m_clock;
    test::LineModel &m_model;
    qint64 m_loopMs = 0;
    int m_waitsBeforeLoop = -1;
    qint64 m_lostUntil = 0;
    qint64 m_lookedAt = 0;
    QString m_device = QStringLiteral("/dev/ttyUSB0");
    std::multimap<qint64, qint64> m_planned;  // stalls to come: from, ms
    std::vector<Spell> m_stalls;
    std::optional<test::LineArrival> m_held;  // taken from the model, not yet handed over
    int m_expected = 0;                        // held for so many bytes
    std::vector<test::LineArrival> m_pending;  // came while held, not yet handed over
};

struct Read {
    uint16_t reg = 0;
    uint8_t station = kStation;
    bool write = false;
    uint16_t written = 0;     // the value a write wrote
    bool ok = false;
    uint16_t value = 0;       // read, or of a write, the value its confirmation names
    bool tooLong = false;     // it could not go out in its time
    int sent = 0;             // frames it sent
    qint64 startedAt = 0;
    qint64 sentAt = 0;        // its first frame, or when it gave up
    qint64 endedAt = 0;
    qint64 settleCapMs = 0;   // the whole request's time and the bound, when it began
    size_t firstFrame = 0;    // its frames' fates on the model's line, from
    LineTimes times{};        // the line's, as it went out
    bool echo = false;        // the converter's echo declared
    bool echoOnLine = false;  // and sent: the converter's
    // A read that took a value not of its register, or a write the
    // confirmation of another.
    bool wrong() const
    {
        if (!ok) return false;
        if (write) return value != written;
        const test::NamedRegister named = test::RegisterNamedBy(value);
        return named.otherDevice || named.station != station || named.reg != (reg & 0xFF);
    }
    qint64 settleMs() const { return sentAt - startedAt; }
    qint64 tookMs() const { return endedAt - startedAt; }
};

// A link on the model's line: quiet reads as the request layer makes them,
// with the drive at the station behind it.
class Link {
public:
    explicit Link(quint64 seed = 1, uint8_t driveStation = kStation) : model(seed), m_drive(driveStation)
    {
        model.station(driveStation);
    }

    test::LineStation &drive() { return model.station(m_drive); }

    Read read(uint16_t reg, uint8_t station = kStation) { return request({reg, station}); }

    Read write(uint16_t reg, uint16_t value, uint8_t station = kStation)
    {
        Read write{reg, station, true, value};
        return request(write);
    }

    // A quiet request as the request layer makes it: five tries, each taking
    // only its own answer, a whole reply of its kind that passes the layer's
    // checks (a write's names its register).
    Read request(Read read)
    {
        read.startedAt = clock.now;
        read.times = times;
        read.echo = echoed();
        read.echoOnLine = model.trouble.echo;
        ledger.beginRequest(times);
        read.settleCapMs = times.wholeRequest + std::max(ledger.silentBound(), ledger.heldBound());
        const QByteArray frame = read.write ? BuildWriteRequestRtu(read.station, read.reg, read.written)
                                            : BuildReadRequestRtu(read.station, read.reg);
        const int sentBefore = line.sent;
        read.firstFrame = model.fates().size();
        for (int t = 0; t < kTries && !read.ok; ++t) {
            const TryReply reply = ledger.exchange(line, Span(frame), read.echo, 1001);
            noticeCheck();
            if (t == 0) read.sentAt = sentBefore == line.sent ? clock.now : firstSendAt(sentBefore);
            if (reply.sent != TryReply::Sent::Sent) {
                read.tooLong = reply.sent == TryReply::Sent::TooLong;
                break;
            }
            if (reply.whose != Whose::Own) continue;
            const auto word = [&reply](size_t at) { return static_cast<uint16_t>(reply.bytes[at] << 8 | reply.bytes[at + 1]); };
            if (read.write && reply.bytes.size() == RtuWriteReplyLength && reply.bytes[1] == WriteFunction) {
                if (word(2) != read.reg) continue;
                read.ok = true;
                read.value = word(4);
            } else if (!read.write && reply.bytes.size() == RtuReadReplyLength && reply.bytes[1] == ReadFunction) {
                if (reply.bytes[2] != 2) continue;
                read.ok = true;
                read.value = word(3);
            } else {
                break;  // an exception: the drive refused it, no try more
            }
        }
        read.sent = line.sent - sentBefore;
        read.endedAt = clock.now;
        reads.push_back(read);
        return read;
    }

    void readInTurn(int count)
    {
        for (int i = 0; i < count; ++i) read(kRegisters[reads.size() % kRegisters.size()]);
    }

    // How long a request for another register starting now waits for a quiet
    // line: its frame goes out to nobody.
    qint64 quietWait(FrameAsk ask = {kStation, ReadFunction, 0x0200, 0})
    {
        const qint64 start = clock.now;
        ledger.beginRequest(times);
        line.toNobody = true;
        const QByteArray frame = ask.function == WriteFunction ? BuildWriteRequestRtu(ask.station, ask.reg, ask.value)
                                                                : BuildReadRequestRtu(ask.station, ask.reg);
        ledger.send(line, Span(frame), false);
        line.toNobody = false;
        noticeCheck();
        return clock.now - start;
    }

    void pass(qint64 ms) { clock.now += ms; }

    // The port closed for a moment, and opened again on the same line:
    // answers that come meanwhile are lost, and so are those the program
    // had not read whole when it closed.
    void closeAndReopen(qint64 ms)
    {
        ledger.portClosed();
        model.lostToMaster(std::min(line.lookedAt() + 1, clock.now - model.pauseMs()), clock.now + ms);
        line.loseUntil(clock.now + ms);
        closed.emplace_back(clock.now, clock.now + ms);
        clock.now += ms;
    }
    std::vector<std::pair<qint64, qint64>> closed;  // the spells the port was closed

    // The line's speed changed on a live link, as the communication setup
    // changes it: the port opens again on it at once, and what was on its
    // way at the old speed is lost.
    void changeSettings(const LineTimes &newTimes, int bitsPerSecond)
    {
        model.dropAll();
        model.trouble.bitsPerSecond = bitsPerSecond;
        times = newTimes;
        line.openOn(QStringLiteral("/dev/ttyUSB0 %1 bit/s").arg(bitsPerSecond));
    }

    // Whether the program declares the converter's echo, as the setup's box
    // says; the converter sends it back or not all the same (model.trouble.echo).
    // Ticked or unticked on a live link, the port stays open on the same line.
    void declareEcho(bool echo) { echoDeclared = echo; }
    bool echoed() const { return echoDeclared.value_or(model.trouble.echo); }

    int wrong(size_t from = 0, size_t to = SIZE_MAX) const
    {
        int count = 0;
        for (size_t i = from; i < std::min(to, reads.size()); ++i) count += reads[i].wrong() ? 1 : 0;
        return count;
    }
    int answered(size_t from = 0) const
    {
        int count = 0;
        for (size_t i = from; i < reads.size(); ++i) count += reads[i].ok ? 1 : 0;
        return count;
    }
    // Reads that took another's value before the notice (all of them when none came), and after it.
    int wrongBeforeNotice() const { return wrong(0, noticeAtRead.value_or(reads.size())); }
    int wrongAfterNotice() const { return noticeAtRead ? wrong(*noticeAtRead + 1) : 0; }

    LineTimes times = kTimes;
    // Unset, the program declares just what the converter does.
    std::optional<bool> echoDeclared;
    TestClock clock;
    test::LineModel model;
    ModelLine line{clock, model};
    SerialLineLedger ledger{clock};
    std::vector<Read> reads;
    int notices = 0;
    std::optional<size_t> noticeAtRead;  // the read that was running when the user was first told
    std::vector<size_t> noticeReads;     // and each time
    std::optional<qint64> noticeAt;
    std::vector<qint64> lateNotices;
    std::vector<qint64> lateNoticeAt;  // when each was told

private:
    qint64 firstSendAt(int sentBefore) const
    {
        const auto &fates = model.fates();
        const size_t first = fates.size() - static_cast<size_t>(line.sent - sentBefore);
        return first < fates.size() ? fates[first].sentAt : clock.now;
    }

    void noticeCheck()
    {
        if (const auto late = ledger.takeLateNotice()) {
            lateNotices.push_back(*late);
            lateNoticeAt.push_back(clock.now);
        }
        if (!ledger.takeExtraNotice()) return;
        ++notices;
        noticeReads.push_back(reads.size());
        if (!noticeAtRead) {
            noticeAtRead = reads.size();
            noticeAt = clock.now;
        }
    }

    uint8_t m_drive = kStation;
};

} // namespace pemtra::test::line
