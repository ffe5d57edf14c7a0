// The serial line's ledger on a clock the test moves, with the line and the
// drive played by the test: whose answer each frame is taken for, whether
// the user is told of answers nobody asked for and of late ones, and how long
// requests wait before a frame goes out. Reads go through the ledger as the
// request layer's do: settle, send, collect the reply, up to five tries.
//
// The sweeps run every lateness from 100 ms to 3 s against drives of
// several speeds, that take their frames up one after the other or each on
// its own, through the ways a drive turns late on a live link, and every
// copy delay and second device through the ways answers come twice.

#include "comm/ModbusFrames.h"
#include "comm/SerialLineLedger.h"
#include "tests/DriveEmulator.h"
#include "tests/LineModel.h"
#include "tests/SerialLineHarness.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <functional>
#include <initializer_list>
#include <iostream>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace pemtra {
namespace {

using namespace test::line;

test::AnswerTime Always(qint64 ms) { return test::AnswersIn(ms); }
test::AnswerTime Never() { return test::NeverAnswers(); }

// ------------------------------------------------------------ the sweeps

// The drives the sweeps run against, by how long they take for an answer.
struct Speed {
    const char *name;
    qint64 quickest;
    qint64 slowest;
    std::function<std::optional<qint64>(int)> ms;
};

std::vector<Speed> Speeds()
{
    return {
        {"0 ms", 0, 0, Always(0)},
        {"5 ms", 5, 5, Always(5)},
        {"20 ms", 20, 20, Always(20)},
        {"40 ms", 40, 40, Always(40)},
        {"5 to 35 ms", 5, 35, [](int frame) { return std::optional<qint64>(5 + (frame * 7919) % 31); }},
    };
}

// A seed for the times drawn at random, printed so that a failing run can be
// made again (SERIAL_LINE_SEED).
unsigned SweepSeed()
{
    static const unsigned seed = [] {
        const char *given = std::getenv("SERIAL_LINE_SEED");
        const unsigned drawn = given ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : std::random_device{}();
        std::cout << "serial line sweep seed: " << drawn << " (SERIAL_LINE_SEED)" << std::endl;
        return drawn;
    }();
    return seed;
}

// Late by `ms`, give or take `jitter`, drawn for each frame.
std::function<std::optional<qint64>(int)> Late(qint64 ms, qint64 jitter = 0, unsigned seed = 0)
{
    if (jitter == 0) return Always(ms);
    auto random = std::make_shared<std::mt19937>(seed);
    return [ms, jitter, random](int) {
        return std::optional<qint64>(ms + std::uniform_int_distribution<qint64>(-jitter, jitter)(*random));
    };
}

// What a shape did, for the checks of its point.
struct Ran {
    size_t onTimeAgain = SIZE_MAX;  // the first read of the drive on time again, if it is
    qint64 latenessMs = 0;          // the latest the drive was given, jitter included
};

struct Shape {
    const char *name;
    std::function<Ran(Link &, const Speed &, qint64 lateMs, unsigned seed)> run;
};

constexpr int kOnTimeReads = 40;
constexpr int kLateReads = 60;
constexpr int kTailReads = 60;
constexpr qint64 kJitterMs = 50;

// A drive on time for 40 reads, then late; and on time again at the end.
Ran TurnsLate(Link &link, const Speed &speed, qint64 lateMs, std::function<std::optional<qint64>(int)> late)
{
    link.drive().answerMs = speed.ms;
    link.readInTurn(kOnTimeReads);
    link.drive().answerMs = std::move(late);
    link.readInTurn(kLateReads);
    link.drive().answerMs = speed.ms;
    Ran ran{link.reads.size(), lateMs};
    link.readInTurn(kTailReads);
    return ran;
}

std::vector<Shape> LateShapes()
{
    return {
        {"turns late after 40 on-time reads",
         [](Link &link, const Speed &speed, qint64 late, unsigned) { return TurnsLate(link, speed, late, Late(late)); }},
        {"late from the start, on time for 5 reads, late again",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive().answerMs = Late(late);
             link.readInTurn(3);
             link.drive().answerMs = speed.ms;
             link.readInTurn(5);
             return TurnsLate(link, speed, late, Late(late));
         }},
        {"late from the start, on time for 20 reads, late again",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive().answerMs = Late(late);
             link.readInTurn(3);
             link.drive().answerMs = speed.ms;
             link.readInTurn(20);
             return TurnsLate(link, speed, late, Late(late));
         }},
        {"one read wholly unanswered, then late",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive().answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             link.drive().answerMs = Never();
             link.readInTurn(1);
             return TurnsLate(link, speed, late, Late(late));
         }},
        {"one read's tries late, then on time",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive().answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             link.drive().answerMs = Late(late);
             link.readInTurn(1);
             link.drive().answerMs = speed.ms;
             Ran ran{link.reads.size(), late};
             link.readInTurn(kLateReads);
             return ran;
         }},
        {"every tenth read late",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive().answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             for (int i = 0; i < kLateReads; ++i) {
                 link.drive().answerMs = i % 10 == 9 ? Late(late) : speed.ms;
                 link.readInTurn(1);
             }
             link.drive().answerMs = speed.ms;
             Ran ran{link.reads.size(), late};
             link.readInTurn(kTailReads);
             return ran;
         }},
        {"a close and a reopen with answers in flight",
         [](Link &link, const Speed &speed, qint64 late, unsigned) {
             link.drive().answerMs = speed.ms;
             link.readInTurn(kOnTimeReads);
             link.drive().answerMs = Late(late);
             link.readInTurn(2);
             // Some of the late answers come while the port is closed, the
             // rest after it opened again.
             link.closeAndReopen(125);
             link.readInTurn(kLateReads);
             link.drive().answerMs = speed.ms;
             Ran ran{link.reads.size(), late};
             link.readInTurn(kTailReads);
             return ran;
         }},
        {"late with 50 ms of jitter",
         [](Link &link, const Speed &speed, qint64 late, unsigned seed) {
             return TurnsLate(link, speed, late + kJitterMs, Late(late, kJitterMs, seed));
         }},
    };
}

// The longest a request waits before its first frame: its whole time and
// the time a frame may still be answered after an answer behind it, the
// time a station is taken to answer at all or, where it answered later than
// that, its latest lateness, and a quarter.
qint64 SettleCapMs(const test::LineModel &model)
{
    qint64 latest = 0;
    for (const test::LineFrameFate &fate : model.fates())
        if (fate.answered) latest = std::max(latest, fate.answerAt - fate.sentAt);
    // Written out here, not taken from the line: a wrong quarter there would move the bound with it.
    const qint64 held = std::max(SerialLineLedger::SilentDriveMs, latest);
    return kTimes.wholeRequest + held + held / 4 + kSlackMs;
}

// Once the drive is on time again, and has answered the frames it was sent
// while late, within 20 reads it is read at its pace again: the watch for an
// answer in flight behind the last takes at most a quarter of the time, and
// waits out the slowest answer the drive gave in the last half minute, its
// late ones included, and a little.
qint64 PaceMs(const Speed &speed, qint64 latenessMs, size_t reads)
{
    const qint64 slowest = std::max(speed.slowest, latenessMs) + kHopMs;
    const qint64 watch = slowest + 1 + slowest / 8;
    return static_cast<qint64>(reads) * (speed.slowest + kHopMs) * 4 / 3 + watch;
}

struct Point {
    std::string name;
    std::vector<std::string> faults;
};

// The points of a sweep: the first few failing ones in full, and how many of
// all failed.
class PointTally {
public:
    void add(const Point &point)
    {
        ++m_points;
        if (point.faults.empty()) return;
        if (++m_failed <= 10)
            ADD_FAILURE() << point.name << ": " << point.faults.front() << " (and " << point.faults.size() - 1 << " more)";
    }
    ~PointTally() { EXPECT_EQ(m_failed, 0) << "failing points of " << m_points; }

private:
    int m_points = 0;
    int m_failed = 0;
};

// A test's name from a shape's.
std::string TestName(std::string name)
{
    std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
    return name;
}

// Points beyond the envelope: how many, and how many gave reads another
// register's value, with the user told (of lateness or answers nobody asked
// for) and not.
struct Beyond {
    int points = 0;
    int wrongTold = 0;
    int wrongUntold = 0;
};

