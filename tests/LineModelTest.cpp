// The line model (tests/LineModel) and the port the ledger's tests read it
// through (tests/SerialLineHarness): that they bring the bytes a real line
// and a busy program bring, so that the sweeps over them meet those bytes:
// damage to any byte, frames and echoes in up to eight pieces, the line's
// speed, bursts nobody sent a frame for, and the port's stamps around the
// program's own stalls.

#include "comm/ModbusFrames.h"
#include "tests/DriveEmulator.h"
#include "tests/LineModel.h"
#include "tests/SerialLineHarness.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace pemtra {
namespace {

using test::CrcIntact;
using test::LineArrival;
using test::LineModel;
using test::line::Span;

constexpr uint8_t kDrive = 17;
constexpr uint8_t kNeighbour = 18;

std::vector<LineArrival> HandedOver(LineModel &line)
{
    std::vector<LineArrival> arrivals;
    while (const std::optional<qint64> next = line.nextArrival())
        if (std::optional<LineArrival> arrival = line.take(*next)) arrivals.push_back(*arrival);
    return arrivals;
}

QByteArray Joined(const std::vector<LineArrival> &arrivals)
{
    QByteArray bytes;
    for (const LineArrival &arrival : arrivals) bytes += arrival.bytes;
    return bytes;
}

// A damaged reply differs from the reply in one bit, wherever in the frame
// the line allows.
TEST(LineModel, DamageFlipsOneBitOfAnyByteTheStationsAddressIncludedWhereTheLineAllows)
{
    const QByteArray reply = test::RtuReadReply(kDrive, 0x1234);
    for (const bool anyByte : {false, true}) {
        SCOPED_TRACE(anyByte ? "any byte" : "from the second byte");
        std::set<int> hit;
        for (quint64 seed = 1; seed <= 400; ++seed) {
            LineModel line(seed);
            line.trouble.damaged = 1;
            line.trouble.anyByteDamaged = anyByte;
            ASSERT_TRUE(line.answer(0, reply));
            const QByteArray came = Joined(HandedOver(line));
            ASSERT_EQ(came.size(), reply.size());
            int bits = 0;
            for (qsizetype i = 0; i < reply.size(); ++i) {
                const int flipped = std::popcount(static_cast<unsigned>(static_cast<uint8_t>(came[i] ^ reply[i])));
                if (flipped > 0) hit.insert(static_cast<int>(i));
                bits += flipped;
            }
            EXPECT_EQ(bits, 1) << "seed " << seed;
        }
        std::set<int> every;
        for (int i = anyByte ? 0 : 1; i < reply.size(); ++i) every.insert(i);
        EXPECT_EQ(hit, every);
    }
}

// A reply, or an echo, in pieces: the bytes as they went on the line, cut
// at 1 to `mostCuts` points (a 7-byte reply has 6), up to the gap between
// the pieces.
TEST(LineModel, RepliesAndEchoesComeInPiecesAsALineCutsThem)
{
    const QByteArray frame = BuildReadRequestRtu(kDrive, 0x0201);
    const QByteArray reply = test::RtuReadReply(kDrive, 0x1234);
    const struct {
        const char *name;
        bool echo;
        int mostCuts;
    } cases[] = {{"a reply, cut at up to 7 points", false, 7},
                 {"an echo, cut at up to 7 points", true, 7},
                 {"a reply, cut as the emulator's lines cut it", false, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::set<size_t> counts;
        for (quint64 seed = 1; seed <= 300; ++seed) {
            LineModel line(seed);
            line.trouble.mostCuts = c.mostCuts;
            line.trouble.pieceGapMs = 50;
            if (c.echo) {
                line.trouble.echo = true;
                line.trouble.echoPieces = 1;
                line.reaches(0, Span(frame));
            } else {
                line.trouble.pieces = 1;
                line.answer(0, reply);
            }
            const std::vector<LineArrival> pieces = HandedOver(line);
            ASSERT_EQ(Joined(pieces), c.echo ? frame : reply) << "seed " << seed;
            counts.insert(pieces.size());
            for (size_t i = 1; i < pieces.size(); ++i) {
                EXPECT_GE(pieces[i].at, pieces[i - 1].at);
                EXPECT_LE(pieces[i].at - pieces[i - 1].at, 50) << "seed " << seed;
            }
        }
        // Never more pieces than bytes.
        const size_t most = std::min<size_t>(static_cast<size_t>(c.mostCuts) + 1, static_cast<size_t>((c.echo ? frame : reply).size()));
        std::set<size_t> every;
        for (size_t count = 2; count <= most; ++count) every.insert(count);
        EXPECT_EQ(counts, every);
    }

    // Not in pieces, an echo comes whole.
    LineModel line(1);
    line.trouble.echo = true;
    line.reaches(0, Span(frame));
    EXPECT_EQ(HandedOver(line).size(), 1u);
}

// At 9600 bit/s a byte takes 1.04 ms: the drive takes a read request up
// once its 8 bytes came (9 ms), and its 7-byte reply is handed over once it
// came (8 ms later); a babbling line's bytes follow each other back to back.
TEST(LineModel, AtItsSpeedTheLineTakesItsTimeForEveryByte)
{
    LineModel line(1);
    line.trouble.bitsPerSecond = 9600;
    line.station(kDrive).answerMs = test::AnswersIn(5);
    line.sent(100, Span(BuildReadRequestRtu(kDrive, 0x0201)));
    ASSERT_EQ(line.fates().size(), 1u);
    const std::vector<LineArrival> reply = HandedOver(line);
    ASSERT_EQ(reply.size(), 1u);
    EXPECT_EQ(line.fates()[0].answerAt, 100 + 9 + 5 + test::kLineHopMs);
    EXPECT_EQ(reply[0].at, line.fates()[0].answerAt + 8);
    EXPECT_EQ(line.fates()[0].firstByteAt, reply[0].at);

    LineModel babbling(1);
    babbling.trouble.bitsPerSecond = 9600;
    babbling.babble(0, 30, QByteArray::fromHex("1106"));
    const std::vector<LineArrival> babble = HandedOver(babbling);
    ASSERT_EQ(babble.size(), 10u);
    for (size_t i = 0; i < babble.size(); ++i) EXPECT_EQ(babble[i].at, 3 * static_cast<qint64>(i + 1));
}

// Bytes nobody sent the frame for come within the time given after it, as
// each kind looks on a real line.
TEST(LineModel, BurstsLookAsTheLineBringsThem)
{
    const QByteArray read = BuildReadRequestRtu(kDrive, 0x0201);
    const QByteArray write = BuildWriteRequestRtu(kDrive, 0x0201, 0x5566);
    const struct {
        const char *name;
        double test::LineBursts::*kind;
        const QByteArray &frame;
        std::function<bool(const QByteArray &)> looks;
    } cases[] = {
        {"a read's reply-like burst", &test::LineBursts::replyLike, read,
         [](const QByteArray &b) { return b.size() == RtuReadReplyLength && b.left(3) == QByteArray::fromHex("110302") && !CrcIntact(b); }},
        {"a write's reply-like burst", &test::LineBursts::replyLike, write,
         [&write](const QByteArray &b) { return b.size() == RtuWriteReplyLength && b.left(4) == write.left(4) && !CrcIntact(b); }},
        {"another station's damaged reply", &test::LineBursts::otherDamaged, read,
         [](const QByteArray &b) {
             const bool ofNeighbour = std::popcount(static_cast<unsigned>(static_cast<uint8_t>(b[0]) ^ kNeighbour)) <= 1;
             return (b.size() == RtuReadReplyLength || b.size() == RtuWriteReplyLength) && ofNeighbour && !CrcIntact(b);
         }},
        {"a lone station byte", &test::LineBursts::loneStation, read,
         [](const QByteArray &b) { return b == QByteArray(1, static_cast<char>(kDrive)); }},
        {"a glitch", &test::LineBursts::glitch, read, [](const QByteArray &b) { return b.size() == 1; }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (quint64 seed = 1; seed <= 50; ++seed) {
            LineModel line(seed);
            line.station(kNeighbour);
            line.trouble.bursts.*c.kind = 1;
            line.trouble.bursts.withinMs = 40;
            line.sent(100, Span(c.frame));
            const std::vector<LineArrival> came = HandedOver(line);
            // Nobody is at the frame's address: the burst is all that comes.
            ASSERT_EQ(came.size(), 1u) << "seed " << seed;
            EXPECT_TRUE(c.looks(came[0].bytes)) << "seed " << seed << ": " << came[0].bytes.toHex(' ').toStdString();
            EXPECT_GE(came[0].at, 100);
            EXPECT_LE(came[0].at, 140);
        }
    }
}

// The port after a stall of the program's: what came in it is handed over
// at once when the program looks again, stamped not before the stall began
// and by its end; what came outside stalls keeps its time. A stall planned
// for a moment no wait runs does not come.
TEST(ModelLine, BytesThatCameInAStallAreHandedOverAsOneStampedAcrossIt)
{
    test::line::TestClock clock;
    clock.now = 50;
    LineModel model(1);
    test::line::ModelLine port(clock, model);
    model.put(80, QByteArray::fromHex("01"));
    model.put(100, QByteArray::fromHex("02"));
    model.put(150, QByteArray::fromHex("0304"));
    model.put(260, QByteArray::fromHex("05"));
    model.put(420, QByteArray::fromHex("06"));
    port.stall(90, 120);
    port.stall(300, 50);

    const auto read = [&port] {
        CameAt at;
        const std::vector<uint8_t> bytes = port.readArrival(at);
        return std::pair{QByteArray(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())), at};
    };
    port.waitForBytes(500);
    EXPECT_EQ(clock.now, 80);
    auto [bytes, at] = read();
    EXPECT_EQ(bytes, QByteArray::fromHex("01"));
    EXPECT_EQ(at.earliest, 80);
    EXPECT_EQ(at.latest, 80);

    port.waitForBytes(500);
    EXPECT_EQ(clock.now, 210);
    std::tie(bytes, at) = read();
    EXPECT_EQ(bytes, QByteArray::fromHex("020304"));
    EXPECT_EQ(at.earliest, 90);
    EXPECT_EQ(at.latest, 210);
    EXPECT_TRUE(read().first.isEmpty());

    port.waitForBytes(500);
    EXPECT_EQ(clock.now, 260);
    std::tie(bytes, at) = read();
    EXPECT_EQ(bytes, QByteArray::fromHex("05"));
    EXPECT_EQ(at.earliest, 260);
    EXPECT_EQ(at.latest, 260);

    // Past the second stall's moment without a wait.
    clock.now = 400;
    port.waitForBytes(500);
    EXPECT_EQ(clock.now, 420);
    EXPECT_EQ(read().second.earliest, 420);
    ASSERT_EQ(port.stalls().size(), 1u);
    EXPECT_EQ(port.stalledWithin(0, 1000), 120);
}

// Only an answer the master saw whole shows it the station's timing: the
// station answered frames 1 to 3 in turn; where the second's answer was not
// seen whole (damaged, mixed with noise, lost to a closed port) or never
// came, the third's, judged by the first's, comes more than a quarter later
// than that answer. An answer that gives no value (damaged, lost) is not
// judged itself; one mixed with noise may still be read, and is.
TEST(LineModel, OnlyAnswersSeenWholeShowTheStationsTiming)
{
    enum class Came { Whole, Damaged, Mixed, Lost, Never };
    const auto fate = [](qint64 sentAt, qint64 firstByteAt, Came came) {
        test::LineFrameFate f;
        f.station = kDrive;
        f.sentAt = sentAt;
        f.reached = f.answered = came != Came::Never;
        f.answerAt = f.firstByteAt = f.lastByteAt = came != Came::Never ? firstByteAt : 0;
        f.damaged = came == Came::Damaged;
        f.lostToPort = came == Came::Lost;
        f.seenWhole = came == Came::Whole;
        return f;
    };
    constexpr qint64 kSilentMs = 3200;
    constexpr qint64 kSlackMs = 34;
    const auto kept = [&](Came second, qint64 secondAt = 200) {
        return test::CheckEnvelope({fate(0, 100, Came::Whole), fate(10, secondAt, second), fate(20, 330, Came::Whole)},
                                   kSilentMs, kSlackMs)
            .kept;
    };
    EXPECT_TRUE(kept(Came::Whole));
    for (const Came second : {Came::Damaged, Came::Mixed, Came::Lost, Came::Never})
        EXPECT_FALSE(kept(second)) << static_cast<int>(second);
    // Far later than the answer before it: read, it could give a value.
    const auto secondAlone = [&](Came second) {
        return test::CheckEnvelope({fate(0, 100, Came::Whole), fate(10, 5000, second)}, kSilentMs, kSlackMs).kept;
    };
    EXPECT_TRUE(secondAlone(Came::Damaged));
    EXPECT_TRUE(secondAlone(Came::Lost));
    EXPECT_FALSE(secondAlone(Came::Mixed));
    // Sent into noise, 400 ms after a drive that answered in 100 ms: beyond;
    // with no noise round it, within the 3.2 s any frame may take.
    const auto intoNoise = [&](bool noise, qint64 answerAt) {
        test::LineFrameFate second = fate(500, answerAt, Came::Whole);
        second.sentIntoNoise = noise;
        return test::CheckEnvelope({fate(0, 100, Came::Whole), second}, kSilentMs, kSlackMs).kept;
    };
    EXPECT_FALSE(intoNoise(true, 900));
    EXPECT_TRUE(intoNoise(true, 620));
    EXPECT_TRUE(intoNoise(false, 900));
}

// A frame went out into noise where noise reached the master within 30 ms
// before it and after it, a damaged answer counting as noise.
TEST(LineModel, AFrameGoesOutIntoNoiseWhereNoiseComesRightAfterIt)
{
    const QByteArray glitch = QByteArray::fromHex("aa");
    const struct {
        const char *name;
        std::vector<qint64> glitches;
        bool damaged;
        bool intoNoise;
    } cases[] = {
        {"none", {}, false, false},
        {"before only", {90}, false, false},
        {"right after", {110}, false, true},
        {"before and after", {90, 110}, false, true},
        {"its own answer damaged", {}, true, true},
        {"long after", {200}, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LineModel line(1);
        line.station(kDrive).answerMs = test::AnswersIn(5);
        line.trouble.damaged = c.damaged ? 1 : 0;
        for (const qint64 at : c.glitches) line.babble(at, at + 1, glitch);
        // Handed over as the program reads before it sends.
        while (line.take(100)) {
        }
        line.sent(100, Span(BuildReadRequestRtu(kDrive, 0x0201)));
        HandedOver(line);
        ASSERT_EQ(line.fates().size(), 1u);
        EXPECT_EQ(line.fates()[0].sentIntoNoise, c.intoNoise);
    }
}

// At 9600 bit/s a drive 5 ms quick answers a frame sent at 100 ms on the
// wire from 115 ms, handed over at 123 ms; a pause is 9 ms. Bytes nobody
// sent within a pause before it mix with it; bytes right behind it do not,
// as the master ends a sound reply by its length. Damage or a port closed
// over it leaves it no whole answer either.
TEST(LineModel, AnAnswerIsSeenWholeOnlyUndamagedAloneAndWhileThePortIsOpen)
{
    const QByteArray glitch = QByteArray::fromHex("aa");
    const struct {
        const char *name;
        std::function<void(LineModel &)> trouble;
        bool seenWhole;
    } cases[] = {
        {"alone", [](LineModel &) {}, true},
        {"damaged", [](LineModel &line) { line.trouble.damaged = 1; }, false},
        {"a glitch on the wire behind it", [&glitch](LineModel &line) { line.babble(118, 119, glitch); }, true},
        {"a glitch right after it", [&glitch](LineModel &line) { line.babble(126, 127, glitch); }, true},
        {"a glitch a pause after it", [&glitch](LineModel &line) { line.babble(134, 135, glitch); }, true},
        {"a glitch a pause before it", [&glitch](LineModel &line) { line.babble(100, 101, glitch); }, true},
        {"noise over it", [](LineModel &line) { line.noise(60, 200, true); }, false},
        {"lost to the port", [](LineModel &line) { line.lostToMaster(110, 130); }, false},
        {"lost to the port before it came", [](LineModel &line) { line.lostToMaster(90, 110); }, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LineModel line(1);
        line.trouble.bitsPerSecond = 9600;
        line.station(kDrive).answerMs = test::AnswersIn(5);
        c.trouble(line);
        line.sent(100, Span(BuildReadRequestRtu(kDrive, 0x0201)));
        HandedOver(line);
        ASSERT_EQ(line.fates().size(), 1u);
        EXPECT_GE(line.fates()[0].firstByteAt, 123);
        EXPECT_EQ(line.fates()[0].seenWhole, c.seenWhole);
    }

    // The port lost it after it came.
    LineModel line(1);
    line.station(kDrive).answerMs = test::AnswersIn(5);
    line.sent(100, Span(BuildReadRequestRtu(kDrive, 0x0201)));
    HandedOver(line);
    ASSERT_TRUE(line.fates()[0].seenWhole);
    line.lostToMaster(100, 200);
    EXPECT_FALSE(line.fates()[0].seenWhole);
    EXPECT_TRUE(line.fates()[0].lostToPort);
}

// A damaged answer is noise to the master as well: an answer right behind
// it, less than a pause after, comes with it (where the damage is in its
// function byte, nothing tells where it ends). A pause after it, the answer
// is seen whole.
TEST(LineModel, AnAnswerRightBehindADamagedOneIsNotSeenWhole)
{
    for (const qint64 apartMs : {0, 20}) {
        SCOPED_TRACE(apartMs);
        LineModel line(1);
        line.trouble.bitsPerSecond = 9600;
        line.station(kNeighbour).answerMs = test::AnswersIn(5);
        line.station(kDrive).answerMs = test::AnswersIn(5);
        line.trouble.damaged = 1;
        line.sent(100, Span(BuildReadRequestRtu(kNeighbour, 0x0201)));
        line.trouble.damaged = 0;
        line.sent(101 + apartMs, Span(BuildReadRequestRtu(kDrive, 0x0201)));
        HandedOver(line);
        ASSERT_EQ(line.fates().size(), 2u);
        ASSERT_TRUE(line.fates()[0].damaged);
        EXPECT_FALSE(line.fates()[1].damaged);
        EXPECT_EQ(line.fates()[1].seenWhole, apartMs > 0);
    }
}

} // namespace
} // namespace pemtra
