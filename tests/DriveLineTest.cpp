// The keypad and a polling loop taking turns on the one drive line, against
// the drive emulator over both media. The drive answers late, so every
// request stays in flight while the event loop runs: the keypad's timer
// ticks, clicks and starts arrive in the middle of exchanges, as they do when
// the program runs.

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTables.h"
#include "operation/OperationState.h"
#include "operation/StatusBlock.h"
#include "platform/AppState.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/KeypadLineStandIn.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"

#include <QObject>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pemtra::test {
namespace {

using namespace std::chrono_literals;

constexpr int kComPort = 8;
// Five periods of the 2 ms keypad timer, so ticks land between a request and its answer, and an
// action put off by a zero timer still finds that request in flight.
constexpr int kLateByMs = 10;
// Requests that one status block read makes. SetUp gives values to the same number of registers,
// 17 in its list and the status register; a change to the block needs both places changed.
constexpr size_t kStatusBlockReads = 18;
constexpr size_t kCycleReads = 2;

using Log = std::vector<std::string>;

// The keypad window as far as the line sees it: a 2 ms cycle timer after a
// first tick of 100 ms, a cycle that reads the status word and one monitor
// value, and the showing and closing of the window.
class LineKeypad : public KeypadLineStandIn {
public:
    explicit LineKeypad(Log &log) : log_(log) {}

    // The reads run the event loop while they wait, so the log entries bracket everything that
    // happens in between. A failed first read does not skip the second, so one cycle can add 2 to
    // failedReads.
    void RunKeypadCycle() override
    {
        BeginCycle();
        ++cycles;
        log_.push_back("cycle>");
        uint16_t word = 0;
        if (!ReadDriveStatus(word)) ++failedReads;
        uint16_t frequency = 0;
        if (!ReadDriveRegisterQuiet(static_cast<uint8_t>(CommSettings.NodeAddress), 65, frequency)) ++failedReads;
        log_.push_back("cycle<");
    }

    void ShowKeypadOver(QObject *window) override
    {
        log_.push_back("show");
        owner = window;
        Show();
    }

    // The showing, as far as it concerns the line.
    void Show()
    {
        shown = true;
        // A keypad that is already active must neither wait for a turn again nor have its timer
        // set back to 100 ms.
        if (PollingState.KeypadActive) return;
        PollingState.KeypadActive = LinkState.Online;
        WaitForKeypadTurn();
        if (AppState.DemoMode) {
            PollingState.KeypadActive = false;
            return;
        }
        PollingState.KeypadActive = true;
        timer.start(100);
    }

    int cycles = 0;
    int failedReads = 0;
    int ticksInRequest = 0;
    bool shown = false;
    QObject *owner = nullptr;

private:
    void OnTick() override
    {
        if (RequestInProgress()) ++ticksInRequest;
    }
    void OnClose() override
    {
        log_.push_back("close");
        shown = false;
    }

    // Shared with the poller, so that both sides write one sequence and the tests can compare the
    // order between them.
    Log &log_;
};

// The status window's loop: each pass is the window's block read. It ends
// itself after `passesPerLoop` passes, or when the deadline of the test runs
// out, leaving the keypad as it is.
class StatusPoller : public PollingLoopClient {
public:
    // The deadline turns a loop that would never end into a failed check: it sets deadlineHit and
    // asks the loop to stop. The timer is a member, so the connection with its captured pointer
    // goes when the poller does.
    explicit StatusPoller(Log &log) : log_(log)
    {
        deadline_.setSingleShot(true);
        deadline_.setInterval(10s);
        QObject::connect(&deadline_, &QTimer::timeout, [this] {
            deadlineHit = true;
            StopLeavingTheKeypad();
        });
    }

    bool &LoopFlag() override { return PollingState.StatusPolling; }
    bool &KeypadRequested() override { return StatusWindowState.KeypadRequested; }
    bool StopRequested() const override
    {
        ++turnChecks;
        return StatusWindowState.StopRequested;
    }

    bool BeginLoop() override
    {
        // Cleared when the loop begins and not when it is asked for. A start queued behind a loop
        // that is still stopping must leave that loop's stop request standing.
        StatusWindowState.StopRequested = false;
        passesInLoop = 0;
        ++loopsBegun;
        log_.push_back("begin");
        deadline_.start();
        return true;
    }

