// The keypad's keys, knobs and reference boxes: what each refuses, what it
// asks, and the one request flag it leaves for the next cycle.

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "operation/KeypadCommands.h"
#include "operation/OperationState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "tests/ScriptedMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pemtra {
namespace {

using platform::ModalResult;
using platform::MessageIcon;

// Online under PC control, references from the PC, a fault shown: every
// command gets past its refusals.
constexpr KeypadLamps kAllLit{.online = true, .seq = true, .ref = true, .alarm = true};

// Pairs a flag with its name, so that a failed comparison prints "RequestStop" and not just a
// bool.
struct PendingFlag {
    const char *name;
    bool KeypadStateRecord::*flag;
};
// The order here is the order SetRequests reports, whichever flag was set first. Expected lists
// with two names must follow it, such as RequestStop before RequestPcOff. A request flag added to
// KeypadStateRecord needs a row here, or the checks for "no request" will not see it.
const PendingFlag kRequestFlags[] = {
    {"RequestStop", &KeypadStateRecord::RequestStop},
    {"RequestRun", &KeypadStateRecord::RequestRun},
    {"RequestHand", &KeypadStateRecord::RequestHand},
    {"RequestReset", &KeypadStateRecord::RequestReset},
    {"RequestSetpoint", &KeypadStateRecord::RequestSetpoint},
    {"RequestHandReference", &KeypadStateRecord::RequestHandReference},
    {"RequestPcOn", &KeypadStateRecord::RequestPcOn},
    {"RequestPcOff", &KeypadStateRecord::RequestPcOff},
};

// The names of the request flags that are set.
std::vector<std::string> SetRequests()
{
    std::vector<std::string> set;
    for (const PendingFlag &f : kRequestFlags)
        if (KeypadState.*f.flag) set.emplace_back(f.name);
    return set;
}

// Sets the five confirmations together; a test then flips the one it is about, which shows that no
// other option is consulted.
void ConfirmEverything(bool on)
{
    ProgramOptions.ConfirmRun = on;
    ProgramOptions.ConfirmStop = on;
    ProgramOptions.ConfirmReset = on;
    ProgramOptions.ConfirmReference = on;
    ProgramOptions.ConfirmKeypadClose = on;
}

// Expects exactly one box since the messages were created or last cleared. The size check is fatal
// so that last() is not read from an empty list, but it ends only this helper and the calling test
// goes on.
void ExpectInformation(const platform::ScriptedMessages &messages, const char *text)
{
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().icon, MessageIcon::Information);
    EXPECT_EQ(messages.last().text, QString::fromLatin1(text));
    EXPECT_EQ(messages.last().buttons, platform::ButtonOk);
}

// ------------------------------------------------------------------ keys

