#include "platform/Waits.h"
#include "tests/TestSupport.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pemtra;
using pemtra::test::TickCount;

TEST(Waits, WaitDelayEndsOnItsTick)
{
    TickTimers &timers = TickTimers::instance();
    timers.start();
    TickCount count(timers.Delay);
    QElapsedTimer clock;
    clock.start();
    WaitDelay(4);
    EXPECT_EQ(count.ticks, 4);
    EXPECT_GE(clock.elapsed(), 3 * 25 - 5);  // the first tick may come early; four ticks are at least three intervals
    EXPECT_TRUE(TimerWaits.DelayDone);
}

TEST(Waits, ZeroTicksEndsAtTheFirstTick)
{
    TickTimers &timers = TickTimers::instance();
    TickCount count(timers.Delay);
    WaitDelay(0);
    EXPECT_EQ(count.ticks, 1);
}

TEST(Waits, WaitDelay2CountsTheFastTimer)
{
    TickTimers &timers = TickTimers::instance();
    WaitDelay2(1);  // starts the on-demand 1 ms timer once
    bool started = false;
    int ticks = 0;
    auto connection = QObject::connect(&timers.DelayTimer2, &QTimer::timeout, [&] { if (started) ++ticks; });
    started = true;
    WaitDelay2(5);
    QObject::disconnect(connection);
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(timers.DelayTimer2.isActive());  // idle again once nobody waits on it
    EXPECT_TRUE(TimerWaits.Delay2Done);
}

TEST(Waits, NestedWaitKeepsItsOwnDeadline)
{
    // An outer wait of 2 ticks; during it a handler starts an inner wait of 6.
    // The inner one must still last 6 ticks although the outer one's deadline
    // passes meanwhile, and the outer one returns once the inner one is done.
    TickTimers &timers = TickTimers::instance();
    TickCount count(timers.Delay);
    int innerTicks = -1;
    QTimer::singleShot(0, [&] {
        const int before = count.ticks;
        WaitDelay(6);
        innerTicks = count.ticks - before;
    });
    WaitDelay(2);
    EXPECT_EQ(innerTicks, 6);
}

TEST(Waits, OuterWaitIsNotEndedEarlyByAnInnerWait)
{
    TickTimers &timers = TickTimers::instance();
    TickCount count(timers.Delay);
    QTimer::singleShot(0, [] { WaitDelay(1); });
    WaitDelay(8);
    EXPECT_EQ(count.ticks, 8);
}

TEST(Waits, WaitUntilReturnsOnTheEventNotTheNextTick)
{
    // With every tick timer stopped, only the event itself can end the wait;
    // the guard ends it after a deadline, and then the test fails.
    TickTimers &timers = TickTimers::instance();
    timers.Delay.stop();
    timers.WatchdogTimer.stop();
    bool arrived = false;
    bool guardFired = false;
    QTimer::singleShot(0, [&] {
        arrived = true;
        WakeWaits();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        WakeWaits();
    });
    guard.start(5000);
    WaitUntil([&] { return arrived || guardFired; });
    EXPECT_TRUE(arrived);
    EXPECT_FALSE(guardFired);
    timers.start();
}
