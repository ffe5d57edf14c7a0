// The serial line against lines as users have them, on a clock the test
// moves: for each of thousands of seeds the line model (tests/LineModel)
// draws a line, with troubles of one kind or several, at a response delay
// and a speed of its own, and a link makes its requests over it as the
// request layer does, through a port whose program is now and then too busy
// to look at it. Every request is checked:
//
// - Inside the envelope the line keeps (the ledger's header: every answer
//   within about 3 s of its frame, a station's lateness changing by no more
//   than a quarter from one answer to the next while frames wait, as shown
//   by the answers the master saw whole), no read takes another register's
//   value and no write another's confirmation, the echo setting changed on
//   the live link or not; where answers come twice, none after the user was
//   told; where they never do, the user is never told of answers nobody
//   asked for.
// - No request waits to go out longer than its whole time and the bound,
//   beside the spells the program itself was busy, and none sends more
//   frames than its tries, twice the frames still owed when it began (it
//   asks again while their answers come at the drive's pace) and one.
// - Inside the envelope, a request fails only where a master with the same
//   five tries and no account of the line would fail too: where one of its
//   frames was answered within the response delay and the bytes such a
//   master takes for the reply pass its checks, the request succeeds, a read
//   with its own value, a write confirmed.
// - The lateness the user is told is no more than the drive showed, beside
//   the line's slack, however busy the program was.
// - After trouble on the line (a noise spell, one the drive answers through,
//   babble or an outage, the port closed and opened again, behind a drive
//   that restarted too, the line's settings changed), reads come back as
//   soon as the drive answers again: the first request that begins once its
//   first answer came (or would have, had the line asked) ends answered
//   within five of the drive's rounds, a round for each frame still owed,
//   and the time an answer then coming may have been on its way and its
//   quarter (CheckRecovery); the drive is read at its pace from then on.
//   Where the drive is late for a while after the trouble, that holds from
//   when it is back at its pace and answered what it was sent while late.
//   After copies and a late answer on the same port opened again, an outage
//   or noise is judged as on a fresh line.
//
// A failing seed is printed with what it drew; SERIAL_LINE_SWEEP_SEED runs
// that one alone (SERIAL_LINE_SWEEP_TRACE=1 prints its requests, frames and
// bytes), SERIAL_LINE_SWEEP_SEEDS sets how many run, SERIAL_LINE_SWEEP_LIST=1
// lists every failing seed with the rules it broke.

#include "tests/SerialLineHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace pemtra {
namespace {

using namespace test::line;

constexpr int kRequests = 160;
static_assert(test::kInNoiseMs == SerialLineLedger::InNoiseMs, "the envelope takes noise as the line does");
// After a disturbance the line may by its own bounds still hold frames back
// this long: frames sent into it are kept for 3.2 s, and those a station then
// answered behind for that lateness and a quarter. A master with no account
// of the line is not compared with it meanwhile, a run goes on past it, and
// the next disturbance waits for it.
constexpr qint64 kHeldAfterMs = 4500;
// Copies or a second device come from this request on.
constexpr int kTwiceFromRequest = 20;
// Reads after that, at the least, to show the pace.
constexpr int kReadsAfterRecovery = 10;
// The line speeds a serial port is set to.
constexpr std::array<int, 6> kSpeeds{4800, 9600, 19200, 38400, 57600, 115200};
constexpr qint64 kBitsPerByte = 10;

enum class Kind { Troubles, Disturbance, Lateness, TwoStations, Copies };

// A late spell of the drive: from a request on, for some, late by `ms` with
// up to `jitter` more each frame.
struct Late {
    int from = 0;
    int count = 0;
    qint64 ms = 0;
    qint64 jitter = 0;
};

struct Spell {
    enum class What { Noise, Outage, Babble };
    int atRequest = 0;
    qint64 ms = 0;
    What what = What::Noise;
    qint64 from = 0;  // when it began, once it did
    // The drive late from when it ends, for `count` requests from the one
    // its first late frame belongs to.
    std::optional<Late> lateAfter{};
    // Noise on the way back only: the drive hears its frames and answers
    // them through it, some answers coming whole.
    bool heardThrough = false;
};

// The port closed for `closedMs` and opened again on the same line, once the
// line is quiet; where `lateBefore` is given, right after the drive was late
// in turn for its requests and then quick again for `quickBetween`, and
// where it `restarts` as the port closes, with none of that backlog answered.
struct Reopen {
    qint64 closedMs = 0;
    std::optional<Late> lateBefore;
    int quickBetween = 0;
    bool restarts = false;
};

// The line's settings changed on the live link, once the line is quiet: a new
// speed (the port opens again on it), or a converter's echo switched on and
// declared at once.
struct SettingsChange {
    int bitsPerSecond = 0;
    bool echo = false;
};

// The copies (or the second device) stop after `copiesFor` requests, and the
// port is closed and opened again for each case as a polling program does:
// one answer `lateMs` late, then the drive quick for `quickFor` requests,
// then an outage or a noise spell.
struct AfterCopies {
    int copiesFor = 0;
    qint64 closedMs = 0;
    qint64 lateMs = 0;
    int quickFor = 0;
    Spell spell;
};

// The converter's echo declared or no longer (the setup's box ticked or
// unticked) on the live link at a request the drive is late for, frames
// owed; until then the box said `before`, and it is set back after
// `backAfter` requests where given. The converter sends its echo or not
// all the while.
struct EchoBox {
    bool before = false;
    int atRequest = 0;
    std::optional<int> backAfter;
};

// A second drive, at the address after the first one's.
struct Second {
    bool inTurn = true;
    qint64 ms = 0;
    qint64 jitter = 0;
};

// The program busy inside a wait, on average once in `everyMs`, for
// `shortestMs` to `longestMs`.
struct Stalls {
    qint64 everyMs = 0;
    qint64 shortestMs = 0;
    qint64 longestMs = 0;
};

struct Scenario {
    quint64 seed = 0;
    Kind kind = Kind::Troubles;
    uint8_t station = kStation;
    std::array<uint16_t, 8> registers = kRegisters;
    LineTimes times = kTimes;
    bool inTurn = true;
    qint64 baseMs = 5;
    qint64 jitterMs = 0;
    test::LineTrouble trouble;
    std::vector<Spell> spells;
    std::vector<Late> late;
    bool absentReads = false;  // every third request to the address after the drive's
    std::optional<Second> second;
    double writes = 0;
    std::optional<uint16_t> silentRegister;
    std::optional<uint16_t> refusedRegister;
    std::optional<qint64> copyAfterMs;
    std::optional<qint64> otherDeviceMs;
    Stalls stalls;
    std::optional<Reopen> reopen;
    std::optional<SettingsChange> change;
    std::optional<AfterCopies> afterCopies;
    std::optional<EchoBox> echoBox;
    // Once the line is quiet after the rest (the reopen and the settings
    // change included), noise the drive hears its frames through.
    std::optional<Spell> heardNoise;

    uint8_t absent() const { return static_cast<uint8_t>(station + 1); }