TEST(KeypadKeys, RefusalsShowTheirInformationOrNothingAndSetNoRequest)
{
    using Key = void (*)(const KeypadLamps &);
    struct Case {
        const char *name;
        Key key;
        KeypadLamps lamps;
        bool running;
        const char *information;  // nullptr: no box at all
    };
    // Each of these three sets darkens a single lamp and leaves the others lit, so the refusal can
    // be put down to that lamp alone.
    const KeypadLamps offline{.online = false, .seq = true, .ref = true, .alarm = true};
    const KeypadLamps seqDark{.online = true, .seq = false, .ref = true, .alarm = true};
    const KeypadLamps noFault{.online = true, .seq = true, .ref = true, .alarm = false};
    // SEQ dark is refused silently by AUTO, HAND and OFF, while RESET explains itself. The OFF
    // rows have the drive running, so that a stopped drive cannot be taken for the reason of the
    // refusal.
    const Case cases[] = {
        {"AUTO offline", KeypadRunClick, offline, false,
         "A Auto Mode Run Command can only be send while PC Control is ON!"},
        {"AUTO without PC control", KeypadRunClick, seqDark, false, nullptr},
        {"AUTO while running", KeypadRunClick, kAllLit, true,
         "An Auto Mode Run command can only be send when the Pemtra is stopped!"},
        {"HAND offline", KeypadHandClick, offline, false,
         "Hand Command is only available when PC Control is turned ON!"},
        {"HAND without PC control", KeypadHandClick, seqDark, false, nullptr},
        {"HAND while running", KeypadHandClick, kAllLit, true,
         "A Hand Mode Run command can only be send when the Pemtra is stopped!"},
        {"OFF offline", KeypadStopClick, offline, true, "STOP/OFF Command is only available ONLINE!"},
        {"OFF without PC control", KeypadStopClick, seqDark, true, nullptr},
        {"RESET offline", KeypadResetMouseDown, offline, false, "RESET Command is only available ONLINE!"},
        {"RESET without PC control", KeypadResetMouseDown, seqDark, false,
         "Turn Control to ON before issuing a RESET command!"},
        {"RESET without a fault", KeypadResetMouseDown, noFault, false, "No fault active!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The requests and DriveRunning of the previous row would otherwise carry over into this
        // one.
        KeypadState = {};
        KeypadState.DriveRunning = c.running;
        // A refusal comes before any question.
        ConfirmEverything(true);
        platform::ScriptedMessages messages;
        c.key(c.lamps);
        if (c.information)
            ExpectInformation(messages, c.information);
        else
            EXPECT_TRUE(messages.shown().empty());
        EXPECT_TRUE(SetRequests().empty());
    }
}

// Each command runs three times: with its own option off and the rest on, then with only its own
// option on, answered once with Yes and once with Abort. The first run catches a command that
// reads the wrong option, the other two one that ignores its own or the answer.
TEST(KeypadKeys, EachCommandAsksOnlyWhenItsOwnOptionIsSetAndGoesOnOnlyOnYes)
{
    struct Case {
        const char *name;
        bool ProgramOptionsRecord::*option;
        // A std::function and not a plain pointer, because the rows differ in arguments and the
        // knob rows need two calls, a press and then the release.
        std::function<void()> command;
        const char *question;
        const char *request;
    };
    // Options are shared: ConfirmRun covers AUTO and HAND, and ConfirmReference covers both knobs
    // and both boxes.
    const Case cases[] = {
        {"AUTO", &ProgramOptionsRecord::ConfirmRun, [] { KeypadRunClick(kAllLit); },
         "Send Auto Mode Run Command to the Pemtra, Continue?", "RequestRun"},
        {"HAND", &ProgramOptionsRecord::ConfirmRun, [] { KeypadHandClick(kAllLit); },
         "Send Hand Mode Run Command to the Pemtra, Continue?", "RequestHand"},
        {"OFF", &ProgramOptionsRecord::ConfirmStop, [] { KeypadStopClick(kAllLit); },
         "This will send a STOP/OFF Command to the Pemtra!, Continue?", "RequestStop"},
        {"RESET", &ProgramOptionsRecord::ConfirmReset, [] { KeypadResetMouseDown(kAllLit); },
         "RESET Pemtra, Continue?", "RequestReset"},
        {"set-point knob", &ProgramOptionsRecord::ConfirmReference,
         [] {
             // The press has to come first, since a release without one requests nothing and would
             // not ask either.
             SetpointKnobMouseDown();
             SetpointKnobMouseUp(kAllLit);
         },
         "Adjust Set-Point, Continue?", "RequestSetpoint"},
        {"hand knob", &ProgramOptionsRecord::ConfirmReference,
         [] {
             HandKnobMouseDown();
             HandKnobMouseUp(kAllLit);
         },
         "Adjust Hand Reference, Continue?", "RequestHandReference"},
        {"set-point box", &ProgramOptionsRecord::ConfirmReference, [] { SetpointBoxExit(kAllLit, "100"); },
         "Adjust Set-Point, Continue?", "RequestSetpoint"},
        {"hand-reference box", &ProgramOptionsRecord::ConfirmReference,
         [] { HandReferenceBoxExit(kAllLit, "30"); }, "Adjust Hand Reference, Continue?", "RequestHandReference"},
    };
    const std::vector<std::string> none;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> requested{c.request};

        // Every other confirmation switched on: this command does not ask.
        KeypadState = {};
        ConfirmEverything(true);
        ProgramOptions.*c.option = false;
        {
            platform::ScriptedMessages messages;
            c.command();
            EXPECT_TRUE(messages.shown().empty());
            EXPECT_EQ(SetRequests(), requested);
        }

        for (const ModalResult answer : {ModalResult::Yes, ModalResult::Abort}) {
            // Starts clean for each answer; a request left by the Yes run would make the Abort run
            // look as if it had gone on.
            KeypadState = {};
            ConfirmEverything(false);
            ProgramOptions.*c.option = true;
            platform::ScriptedMessages messages;
            // The answer is queued before the command, because the box is shown and answered
            // inside the call.
            messages.answer(answer);
            c.command();
            ASSERT_EQ(messages.shown().size(), 1u);
            EXPECT_EQ(messages.last().icon, MessageIcon::Warning);
            EXPECT_EQ(messages.last().text, QString::fromLatin1(c.question));
            EXPECT_EQ(messages.last().buttons, platform::ButtonYes | platform::ButtonAbort);
            // Abort leaves every listed flag clear, so the question comes before the request is
            // set.
            EXPECT_EQ(SetRequests(), answer == ModalResult::Yes ? requested : none);
        }
    }
}