// One point of the sweep. Where the line kept within the envelope: no read
// takes another register's value, no late drive is told as answers nobody
// asked for, and a drive on time again is read at its pace within 20 reads.
// Beyond it (a drive that answers each frame on its own and turns quicker
// while frames wait, so that its answers come out of order, or whose
// lateness jumps by more than a quarter), a read may take another's value:
// the sweep counts them. Either way no request waits longer to go out than
// its whole time and the bound.
void CheckLatePoint(const Shape &shape, const Speed &speed, bool inTurn, qint64 lateMs, unsigned seed, Point &point,
                    Beyond &beyond)
{
    Link link;
    link.drive().inTurn = inTurn;
    const Ran ran = shape.run(link, speed, lateMs, seed);
    const auto fault = [&point](const std::string &text) { point.faults.push_back(text); };
    const test::Envelope envelope = test::CheckEnvelope(link.model.fates(), SerialLineLedger::SilentDriveMs, kSlackMs);
    const int wrong = link.wrong();
    const qint64 cap = SettleCapMs(link.model);
    for (size_t i = 0; i < link.reads.size(); ++i) {
        const Read &read = link.reads[i];
        if (read.settleMs() > read.settleCapMs)
            fault("read " + std::to_string(i) + " waited " + std::to_string(read.settleMs()) + " ms to go out, its cap " +
                  std::to_string(read.settleCapMs) + " ms");
        if (read.settleMs() > cap)
            fault("read " + std::to_string(i) + " waited " + std::to_string(read.settleMs()) + " ms to go out");
    }
    if (!envelope.kept) {
        ++beyond.points;
        if (wrong > 0) ++(link.notices > 0 || !link.lateNotices.empty() ? beyond.wrongTold : beyond.wrongUntold);
        return;
    }
    if (wrong > 0) fault(std::to_string(wrong) + " reads took another register's value");
    if (link.notices > 0) fault("a late drive was told as answers nobody asked for");
    if (ran.onTimeAgain == SIZE_MAX) return;
    // A drive that takes its frames in turn answers those it was sent while
    // late first, as late: from the read after the last of them, within 20
    // reads it is read at its pace.
    qint64 drained = 0;
    for (const test::LineFrameFate &fate : link.model.fates())
        if (inTurn && fate.sentAt < link.reads[ran.onTimeAgain].startedAt && fate.answered)
            drained = std::max(drained, fate.answerAt);
    size_t from = ran.onTimeAgain;
    while (from < link.reads.size() && link.reads[from].startedAt < drained) ++from;
    qint64 took = 0;
    for (size_t i = from + 20; i < link.reads.size(); ++i) {
        if (!link.reads[i].ok) fault("on time again, read " + std::to_string(i - ran.onTimeAgain) + " failed");
        took += link.reads[i].tookMs();
    }
    if (from + 20 >= link.reads.size()) {
        fault("on time again, the drive still answered its late frames at the last read");
        return;
    }
    const size_t counted = link.reads.size() - from - 20;
    if (took > PaceMs(speed, ran.latenessMs, counted))
        fault("on time again, reads 20 to " + std::to_string(link.reads.size() - from) + " after its late frames took " +
              std::to_string(took) + " ms");
}

// Every lateness from a response delay to 1.5 s in 5 ms steps, and on to
// 3 s in 25 ms steps.
std::vector<qint64> Latenesses()
{
    std::vector<qint64> lateness;
    for (qint64 ms = 100; ms <= 1500; ms += 5) lateness.push_back(ms);
    for (qint64 ms = 1525; ms <= 3000; ms += 25) lateness.push_back(ms);
    return lateness;
}

void SweepLateShape(const Shape &shape)
{
    const unsigned seed = SweepSeed();
    PointTally tally;
    Beyond beyond;
    for (const Speed &speed : Speeds()) {
        for (const bool inTurn : {true, false}) {
            for (const qint64 late : Latenesses()) {
                Point point{std::string(shape.name) + ", drive " + speed.name +
                            (inTurn ? ", frames in turn" : ", each frame on its own") + ", " + std::to_string(late) +
                            " ms late", {}};
                CheckLatePoint(shape, speed, inTurn, late, seed + static_cast<unsigned>(late), point, beyond);
                tally.add(point);
            }
        }
    }
    ::testing::Test::RecordProperty("points_beyond_the_envelope", beyond.points);
    ::testing::Test::RecordProperty("beyond_with_wrong_reads_told", beyond.wrongTold);
    ::testing::Test::RecordProperty("beyond_with_wrong_reads_untold", beyond.wrongUntold);
    std::cout << shape.name << ": " << beyond.points << " points beyond the envelope, " << beyond.wrongTold
              << " of them with reads of another register's value and the user told, " << beyond.wrongUntold
              << " not told" << std::endl;
}

class LateSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(LateSweep, NoReadTakesAnotherRegistersValueAndNoWaitRunsOn) { SweepLateShape(LateShapes()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Shapes, LateSweep, ::testing::Range<size_t>(0, 8),
                         [](const auto &info) { return TestName(LateShapes()[info.param].name); });

// How late the drive answers is told again only where it moved by more than
// a quarter: a drive whose lateness wavers a little is not told anew at each
// read.
TEST(SerialLineLedger, LatenessIsToldAgainOnlyWhereItMovedByMoreThanAQuarter)
{
    Link link;
    link.drive().inTurn = false;
    link.readInTurn(kOnTimeReads);
    for (const qint64 late : {300, 330, 290, 320}) {
        link.drive().answerMs = Always(late);
        link.readInTurn(10);
    }
    ASSERT_EQ(link.lateNotices.size(), 1u);
    EXPECT_GE(link.lateNotices.front(), 290);
    link.drive().answerMs = Always(450);
    link.readInTurn(10);
    ASSERT_EQ(link.lateNotices.size(), 2u);
    EXPECT_GE(link.lateNotices.back(), 450);
}

// A drive that slows on a live link in steps, 40 reads each: no read takes
// another register's value, whatever the drive's speed.
TEST(SerialLineLedger, ADriveThatSlowsInStepsHandsNoReadAnotherRegistersValue)
{
    for (const Speed &speed : Speeds()) {
        for (const bool inTurn : {true, false}) {
            SCOPED_TRACE(std::string(speed.name) + (inTurn ? ", in turn" : ", each on its own"));
            Link link;
            link.drive().inTurn = inTurn;
            link.drive().answerMs = speed.ms;
            link.readInTurn(kOnTimeReads);
            for (const qint64 late : {150, 300, 600, 900}) {
                link.drive().answerMs = Always(late);
                link.readInTurn(40);
            }
            EXPECT_EQ(link.wrong(), 0);
            EXPECT_EQ(link.notices, 0);
            // Told how late as the drive slowed, ever later, at last at least
            // as late as its last step.
            ASSERT_FALSE(link.lateNotices.empty());
            EXPECT_GT(link.lateNotices.front(), kTimes.responseDelay);
            EXPECT_TRUE(std::is_sorted(link.lateNotices.begin(), link.lateNotices.end()));
            EXPECT_GE(link.lateNotices.back(), 900);
        }
    }
}

// Where answers come twice, a read may take the other answer until the line
// shows that more came than were asked for; then the user is told, and no
// read takes one after. How many before rests on how evenly the drive
// answers: an answer sooner than the drive answers shows it at once, while
// a drive whose answer times vary by 2 times or more is watched for an
// answer in flight now and then.
struct Twice {
    const char *name;
    std::function<void(test::LineStation &, qint64 ms)> start;  // from the 21st read on
    std::function<void(test::LineStation &)> stop;              // after the read it started in, or never
    std::vector<qint64> values;
};

std::vector<Twice> TwiceShapes()
{
    std::vector<qint64> copyDelays;
    for (qint64 ms = 40; ms <= 190; ms += 5) copyDelays.push_back(ms);
    std::vector<qint64> devices;
    for (qint64 ms = 5; ms <= 40; ms += 5) {
        devices.push_back(ms);
        devices.push_back(-ms);
    }
    return {
        {"one single copy", [](test::LineStation &drive, qint64 ms) { drive.copyAfterMs = Always(ms); },
         [](test::LineStation &drive) { drive.copyAfterMs = Never(); }, copyDelays},
        {"every answer copied", [](test::LineStation &drive, qint64 ms) { drive.copyAfterMs = Always(ms); }, {},
         copyDelays},
        {"a second device on the address", [](test::LineStation &drive, qint64 ms) { drive.otherDeviceMs = ms; }, {},
         devices},
    };
}

// The most a drive whose answers vary by less than 2 times gives before the
// user is told: a copy landing right in front of the own answer is taken;
// the own then comes ahead of the next one's, sooner than the drive
// answers, and that read waits for its own.
constexpr int kWrongBeforeNoticeSteady = 1;
// A drive whose answers vary by more: the line watches for an answer in
// flight at most every 200 ms, or every four times the watch's wait where
// that is longer, and the watch waits out the drive's slowest answer and a
// little: reads take another's value for no longer than that after the first
// read the copy set off, and the read the watch comes before.
constexpr qint64 kNeverMs = std::numeric_limits<qint64>::max();
qint64 NoticeWithinMs(const Speed &speed)
{
    const qint64 slowest = speed.slowest + kHopMs;
    const qint64 watch = slowest + 1 + slowest / 8;
    return std::max<qint64>(200, 4 * watch) + watch + slowest;
}

void SweepTwice(const Twice &shape)
{
    PointTally tally;
    for (const Speed &speed : Speeds()) {
        for (const bool inTurn : {true, false}) {
            for (const bool echoes : {false, true}) {
                for (const qint64 value : shape.values) {
                    Point point{std::string(shape.name) + " " + std::to_string(value) + " ms, drive " + speed.name +
                                (inTurn ? ", in turn" : ", each on its own") + (echoes ? ", echoing converter" : ""), {}};
                    Link link;
                    link.drive().inTurn = inTurn;
                    link.model.trouble.echo = echoes;
                    link.drive().answerMs = speed.ms;
                    link.readInTurn(20);
                    shape.start(link.drive(), value);
                    link.readInTurn(1);
                    if (shape.stop) shape.stop(link.drive());
                    // 60 reads, and for a drive that answers at once, for
                    // as long as copies take to come.
                    const qint64 until = link.clock.now + 1000;
                    link.readInTurn(60);
                    while (link.clock.now < until) link.readInTurn(1);
                    const auto fault = [&point](const std::string &text) { point.faults.push_back(text); };
                    if (link.notices != 1) fault("told " + std::to_string(link.notices) + " times");
                    if (link.wrongAfterNotice() > 0)
                        fault(std::to_string(link.wrongAfterNotice()) + " reads after the notice took another's value");
                    const bool steady = speed.slowest < 2 * std::max<qint64>(speed.quickest, 1);
                    if (steady && link.wrongBeforeNotice() > kWrongBeforeNoticeSteady)
                        fault(std::to_string(link.wrongBeforeNotice()) + " reads before the notice took another's value");
                    if (!steady && link.wrongBeforeNotice() > 0) {
                        qint64 first = kNeverMs;
                        qint64 last = 0;
                        for (size_t i = 0; i < link.noticeAtRead.value_or(link.reads.size()); ++i) {
                            if (!link.reads[i].wrong()) continue;
                            first = std::min(first, link.reads[i].startedAt);
                            last = std::max(last, link.reads[i].startedAt);
                        }
                        if (last - first > NoticeWithinMs(speed))
                            fault("reads took another's value for " + std::to_string(last - first) + " ms before the notice");
                    }
                    tally.add(point);
                }
            }
        }
    }
}

class TwiceSweep : public ::testing::TestWithParam<size_t> {};

TEST_P(TwiceSweep, IsToldAndNoReadTakesAnotherAnswerAfter) { SweepTwice(TwiceShapes()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Shapes, TwiceSweep, ::testing::Range<size_t>(0, 3),
                         [](const auto &info) { return TestName(TwiceShapes()[info.param].name); });

// ------------------------------------------------------------ single cases

// A read the drive answered nothing behind holds nothing back: the next read
// goes out at once. A frame the drive answered behind (a try lost, its resend
// answered) holds a read of another register back until it can no longer be
// answered: the latest answer's lateness and a quarter more after it.
TEST(SerialLineLedger, OnlyFramesTheDriveIsAnsweringHoldAReadBack)
{
    // The first try lost, the resend answered 5 ms after it went out, 115 ms
    // after the first: counted to the first, whose lateness it shows.
    constexpr qint64 kLateness = kTimes.responseDelay + kTimes.replyFrame + 5 + kHopMs;
    struct Case {
        const char *name;
        std::function<void(Link &)> before;
        qint64 quietWait;  // of a request starting now, nothing coming
    };
    const Case cases[] = {
        {"answered on time: nothing to wait for", [](Link &link) { link.readInTurn(3); }, 0},
        {"a read unanswered: nothing to wait for",
         [](Link &link) {
             link.readInTurn(3);
             link.drive().answerMs = Never();
             link.readInTurn(1);
         },
         0},
        {"a lost try, the resend answered at once: that lateness and a quarter after the answer",
         [](Link &link) {
             link.readInTurn(3);
             link.drive().answerMs = [](int frame) { return frame == 3 ? std::nullopt : std::optional<qint64>(5); };
             link.readInTurn(1);
         },
         kLateness + kLateness / 4 + kSlackMs},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        c.before(link);
        EXPECT_EQ(link.quietWait(), c.quietWait);
        EXPECT_EQ(link.wrong(), 0);
    }
    // Behind such a frame (a read), another read of the same register may go
    // at once; a write of it, one of another register or to another station
    // waits.
    for (const FrameAsk ask : {FrameAsk{kStation, ReadFunction, 0x0103, 0}, FrameAsk{kStation, WriteFunction, 0x0103, 7},
                               FrameAsk{kStation, ReadFunction, 0x0106, 0}, FrameAsk{kStation, WriteFunction, 0x0106, 7},
                               FrameAsk{kStation + 1, ReadFunction, 0x0103, 0}}) {
        SCOPED_TRACE(std::to_string(ask.station) + "/" + std::to_string(ask.function) + "/" + std::to_string(ask.reg));
        Link link;
        link.readInTurn(3);
        link.drive().answerMs = [](int frame) { return frame == 3 ? std::nullopt : std::optional<qint64>(5); };
        link.readInTurn(1);
        const bool held = ask.reg != 0x0103 || ask.station != kStation || ask.function != ReadFunction;
        EXPECT_EQ(link.quietWait(ask), held ? kLateness + kLateness / 4 + kSlackMs : 0);
    }
    // A frame of a request that did not wait its answer out, its station
    // answering nothing behind it, holds the next read while the drive may
    // still answer it: the response delay and a reply's time where the drive
    // is new, as long as it has taken for an answer (and the adapter's
    // hand-over) where it has shown that. Waiting a whole try would buy
    // nothing: what comes later is counted to that frame all the same.
    constexpr qint64 kDriveTakes = 5 + kHopMs + kTimes.replyFrame;
    for (const int readsBefore : {0, 3}) {
        SCOPED_TRACE(std::to_string(readsBefore) + " reads before");
        Link link;
        link.readInTurn(readsBefore);
        link.quietWait({kStation, ReadFunction, 0x0300, 0});
        const qint64 held = link.quietWait();
        if (readsBefore == 0) EXPECT_EQ(held, kTimes.responseDelay + kTimes.replyFrame);
        else EXPECT_LE(held, kDriveTakes + 20 + kTimes.replyFrame);
    }
}

// A write right after a read of the same register, the drive 450 ms late
// give or take 50, each frame on its own, keeping what is written: the read's
// late answers come while the write waits, and are no write's answer. Every
// write the drive took is confirmed, and every read after a write takes the
// value written.
TEST(SerialLineLedger, AWriteTheDriveTookIsConfirmedWhateverReadWentBefore)
{
    Link link;
    link.drive().inTurn = false;
    std::mt19937 random(SweepSeed());
    link.drive().answerMs = [&random](int) { return std::optional<qint64>(std::uniform_int_distribution<qint64>(400, 500)(random)); };
    const uint16_t reg = kRegisters[3];
    for (int n = 1; n <= 30; ++n) {
        link.read(reg);
        const uint16_t value = test::LineWriteValue(kStation, reg, n);
        const Read write = link.write(reg, value);
        const bool taken = link.model.value(kStation, reg) == value;
        EXPECT_EQ(write.ok, taken) << "write " << n;
        EXPECT_TRUE(taken) << "write " << n;
    }
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_EQ(link.notices, 0);
}

// Frames in flight when the port closed may be answered on the same line
// once it is open again, but not after longer than they could answer at all:
// after a long close the first read goes out at once, and nothing the drive
// answered before the close is taken for how late it is.
TEST(SerialLineLedger, AfterALongCloseNothingOfTheOldLinkHoldsAReadBack)
{
    Link link;
    link.drive().inTurn = false;
    link.readInTurn(5);
    link.drive().answerMs = Always(1500);
    link.readInTurn(1);
    link.closeAndReopen(60000);
    link.drive().answerMs = Always(5);
    const qint64 start = link.clock.now;
    link.readInTurn(3);
    EXPECT_EQ(link.reads.back().endedAt - start, 3 * (5 + kHopMs));
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_TRUE(link.lateNotices.empty());
    EXPECT_EQ(link.notices, 0);
}

// The port closed and opened again at once, as the communication setup's
// Test does. The frames of the old port stay owed, so once the drive answers
// again its answers are counted to them first (each read asks again while
// they are answered, and its tries go on) until they are taken or can no
// longer be answered: from then on every read takes its own. What the
// station answered while the port was closed is not known, so the first
// frame after it goes out at once, even behind a drive that answered a
// moment ago (holding it until the old frames can no longer be answered
// would keep Test waiting seconds for nothing); the read's later tries wait
// behind those frames as any other. No read ever takes another's value.
TEST(SerialLineLedger, APortOpenedAgainSendsAtOnceAndCountsAnswersToTheOldPortsFrames)
{
    const struct {
        const char *name;
        int answeredReads;  // before the drive fell silent
        int silentReads;
        bool triesHeld;  // its later tries wait behind frames still answerable
    } cases[] = {
        {"nothing answered on this line", 0, 2, false},
        {"silent for longer than an answer may take", 5, 8, false},
        {"answered a moment ago", 5, 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.readInTurn(c.answeredReads);
        link.drive().answerMs = Never();
        link.readInTurn(c.silentReads);
        link.closeAndReopen(10);
        link.readInTurn(1);
        const Read &test = link.reads.back();
        EXPECT_FALSE(test.ok);
        EXPECT_EQ(test.settleMs(), 0);
        if (!c.triesHeld) {
            EXPECT_EQ(test.tookMs(), kTries * (kTimes.responseDelay + kTimes.replyFrame));
        }

        link.drive().answerMs = Always(5);
        const qint64 lastUnanswered = link.model.fates().back().sentAt;
        link.readInTurn(8);
        while (link.clock.now < lastUnanswered + SerialLineLedger::SilentDriveMs) link.readInTurn(1);
        const size_t free = link.reads.size();
        link.readInTurn(8);
        EXPECT_EQ(link.answered(free), 8);
        EXPECT_EQ(link.wrong(), 0);
    }
}

// A drive whose answers come ever later (it works through a queue it never
// empties) never keeps a request waiting for good: a request that cannot go
// out within its whole time and the bound fails.
TEST(SerialLineLedger, ARequestThatCannotGoOutInItsTimeFails)
{
    Link link;
    link.readInTurn(3);
    link.drive().answerMs = [](int frame) { return frame == 3 ? std::nullopt : std::optional<qint64>(2300); };
    link.readInTurn(20);
    qint64 longest = 0;
    int tooLong = 0;
    for (const Read &read : link.reads) {
        longest = std::max(longest, read.settleMs());
        tooLong += read.tooLong ? 1 : 0;
        EXPECT_LE(read.settleMs(), read.settleCapMs);
    }
    EXPECT_GT(tooLong, 0);
    EXPECT_EQ(link.wrong(), 0);
    RecordProperty("longest_settle_ms", static_cast<int>(longest));
}

// A drive late once in a slow moment is told as late, once a link, with how
// late it answered; never as answers nobody asked for, and no read waits out
// copies after it. A byte of noise right behind every frame (a line driver
// switching over) changes none of that: the drive heard those frames, and
// answers them in turn.
TEST(SerialLineLedger, ASlowMomentIsToldAsLateNotAsAnswersNobodyAskedFor)
{
    for (const bool glitch : {false, true}) {
        SCOPED_TRACE(glitch ? "a byte of noise behind every frame" : "a quiet line");
        Link link;
        link.model.trouble.bursts = {.glitch = glitch ? 1.0 : 0.0, .withinMs = 1};
        link.drive().answerMs = Always(20);
        link.readInTurn(40);
        link.drive().answerMs = [](int frame) { return std::optional<qint64>(305 + (frame * 13) % 71); };
        link.readInTurn(1);
        link.drive().answerMs = Always(20);
        link.readInTurn(30);
        EXPECT_EQ(link.wrong(), 0);
        EXPECT_EQ(link.notices, 0);
        ASSERT_EQ(link.lateNotices.size(), 1u);
        EXPECT_GE(link.lateNotices.front(), 305);
        // Back at its pace: nothing waited out behind an answer.
        for (size_t i = link.reads.size() - 10; i < link.reads.size(); ++i) EXPECT_LE(link.reads[i].tookMs(), 20 + kHopMs);
        // A port opened again is told again.
        link.closeAndReopen(125);
        link.drive().answerMs = Always(250);
        link.readInTurn(2);
        EXPECT_EQ(link.lateNotices.size(), 2u);
    }
}

// Behind a byte of noise after every frame, a drive that answers sooner
// than a reply's time after it is read as at once as any, each read with
// one frame.
TEST(SerialLineLedger, ADriveThatAnswersRightBehindAByteOfNoiseIsReadAtOnce)
{
    for (const qint64 answerMs : {qint64{0}, qint64{5}, kTimes.replyFrame - 1}) {
        SCOPED_TRACE(answerMs);
        Link link;
        link.model.trouble.bursts = {.glitch = 1.0, .withinMs = 1};
        link.drive().answerMs = Always(answerMs);
        link.readInTurn(50);
        for (const Read &read : link.reads) {
            EXPECT_TRUE(read.ok);
            EXPECT_EQ(read.sent, 1);
        }
        EXPECT_EQ(link.wrong(), 0);
        EXPECT_EQ(link.notices, 0);
    }
}

// A lone byte behind every frame, as a line driver leaves it switching
// over, garbles no frame: a drive that turns late for a while is read as on
// a quiet line, no read taking another register's value.
TEST(SerialLineLedger, ALoneByteBehindEveryFrameIsNoNoiseTheFrameWentInto)
{
    Link link;
    link.model.trouble.bursts = {.glitch = 1.0, .withinMs = 1};
    link.drive().answerMs = Always(5);
    link.readInTurn(40);
    link.drive().answerMs = Always(115);
    link.readInTurn(30);
    link.drive().answerMs = Always(5);
    link.readInTurn(30);
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_EQ(link.notices, 0);
    ASSERT_FALSE(link.lateNotices.empty());
    EXPECT_GE(link.lateNotices.front(), 115);
}

// Behind a byte of noise after every frame, an answer sooner after a read's
// second try than the drive answers is the first try's, come late: the
// second is still owed, and the next read takes its own value, not that
// try's answer.
TEST(SerialLineLedger, AnAnswerSoonerThanTheDriveAnswersBehindNoiseIsAnEarlierTrys)
{
    Link link;
    link.model.trouble.bursts = {.glitch = 1.0, .withinMs = 1};
    link.drive().answerMs = Always(20);
    link.readInTurn(20);
    const int first = static_cast<int>(link.model.fates().size());
    // Its first try answered 12 ms after the second went out.
    link.drive().answerMs = [first](int frame) {
        return std::optional<qint64>(frame == first ? kTimes.responseDelay + kTimes.replyFrame + 12 : 20);
    };
    const Read late = link.read(kRegisters[0]);
    ASSERT_TRUE(late.ok);
    EXPECT_EQ(late.sent, 2);
    link.readInTurn(10);
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_EQ(link.notices, 0);
}

// After copies came, reads hold each answer for about twice as long as
// copies came after theirs, never beyond three response delays, however late
// copies come; half a minute without one, and they no longer do.
TEST(SerialLineLedger, CopiesAreWaitedOutWhileTheyComeAndNoLongerAfterHalfAMinute)
{
    for (const qint64 copyAfter : {qint64{60}, 2 * kTimes.responseDelay}) {
        SCOPED_TRACE(copyAfter);
        Link link;
        link.readInTurn(10);
        link.drive().copyAfterMs = Always(copyAfter);
        // Till the first copies came, and 20 reads after.
        link.readInTurn(static_cast<int>(copyAfter / (5 + kHopMs)) + 20);
        ASSERT_EQ(link.notices, 1);
        // How long after their answers copies came is told by the answers
        // they repeat, and values come again: the hold errs long.
        const Read held = link.reads.back();
        EXPECT_GE(held.tookMs(), std::min(2 * copyAfter, 3 * kTimes.responseDelay));
        EXPECT_LE(held.tookMs(), 5 + kHopMs + 3 * kTimes.responseDelay);
        EXPECT_EQ(link.wrongAfterNotice(), 0);
        link.drive().copyAfterMs = Never();
        link.pass(30001);
        link.readInTurn(10);
        EXPECT_LE(link.reads.back().tookMs(), 5 + kHopMs);
        EXPECT_EQ(link.wrongAfterNotice(), 0);
    }
}

// Copies later than a read is held for them come while the next read waits
// for its own answer: they are no reply of its, and every read takes its own
// value.
TEST(SerialLineLedger, CopiesLaterThanTheHoldAreNoReplyOfTheNextRead)
{
    Link link;
    link.drive().answerMs = Always(5);
    link.readInTurn(10);
    link.drive().copyAfterMs = Always(3 * kTimes.responseDelay + 50);
    link.readInTurn(60);
    ASSERT_EQ(link.notices, 1);
    for (size_t i = 10; i < link.reads.size(); ++i) EXPECT_TRUE(link.reads[i].ok) << "read " << i;
    EXPECT_EQ(link.wrongAfterNotice(), 0);
}

// A window's loop that runs inside a read's wait (a box opened by a timer)
// holds the wait, not the drive: the bytes keep the time they came, so the
// drive is not told late. The resend's answer, come right after it went out,
// is counted to the lost try before the loop, so the resend may still be
// answered as late as that: the next read of another register waits that out
// within its bound, and the reads after it are at the drive's pace.
TEST(SerialLineLedger, ALoopInsideAWaitIsNotTakenForTheDrivesLateness)
{
    Link link;
    link.readInTurn(10);
    // A read whose first try is lost, the loop running in its wait.
    link.drive().answerMs = [](int frame) { return frame == 10 ? std::nullopt : std::optional<qint64>(5); };
    link.line.runLoopInsideWait(3000, 1);
    link.readInTurn(1);
    EXPECT_TRUE(link.reads.back().ok);
    EXPECT_TRUE(link.lateNotices.empty());
    link.readInTurn(4);
    EXPECT_LE(link.reads[11].settleMs(), link.reads[11].settleCapMs);
    EXPECT_EQ(link.answered(12), 3);
    EXPECT_EQ(link.wrong(), 0);
    EXPECT_TRUE(link.lateNotices.empty());
}

// A drive whose answer time varies by a few milliseconds, as real drives'
// does, costs no waits where that is little beside its answer time. Where it
// is not (a drive that answers at once, give or take a few milliseconds), a
// read that took the answer of the one before would look like any other:
// the line is then watched now and then for an answer in flight, at most
// every 200 ms.
TEST(SerialLineLedger, AnAnswerTimeThatVariesALittleCostsNoWaits)
{
    struct Case {
        qint64 base;
        bool checked;
    };
    for (const Case c : {Case{0, true}, Case{1, true}, Case{10, false}, Case{40, false}}) {
        SCOPED_TRACE(c.base);
        Link link;
        link.drive().answerMs = [&c](int frame) { return std::optional<qint64>(c.base + (frame * 7919) % 4); };
        link.readInTurn(500);
        qint64 waited = 0;
        for (const Read &read : link.reads) waited += read.sentAt - read.startedAt;
        const qint64 took = link.reads.back().endedAt - link.reads.front().startedAt;
        if (c.checked) {
            EXPECT_GT(waited, 0);
            // A watch waits out the slowest answer and a little, at most once in 200 ms.
            const qint64 slowest = c.base + 3 + kHopMs;
            const qint64 watch = slowest + 1 + slowest / 8;
            EXPECT_LE(waited * 200, (took + 200) * watch);
        } else {
            EXPECT_EQ(waited, 0);
        }
        EXPECT_EQ(link.wrong(), 0);
    }
}

// A babble on the line holds the drive's answers back behind its bytes, a
// little more each read: they show the line, not the drive. Once the babble
// stopped, a drive that answers in 40 ms, give or take nothing, is read at
// once, not watched for an answer in flight for half a minute.
TEST(SerialLineLedger, AnswersHeldBackByABabbleTeachNothingOfTheDrive)
{
    Link link;
    link.model.trouble.bitsPerSecond = 115200;
    link.times = {151, 1, 755};
    link.drive().answerMs = [](int) { return std::optional<qint64>(40); };
    link.readInTurn(20);
    QByteArray babble;
    babble.append(static_cast<char>(kStation));
    babble.append(static_cast<char>(WriteFunction));
    // Two babbles overlapping: more than the line carries, the answers fall
    // behind until one comes more than twice as late as the drive answers.
    const qint64 stopped = link.clock.now + 2075;
    link.model.babble(link.clock.now, link.clock.now + 1294, babble);
    link.model.babble(link.clock.now + 1200, stopped, babble);
    while (link.clock.now < stopped + 500) link.readInTurn(1);
    const size_t after = link.reads.size();
    link.readInTurn(100);
    for (size_t i = after; i < link.reads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(link.reads[i].ok);
        EXPECT_EQ(link.reads[i].sentAt, link.reads[i].startedAt);
    }
}

// Noise read before a frame went out ended before it, though the program
// was busy when the noise ended and its bytes carry the end of that spell:
// the frame did not go out into it. A drive turned late since answers that
// frame in turn, after the request's next try went out: the answer is the
// first frame's, the try's frame is still owed, and the next read, of
// another register, waits for its answer and takes its own.
TEST(SerialLineLedger, NoiseReadBeforeAFrameWentOutIsNotNoiseItWentInto)
{
    constexpr qint64 kLateMs = 400;
    Link link;
    link.model.trouble.bitsPerSecond = 9600;
    // The frame's echo ends the wait for a reply that may have begun in the
    // noise's last bytes: they are placed as noise before the answer comes.
    link.model.trouble.echo = true;
    link.drive().inTurn = true;
    link.readInTurn(10);
    const int turnsLate = static_cast<int>(link.model.fates().size()) + 1;
    link.drive().answerMs = [turnsLate](int frame) { return std::optional<qint64>(frame < turnsLate ? 5 : kLateMs); };
    // As a reply of the station begins, so that the line keeps the last of
    // it for a reply that may have begun in it.
    QByteArray babble;
    babble.append(static_cast<char>(kStation));
    babble.append(static_cast<char>(ReadFunction));
    babble.append(static_cast<char>(2));
    const qint64 at = link.clock.now;
    link.model.babble(at + 50, at + 150, babble);
    link.line.stall(at + 1, 200);
    const Read quick = link.read(0x0105);
    ASSERT_TRUE(quick.ok);
    ASSERT_EQ(quick.endedAt, at + 201) << "the read ends as the program looks at the port again";
    const Read late = link.read(0x0106);
    const Read next = link.read(0x0107);
    EXPECT_TRUE(late.ok);
    EXPECT_EQ(late.value, OwnValue(0x0106));
    EXPECT_TRUE(next.ok);
    EXPECT_EQ(next.value, OwnValue(0x0107));
    EXPECT_EQ(link.wrong(), 0);
}

// As the program ends, every wait is cut short, though one whose condition
// holds at once (most before a frame goes out) is not. A request then sends
// nothing more: a loop polling the drive until it sees the program end
// would otherwise put a frame on the line for every try of every read,
// none waited for.
TEST(SerialLineLedger, OnceTheProgramIsEndingNoFrameGoesOut)
{
    Link link;
    link.readInTurn(5);
    link.line.ending = true;
    const int before = link.line.sent;
    for (int i = 0; i < 3; ++i) {
        link.readInTurn(1);
        EXPECT_FALSE(link.reads.back().ok);
    }
    EXPECT_EQ(link.line.sent - before, 1) << "only the try whose wait found the program ending";
}

// ---------------------------------------------------------------- single frames

QByteArray Damaged(QByteArray frame)
{
    frame[3] = static_cast<char>(frame[3] ^ 0x55);
    return frame;
}

// What single frames on the line do to the account and the notice: a frame
// goes out, and the test puts on the line what comes back after it.
TEST(SerialLineLedger, EchoesDamagedFramesNoiseAndAClosedPort)
{
    using Back = std::vector<std::pair<qint64, QByteArray>>;  // ms after the frame went out
    struct Case {
        const char *name;
        QByteArray frame;
        bool echoed;
        Back back;
        bool closed;
        int notices;
        bool owing;
        LineEcho echo = LineEcho::AsDeclared;
    };
    const QByteArray read = BuildReadRequestRtu(kStation, 0x0100);
    const QByteArray write = BuildWriteRequestRtu(kStation, 0x0103, 0x1234);
    const QByteArray reply = ReadReply(OwnValue(0x0100));
    const Case cases[] = {
        {"echo and answer of a read", read, true, {{1, read}, {5, reply}}, false, 0, false},
        {"a write sent back, then its answer: the same frame twice", write, true, {{1, write}, {5, write}}, false, 0, false},
        {"echo of a read that was not answered: the answer stays owed", read, true, {{1, read}}, false, 0, true},
        {"a read sent back where no echo is owed: the echo undeclared, and the answer is still owed", read, false,
         {{1, read}}, false, 0, true, LineEcho::SentBackUndeclared},
        {"a read of a register from 0x200 sent back: its first seven bytes are no reply",
         BuildReadRequestRtu(kStation, 0x023C), false, {{1, BuildReadRequestRtu(kStation, 0x023C)}}, false, 0, true,
         LineEcho::SentBackUndeclared},
        {"an answer where an echo is owed and none came ahead of it: the echo declared is not sent back", read, true,
         {{5, reply}}, false, 0, false, LineEcho::DeclaredNotSentBack},
        {"a damaged reply: its frame stays owed", read, false, {{5, Damaged(reply)}}, false, 0, true},
        {"a reply in pieces", read, false, {{2, reply.left(3)}, {4, reply.mid(3)}}, false, 0, false},
        {"a reply in pieces 40 ms apart", read, false, {{2, reply.left(1)}, {42, reply.mid(1, 3)}, {82, reply.mid(4)}},
         false, 0, false},
        {"noise that holds no frame of the station", read, false, {{1, QByteArray::fromHex("00ff7e1e0307")}}, false, 0,
         true},
        {"a closed port: its frames still wait out their time", read, false, {}, true, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.readInTurn(1);
        link.ledger.beginRequest(kTimes);
        link.line.toNobody = true;
        ASSERT_EQ(link.ledger.send(link.line, Span(c.frame), c.echoed), TryReply::Sent::Sent);
        link.line.toNobody = false;
        // A frame that waits for no reply goes out last: the clock stands
        // where it went out.
        for (const auto &[after, bytes] : c.back) link.model.put(link.clock.now + after, bytes);
        if (c.closed) link.ledger.portClosed();
        for (int i = 0; i < 4; ++i) {
            link.pass(50);
            link.ledger.takeWhatCame(link.line);
        }
        // Past the time an echo may take.
        link.pass(SerialLineAccount::EchoWithinMs);
        link.ledger.takeWhatCame(link.line);
        if (link.ledger.takeExtraNotice()) ++link.notices;
        EXPECT_EQ(link.notices, c.notices);
        EXPECT_EQ(link.ledger.echo(), c.echo);
        const auto &owed = link.ledger.account().owed();
        EXPECT_EQ(std::any_of(owed.begin(), owed.end(), [](const OwedFrame &f) { return f.answerOwed; }), c.owing);
    }
}

// `frame` alone in its request, sent to nobody: the test puts on the line
// what comes back.
void SendAlone(Link &link, const QByteArray &frame, bool echoed = false)
{
    link.line.toNobody = true;
    link.ledger.beginRequest(kTimes);
    ASSERT_EQ(link.ledger.send(link.line, Span(frame), echoed), TryReply::Sent::Sent);
}

// A read of `reg`, so.
void SendAlone(Link &link, uint16_t reg, bool echoed = false) { SendAlone(link, BuildReadRequestRtu(kStation, reg), echoed); }

// A drive answering in 5 ms, read eight times; then a read of each of
// `earlier` that it never heard, each alone in its request. Gives when the
// last went out: the test puts on the line what comes back to them.
qint64 EarlierFramesUnheard(Link &link, std::initializer_list<uint16_t> earlier)
{
    link.drive().answerMs = Always(5);
    link.readInTurn(8);
    for (const uint16_t reg : earlier) SendAlone(link, reg);
    link.line.toNobody = false;
    return link.clock.now;
}

// A read that goes out before the busy spell from `stallFrom`, in which what
// comes back comes.
Read ReadBeforeABusySpell(Link &link, uint16_t reg, qint64 stallFrom)
{
    link.line.stall(stallFrom, 30);
    const Read read = link.read(reg);
    EXPECT_LT(read.sentAt, stallFrom);
    EXPECT_EQ(link.line.stalls().size(), 1u);
    return read;
}

bool OwesAnAnswer(const Link &link, uint16_t reg)
{
    const auto &owed = link.ledger.account().owed();
    return std::any_of(owed.begin(), owed.end(), [reg](const OwedFrame &f) { return f.answerOwed && f.ask.reg == reg; });
}

// The echo given up while a frame's echo is still owed, the converter sending
// back nothing: that frame's answer, come with no echo ahead of it, is its
// answer, not that of the frame sent after the change, which asked another
// register and waits for its own.
TEST(SerialLineLedger, AFrameSentAfterTheEchoIsGivenUpTakesNoAnswerOfOneBefore)
{
    Link link;
    link.readInTurn(1);
    SendAlone(link, 0x0101, true);
    SendAlone(link, 0x0102, false);
    link.model.put(link.clock.now + 5, ReadReply(OwnValue(0x0101)));
    link.pass(50);
    link.ledger.takeWhatCame(link.line);
    EXPECT_FALSE(OwesAnAnswer(link, 0x0101));
    EXPECT_TRUE(OwesAnAnswer(link, 0x0102));
}

// An earlier request's answer, come late, and the read's own right behind
// it, both read at once after the program was busy: while no copies come, the
// first is no copy the own answer may be, and the read takes its own value
// with its one frame.
TEST(SerialLineLedger, AnEarlierAnswerReadWithTheOwnIsNoDoubtWhileNoCopiesCome)
{
    Link link;
    const qint64 sent = EarlierFramesUnheard(link, {0x0101});
    link.model.put(sent + 40, ReadReply(OwnValue(0x0101)));
    const Read read = ReadBeforeABusySpell(link, 0x0102, sent + 36);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.wrong());
    EXPECT_EQ(read.sent, 1);
    EXPECT_EQ(link.notices, 0);
}

// A try that met only an earlier request's answer, come later than the drive
// answers, met the drive answering: it says so, and the request layer counts
// no failure of the drive for it, as it does for a try that met nothing.
TEST(SerialLineLedger, ATryThatMetOnlyAnEarlierAnswerMetTheDrive)
{
    Link link;
    const qint64 sent = EarlierFramesUnheard(link, {0x0101});
    link.model.put(sent + 80, ReadReply(OwnValue(0x0101)));
    link.drive().answerMs = Never();
    link.ledger.beginRequest(kTimes);
    const TryReply reply = link.ledger.exchange(link.line, Span(BuildReadRequestRtu(kStation, 0x0102)), false, 1001);
    ASSERT_EQ(reply.sent, TryReply::Sent::Sent);
    EXPECT_EQ(reply.whose, Whose::Other);
    EXPECT_FALSE(OwesAnAnswer(link, 0x0101));
    EXPECT_TRUE(OwesAnAnswer(link, 0x0102));
}

// A read's own answer that comes while its next try waits to go out,
// behind an earlier request's frame the drive may still answer, is its
// reply, taken as it comes: the try sends nothing. Here the drive, working
// in turn, answers an earlier read late, behind which an earlier write and
// the read's first frame may still be answered; the read's own answer comes
// after its first try ended.
TEST(SerialLineLedger, TheOwnAnswerComingWhileATryWaitsToGoOutIsItsReply)
{
    Link link;
    const qint64 sent = EarlierFramesUnheard(link, {0x0101});
    SendAlone(link, BuildWriteRequestRtu(kStation, 0x0105, 0x1234));
    link.line.toNobody = false;
    link.drive().answerMs = Never();
    link.model.put(sent + 110, ReadReply(OwnValue(0x0101)));
    link.model.put(sent + 150, ReadReply(OwnValue(0x0102)));
    link.ledger.beginRequest(kTimes);
    const auto frame = Span(BuildReadRequestRtu(kStation, 0x0102));
    const int before = link.line.sent;
    ASSERT_EQ(link.ledger.exchange(link.line, frame, false, 1001).whose, Whose::Other);
    ASSERT_EQ(link.line.sent, before + 1);
    const auto &owed = link.ledger.account().owed();
    const auto write = std::find_if(owed.begin(), owed.end(), [](const OwedFrame &f) { return f.ask.function == WriteFunction; });
    ASSERT_NE(write, owed.end());
    ASSERT_TRUE(write->answeredBehind);
    const qint64 heldUntil = write->until;
    ASSERT_GT(link.ledger.lateAnswersSinceTakenMs(), 0);
    const TryReply reply = link.ledger.exchange(link.line, frame, false, 1001);
    EXPECT_EQ(reply.whose, Whose::Own);
    // Taken, the answer ends the spell of requests failing behind a late drive.
    EXPECT_EQ(link.ledger.lateAnswersSinceTakenMs(), 0);
    const QByteArray own = ReadReply(OwnValue(0x0102));
    EXPECT_EQ(reply.bytes, std::vector<uint8_t>(own.begin(), own.end()));
    EXPECT_EQ(link.line.sent, before + 1);
    EXPECT_LT(link.clock.now, heldUntil);
}

// The line's settings changed on a live link (another speed): nothing sent
// at the old one is answered at the new, so no frame of it holds the next
// read back or takes its answer, though the drive was working late through
// them. The read goes out at once and takes its own value with one frame.
TEST(SerialLineLedger, AfterASettingsChangeNoFrameOfTheOldLineHoldsAReadBack)
{
    Link link;
    const qint64 sent = EarlierFramesUnheard(link, {0x0101, 0x0103});
    link.model.put(sent + 300, ReadReply(OwnValue(0x0101)));
    link.pass(310);
    link.ledger.takeWhatCame(link.line);
    ASSERT_TRUE(OwesAnAnswer(link, 0x0103));
    link.changeSettings(kTimes, 19200);
    const Read read = link.read(0x0102);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.wrong());
    EXPECT_EQ(read.sent, 1);
    EXPECT_EQ(read.sentAt, read.startedAt);
}

// Nor does what the old line showed of the drive hold on the new one:
// copies came at the old speed, and the first read at the new is held for
// none.
TEST(SerialLineLedger, AfterASettingsChangeNoReadIsHeldForCopiesOfTheOldLine)
{
    Link link;
    link.readInTurn(10);
    link.drive().copyAfterMs = Always(60);
    link.readInTurn(20);
    ASSERT_EQ(link.notices, 1);
    ASSERT_GT(link.reads.back().tookMs(), 60);
    link.drive().copyAfterMs = Never();
    link.changeSettings(kTimes, 19200);
    const Read read = link.read(0x0102);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.sent, 1);
    EXPECT_LT(read.tookMs(), 60);
}

// Nor how late the drive answered there: 3 s late on the old line, a read
// on the new one that it never heard is kept no longer than any frame the
// drive answered nothing behind, and a read after that takes its value with
// one frame.
TEST(SerialLineLedger, AfterASettingsChangeHowLateTheOldLineAnsweredKeepsNoFrame)
{
    Link link;
    const qint64 sent = EarlierFramesUnheard(link, {0x0101});
    link.model.put(sent + 3000, ReadReply(OwnValue(0x0101)));
    link.pass(3010);
    link.ledger.takeWhatCame(link.line);
    ASSERT_GT(link.ledger.silentBound(), SerialLineLedger::SilentDriveMs);
    link.changeSettings(kTimes, 19200);
    link.drive().answerMs = Never();
    EXPECT_FALSE(link.read(0x0102).ok);
    link.pass(SerialLineLedger::SilentDriveMs);
    link.drive().answerMs = Always(5);
    const Read read = link.read(0x0103);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.sent, 1);
}

