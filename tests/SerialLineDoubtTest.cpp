// Doubt on the serial line on its own: what an answer quicker than the drive
// answers teaches of the drive's pace once the line has had its say.

#include "comm/ModbusFrames.h"
#include "comm/SerialLineDoubt.h"

#include <gtest/gtest.h>

#include <vector>

namespace pemtra {
namespace {

constexpr LineTimes kTimes{100, 9, 500};
const std::vector<uint8_t> kCopy{0x1f, ReadFunction, 2, 0x12, 0x34, 0, 0};

// A quick answer held in doubt teaches the drive's pace once the hold passed
// with nothing behind it; where a frame nobody was owed came behind it, the
// quick one was an answer too many, and the pace stays the drive's.
TEST(SerialLineDoubt, AQuickAnswerTeachesThePaceOnlyWhereNothingCameBehindIt)
{
    for (const bool nobodyCame : {false, true}) {
        SCOPED_TRACE(nobodyCame ? "a frame nobody was owed came behind it" : "nothing came behind it");
        SerialLineDoubt doubt(kTimes);
        for (qint64 at = 0; at <= 900; at += 100) doubt.ownAnswer(at, 20, at, 29, true);
        doubt.ownAnswer(1000, 2, 1000, 29, true);
        if (nobodyCame) doubt.nobody(1005, kCopy);
        doubt.holdPassed(1100);
        ASSERT_TRUE(doubt.pace(1100).has_value());
        EXPECT_EQ(doubt.pace(1100)->first, nobodyCame ? 20 : 2);
    }
}

} // namespace
} // namespace pemtra
