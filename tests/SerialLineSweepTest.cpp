// The serial line against lines as users have them, on a clock the test
// moves: for each of thousands of seeds the line model (tests/LineModel)
// draws a line, with troubles of one kind or several, and a link makes its
// requests over it as the request layer does. Every request is checked:
//
// - Inside the envelope the line keeps (the ledger's header: every answer
//   within about 3 s of its frame, a station's lateness changing by no more
//   than a quarter from one answer to the next while frames wait), no read
//   takes another register's value; where answers come twice, none after the
//   user was told.
// - No request waits to go out longer than its whole time and the bound.
// - Inside the envelope, a request fails only where a master with the same
//   five tries and no account of the line would fail too: where one of its
//   frames was answered within the response delay and the bytes such a
//   master takes for the reply pass its checks, the request succeeds, a read
//   with its own value, a write confirmed.
// - After a noise spell or an outage the drive is read at its pace again
//   within about 4 s.
//
// A failing seed is printed with what it drew; SERIAL_LINE_SWEEP_SEED runs
// that one alone, SERIAL_LINE_SWEEP_SEEDS sets how many run.

#include "tests/SerialLineHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <random>
#include <sstream>
#include <string>

namespace pemtra {
namespace {

using namespace test::line;

constexpr uint8_t kAbsent = kStation + 1;
constexpr int kRequests = 160;
// After a disturbance ends, every register is read at the drive's pace
// within this long: frames sent into the disturbance are kept for 3.2 s, and
// those a station then answered behind for that lateness and a quarter.
constexpr qint64 kRecoveryMs = 4500;

enum class Kind { Troubles, Disturbance, Lateness, TwoStations, Copies };

struct Spell {
    int atRequest = 0;
    qint64 ms = 0;
    bool noise = false;  // else an outage
    qint64 from = 0;     // when it began, once it did
};

// A late spell of the drive: from a request on, for some, late by `ms` with
// up to `jitter` more each frame.
struct Late {
    int from = 0;
    int count = 0;
    qint64 ms = 0;
    qint64 jitter = 0;
};

struct Scenario {
    quint64 seed = 0;
    Kind kind = Kind::Troubles;
    bool inTurn = true;
    qint64 baseMs = 5;
    qint64 jitterMs = 0;
    test::LineTrouble trouble;
    std::vector<Spell> spells;
    std::vector<Late> late;
    bool absentReads = false;
    bool secondStation = false;  // a second drive at kAbsent's address, late in turn
    qint64 secondMs = 0;
    double writes = 0;
    std::optional<uint16_t> silentRegister;
    std::optional<uint16_t> refusedRegister;
    std::optional<qint64> copyAfterMs;
    std::optional<qint64> otherDeviceMs;