// A read asks again while the drive's answers go to frames of earlier
// requests it never answered; once its own answer comes, it asks no more,
// though an earlier frame's answer came with it: here the drive, working in
// turn, answers two earlier frames, the second read together with the read's
// own after a busy spell; the read's first frame it never heard.
TEST(SerialLineLedger, TheOwnAnswerEndsTheAskingAgainThoughAnEarlierCameWithIt)
{
    Link link;
    const qint64 sent = EarlierFramesUnheard(link, {0x0101, 0x0103});
    const int first = static_cast<int>(link.model.fates().size());
    link.drive().answerMs = [first](int frame) { return frame == first ? std::nullopt : std::optional<qint64>(5); };
    link.model.put(sent + 38, ReadReply(OwnValue(0x0101)));
    link.model.put(sent + 41, ReadReply(OwnValue(0x0103)));
    const Read read = ReadBeforeABusySpell(link, 0x0102, sent + 39);
    // Out before the first earlier answer came, too.
    EXPECT_LT(read.sentAt, sent + 38);
    EXPECT_TRUE(read.ok);
    EXPECT_FALSE(read.wrong());
    EXPECT_EQ(read.sent, 2);
}

// A frame sent into noise may be answered as late as the drive's answers of
// late have come, not only as its last one: the drive answering in 5 to 90
// ms, the last in 5, the answer 80 ms behind a frame sent into noise is that
// frame's, not that of the same request sent again since. The noise is the
// same handed over whole or a byte at a time.
TEST(SerialLineLedger, AFrameSentIntoNoiseIsAnsweredAsLateAsTheDrivesPace)
{
    for (const bool byByte : {false, true}) {
        SCOPED_TRACE(byByte ? "noise a byte at a time" : "noise whole");
        Link link;
        link.drive().inTurn = false;
        link.drive().answerMs = Always(90);
        link.readInTurn(4);
        link.drive().answerMs = Always(5);
        link.readInTurn(1);
        SendAlone(link, 0x0101);
        const qint64 sent = link.clock.now;
        const quint64 first = link.ledger.account().owed().back().id;
        const QByteArray noise = QByteArray::fromHex("00ff7e0a");
        if (byByte) {
            for (qsizetype i = 0; i < noise.size(); ++i) link.model.put(sent + 1 + i, noise.mid(i, 1));
        } else {
            link.model.put(sent + 1, noise);
        }
        link.pass(50);
        link.ledger.takeWhatCame(link.line);
        ASSERT_NE(link.ledger.account().find(first), nullptr);
        ASSERT_TRUE(link.ledger.account().find(first)->inNoise);
        SendAlone(link, 0x0101);
        link.model.put(sent + 80, ReadReply(OwnValue(0x0101)));
        link.pass(40);
        link.ledger.takeWhatCame(link.line);
        const auto &owed = link.ledger.account().owed();
        ASSERT_EQ(owed.size(), 1u) << "the frame sent into noise took the answer, the one sent since waits";
        EXPECT_GT(owed.front().id, first);
    }
}