    // inPass is true only around the block read, and passesInLoop is raised before it, so
    // InPass(2) holds from the first request of the second pass to its last. A failed read is
    // counted but the pass still returns true, so failure alone does not make it report an end.
    bool RunPass() override
    {
        log_.push_back("pass>");
        inPass = true;
        ++passesInLoop;
        if (!ReadStatusBlock()) ++failedPasses;
        inPass = false;
        log_.push_back("pass<");
        // Checked after the read, so a test may change passesPerLoop while a request is in flight.
        // With 3, the third pass ends the loop; 0 sets no limit.
        if (passesPerLoop > 0 && passesInLoop >= passesPerLoop) StopLeavingTheKeypad();
        return true;
    }

    void EndLoop() override
    {
        deadline_.stop();
        ++loopsEnded;
        log_.push_back("end");
    }

    QObject *KeypadOwner() override { return &window; }

    // The window's Stop button.
    void Stop()
    {
        StopLeavingTheKeypad();
        ReleaseKeypadForStop();
    }

    // Ends the loop as the trend recorder's closing does: the keypad stays.
    void StopLeavingTheKeypad()
    {
        StatusWindowState.StopRequested = true;
        PollingState.StatusPolling = false;
    }

    QObject window;
    int passesPerLoop = 3;
    int passesInLoop = 0;
    int failedPasses = 0;
    int loopsBegun = 0;
    int loopsEnded = 0;
    bool inPass = false;
    bool deadlineHit = false;
    mutable int turnChecks = 0;

private:
    Log &log_;
    QTimer deadline_;
};

class DriveLineTest : public ::testing::TestWithParam<LinkMedium> {
protected:
    // The order matters. The registers have values before the link connects, and the late answers
    // begin only afterwards, so connecting is not delayed. The request list is emptied next, so
    // the counts hold only the test's own requests, and OnRequest is connected last for the same
    // reason.
    void SetUp() override
    {
        MapComPortsAway();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        for (uint16_t reg : {65, 1538, 1537, 38, 37, 49, 1824, 1825, 43, 45, 1830, 1831, 128, 144, 145, 146, 147})
            emulator_->setRegister(reg, 0);
        emulator_->setRegister(DriveEmulator::StatusRegister, 0);  // stopped: no keep-alive writes
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 300, 30);
        if (HasFatalFailure()) return;
        emulator_->setFaults(EmulatorFaults{.lateByMs = kLateByMs});
        emulator_->clearRequests();
        QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                         [this](const EmulatorRequest &) { OnRequest(); });
    }

    void TearDown() override
    {
        // Stopped first, so no tick can start a cycle on a link that is being closed.
        keypad_.timer.stop();
        DisconnectDriveLink();
    }

    // Runs `action` once from the event loop, while the first request sent
    // after `when` holds is still waiting for its late answer.
    void DuringRead(std::function<bool()> when, std::function<void()> action)
    {
        pending_.push_back({std::move(when), std::move(action)});
    }
    // Evaluated when a request is sent. The inPass test is needed because passesInLoop keeps its
    // value after the pass, while the keypad has its turn; InCycle checks for a running cycle for
    // the same reason.
    std::function<bool()> InPass(int pass)
    {
        return [this, pass] { return poller_.inPass && poller_.passesInLoop == pass; };
    }
    std::function<bool()> InCycle(int cycle)
    {
        return [this, cycle] { return KeypadCycleRunning() && keypad_.cycles == cycle; };
    }

    // The keypad opened with no loop running, as from the main window.
    void OpenKeypadAlone()
    {
        keypad_.Show();
        ASSERT_TRUE(PollingState.KeypadActive);
    }

    // The log without the order-free entries `drop`.
    Log Without(std::initializer_list<std::string> drop) const
    {
        Log out;
        for (const std::string &entry : log_)
            if (std::find(drop.begin(), drop.end(), entry) == drop.end()) out.push_back(entry);
        return out;
    }

    // No cycle inside a pass, no pass inside a cycle, no loop begun inside either.
    ::testing::AssertionResult NothingNested() const
    {
        // For runs whose number of cycles depends on timing, where the whole log cannot be
        // compared. A begin counts as an opening entry but sets no state, since passes and cycles
        // are meant to follow it.
        bool inPass = false;
        bool inCycle = false;
        for (size_t i = 0; i < log_.size(); ++i) {
            const std::string &e = log_[i];
            const bool opens = e == "pass>" || e == "cycle>" || e == "begin";
            if (opens && (inPass || inCycle))
                return ::testing::AssertionFailure() << e << " at " << i << " inside an exchange";
            if (e == "pass>") inPass = true;
            if (e == "pass<") inPass = false;
            if (e == "cycle>") inCycle = true;
            if (e == "cycle<") inCycle = false;
        }
        return ::testing::AssertionSuccess();
    }

    size_t Requests() const { return emulator_->requests().size(); }

    int actionsOutsideRequests_ = 0;
    // Declared before the keypad and the poller, which keep references to it: members are built in
    // this order and destroyed in reverse.
    Log log_;
    SettingsSandbox settings_;
    std::unique_ptr<DriveEmulator> emulator_;
    LineKeypad keypad_{log_};
    StatusPoller poller_{log_};

