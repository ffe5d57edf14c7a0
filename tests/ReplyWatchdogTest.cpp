/*
 * Checks that the reply watchdog expires on its tenth tick, first with ticks called by hand, then
 * with the running timer. Both tests share global timers and link state, so each arms the watchdog
 * before it counts.
 */
#include "comm/CommState.h"
#include "comm/ReplyWatchdog.h"
#include "platform/Waits.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace pemtra;
using pemtra::test::TickCount;

TEST(ReplyWatchdog, ExpiresAfterTenTicks)
{
    TickTimers &timers = TickTimers::instance();
    timers.WatchdogTimer.stop();  // ticked by hand
    ArmReplyWatchdog();
    // Stopped again after arming, so that only the calls below add ticks.
    timers.WatchdogTimer.stop();
    for (int i = 0; i < 9; ++i) WatchdogTimerTimer();
    EXPECT_FALSE(LinkState.ReplyExpired);
    EXPECT_EQ(LinkState.WatchdogTicks, 9);
    WatchdogTimerTimer();
    EXPECT_TRUE(LinkState.ReplyExpired);
    EXPECT_EQ(LinkState.WatchdogTicks, 0);
    WatchdogTimerTimer();  // expired: the tick does nothing
    EXPECT_EQ(LinkState.WatchdogTicks, 0);
}

TEST(ReplyWatchdog, ReplyWaitEndsAtExpiry)
{
    TickTimers &timers = TickTimers::instance();
    timers.setWatchdogInterval(5);
    TickCount count(timers.WatchdogTimer);
    ArmReplyWatchdog();
    WaitUntil([] { return LinkState.ReplyExpired; });
    EXPECT_EQ(count.ticks, 10);
    // Expired, it counts nothing and wakes nobody until the next request.
    EXPECT_FALSE(timers.WatchdogTimer.isActive());
    // The timers are one shared instance, so the short interval must not outlast this test.
    timers.setWatchdogInterval(25);
}