// An answer that began to come before a frame went out is never that
// frame's, however its rest comes after: here the frame before it can no
// longer be answered (the answer came later than a station answers at all),
// and the answer is nobody's, while the frame sent meanwhile waits for its own.
TEST(SerialLineLedger, AFrameSentWhileAnAnswerCameInTakesNoneOfIt)
{
    Link link;
    link.readInTurn(1);
    SendAlone(link, 0x0101);
    link.pass(link.ledger.silentBound() + 100);
    const QByteArray reply = ReadReply(OwnValue(0x0101));
    link.model.put(link.clock.now, reply.left(3));
    link.pass(1);
    link.ledger.takeWhatCame(link.line);
    ASSERT_TRUE(link.ledger.account().incoming());
    SendAlone(link, 0x0102);
    link.model.put(link.clock.now + 1, reply.mid(3));
    link.pass(20);
    link.ledger.takeWhatCame(link.line);
    EXPECT_TRUE(OwesAnAnswer(link, 0x0102));
}

// Behind an echoing converter, noise right behind two frames: the earlier
// frame's answer comes later than the drive has shown it answers, so it is
// counted to the later frame, whose echo the noise may have swallowed. The
// echo then comes after all: that answer was another's, and the frame's own
// answer behind it is its answer, not one nobody asked for.
TEST(SerialLineLedger, AnEchoBehindTheAnswerCountedToItsFrameShowsThatAnswerAnothers)
{
    Link link;
    link.readInTurn(1);
    const QByteArray noise = QByteArray::fromHex("00ff7e");
    SendAlone(link, 0x0101, true);
    const qint64 first = link.clock.now;
    link.model.put(first + 1, BuildReadRequestRtu(kStation, 0x0101));
    link.model.put(first + 10, noise);
    link.pass(170);
    SendAlone(link, 0x0102, true);
    const qint64 second = link.clock.now;
    link.model.put(second + 10, noise);
    link.model.put(second + 30, ReadReply(OwnValue(0x0101)));
    link.model.put(second + 35, BuildReadRequestRtu(kStation, 0x0102));
    link.pass(50);
    link.ledger.takeWhatCame(link.line);
    EXPECT_TRUE(OwesAnAnswer(link, 0x0102)) << "its echo came after the answer counted to it";
    link.model.put(second + 60, ReadReply(OwnValue(0x0102)));
    link.pass(50);
    link.ledger.takeWhatCame(link.line);
    EXPECT_FALSE(OwesAnAnswer(link, 0x0102)) << "its own answer came";
    EXPECT_FALSE(link.ledger.takeExtraNotice());
}