private:
    struct Pending {
        std::function<bool()> when;
        std::function<void()> action;
    };

    // Takes the first pending entry whose condition holds, at most one for each request. The zero
    // timer puts the action off to the event loop, so it runs while the program waits for the
    // answer and not inside the emulator's signal.
    void OnRequest()
    {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (!it->when()) continue;
            // Moved out before erase destroys the entry. The erase also invalidates the iterator,
            // so the loop must not go on after it.
            std::function<void()> action = std::move(it->action);
            pending_.erase(it);
            QTimer::singleShot(0, [this, action] {
                if (!RequestInProgress()) ++actionsOutsideRequests_;
                action();
            });
            return;
        }
    }

    std::vector<Pending> pending_;
};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, DriveLineTest, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp), MediumName);

// Three passes, the default of passesPerLoop, with a keypad cycle in each gap. The loop goes
// first, and no cycle follows the third pass because that pass ends the loop.
const Log kAlternating{"begin", "pass>", "pass<", "cycle>", "cycle<", "pass>", "pass<",
                       "cycle>", "cycle<", "pass>", "pass<", "end"};

// ------------------------------------------------------------ loop and keypad

TEST_P(DriveLineTest, PassesAndCyclesAlternateWhateverHappensInMidPass)
{
    struct Case {
        const char *name;
        std::function<void()> duringSecondPass;
    };
    // Both cases must give the same log: a token handed over and a tick in mid-pass wait until the
    // pass is complete.
    const Case cases[] = {
        {"nothing (the keypad's ticks only)", [] {}},
        // The keypad's Exit answered Yes: it takes the token itself.
        {"token 2 and a tick", [] {
             PollingState.Token = 2;
             KeypadTimerTick();
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log_.clear();
        emulator_->clearRequests();
        keypad_.cycles = 0;
        OpenKeypadAlone();
        DuringRead(InPass(2), c.duringSecondPass);

        EXPECT_EQ(StartPollingLoop(poller_), PollingStart::Ran);

        EXPECT_EQ(log_, kAlternating);
        EXPECT_GT(keypad_.ticksInRequest, 0);
        EXPECT_EQ(poller_.failedPasses, 0);
        EXPECT_EQ(keypad_.failedReads, 0);
        // 3 * 18 + 2 * 2 = 58: each exchange is complete and nothing else was sent.
        EXPECT_EQ(Requests(), 3 * kStatusBlockReads + 2 * kCycleReads);
        EXPECT_EQ(actionsOutsideRequests_, 0);
        EXPECT_FALSE(poller_.deadlineHit);
        keypad_.CloseKeypad();
    }
}

TEST_P(DriveLineTest, StartDuringAKeypadCycleIsQueuedAndRunsAfterTheCycle)
{
    OpenKeypadAlone();
    PollingStart start = PollingStart::Refused;
    int cyclesBeforeStart = 0;
    DuringRead(InCycle(1), [&] {
        start = StartPollingLoop(poller_);
        cyclesBeforeStart = keypad_.cycles;
    });

    ASSERT_TRUE(WaitFor([&] { return poller_.loopsEnded == 1; }));
    keypad_.timer.stop();

    EXPECT_EQ(start, PollingStart::Queued);
    EXPECT_EQ(cyclesBeforeStart, 1);
    EXPECT_TRUE(NothingNested());
    // Complete cycles up to the start, then the loop takes the token first.
    const Log order = Without({"show"});
    const auto begin = std::find(order.begin(), order.end(), "begin");
    ASSERT_NE(begin, order.end());
    EXPECT_EQ(Log(begin, order.end()), kAlternating);
    EXPECT_EQ(poller_.failedPasses, 0);
    EXPECT_EQ(keypad_.failedReads, 0);
}

TEST_P(DriveLineTest, StopThenStartDuringAReadClosesTheKeypadAndStartsAgainAfterTheFirstLoopLeft)
{
    OpenKeypadAlone();
    poller_.passesPerLoop = 0;  // until Stop
    PollingStart second = PollingStart::Refused;
    // The entry is used up when it fires, so the second loop's own second pass does not press Stop
    // again.
    DuringRead(InPass(2), [&] {
        poller_.Stop();
        EXPECT_FALSE(keypad_.shown);
        EXPECT_FALSE(keypad_.timer.isActive());
        EXPECT_FALSE(PollingState.KeypadActive);
        poller_.passesPerLoop = 2;
        second = StartPollingLoop(poller_);
    });

    EXPECT_EQ(StartPollingLoop(poller_), PollingStart::Ran);
    EXPECT_EQ(second, PollingStart::Queued);
    // The queued start has not begun when the first call returns; WaitFor then runs the event loop
    // that lets it begin.
    EXPECT_EQ(poller_.loopsBegun, 1);
    ASSERT_TRUE(WaitFor([&] { return poller_.loopsEnded == 2; }));

    // The first loop's second pass ends at the read after Stop; the second
    // loop runs alone.
    const Log expected{"begin", "pass>", "pass<", "cycle>", "cycle<", "pass>", "close", "pass<", "end",
                       "begin", "pass>", "pass<", "pass>", "pass<", "end"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(poller_.failedPasses, 1);
    EXPECT_EQ(keypad_.failedReads, 0);
    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_FALSE(poller_.deadlineHit);
}

TEST_P(DriveLineTest, DigitalOperatorDuringAPassOpensTheKeypadAfterItAndCyclesBeforeTheNextPass)
{
    bool requestedInPass = false;
    DuringRead(InPass(1), [&] {
        OpenKeypadFromPoller(&poller_.window, PollingState.StatusPolling, StatusWindowState.KeypadRequested);
        // Read at once, to show that the call only leaves a request during the pass. The flag is
        // clear again by the time the loop has ended.
        requestedInPass = StatusWindowState.KeypadRequested;
    });

    EXPECT_EQ(StartPollingLoop(poller_), PollingStart::Ran);

    EXPECT_TRUE(requestedInPass);
    EXPECT_FALSE(StatusWindowState.KeypadRequested);
    // One showing, after the first pass. The loop holds back its second pass until the new keypad
    // has had a cycle, although the first tick takes 100 ms.
    const Log expected{"begin", "pass>", "pass<", "show",  "cycle>", "cycle<", "pass>",
                       "pass<", "cycle>", "cycle<", "pass>", "pass<", "end"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(keypad_.owner, &poller_.window);
    EXPECT_TRUE(PollingState.KeypadActive);
    EXPECT_EQ(keypad_.failedReads, 0);
    EXPECT_EQ(poller_.failedPasses, 0);
}

TEST_P(DriveLineTest, KeypadClosedDuringALoopGivesTheTokenBackAndTheLoopRunsAlone)
{
    OpenKeypadAlone();
    poller_.passesPerLoop = 4;
    // The keypad closes before it could have its second turn, so passes 2, 3 and 4 follow each
    // other with no cycle between them. The close falls inside pass 2, and that pass must still
    // succeed.
    DuringRead(InPass(2), [&] { keypad_.CloseKeypad(); });

    EXPECT_EQ(StartPollingLoop(poller_), PollingStart::Ran);

    const Log expected{"begin", "pass>", "pass<", "cycle>", "cycle<", "pass>", "close",
                       "pass<", "pass>", "pass<", "pass>", "pass<", "end"};
    EXPECT_EQ(log_, expected);
    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_FALSE(keypad_.timer.isActive());
    EXPECT_EQ(poller_.failedPasses, 0);
}

TEST_P(DriveLineTest, LoopLeavesWhenTheLinkGoesOfflineAndClearsItsFlag)
{
    struct Case {
        const char *name;
        bool withKeypad;
        bool duringCycle;
    };
    for (const Case c : {Case{"in mid-pass", false, false}, Case{"while the keypad holds the token", true, true}}) {
        SCOPED_TRACE(c.name);
        log_.clear();
        keypad_.cycles = 0;
        poller_.loopsEnded = 0;
        LinkState.Online = true;
        if (c.withKeypad) OpenKeypadAlone();
        // Without a pass limit, only the loss of the link or the deadline can end the loop, and
        // the deadline check rules out the latter.
        poller_.passesPerLoop = 0;
        DuringRead(c.duringCycle ? InCycle(1) : InPass(2), [] { LinkState.Online = false; });

        EXPECT_EQ(StartPollingLoop(poller_), PollingStart::Ran);

        EXPECT_EQ(poller_.loopsEnded, 1);
        EXPECT_FALSE(PollingState.StatusPolling);
        EXPECT_FALSE(poller_.deadlineHit);
        EXPECT_TRUE(NothingNested());
        EXPECT_EQ(log_.back(), "end");
        keypad_.CloseKeypad();
    }
}

TEST_P(DriveLineTest, TurnWithoutRequestsWaitsForAnEvent)
{
    // The keypad holds the token after the first pass but its timer does not
    // run: nothing can happen until the window's Stop, 200 ms later.
    emulator_->clearFaults();
    PollingState.KeypadActive = true;
    poller_.passesPerLoop = 0;
    // Two steps: the first shot comes from a request in pass 1, the second 200 ms later, when the
    // loop is already waiting for the keypad's turn.
    DuringRead(InPass(1), [this] { QTimer::singleShot(200ms, [this] { poller_.Stop(); }); });

    EXPECT_EQ(StartPollingLoop(poller_), PollingStart::Ran);

    EXPECT_EQ(Without({"close"}), (Log{"begin", "pass>", "pass<", "end"}));
    // A loop that spun would have turned many thousand times.
    EXPECT_LT(poller_.turnChecks, 500);
}

// ------------------------------------------------------------ keypad alone

TEST_P(DriveLineTest, WithoutALoopTheKeypadCyclesOnEveryTickWhateverTheToken)
{
    for (int token : {1, 2}) {
        SCOPED_TRACE(token);
        PollingState.Token = token;
        keypad_.cycles = 0;
        OpenKeypadAlone();
        EXPECT_TRUE(WaitFor([&] { return keypad_.cycles >= 3; }));
        EXPECT_EQ(PollingState.Token, token);
        keypad_.CloseKeypad();
    }
    EXPECT_EQ(keypad_.failedReads, 0);
    EXPECT_TRUE(NothingNested());
}

TEST_P(DriveLineTest, TickDuringAnotherRequestRunsNoCycleAndTheNextTickTriesAgain)
{
    PollingState.Token = 2;
    OpenKeypadAlone();
    // The timer is off so that no cycle runs before the read below. The action starts it again and
    // calls the tick itself, so one tick is sure to fall inside the request.
    keypad_.timer.stop();
    bool timerStillOn = false;
    DuringRead([] { return true; }, [&] {
        keypad_.timer.start();
        KeypadTimerTick();
        timerStillOn = keypad_.timer.isActive();
    });
    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveRegisterQuiet(static_cast<uint8_t>(CommSettings.NodeAddress), 65, value));
    EXPECT_EQ(keypad_.cycles, 0);
    EXPECT_TRUE(timerStillOn);
    EXPECT_EQ(actionsOutsideRequests_, 0);
    EXPECT_TRUE(WaitFor([&] { return keypad_.cycles >= 1; }));
    EXPECT_EQ(keypad_.failedReads, 0);
}

TEST(DriveLineDemo, DemoKeypadNeverTouchesTheTokenNorRunsItsTimer)
{
    Log log;
    LineKeypad keypad(log);
    AppState.DemoMode = true;
    LinkState.Online = false;
    // Show leaves KeypadActive false here, so the second round is not cut short by its early
    // return.
    for (int token : {1, 2}) {
        PollingState.Token = token;
        keypad.Show();
        EXPECT_FALSE(PollingState.KeypadActive);
        EXPECT_FALSE(keypad.timer.isActive());
        EXPECT_EQ(PollingState.Token, token);
    }
}

} // namespace
} // namespace pemtra::test
