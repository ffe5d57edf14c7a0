#include "tests/LineModel.h"

#include "comm/ModbusFrames.h"
#include "tests/DriveEmulator.h"

#include <algorithm>

namespace pemtra::test {

namespace {

// Values: two bits of kind (held, the other device's, written even or odd
// times), six of the station and eight of the register.
constexpr int kHeld = 0;
constexpr int kOtherDevice = 1;
constexpr int kWritten = 2;

uint16_t Named(int kind, uint8_t station, uint16_t reg)
{
    return static_cast<uint16_t>(kind << 14 | (station & 0x3F) << 8 | (reg & 0xFF));
}

} // namespace

AnswerTime AnswersIn(qint64 ms)
{
    return [ms](int) { return std::optional<qint64>(ms); };
}

AnswerTime NeverAnswers()
{
    return [](int) { return std::optional<qint64>(); };
}

uint16_t LineValue(uint8_t station, uint16_t reg) { return Named(kHeld, station, reg); }
uint16_t OtherDeviceValue(uint8_t station, uint16_t reg) { return Named(kOtherDevice, station, reg); }
uint16_t LineWriteValue(uint8_t station, uint16_t reg, int n) { return Named(kWritten + (n & 1), station, reg); }

NamedRegister RegisterNamedBy(uint16_t value)
{
    return {static_cast<uint8_t>(value >> 8 & 0x3F), static_cast<uint16_t>(value & 0xFF), (value >> 14) == kOtherDevice};
}

bool LineModel::draw(double share)
{
    return share > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < share;
}

bool LineModel::inOutage(qint64 at) const
{
    return std::any_of(m_outages.begin(), m_outages.end(),
                       [at](const std::pair<qint64, qint64> &spell) { return at >= spell.first && at < spell.second; });
}

void LineModel::noise(qint64 from, qint64 to)
{
    for (qint64 at = from; at < to; at += std::uniform_int_distribution<qint64>(1, 20)(m_random)) {
        QByteArray bytes;
        const int size = std::uniform_int_distribution<int>(1, 12)(m_random);
        for (int i = 0; i < size; ++i) bytes.append(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(m_random)));
        put(at, bytes);
    }
}

void LineModel::outage(qint64 from, qint64 to) { m_outages.emplace_back(from, to); }

void LineModel::put(qint64 at, const QByteArray &bytes) { m_line.emplace(at, OnLine{bytes, {{bytes.size(), 0}}}); }

// A reply an adapter may hand over in two or three pieces, cut anywhere.
void LineModel::onLine(qint64 at, const QByteArray &bytes, bool mayComeInPieces, int fate)
{
    OnLine item{bytes, {}, fate};
    if (mayComeInPieces && bytes.size() > 1 && draw(trouble.pieces)) {
        const int count = std::uniform_int_distribution<int>(2, std::min<int>(3, static_cast<int>(bytes.size())))(m_random);
        std::vector<int> cuts;
        while (static_cast<int>(cuts.size()) < count - 1) {
            const int cut = std::uniform_int_distribution<int>(1, static_cast<int>(bytes.size()) - 1)(m_random);
            if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(static_cast<int>(bytes.size()));
        int from = 0;
        for (const int cut : cuts) {
            const qint64 gap = from == 0 ? 0 : std::uniform_int_distribution<qint64>(0, trouble.pieceGapMs)(m_random);
            item.pieces.emplace_back(cut - from, gap);
            from = cut;
        }
    } else {
        item.pieces.emplace_back(static_cast<int>(bytes.size()), 0);
    }
    m_line.emplace(at, std::move(item));
}

bool LineModel::reaches(qint64 at, std::span<const uint8_t> frame)
{
    if (trouble.echo && !inOutage(at))
        put(at + kLineHopMs + trouble.echoAfterMs, QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size())));
    // Drawn for every frame, so that a run is made again from its seed.
    const bool lost = draw(trouble.lost);
    return !lost && !inOutage(at);
}

bool LineModel::answer(qint64 at, const QByteArray &bytes) { return answerOf(at, bytes, -1); }

bool LineModel::answerOf(qint64 at, const QByteArray &bytes, int fate)
{
    if (inOutage(at)) return false;
    QByteArray onWay = bytes;
    const bool damaged = draw(trouble.damaged);
    if (damaged) {
        const int byte = std::uniform_int_distribution<int>(1, static_cast<int>(onWay.size()) - 1)(m_random);
        onWay[byte] = static_cast<char>(onWay[byte] ^ (1 << std::uniform_int_distribution<int>(0, 7)(m_random)));
    }
    onLine(at, onWay, true, fate);
    return damaged;
}