// One register polled behind an echoing converter, noise swallowing the echo
// of a frame that was answered all the same: the echo that comes after the
// next frame, the same bytes, went out is no late echo of the first, whose
// answer stays counted, and the next frame's answer closes it.
TEST(SerialLineLedger, AnEchoAfterTheSameFrameWentOutAgainLeavesTheFirstAnswered)
{
    Link link;
    link.readInTurn(1);
    for (int poll = 0; poll < 2; ++poll) {
        SendAlone(link, 0x0101, true);
        const qint64 sent = link.clock.now;
        if (poll == 0)
            link.model.put(sent + 2, QByteArray::fromHex("00ff7e"));
        else
            link.model.put(sent + 1, BuildReadRequestRtu(kStation, 0x0101));
        link.model.put(sent + 25, ReadReply(OwnValue(0x0101)));
        link.pass(60);
        link.ledger.takeWhatCame(link.line);
        EXPECT_FALSE(OwesAnAnswer(link, 0x0101)) << "poll " << poll;
    }
    EXPECT_EQ(link.ledger.echo(), LineEcho::AsDeclared);
    EXPECT_FALSE(link.ledger.takeExtraNotice());
}

// While answers come twice, an answer ahead of a frame's echo is a copy of
// one before, not the converter sending nothing back: the echo declared
// stands, and the frame takes its own answer behind its echo.
TEST(SerialLineLedger, ACopyAheadOfAnEchoLeavesTheEchoDeclared)
{
    Link link;
    link.readInTurn(2);
    const QByteArray copy = ReadReply(OwnValue(link.reads.back().reg));
    link.model.put(link.clock.now + 1, copy);
    link.pass(5);
    link.ledger.takeWhatCame(link.line);
    ASSERT_TRUE(link.ledger.takeExtraNotice());
    SendAlone(link, 0x0102, true);
    const qint64 sent = link.clock.now;
    link.model.put(sent + 1, copy);
    link.pass(3);
    link.ledger.takeWhatCame(link.line);
    EXPECT_EQ(link.ledger.echo(), LineEcho::AsDeclared);
    EXPECT_TRUE(OwesAnAnswer(link, 0x0102)) << "a copy is no answer";
    link.model.put(sent + 5, BuildReadRequestRtu(kStation, 0x0102));
    link.model.put(sent + 20, ReadReply(OwnValue(0x0102)));
    link.pass(40);
    link.ledger.takeWhatCame(link.line);
    EXPECT_FALSE(OwesAnAnswer(link, 0x0102));
    EXPECT_FALSE(link.ledger.takeEchoNotice());
}

