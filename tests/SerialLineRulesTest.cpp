// Rules of the serial line that no wider case pins down on its own, each on
// the clock the test moves with the line the test plays (tests/SerialLineHarness.h):
// a case here fails where the line loses its rule, though every sweep may
// still pass.

#include "tests/SerialLineHarness.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <algorithm>
#include <optional>

namespace pemtra {
namespace {

using namespace test::line;

// A reply with the bits of `mask` flipped in byte `at`: its CRC no longer matches.
QByteArray FlippedAt(QByteArray frame, qsizetype at, uint8_t mask = 0x10)
{
    frame[at] = static_cast<char>(frame[at] ^ mask);
    return frame;
}

// ---------------------------------------------------------------- damaged replies

// A reply damaged on the way whose function byte names what the frame owed
// asked, with nothing behind it, is as long as that byte says: the try ends
// as its last byte comes, and the resend need not wait for the line to
// pause. Damage in the function byte itself may make a reply look shorter
// than it is: that try ends only once the line paused behind it.
TEST(SerialLineRules, ADamagedReplyNamingTheFunctionAskedEndsItsTryAsItsLastByteComes)
{
    constexpr qint64 kAnswerMs = 5;
    const QByteArray reply = ReadReply(OwnValue(0x0100));
    const struct {
        const char *name;
        QByteArray back;
        qint64 endsAfterMs;  // after the damaged reply came
    } cases[] = {
        {"damage in the value", FlippedAt(reply, 3), 0},
        {"damage in the CRC", FlippedAt(reply, reply.size() - 1), 0},
        // Read as an exception reply, shorter than the read reply it is.
        {"damage in the function byte: it may be longer than it looks", FlippedAt(reply, 1, ExceptionFlag),
         kTimes.replyFrame},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Link link;
        link.readInTurn(3);
        link.ledger.beginRequest(kTimes);
        link.line.toNobody = true;
        const qint64 sentAt = link.clock.now;
        link.model.put(sentAt + kAnswerMs, c.back);
        const TryReply reply = link.ledger.exchange(link.line, Span(BuildReadRequestRtu(kStation, 0x0100)), false, 1001);
        link.line.toNobody = false;
        ASSERT_EQ(reply.sent, TryReply::Sent::Sent);
        EXPECT_NE(reply.whose, Whose::Own);
        EXPECT_EQ(link.clock.now - (sentAt + kAnswerMs), c.endsAfterMs) << "when the try ended, after the reply came";
    }
}

// ---------------------------------------------------------------- the drive's pace

// The drive's pace is that of its answers of the last two seconds, kept by
// the second: one answer slower than the rest (within the response delay)
// has the line watch now and then for an answer in flight behind the last,
// but once three seconds passed it is forgotten, and every read of the
// drive quick again goes out at once.
constexpr qint64 kQuickMs = 5;
constexpr qint64 kSlowMs = 80;

TEST(SerialLineRules, ASlowAnswerIsForgottenOnceTheDriveAnsweredOtherwiseForTwoSeconds)
{
    constexpr qint64 kForgottenAfterMs = 3000;
    Link link;
    link.drive().answerMs = test::AnswersIn(kQuickMs);
    link.readInTurn(20);
    const int slowFrame = static_cast<int>(link.model.fates().size());
    link.drive().answerMs = [slowFrame](int frame) { return std::optional<qint64>(frame == slowFrame ? kSlowMs : kQuickMs); };
    const Read slow = link.read(kRegisters[0]);
    ASSERT_TRUE(slow.ok && !slow.wrong());
    ASSERT_EQ(slow.sent, 1);
    const size_t after = link.reads.size();
    while (link.clock.now < slow.endedAt + 2 * kForgottenAfterMs) link.readInTurn(1);
    int held = 0;
    int heldAfter = 0;
    for (size_t i = after; i < link.reads.size(); ++i) {
        const Read &r = link.reads[i];
        EXPECT_TRUE(r.ok && !r.wrong());
        const bool waited = r.settleMs() > 0;
        held += waited ? 1 : 0;
        if (r.startedAt >= slow.endedAt + kForgottenAfterMs) heldAfter += waited ? 1 : 0;
    }
    EXPECT_GT(held, 0) << "no read watched for an answer in flight after the slow one";
    EXPECT_EQ(heldAfter, 0) << "reads held " << kForgottenAfterMs << " ms after the slow answer";
}

// ---------------------------------------------------------------- copies

// Answers copied, every one of them, at any delay: a copy landing right
// ahead of an answer is taken for it, as a plain master takes it; the own
// answer behind it, come ahead of the next read's, is sooner after that
// read's frame than the drive answers. That read waits for its own, and two
// different answers leave it in doubt: one read takes another's value, never
// a second. Each line speed, as its frames take their time on the line.
TEST(SerialLineRules, ACopyAheadOfAnAnswerCostsOneReadItsValueAtMost)
{
    for (const int bitsPerSecond : {4800, 9600, 19200, 57600, 115200}) {
        for (const qint64 answerMs : {0, 5, 20}) {
            for (qint64 copyMs = 40; copyMs <= 200; ++copyMs) {
                SCOPED_TRACE(std::to_string(bitsPerSecond) + " bit/s, drive " + std::to_string(answerMs) + " ms, copies " +
                             std::to_string(copyMs) + " ms later");
                Link link;
                link.model.trouble.bitsPerSecond = bitsPerSecond;
                link.times = LineTimes{kTimes.responseDelay, (8 * 10 * 1000 + bitsPerSecond - 1) / bitsPerSecond,
                                       kTimes.wholeRequest};
                link.drive().answerMs = test::AnswersIn(answerMs);
                link.readInTurn(3);
                link.drive().copyAfterMs = test::AnswersIn(copyMs);
                link.readInTurn(20);
                link.drive().copyAfterMs = test::NeverAnswers();
                // On until the last copies had their time, however quick the reads.
                const qint64 copiesDone = link.clock.now + copyMs + kTimes.responseDelay;
                link.readInTurn(30);
                while (link.clock.now < copiesDone) link.readInTurn(1);
                link.readInTurn(10);
                ASSERT_LE(link.wrong(), 1);
                EXPECT_EQ(link.wrongAfterNotice(), 0);
                // Told of the copies, and the drive read again once they stopped.
                EXPECT_EQ(link.notices, 1);
                const size_t lastTen = link.reads.size() - 10;
                EXPECT_EQ(link.answered(lastTen), 10);
            }
        }
    }
}

} // namespace
} // namespace pemtra
