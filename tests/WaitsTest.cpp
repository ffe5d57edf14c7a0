#include "platform/Waits.h"
#include "tests/TestSupport.h"
#include "tests/UserInput.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace pemtra;
using pemtra::test::TickCount;

TEST(Waits, WaitDelayEndsOnItsTick)
{
    TickTimers &timers = TickTimers::instance();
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
    // The event comes between two ticks: the wait returns before the next.
    TickTimers &timers = TickTimers::instance();
    TickCount count(timers.Delay);
    bool arrived = false;
    int ticksAtTheEvent = -1;
    QTimer::singleShot(0, [&] {
        arrived = true;
        ticksAtTheEvent = count.ticks;
        WakeWaits();
    });
    WaitUntil([&] { return arrived; });
    EXPECT_TRUE(arrived);
    EXPECT_EQ(count.ticks, ticksAtTheEvent);
}

// The 25 ms tick runs while a wait waits or something holds it (an open
// serial port), and stops at the first tick after neither does: an idle
// program does not wake forty times a second for it.
TEST(Waits, TheDelayTickRunsOnlyWhileSomethingCountsOnIt)
{
    TickTimers &timers = TickTimers::instance();
    ASSERT_TRUE(test::WaitFor([&] { return !timers.Delay.isActive(); }));

    bool looked = false;
    bool running = false;
    QTimer::singleShot(0, [&] {
        looked = true;
        running = timers.Delay.isActive();
        WakeWaits();
    });
    WaitUntil([&] { return looked; });
    EXPECT_TRUE(running) << "a wait ran without the tick";
    EXPECT_TRUE(test::WaitFor([&] { return !timers.Delay.isActive(); }));

    timers.holdDelay();
    TickCount count(timers.Delay);
    EXPECT_TRUE(test::WaitFor([&] { return count.ticks >= 2; }));
    EXPECT_TRUE(timers.Delay.isActive());
    timers.releaseDelay();
    EXPECT_TRUE(test::WaitFor([&] { return !timers.Delay.isActive(); }));
}

// ------------------------------------------------------- waits inside a request

namespace {

// A window with a button and an edit, as a user sees them.
struct InputWindow {
    InputWindow()
    {
        window.resize(300, 120);
        button.setGeometry(10, 10, 120, 30);
        edit.setGeometry(10, 60, 200, 30);
        QObject::connect(&button, &QPushButton::clicked, [this] {
            ++clicks;
            clickedInRequest = clickedInRequest || RequestInFlight();
        });
        window.show();
        edit.setFocus();
        window.activateWindow();
    }
    QWidget window;
    QPushButton button{QStringLiteral("Go"), &window};
    QLineEdit edit{&window};
    int clicks = 0;
    bool clickedInRequest = false;
};

// Waits, as a request's waits do, until a timer `ms` from now ends the wait.
void WaitWhileTheLineAnswers(int ms)
{
    bool answered = false;
    QTimer::singleShot(ms, [&] {
        answered = true;
        WakeWaits();
    });
    WaitUntil([&] { return answered; });
}

} // namespace

// What the user does while a request waits is done once it has ended, all of
// it and in order; outside a request a wait takes it at once, as ever.
TEST(WaitsInsideARequest, ClicksAndKeysWaitForTheRequestToEndAndNoneIsLost)
{
    InputWindow w;
    {
        RequestInFlightScope request;
        // Typed into the edit, then the button (which takes the focus) clicked.
        QTimer::singleShot(5, [&] {
            test::QueueUserKey(&w.edit, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            test::QueueUserKey(&w.edit, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
            test::QueueUserClick(&w.button);
        });
        // A second wait of the same request, after the input came.
        WaitWhileTheLineAnswers(40);
        WaitWhileTheLineAnswers(40);
        EXPECT_EQ(w.clicks, 0) << "a click was handled inside the request's wait";
        EXPECT_EQ(w.edit.text(), QString());
        EXPECT_GT(test::QueuedUserInput(), 0);
    }
    EXPECT_TRUE(test::WaitFor([&] { return w.clicks == 1 && w.edit.text() == QStringLiteral("ab"); }))
        << w.clicks << " clicks, \"" << w.edit.text().toStdString() << "\" typed";
    EXPECT_FALSE(w.clickedInRequest);

    // Outside a request the wait itself takes the click.
    QTimer::singleShot(5, [&] { test::QueueUserClick(&w.button); });
    bool guard = false;
    QTimer::singleShot(10000, [&] {
        guard = true;
        WakeWaits();
    });
    QObject::connect(&w.button, &QPushButton::clicked, [] { WakeWaits(); });
    WaitUntil([&] { return w.clicks == 2 || guard; });
    EXPECT_EQ(w.clicks, 2);
}

// A turn asked for inside a request runs once the request has ended, from the
// event loop and once however often it was asked; outside one it runs at once.
TEST(WaitsInsideARequest, ATurnOutsideRequestsWaitsForTheRequestsEnd)
{
    QObject owner;
    int runs = 0;
    bool ranInRequest = false;
    TurnOutsideRequests turn(&owner, [&] {
        ++runs;
        ranInRequest = ranInRequest || RequestInFlight();
    });

    turn.run();
    EXPECT_EQ(runs, 1);

    {
        RequestInFlightScope request;
        QTimer::singleShot(0, [&] { turn.run(); });
        QTimer::singleShot(5, [&] { turn.run(); });
        WaitWhileTheLineAnswers(30);
        EXPECT_EQ(runs, 1);
        EXPECT_TRUE(turn.pending());
    }
    // Not inside the request's caller: from the event loop.
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(test::WaitFor([&] { return runs == 2; }));

    // Posted while no request is in flight, but a request starts before the
    // event loop comes round: the turn waits for that one too.
    turn.post();
    EXPECT_EQ(runs, 2);
    {
        RequestInFlightScope request;
        WaitWhileTheLineAnswers(20);
        EXPECT_EQ(runs, 2);
    }
    EXPECT_TRUE(test::WaitFor([&] { return runs == 3; }));
    EXPECT_FALSE(ranInRequest);
    // Nothing more comes of the turns asked for before.
    EXPECT_FALSE(test::WaitFor([&] { return runs > 3; }, std::chrono::milliseconds(50)));
}
