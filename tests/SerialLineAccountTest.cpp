// The serial line's account of frames on its own: frames sent and bytes that
// come back, in an order, and where each whole frame is placed. There is no
// clock here, nor anything else that could tell the account the time: what
// it places where follows from the order alone (its object file calls no
// clock either: SerialLineAccount.ReadsNoClock).

#include "comm/ModbusFrames.h"
#include "comm/SerialLineAccount.h"
#include "tests/DriveEmulator.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pemtra {
namespace {

constexpr uint8_t kStation = 31;

using test::WithRtuCrc;
using Place = PlacedFrame::Place;

QByteArray ReadReply(uint16_t value, uint8_t station = kStation) { return test::RtuReadReply(station, value); }

QByteArray Exception(uint8_t function, uint8_t code)
{
    QByteArray frame;
    frame.append(static_cast<char>(kStation));
    frame.append(static_cast<char>(function | ExceptionFlag));
    frame.append(static_cast<char>(code));
    return WithRtuCrc(frame);
}

FrameAsk Read(uint16_t reg) { return {kStation, ReadFunction, reg, 0}; }
FrameAsk Write(uint16_t reg, uint16_t value) { return {kStation, WriteFunction, reg, value}; }

std::vector<uint8_t> Bytes(const QByteArray &bytes) { return {bytes.begin(), bytes.end()}; }

// The frame that asks `ask`, as it goes out.
std::array<uint8_t, EchoLength> FrameOf(const FrameAsk &ask)
{
    return RtuRequestFrame(ask.station, ask.function, ask.reg, ask.function == WriteFunction ? ask.value : 1);
}

constexpr qint64 kForever = 1'000'000'000;

// A step of a case: a frame sent (by a request, answered or not, echoed or
// not, and until when it may be answered), bytes that come (after the
// program was busy for a while, or at once), the line gone quiet, the time
// past which frames owed can no longer answer, or time passing.
struct Send {
    quint64 request;
    FrameAsk ask;  // to station 0 it is answered by none
    bool echoed = false;
    qint64 until = kForever;
};
struct Come {
    QByteArray bytes;
    qint64 busy = 0;
};
struct Quiet {};
struct Expire {
    qint64 at;
};
struct Pass {
    qint64 ms;
};
using Step = std::variant<Send, Come, Quiet, Expire, Pass>;

// Where a frame was placed: for an answer, the id of the frame it is counted to.
struct Placed {
    Place place;
    quint64 frame = 0;
    bool operator==(const Placed &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Placed &placed)
{
    const char *names[] = {"Answer", "Echo", "Nobody", "Noise"};
    return out << names[static_cast<int>(placed.place)] << "(" << placed.frame << ")";
}

std::vector<Placed> Placements(SerialLineAccount &account, const std::vector<Step> &steps)
{
    std::vector<Placed> placed;
    const auto note = [&placed](const std::vector<PlacedFrame> &frames) {
        for (const PlacedFrame &frame : frames)
            placed.push_back({frame.place, frame.place == Place::Answer ? frame.frame.id : 0});
    };
    qint64 stamp = 0;
    for (const Step &step : steps) {
        if (const auto *send = std::get_if<Send>(&step))
            account.sent(send->request, FrameOf(send->ask), send->echoed, stamp, send->until);
        if (const auto *come = std::get_if<Come>(&step)) {
            ++stamp;
            note(account.take(Bytes(come->bytes), {stamp, stamp + come->busy}, 0));
            stamp += come->busy;
        }
        if (std::holds_alternative<Quiet>(step)) note(account.lineQuiet(0));
        if (const auto *expire = std::get_if<Expire>(&step)) account.expireBefore(expire->at);
        if (const auto *pass = std::get_if<Pass>(&step)) stamp += pass->ms;
    }
    return placed;
}

struct Case {
    const char *name;
    std::vector<Step> steps;
    std::vector<Placed> placed;
    std::vector<quint64> owed;  // the frames still owed an answer, by id
};

TEST(SerialLineAccount, PlacesEveryFrameByTheOrderAlone)
{
    const QByteArray value1 = ReadReply(0x1111);
    const QByteArray value2 = ReadReply(0x2222);
    const QByteArray echo23C = BuildReadRequestRtu(kStation, 0x023C);
    const Case cases[] = {
        {"answers in the order the frames went out",
         {Send{1, Read(1)}, Send{2, Read(2)}, Come{value1}, Come{value2}},
         {{Place::Answer, 1}, {Place::Answer, 2}},
         {}},
        {"a late answer is the oldest frame's, whoever waits for it",
         {Send{1, Read(1)}, Send{2, Read(2)}, Come{value2}},
         {{Place::Answer, 1}},
         {2}},
        {"an answer after frames that never will be: the drive answers in turn",
         {Send{1, Read(1)}, Send{2, Write(5, 7)}, Come{BuildWriteRequestRtu(kStation, 5, 7)}, Come{value1}},
         {{Place::Answer, 2}, {Place::Nobody}},
         {}},
        {"a write's reply names what it answers",
         {Send{1, Write(5, 7)}, Send{2, Write(5, 8)}, Come{BuildWriteRequestRtu(kStation, 5, 8)},
          Come{BuildWriteRequestRtu(kStation, 5, 7)}},
         {{Place::Answer, 2}, {Place::Nobody}},
         {}},
        {"a read reply is no write's answer, nor a write reply a read's",
         {Send{1, Write(5, 7)}, Come{value1}, Send{2, Read(5)}, Come{BuildWriteRequestRtu(kStation, 6, 7)}},
         {{Place::Nobody}, {Place::Nobody}},
         {1, 2}},
        {"an exception reply answers a frame of its function",
         {Send{1, Write(5, 7)}, Send{2, Read(1)}, Come{Exception(ReadFunction, 2)}},
         {{Place::Answer, 2}},
         {}},
        {"a frame when nothing is owed answers nobody",
         {Send{1, Read(1)}, Come{value1}, Come{value1}},
         {{Place::Answer, 1}, {Place::Nobody}},
         {}},
        {"a frame sent to every station is owed no answer",
         {Send{1, Read(1)}, Send{2, {0, WriteFunction, 5, 7}}, Come{value1}, Come{value1}},
         {{Place::Answer, 1}, {Place::Nobody}},
         {}},
        {"behind an echoing converter: the echo first, then the answer",
         {Send{1, Read(1), true}, Come{BuildReadRequestRtu(kStation, 1)}, Come{value1}},
         {{Place::Echo}, {Place::Answer, 1}},
         {}},
        {"an echo comes within its time: past it, the same bytes are the echo of the same frame sent again",
         {Send{1, Read(1), true}, Come{QByteArray::fromHex("00ff7e")}, Quiet{}, Pass{1500}, Send{2, Read(1), true},
          Come{BuildReadRequestRtu(kStation, 1)}, Quiet{}, Come{value1}, Quiet{}, Come{value1}, Quiet{}},
         {{Place::Noise}, {Place::Echo}, {Place::Answer, 1}, {Place::Answer, 2}},
         {}},
        {"a write sent back looks like its reply: the echo is paid first",
         {Send{1, Write(5, 7), true}, Come{BuildWriteRequestRtu(kStation, 5, 7)}},
         {{Place::Echo}},
         {1}},
        {"a read sent back where no echo is owed is no answer",
         {Send{1, Read(1)}, Come{BuildReadRequestRtu(kStation, 1)}, Come{value1}},
         {{Place::Nobody}, {Place::Answer, 1}},
         {}},
        {"a read of 0x23C sent back: its first seven bytes would pass for a reply",
         {Send{1, Read(0x023C)}, Come{echo23C.left(7)}, Come{echo23C.mid(7)}, Come{value1}},
         {{Place::Nobody}, {Place::Answer, 1}},
         {}},
        {"those seven bytes alone, with the line quiet behind them, are a reply",
         {Send{1, Read(0x023C)}, Come{echo23C.left(7)}, Quiet{}},
         {{Place::Answer, 1}},
         {}},
        {"a reply in pieces is placed once whole",
         {Send{1, Read(1)}, Come{value1.left(2)}, Come{value1.mid(2, 3)}, Come{value1.mid(5)}},
         {{Place::Answer, 1}},
         {}},
        {"however long the line pauses inside it",
         {Send{1, Read(1)}, Come{value1.left(1)}, Quiet{}, Come{value1.mid(1, 3)}, Quiet{}, Quiet{}, Come{value1.mid(4)}},
         {{Place::Answer, 1}},
         {}},
        {"noise, a pause, then a reply: the noise is none, the reply is the frame's",
         {Send{1, Read(1)}, Come{QByteArray::fromHex("00ff7e")}, Quiet{}, Come{value1}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"noise with a reply right behind it, no pause between: all of it noise",
         {Send{1, Read(1)}, Come{QByteArray::fromHex("00ff")}, Come{value1}},
         {{Place::Noise}, {Place::Noise}},
         {1}},
        {"a beginning whose rest never came is noise with what follows, up to the pause",
         {Send{1, Read(1)}, Send{1, Read(1)}, Come{value1.left(4)}, Quiet{}, Come{value2}},
         {{Place::Noise}, {Place::Answer, 1}},
         {2}},
        {"the last byte of a frame sent back may come after a pause",
         {Send{1, Read(0x023C)}, Come{echo23C.left(6)}, Quiet{}, Come{echo23C.mid(6)}, Quiet{}, Come{value1}},
         {{Place::Nobody}, {Place::Answer, 1}},
         {}},
        {"a damaged reply is noise once the line is quiet, and its frame stays owed",
         {Send{1, Read(1)}, Come{value1.left(5) + QByteArray("\x00\x00", 2)}, Quiet{}},
         {{Place::Noise}},
         {1}},
        {"a reply from a station neither owed nor sent to is noise",
         {Send{1, Read(1)}, Come{ReadReply(0x1111, kStation + 1)}},
         {{Place::Noise}},
         {1}},
        {"two stations on the line: each answers its own frames, in its own turn",
         {Send{1, Read(1)}, Send{2, {kStation + 1, ReadFunction, 2, 0}}, Send{3, Read(3)},
          Come{ReadReply(0x3333, kStation + 1)}, Come{value1}},
         {{Place::Answer, 2}, {Place::Answer, 1}},
         {3}},
        {"an answer passes over the frames of its own station only",
         {Send{1, Read(1)}, Send{2, {kStation + 1, ReadFunction, 2, 0}}, Send{3, Read(3)}, Come{ReadReply(0x3333)}},
         {{Place::Answer, 1}},
         {2, 3}},
        {"a frame whose time is up answers no more: the next answer is the next frame's",
         {Send{1, Read(1), false, 10}, Send{2, Read(2)}, Expire{11}, Come{value2}},
         {{Place::Answer, 2}},
         {}},
        {"bytes like a reply of the station owed, damaged, take no frame out of the table",
         {Send{1, Read(1)}, Come{QByteArray::fromHex("1f030255660102")}, Quiet{}, Come{value1}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"an echo owed cut by pauses waits for its rest, and is no reply",
         {Send{1, Read(0x023C), true}, Come{echo23C.left(7)}, Quiet{}, Come{echo23C.mid(7)}, Come{value1}},
         {{Place::Echo}, {Place::Answer, 1}},
         {}},
        {"an echo owed in pieces, the line pausing between them",
         {Send{1, Read(1), true}, Come{BuildReadRequestRtu(kStation, 1).left(2)}, Quiet{},
          Come{BuildReadRequestRtu(kStation, 1).mid(2, 3)}, Quiet{}, Come{BuildReadRequestRtu(kStation, 1).mid(5)},
          Come{value1}},
         {{Place::Echo}, {Place::Answer, 1}},
         {}},
        {"seven bytes of an echo owed with a wrong eighth are an echo damaged, then the answer",
         {Send{1, Read(0x023C), true}, Come{echo23C.left(7) + QByteArray(1, static_cast<char>(echo23C[7] ^ 0x10))},
          Come{value1}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"an echo owed begun right behind a damaged reply, no pause between, waits whole",
         {Send{1, Read(1), true}, Come{QByteArray::fromHex("1f030255660102") + BuildReadRequestRtu(kStation, 1).left(1)},
          Quiet{}, Come{BuildReadRequestRtu(kStation, 1).mid(1)}, Come{value1}},
         {{Place::Noise}, {Place::Echo}, {Place::Answer, 1}},
         {}},
        {"an echo is no older frame's than it can be sent back for: that one's was lost, silently",
         {Send{1, Read(1), true, 3000}, Pass{2999}, Send{2, Read(1), true}, Come{BuildReadRequestRtu(kStation, 1)},
          Expire{3001}, Come{value1}},
         {{Place::Echo}, {Place::Answer, 2}},
         {}},
        {"a reply right behind noise, the pause between them unseen while the program was busy",
         {Send{1, Read(1)}, Come{QByteArray::fromHex("f0") + value1.left(5), 200}, Come{value1.mid(5)}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        // Station 3 is also the read function, 6 the write, 1 one bit off the read.
        {"a reply behind a lone byte of its station, read with it after a pause nobody saw",
         {Send{1, Read(1)}, Come{QByteArray(1, static_cast<char>(kStation))}, Come{value1, 5}, Quiet{}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"the same, its station's number a read's function",
         {Send{1, {3, ReadFunction, 1, 0}}, Come{QByteArray(1, 3)}, Come{ReadReply(1, 3), 5}, Quiet{}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"the same, its station's number a write's function",
         {Send{1, {6, ReadFunction, 1, 0}}, Come{QByteArray(1, 6)}, Come{ReadReply(1, 6), 5}, Quiet{}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"the same, its station's number a function damaged",
         {Send{1, {1, ReadFunction, 1, 0}}, Come{QByteArray(1, 1)}, Come{ReadReply(1, 1), 5}, Quiet{}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        // The byte a line driver leaves as it switches over, the reply right
        // behind it: with a byte more, it is a babble.
        {"a reply right behind a lone byte of noise, no pause between",
         {Send{1, Read(1)}, Come{QByteArray::fromHex("f0")}, Come{value1}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"the same, the lone byte one of the station, its number a read's function",
         {Send{1, {3, ReadFunction, 1, 0}}, Come{QByteArray(1, 3)}, Come{ReadReply(1, 3)}},
         {{Place::Noise}, {Place::Answer, 1}},
         {}},
        {"a reply right behind two bytes of noise is noise",
         {Send{1, Read(1)}, Come{QByteArray::fromHex("f0f1")}, Come{value1}, Quiet{}},
         {{Place::Noise}, {Place::Noise}},
         {1}},
        {"a write's echo and its reply, alike, in one arrival",
         {Send{1, Write(5, 7), true}, Come{BuildWriteRequestRtu(kStation, 5, 7) + BuildWriteRequestRtu(kStation, 5, 7)}},
         {{Place::Echo}, {Place::Answer, 1}},
         {}},
        // The write's late reply is the same bytes as its echo, which came.
        {"an answer ahead of its frame's echo: of the frames before it, only echoes not come yet are owed",
         {Send{1, Write(5, 7), true}, Come{BuildWriteRequestRtu(kStation, 5, 7)}, Send{2, Read(2), true},
          Come{QByteArray::fromHex("00ff7e")}, Quiet{}, Come{value2}, Come{BuildWriteRequestRtu(kStation, 5, 7)}},
         {{Place::Echo}, {Place::Noise}, {Place::Answer, 2}, {Place::Nobody}},
         {}},
        {"an answer behind its frame's echo: the echoes of the frames before it were lost",
         {Send{1, Write(5, 7), true}, Come{QByteArray::fromHex("00ff7e")}, Quiet{}, Send{2, Read(2), true},
          Come{BuildReadRequestRtu(kStation, 2)}, Come{value2}, Come{BuildWriteRequestRtu(kStation, 5, 7)}},
         {{Place::Noise}, {Place::Echo}, {Place::Answer, 2}, {Place::Nobody}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SerialLineAccount account;
        EXPECT_EQ(Placements(account, c.steps), c.placed);
        std::vector<quint64> owed;
        for (const OwedFrame &frame : account.owed())
            if (frame.answerOwed) owed.push_back(frame.id);
        EXPECT_EQ(owed, c.owed);
    }
}

// An answer tells whether it came alone: no frame sent before it was still
// owed, nor any after it. Only then can it be no other frame's.
TEST(SerialLineAccount, AnAnswerTellsWhetherItCameAlone)
{
    SerialLineAccount account;
    account.sent(1, FrameOf(Read(1)), false, 0, kForever);
    account.sent(1, FrameOf(Read(1)), false, 0, kForever);
    account.sent(2, FrameOf(Read(2)), false, 0, kForever);
    const auto placed = account.take(Bytes(ReadReply(1) + ReadReply(2)), {}, 0);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].frame.id, 1u);
    EXPECT_FALSE(placed[0].alone);
    EXPECT_TRUE(placed[0].newestOwedSentAt);
    EXPECT_EQ(placed[1].frame.id, 2u);
    EXPECT_FALSE(placed[1].alone);

    // Frame 3 never answered; a write's reply answers frame 4.
    account.sent(3, FrameOf(Write(5, 7)), false, 0, kForever);
    const auto passing = account.take(Bytes(BuildWriteRequestRtu(kStation, 5, 7)), {}, 0);
    ASSERT_EQ(passing.size(), 1u);
    EXPECT_EQ(passing[0].frame.id, 4u);
    EXPECT_FALSE(passing[0].alone);
    EXPECT_FALSE(passing[0].newestOwedSentAt);

    account.sent(4, FrameOf(Read(3)), false, 0, kForever);
    const auto alone = account.take(Bytes(ReadReply(3)), {}, 0);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_EQ(alone[0].frame.id, 5u);
    EXPECT_TRUE(alone[0].alone);
    EXPECT_FALSE(alone[0].newestOwedSentAt);

    // A frame ahead of it whose echo alone is still owed takes no answer.
    SerialLineAccount echoed;
    echoed.sent(1, FrameOf(Read(1)), true, 0, kForever);
    echoed.take(Bytes(QByteArray::fromHex("00ff7e")), {1, 1}, 0);
    echoed.lineQuiet(0);
    ASSERT_EQ(echoed.take(Bytes(ReadReply(0x1111)), {10, 10}, 0).size(), 1u);
    ASSERT_TRUE(echoed.find(1) && echoed.find(1)->echoOwed && !echoed.find(1)->answerOwed);
    echoed.sent(2, FrameOf(Read(2)), true, 20, kForever);
    echoed.take(Bytes(BuildReadRequestRtu(kStation, 2)), {21, 21}, 0);
    const auto behindAnEcho = echoed.take(Bytes(ReadReply(0x2222)), {30, 30}, 0);
    ASSERT_EQ(behindAnEcho.size(), 1u);
    EXPECT_EQ(behindAnEcho[0].frame.id, 2u);
    EXPECT_TRUE(behindAnEcho[0].alone);
}

// A frame that came in pieces carries the time of the arrival that brought
// its first byte: the time its station answered, not that of its last piece.
TEST(SerialLineAccount, AFrameInPiecesCarriesItsFirstBytesTime)
{
    SerialLineAccount account;
    account.sent(1, FrameOf(Read(1)), false, 0, kForever);
    const QByteArray reply = ReadReply(0x1111);
    EXPECT_TRUE(account.take(Bytes(reply.left(1)), {90, 100}, 0).empty());
    ASSERT_TRUE(account.incoming());
    EXPECT_EQ(account.incoming()->at.earliest, 90);
    EXPECT_TRUE(account.lineQuiet(0).empty());
    const auto placed = account.take(Bytes(reply.mid(1)), {150, 150}, 0);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].place, Place::Answer);
    EXPECT_EQ(placed[0].at.earliest, 90);
    EXPECT_EQ(placed[0].at.latest, 100);
    EXPECT_FALSE(account.incoming());
}

// The table's times: a frame may be answered until the time it was sent
// with, never before the frames of its station ahead of it; an answer of its
// station moves the frames it answered behind to its own lateness and a
// quarter after it, and the line's slack; frames of other stations, and
// frames sent after the answer surely came, keep theirs.
TEST(SerialLineAccount, AnAnswerOfItsStationAloneMovesAFramesTime)
{
    constexpr qint64 kSlack = 30;
    SerialLineAccount account;
    account.sent(1, FrameOf(Read(1)), false, 0, 3200);
    account.sent(2, FrameOf(Read(2)), false, 10, 3210);
    account.sent(3, FrameOf({kStation + 1, ReadFunction, 1, 0}), false, 20, 3220);
    account.sent(4, FrameOf(Read(3)), false, 30, 1000);  // never before frame 2's time
    account.sent(5, FrameOf(Read(4)), false, 118, 4000);  // sent before the answer was read, which may have come by then
    EXPECT_EQ(account.find(4)->until, 3210);
    // Noise and another station's damaged reply move nothing.
    account.take(Bytes(QByteArray::fromHex("00ff7e")), {50, 50}, kSlack);
    account.lineQuiet(kSlack);
    account.take(Bytes(ReadReply(7, kStation + 1).left(6) + "x"), {60, 60}, kSlack);
    account.lineQuiet(kSlack);
    EXPECT_EQ(account.find(2)->until, 3210);
    EXPECT_FALSE(account.find(2)->answeredBehind);
    // Frame 1 answered 100 ms after it went out (seen by 120).
    const auto placed = account.take(Bytes(ReadReply(1)), {100, 120}, kSlack);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].frame.id, 1u);
    const qint64 moved = 120 + 120 + 120 / 4 + kSlack;
    EXPECT_EQ(account.find(2)->until, moved);
    EXPECT_TRUE(account.find(2)->answeredBehind);
    EXPECT_EQ(account.find(4)->until, moved);
    EXPECT_EQ(account.find(3)->until, 3220);
    EXPECT_FALSE(account.find(3)->answeredBehind);
    // The line is read before each frame goes out: bytes read after a frame
    // came after it, though their time may say otherwise.
    EXPECT_EQ(account.find(5)->until, moved);
    EXPECT_TRUE(account.find(5)->answeredBehind);
    // A frame sent after the answer was read is not behind it.
    account.sent(6, FrameOf(Read(5)), false, 119, 4100);
    account.lineQuiet(kSlack);
    EXPECT_EQ(account.find(6)->until, 4100);
    EXPECT_FALSE(account.find(6)->answeredBehind);
}

// A station answers its frames in turn: a frame sent while an answer was
// still coming in is not behind that answer, yet may be answered no sooner
// than the frames ahead of it that it drew out, however late.
TEST(SerialLineAccount, AFrameIsKeptAsLongAsTheFramesAheadOfIt)
{
    constexpr qint64 kSlack = 30;
    SerialLineAccount account;
    account.sent(1, FrameOf(Read(1)), false, 0, 3200);
    account.sent(2, FrameOf(Read(2)), false, 10, 3210);
    const QByteArray first = ReadReply(0x1111);
    account.take(Bytes(first.left(3)), {2900, 2900}, kSlack);
    account.sent(3, FrameOf(Read(3)), false, 2905, 2905 + 3200);
    const auto placed = account.take(Bytes(first.mid(3)), {2906, 2906}, kSlack);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].frame.id, 1u);
    // Frame 1 answered 2.9 s late: frame 2 may still be answered as late.
    const qint64 moved = 2900 + 2900 + 2900 / 4 + kSlack;
    EXPECT_EQ(account.find(2)->until, moved);
    EXPECT_FALSE(account.find(3)->answeredBehind);
    // The drive answers frame 2 after frame 3's own time, and then frame 3.
    account.expireBefore(6400);
    const auto second = account.take(Bytes(ReadReply(0x2222)), {6400, 6400}, kSlack);
    account.lineQuiet(kSlack);
    const auto third = account.take(Bytes(ReadReply(0x3333)), {6410, 6410}, kSlack);
    account.lineQuiet(kSlack);
    ASSERT_EQ(second.size(), 1u);
    ASSERT_EQ(third.size(), 1u);
    EXPECT_EQ(second[0].frame.id, 2u);
    EXPECT_EQ(third[0].place, Place::Answer);
    EXPECT_EQ(third[0].frame.id, 3u);
}

// A frame answered ahead of its echo, noise having maybe swallowed it, waits
// for that echo only as long as an echo takes to come: then nothing of it is
// kept, however long the line runs.
TEST(SerialLineAccount, AFrameAnsweredIsKeptForItsEchoOnlyAsLongAsAnEchoTakes)
{
    SerialLineAccount account;
    account.sent(1, FrameOf(Read(1)), true, 0, kForever);
    account.take(Bytes(QByteArray::fromHex("00ff7e")), {1, 1}, 0);
    account.lineQuiet(0);
    const auto answered = account.take(Bytes(ReadReply(0x1111)), {10, 10}, 0);
    ASSERT_EQ(answered.size(), 1u);
    ASSERT_EQ(answered[0].place, Place::Answer);
    account.expireBefore(SerialLineAccount::EchoWithinMs);
    ASSERT_NE(account.find(1), nullptr) << "its echo may still come";
    EXPECT_TRUE(account.find(1)->echoOwed);
    account.expireBefore(SerialLineAccount::EchoWithinMs + 1);
    EXPECT_EQ(account.find(1), nullptr);
}

// Noise is told apart from a reply damaged on the way: bytes at least as
// long as a reply that begin as one of a station owed does.
TEST(SerialLineAccount, AReplyDamagedOnTheWayIsToldFromNoise)
{
    QByteArray damaged = ReadReply(0x1111);
    damaged[3] = static_cast<char>(damaged[3] ^ 0x04);
    // A function no reply has: as long as the reply owed, it is that reply.
    QByteArray functionDamaged = ReadReply(0x1111);
    functionDamaged[1] = static_cast<char>(functionDamaged[1] ^ 0x40);
    QByteArray echoDamaged = BuildReadRequestRtu(kStation, 1);
    echoDamaged[1] = static_cast<char>(echoDamaged[1] ^ 0x40);
    const struct {
        const char *name;
        QByteArray bytes;
        bool damagedReply;
        bool echoed = false;
    } cases[] = {
        {"a read reply with a bit flipped", damaged, true},
        {"a read reply with its function turned into none a reply has", functionDamaged, true},
        {"the station's byte before noise", QByteArray(1, static_cast<char>(kStation)) + QByteArray::fromHex("180302d5e350"), false},
        {"the echo owed with its function turned into none a reply has", echoDamaged, false, true},
        {"a write reply with its CRC wrong", BuildWriteRequestRtu(kStation, 5, 7).left(6) + QByteArray("\x00\x00", 2), true},
        {"an exception reply with its CRC wrong", QByteArray(1, static_cast<char>(kStation)) + QByteArray::fromHex("83020000"), true},
        {"noise", QByteArray::fromHex("00ff7e0a0b0c0d"), false},
        {"a reply of a station nobody asked", ReadReply(0x1111, kStation + 1).left(6) + "x", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SerialLineAccount account;
        account.sent(1, FrameOf(Read(1)), c.echoed, 0, kForever);
        std::vector<PlacedFrame> placed = account.take(Bytes(c.bytes), {}, 0);
        for (PlacedFrame &frame : account.lineQuiet(0)) placed.push_back(std::move(frame));
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].place, Place::Noise);
        EXPECT_EQ(placed[0].likeReply, c.damagedReply);
        EXPECT_EQ(account.owed().size(), 1u);
    }
}

// A reply damaged on the way is like a reply as a whole, whatever pieces and
// pauses it comes in, also where the damage tells it apart after a few bytes
// or makes its function look like a shorter answer's; bytes going on past
// the longest reply without a pause are a babble, never a reply.
TEST(SerialLineAccount, AReplyDamagedInPiecesIsLikeAReplyAndABabbleIsNot)
{
    const QByteArray countDamaged = QByteArray::fromHex("1f0312111c741e");  // byte count 0x12
    QByteArray functionDamaged = ReadReply(0x12fb);
    functionDamaged[1] = static_cast<char>(functionDamaged[1] | ExceptionFlag);  // reads as 5 bytes
    const QByteArray babble = QByteArray::fromHex("1f03").repeated(12);
    const struct {
        const char *name;
        std::vector<QByteArray> pieces;  // the line pauses behind each
        size_t likeReply;                // bytes of the one noise run like a reply, 0: none
        bool answered = false;           // the frame owed took the reply behind it
    } cases[] = {
        {"its byte count damaged, in pieces",
         {countDamaged.left(2), countDamaged.mid(2, 1), countDamaged.mid(3, 2), countDamaged.mid(5, 1), countDamaged.mid(6)},
         7},
        {"its byte count damaged, whole", {countDamaged}, 7},
        {"its function damaged, the rest right behind", {functionDamaged}, 7},
        {"a babble of the station's first bytes", {babble}, 0},
        {"the reply right behind it, too soon for a pause", {countDamaged + ReadReply(0x1234)}, 7, true},
        {"another station's reply right behind it", {countDamaged + ReadReply(0x1234, kStation + 1)}, 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SerialLineAccount account;
        account.sent(1, FrameOf({0x1f, ReadFunction, 1, 0}), false, 0, kForever);
        std::vector<PlacedFrame> placed;
        for (const QByteArray &piece : c.pieces) {
            for (PlacedFrame &frame : account.take(Bytes(piece), {}, 0)) placed.push_back(std::move(frame));
            for (PlacedFrame &frame : account.lineQuiet(0)) placed.push_back(std::move(frame));
        }
        std::vector<size_t> likeReply;
        bool answered = false;
        for (const PlacedFrame &frame : placed) {
            answered = answered || frame.place == Place::Answer;
            if (frame.likeReply) likeReply.push_back(frame.bytes.size());
        }
        EXPECT_EQ(likeReply, c.likeReply ? std::vector<size_t>{c.likeReply} : std::vector<size_t>{});
        EXPECT_EQ(answered, c.answered);
        EXPECT_EQ(account.owed().size(), c.answered ? 0u : 1u);
    }
}

// Which frames still owed hold a new one back: all that ask something else.
TEST(SerialLineAccount, FramesOfAnotherRegisterHoldANewOneBack)
{
    struct Case {
        FrameAsk earlier;
        FrameAsk ask;
        bool holdsBack;
    };
    const Case cases[] = {
        {Read(1), Read(2), true},
        {Read(1), Read(1), false},
        {Read(1), Write(2, 5), true},
        {Write(2, 5), Read(1), true},
        {Read(1), Write(1, 5), true},  // the read's late answer would come as nobody's
        {Write(1, 5), Read(1), true},
        {Write(1, 5), Write(1, 6), true},  // an exception reply names neither
        {Write(1, 5), Write(1, 5), false},
        {Read(1), {kStation + 1, ReadFunction, 1, 0}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.earlier.function) + "/" + std::to_string(c.earlier.reg) + " before " +
                     std::to_string(c.ask.function) + "/" + std::to_string(c.ask.reg));
        EXPECT_EQ(SerialLineAccount::HoldsBack(c.earlier, c.ask), c.holdsBack);
    }
}

} // namespace
} // namespace pemtra