TEST(KeypadKeys, PcControlOnAndOffOnlySetTheirFlags)
{
    // With every confirmation on, the empty message list at the end shows that these two keys have
    // no question of their own.
    ConfirmEverything(true);
    platform::ScriptedMessages messages;
    KeypadPcOnClick();
    EXPECT_EQ(SetRequests(), std::vector<std::string>{"RequestPcOn"});
    // No polling cycle runs here to take the request, so it is cleared by hand. Otherwise the next
    // check would list RequestPcOn as well.
    KeypadState.RequestPcOn = false;
    KeypadPcOffClick();
    EXPECT_EQ(SetRequests(), std::vector<std::string>{"RequestPcOff"});
    EXPECT_TRUE(messages.shown().empty());
}

// The count includes entry 0, so the signals are 1 to count - 1. With count 5, up from 4 goes to 1
// and down from 1 goes to 4, both stepping over 0. Starting at 0, up gives the first signal and
// down the last.
TEST(KeypadKeys, MainMonitorUpAndDownWrapRoundTheSignalsNeverToNoSignalSelected)
{
    // Entry 0 is "No Signal Selected", then four signals.
    constexpr int count = 5;
    struct Case {
        int index;
        int up;
        int down;
    };
    const Case cases[] = {
        {1, 2, 4},
        {2, 3, 1},
        {4, 1, 3},
        {0, 1, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(KeypadMainMonitorUp(c.index, count), c.up);
        EXPECT_EQ(KeypadMainMonitorDown(c.index, count), c.down);
    }
    // No signal at all: the selection stays.
    EXPECT_EQ(KeypadMainMonitorUp(0, 1), 0);
    // With a count of 1 there is only entry 0, and wrapping to "the first signal" would give index
    // 1, past the end of the list.
    EXPECT_EQ(KeypadMainMonitorDown(0, 1), 0);
}

// The key only hands back a wish to show the monitor; it neither closes the keypad nor queues
// anything for the drive.
TEST(KeypadKeys, MonitorKeyShowsTheMainMonitor)
{
    const KeypadCommandOutcome outcome = KeypadMonitorKeyClick();
    EXPECT_TRUE(outcome.showMonitor);
    EXPECT_FALSE(outcome.close);
    EXPECT_TRUE(SetRequests().empty());
}

// ------------------------------------------------------------------ knobs

TEST(KeypadKnobs, PositionTextsFollowTheMaximumAndDecimals)
{
    struct Case {
        int position;
        double setpointMax;
        int decimals;
        const char *setpointText;
    };
    // The text is the position as a percentage of the maximum, written with the given decimals.
    // Position 33 of 1.23 is 0.4059 and gives "0.41"; position 7 of 14.5 is 1.015 and gives "1.0".
    const Case cases[] = {
        {50, 145.0, 0, "72"},  // 72.5, half to even
        {100, 145.0, 0, "145"},
        {33, 1.23, 2, "0.41"},
        {7, 14.5, 1, "1.0"},  // 1.015
        {100, 10.0, 3, "10.000"},
        {50, 1234.0, 4, "617"},  // more than 3 decimals: none
        {0, 145.0, 0, "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.setpointText);
        KeypadState.SetpointMax = c.setpointMax;
        KeypadState.SetpointDecimals = c.decimals;
        EXPECT_EQ(SetpointKnobPositionChange(c.position), QString::fromLatin1(c.setpointText));
        // The text is also remembered, because the set-point box falls back on it when its
        // contents are no number.
        EXPECT_EQ(KeypadState.LastSetpointText, QString::fromLatin1(c.setpointText));
    }
    KeypadState.MaxFrequency = 60.0;
    // 33 percent of 60 is 19.8. The hand reference has two decimals here whatever SetpointDecimals
    // holds, which is still 0 from the last row.
    EXPECT_EQ(HandKnobPositionChange(33), QStringLiteral("19.80"));
    KeypadState.MaxFrequency = 50.0;
    EXPECT_EQ(HandKnobPositionChange(100), QStringLiteral("50.00"));
    EXPECT_EQ(KeypadState.LastHandReferenceText, QStringLiteral("50.00"));
}

// Lets one test body drive both knobs, as they differ only in their functions, pressed flag,
// refusal text and request.
struct KnobUnderTest {
    const char *name;
    void (*press)();
    KeypadCommandOutcome (*release)(const KeypadLamps &);
    bool KeypadStateRecord::*pressed;
    const char *refusal;
    const char *request;
};
const KnobUnderTest kKnobs[] = {
    {"set-point", SetpointKnobMouseDown, SetpointKnobMouseUp, &KeypadStateRecord::KnobPressed,
     "Set-Point Command can only be adjusted when PC Control is ON!", "RequestSetpoint"},
    {"hand reference", HandKnobMouseDown, HandKnobMouseUp, &KeypadStateRecord::HandKnobPressed,
     "Hand Reference can only be adjusted when PC Control is ON!", "RequestHandReference"},
};

// Three situations for each knob: a proper press and release, a stray release, and a release that
// is refused. The returned knobPosition is an optional: no value means leave the knob where it is,
// while 0 is an order to turn it back.
TEST(KeypadKnobs, ReleaseSetsTheRequestOnlineWithRefLitElseTheKnobGoesBackTo0)
{
    for (const KnobUnderTest &knob : kKnobs) {
        SCOPED_TRACE(knob.name);
        {
            SCOPED_TRACE("pressed and released under PC control");
            KeypadState = {};
            platform::ScriptedMessages messages;
            knob.press();
            EXPECT_TRUE(KeypadState.*knob.pressed);
            const KeypadCommandOutcome outcome = knob.release(kAllLit);
            // The release takes the pressed flag down, so one press is good for one request.
            EXPECT_FALSE(KeypadState.*knob.pressed);
            EXPECT_EQ(SetRequests(), std::vector<std::string>{knob.request});
            EXPECT_EQ(outcome.knobPosition, std::nullopt);
            EXPECT_TRUE(messages.shown().empty());
        }
        {
            SCOPED_TRACE("released without a press");
            KeypadState = {};
            platform::ScriptedMessages messages;
            // Even with every lamp lit the release alone is ignored, without a request, a box or a
            // movement of the knob.
            const KeypadCommandOutcome outcome = knob.release(kAllLit);
            EXPECT_TRUE(SetRequests().empty());
            EXPECT_EQ(outcome.knobPosition, std::nullopt);
            EXPECT_TRUE(messages.shown().empty());
        }
        // SEQ stays lit in both sets, so the refusal comes from the link in the first and from REF
        // in the second. Both give the same text.
        for (const KeypadLamps &lamps : {KeypadLamps{.online = false, .seq = true, .ref = true},
                                         KeypadLamps{.online = true, .seq = true, .ref = false}}) {
            SCOPED_TRACE(lamps.online ? "REF dark" : "offline");
            KeypadState = {};
            platform::ScriptedMessages messages;
            knob.press();
            const KeypadCommandOutcome outcome = knob.release(lamps);
            EXPECT_EQ(outcome.knobPosition, 0);
            ExpectInformation(messages, knob.refusal);
            EXPECT_TRUE(SetRequests().empty());
        }
    }
}

// ------------------------------------------------------------------ reference boxes

class KeypadBoxes : public ::testing::Test {
protected:
    // Limits that the box tests count with: 145 without decimals for the set-point, 60 for the
    // hand reference. A test that assigns a fresh KeypadState loses them and has to set them
    // again.
    void SetUp() override
    {
        KeypadState.SetpointMax = 145.0;
        KeypadState.SetpointDecimals = 0;
        KeypadState.MaxFrequency = 60.0;
    }
    // GoogleTest builds a new fixture object for each test, so the list of shown boxes starts
    // empty every time.
    platform::ScriptedMessages messages_;
};

// Enter in the box works like leaving it. 200 is above the maximum of 145, so the box is rewritten
// to "145", the knob goes to 100 percent and the limited value is requested without a complaint to
// the user.
TEST_F(KeypadBoxes, SetpointAboveTheMaximumWithEnterIsRewrittenAndRequested)
{
    const KeypadCommandOutcome outcome = KeypadBoxKeyPress(KeypadBox::Setpoint, QLatin1Char('\r'), kAllLit, "200");
    // Enter has done its work here and is not passed on to the edit box.
    EXPECT_FALSE(outcome.keyPasses);
    EXPECT_EQ(outcome.boxText, QStringLiteral("145"));
    EXPECT_EQ(outcome.knobPosition, 100);
    EXPECT_EQ(SetRequests(), std::vector<std::string>{"RequestSetpoint"});
    EXPECT_TRUE(messages_.shown().empty());

    // With decimals the maximum is written with them.
    KeypadState = {};
    // The reset above cleared the maximum too, so it is set anew, this time with two decimals.
    KeypadState.SetpointMax = 1.23;
    KeypadState.SetpointDecimals = 2;
    EXPECT_EQ(SetpointBoxExit(kAllLit, "5").boxText, QStringLiteral("1.23"));
    // What is remembered is the limited text and not the "5" that was typed, so a later fallback
    // cannot bring back a value above the maximum.
    EXPECT_EQ(KeypadState.LastSetpointText, QStringLiteral("1.23"));
}

// Checks that the KeypadBox argument picks the right handler: 75 is limited to MaxFrequency, 60,
// written as "60.00", and only the hand reference is requested.
TEST_F(KeypadBoxes, EnterInTheHandReferenceBoxSendsTheHandReference)
{
    const KeypadCommandOutcome outcome =
        KeypadBoxKeyPress(KeypadBox::HandReference, QLatin1Char('\r'), kAllLit, "75");
    EXPECT_EQ(outcome.boxText, QStringLiteral("60.00"));
    EXPECT_EQ(outcome.knobPosition, 100);
    EXPECT_EQ(SetRequests(), std::vector<std::string>{"RequestHandReference"});
}

// No boxText means the typed text stands, even "72.5" with SetpointDecimals at 0. The knob follows
// as a percentage: 72.5 of 145 is 50, and 15 of 60 is 25.
TEST_F(KeypadBoxes, ValueWithinTheMaximumKeepsItsTextAndMovesTheKnob)
{
    KeypadCommandOutcome outcome = SetpointBoxExit(kAllLit, "72.5");
    EXPECT_EQ(outcome.boxText, std::nullopt);
    EXPECT_EQ(outcome.knobPosition, 50);
    EXPECT_EQ(KeypadState.LastSetpointText, QStringLiteral("72.5"));

    outcome = HandReferenceBoxExit(kAllLit, "15");
    EXPECT_EQ(outcome.boxText, std::nullopt);
    EXPECT_EQ(outcome.knobPosition, 25);
    // Both requests are pending together, since nothing cleared the first; neither box disturbs
    // the request of the other.
    EXPECT_EQ(SetRequests(), (std::vector<std::string>{"RequestSetpoint", "RequestHandReference"}));
}

// Offline the local part still happens: 300 becomes "145" and the knob goes to 100. Only then does
// the refusal matter, which shows the information and holds back the request.
TEST_F(KeypadBoxes, OfflineTheBoxIsLimitedAndTheKnobMovedButNothingRequested)
{
    const KeypadLamps offline{};
    const KeypadCommandOutcome outcome = SetpointBoxExit(offline, "300");
    EXPECT_EQ(outcome.boxText, QStringLiteral("145"));
    EXPECT_EQ(outcome.knobPosition, 100);
    ExpectInformation(messages_, "Set-Point Command can only be adjusted when PC Control is ON!");
    EXPECT_TRUE(SetRequests().empty());
}

// Unlike offline, a dark REF lamp while online stops everything: 300 is above the maximum of 60,
// yet the box text and the knob are both left alone.
TEST_F(KeypadBoxes, OnlineWithRefDarkOnlyTheInformationIsShown)
{
    const KeypadLamps refDark{.online = true, .seq = true, .ref = false};
    const KeypadCommandOutcome outcome = HandReferenceBoxExit(refDark, "300");
    EXPECT_EQ(outcome.boxText, std::nullopt);
    EXPECT_EQ(outcome.knobPosition, std::nullopt);
    ExpectInformation(messages_, "Hand Reference can only be adjusted when PC Control is ON!");
    EXPECT_TRUE(SetRequests().empty());
}

// These texts can really be entered, as the key filter lets digits and points through one by one
// without looking at the whole. So the number has to be checked when the box is left.
TEST_F(KeypadBoxes, TextThatIsNoNumberIsPutBackAndNothingIsSent)
{
    // With the question switched on, an empty message list shows that bad text is turned away
    // before anything is asked.
    ProgramOptions.ConfirmReference = true;
    for (const char *bad : {"", ".", "1.2.3"}) {
        SCOPED_TRACE(bad);
        KeypadState = {};
        KeypadState.SetpointMax = 145.0;
        KeypadState.MaxFrequency = 60.0;
        messages_.clear();

        // Before the box ever held a number: the text of 0.
        EXPECT_EQ(SetpointBoxExit(kAllLit, bad).boxText, QStringLiteral("0"));
        EXPECT_EQ(HandReferenceBoxExit(kAllLit, bad).boxText, QStringLiteral("0.00"));

        // Gives the set-point box something to fall back on: 20 percent of 145 is 29, remembered
        // as "29".
        SetpointKnobPositionChange(20);
        // 12.5 is a valid value, so with ConfirmReference on this exit asks and needs its Yes.
        messages_.answer(ModalResult::Yes);
        HandReferenceBoxExit(kAllLit, "12.5");
        // Drops the request and the box that the valid value caused, so the checks below see only
        // what the bad text does.
        KeypadState.RequestHandReference = false;
        messages_.clear();

        KeypadCommandOutcome outcome = SetpointBoxExit(kAllLit, bad);
        EXPECT_EQ(outcome.boxText, QStringLiteral("29"));
        // The old text comes back but the knob is not told to move, since the value has not
        // changed.
        EXPECT_EQ(outcome.knobPosition, std::nullopt);
        outcome = KeypadBoxKeyPress(KeypadBox::HandReference, QLatin1Char('\r'), kAllLit, bad);
        EXPECT_EQ(outcome.boxText, QStringLiteral("12.5"));
        EXPECT_TRUE(messages_.shown().empty());  // not even the question
        EXPECT_TRUE(SetRequests().empty());
    }
}

// The filter judges each key alone. A minus sign, an exponent letter and a comma are dropped, so
// neither a negative value nor a decimal comma can be typed.
TEST(KeypadBoxKeys, DigitsPointAndBackspacePassOthersAreDropped)
{
    for (const char key : {'0', '5', '9', '.', '\b'})
        EXPECT_TRUE(KeypadBoxKeyPress(KeypadBox::Setpoint, QLatin1Char(key), kAllLit, "1").keyPasses) << int(key);
    for (const char key : {'-', ',', 'e', 'a', ' ', '+'})
        EXPECT_FALSE(KeypadBoxKeyPress(KeypadBox::HandReference, QLatin1Char(key), kAllLit, "1").keyPasses)
            << int(key);
    EXPECT_TRUE(SetRequests().empty());
}

// ------------------------------------------------------------------ exit

class KeypadExit : public ::testing::Test {
protected:
    // RetryCount starts at 0 so that the 3 written on closing can be told apart from a window that
    // stays open.
    void SetUp() override
    {
        ProgramOptions.ConfirmKeypadClose = true;
        LinkState.RetryCount = 0;
        PollingState.StatusPolling = true;
    }

    // What every real closing must leave behind: the window told to close, Exiting set, RetryCount
    // at 3 and Token at 1. It must also leave no request pending.
    void ExpectClosed(const KeypadCommandOutcome &outcome)
    {
        EXPECT_TRUE(outcome.close);
        EXPECT_TRUE(KeypadState.Exiting);
        EXPECT_EQ(LinkState.RetryCount, 3);
        EXPECT_EQ(PollingState.Token, 1);
        EXPECT_TRUE(SetRequests().empty());
    }

    platform::ScriptedMessages messages_;
};

// Yes does not close at once. The stop and the switch to local control are only queued, so the
// window stays open, with Exiting still false and Token at 2.
TEST_F(KeypadExit, YesUnderPcControlQueuesStopAndPcOffAndKeepsTheWindowOpen)
{
    messages_.answer(ModalResult::Yes);
    const KeypadCommandOutcome outcome = KeypadExitClick(kAllLit);
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.last().icon, MessageIcon::Confirmation);
    EXPECT_EQ(messages_.last().buttons, platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort);
    EXPECT_EQ(messages_.last().text,
              QStringLiteral("The Pemtra is currently controlled by this program. Would you like to the program to "
                             "set the Pemtra back to local operator control?\r\rYes: Close this window when the "
                             "operator has switched to local operation mode.\rNo: Close window and leave operator "
                             "control set to computer control.\r\rNOTE: Hide this question in the program setup."));
    EXPECT_FALSE(outcome.close);
    EXPECT_FALSE(KeypadState.Exiting);
    EXPECT_EQ(LinkState.RetryCount, 0);
    EXPECT_EQ(PollingState.Token, 2);
    EXPECT_EQ(SetRequests(), (std::vector<std::string>{"RequestStop", "RequestPcOff"}));
}

// Token ends at 1 just as after a closing, so it cannot tell the two apart; Exiting, RetryCount
// and the outcome do.
TEST_F(KeypadExit, AbortDoesNothing)
{
    messages_.answer(ModalResult::Abort);
    const KeypadCommandOutcome outcome = KeypadExitClick(kAllLit);
    EXPECT_EQ(messages_.shown().size(), 1u);
    EXPECT_FALSE(outcome.close);
    EXPECT_FALSE(KeypadState.Exiting);
    EXPECT_EQ(LinkState.RetryCount, 0);
    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_TRUE(SetRequests().empty());
}

// Closes at once with no RequestPcOff queued, which is how the drive stays under computer control.
TEST_F(KeypadExit, NoClosesLeavingPcControlSet)
{
    messages_.answer(ModalResult::No);
    const KeypadCommandOutcome outcome = KeypadExitClick(kAllLit);
    EXPECT_EQ(messages_.shown().size(), 1u);
    ExpectClosed(outcome);
}

// The question needs a live link, SEQ lit and the option set, all three. Each row takes away one
// of them and keeps the other two.
TEST_F(KeypadExit, WithoutPcControlOfflineOrTheOptionClearItClosesWithoutAsking)
{
    struct Case {
        const char *name;
        KeypadLamps lamps;
        bool option;
    };
    const Case cases[] = {
        {"SEQ dark", {.online = true, .seq = false}, true},
        {"offline", {.online = false, .seq = true}, true},
        {"option clear", kAllLit, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Exiting and RetryCount are still set from the previous closing; without this reset and
        // the next line ExpectClosed could pass on old values.
        KeypadState = {};
        LinkState.RetryCount = 0;
        ProgramOptions.ConfirmKeypadClose = c.option;
        messages_.clear();
        const KeypadCommandOutcome outcome = KeypadExitClick(c.lamps);
        EXPECT_TRUE(messages_.shown().empty());
        ExpectClosed(outcome);
    }
}

} // namespace
} // namespace pemtra
