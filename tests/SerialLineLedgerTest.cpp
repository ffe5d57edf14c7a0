// The serial line's account of owed answers on a clock the test moves: what
// each sequence of frames sent and bytes come leaves owed, whether the user is
// told of an answer nobody was owed, and how long the next request would wait
// for a quiet line.

#include "comm/ModbusFrames.h"
#include "comm/SerialLineLedger.h"
#include "tests/DriveEmulator.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <span>
#include <vector>

namespace pemtra {
namespace {

constexpr uint8_t kStation = 31;

class TestClock final : public LineClock {
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 1000;
};

// A response delay of 100 ms, a frame's time at 9600 bit/s, five tries.
constexpr LineTimes kTimes{100, 9, 500};
// What a drive heard on time leaves a request to wait after its last frame.
constexpr qint64 kOnTimeSpan = kTimes.responseDelay + kTimes.replyFrame;

using test::WithRtuCrc;

const QByteArray kReadReply = WithRtuCrc(QByteArray::fromHex("1f0302100d"));
const QByteArray kWriteReply = WithRtuCrc(QByteArray::fromHex("1f0601031234"));
const QByteArray kReadEcho = BuildReadRequestRtu(kStation, 0x010D);
QByteArray Damaged(QByteArray frame)
{
    frame[3] = static_cast<char>(frame[3] ^ 0x55);
    return frame;
}

// One thing that happens on the line, in the order the request layer tells it.
struct Event {
    enum class Kind {
        Send,        // a request goes out
        SendEchoed,  // behind a converter that sends it back
        Pass,        // time passes
        Collect,     // a try read these bytes in its wait for a read reply
        CollectWrite,
        Came,        // bytes that ended a wait on the port
        Found,       // bytes found at a look of the port
        Settle,      // a request waits for a quiet line, and nothing comes
        Forget,      // the port closed
    };
    Kind kind;
    qint64 ms = 0;
    QByteArray bytes;
};

Event Send() { return {Event::Kind::Send, 0, {}}; }
Event SendEchoed() { return {Event::Kind::SendEchoed, 0, {}}; }
Event Pass(qint64 ms) { return {Event::Kind::Pass, ms, {}}; }
Event Collect(const QByteArray &bytes = kReadReply) { return {Event::Kind::Collect, 0, bytes}; }
Event CollectWrite(const QByteArray &bytes) { return {Event::Kind::CollectWrite, 0, bytes}; }
Event Came(const QByteArray &bytes = kReadReply) { return {Event::Kind::Came, 0, bytes}; }
Event Found(const QByteArray &bytes = kReadReply) { return {Event::Kind::Found, 0, bytes}; }
Event Settle() { return {Event::Kind::Settle, 0, {}}; }
Event Forget() { return {Event::Kind::Forget, 0, {}}; }

std::vector<Event> operator+(std::vector<Event> a, const std::vector<Event> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Event> operator+(std::vector<Event> a, const Event &b)
{
    a.push_back(b);
    return a;
}

// A read answered `ms` after it went out.
std::vector<Event> Answered(qint64 ms) { return {Send(), Pass(ms), Collect()}; }
// Reads answered on time, one after the other.
std::vector<Event> OnTime(int reads)
{
    std::vector<Event> events;
    for (int i = 0; i < reads; ++i) events = events + Answered(5);
    return events;
}
// A read whose five tries the drive leaves unanswered.
std::vector<Event> Unanswered()
{
    std::vector<Event> events;
    for (int i = 0; i < 5; ++i) events = events + Send() + Pass(kTimes.responseDelay);
    return events;
}
// A read whose first two tries time out and whose third reads the first
// try's answer, `ms` (200 to 300) after the first went out; the two resends
// stay owed.
std::vector<Event> AnsweredLate(qint64 ms)
{
    return {Send(), Pass(100), Send(), Pass(100), Send(), Pass(ms - 200), Collect()};
}

struct LedgerCase {
    const char *name;
    std::vector<Event> events;
    int notices;       // the user told of answers nobody was owed
    bool owing;        // answers are still owed
    qint64 quietWait;  // how long a request going out now waits when nothing comes
};

class Ledger {
public:
    void run(const std::vector<Event> &events)
    {
        for (const Event &event : events) apply(event);
    }

    // What a request starting now would wait, nothing coming: the request
    // layer waits while the line is unsettled, for the time left.
    qint64 quietWait()
    {
        if (!ledger.unsettled()) return 0;
        ledger.startWatching();
        return std::max<qint64>(ledger.millisecondsLeft(kTimes), 0);
    }

    TestClock clock;
    SerialLineLedger ledger{clock};
    int notices = 0;

private:
    static std::span<const uint8_t> Span(const QByteArray &bytes)
    {
        return {reinterpret_cast<const uint8_t *>(bytes.constData()), static_cast<size_t>(bytes.size())};
    }

    void apply(const Event &event)
    {
        switch (event.kind) {
        case Event::Kind::Send: ledger.sent(kStation, true, false); break;
        case Event::Kind::SendEchoed: ledger.sent(kStation, true, true); break;
        case Event::Kind::Pass: clock.now += event.ms; break;
        case Event::Kind::Collect: ledger.collected(Span(event.bytes), ReadFunction); break;
        case Event::Kind::CollectWrite: ledger.collected(Span(event.bytes), WriteFunction); break;
        case Event::Kind::Came: ledger.received(Span(event.bytes), true); break;
        case Event::Kind::Found: ledger.received(Span(event.bytes), false); break;
        case Event::Kind::Settle:
            clock.now += quietWait();
            if (ledger.unsettled()) ledger.writeOff();
            break;
        case Event::Kind::Forget: ledger.forget(); break;
        }
        if (ledger.takeExtraNotice()) ++notices;
    }
};

void Check(const LedgerCase &c)
{
    SCOPED_TRACE(c.name);
    Ledger line;
    line.run(c.events);
    EXPECT_EQ(line.notices, c.notices);
    EXPECT_EQ(line.ledger.owing(), c.owing);
    EXPECT_EQ(line.quietWait(), c.quietWait);
}

TEST(SerialLineLedger, QuietSpanFollowsWhatTheDriveHasShown)
{
    const LedgerCase cases[] = {
        {"never heard: a whole request's tries after the last frame", {Send(), Pass(100)}, 0, true, 400},
        {"answered: nothing owed, nothing to wait for", Answered(5), 0, false, 0},
        {"heard on time, a try lost: the response delay and a frame after it", Answered(5) + Send() + Pass(100), 0,
         true, kOnTimeSpan - 100},
        {"heard 250 ms late: twice the lateness beyond the response delay on top", AnsweredLate(250), 0, true,
         kOnTimeSpan + 2 * 150},
        {"heard 300 ms late: never longer than a whole request's tries", AnsweredLate(300), 0, true, 500},
        {"answers owed came after a whole request's tries: as long as they took and a response delay more",
         Unanswered() + Pass(200) + Came(), 0, true, 700 + kOnTimeSpan},
        {"heard late, a late answer comes: the line has its span again from there",
         AnsweredLate(250) + Pass(100) + Came() + Pass(50), 0, true, kOnTimeSpan + 2 * 150 - 50},
        {"the late answers came and the line was quiet: nothing owed", AnsweredLate(250) + Settle(), 0, false, 0},
    };
    for (const LedgerCase &c : cases) Check(c);
}

TEST(SerialLineLedger, WhatTheDriveShowedAgesWithItsLaterAnswers)
{
    const LedgerCase cases[] = {
        {"a late answer, then seven on time: it still counts",
         AnsweredLate(300) + Settle() + OnTime(7) + Send() + Pass(100), 0, true, 500 - 100},
        {"a late answer, then eight on time: forgotten",
         AnsweredLate(300) + Settle() + OnTime(8) + Send() + Pass(100), 0, true, kOnTimeSpan - 100},
        {"forgotten for every unanswered request after",
         AnsweredLate(300) + Settle() + OnTime(8) + Unanswered() + Settle() + Unanswered(), 0, true,
         kOnTimeSpan - 100},
    };
    for (const LedgerCase &c : cases) Check(c);
}

TEST(SerialLineLedger, AnAnswerNobodyWasOwedIsToldAndWaitedOut)
{
    const LedgerCase cases[] = {
        {"a copy right behind the answer", Answered(5) + Came(), 1, false, kOnTimeSpan},
        {"a copy 150 ms later, seen as it came: that lateness counts", Answered(5) + Pass(150) + Came(), 1, false,
         kOnTimeSpan + 2 * (155 - 100)},
        {"a copy found after 1 s without requests: timed from the last look", Answered(5) + Pass(1000) + Found(), 1,
         false, kOnTimeSpan},
        {"a copy found after 8 s without requests", Answered(5) + Pass(8000) + Found(), 1, false, kOnTimeSpan},
        {"a copy found after 8 s, then an unanswered request: its span as before",
         Answered(5) + Pass(8000) + Found() + Settle() + Unanswered(), 1, true, kOnTimeSpan - 100},
        {"told once a link", Answered(5) + Came() + Settle() + Answered(5) + Came(), 1, false, kOnTimeSpan},
        {"after a closed port told again, of a drive never heard", Answered(5) + Came() + Settle() + Forget() + Came(),
         2, false, 500},
    };
    for (const LedgerCase &c : cases) Check(c);
}

// A drive that answers a read twice while the reads go on back to back: the
// copy lands in a later read's wait before that read's own answer, which
// then lands in the next read's wait, and so on; every frame comes while one
// is owed. What gives it away is an answer sooner than the drive has
// answered so far: the request after it first waits for that read's own.
TEST(SerialLineLedger, AnAnswerSoonerThanTheDriveAnswersWaitsForItsOwn)
{
    const std::vector<Event> drive = Answered(10) + Answered(12) + Answered(11);
    const LedgerCase cases[] = {
        {"an answer 3 ms after its frame from a drive that takes 10 to 12: its own may still come",
         drive + Answered(3), 0, false, 12 + kTimes.replyFrame - 3},
        {"and it comes: one too many", drive + Answered(3) + Pass(7) + Came(), 1, false, kOnTimeSpan},
        {"nothing comes: the drive answered that quickly, and is not doubted for it again",
         drive + Answered(3) + Settle() + Answered(3), 0, false, 0},
        {"as quick as before: nothing to wait for", drive + Answered(10), 0, false, 0},
        {"a drive never heard is not doubted", Answered(3), 0, false, 0},
        {"nor one whose only answers came behind resends", AnsweredLate(250) + Settle() + Answered(3), 0, false, 0},
        {"a drive that answered alone later than the response delay: its own would come within it",
         AnsweredLate(250) + Pass(100) + Came() + Pass(150) + Came() + Answered(3), 0, false,
         kTimes.responseDelay + kTimes.replyFrame - 3},
    };
    for (const LedgerCase &c : cases) Check(c);
}

TEST(SerialLineLedger, EchoesDamagedFramesAndAClosedPort)
{
    const QByteArray echoedWrite = BuildWriteRequestRtu(kStation, 0x0103, 0x1234);
    const LedgerCase cases[] = {
        {"echo and answer of a read", {SendEchoed(), Pass(5), Came(kReadEcho), Collect()}, 0, false, 0},
        {"a write sent back, then its answer: the same frame twice",
         {SendEchoed(), Pass(5), Came(echoedWrite), CollectWrite(kWriteReply)}, 0, false, 0},
        {"echo of a read that was not answered: the answer stays owed",
         OnTime(1) + SendEchoed() + Pass(5) + Came(kReadEcho) + Pass(95), 0, true, kOnTimeSpan - 95},
        {"a read sent back where no echo is owed: one too many, and the answer is still owed",
         OnTime(1) + Send() + Pass(5) + Collect(kReadEcho.left(7)) + Found(kReadEcho.mid(7)), 1, true, kOnTimeSpan},
        {"and the answer comes in the wait for a quiet line",
         OnTime(1) + Send() + Pass(5) + Collect(kReadEcho.left(7)) + Found(kReadEcho.mid(7)) + Pass(5) + Came(), 1,
         false, kOnTimeSpan},
        {"a damaged reply: its frame stays owed", OnTime(1) + Send() + Pass(5) + Collect(Damaged(kReadReply)), 0,
         true, kOnTimeSpan},
        {"a damaged reply, the resend answered: counted in order, the resend's answer stays owed",
         OnTime(1) + Send() + Pass(5) + Collect(Damaged(kReadReply)) + Pass(95) + Send() + Pass(5) + Collect(), 0,
         true, kOnTimeSpan + 2 * 5},
        {"a reply cut short, the resend answered: the same",
         OnTime(1) + Send() + Pass(100) + Collect(kReadReply.left(5)) + Send() + Pass(5) + Collect(), 0, true,
         kOnTimeSpan + 2 * 5},
        {"a reply in pieces", OnTime(1) + Send() + Pass(5) + Came(kReadReply.left(3)) + Came(kReadReply.mid(3)), 0,
         false, 0},
        {"noise that holds no frame of the station", OnTime(1) + Came(QByteArray::fromHex("00ff7e1e0307")), 0, false,
         0},
        {"a closed port owes nothing", OnTime(1) + Send() + Forget(), 0, false, 0},
        {"after a closed port the drive is one never heard", OnTime(1) + Forget() + Send() + Pass(100), 0, true, 400},
    };
    for (const LedgerCase &c : cases) Check(c);
}

// A line that keeps bringing frames nobody is owed is given up on after five
// spans of watching, at most five whole requests' tries, so the requests go on.
TEST(SerialLineLedger, ChatterIsGivenUpOn)
{
    Ledger line;
    line.run(Answered(5) + Came());
    line.ledger.startWatching();
    qint64 watched = 0;
    while (line.ledger.millisecondsLeft(kTimes) > 0 && watched < 20 * kTimes.wholeRequest) {
        line.run({Pass(20), Came()});
        watched += 20;
    }
    EXPECT_EQ(line.notices, 1);
    EXPECT_LE(watched, 5 * kTimes.wholeRequest + 20);
}

} // namespace
} // namespace pemtra