    std::string describe() const
    {
        static const char *kinds[] = {"troubles", "disturbance", "lateness", "two stations", "copies"};
        std::ostringstream out;
        out << "seed " << seed << " (" << kinds[static_cast<int>(kind)] << "): drive " << baseMs << "+" << jitterMs
            << " ms " << (inTurn ? "in turn" : "each frame on its own") << "; lost " << trouble.lost << ", damaged "
            << trouble.damaged << ", pieces " << trouble.pieces << (trouble.echo ? ", echoing converter" : "");
        for (const Spell &spell : spells)
            out << "; " << (spell.noise ? "noise " : "outage ") << spell.ms << " ms at request " << spell.atRequest;
        for (const Late &l : late) out << "; late " << l.ms << "+" << l.jitter << " ms for " << l.count << " from " << l.from;
        if (absentReads) out << "; reads of an absent station";
        if (secondStation) out << "; a second station " << secondMs << " ms late in turn";
        if (writes > 0) out << "; writes " << writes;
        if (silentRegister) out << "; register " << *silentRegister << " never answered";
        if (refusedRegister) out << "; register " << *refusedRegister << " refused";
        if (copyAfterMs) out << "; every answer copied " << *copyAfterMs << " ms later";
        if (otherDeviceMs) out << "; a second device on the address " << *otherDeviceMs << " ms after";
        return out.str();
    }
};

Scenario Draw(quint64 seed)
{
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ULL + 1);
    const auto uniform = [&random](qint64 from, qint64 to) { return std::uniform_int_distribution<qint64>(from, to)(random); };
    const auto chance = [&random](double share) { return std::uniform_real_distribution<double>(0, 1)(random) < share; };
    Scenario s;
    s.seed = seed;
    s.kind = static_cast<Kind>(seed % 5);
    s.inTurn = chance(0.5);
    s.baseMs = uniform(0, 40);
    s.jitterMs = uniform(0, std::max<qint64>(1, s.baseMs / 4));
    s.trouble.pieces = chance(0.5) ? uniform(0, 60) / 100.0 : 0;
    s.trouble.echo = chance(0.2);
    switch (s.kind) {
    case Kind::Troubles:
        s.trouble.lost = uniform(0, 50) / 1000.0;
        s.trouble.damaged = uniform(0, 50) / 1000.0;
        s.absentReads = chance(0.3);
        s.writes = chance(0.4) ? 0.15 : 0;
        if (chance(0.3)) s.silentRegister = kRegisters[static_cast<size_t>(uniform(0, 7))];
        if (chance(0.3)) s.refusedRegister = kRegisters[static_cast<size_t>(uniform(0, 7))];
        break;
    case Kind::Disturbance:
        for (int i = 0, n = static_cast<int>(uniform(1, 2)); i < n; ++i)
            s.spells.push_back({static_cast<int>(uniform(20, 90)), uniform(200, 10000), chance(0.5)});
        std::sort(s.spells.begin(), s.spells.end(), [](const Spell &a, const Spell &b) { return a.atRequest < b.atRequest; });
        break;
    case Kind::Lateness:
        s.trouble.lost = chance(0.3) ? 0.01 : 0;
        for (int from = static_cast<int>(uniform(10, 40)); from < kRequests - 20; from += static_cast<int>(uniform(20, 60))) {
            const qint64 ms = uniform(100, 3000);
            s.late.push_back({from, static_cast<int>(uniform(1, 30)), ms, chance(0.5) ? uniform(0, ms / 8) : 0});
            from += s.late.back().count;
        }
        s.writes = chance(0.3) ? 0.15 : 0;
        break;
    case Kind::TwoStations:
        s.absentReads = true;
        s.secondStation = chance(0.5);
        s.secondMs = uniform(0, 3000);
        if (chance(0.5)) s.late.push_back({static_cast<int>(uniform(10, 40)), static_cast<int>(uniform(5, 40)), uniform(100, 3000), 0});
        break;
    case Kind::Copies:
        if (chance(0.5))
            s.copyAfterMs = uniform(40, 190);
        else
            s.otherDeviceMs = uniform(5, 40) * (chance(0.5) ? 1 : -1);
        break;
    }
    return s;
}

// What the drive takes for the frame `frame`, by the request it belongs to.
class DriveTiming {
public:
    DriveTiming(const Scenario &s, const int &request) : m_s(s), m_request(request), m_random(s.seed ^ 0xA5A5) {}