// An echoing converter the settings do not declare: every read's request
// comes back before its answer, whatever the register, however soon the
// converter sends it back and the drive answers behind it. Each try reads its
// request sent back, first of all it reads (the request layer fails it by
// its byte count), and takes no answer: neither the first bytes of its
// request, nor its own answer behind the echo, nor the answer of the try
// before it, which comes after that try gave up and may come after this one
// went out.
TEST(SerialLineLedger, ARequestSentBackIsNeverTakenForItsReply)
{
    Link link;
    link.model.trouble.echo = true;
    link.drive().inTurn = false;
    uint16_t reg = 0x0200;
    for (qint64 echoMs = kHopMs; echoMs <= 20; ++echoMs) {
        link.model.trouble.echoAfterMs = echoMs - kHopMs;
        for (qint64 answerMs = 0; echoMs + answerMs + kHopMs < kTimes.responseDelay; ++answerMs) {
            SCOPED_TRACE("register " + std::to_string(reg) + ", sent back after " + std::to_string(echoMs) +
                         " ms, answered " + std::to_string(answerMs) + " ms after that");
            link.drive().answerMs = test::AnswersIn(echoMs + answerMs);
            const QByteArray request = BuildReadRequestRtu(kStation, reg);
            link.ledger.beginRequest(kTimes);
            for (int t = 0; t < kTries; ++t) {
                const TryReply reply = link.ledger.exchange(link.line, Span(request), false, 1001);
                ASSERT_EQ(reply.sent, TryReply::Sent::Sent) << "try " << t + 1;
                ASSERT_EQ(reply.whose, Whose::NoFrame) << "try " << t + 1;
                ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(reply.bytes.data()),
                                     static_cast<qsizetype>(reply.bytes.size()))
                              .left(request.size()),
                          request)
                    << "try " << t + 1;
            }
            reg = reg == 0x02FF ? 0x0200 : static_cast<uint16_t>(reg + 1);
        }
    }
    // The user is told to declare the echo, not that the drive answers twice.
    EXPECT_FALSE(link.ledger.takeExtraNotice());
    EXPECT_EQ(link.ledger.takeEchoNotice(), LineEcho::SentBackUndeclared);
}