    std::string describe() const
    {
        static const char *kinds[] = {"troubles", "disturbance", "lateness", "two stations", "copies"};
        static const char *spellKinds[] = {"noise", "outage", "babble"};
        std::ostringstream out;
        out << "seed " << seed << " (" << kinds[static_cast<int>(kind)] << "): station " << int(station) << ", registers 0x"
            << std::hex << registers.front() << std::dec << " on; response delay " << times.responseDelay << " ms, "
            << trouble.bitsPerSecond << " bit/s; drive " << baseMs << "+" << jitterMs << " ms "
            << (inTurn ? "in turn" : "each frame on its own") << "; lost " << trouble.lost << ", damaged "
            << trouble.damaged << ", pieces " << trouble.pieces;
        if (trouble.echo) out << ", echoing converter (echoes in pieces " << trouble.echoPieces << ")";
        const test::LineBursts &b = trouble.bursts;
        if (b.replyLike + b.otherDamaged + b.loneStation + b.glitch > 0)
            out << "; bursts within " << b.withinMs << " ms: reply-like " << b.replyLike << ", another's damaged "
                << b.otherDamaged << ", lone station " << b.loneStation << ", glitch " << b.glitch;
        for (const Spell &spell : spells) {
            out << "; " << spellKinds[static_cast<int>(spell.what)] << " " << spell.ms << " ms at request " << spell.atRequest;
            if (spell.lateAfter)
                out << ", the drive then late " << spell.lateAfter->ms << "+" << spell.lateAfter->jitter << " ms for "
                    << spell.lateAfter->count;
        }
        for (const Late &l : late) out << "; late " << l.ms << "+" << l.jitter << " ms for " << l.count << " from " << l.from;
        if (absentReads) out << "; reads of station " << int(absent());
        if (second)
            out << ", a drive there " << second->ms << "+" << second->jitter << " ms late "
                << (second->inTurn ? "in turn" : "each frame on its own");
        if (writes > 0) out << "; writes " << writes;
        if (silentRegister) out << "; register 0x" << std::hex << *silentRegister << std::dec << " never answered";
        if (refusedRegister) out << "; register 0x" << std::hex << *refusedRegister << std::dec << " refused";
        if (copyAfterMs) out << "; every answer copied " << *copyAfterMs << " ms later";
        if (otherDeviceMs) out << "; a second device on the address " << *otherDeviceMs << " ms after";
        if (stalls.everyMs > 0)
            out << "; the program busy " << stalls.shortestMs << " to " << stalls.longestMs << " ms about every "
                << stalls.everyMs << " ms";
        if (reopen) {
            out << "; the port closed " << reopen->closedMs << " ms and opened again";
            if (reopen->lateBefore)
                out << ", " << reopen->quickBetween << " requests after the drive was late " << reopen->lateBefore->ms
                    << " ms for " << reopen->lateBefore->count << (reopen->restarts ? " and restarted" : "");
        }
        if (heardNoise) out << "; then noise the drive hears through " << heardNoise->ms << " ms";
        if (change) {
            if (change->echo)
                out << "; the converter's echo switched on and declared";
            else
                out << "; the line's speed changed to " << change->bitsPerSecond << " bit/s";
        }
        if (afterCopies)
            out << "; the copies stop after " << afterCopies->copiesFor << " requests, then the port closed "
                << afterCopies->closedMs << " ms and opened again for one answer " << afterCopies->lateMs << " ms late, "
                << afterCopies->quickFor << " quick requests, and again for " << spellKinds[static_cast<int>(afterCopies->spell.what)]
                << " " << afterCopies->spell.ms << " ms";
        if (echoBox) {
            out << "; the echo " << (echoBox->before ? "declared, unticked" : "undeclared, ticked") << " at request "
                << echoBox->atRequest;
            if (echoBox->backAfter) out << " and set back " << *echoBox->backAfter << " requests later";
        }
        return out.str();
    }
};

// The line's times as the request layer takes them from the settings: the
// response delay, the longest reply frame at the line's speed, five tries.
LineTimes TimesAt(qint64 responseDelay, int bitsPerSecond)
{
    LineTimes times;
    times.responseDelay = responseDelay;
    times.replyFrame = (RtuWriteReplyLength * kBitsPerByte * 1000 + bitsPerSecond - 1) / bitsPerSecond;
    times.wholeRequest = kTries * responseDelay;
    return times;
}

// How inexact a station's timing may look by design: a frame's time and a
// quarter of the response delay (the drive's timers), and at least what a
// USB adapter adds to when a byte is seen (up to 20 ms).
qint64 DesignSlack(const LineTimes &times) { return times.replyFrame + std::max<qint64>(times.responseDelay / 4, 20); }

// Stations and registers whose read request's first seven bytes are a whole
// read reply of the station: an echo cut after them passes every check of one.
std::vector<std::pair<uint8_t, uint16_t>> EchoHeadsThatAreReplies()
{
    std::vector<std::pair<uint8_t, uint16_t>> found;
    for (int station = 1; station < 63; ++station) {
        for (int reg = 0x0200; reg <= 0x02FF; ++reg) {
            const QByteArray request = BuildReadRequestRtu(static_cast<uint8_t>(station), static_cast<uint16_t>(reg));
            if (test::CrcIntact(request.left(RtuReadReplyLength)))
                found.emplace_back(static_cast<uint8_t>(station), static_cast<uint16_t>(reg));
        }
    }
    return found;
}

Scenario Draw(quint64 seed)
{
    static const std::vector<std::pair<uint8_t, uint16_t>> echoHeads = EchoHeadsThatAreReplies();
    std::mt19937_64 random(seed * 0x9E3779B97F4A7C15ULL + 1);
    const auto uniform = [&random](qint64 from, qint64 to) { return std::uniform_int_distribution<qint64>(from, to)(random); };
    const auto chance = [&random](double share) { return std::uniform_real_distribution<double>(0, 1)(random) < share; };
    const auto share = [&](qint64 perMille) { return uniform(0, perMille) / 1000.0; };
    Scenario s;
    s.seed = seed;
    s.kind = static_cast<Kind>(seed % 5);
    const int speed = kSpeeds[static_cast<size_t>(uniform(0, kSpeeds.size() - 1))];
    s.times = TimesAt(chance(0.5) ? uniform(50, 200) : uniform(200, 1000), speed);
    s.inTurn = chance(0.5);
    s.baseMs = uniform(0, 40);
    s.jitterMs = uniform(0, std::max<qint64>(1, s.baseMs / 4));
    s.trouble.bitsPerSecond = speed;
    s.trouble.anyByteDamaged = true;
    s.trouble.mostCuts = 7;
    s.trouble.pieces = chance(0.5) ? share(600) : 0;
    s.trouble.echo = chance(0.2);
    if (s.trouble.echo && chance(0.5)) s.trouble.echoPieces = share(600);
    // The drive's address and registers; behind an echoing converter, now
    // and then a pair whose echo begins as a whole reply.
    uint16_t around = static_cast<uint16_t>(uniform(0, 0x20) << 8 | uniform(0, 0xFF));
    s.station = static_cast<uint8_t>(uniform(1, 62));
    if (s.trouble.echo && chance(0.3)) {
        const auto &[station, reg] = echoHeads[static_cast<size_t>(uniform(0, static_cast<qint64>(echoHeads.size()) - 1))];
        s.station = station;
        around = reg;
    }
    const int low = std::clamp<int>((around & 0xFF) - static_cast<int>(uniform(0, 7)), 0, 0xF8);
    for (size_t i = 0; i < s.registers.size(); ++i)
        s.registers[i] = static_cast<uint16_t>((around & 0xFF00) | (low + static_cast<int>(i)));
    const auto someRegister = [&] { return s.registers[static_cast<size_t>(uniform(0, 7))]; };
    if (s.kind != Kind::Disturbance && chance(0.35)) {
        test::LineBursts &bursts = s.trouble.bursts;
        bursts.withinMs = s.times.responseDelay + s.times.replyFrame;
        for (double *kind : {&bursts.replyLike, &bursts.otherDamaged, &bursts.loneStation, &bursts.glitch})
            *kind = chance(0.5) ? share(80) : 0;
    }
    switch (s.kind) {
    case Kind::Troubles:
        s.trouble.lost = share(50);
        s.trouble.damaged = share(50);
        s.absentReads = chance(0.3);
        s.writes = chance(0.4) ? 0.15 : 0;
        if (chance(0.3)) s.silentRegister = someRegister();
        if (chance(0.3)) s.refusedRegister = someRegister();
        break;
    case Kind::Disturbance:
        // Babble for up to 2 s: a line that babbles longer is seldom read on.
        for (int i = 0, n = static_cast<int>(uniform(1, 2)); i < n; ++i) {
            const auto what = static_cast<Spell::What>(uniform(0, 2));
            s.spells.push_back({static_cast<int>(uniform(20, 90)), uniform(200, what == Spell::What::Babble ? 2000 : 10000), what});
        }
        std::sort(s.spells.begin(), s.spells.end(), [](const Spell &a, const Spell &b) { return a.atRequest < b.atRequest; });
        break;
    case Kind::Lateness:
        s.trouble.lost = chance(0.3) ? 0.01 : 0;
        s.trouble.damaged = chance(0.3) ? share(20) : 0;
        for (int from = static_cast<int>(uniform(10, 40)); from < kRequests - 20; from += static_cast<int>(uniform(20, 60))) {
            const qint64 ms = uniform(100, 3000);
            s.late.push_back({from, static_cast<int>(uniform(1, 30)), ms, chance(0.5) ? uniform(0, ms / 8) : 0});
            from += s.late.back().count;
        }
        s.writes = chance(0.3) ? 0.15 : 0;
        break;
    case Kind::TwoStations:
        s.absentReads = true;
        if (chance(0.5)) {
            Second second;
            second.inTurn = chance(0.5);
            second.ms = uniform(0, 3000);
            second.jitter = chance(0.5) ? uniform(0, second.ms / 8) : 0;
            s.second = second;
        }
        s.trouble.damaged = chance(0.5) ? share(50) : 0;
        if (chance(0.5)) s.late.push_back({static_cast<int>(uniform(10, 40)), static_cast<int>(uniform(5, 40)), uniform(100, 3000), 0});
        break;
    case Kind::Copies:
        if (chance(0.5))
            s.copyAfterMs = uniform(40, 190);
        else
            s.otherDeviceMs = uniform(5, 40) * (chance(0.5) ? 1 : -1);
        break;
    }
    if (chance(0.5)) s.stalls = {uniform(300, 5000), uniform(10, 60), uniform(60, 500)};
    // Drawn last, so that the rest of a seed's line stays as it was.
    if (s.kind == Kind::Disturbance) {
        for (Spell &spell : s.spells) {
            if (!chance(0.4)) continue;
            const qint64 ms = uniform(100, 3000);
            spell.lateAfter = Late{0, static_cast<int>(uniform(1, 10)), ms, chance(0.5) ? uniform(0, ms / 8) : 0};
        }
        if (chance(0.4)) {
            Reopen reopen;
            reopen.closedMs = uniform(0, 300);
            if (chance(0.5)) {
                reopen.lateBefore = Late{0, static_cast<int>(uniform(2, 8)), uniform(300, 2000), 0};
                reopen.quickBetween = static_cast<int>(uniform(0, 2));
            }
            s.reopen = reopen;
        }
        if (chance(0.4)) {
            SettingsChange change;
            change.echo = !s.trouble.echo && chance(0.5);
            change.bitsPerSecond = speed;
            while (!change.echo && change.bitsPerSecond == speed)
                change.bitsPerSecond = kSpeeds[static_cast<size_t>(uniform(0, kSpeeds.size() - 1))];
            s.change = change;
        }
    }
    // Drawn after those, for the same reason.
    if (s.kind == Kind::Disturbance) {
        if (chance(0.5)) {
            s.heardNoise = Spell{0, uniform(1000, 10000), Spell::What::Noise};
            s.heardNoise->heardThrough = true;
        }
        // A drive about 2 s late in turn, with a backlog to drop. The way
        // back after it may take as long as the drive showed it was late,
        // and is judged alone.
        if (s.reopen && s.reopen->lateBefore && s.inTurn && chance(0.5)) {
            s.reopen->restarts = true;
            s.reopen->lateBefore->ms = uniform(1500, 2500);
            s.heardNoise.reset();
        }
    }
    if (s.kind == Kind::Copies && chance(0.5)) {
        AfterCopies after;
        after.copiesFor = static_cast<int>(uniform(5, 40));
        after.closedMs = uniform(0, 300);
        after.lateMs = uniform(150, 600);
        after.quickFor = static_cast<int>(uniform(2, 60));
        after.spell.ms = uniform(1000, 5000);
        after.spell.what = chance(0.5) ? Spell::What::Outage : Spell::What::Noise;
        s.afterCopies = after;
    }
    if (s.kind == Kind::Lateness && !s.late.empty() && chance(0.4)) {
        EchoBox box;
        box.before = chance(0.7) ? s.trouble.echo : !s.trouble.echo;
        const Late &late = s.late[static_cast<size_t>(uniform(0, static_cast<qint64>(s.late.size()) - 1))];
        box.atRequest = late.from + static_cast<int>(uniform(0, late.count - 1));
        if (chance(0.3)) box.backAfter = static_cast<int>(uniform(1, 20));
        s.echoBox = box;
    }
    return s;
}

// A late spell from a moment on: the frames sent from `fromMs` on are late,
// for `late.count` requests from the one the first of them belongs to
// (`late.from`, once it went out).
struct LateFrom {
    qint64 fromMs = 0;
    Late late;
    bool begun = false;
};

// What a drive takes for its frames: its base and jitter, or a late spell's,
// by the request they belong to or from a moment on. The spells are the
// run's, which adds to them as it goes.
class DriveTiming {
public:
    DriveTiming(qint64 baseMs, qint64 jitterMs, const std::vector<Late> &late, const int &request, quint64 seed,
                std::vector<LateFrom> *lateFrom = nullptr, const qint64 *now = nullptr)
        : m_baseMs(baseMs), m_jitterMs(jitterMs), m_late(late), m_request(request), m_random(seed), m_lateFrom(lateFrom),
          m_now(now)
    {
    }

