// The serial line's way back after trouble, on the clock the test moves and
// the line the model plays (tests/SerialLineHarness.h), as a polling program
// meets it: noise the drive keeps answering through; copies and a late
// answer on a port closed and opened again for each case, then an outage,
// noise and reads of which every third goes unanswered; a port opened again
// behind a drive late in turn that restarted; the echo setting changed while
// frames are owed. What the line learned before the trouble must not slow
// the way back, and no read takes another register's value.

#include "tests/SerialLineHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

namespace pemtra {
namespace {

using namespace test::line;

constexpr qint64 kDriveMs = 5;

// The line's times as the request layer takes them from the settings.
LineTimes TimesAt(qint64 responseDelay, int bitsPerSecond)
{
    constexpr qint64 kBitsPerByte = 10;
    return {responseDelay, (RtuWriteReplyLength * kBitsPerByte * 1000 + bitsPerSecond - 1) / bitsPerSecond,
            kTries * responseDelay};
}

// A drive that takes its frames in turn and answers in 5 ms, at that speed
// and response delay.
void OnQuickDrive(Link &link, int bitsPerSecond, qint64 responseDelay)
{
    link.times = TimesAt(responseDelay, bitsPerSecond);
    link.model.trouble.bitsPerSecond = bitsPerSecond;
    link.drive().inTurn = true;
    link.drive().answerMs = test::AnswersIn(kDriveMs);
}

void ReadUntil(Link &link, qint64 until)
{
    while (link.clock.now < until) link.readInTurn(1);
}

// When the first read that ended at or after `at` with its own value ended.
std::optional<qint64> FirstValueAfter(const Link &link, qint64 at)
{
    for (const Read &r : link.reads)
        if (r.endedAt >= at && r.ok && !r.wrong()) return r.endedAt;
    return std::nullopt;
}

// Reads until the first value after `end` came, or `until`; then a few more.
void ReadUntilBack(Link &link, qint64 end, qint64 until)
{
    while (link.clock.now < until && !FirstValueAfter(link, end)) link.readInTurn(1);
    link.readInTurn(5);
}

// The longest a read that began at or after `at` took.
qint64 LongestReadFrom(const Link &link, qint64 at)
{
    qint64 longest = 0;
    for (const Read &r : link.reads)
        if (r.startedAt >= at) longest = std::max(longest, r.tookMs());
    return longest;
}

// Noise on the way back for a spell, the drive hearing every frame through
// it and answering, some answers getting through whole: once it ends the
// drive is read as before it, the first value coming within half a second
// and no read taking a second. Nothing the noise brought tells the line the
// drive is later than it showed. Nine spells on each line.
TEST(SerialLineWayBack, AfterNoiseTheDriveAnsweredThroughTheFirstValueComesAtOnceAndNoReadWaits)
{
    const struct {
        const char *name;
        int bitsPerSecond;
        qint64 responseDelay;
        qint64 spellMs;
        qint64 firstWithinMs;
        qint64 longestReadMs;
    } cases[] = {
        {"10 s at 9600 bit/s, a response delay of 100 ms", 9600, 100, 10000, 500, 1000},
        // As a monitor panel polls on the desktop: a try then waits half a
        // second, which the first value may take after the spell.
        {"2 s at 19,200 bit/s, a response delay of 500 ms", 19200, 500, 2000, 1000, 1000},
    };
    for (const auto &c : cases) {
        for (quint64 seed = 1; seed <= 9; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            Link link(seed);
            OnQuickDrive(link, c.bitsPerSecond, c.responseDelay);
            link.readInTurn(20);
            const qint64 end = link.clock.now + c.spellMs;
            link.model.noise(link.clock.now, end, true);
            ReadUntil(link, end + 10000);
            const std::optional<qint64> first = FirstValueAfter(link, end);
            EXPECT_LE(first.value_or(link.clock.now) - end, c.firstWithinMs) << "the first value after the noise";
            EXPECT_LE(LongestReadFrom(link, end), c.longestReadMs);
            EXPECT_EQ(link.wrong(), 0);
        }
    }
}

// One link's port, closed and opened again for each case as a polling
// program does. After every answer came twice for a while, then one answer
// 300 ms late, the drive quick again is read at its pace within a few reads
// (not every 300 ms); and a 3 s outage, then 3 s of noise, are each behind
// the first value within 3 s, and 60 reads with every third unanswered take
// no more than 15 s: as on a fresh link. No read after the copies takes
// another register's value.
TEST(SerialLineWayBack, AfterCopiesAndALateAnswerAnOutageNoiseAndUnansweredReadsCostWhatTheyCostAFreshLink)
{
    constexpr qint64 kSpellMs = 3000;
    constexpr qint64 kBackWithinMs = 3000;
    constexpr int kReads = 60;
    constexpr qint64 kReadsWithinMs = 15000;
    // A read of the drive at its pace: the frame and the reply at 9600
    // bit/s, the drive's 5 ms, and room to spare; far below 300 ms.
    constexpr qint64 kPaceMs = 60;
    constexpr int kQuickReads = 10;
    constexpr int kReadsToPace = 3;
    for (const bool history : {false, true}) {
        SCOPED_TRACE(history ? "after copies and a late answer" : "a fresh link");
        Link link;
        OnQuickDrive(link, 9600, 100);
        link.readInTurn(20);
        size_t afterCopies = 0;
        if (history) {
            link.drive().copyAfterMs = test::AnswersIn(60);
            link.readInTurn(40);
            link.drive().copyAfterMs = test::NeverAnswers();
            link.closeAndReopen(100);
            afterCopies = link.reads.size();
            const int lateFrame = static_cast<int>(link.model.fates().size());
            link.drive().answerMs = [lateFrame](int frame) { return std::optional<qint64>(frame == lateFrame ? 300 : kDriveMs); };
            link.readInTurn(1 + kQuickReads);
            qint64 slowest = 0;
            for (size_t i = afterCopies + 1 + kReadsToPace; i < link.reads.size(); ++i)
                slowest = std::max(slowest, link.reads[i].tookMs());
            EXPECT_LE(slowest, kPaceMs) << "the slowest of the reads from the " << 1 + kReadsToPace
                                        << "th after the late answer";
            link.closeAndReopen(100);
        }

        for (const bool noise : {false, true}) {
            const qint64 end = link.clock.now + kSpellMs;
            noise ? link.model.noise(link.clock.now, end) : link.model.outage(link.clock.now, end);
            ReadUntilBack(link, end, end + 4 * kBackWithinMs);
            const std::optional<qint64> after = FirstValueAfter(link, end);
            EXPECT_LE(after.value_or(link.clock.now) - end, kBackWithinMs)
                << "the first value after the " << (noise ? "noise" : "outage");
            link.closeAndReopen(100);
        }

        const qint64 start = link.clock.now;
        for (int i = 0; i < kReads; ++i)
            link.read(kRegisters[static_cast<size_t>(i) % kRegisters.size()],
                      i % 3 == 2 ? static_cast<uint8_t>(kStation + 1) : kStation);
        EXPECT_LE(link.clock.now - start, kReadsWithinMs) << kReads << " reads, every third unanswered";
        EXPECT_EQ(link.wrong(afterCopies), 0);
    }
}

// The same port opened again after the drive was 2 s late in turn, and it
// restarted meanwhile: what it owed is gone and it answers at once. The
// frames of the old port may stay owed only as long as the drive showed it
// answers: the first value comes within 5 s, and once the drive has
// answered no read fails without going out.
TEST(SerialLineWayBack, APortOpenedAgainAfterADriveLateInTurnRestartedReadsWithinFiveSeconds)
{
    constexpr qint64 kFirstWithinMs = 5000;
    for (const int lateReads : {3, 10}) {
        SCOPED_TRACE(std::to_string(lateReads) + " reads while the drive was late");
        Link link;
        OnQuickDrive(link, 9600, 100);
        link.readInTurn(20);
        link.drive().answerMs = test::AnswersIn(2000);
        link.readInTurn(lateReads);
        link.model.restart(kStation, link.clock.now);
        link.drive().answerMs = test::AnswersIn(kDriveMs);
        const qint64 reopened = link.clock.now;
        link.closeAndReopen(100);
        const size_t first = link.reads.size();
        ReadUntil(link, reopened + 8 * kFirstWithinMs);
        const std::optional<qint64> value = FirstValueAfter(link, reopened);
        EXPECT_LE(value.value_or(link.clock.now) - reopened, kFirstWithinMs) << "the first value after the reopen";
        std::optional<qint64> answered;
        for (const test::LineFrameFate &fate : link.model.fates())
            if (fate.seenWhole && fate.firstByteAt > reopened && (!answered || fate.firstByteAt < *answered))
                answered = fate.firstByteAt;
        ASSERT_TRUE(answered.has_value());
        const auto unsent = std::count_if(link.reads.begin() + static_cast<std::ptrdiff_t>(first), link.reads.end(),
                                          [&](const Read &r) { return r.startedAt >= *answered && !r.ok && r.sent == 0; });
        EXPECT_EQ(unsent, 0) << "reads that failed without going out after the drive answered";
        EXPECT_EQ(link.wrong(), 0);
    }
}

// The echo setting ("Echo Back Suppression") ticked or unticked on a live
// link, as the settings window changes it, while the drive, 1.2 s late in
// turn, still owes answers: the port stays open on the same line, the
// frames owed stay owed, and no read takes another register's value. The
// drive answers each frame once, so the user is never told of answers
// nobody asked for, whether or not the box says what the converter does.
TEST(SerialLineWayBack, TheEchoSettingChangedWhileFramesAreOwedCostsNoValueAndTellsNoExtraAnswers)
{
    constexpr qint64 kLateMs = 1200;
    const struct {
        const char *name;
        bool converterEchoes;
        bool ticked;  // the box before the change; the change turns it over
    } cases[] = {
        {"ticked behind a converter that echoes", true, false},
        {"unticked behind a converter that echoes", true, true},
        {"ticked on a line with no echo", false, false},
        {"unticked on a line with no echo", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        OnQuickDrive(link, 9600, 100);
        link.model.trouble.echo = c.converterEchoes;
        link.declareEcho(c.ticked);
        link.readInTurn(20);
        link.drive().answerMs = test::AnswersIn(kLateMs);
        link.readInTurn(2);
        link.declareEcho(!c.ticked);
        link.readInTurn(10);
        link.drive().answerMs = test::AnswersIn(kDriveMs);
        link.readInTurn(30);
        EXPECT_EQ(link.wrong(), 0);
        EXPECT_EQ(link.notices, 0) << "told of answers nobody asked for during read " << link.noticeAtRead.value_or(0);
    }
}

} // namespace
} // namespace pemtra