void LineModel::sent(qint64 at, std::span<const uint8_t> frame)
{
    const bool reached = reaches(at, frame);
    if (frame.size() < 8) return;
    LineFrameFate fate;
    fate.sentAt = at;
    fate.station = frame[0];
    fate.function = frame[1];
    fate.reg = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
    fate.value = static_cast<uint16_t>(frame[4] << 8 | frame[5]);
    const auto found = m_stations.find(fate.station);
    if (found == m_stations.end()) {
        m_fates.push_back(fate);
        return;
    }
    Station &station = found->second;
    const LineStation &setup = station.setup;
    const int number = station.frames++;
    if (!reached) {
        m_fates.push_back(fate);
        return;
    }
    const std::optional<qint64> ms = setup.answerMs(number);
    const bool silent = setup.silentRegisters.count(fate.reg) != 0;
    const qint64 takeUp = setup.inTurn ? std::max(at, station.busyUntil) : at;
    std::optional<qint64> answerAt;
    if (ms && setup.inTurn) station.busyUntil = takeUp + *ms;
    if (ms && !silent) {
        fate.reached = true;
        answerAt = takeUp + *ms + kLineHopMs;
        QByteArray reply;
        reply.append(static_cast<char>(fate.station));
        if (setup.refusedRegisters.count(fate.reg) != 0) {
            reply.append(static_cast<char>(fate.function | ExceptionFlag));
            reply.append(char(2));
            reply = WithRtuCrc(reply);
        } else if (fate.function == WriteFunction) {
            station.written[fate.reg] = fate.value;
            reply = QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
        } else {
            reply = RtuReadReply(fate.station, value(fate.station, fate.reg));
        }
        fate.answered = !inOutage(*answerAt);
        fate.answerAt = *answerAt;
        if (fate.answered) fate.damaged = answerOf(*answerAt, reply, static_cast<int>(m_fates.size()));
        if (const std::optional<qint64> copy = setup.copyAfterMs(number); copy && !inOutage(*answerAt + *copy))
            onLine(*answerAt + *copy, reply, true);
    }
    if (setup.otherDeviceMs && fate.function == ReadFunction) {
        const qint64 otherAt = std::max(at + kLineHopMs, answerAt.value_or(at + 5 + kLineHopMs) + *setup.otherDeviceMs);
        if (!inOutage(otherAt)) onLine(otherAt, RtuReadReply(fate.station, OtherDeviceValue(fate.station, fate.reg)), true);
    }
    m_fates.push_back(fate);
}

uint16_t LineModel::value(uint8_t station, uint16_t reg) const
{
    const auto found = m_stations.find(station);
    if (found != m_stations.end())
        if (const auto written = found->second.written.find(reg); written != found->second.written.end()) return written->second;
    return LineValue(station, reg);
}

// The line carries bytes in the order they went on it: a piece an adapter
// hands over late holds back the bytes behind it.
void LineModel::deliverUpTo(qint64 now)
{
    while (!m_line.empty() && std::max(m_line.begin()->first, m_lastDelivery) <= now) {
        const auto [at, item] = *m_line.begin();
        m_line.erase(m_line.begin());
        if (inOutage(at)) continue;
        int from = 0;
        qint64 when = std::max(at, m_lastDelivery);
        if (item.fate >= 0) m_fates[static_cast<size_t>(item.fate)].firstByteAt = when;
        for (const auto &[size, gap] : item.pieces) {
            when += gap;
            m_delivered.push_back({when, item.bytes.mid(from, size)});
            m_handedOver.push_back(m_delivered.back());
            from += size;
        }
        if (item.fate >= 0) m_fates[static_cast<size_t>(item.fate)].lastByteAt = when;
        m_lastDelivery = when;
    }
}

std::optional<qint64> LineModel::nextArrival() const
{
    std::optional<qint64> next;
    if (!m_delivered.empty()) next = m_delivered.front().at;
    if (!m_line.empty()) {
        const qint64 line = std::max(m_line.begin()->first, m_lastDelivery);
        next = next ? std::min(*next, line) : line;
    }
    return next;
}

std::optional<LineArrival> LineModel::take(qint64 now)
{
    deliverUpTo(now);
    if (m_delivered.empty() || m_delivered.front().at > now) return std::nullopt;
    LineArrival arrival = std::move(m_delivered.front());
    m_delivered.pop_front();
    return arrival;
}

void LineModel::dropAll()
{
    m_line.clear();
    m_delivered.clear();
}

Envelope CheckEnvelope(const std::vector<LineFrameFate> &fates, qint64 silentMs, qint64 slackMs)
{
    std::map<uint8_t, const LineFrameFate *> last;  // each station's answer before
    for (const LineFrameFate &fate : fates) {
        if (!fate.answered || fate.damaged || fate.firstByteAt == 0) continue;
        const LineFrameFate *before = last[fate.station];
        last[fate.station] = &fate;
        const auto left = [&fate](const std::string &what) {
            return Envelope{false, "the frame sent at " + std::to_string(fate.sentAt) + " ms, answered at " +
                                       std::to_string(fate.firstByteAt) + " ms, " + what};
        };
        if (before && fate.answerAt < before->answerAt) return left("before the frame sent ahead of it");
        if (before && before->firstByteAt > fate.sentAt) {
            const qint64 lateness = before->firstByteAt - before->sentAt;
            if (fate.firstByteAt > before->firstByteAt + lateness + lateness / 4 + slackMs)
                return left("more than a quarter later than the answer before it");
        } else if (fate.firstByteAt - fate.sentAt > silentMs) {
            return left("later than a station may answer at all");
        }
    }
    return {};
}

} // namespace pemtra::test