// A write's reply is its request: behind an echoing converter the settings
// do not declare, a write takes its request sent back for its reply (the
// same bytes), and the drive's own reply then comes to nobody. That is no
// answer nobody asked for: the user is told of the echo once a read shows
// it, never of extra answers, and no request takes another's value.
TEST(SerialLineLedger, AWriteSentBackUndeclaredIsNoAnswerNobodyAskedFor)
{
    for (qint64 echoMs = kHopMs; echoMs <= 10; ++echoMs) {
        for (qint64 answerMs = 0; answerMs <= 40; answerMs += 5) {
            SCOPED_TRACE("sent back after " + std::to_string(echoMs) + " ms, answered " + std::to_string(answerMs) +
                         " ms after that");
            Link link;
            link.model.trouble.echo = true;
            link.model.trouble.echoAfterMs = echoMs - kHopMs;
            link.declareEcho(false);
            link.drive().answerMs = test::AnswersIn(echoMs + answerMs);
            for (int i = 0; i < 3; ++i) {
                link.write(kRegisters[static_cast<size_t>(i)], static_cast<uint16_t>(0x1200 + i));
                link.readInTurn(1);
            }
            EXPECT_EQ(link.notices, 0);
            EXPECT_EQ(link.wrong(), 0);
            EXPECT_EQ(link.ledger.echo(), LineEcho::SentBackUndeclared);
        }
    }
}

// Declared, the echo is paid for each frame: a write's reply that then
// comes twice is an answer nobody asked for, and the user is told.
TEST(SerialLineLedger, AWriteAnsweredTwiceBehindAnEchoDeclaredIsToldOf)
{
    Link link;
    link.model.trouble.echo = true;
    link.drive().copyAfterMs = Always(60);
    // Till the copies of the first came, and as many after.
    for (int i = 0; i < 40; ++i) {
        const uint16_t reg = kRegisters[static_cast<size_t>(i) % kRegisters.size()];
        EXPECT_TRUE(link.write(reg, test::LineWriteValue(kStation, reg, i + 1)).ok) << "write " << i;
    }
    EXPECT_EQ(link.notices, 1);
    EXPECT_EQ(link.ledger.echo(), LineEcho::AsDeclared);
    EXPECT_EQ(link.wrong(), 0);
}

// The same behind a drive working late through its frames, the echo box
// unticked for two writes and reads after them, and ticked again: each
// write takes its request sent back for its reply, and the drive's own
// reply, the same bytes, comes seconds later. It shows the drive answering
// behind the frames sent since, which may then be answered as late: no read
// takes another's value, and once the box is right the reads take their own.
TEST(SerialLineLedger, AWriteAnsweredLateBehindAnEchoNotDeclaredKeepsTheFramesSentSinceOwed)
{
    // Each write, in turn: the two keep the next read's first frame waiting
    // past 3.2 s.
    constexpr qint64 kWriteMs = 1700;
    Link link;
    link.model.trouble.echo = true;
    link.drive().inTurn = true;
    link.readInTurn(3);
    link.drive().answerMs = [](int frame) { return std::optional<qint64>(frame == 3 || frame == 4 ? kWriteMs : 5); };
    link.declareEcho(false);
    for (int i = 0; i < 2; ++i) {
        const uint16_t reg = kRegisters[static_cast<size_t>(i)];
        ASSERT_TRUE(link.write(reg, test::LineWriteValue(kStation, reg, 1)).ok);
    }
    link.readInTurn(8);
    link.declareEcho(true);
    const size_t from = link.reads.size();
    link.readInTurn(8);
    EXPECT_EQ(link.answered(from), 8);
    EXPECT_EQ(link.wrong(), 0);
}

// Told once a link, however many answers nobody is owed; a port opened again
// is told again.
TEST(SerialLineLedger, AnAnswerNobodyWasOwedIsToldOnceALink)
{
    Link link;
    link.readInTurn(2);
    for (int i = 0; i < 3; ++i) {
        link.model.put(link.clock.now + 1, ReadReply(0x4711));
        link.pass(2);
        link.readInTurn(2);
    }
    EXPECT_EQ(link.notices, 1);
    EXPECT_EQ(link.wrong(), 0);
    link.ledger.portClosed();
    link.model.put(link.clock.now + 1, ReadReply(0x4711));
    link.pass(2);
    link.readInTurn(1);
    EXPECT_EQ(link.notices, 2);
    EXPECT_EQ(link.wrong(), 0);
}

// A copy found long after it came, the link idle meanwhile, was timed when it
// came: the next read does not wait as if copies came that late.
TEST(SerialLineLedger, ACopyFoundAfterIdleCountsFromWhenItCame)
{
    for (const qint64 idle : {1000, 4000, 8000}) {
        SCOPED_TRACE(idle);
        Link link;
        link.readInTurn(5);
        link.model.put(link.clock.now + 150, ReadReply(OwnValue(kRegisters[4])));
        link.pass(idle);
        const qint64 start = link.clock.now;
        link.readInTurn(1);
        EXPECT_TRUE(link.reads.back().ok);
        EXPECT_EQ(link.notices, 1);
        // Held behind its answer for twice the copy's delay at most.
        EXPECT_LE(link.reads.back().endedAt - start, 5 + kHopMs + 2 * 150 + kTimes.replyFrame);
    }
}

// A line that keeps bringing frames nobody is owed leaves every read in
// doubt, and the reads go on: none takes one of those frames.
TEST(SerialLineLedger, ChatterIsNeverTakenForAnAnswer)
{
    Link link;
    link.readInTurn(2);
    for (qint64 at = 1; at < 10000; at += 20) link.model.put(link.clock.now + at, ReadReply(0x4711));
    link.pass(1);
    link.readInTurn(10);
    EXPECT_EQ(link.notices, 1);
    EXPECT_EQ(link.wrong(), 0);
    for (const Read &read : link.reads) EXPECT_LE(read.settleMs(), read.settleCapMs);
}

} // namespace
} // namespace pemtra
