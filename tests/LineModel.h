#pragma once
// A serial line as users have it, for the tests of the drive line: stations
// behind it (an address may have nobody), each answering in its own time, in
// turn or each frame on its own, with registers it never answers or refuses;
// replies and echoes handed over in pieces as a USB adapter hands them over,
// frames lost or damaged on the way, bytes nobody sent for a frame (bursts
// that look like a reply, another station's damaged reply, a lone address
// byte, a glitch), noise, babble and outages, copies of answers and a second
// device on an address, an echoing converter, the line's speed.
//
// The model keeps no clock of its own: whoever drives it (the ledger's test
// clock, the emulator's timers on a pseudo-terminal) tells it when a frame
// went out and asks what reached the master by when. Everything drawn at
// random comes from the seed it was made with, in the order frames go out,
// so a run is made again from its seed.

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace pemtra::test {

// The way from one side of the line to the other, as on a pseudo-terminal:
// even a station that answers at once is heard this much later.
constexpr qint64 kLineHopMs = 1;

// How long a station takes for a frame it takes up, by the number of the
// frame among those sent to it (from 0); none: it drops the frame.
using AnswerTime = std::function<std::optional<qint64>(int frame)>;

AnswerTime AnswersIn(qint64 ms);
AnswerTime NeverAnswers();

// The value a station holds in a register until it is written: it names the
// station and the register, so that a read that takes another's shows.
uint16_t LineValue(uint8_t station, uint16_t reg);
// What a second device on the station's address holds there.
uint16_t OtherDeviceValue(uint8_t station, uint16_t reg);
// Which register of which station a value read names; a written value (see
// LineWriteValue) names its register too.
struct NamedRegister {
    uint8_t station = 0;
    uint16_t reg = 0;
    bool otherDevice = false;
    bool operator==(const NamedRegister &) const = default;
};
NamedRegister RegisterNamedBy(uint16_t value);
// The `n`th value written to a register of a station: names them as well.
uint16_t LineWriteValue(uint8_t station, uint16_t reg, int n);

struct LineStation {
    bool inTurn = true;  // takes up its frames one after the other, else each on its own
    AnswerTime answerMs = AnswersIn(5);
    std::set<uint16_t> silentRegisters;   // frames of these it never answers
    std::set<uint16_t> refusedRegisters;  // answered with exception 2 (no such register)
    // Every answer sent again this much after it.
    AnswerTime copyAfterMs = NeverAnswers();
    // A second device on the address that answers every frame as well, from
    // registers of its own, this much after the station (before it, when
    // negative).
    std::optional<qint64> otherDeviceMs;
};

// Bytes on the line after a frame the master sent, that nobody sent it
// for: each kind comes after that share of frames, within `withinMs`.
struct LineBursts {
    // As long as the answer the frame is owed, beginning as that answer of
    // its station does, with a CRC that does not match.
    double replyLike = 0;
    // A reply of another station, one bit flipped on the way: of a station
    // on the line, where the line has another, else of any address.
    double otherDamaged = 0;
    double loneStation = 0;  // one byte: the address of a station on the line
    double glitch = 0;       // one byte of noise
    qint64 withinMs = 100;
};

struct LineTrouble {
    double lost = 0;     // share of frames lost on the way to the station
    double damaged = 0;  // share of replies with one bit flipped on the way back
    // The flipped bit may be in the station's address too; else it is in a
    // byte after it.
    bool anyByteDamaged = false;
    double pieces = 0;      // share of replies handed over in pieces
    double echoPieces = 0;  // share of echoes handed over in pieces
    // A frame in pieces is cut at 1 to this many points, up to `pieceGapMs`
    // between the pieces.
    int mostCuts = 2;
    qint64 pieceGapMs = 50;
    bool echo = false;  // a converter that sends every frame back
    qint64 echoAfterMs = 0;  // that much later than the way back takes
    // The line's speed: a byte takes 10 bits (a start bit, 8 data bits and
    // a stop bit) to go over, and bytes are handed over once they came. 0:
    // they take no time.
    int bitsPerSecond = 0;
    LineBursts bursts;
};

// Bytes that reached the master together, and when.
struct LineArrival {
    qint64 at = 0;
    QByteArray bytes;
};

// What became of a frame the master sent.
struct LineFrameFate {
    qint64 sentAt = 0;
    uint8_t station = 0;
    uint8_t function = 0;
    uint16_t reg = 0;
    uint16_t value = 0;      // of a write
    bool reached = false;    // the station took it up (a write: carried out)
    bool answered = false;   // its answer went on the line
    bool damaged = false;    // and was damaged on the way
    qint64 answerAt = 0;     // when it went on the line
    // When its first and its last byte reached the master; 0 until they did.
    qint64 firstByteAt = 0;
    qint64 lastByteAt = 0;
    // When the first byte of the first copy of its answer, or of a second
    // device's answer to it, reached the master; 0 until one did.
    qint64 extraFirstByteAt = 0;
    // Its answer, in part or whole, was lost while the master's port was closed.
    bool lostToPort = false;
    // Noise (or a damaged answer) reached the master within kInNoiseMs and
    // two pauses after the frame went out: it went out into noise.
    bool sentIntoNoise = false;
    // Its answer reached the master whole and alone: undamaged, with no
    // bytes nobody sent (noise, a burst, babble) among its own or less than
    // a pause before it, nor a damaged answer less than a pause before it,
    // and not lost to the port. Only such an answer shows the master when the
    // station answers. Bytes right behind a sound reply do not hide it: the
    // master ends it by its length.
    bool seenWhole = false;
};

// Noise this close before and after a frame, and two longest replies' time
// on the line (pauseMs): it went out into it (the serial line takes it so too).
constexpr qint64 kInNoiseMs = 30;

// Whether a run kept within the envelope the serial line keeps every read's
// value in: each station answers its frames in the order they went out; a
// frame its station answered nothing behind is answered within `silentMs`;
// one its station answered behind (after it went out) is answered within
// that answer's lateness and a quarter, and `slackMs`, after it. Only an
// answer the master saw whole (seenWhole) shows it the station's timing: a
// frame behind one damaged on the way, mixed with noise or lost to a closed
// port is judged by the last answer before it the master saw whole. An
// answer damaged or lost gives no value and is not judged itself; one mixed
// with noise may still be read, and is. Times are when the first byte of an
// answer reached the master. A frame sent into noise that its station
// answered nothing behind is answered within the lateness of the station's
// answer before it, seen whole, a quarter more and the slack: the noise says
// nothing of a station turned late. `why` says where it was left.
struct Envelope {
    bool kept = true;
    std::string why;
};
Envelope CheckEnvelope(const std::vector<LineFrameFate> &fates, qint64 silentMs, qint64 slackMs);

class LineModel {
public:
    explicit LineModel(quint64 seed) : m_random(seed), m_burstRandom(seed ^ 0xB5B5B5B5u) {}

    // The station at `address`, made on first use; an address nobody was
    // made for has nobody behind it.
    LineStation &station(uint8_t address) { return m_stations[address].setup; }
    LineTrouble trouble;

    // Random bytes for that spell, in runs of 1 to 12 with 1 to 20 ms between;
    // a frame the master sends into it reaches nobody whole, unless the noise
    // is `heardThrough`: only on the way back (the stations hear the master,
    // and their answers come mixed with the noise, some of them whole).
    void noise(qint64 from, qint64 to, bool heardThrough = false);
    // `bytes` over and over for that spell, back to back.
    void babble(qint64 from, qint64 to, const QByteArray &bytes);
    // Nothing passes either way for that spell.
    void outage(qint64 from, qint64 to);
    // The station at `address` restarts at `at`: the frames it took and had
    // not begun to answer by then are never answered.
    void restart(uint8_t address, qint64 at);
    bool inOutage(qint64 at) const;
    // The master's port lost what reached it in that spell (it was closed):
    // the answers with bytes in it were not seen whole.
    void lostToMaster(qint64 from, qint64 to);
    // The pause that ends a frame for the master: the longest reply's time
    // at the line's speed; where bytes take no time, that at 9600 bit/s.
    qint64 pauseMs() const;
    // Bytes on the line at `at`, as they are.
    void put(qint64 at, const QByteArray &bytes);
    // How long `bytes` bytes take to go over the line at its speed.
    qint64 wireMs(qsizetype bytes) const;

    // The master put `frame` on the line at `at`: unless it is lost on the
    // way, the station at its address takes it up, and its answer comes back
    // through the line's troubles.
    void sent(qint64 at, std::span<const uint8_t> frame);

    // For a station played elsewhere (the emulator's drive), the line alone:
    // whether a frame the master put on it at `at` reaches the station (the
    // converter's echo goes back either way), and an answer the station puts
    // on it at `at`, which may be damaged (true when it was) or come in pieces.
    bool reaches(qint64 at, std::span<const uint8_t> frame);
    bool answer(qint64 at, const QByteArray &bytes);

    // When the next bytes reach the master, if any are on their way.
    std::optional<qint64> nextArrival() const;
    // The next bytes that reached the master by `now`, the oldest first.
    std::optional<LineArrival> take(qint64 now);
    // Everything on its way is gone (the device the port was on went away).
    void dropAll();

    const std::vector<LineFrameFate> &fates() const { return m_fates; }
    // Whether bytes nobody sent (LineBursts) reached the master between
    // `from` and `to`: held back behind a reply in pieces, a burst put on the
    // line before then may come among what follows.
    bool burstsWithin(qint64 from, qint64 to) const
    {
        return std::any_of(m_burstTimes.begin(), m_burstTimes.end(),
                           [&](const std::pair<qint64, qint64> &came) { return came.second >= from && came.first <= to; });
    }
    // Every arrival handed over so far, in order.
    const std::vector<LineArrival> &handedOver() const { return m_handedOver; }
    // What the station holds in the register now.
    uint16_t value(uint8_t station, uint16_t reg) const;

private:
    // Bytes put on the line at once, and how the adapter hands them over.
    struct OnLine {
        QByteArray bytes;
        std::vector<std::pair<int, qint64>> pieces;  // (bytes, ms after the piece before)
        int fate = -1;  // of the frame it answers, if it is an answer
        bool extra = false;  // a copy of that answer, or another device's
        bool burst = false;  // bytes nobody sent (LineBursts)
        // Of a noise spell: it goes over the frames on the line, which do not
        // wait for it to end.
        bool spell = false;
        bool noise = false;  // bytes nobody sent: a burst's, a noise spell's or babble
    };
    struct Station {
        LineStation setup;
        int frames = 0;
        qint64 busyUntil = 0;
        std::map<uint16_t, uint16_t> written;
    };

    bool answerOf(qint64 at, const QByteArray &bytes, int fate);
    bool draw(double share);
    void onLine(qint64 at, const QByteArray &bytes, double piecesShare, int fate = -1, bool extra = false);
    void burstsAfter(qint64 at, std::span<const uint8_t> frame);
    void deliverUpTo(qint64 now);
    void delivered(const OnLine &item, qint64 first, qint64 last);

    std::mt19937_64 m_random;
    // For the bursts alone, so that a line draws the rest as it does without them.
    std::mt19937_64 m_burstRandom;
    std::vector<std::pair<qint64, qint64>> m_burstTimes;  // when each burst's first and last byte reached the master
    std::map<uint8_t, Station> m_stations;
    std::vector<std::pair<qint64, qint64>> m_outages;
    std::vector<std::pair<qint64, qint64>> m_noiseSpells;  // those the stations do not hear through
    std::multimap<qint64, OnLine> m_line;      // by when it was put on the line
    std::deque<LineArrival> m_delivered;       // handed over, in order, not yet taken
    qint64 m_lastDelivery = 0;
    qint64 m_wireFree = 0;  // when the last frame on the line went over it whole
    std::vector<LineFrameFate> m_fates;
    std::vector<LineArrival> m_handedOver;
    // What the master could not see whole: when bytes nobody sent, or a
    // damaged answer, reached it, first and last byte, in order; the
    // answers that reached it, in
    // order; the spells its port lost what came.
    std::vector<std::pair<qint64, qint64>> m_noiseTimes;
    std::vector<std::pair<qint64, qint64>> m_noiseSeen;  // the same and damaged answers: all the master takes for noise
    std::vector<int> m_answersCame;
    std::vector<std::pair<qint64, qint64>> m_lostToMaster;
};

} // namespace pemtra::test