    std::optional<qint64> operator()(int)
    {
        for (const Late &late : m_late)
            if (m_request >= late.from && m_request < late.from + late.count) return lateMs(late);
        for (LateFrom &spell : m_lateFrom ? *m_lateFrom : m_noSpells) {
            if (*m_now < spell.fromMs) continue;
            if (!spell.begun) {
                spell.begun = true;
                spell.late.from = m_request;
            }
            if (m_request < spell.late.from + spell.late.count) return lateMs(spell.late);
        }
        return m_baseMs + (m_jitterMs > 0 ? std::uniform_int_distribution<qint64>(0, m_jitterMs)(m_random) : 0);
    }

private:
    qint64 lateMs(const Late &late)
    {
        return late.ms + (late.jitter > 0 ? std::uniform_int_distribution<qint64>(0, late.jitter)(m_random) : 0);
    }

    qint64 m_baseMs;
    qint64 m_jitterMs;
    const std::vector<Late> &m_late;
    const int &m_request;
    std::mt19937_64 m_random;
    std::vector<LateFrom> *m_lateFrom;
    const qint64 *m_now;
    std::vector<LateFrom> m_noSpells;
};

// The checks a seed failed, by the rule each broke.
enum class Broke { Value, Wait, AskedAgain, Failed, Told, Extra, Copies, Recovery };
constexpr int kRules = 8;
const char *const kRuleNames[kRules] = {"took another's value",
                                        "waited beyond its bound",
                                        "asked again more than once",
                                        "failed where a plain master would not",
                                        "told the drive later than it was",
                                        "told of answers nobody asked for",
                                        "took copies untold",
                                        "did not read again at once after trouble"};

struct Fault {
    Broke rule;
    std::string text;
};

struct Outcome {
    std::vector<Fault> faults;  // the first few of each rule broken
    std::array<bool, kRules> broke{};
    bool beyond = false;
};

// Trouble on the line as a run met it: when it began and ended, and where
// the drive was late around it, that late spell: by its requests (`late`),
// or from a moment on (`lateFrom`, an index of the run's).
struct Met {
    std::string what;
    qint64 from = 0;
    qint64 to = 0;
    // Nothing sent before it is answered through the port after it (the
    // port is on other settings): the drive's answers count from the frames
    // sent after it.
    bool sentAfter = false;
    bool speedChanged = false;
    std::optional<Late> late{};
    int lateFrom = -1;
    // Noise the drive heard its frames through: it answered them at its
    // pace, and none of them is still owed for the noise's length.
    bool heardThrough = false;
    bool restarted = false;  // the drive, with the frames it had not answered yet
};

// When the trouble was over: it ended, the drive was back at its pace, and
// what it was sent while late was answered (or went on the line, where the
// port lost it). None while that is still to come.
std::optional<qint64> OverAt(const Met &met, const std::vector<LateFrom> &lateFrom, const Link &link, uint8_t station)
{
    if (link.clock.now < met.to) return std::nullopt;
    std::optional<Late> late = met.late;
    qint64 lateSince = 0;
    if (met.lateFrom >= 0) {
        const LateFrom &spell = lateFrom[static_cast<size_t>(met.lateFrom)];
        if (!spell.begun) return std::nullopt;
        late = spell.late;
        lateSince = spell.fromMs;
    } else if (late) {
        if (static_cast<size_t>(late->from) >= link.reads.size()) return std::nullopt;
        lateSince = link.reads[static_cast<size_t>(late->from)].startedAt;
    }
    if (!late) return met.to;
    const auto atPace = static_cast<size_t>(late->from + late->count);
    if (atPace >= link.reads.size()) return std::nullopt;
    const qint64 backAt = link.reads[atPace].startedAt;
    qint64 answered = 0;
    for (const test::LineFrameFate &fate : link.model.fates())
        if (fate.station == station && fate.answered && fate.sentAt >= lateSince && fate.sentAt < backAt)
            answered = std::max({answered, fate.answerAt, fate.firstByteAt});
    return std::max({met.to, backAt, answered + 1});
}

// Whether a frame's time overlaps a trouble, or the time the line may hold
// frames back after it.
bool Overlaps(const std::vector<Met> &met, const std::vector<std::optional<qint64>> &overAt, qint64 from, qint64 to)
{
    for (size_t i = 0; i < met.size(); ++i)
        if (from < overAt[i].value_or(std::numeric_limits<qint64>::max() / 2) + kHeldAfterMs && to >= met[i].from)
            return true;
    return false;
}

// The longest the drive takes for one frame at its pace, as the master sees
// it: the request on the wire, the way over, the drive's slowest answer, the
// reply on the wire (a write's, the longer, as long as a request), the pauses
// an adapter hands a reply over with where the line has them, and behind an
// echoing converter the echo's time, its own pauses included.
qint64 RoundMs(const test::LineTrouble &trouble, qint64 slowestMs, const LineTimes &times, bool echo)
{
    const qint64 frameMs = times.replyFrame;
    const qint64 gaps = trouble.mostCuts * trouble.pieceGapMs;
    qint64 round = frameMs + kHopMs + slowestMs + frameMs + (trouble.pieces > 0 ? gaps : 0);
    if (echo) round += kHopMs + trouble.echoAfterMs + frameMs + (trouble.echoPieces > 0 ? gaps : 0);
    return round;
}

// What a master with the request layer's tries, and none of the line's
// account, makes of the frame: the bytes that reach it within the response
// delay after the frame went out, as many as the reply (behind its echo)
// has, pass the reply checks.
bool PartsTryPasses(const test::LineModel &model, const test::LineFrameFate &fate, bool echo, qint64 responseDelay)
{
    const int reply = fate.function == WriteFunction ? RtuWriteReplyLength : RtuReadReplyLength;
    const int expected = reply + (echo ? EchoLength : 0);
    QByteArray bytes;
    for (const test::LineArrival &arrival : model.handedOver())
        if (arrival.at > fate.sentAt && arrival.at <= fate.sentAt + responseDelay) bytes += arrival.bytes;
    if (bytes.size() < expected) return false;
    bytes.truncate(expected);
    const auto received = Span(bytes);
    const int at = expected - reply;
    const auto frame = received.subspan(static_cast<size_t>(at));
    if (frame[0] != fate.station || frame[1] != fate.function) return false;
    if (fate.function == ReadFunction && frame[2] != 2) return false;
    if (fate.function == WriteFunction && (frame[2] << 8 | frame[3]) != fate.reg) return false;
    const uint16_t crc = CalcModbusCrc(frame.first(static_cast<size_t>(reply - 2)));
    return frame[static_cast<size_t>(reply - 2)] == (crc & 0xFF) && frame[static_cast<size_t>(reply - 1)] == (crc >> 8);
}

// Whose value, or which write, `value` names.
std::string Named(uint16_t value)
{
    const test::NamedRegister named = test::RegisterNamedBy(value);
    std::ostringstream out;
    out << (named.otherDevice ? "another device's at " : "of ") << int(named.station) << "/..0x" << std::hex
        << std::setw(2) << std::setfill('0') << named.reg;
    return out.str();
}

void Trace(const Link &link, const std::vector<Met> &met, const std::vector<std::optional<qint64>> &overAt)
{
    for (size_t i = 0; i < link.reads.size(); ++i) {
        const Read &r = link.reads[i];
        std::cout << i << (r.write ? " write " : " read ") << int(r.station) << "/" << std::hex << r.reg << std::dec
                  << " start " << r.startedAt << " sent " << r.sentAt << " end " << r.endedAt << " frames " << r.sent
                  << (r.ok ? " ok " : " failed ") << std::hex << r.value << std::dec << (r.tooLong ? " too long" : "")
                  << (r.wrong() ? " WRONG" : "") << "\n";
    }
    std::cout << "notices " << link.notices << " at read " << link.noticeAtRead.value_or(99999) << "; late told:";
    for (size_t i = 0; i < link.lateNotices.size(); ++i) std::cout << " " << link.lateNotices[i] << "@" << link.lateNoticeAt[i];
    std::cout << "\nstalls:";
    for (const ModelLine::Spell &stall : link.line.stalls()) std::cout << " " << stall.from << "-" << stall.to;
    std::cout << "\ntrouble:";
    for (size_t i = 0; i < met.size(); ++i)
        std::cout << " " << met[i].what << " " << met[i].from << "-" << met[i].to << " over " << overAt[i].value_or(-1)
                  << ";";
    std::cout << "\n";
    for (const test::LineFrameFate &f : link.model.fates())
        std::cout << "  frame " << f.sentAt << " " << int(f.station) << "/" << std::hex << f.reg << std::dec
                  << (f.answered ? " answered " : " - ") << f.answerAt << " first " << f.firstByteAt << " last "
                  << f.lastByteAt << (f.damaged ? " damaged" : "") << (f.answered && !f.seenWhole ? " not seen whole" : "") << (f.sentIntoNoise ? " into noise" : "")
                  << "\n";
    for (const test::LineArrival &arrival : link.model.handedOver())
        std::cout << "  bytes " << arrival.at << " " << arrival.bytes.toHex(' ').toStdString() << "\n";
}

// The spells of trouble on the line, from and to.
using Spells = std::vector<std::pair<qint64, qint64>>;
// The longest a frame may still be answered where no answer was late;
// where one was, that lateness and its quarter.
constexpr qint64 kEnvelopeMs = SerialLineLedger::SilentDriveMs + SerialLineLedger::SilentDriveMs / 4;

// Frames of the station on the line at `at` whose answer the master had not
// seen whole yet and that might still be answered: sent within the longest
// an answer may take and its quarter before it (`envelope`), whether the
// drive heard them or not; an answer the trouble may have hidden keeps a
// frame sent into it owed until that long after the trouble (`spells`: those
// that may hide answers the drive was late with). An answer damaged, mixed
// with noise or lost to the closed port is no answer seen: the master cannot
// tell where it begins. `oldest` is when the first of them was sent.
int OwedAt(const Link &link, uint8_t station, qint64 at, const Spells &spells, qint64 *oldest, qint64 envelope,
           qint64 slack)
{
    // A frame sent before the station's latest clean answer may still be
    // answered within that answer's lateness and a quarter after it.
    const test::LineFrameFate *latest = nullptr;
    for (const test::LineFrameFate &f : link.model.fates())
        if (f.station == station && f.seenWhole && f.lastByteAt < at && (!latest || f.firstByteAt > latest->firstByteAt))
            latest = &f;
    const qint64 lateness = latest ? latest->firstByteAt - latest->sentAt : 0;
    const bool behindLatest = latest && latest->firstByteAt + lateness + lateness / 4 + slack >= at;
    int owed = 0;
    for (const test::LineFrameFate &f : link.model.fates()) {
        const bool seen = f.seenWhole && f.lastByteAt < at;
        const bool inTrouble = std::any_of(spells.begin(), spells.end(), [&](const std::pair<qint64, qint64> &spell) {
            return f.sentAt >= spell.first && f.sentAt <= spell.second && spell.second >= at - envelope;
        });
        const bool mayBeAnswered = f.sentAt >= at - envelope || inTrouble || (behindLatest && f.sentAt < latest->firstByteAt);
        if (f.station != station || f.sentAt >= at || !mayBeAnswered || seen) continue;
        if (oldest && owed == 0) *oldest = f.sentAt;
        ++owed;
    }
    return owed;
}

// The recovery rule, for trouble over at `over`: A is when the first byte
// of the station's first answer after it the master saw whole reached it
// (with `sentAfter`, of an answer to a frame sent after it), or, where none
// came by then, when a frame the line sent as the try in flight at `over`
// ended would have been answered: the drive answers again from `over`, and
// a line that sends nothing shows it no later. The first request to the
// station that begins at or after A must have ended, answered with its own
// value, by A and the bound below, beside the time the program itself was
// busy. Skipped where the drive's round (`roundOf` that request) does not
// fit inside the response delay.
struct RecoveryCheck {
    qint64 answerAt = 0;  // A; 0 where no answer came after the trouble
    bool quiet = false;   // none came by when one would have
    std::optional<size_t> request;
    int owed = 0;  // frames of the station on the line at A
    qint64 boundMs = 0;
    bool skipped = false;
    std::string fault;  // empty where the rule held
};

RecoveryCheck CheckRecovery(const Link &link, uint8_t station, qint64 over, bool sentAfter, const Spells &spells,
                            qint64 envelope, const std::function<qint64(const Read &)> &roundOf)
{
    RecoveryCheck check;
    for (const test::LineFrameFate &fate : link.model.fates())
        if (fate.station == station && fate.seenWhole && fate.firstByteAt >= over && (!sentAfter || fate.sentAt >= over) &&
            (check.answerAt == 0 || fate.firstByteAt < check.answerAt))
            check.answerAt = fate.firstByteAt;
    const auto inFlight = std::find_if(link.reads.begin(), link.reads.end(), [over](const Read &r) { return r.endedAt >= over; });
    if (inFlight != link.reads.end()) {
        const qint64 tryMs = inFlight->times.responseDelay + inFlight->times.replyFrame;
        const qint64 answeredBy = over + tryMs + roundOf(*inFlight);
        const qint64 latest = answeredBy + link.line.stalledWithin(over, answeredBy);
        check.quiet = check.answerAt == 0 || check.answerAt > latest;
        if (check.quiet) check.answerAt = latest;
    }
    for (size_t i = 0; check.answerAt > 0 && i < link.reads.size() && !check.request; ++i)
        if (link.reads[i].station == station && link.reads[i].startedAt >= check.answerAt) check.request = i;
    const Read &r = check.request ? link.reads[*check.request] : link.reads.back();
    const qint64 round = roundOf(r);
    if (round > r.times.responseDelay) {
        check.skipped = true;
        return check;
    }
    // A drive that heard the frames sent into the trouble and answers them
    // only now, as late as the oldest of them has waited, reads on the line
    // as one that heard none of them until each owed frame has been counted
    // an answer (the line asks again once for each, a round apiece) or that
    // lateness and its quarter have passed: the line holds the next request
    // for no longer. Then its own tries.
    qint64 oldest = check.answerAt;
    check.owed = check.answerAt > 0 ? OwedAt(link, station, check.answerAt, spells, &oldest, envelope, DesignSlack(r.times)) : 0;
    // So may the answers the drive was late with just before A, of those the
    // master saw.
    qint64 waited = check.answerAt - oldest;
    for (const test::LineFrameFate &f : link.model.fates())
        if (f.station == station && f.seenWhole && f.firstByteAt < check.answerAt &&
            f.firstByteAt >= check.answerAt - envelope)
            waited = std::max(waited, f.firstByteAt - f.sentAt);
    check.boundMs = kTries * round + (check.owed + 1) * round + waited + waited / 4 + DesignSlack(r.times);
    std::ostringstream out;
    const char *const answered = check.quiet ? "the drive would have answered again by " : "the drive's first answer after it came at ";
    if (check.answerAt == 0) {
        out << "no answer of the drive reached the master after it, to " << link.clock.now << " ms";
    } else if (!check.request) {
        out << answered << check.answerAt << " ms, and no request began after it";
    } else {
        const qint64 busy = link.line.stalledWithin(check.answerAt, r.endedAt);
        const qint64 took = r.endedAt - check.answerAt - busy;
        if (r.ok && !r.wrong() && took <= check.boundMs) return check;
        out << answered << check.answerAt << " ms; " << (r.write ? "write " : "read ")
            << *check.request << " of 0x" << std::hex << r.reg << std::dec << ", begun at " << r.startedAt << " ms, ended "
            << (r.ok ? (r.wrong() ? "with another's value" : "answered") : "failed") << " at " << r.endedAt << " ms, "
            << took << " ms after it";
        if (busy > 0) out << " (and " << busy << " ms the program was busy)";
        out << "; its bound with " << check.owed << " frames owed at a round of " << round << " ms: " << check.boundMs
            << " ms";
    }
    check.fault = out.str();
    return check;
}

Outcome RunScenario(const Scenario &s)
{
    Outcome run;
    const auto fault = [&run](Broke rule, const std::string &text) {
        constexpr int kPerRule = 3;
        run.broke[static_cast<size_t>(rule)] = true;
        if (std::ranges::count(run.faults, rule, &Fault::rule) < kPerRule) run.faults.push_back({rule, text});
    };
    // The drive's late spells: those drawn, and those the run adds as it goes.
    std::vector<Late> late = s.late;
    std::vector<LateFrom> lateFrom;
    const std::vector<Late> none;
    Link link(s.seed, s.station);
    link.times = s.times;
    link.model.trouble = s.trouble;
    if (s.echoBox) link.declareEcho(s.echoBox->before);
    int request = 0;
    test::LineStation &drive = link.drive();
    drive.inTurn = s.inTurn;
    drive.answerMs = DriveTiming(s.baseMs, s.jitterMs, late, request, s.seed ^ 0xA5A5, &lateFrom, &link.clock.now);
    if (s.silentRegister) drive.silentRegisters.insert(*s.silentRegister);
    if (s.refusedRegister) drive.refusedRegisters.insert(*s.refusedRegister);
    if (s.second) {
        test::LineStation &second = link.model.station(s.absent());
        second.inTurn = s.second->inTurn;
        second.answerMs = DriveTiming(s.second->ms, s.second->jitter, none, request, s.seed ^ 0x5E5E);
    }
    std::mt19937_64 random(s.seed ^ 0x5A5A);
    std::mt19937_64 stallRandom(s.seed ^ 0x57A1);
    qint64 nextStall = link.clock.now;
    const auto planStalls = [&] {
        if (s.stalls.everyMs == 0) return;
        // Far enough ahead for any request.
        while (nextStall < link.clock.now + 60000) {
            nextStall += 1 + static_cast<qint64>(std::exponential_distribution<double>(1.0 / s.stalls.everyMs)(stallRandom));
            link.line.stall(nextStall, std::uniform_int_distribution<qint64>(s.stalls.shortestMs, s.stalls.longestMs)(stallRandom));
        }
    };
    std::vector<Spell> spells = s.spells;
    std::vector<Met> met;
    std::optional<Reopen> reopen = s.reopen;
    int reopenAt = -1;
    std::optional<SettingsChange> change = s.change;
    std::optional<Spell> heardNoise = s.heardNoise;
    std::map<uint16_t, int> writesOf;
    qint64 twiceFrom = std::numeric_limits<qint64>::max();
    // Once the copies stopped and any still on their way have come.
    qint64 twiceOver = std::numeric_limits<qint64>::max();
    const int copiesStopAt = s.afterCopies ? kTwiceFromRequest + s.afterCopies->copiesFor : -1;
    const int spellAfterCopiesAt = s.afterCopies ? copiesStopAt + 1 + s.afterCopies->quickFor : -1;
    if (s.afterCopies) {
        spells.push_back(s.afterCopies->spell);
        spells.back().atRequest = spellAfterCopiesAt;
    }
    // When every trouble so far was over and the line's own holds behind it
    // had run out; none while one is still to come.
    const auto settledAt = [&]() -> std::optional<qint64> {
        qint64 settled = 0;
        for (const Met &m : met) {
            const std::optional<qint64> over = OverAt(m, lateFrom, link, s.station);
            if (!over) return std::nullopt;
            settled = std::max(settled, *over + kHeldAfterMs);
        }
        return settled;
    };
    const auto quiet = [&] {
        const std::optional<qint64> settled = settledAt();
        return std::all_of(spells.begin(), spells.end(), [](const Spell &spell) { return spell.from > 0; }) && settled &&
               link.clock.now >= *settled;
    };
    // Past the last trouble, long enough to read the drive at its pace again.
    const auto more = [&] {
        if (request < kRequests || reopen || change || heardNoise) return true;
        if (std::any_of(spells.begin(), spells.end(), [](const Spell &spell) { return spell.from == 0; })) return true;
        const std::optional<qint64> settled = settledAt();
        if (!settled || link.clock.now < *settled + 2000) return true;
        const auto after =
            std::count_if(link.reads.begin(), link.reads.end(), [&](const Read &r) { return r.startedAt >= *settled; });
        return !met.empty() && after < kReadsAfterRecovery;
    };
    for (request = 0; more(); ++request) {
        planStalls();
        // After the copies, the port closed and opened again for each case.
        if (s.afterCopies && request == copiesStopAt) {
            drive.copyAfterMs = test::NeverAnswers();
            drive.otherDeviceMs.reset();
            twiceOver = link.clock.now + s.afterCopies->closedMs + kHeldAfterMs;
            link.closeAndReopen(s.afterCopies->closedMs);
            late.push_back({request, 1, s.afterCopies->lateMs, 0});
        }
        if (s.afterCopies && request == spellAfterCopiesAt) link.closeAndReopen(s.afterCopies->closedMs);
        if (heardNoise && !reopen && !change && quiet()) {
            spells.push_back(*heardNoise);
            spells.back().atRequest = request;
            heardNoise.reset();
        }
        for (Spell &spell : spells) {
            if (spell.atRequest != request) continue;
            spell.from = link.clock.now;
            static const char *names[] = {"a noise spell", "an outage", "babble"};
            met.push_back({spell.heardThrough ? "a noise spell the drive heard through" : names[static_cast<int>(spell.what)],
                           spell.from, spell.from + spell.ms});
            met.back().heardThrough = spell.heardThrough;
            if (spell.lateAfter) {
                met.back().lateFrom = static_cast<int>(lateFrom.size());
                lateFrom.push_back({spell.from + spell.ms, *spell.lateAfter});
            }
            switch (spell.what) {
            case Spell::What::Noise: link.model.noise(spell.from, spell.from + spell.ms, spell.heardThrough); break;
            case Spell::What::Outage: link.model.outage(spell.from, spell.from + spell.ms); break;
            case Spell::What::Babble: {
                // The drive's address and a function, over and over.
                QByteArray bytes;
                bytes.append(static_cast<char>(s.station));
                bytes.append(static_cast<char>(spell.ms % 2 == 0 ? WriteFunction : ReadFunction));
                link.model.babble(spell.from, spell.from + spell.ms, bytes);
                break;
            }
            }
        }
        // The port closed and opened again, and then the settings changed,
        // each once the line is quiet; the drive late right before the close
        // where the seed says so.
        if (reopen && reopenAt < 0 && quiet()) {
            reopenAt = request;
            if (reopen->lateBefore) {
                late.push_back(*reopen->lateBefore);
                late.back().from = request;
                reopenAt = request + reopen->lateBefore->count + reopen->quickBetween;
            }
        }
        if (reopen && request == reopenAt) {
            Met closed{reopen->restarts ? "the port closed and opened again, the drive restarted"
                                        : "the port closed and opened again",
                       link.clock.now, link.clock.now + reopen->closedMs};
            if (reopen->lateBefore) closed.late = late.back();
            closed.restarted = reopen->restarts;
            met.push_back(closed);
            if (reopen->restarts) link.model.restart(s.station, link.clock.now);
            link.closeAndReopen(reopen->closedMs);
            reopen.reset();
        } else if (change && !reopen && quiet()) {
            // The echo switched on is no new line: the port stays open.
            if (change->echo) {
                met.push_back({"the converter's echo switched on and declared", link.clock.now, link.clock.now});
                link.model.trouble.echo = true;
                link.declareEcho(true);
            } else {
                met.push_back({"the line's speed changed", link.clock.now, link.clock.now, true, true});
                link.changeSettings(TimesAt(s.times.responseDelay, change->bitsPerSecond), change->bitsPerSecond);
            }
            change.reset();
        }
        if (s.echoBox && request == s.echoBox->atRequest) link.declareEcho(!s.echoBox->before);
        if (s.echoBox && s.echoBox->backAfter && request == s.echoBox->atRequest + *s.echoBox->backAfter)
            link.declareEcho(s.echoBox->before);
        // Copies and a second device come after the link's first reads.
        if (request == kTwiceFromRequest) {
            twiceFrom = link.clock.now;
            if (s.copyAfterMs) drive.copyAfterMs = test::AnswersIn(*s.copyAfterMs);
            if (s.otherDeviceMs) drive.otherDeviceMs = s.otherDeviceMs;
        }
        const uint16_t reg = s.registers[static_cast<size_t>(request) % s.registers.size()];
        const uint8_t station = s.absentReads && request % 3 == 2 ? s.absent() : s.station;
        if (station == s.station && std::uniform_real_distribution<double>(0, 1)(random) < s.writes)
            link.write(reg, test::LineWriteValue(s.station, reg, ++writesOf[reg]), station);
        else
            link.read(reg, station);
    }

    std::vector<std::optional<qint64>> overAt;
    for (const Met &m : met) overAt.push_back(OverAt(m, lateFrom, link, s.station));
    if (std::getenv("SERIAL_LINE_SWEEP_TRACE")) Trace(link, met, overAt);
    const auto &fates = link.model.fates();
    // The line's times while a request that began at `at` ran.
    const auto timesAt = [&](qint64 at) {
        LineTimes times = s.times;
        for (const Read &r : link.reads) {
            if (r.startedAt > at) break;
            times = r.times;
        }
        return times;
    };
    // The envelope, station by station; copies and a second device are
    // judged by the notice instead. Where the line's speed changed, the
    // ledger started over: the frames before and after are judged each at
    // their line's slack.
    test::Envelope envelope;
    {
        qint64 changedAt = std::numeric_limits<qint64>::max();
        for (const Met &m : met)
            if (m.sentAfter) changedAt = m.from;
        std::vector<test::LineFrameFate> before;
        std::vector<test::LineFrameFate> after;
        for (const test::LineFrameFate &fate : fates) (fate.sentAt < changedAt ? before : after).push_back(fate);
        envelope = test::CheckEnvelope(before, SerialLineLedger::SilentDriveMs, DesignSlack(s.times));
        if (envelope.kept && !after.empty())
            envelope = test::CheckEnvelope(after, SerialLineLedger::SilentDriveMs, DesignSlack(timesAt(changedAt)));
    }
    run.beyond = !envelope.kept;
    // The troubles that may hide answers of a drive late through them: not
    // noise it heard its frames through, and answered at its pace.
    Spells troubles;
    for (const Met &m : met)
        if (!m.heardThrough) troubles.emplace_back(m.from, m.to);
    // The latest the drive showed the master it answers.
    qint64 latest = 0;
    for (const test::LineFrameFate &fate : fates)
        if (fate.seenWhole) latest = std::max(latest, fate.firstByteAt - fate.sentAt);
    // Written out here, not taken from the line: a wrong quarter there would move the bound with it.
    const qint64 held = std::max(SerialLineLedger::SilentDriveMs, latest);
    const bool twice = s.copyAfterMs || s.otherDeviceMs;
    // While copies or a second device come, and until those still on their
    // way came once they stopped.
    const auto amidCopies = [&](const Read &r) { return twice && r.endedAt >= twiceFrom && r.startedAt < twiceOver; };
    const auto name = [](const Read &r, size_t i) {
        std::ostringstream out;
        out << (r.write ? "write " : "read ") << i << " of " << int(r.station) << "/0x" << std::hex << r.reg;
        return out.str();
    };
    for (size_t i = 0; i < link.reads.size(); ++i) {
        const Read &r = link.reads[i];
        const LineTimes &times = r.times;
        const std::string which = name(r, i);
        const qint64 cap = times.wholeRequest + held + held / 4 + DesignSlack(times);
        // The program cannot send while it is busy.
        const qint64 settled = r.settleMs() - link.line.stalledWithin(r.startedAt, r.sentAt);
        if (settled > r.settleCapMs || settled > cap)
            fault(Broke::Wait, which + " waited " + std::to_string(settled) + " ms to go out (its bound " +
                                   std::to_string(std::min(r.settleCapMs, cap)) + " ms)");
        // Each of its tries, and twice more for each earlier frame still owed
        // (once as an answer goes to it, once as the request's own frames
        // are counted past), and once besides.
        // Where answers come twice, the copies are answers to frames that
        // are owed nothing: they are judged by the notice instead.
        if (const int owed = OwedAt(link, r.station, r.startedAt, troubles, nullptr, held + held / 4 + DesignSlack(times),
                                    DesignSlack(times));
            !amidCopies(r) && r.echo == r.echoOnLine && r.sent > kTries + 2 * owed + 1)
            fault(Broke::AskedAgain, which + " sent " + std::to_string(r.sent) + " frames, " + std::to_string(owed) +
                                         " earlier frames owed");
        // Before copies or a second device come, and after they stopped, the
        // line is any other.
        if (r.wrong() && envelope.kept && !amidCopies(r))
            fault(Broke::Value, which + (r.write ? " took the confirmation " : " took the value ") + std::to_string(r.value) +
                                    " (" + Named(r.value) + ")");
        // Where bytes nobody sent came after one of its frames, one of the
        // two answers may be lost in them, and nothing tells the one left
        // from the drive's.
        // Told before the answers began to come twice, the user was told of
        // something else.
        const bool burstsMet = link.model.burstsWithin(r.sentAt, r.endedAt);
        const auto toldOfThem = std::find_if(link.noticeReads.begin(), link.noticeReads.end(),
                                             [&](size_t read) { return link.reads[read].endedAt >= twiceFrom; });
        // Beyond the envelope, as any other value, it is promised nothing.
        if (r.wrong() && amidCopies(r) && envelope.kept && toldOfThem != link.noticeReads.end() && i > *toldOfThem &&
            !burstsMet)
            fault(Broke::Copies, which + " took another's value after the user was told");
        // A master set up for another converter than the line has fails too.
        if (r.ok || amidCopies(r) || !envelope.kept || r.reg == s.refusedRegister.value_or(0) || r.echo != r.echoOnLine)
            continue;
        // A master with the same tries, each clearing what came before it
        // went out, waiting the response delay for as many bytes as its
        // reply has and checking them: where one of its frames would have
        // passed, the request must not fail. But each frame of an earlier
        // request that had no whole answer may take the answer of one of
        // this request's (the request then asks again): where more of its
        // frames passed such a master's checks than there were of those, one
        // was its own.
        int passed = 0;
        const test::LineFrameFate *first = nullptr;
        for (size_t f = r.firstFrame; f < r.firstFrame + static_cast<size_t>(r.sent) && f < fates.size(); ++f) {
            const test::LineFrameFate &fate = fates[f];
            if (!first) first = &fate;
            if (Overlaps(met, overAt, fate.sentAt, fate.sentAt + times.responseDelay)) continue;
            // Its own answer, whole within the response delay: the bytes
            // such a master takes are then its own.
            if (fate.answered && !fate.damaged && fate.lastByteAt > 0 &&
                fate.lastByteAt <= fate.sentAt + times.responseDelay &&
                PartsTryPasses(link.model, fate, r.echo, times.responseDelay))
                ++passed;
        }
        int unanswered = 0;
        for (size_t f = 0; first && f < r.firstFrame; ++f)
            if (fates[f].station == r.station && !fates[f].seenWhole &&
                fates[f].sentAt + SerialLineLedger::SilentDriveMs >= first->sentAt)
                ++unanswered;
        if (passed > unanswered)
            fault(Broke::Failed, which + " failed, though " + std::to_string(passed) +
                                     " of its frames' replies passed a plain master's checks, and only " +
                                     std::to_string(unanswered) + " frames before it had no answer");
    }
    if (link.notices == 0 && std::ranges::any_of(link.reads, [&](const Read &r) { return r.wrong() && amidCopies(r); }))
        fault(Broke::Copies, "reads took copies, and the user was never told");
    if (!twice && envelope.kept && link.notices > 0)
        fault(Broke::Extra, "the user was told of answers nobody asked for during request " +
                                std::to_string(link.noticeAtRead.value_or(0)) + ", at " +
                                std::to_string(link.noticeAt.value_or(0)) + " ms, on a line that answers every frame once");

    // The lateness told: no more than the latest any answer (or copy) came
    // after its frame, of those that had come by then.
    for (size_t i = 0; i < link.lateNotices.size(); ++i) {
        const qint64 told = link.lateNotices[i];
        const qint64 at = link.lateNoticeAt[i];
        if (told == 0) continue;
        qint64 shown = 0;
        for (const test::LineFrameFate &fate : fates) {
            if (fate.firstByteAt > 0 && fate.firstByteAt <= at) shown = std::max(shown, fate.firstByteAt - fate.sentAt);
            if (fate.extraFirstByteAt > 0 && fate.extraFirstByteAt <= at)
                shown = std::max(shown, fate.extraFirstByteAt - fate.sentAt);
        }
        if (told > shown + DesignSlack(timesAt(at))) {
            fault(Broke::Told, "at " + std::to_string(at) + " ms the user was told the drive answers " + std::to_string(told) +
                                   " ms late; no answer had come more than " + std::to_string(shown) + " ms after its frame");
            break;
        }
    }

    // Inside the envelope, after each trouble, reads come back as soon as
    // the drive answers again; a trouble that another begins within, or that
    // one longer covers, is judged as part of that one. Beyond it the line
    // may have seen answers it could place nowhere, and hold each answer for
    // copies since. Where an answer came later than a station may answer at
    // all (a drive working through a queue may grow later by a quarter an
    // answer), frames sent into the trouble stay owed as long as that, and
    // the line reads at once again only once they can no longer be
    // answered: that is not judged here, but for a drive that restarted,
    // where the bound waits for the frames it dropped as long.
    const bool timely = latest <= SerialLineLedger::SilentDriveMs + DesignSlack(s.times);
    qint64 recovered = 0;
    for (size_t i = 0; envelope.kept && i < met.size(); ++i) {
        const Met &m = met[i];
        if (!timely && !m.restarted) continue;
        if (!overAt[i]) {
            fault(Broke::Recovery, m.what + " at " + std::to_string(m.from) + " ms: the run ended before it was over");
            continue;
        }
        // Through noise it heard, the drive answered its frames as late as it
        // had shown it answers, and may answer none later; so may a drive
        // that restarted answer the frames it dropped as late as its last
        // answer before showed, and no later.
        qint64 owedFor = held + held / 4 + DesignSlack(s.times);
        std::optional<qint64> shown;
        for (const test::LineFrameFate &f : fates) {
            if (f.station != s.station || !f.seenWhole) continue;
            if (m.heardThrough && f.firstByteAt >= m.from - kHeldAfterMs && f.firstByteAt <= *overAt[i])
                shown = std::max(shown.value_or(0), f.firstByteAt - f.sentAt);
            if (m.restarted && f.firstByteAt < m.from) shown = f.firstByteAt - f.sentAt;
        }
        if (shown) owedFor = *shown + *shown / 4 + DesignSlack(s.times);
        const RecoveryCheck check = CheckRecovery(link, s.station, *overAt[i], m.sentAfter, troubles, owedFor, [&s](const Read &r) {
            return RoundMs(s.trouble, s.baseMs + s.jitterMs, r.times, r.echoOnLine);
        });
        // The verdict is in once the request ended, or once its bound ran
        // out: a trouble that begins after that changes nothing of it.
        qint64 judgedUntil = link.clock.now;
        if (check.request) {
            const Read &r = link.reads[*check.request];
            judgedUntil = std::min(r.endedAt, check.answerAt + check.boundMs + link.line.stalledWithin(check.answerAt, r.endedAt));
        }
        bool alone = true;
        for (size_t j = 0; j < met.size(); ++j)
            if (j != i && ((met[j].from >= m.from && met[j].from <= judgedUntil) ||
                           (met[j].from < m.from && overAt[j].value_or(judgedUntil) >= *overAt[i])))
                alone = false;
        recovered = std::max(recovered, check.request && alone && !check.skipped ? link.reads[*check.request].endedAt
                                                                                 : *overAt[i] + kHeldAfterMs);
        if (!alone || check.skipped || check.fault.empty()) continue;
        std::ostringstream what;
        what << m.what << " from " << m.from << " to " << m.to << " ms";
        if (*overAt[i] != m.to)
            what << ", the drive back at its pace with its late frames answered at " << *overAt[i] << " ms";
        fault(Broke::Recovery, what.str() + ": " + check.fault);
    }

    // The drive's pace before the first disturbance (before copies came,
    // where they did), and once it was read again after the last; the spells
    // the program was busy are not the line's, nor the reads an answer of
    // which the master could not see whole (a burst right against it, or
    // damage): any master asks again for those. A pace at another line
    // speed is not compared.
    const LineTimes &last = link.reads.back().times;
    const bool fits = s.baseMs + s.jitterMs + kHopMs + 2 * last.replyFrame <= last.responseDelay;
    if ((s.kind == Kind::Disturbance || s.afterCopies) && envelope.kept && timely && s.trouble.pieces == 0 &&
        s.trouble.echoPieces == 0) {
        const auto pace = [&](qint64 from, qint64 to) {
            qint64 took = 0;
            int count = 0;
            const auto hidden = [&fates](const Read &r) {
                for (size_t f = r.firstFrame; f < std::min(fates.size(), r.firstFrame + static_cast<size_t>(r.sent)); ++f)
                    if (fates[f].answered && fates[f].firstByteAt > 0 && !fates[f].seenWhole) return true;
                return false;
            };
            for (const Read &r : link.reads)
                if (r.startedAt >= from && r.endedAt <= to && r.ok && !hidden(r)) {
                    took += r.tookMs() - link.line.stalledWithin(r.startedAt, r.endedAt);
                    ++count;
                }
            return count == 0 ? std::optional<double>() : std::optional<double>(double(took) / count);
        };
        const bool speedChanged = std::any_of(met.begin(), met.end(), [](const Met &m) { return m.speedChanged; });
        const auto before = pace(0, std::min(met.front().from, twiceFrom));
        const auto after = pace(recovered, link.clock.now);
        // The watch for an answer in flight behind the last may take a
        // quarter of the time; slowest answer and a frame's time besides.
        if (!speedChanged && before && after && *after > *before * 5 / 4 + s.jitterMs + last.replyFrame + kHopMs)
            fault(Broke::Recovery, "after the disturbance, a read took " + std::to_string(*after) + " ms on average, before it " +
                                       std::to_string(*before) + " ms");
        if (fits && !after) fault(Broke::Recovery, "nothing was read after the disturbance");
        for (size_t i = 0; fits && i < link.reads.size(); ++i) {
            const Read &r = link.reads[i];
            if (r.startedAt >= recovered && !r.ok && r.station == s.station)
                fault(Broke::Recovery, "after the disturbance, " + name(r, i) + " failed");
        }
    }
    return run;
}

quint64 SeedCount()
{
    const char *given = std::getenv("SERIAL_LINE_SWEEP_SEEDS");
    return given ? std::strtoull(given, nullptr, 10) : 2500;
}

// Seeds kept open in the tracker, each excused the one rule it is open for
// and failed on any other: the port opened again behind a drive late in turn
// that then restarted, a read of another register done 0.9 s after the
// drive's first answer (1151). A read that took another's value, or a copy
// after the user was told, is never kept open.
struct StillOpen {
    quint64 seed;
    Broke rule;
};
constexpr std::array kStillOpen{StillOpen{1151, Broke::Recovery}};
static_assert(std::ranges::none_of(kStillOpen, [](const StillOpen &open) {
    return open.rule == Broke::Value || open.rule == Broke::Copies;
}));

// Seeds beyond the count that alone, of the first 20,000, meet a rule of the
// line's asking again: the request asks on past its own earlier frames until an
// answer goes to the one it sent last (9446: not back at once after trouble
// without it); an answer of an earlier request's frame keeps the try asking
// only where it came at the drive's pace to a frame its station answered
// nothing behind, after an answer at its pace, and any other ends the try, so
// that a drive working through frames is not sent more (7311, 18711: not back
// at once after an outage or noise the drive heard through, the drive late
// behind it, without the pace or with one ask more). And of the echo declared
// on a line that sends nothing back, while the drive works late through its
// frames: a frame's echo given up leaves the echoes owed ahead of it maybe lost
// too, so no answer passes those frames by for it (11967: reads took another's
// value without it; 7757: the user was told of answers nobody asked for). And
// of copies: while they come, the same bytes as another register's answer, as
// long after it as copies come, are a copy and counted to no frame owed (8684,
// 12419: reads took the drive's answer to the frame before after the user was
// told, the count one ahead). And of noise: noise read whole before a frame
// went out is none it went into, however late the end of a spell the program
// was busy in stamps it (2596, 6361, 12681, 13326: a babble ended in such a
// spell, the drive then late; a read took the answer to the frame before, and
// the user was told of answers nobody asked for). And of a write taken for its
// reply where the echo is not declared: the drive's own reply, come late, shows
// it answering behind the frames sent since (7242: the echo box unticked while
// a drive 2 s late in turn owed answers; reads took another's value). And of
// the drive's pace: an answer coming longer after its station's last than a
// frame answered nothing behind is kept (3.2 s) shows the drive answering as
// after a silence, whatever that last answer showed (7802: the user was told of
// answers nobody asked for without it, a drive late in turn with the echo box
// changed); and a frame its station answered nothing behind holds the next back
// at most the response delay, however slow the drive's pace (2969: not back at
// once after copies and an outage on a port opened again without it); an own
// answer behind noise that came since its frame went out shows nothing of the
// pace, as the noise may have held it back (16492: without it reads took the
// answers to the frames before, a drive late in turn among bursts of noise).
// And of doubt: its holds (a quick answer, copies, the watch for an answer in
// flight) keep back a request's first frame only, and only then does a hold
// passed with nothing come teach the drive's pace (15642: the user was told
// of answers nobody asked for without it, a drive late in turn twice). And of
// an echo declared: one owed is taken for lost only where nothing at all came
// since its frame went out (5627: a read failed where a plain master would
// not without it, the echo box ticked and set back while a drive late in turn
// owed answers).
constexpr std::array<quint64, 17> kRuleSeeds{2596, 2969, 5627, 6361, 7242, 7311, 7757, 7802, 8684,
                                              9446, 11967, 12419, 12681, 13326, 15642, 16492, 18711};

TEST(SerialLineSweep, RealLinesKeepEveryReadsValueCostNoMoreThanTheirTriesAndRecover)
{
    std::vector<quint64> seeds;
    if (const char *one = std::getenv("SERIAL_LINE_SWEEP_SEED")) {
        seeds.push_back(std::strtoull(one, nullptr, 10));
    } else {
        for (quint64 seed = 1; seed <= SeedCount(); ++seed) seeds.push_back(seed);
        for (const quint64 seed : kRuleSeeds)
            if (seed > SeedCount()) seeds.push_back(seed);
    }
    int failed = 0;
    int beyond = 0;
    std::array<int, kRules> broke{};
    for (const quint64 seed : seeds) {
        const Scenario scenario = Draw(seed);
        const Outcome run = RunScenario(scenario);
        beyond += run.beyond ? 1 : 0;
        std::array<bool, kRules> left = run.broke;
        for (const StillOpen &open : kStillOpen) {
            if (open.seed != seed || !left[static_cast<size_t>(open.rule)]) continue;
            left[static_cast<size_t>(open.rule)] = false;
            for (const Fault &f : run.faults)
                if (f.rule == open.rule) std::cout << "still open: seed " << seed << ": " << f.text << std::endl;
        }
        if (std::ranges::none_of(left, std::identity())) continue;
        std::ostringstream text;
        text << scenario.describe();
        for (const Fault &f : run.faults)
            if (left[static_cast<size_t>(f.rule)]) text << "\n    " << kRuleNames[static_cast<int>(f.rule)] << ": " << f.text;
        if (std::getenv("SERIAL_LINE_SWEEP_LIST")) {
            std::cerr << "FAIL " << seed << " [";
            for (int rule = 0; rule < kRules; ++rule)
                if (left[static_cast<size_t>(rule)]) std::cerr << rule;
            std::cerr << "] " << text.str() << "\n";
        }
        for (int rule = 0; rule < kRules; ++rule) broke[static_cast<size_t>(rule)] += left[static_cast<size_t>(rule)] ? 1 : 0;
        if (++failed <= 10) ADD_FAILURE() << text.str();
    }
    EXPECT_EQ(failed, 0) << "failing seeds of " << seeds.size();
    RecordProperty("seeds", static_cast<int>(seeds.size()));
    RecordProperty("seeds_beyond_the_envelope", beyond);
    std::cout << seeds.size() << " seeds, " << beyond << " of them beyond the envelope, " << failed << " failing";
    for (int rule = 0; rule < kRules; ++rule)
        if (broke[static_cast<size_t>(rule)] > 0) std::cout << "; " << broke[static_cast<size_t>(rule)] << " " << kRuleNames[rule];
    std::cout << std::endl;
}

// ------------------------------------------------------------ one request's span

// A drive that takes its frames in turn and answers in a few ms, its
// registers read one after the other at 9600 bit/s and a response delay of
// 100 ms; then a disturbance of a few seconds.
constexpr int kSpanSpeed = 9600;
constexpr qint64 kSpanDriveMs = 5;
constexpr qint64 kSpanSpellMs = 3000;
constexpr int kSpanReadsBefore = 20;

struct SpanSpell {
    const char *name;
    void (*put)(test::LineModel &model, qint64 from, qint64 to);
};

// The spell from the link's 21st read to the time `endOf` gives for its
// beginning; reads go on until the line's own holds behind it would have
// run out.
std::unique_ptr<Link> SpellEndingAt(const SpanSpell &spell, const std::function<qint64(qint64 from)> &endOf, qint64 &end)
{
    auto link = std::make_unique<Link>();
    link->times = TimesAt(kTimes.responseDelay, kSpanSpeed);
    link->model.trouble.bitsPerSecond = kSpanSpeed;
    link->drive().inTurn = true;
    link->drive().answerMs = test::AnswersIn(kSpanDriveMs);
    link->readInTurn(kSpanReadsBefore);
    const qint64 from = link->clock.now;
    end = endOf(from);
    spell.put(link->model, from, end);
    while (link->clock.now < end + kHeldAfterMs) link->readInTurn(1);
    return link;
}

// Wherever in a request the disturbance ends (as the request settles, while
// a try waits for its answer, as one try follows another, as a request
// follows another), no read takes another register's value, and the first
// request that begins once the drive answered again ends answered within
// five of its rounds. A frame sent into the spell reaches nobody, so the
// line runs the same up to wherever it ends: a run with a longer spell finds
// the request in progress a few seconds into it, and the ends swept are the
// moments of that request.
TEST(SerialLineSweep, ReadsComeBackAtOnceWhereverInARequestADisturbanceEnds)
{
    const SpanSpell spells[] = {
        {"an outage", [](test::LineModel &model, qint64 from, qint64 to) { model.outage(from, to); }},
        {"a noise spell", [](test::LineModel &model, qint64 from, qint64 to) { model.noise(from, to); }},
    };
    for (const SpanSpell &spell : spells) {
        qint64 end = 0;
        const std::unique_ptr<Link> probe = SpellEndingAt(spell, [](qint64 from) { return from + 2 * kSpanSpellMs; }, end);
        const qint64 nominal = end - kSpanSpellMs;
        const auto within = std::find_if(probe->reads.begin(), probe->reads.end(),
                                         [nominal](const Read &r) { return r.startedAt <= nominal && nominal < r.endedAt; });
        ASSERT_NE(within, probe->reads.end()) << spell.name << ": no request ran at " << nominal << " ms";
        const qint64 spanFrom = within->startedAt;
        const qint64 spanTo = within->endedAt;
        int failed = 0;
        qint64 quickest = std::numeric_limits<qint64>::max();
        qint64 slowest = 0;
        for (qint64 at = spanFrom; at <= spanTo; ++at) {
            const std::unique_ptr<Link> link = SpellEndingAt(spell, [at](qint64) { return at; }, end);
            std::vector<std::string> faults;
            const test::Envelope envelope =
                test::CheckEnvelope(link->model.fates(), SerialLineLedger::SilentDriveMs, DesignSlack(link->times));
            if (!envelope.kept) faults.push_back("the line left the envelope: " + envelope.why);
            if (const int wrong = link->wrong(); wrong > 0)
                faults.push_back(std::to_string(wrong) + " reads took another register's value");
            const Spells spells{{link->reads[kSpanReadsBefore].startedAt, end}};
            const RecoveryCheck check = CheckRecovery(*link, kStation, end, false, spells, kEnvelopeMs, [&link](const Read &r) {
                return RoundMs(link->model.trouble, kSpanDriveMs, r.times, r.echoOnLine);
            });
            if (!check.fault.empty()) faults.push_back(check.fault);
            if (check.request) {
                const qint64 took = link->reads[*check.request].endedAt - check.answerAt;
                quickest = std::min(quickest, took);
                slowest = std::max(slowest, took);
            }
            if (faults.empty()) continue;
            if (++failed <= 5) {
                std::string text;
                for (const std::string &fault : faults) text += "\n  " + fault;
                ADD_FAILURE() << spell.name << " from " << link->reads[kSpanReadsBefore].startedAt << " to " << end
                              << " ms (" << end - spanFrom << " ms into read " << within - probe->reads.begin()
                              << ", begun at " << spanFrom << " ms):" << text;
            }
        }
        EXPECT_EQ(failed, 0) << spell.name << ": failing ends of " << spanTo - spanFrom + 1;
        std::cout << spell.name << " ending at each ms of a request's " << spanTo - spanFrom << " ms: " << failed
                  << " ends failing; the first request after the drive answered again ended " << quickest << " to "
                  << slowest << " ms after that answer" << std::endl;
    }
}

} // namespace
} // namespace pemtra
