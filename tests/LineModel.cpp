/*
 * Plays a Modbus RTU line in simulated time: frames go in, the answers, echoes and stray bytes
 * they cause are queued by the time they go on the line, and are handed to the master in order
 * when asked for. sent() settles a frame's answer at once and files a LineFrameFate; the queue
 * refers to that record by index. take() moves due items from m_line to m_delivered, and only then
 * fills in what the master saw. Draws come from two seeded generators, so a run repeats only with
 * the same calls in the same order. CheckEnvelope judges the finished records on its own.
 */
#include "tests/LineModel.h"

#include "comm/ModbusFrames.h"
#include "tests/DriveEmulator.h"

#include <algorithm>
#include <utility>

namespace pemtra::test {

namespace {

// Values: two bits of kind (held, the other device's, written even or odd
// times), six of the station and eight of the register.
constexpr int kHeld = 0;
constexpr int kOtherDevice = 1;
constexpr int kWritten = 2;

uint16_t Named(int kind, uint8_t station, uint16_t reg)
{
    // Station 3, register 0x12 gives 0x0312 held, 0x4312 from the other device, 0x8312 after an
    // even write and 0xC312 after an odd one. Only the low six bits of the station and the low
    // eight of the register fit, so stations 64 apart or registers 256 apart share a value.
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
// Two writes in a row differ in bit 14, so a read shows whether it got the newer one; writes n and
// n + 2 look the same.
uint16_t LineWriteValue(uint8_t station, uint16_t reg, int n) { return Named(kWritten + (n & 1), station, reg); }

NamedRegister RegisterNamedBy(uint16_t value)
{
    // Only kind 1 counts as the other device: a held and a written value both come back with
    // otherDevice false.
    return {static_cast<uint8_t>(value >> 8 & 0x3F), static_cast<uint16_t>(value & 0xFF), (value >> 14) == kOtherDevice};
}

bool LineModel::draw(double share)
{
    // A share of 0 takes nothing from the generator, so switching a trouble on shifts the draws
    // that follow it. A share of 1 always hits, as the number drawn stays below 1.
    return share > 0 && std::uniform_real_distribution<double>(0, 1)(m_random) < share;
}

bool LineModel::inOutage(qint64 at) const
{
    // Spells include their start and exclude their end: an outage from 100 to 200 swallows bytes
    // at 100 and passes those at 200.
    return std::any_of(m_outages.begin(), m_outages.end(),
                       [at](const std::pair<qint64, qint64> &spell) { return at >= spell.first && at < spell.second; });
}

void LineModel::noise(qint64 from, qint64 to, bool heardThrough)
{
    // reaches() looks only at the spells listed here, so noise that is heard through still mixes
    // with the answers but stops no frame.
    if (!heardThrough) m_noiseSpells.emplace_back(from, to);
    // The whole spell is drawn and queued at the call, from the generator the frames use too, so
    // where noise() is called in a run matters to later draws.
    for (qint64 at = from; at < to; at += std::uniform_int_distribution<qint64>(1, 20)(m_random)) {
        QByteArray bytes;
        const int size = std::uniform_int_distribution<int>(1, 12)(m_random);
        for (int i = 0; i < size; ++i) bytes.append(static_cast<char>(std::uniform_int_distribution<int>(0, 255)(m_random)));
        m_line.emplace(at, OnLine{bytes, {{bytes.size(), 0}}, -1, false, false, true, true});
    }
}

void LineModel::babble(qint64 from, qint64 to, const QByteArray &bytes)
{
    // At least 1 ms a round: where bytes take no time wireMs gives 0, and the loop would never
    // move on.
    const qint64 every = std::max<qint64>(1, wireMs(bytes.size()));
    for (qint64 at = from; at < to; at += every) m_line.emplace(at, OnLine{bytes, {{bytes.size(), 0}}, -1, false, false, false, true});
}

// Besides the checks made when a frame or answer sets out, deliverUpTo tests each queued item's
// own time, so an outage added later still swallows bytes already waiting in m_line.
void LineModel::outage(qint64 from, qint64 to) { m_outages.emplace_back(from, to); }

void LineModel::lostToMaster(qint64 from, qint64 to)
{
    m_lostToMaster.emplace_back(from, to);
    // Answers that arrived before this call are corrected here; those still to come are checked
    // against the spell in delivered(). A firstByteAt of 0 means nothing arrived yet, so such
    // records are passed over.
    for (LineFrameFate &fate : m_fates)
        if (fate.firstByteAt > 0 && fate.firstByteAt < to && fate.lastByteAt >= from) {
            fate.lostToPort = true;
            fate.seenWhole = false;
        }
}

qint64 LineModel::pauseMs() const
{
    constexpr qint64 kAt9600 = 9;
    return trouble.bitsPerSecond > 0 ? wireMs(RtuWriteReplyLength) : kAt9600;
}

void LineModel::restart(uint8_t address, qint64 at)
{
    const auto found = m_stations.find(address);
    if (found == m_stations.end()) return;
    // The work in hand is forgotten, so the next frame is taken up from here on and does not wait
    // for answers that will not come.
    found->second.busyUntil = at;
    // What went on the line at or before the restart stays, even if the master has yet to get it.
    // Items that carry no fate, such as noise and echoes, stay as well.
    for (auto item = m_line.upper_bound(at); item != m_line.end();) {
        const int fate = item->second.fate;
        if (fate < 0 || m_fates[static_cast<size_t>(fate)].station != address) {
            ++item;
            continue;
        }
        // Copies and the second device's answers are removed too, but they do not decide whether
        // the station itself answered.
        if (!item->second.extra) m_fates[static_cast<size_t>(fate)].answered = false;
        item = m_line.erase(item);
    }
}

// These bytes count neither as noise nor as an answer: they take up the wire, yet leave every
// fate's seenWhole as it is.
void LineModel::put(qint64 at, const QByteArray &bytes) { m_line.emplace(at, OnLine{bytes, {{bytes.size(), 0}}}); }

qint64 LineModel::wireMs(qsizetype bytes) const
{
    constexpr qint64 kBitsPerByte = 10;
    const qint64 speed = trouble.bitsPerSecond;
    // Rounded up to whole milliseconds: 8 bytes at 9600 bit/s are 80 bits, 8.33 ms, and give 9.
    return speed > 0 ? (bytes * kBitsPerByte * 1000 + speed - 1) / speed : 0;
}

// A frame an adapter may hand over in pieces, cut anywhere.
void LineModel::onLine(qint64 at, const QByteArray &bytes, double piecesShare, int fate, bool extra)
{
    OnLine item{bytes, {}, fate, extra};
    if (bytes.size() > 1 && draw(piecesShare)) {
        const int most = std::max(1, trouble.mostCuts) + 1;
        // Never more pieces than bytes, which also lets the loop below end, as it needs count - 1
        // different cuts. With mostCuts 2, eight bytes come in 2 or 3 pieces; cuts at 3 and 5 give
        // pieces of 3, 2 and 3 bytes.
        const int count = std::uniform_int_distribution<int>(2, std::min<int>(most, static_cast<int>(bytes.size())))(m_random);
        std::vector<int> cuts;
        while (static_cast<int>(cuts.size()) < count - 1) {
            const int cut = std::uniform_int_distribution<int>(1, static_cast<int>(bytes.size()) - 1)(m_random);
            if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
        }
        std::sort(cuts.begin(), cuts.end());
        cuts.push_back(static_cast<int>(bytes.size()));
        int from = 0;
        for (const int cut : cuts) {
            // The first piece has no pause before it. The later ones carry the pause since the
            // piece before, not a time, which deliverUpTo works out.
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
    // The echo is queued before the frame's own loss is drawn: the converter sends back even a
    // frame the station never gets.
    if (trouble.echo && !inOutage(at))
        onLine(at + kLineHopMs + trouble.echoAfterMs,
               QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size())),
               trouble.echoPieces);
    // Drawn for every frame, so that a run is made again from its seed.
    const bool lost = draw(trouble.lost);
    // Bursts follow lost frames as well, and draw from m_burstRandom so that they leave the other
    // draws alone.
    burstsAfter(at, frame);
    const bool inNoise = std::any_of(m_noiseSpells.begin(), m_noiseSpells.end(), [at](const std::pair<qint64, qint64> &spell) {
        return at >= spell.first && at < spell.second;
    });
    return !lost && !inOutage(at) && !inNoise;
}

void LineModel::burstsAfter(qint64 at, std::span<const uint8_t> frame)
{
    const LineBursts &bursts = trouble.bursts;
    // The burst is modelled on the address, function and register, the first four bytes.
    if (frame.size() < 4) return;
    const auto uniform = [this](int from, int to) { return std::uniform_int_distribution<int>(from, to)(m_burstRandom); };
    const auto putBurst = [this](qint64 burstAt, const QByteArray &bytes) {
        m_line.emplace(burstAt, OnLine{bytes, {{bytes.size(), 0}}, -1, false, true, false, true});
    };
    const auto comes = [&](double share) {
        return share > 0 && std::uniform_real_distribution<double>(0, 1)(m_burstRandom) < share;
    };
    const auto when = [&] {
        return at + std::uniform_int_distribution<qint64>(0, bursts.withinMs)(m_burstRandom);
    };
    const uint8_t station = frame[0];
    const uint8_t function = frame[1];
    if (comes(bursts.replyLike)) {
        QByteArray bytes;
        bytes.append(static_cast<char>(station));
        bytes.append(static_cast<char>(function));
        if (function == WriteFunction) {
            bytes.append(static_cast<char>(frame[2]));
            bytes.append(static_cast<char>(frame[3]));
        } else {
            bytes.append(char(2));
        }
        const int length = function == WriteFunction ? RtuWriteReplyLength : RtuReadReplyLength;
        while (bytes.size() < length - 2) bytes.append(static_cast<char>(uniform(0, 255)));
        QByteArray crc = WithRtuCrc(bytes).right(2);
        // Damaged, never by chance whole again: bytes like a reply, not one.
        const int damaged = uniform(0, 1);
        // The mask is never 0, so the byte is sure to change and the CRC cannot match.
        crc[damaged] = static_cast<char>(crc[damaged] ^ uniform(1, 255));
        putBurst(when(), bytes + crc);
    }
    if (comes(bursts.otherDamaged)) {
        std::vector<uint8_t> others;
        for (const auto &entry : m_stations)
            if (entry.first != station) others.push_back(entry.first);
        // With no other station on the line an address from 1 to 247 is drawn until it differs
        // from the one asked.
        uint8_t other = station;
        if (!others.empty())
            other = others[static_cast<size_t>(uniform(0, static_cast<int>(others.size()) - 1))];
        while (other == station) other = static_cast<uint8_t>(uniform(1, 247));
        // A write's reply is the frame that asked it.
        const auto word = [&uniform] { return static_cast<uint16_t>(uniform(0, 0xFFFF)); };
        QByteArray reply = uniform(0, 1) == 0 ? RtuReadReply(other, word()) : BuildWriteRequestRtu(other, word(), word());
        const int byte = uniform(0, static_cast<int>(reply.size()) - 1);
        // One flipped bit is enough, since a CRC-16 catches every single-bit error.
        reply[byte] = static_cast<char>(reply[byte] ^ (1 << uniform(0, 7)));
        putBurst(when(), reply);
    }
    if (comes(bursts.loneStation)) putBurst(when(), QByteArray(1, static_cast<char>(station)));
    if (comes(bursts.glitch)) putBurst(when(), QByteArray(1, static_cast<char>(uniform(0, 255))));
}

// Without a fate the answer leaves no record in fates(), and a damaged one is not counted as
// noise; the caller learns of the damage from the result.
bool LineModel::answer(qint64 at, const QByteArray &bytes) { return answerOf(at, bytes, -1); }

bool LineModel::answerOf(qint64 at, const QByteArray &bytes, int fate)
{
    if (inOutage(at)) return false;
    QByteArray onWay = bytes;
    const bool damaged = draw(trouble.damaged);
    if (damaged) {
        // Byte 0 is the station's address. Unless anyByteDamaged is set it is left out of the
        // range, so an answer open to damage then needs at least two bytes.
        const int byte =
            std::uniform_int_distribution<int>(trouble.anyByteDamaged ? 0 : 1, static_cast<int>(onWay.size()) - 1)(m_random);
        onWay[byte] = static_cast<char>(onWay[byte] ^ (1 << std::uniform_int_distribution<int>(0, 7)(m_random)));
    }
    onLine(at, onWay, trouble.pieces, fate);
    return damaged;
}

void LineModel::sent(qint64 at, std::span<const uint8_t> frame)
{
    // Called before the length check, so that a short frame is echoed and draws its troubles too,
    // though it gets no fate and no answer.
    const bool reached = reaches(at, frame);
    if (frame.size() < 8) return;
    LineFrameFate fate;
    fate.sentAt = at;
    // With the default pause of 9 ms this is 30 + 18 = 48 ms. Noise that came later than this line
    // runs is added by delivered(), which marks frames already sent.
    const qint64 within = kInNoiseMs + 2 * pauseMs();
    // Noise already on its way may reach the master after it went out.
    fate.sentIntoNoise = std::any_of(m_noiseSeen.rbegin(), m_noiseSeen.rend(), [at, within](const auto &noise) {
        return noise.second >= at && noise.first <= at + within;
    });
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
    // Lost frames are counted too, so the number given to answerMs and copyAfterMs is the frame's
    // place among those sent to this station, not among those it heard.
    const int number = station.frames++;
    if (!reached) {
        m_fates.push_back(fate);
        return;
    }
    const std::optional<qint64> ms = setup.answerMs(number);
    const bool silent = setup.silentRegisters.count(fate.reg) != 0;
    // It takes the frame up once the frame came whole, and is busy until
    // its answer went out.
    const qint64 came = at + wireMs(static_cast<qsizetype>(frame.size()));
    // Frames sent at 0 and 2 to a station that takes 5 ms, where bytes take no time: in turn the
    // second is taken up at 5 and answered at 5 + 5 + 1 = 11; on its own it is answered at 2 + 5 +
    // 1 = 8.
    const qint64 takeUp = setup.inTurn ? std::max(came, station.busyUntil) : came;
    std::optional<qint64> answerAt;
    // A silent register still costs the station its answering time and holds up the frames behind
    // it. A frame it drops, with no time given, does not.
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
            // Stored before the answer sets out, so the write holds even if the answer is then
            // damaged or falls into an outage.
            station.written[fate.reg] = fate.value;
            reply = QByteArray(reinterpret_cast<const char *>(frame.data()), static_cast<qsizetype>(frame.size()));
        } else {
            reply = RtuReadReply(fate.station, value(fate.station, fate.reg));
        }
        // In turn, the next frame waits until this answer has gone over the line as well.
        if (setup.inTurn) station.busyUntil += wireMs(reply.size());
        // The place this frame's record will take: it is pushed only at the end, so nothing in
        // between may add to m_fates.
        const int index = static_cast<int>(m_fates.size());
        fate.answered = !inOutage(*answerAt);
        fate.answerAt = *answerAt;
        if (fate.answered) fate.damaged = answerOf(*answerAt, reply, index);
        // The copy is made from the undamaged reply and has its own outage check, so it can arrive
        // sound where the answer did not.
        if (const std::optional<qint64> copy = setup.copyAfterMs(number); copy && !inOutage(*answerAt + *copy))
            onLine(*answerAt + *copy, reply, trouble.pieces, index, true);
    }
    if (setup.otherDeviceMs && fate.function == ReadFunction) {
        // A negative delay puts the other device first, but never before the frame was heard. With
        // the frame in at 10 and the station's answer at 16, -3 gives 13 and -10 gives 11. Where
        // the station says nothing, 5 ms stand in for its time, so 16 is the base again.
        const qint64 otherAt = std::max(came + kLineHopMs, answerAt.value_or(came + 5 + kLineHopMs) + *setup.otherDeviceMs);
        if (!inOutage(otherAt))
            onLine(otherAt, RtuReadReply(fate.station, OtherDeviceValue(fate.station, fate.reg)), trouble.pieces,
                   static_cast<int>(m_fates.size()), true);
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
// hands over late holds back the bytes behind it. The adapter hands over
// whatever it holds, though: a frame it held back delays what came behind
// it until its own last piece, never by that frame's pauses again, so the
// bytes never fall further behind the wire than one frame's pieces.
void LineModel::deliverUpTo(qint64 now)
{
    // An item waits in m_line until the last piece handed over before it is out. Until then
    // restart() can still remove it, and bytes put on the line with an earlier time still go ahead
    // of it.
    while (!m_line.empty() && std::max(m_line.begin()->first, m_lastDelivery) <= now) {
        // A copy, not a reference, since the entry is erased on the next line.
        const auto [at, item] = *m_line.begin();
        m_line.erase(m_line.begin());
        if (inOutage(at)) continue;
        // A piece is handed over once its last byte came, and no sooner
        // than the adapter's pause after the piece before.
        const qint64 start = item.spell ? at : std::max(at, m_wireFree);
        if (!item.spell) m_wireFree = start + wireMs(item.bytes.size());
        int from = 0;
        qint64 own = start;  // as the adapter would hand it over behind nothing
        qint64 when = start;
        qint64 first = start;
        for (const auto &[size, gap] : item.pieces) {
            // Suppose bytes take no time. A frame at 100 with a 40 ms pause is handed over at 100
            // and 140. One at 110 with a 20 ms pause has own times 110 and 130, so both its pieces
            // come at 140, without its pause added on top.
            own = std::max(own + gap, start + wireMs(from + size));
            when = std::max(own, m_lastDelivery);
            m_delivered.push_back({when, item.bytes.mid(from, size)});
            m_handedOver.push_back(m_delivered.back());
            if (from == 0) first = when;
            from += size;
        }
        delivered(item, first, when);
        // Counted from when the burst went on the wire, not from when the adapter let it go, so
        // burstsWithin also covers the time it was held back.
        if (item.burst) m_burstTimes.emplace_back(start, when);
        m_lastDelivery = when;
    }
}

// Bytes reach the master in the order they are handed over: an answer is
// seen whole unless noise came among its bytes or less than a pause before
// it, or a damaged answer less than a pause before it.
void LineModel::delivered(const OnLine &item, qint64 first, qint64 last)
{
    const qint64 pause = pauseMs();
    // Bytes the master takes for noise: noise, a damaged answer, or an answer
    // noise came right against.
    const auto noiseSeen = [this, pause](qint64 from, qint64 to) {
        m_noiseSeen.emplace_back(from, to);
        const qint64 within = kInNoiseMs + 2 * pause;
        // The walk ends at the first older frame, which relies on sent() being called in order of
        // time.
        for (auto fate = m_fates.rbegin(); fate != m_fates.rend() && fate->sentAt >= from - within; ++fate)
            fate->sentIntoNoise = fate->sentIntoNoise || to >= fate->sentAt;
    };
    const bool damaged = item.fate >= 0 && !item.extra && m_fates[static_cast<size_t>(item.fate)].damaged;
    if (item.noise || damaged) noiseSeen(first, last);
    // Listed before the answers behind it are looked at, so it spoils one that follows within a
    // pause. An answer merely mixed with noise goes into m_noiseSeen alone and spoils no other.
    if (damaged) m_noiseTimes.emplace_back(first, last);
    if (item.noise) {
        m_noiseTimes.emplace_back(first, last);
        for (auto came = m_answersCame.rbegin(); came != m_answersCame.rend(); ++came) {
            LineFrameFate &fate = m_fates[static_cast<size_t>(*came)];
            // Hand-over times never go back, so only answers whose last byte came in the same
            // millisecond as this noise get past this test.
            if (fate.lastByteAt < first) break;
            // The exchange reports each answer as noise once, however many runs of noise touch it.
            if (fate.firstByteAt < last + pause && std::exchange(fate.seenWhole, false))
                noiseSeen(fate.firstByteAt, fate.lastByteAt);
        }
    }
    if (item.fate < 0) return;
    LineFrameFate &fate = m_fates[static_cast<size_t>(item.fate)];
    if (item.extra) {
        // 0 stands for none yet, so a second extra answer does not overwrite the first.
        if (fate.extraFirstByteAt == 0) fate.extraFirstByteAt = first;
        return;
    }
    fate.firstByteAt = first;
    fate.lastByteAt = last;
    m_answersCame.push_back(item.fate);
    bool mixed = false;
    // With a pause of 9 and an answer starting at 100, noise that ended at 95 mixes with it (104 >
    // 100), while noise that ended at 91 does not. Ends are in order, so the walk stops at the
    // first one too old.
    for (auto noise = m_noiseTimes.rbegin(); noise != m_noiseTimes.rend() && noise->second + pause > first; ++noise)
        mixed = mixed || noise->first < last + pause;
    fate.lostToPort = std::any_of(m_lostToMaster.begin(), m_lostToMaster.end(), [&](const std::pair<qint64, qint64> &spell) {
        return first < spell.second && last >= spell.first;
    });
    fate.seenWhole = !fate.damaged && !mixed && !fate.lostToPort;
    if (mixed) noiseSeen(first, last);
}

std::optional<qint64> LineModel::nextArrival() const
{
    std::optional<qint64> next;
    if (!m_delivered.empty()) next = m_delivered.front().at;
    if (!m_line.empty()) {
        // This can be too early, as time on the wire and outages are not counted. Eight bytes put
        // on at 100 at 9600 bit/s give 100; take(100) then returns nothing but works out the
        // hand-over, and the next call gives 109. A caller has to ask again after an empty take.
        const qint64 line = std::max(m_line.begin()->first, m_lastDelivery);
        next = next ? std::min(*next, line) : line;
    }
    return next;
}

std::optional<LineArrival> LineModel::take(qint64 now)
{
    deliverUpTo(now);
    // One piece a call: to empty the line up to now, call until nothing comes back. Later pieces
    // of the same item may still lie ahead.
    if (m_delivered.empty() || m_delivered.front().at > now) return std::nullopt;
    LineArrival arrival = std::move(m_delivered.front());
    m_delivered.pop_front();
    return arrival;
}

void LineModel::dropAll()
{
    // The fates and the times of the last delivery stay. An answer dropped from m_line keeps
    // firstByteAt 0 and is not judged; one already in m_delivered has its times, and only
    // lostToMaster marks it as lost.
    m_line.clear();
    m_delivered.clear();
}

Envelope CheckEnvelope(const std::vector<LineFrameFate> &fates, qint64 silentMs, qint64 slackMs)
{
    // Each station's answer before that may give a value, and the one before the master saw whole.
    std::map<uint8_t, const LineFrameFate *> read;
    std::map<uint8_t, const LineFrameFate *> last;
    for (const LineFrameFate &fate : fates) {
        // Answers that gave the master no value are neither judged nor used as a measure for later
        // ones.
        if (!fate.answered || fate.firstByteAt == 0 || fate.damaged || fate.lostToPort) continue;
        const LineFrameFate *ahead = std::exchange(read[fate.station], &fate);
        // Fetched before this frame may take its place, so that no frame is measured against
        // itself. The first lookup for a station gives null.
        const LineFrameFate *before = last[fate.station];
        if (fate.seenWhole) last[fate.station] = &fate;
        const auto left = [&fate](const std::string &what) {
            return Envelope{false, "the frame sent at " + std::to_string(fate.sentAt) + " ms, answered at " +
                                       std::to_string(fate.firstByteAt) + " ms, " + what};
        };
        // Order is judged by when the answers went on the line, not by when the adapter handed
        // them over.
        if (ahead && fate.answerAt < ahead->answerAt) return left("before the frame sent ahead of it");
        const qint64 lateness = before ? before->firstByteAt - before->sentAt : 0;
        if (before && before->firstByteAt > fate.sentAt) {
            // Queued behind an answer: if that one was sent at 0 and came at 40, its lateness is
            // 40, and this one may come until 40 + 40 + 10 = 90, plus the slack.
            if (fate.firstByteAt > before->firstByteAt + lateness + lateness / 4 + slackMs)
                return left("more than a quarter later than the answer before it");
        } else if (before && fate.sentIntoNoise) {
            // Here the count starts from the frame's own sending: with a lateness of 40 it may
            // take 50 ms and the slack. Without an earlier answer seen whole, silentMs applies
            // instead.
            if (fate.firstByteAt > fate.sentAt + lateness + lateness / 4 + slackMs)
                return left("sent into noise, more than a quarter later than the answer before it");
        } else if (fate.firstByteAt - fate.sentAt > silentMs) {
            return left("later than a station may answer at all");
        }
    }
    // The first frame out of bounds ends the check, so getting here means all were kept; an empty
    // list passes too.
    return {};
}

} // namespace pemtra::test