    std::optional<qint64> operator()(int)
    {
        for (const Late &late : m_s.late)
            if (m_request >= late.from && m_request < late.from + late.count)
                return late.ms + (late.jitter > 0 ? std::uniform_int_distribution<qint64>(0, late.jitter)(m_random) : 0);
        return m_s.baseMs + (m_s.jitterMs > 0 ? std::uniform_int_distribution<qint64>(0, m_s.jitterMs)(m_random) : 0);
    }

private:
    const Scenario &m_s;
    const int &m_request;
    std::mt19937_64 m_random;
};

struct Outcome {
    std::vector<std::string> faults;
    bool beyond = false;
};

bool Overlaps(const std::vector<Spell> &spells, qint64 from, qint64 to, qint64 after = 0)
{
    return std::any_of(spells.begin(), spells.end(), [&](const Spell &spell) {
        return spell.from > 0 && from < spell.from + spell.ms + after && to >= spell.from;
    });
}

// What a master with the request layer's tries, and none of the line's
// account, makes of the frame: the bytes that reach it within the response
// delay after the frame went out, as many as the reply (behind its echo)
// has, pass the reply checks.
bool PartsTryPasses(const test::LineModel &model, const test::LineFrameFate &fate, bool echo)
{
    const int reply = fate.function == WriteFunction ? RtuWriteReplyLength : RtuReadReplyLength;
    const int expected = reply + (echo ? EchoLength : 0);
    QByteArray bytes;
    for (const test::LineArrival &arrival : model.handedOver())
        if (arrival.at > fate.sentAt && arrival.at <= fate.sentAt + kTimes.responseDelay) bytes += arrival.bytes;
    if (bytes.size() < expected) return false;
    const auto received = Span(bytes.left(expected));
    const int at = expected - reply;
    const auto frame = received.subspan(static_cast<size_t>(at));
    if (frame[0] != fate.station || frame[1] != fate.function) return false;
    if (fate.function == ReadFunction && frame[2] != 2) return false;
    if (fate.function == WriteFunction && (frame[2] << 8 | frame[3]) != fate.reg) return false;
    const uint16_t crc = CalcModbusCrc(frame.first(static_cast<size_t>(reply - 2)));
    return frame[static_cast<size_t>(reply - 2)] == (crc & 0xFF) && frame[static_cast<size_t>(reply - 1)] == (crc >> 8);
}

Outcome RunScenario(const Scenario &s)
{
    Outcome run;
    const auto fault = [&run](const std::string &text) {
        if (run.faults.size() < 5) run.faults.push_back(text);
    };
    Link link(s.seed);
    link.model.trouble = s.trouble;
    int request = 0;
    test::LineStation &drive = link.drive();
    drive.inTurn = s.inTurn;
    drive.answerMs = DriveTiming(s, request);
    if (s.silentRegister) drive.silentRegisters.insert(*s.silentRegister);
    if (s.refusedRegister) drive.refusedRegisters.insert(*s.refusedRegister);
    if (s.secondStation) {
        test::LineStation &second = link.model.station(kAbsent);
        second.inTurn = true;
        second.answerMs = test::AnswersIn(s.secondMs);
    }
    std::mt19937_64 random(s.seed ^ 0x5A5A);
    std::vector<Spell> spells = s.spells;
    std::vector<int> writesOf(0x200, 0);
    // Past the last disturbance, long enough to read the drive at its pace again.
    const auto more = [&] {
        if (request < kRequests) return true;
        for (const Spell &spell : spells)
            if (spell.from == 0 || link.clock.now < spell.from + spell.ms + kRecoveryMs + 2000) return true;
        return false;
    };
    for (request = 0; more(); ++request) {
        for (Spell &spell : spells) {
            if (spell.atRequest != request) continue;
            spell.from = link.clock.now;
            if (spell.noise)
                link.model.noise(spell.from, spell.from + spell.ms);
            else
                link.model.outage(spell.from, spell.from + spell.ms);
        }
        // Copies and a second device come after the link's first reads.
        if (request == 20) {
            if (s.copyAfterMs) drive.copyAfterMs = test::AnswersIn(*s.copyAfterMs);
            if (s.otherDeviceMs) drive.otherDeviceMs = s.otherDeviceMs;
        }
        const uint16_t reg = kRegisters[static_cast<size_t>(request) % kRegisters.size()];
        const uint8_t station = s.absentReads && request % 3 == 2 ? kAbsent : kStation;
        if (station == kStation && std::uniform_real_distribution<double>(0, 1)(random) < s.writes)
            link.write(reg, test::LineWriteValue(kStation, reg, ++writesOf[reg]));
        else
            link.read(reg, station);
    }

    if (std::getenv("SERIAL_LINE_SWEEP_TRACE")) {
        for (size_t i = 0; i < link.reads.size(); ++i) {
            const Read &r = link.reads[i];
            std::cout << i << (r.write ? " write " : " read ") << int(r.station) << "/" << std::hex << r.reg << std::dec
                      << " start " << r.startedAt << " sent " << r.sentAt << " end " << r.endedAt << " frames " << r.sent
                      << (r.ok ? " ok " : " failed ") << std::hex << r.value << std::dec << (r.tooLong ? " too long" : "")
                      << (r.wrong() ? " WRONG" : "") << "\n";
        }
        std::cout << "notices " << link.notices << " at read " << link.noticeAtRead.value_or(99999) << "; late told:";
        for (const qint64 late : link.lateNotices) std::cout << " " << late;
        std::cout << "\n";
        for (const test::LineFrameFate &f : link.model.fates())
            std::cout << "  frame " << f.sentAt << " " << int(f.station) << "/" << std::hex << f.reg << std::dec
                      << (f.answered ? " answered " : " - ") << f.answerAt << " first " << f.firstByteAt << " last "
                      << f.lastByteAt << (f.damaged ? " damaged" : "") << "\n";
    }
    // The envelope, station by station; copies and a second device are
    // judged by the notice instead.
    const test::Envelope envelope = test::CheckEnvelope(link.model.fates(), SerialLineLedger::SilentDriveMs, kSlackMs);
    run.beyond = !envelope.kept;
    qint64 latest = 0;
    for (const test::LineFrameFate &fate : link.model.fates())
        if (fate.firstByteAt > 0) latest = std::max(latest, fate.firstByteAt - fate.sentAt);
    const qint64 cap = kTimes.wholeRequest + std::max(SerialLineLedger::SilentDriveMs, latest + latest / 4 + kSlackMs);
    const bool twice = s.copyAfterMs || s.otherDeviceMs;
    for (size_t i = 0; i < link.reads.size(); ++i) {
        const Read &r = link.reads[i];
        const std::string which = (r.write ? "write " : "read ") + std::to_string(i) + " of " +
                                  std::to_string(r.station) + "/" + std::to_string(r.reg);
        if (r.settleMs() > r.settleCapMs || r.settleMs() > cap)
            fault(which + " waited " + std::to_string(r.settleMs()) + " ms to go out");
        if (r.wrong() && envelope.kept && !twice)
            fault(which + " took another register's value " + std::to_string(r.value));
        if (r.wrong() && twice && link.noticeAtRead && i > *link.noticeAtRead)
            fault(which + " took another's value after the user was told");
        if (r.ok || twice || !envelope.kept || r.reg == s.refusedRegister.value_or(0)) continue;
        // A master with the same tries, each clearing what came before it
        // went out, waiting the response delay for as many bytes as its
        // reply has and checking them: where one of its frames would have
        // passed, the request must not fail. But each frame of an earlier
        // request that had no whole answer may take the answer of one of
        // this request's (the request then asks again): where more of its
        // frames passed such a master's checks than there were of those, one
        // was its own.
        const auto &fates = link.model.fates();
        int passed = 0;
        const test::LineFrameFate *first = nullptr;
        for (size_t f = r.firstFrame; f < r.firstFrame + static_cast<size_t>(r.sent) && f < fates.size(); ++f) {
            const test::LineFrameFate &fate = fates[f];
            if (!first) first = &fate;
            if (Overlaps(spells, fate.sentAt, fate.sentAt + kTimes.responseDelay, kRecoveryMs)) continue;
            // Its own answer, whole within the response delay: the bytes
            // such a master takes are then its own.
            if (fate.answered && !fate.damaged && fate.lastByteAt > 0 &&
                fate.lastByteAt <= fate.sentAt + kTimes.responseDelay && PartsTryPasses(link.model, fate, s.trouble.echo))
                ++passed;
        }
        int unanswered = 0;
        for (size_t f = 0; first && f < r.firstFrame; ++f)
            if (fates[f].station == r.station && (!fates[f].answered || fates[f].damaged) &&
                fates[f].sentAt + SerialLineLedger::SilentDriveMs >= first->sentAt)
                ++unanswered;
        if (passed > unanswered)
            fault(which + " failed, though " + std::to_string(passed) + " of its frames' replies passed a plain master's "
                  "checks, and only " + std::to_string(unanswered) + " frames before it had no answer");
    }
    if (twice && link.notices == 0 && link.wrong() > 0) fault("reads took copies, and the user was never told");

    // The drive's pace before the first disturbance, and after the last one
    // ended and the line had its time to recover.
    if (s.kind == Kind::Disturbance && s.trouble.pieces == 0) {
        const auto pace = [&](qint64 from, qint64 to) {
            qint64 took = 0;
            int count = 0;
            for (const Read &r : link.reads)
                if (r.startedAt >= from && r.endedAt <= to && r.ok) {
                    took += r.tookMs();
                    ++count;
                }
            return count == 0 ? std::optional<double>() : std::optional<double>(double(took) / count);
        };
        const Spell &last = *std::max_element(spells.begin(), spells.end(),
                                              [](const Spell &a, const Spell &b) { return a.from + a.ms < b.from + b.ms; });
        const auto before = pace(0, spells.front().from);
        const auto after = pace(last.from + last.ms + kRecoveryMs, link.clock.now);
        // The watch for an answer in flight behind the last may take a
        // quarter of the time; slowest answer and a frame's time besides.
        if (before && after && *after > *before * 5 / 4 + s.jitterMs + kTimes.replyFrame + kHopMs)
            fault("after the disturbance, a read took " + std::to_string(*after) + " ms on average, before it " +
                  std::to_string(*before) + " ms");
        if (!after) fault("nothing was read after the disturbance");
        for (const Read &r : link.reads)
            if (r.startedAt >= last.from + last.ms + kRecoveryMs && !r.ok && r.station == kStation)
                fault("after the disturbance, read of " + std::to_string(r.reg) + " failed");
    }
    return run;
}

quint64 SeedCount()
{
    const char *given = std::getenv("SERIAL_LINE_SWEEP_SEEDS");
    return given ? std::strtoull(given, nullptr, 10) : 2500;
}

TEST(SerialLineSweep, RealLinesKeepEveryReadsValueCostNoMoreThanTheirTriesAndRecover)
{
    std::vector<quint64> seeds;
    if (const char *one = std::getenv("SERIAL_LINE_SWEEP_SEED")) {
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        for (quint64 seed = 1; seed <= SeedCount(); ++seed) seeds.push_back(seed);
    }
    int failed = 0;
    int beyond = 0;
    for (const quint64 seed : seeds) {
        const Scenario scenario = Draw(seed);
        const Outcome run = RunScenario(scenario);
        beyond += run.beyond ? 1 : 0;
        if (run.faults.empty()) continue;
        if (++failed <= 10) {
            std::string text = scenario.describe();
            for (const std::string &f : run.faults) text += "\n  " + f;
            ADD_FAILURE() << text;
        }
    }
    EXPECT_EQ(failed, 0) << "failing seeds of " << seeds.size();
    RecordProperty("seeds", static_cast<int>(seeds.size()));
    RecordProperty("seeds_beyond_the_envelope", beyond);
    std::cout << seeds.size() << " seeds, " << beyond << " of them beyond the envelope" << std::endl;
}

} // namespace
} // namespace pemtra
