// The keypad window: its showing in demo mode and online, its timer driving
// cycles through the drive line's tick rule, its showing over a polling
// window that may go away, and the keys that act on the window itself.

#include "comm/CommState.h"
#include "comm/DriveLine.h"
#include "comm/PollingState.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/MonitorTable.h"
#include "operation/OperationState.h"
#include "operation/windows/KeypadWindow.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/windows/HelpTopics.h"
#include "platform/windows/Led.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/KeypadTestSupport.h"
#include "tests/SettingsSandbox.h"
#include "tests/ShownHelp.h"
#include "tests/TestSupport.h"

#include <QComboBox>
#include <QDial>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pemtra::test {
namespace {

constexpr int kComPort = 8;

// The tests share these parts by inheritance, and gtest builds a new fixture for each test. The
// emulator exists after GoOnline() and stays null in the demo tests, so WritesFrom() and
// StatusReads() may be called online only. The keypad is owned by keypad_ although it also has a
// Qt parent, so it must be destroyed before that parent, which would otherwise delete it a second
// time.
class KeypadWindow : public ::testing::Test, protected KeypadTestParts {
protected:
    void SetUp() override
    {
        MapComPortsAway();
        // The monitor table comes before the keypad, whose monitor lists are filled from it.
        PrepareKeypadMonitors();
        keypad_ = std::make_unique<TOPERATOR>(&home_);
    }

    void TearDown() override
    {
        // The keypad goes before the link, so no timer of its own can start a cycle on a line that
        // is being taken down.
        keypad_.reset();
        DisconnectDriveLink();
    }

    // Unlike ConnectDrive(), this keeps the requests made while connecting in the emulator's log,
    // so tests that look at writes take a mark first or clear the log. A fatal failure in here
    // ends just this helper, which is why callers check HasFatalFailure() before they go on.
    void GoOnline()
    {
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        const std::pair<uint16_t, uint16_t> words[] = {{1, 0},    {16, 0},   {32, 0x0004}, {128, 0},  {292, 0},
                                                       {293, 0},  {384, 0},  {385, 3},     {640, 25}, {771, 500},
                                                       {1024, 0}, {1025, 0}, {1026, 0},    {1027, 0}, {1028, 0},
                                                       {1537, 0}, {1538, 0}, {2320, 0},    {0x0720, 0}, {0x0041, 0},
                                                       {0x0721, 0}};
        for (const auto &[reg, value] : words) emulator_->setRegister(reg, value);
        ConnectDriveLink(*emulator_, LinkMedium::Tcp, kComPort, 150, 15);
    }

    // The writes the drive got from request `from` of its log on.
    std::vector<std::pair<uint16_t, uint16_t>> WritesFrom(size_t from) const
    {
        // Function 6 is the Modbus write of a single register. The log's order is kept, so
        // comparing the result also checks the order of the writes. A `from` equal to the log's
        // size gives an empty list.
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        const std::vector<EmulatorRequest> &log = emulator_->requests();
        for (size_t i = from; i < log.size(); ++i)
            if (log[i].function == 6) writes.emplace_back(log[i].reg, log[i].value);
        return writes;
    }

    // Counts reads (function 3) that start at register 32, which the tests use as the sign that a
    // cycle ran. The count covers the log since it was last cleared.
    int StatusReads() const
    {
        int n = 0;
        for (const EmulatorRequest &r : emulator_->requests()) n += r.function == 3 && r.reg == 32;
        return n;
    }

};

TEST_F(KeypadWindow, DemoShowingHasFixedValuesRunsNoCycleAndLeavesTheLineAlone)
{
    AppState.DemoMode = true;
    // Preset so that finding 2 again after the close shows that neither showing nor closing the
    // keypad in demo mode touched the token.
    PollingState.Token = 2;
    TOPERATOR &k = *keypad_;
    k.show();
    EXPECT_EQ(k.windowTitle(), QStringLiteral("Pemtra Keypad : OFFLINE"));
    EXPECT_FALSE(PollingState.KeypadActive);
    EXPECT_FALSE(k.Timer1->isActive());
    EXPECT_TRUE(k.BlinkTimer->isActive());
    EXPECT_EQ(k.MaxFreqLabel2->text(), QStringLiteral("60.0"));
    EXPECT_EQ(k.REF1->text(), QStringLiteral("0"));
    // No cycle has read the drive's ready bit.
    EXPECT_FALSE(k.ReadyLabel->isVisibleTo(&k));
    for (QWidget *pc : {static_cast<QWidget *>(k.ON1), static_cast<QWidget *>(k.OFF1)}) EXPECT_FALSE(pc->isEnabled());
    EXPECT_FALSE(k.On2->isEnabled());
    EXPECT_EQ(k.Node1->count(), 1);
    EXPECT_EQ(k.Node1->currentText(), QStringLiteral("No Network"));
    EXPECT_FALSE(k.Node1->isEnabled());
    // The lists were filled for the control mode, with the default lines.
    EXPECT_TRUE(k.Monitor1->isEnabled());
    EXPECT_EQ(k.Monitor1->currentText(), QStringLiteral("U1-90 System Set-point"));
    EXPECT_EQ(k.Monitor2->currentText(), QStringLiteral("U1-02 Output Frequency"));
    EXPECT_EQ(k.Monitor3->currentText(), QStringLiteral("U1-91 System Feedback"));
    EXPECT_EQ(KeypadState.ListsControlMode, 0);

    k.close();
    EXPECT_EQ(PollingState.Token, 2);
    EXPECT_FALSE(PollingState.KeypadActive);
    EXPECT_FALSE(k.BlinkTimer->isActive());
}

TEST_F(KeypadWindow, KeysActingOnTheWindowItself)
{
    AppState.DemoMode = true;
    TOPERATOR &k = *keypad_;
    k.show();

    // MONITOR: the monitors page and the monitor line.
    k.Image14->click();
    EXPECT_EQ(k.PageControl->currentIndex(), 1);
    EXPECT_TRUE(k.SELECTION03->isChecked());

    // The main monitor wraps past its ends, never to "No Signal Selected".
    const int last = k.Monitor1->count() - 1;
    // Index 0 is the line to be skipped in both directions: up from the last line lands on 1, and
    // down from 1 lands on the last line again. The second step down shows that ordinary moves
    // still go by one.
    k.Monitor1->setCurrentIndex(last);
    k.UPKEY1->pressed();
    EXPECT_EQ(k.Monitor1->currentIndex(), 1);
    k.DOWNKEY1->pressed();
    EXPECT_EQ(k.Monitor1->currentIndex(), last);
    k.DOWNKEY1->pressed();
    EXPECT_EQ(k.Monitor1->currentIndex(), last - 1);

    // The knobs write their boxes: 145 * 0.5 = 72.5 rounds to even.
    k.FKNOB->setValue(50);
    EXPECT_EQ(k.REF1->text(), QStringLiteral("72"));
    // 25 percent of the demo maximum of 60.0 is 15.00. Moving a knob by value alone fills its box
    // without sending or refusing anything, which the empty message list at the end confirms.
    k.FKNOB2->setValue(25);
    EXPECT_EQ(k.REF2->text(), QStringLiteral("15.00"));

    // PC control on and off (disabled in demo mode) only queue their requests.
    k.On1Click();
    k.Off1Click();
    // Both flags stay set: asking for off does not withdraw the earlier request for on, and no
    // cycle runs in demo mode to use up either of them.
    EXPECT_TRUE(KeypadState.RequestPcOn);
    EXPECT_TRUE(KeypadState.RequestPcOff);

    {
        ShownHelp help;
        k.HelpButton->click();
        EXPECT_EQ(help.Topic(), QStringLiteral("Digital_Operator"));
    }

    k.Exit1->trigger();
    EXPECT_FALSE(k.isVisible());
    EXPECT_TRUE(KeypadState.Exiting);
    EXPECT_EQ(LinkState.RetryCount, 3);
    EXPECT_TRUE(messages_.shown().empty());
}

TEST_F(KeypadWindow, OnlineShowingCyclesThroughTheTickRuleAndClosingGivesTheTokenBack)
{
    GoOnline();
    ASSERT_FALSE(HasFatalFailure());
    TOPERATOR &k = *keypad_;
    // The keypad is the registered line before it has been shown, so a later show() need not
    // register it.
    EXPECT_EQ(RegisteredKeypadLine(), &k);
    k.show();
    EXPECT_TRUE(PollingState.KeypadActive);
    EXPECT_TRUE(k.Timer1->isActive());
    EXPECT_EQ(k.Timer1->interval(), 100);
    EXPECT_EQ(k.Timer1->timerType(), Qt::PreciseTimer);

    // The drive's state reaches the controls: PC control on this link, ready.
    ASSERT_TRUE(WaitFor([&] { return k.windowTitle() == QStringLiteral(" Keypad : ONLINE (PC Control)"); }));
    // The timer starts at 100 ms and has dropped to 2 ms once cycles are running, so a test that
    // waits for the title also knows that the short interval is in force.
    EXPECT_EQ(k.Timer1->interval(), 2);
    EXPECT_TRUE(k.CSEQ->isVisibleTo(&k));
    EXPECT_FALSE(k.CSEQ2->isVisibleTo(&k));
    EXPECT_TRUE(k.ReadyLabel->isVisibleTo(&k));
    EXPECT_FALSE(k.ON1->isEnabled());
    EXPECT_TRUE(k.OFF1->isEnabled());
    EXPECT_EQ(k.MaxFreqLabel2->text(), QStringLiteral("50.00"));
    EXPECT_EQ(k.REF1->text(), QStringLiteral("25"));

    // Replaces the ready bit 0x0004 with the fault bit 0x0008. Register 128 then tells which fault
    // it is, and 7 is shown as OC.
    emulator_->setRegister(32, 0x0008);
    emulator_->setRegister(128, 7);
    ASSERT_TRUE(WaitFor([&] { return k.FAULTDISPLAY->isVisibleTo(&k); }));
    EXPECT_EQ(k.FLT0L->text(), QStringLiteral("OC"));
    EXPECT_TRUE(k.FAULTLED->isLit());

    // While a loop runs the tick waits for token 2, then gives token 1 back.
    k.Timer1->stop();
    // With the timer stopped, ticks come from FireTimer() and the number of status reads can be
    // checked exactly. The log is cleared last, so reads from the earlier cycles do not count.
    PollingState.StatusPolling = true;
    PollingState.Token = 1;
    emulator_->clearRequests();
    FireTimer(*k.Timer1);
    EXPECT_EQ(StatusReads(), 0);
    // The same tick now finds its token: it makes one status read, sets the token to 1 for the
    // loop and starts the timer again.
    PollingState.Token = 2;
    FireTimer(*k.Timer1);
    EXPECT_EQ(StatusReads(), 1);
    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_TRUE(k.Timer1->isActive());
    PollingState.StatusPolling = false;

    k.close();
    EXPECT_FALSE(PollingState.KeypadActive);
    EXPECT_EQ(PollingState.Token, 1);
    EXPECT_FALSE(k.Timer1->isActive());
    EXPECT_FALSE(k.BlinkTimer->isActive());
    EXPECT_TRUE(KeypadState.Exiting);
}

using Writes = std::vector<std::pair<uint16_t, uint16_t>>;

// Typed into a reference box: each key goes through the box's key rule.
void TypeInto(QLineEdit *box, const char *keys)
{
    // clear() does not pass through the key rule, so typing starts from an empty box whatever the
    // box showed before. The Return at the end applies what the rule let through.
    box->clear();
    QTest::keyClicks(box, QString::fromLatin1(keys));
    QTest::keyClick(box, Qt::Key_Return);
}

TEST_F(KeypadWindow, EachKeyKnobAndBoxUnderPcControlQueuesItsRequestForTheNextCycle)
{
    GoOnline();
    ASSERT_FALSE(HasFatalFailure());
    emulator_->setRegister(32, 0x000C);  // ready, a fault to reset
    emulator_->setRegister(128, 7);
    emulator_->setRegister(1024, 128);   // S3 runs the drive in Hand Mode
    TOPERATOR &k = *keypad_;
    k.show();
    // The keys depend on what earlier cycles have read, so the test waits until PC control, the
    // fault and the Hand Mode bit have all arrived. Acting sooner could meet a refusal or a HAND
    // command without its bit.
    ASSERT_TRUE(WaitFor([&] {
        return k.windowTitle() == QStringLiteral(" Keypad : ONLINE (PC Control)") && k.CREF->isLit() &&
               k.FAULTLED->isLit() && KeypadState.HandBit == 4;
    }));
    struct Case {
        const char *name;
        std::function<void()> act;
        // A pointer to member, so that one loop can check a different request flag in each row.
        bool KeypadStateRecord::*request;
        Writes writes;  // Modbus/TCP
    };
    // The rows run in order on one keypad and one drive, and later ones build on earlier ones: PC
    // Control ON needs the OFF before it. HAND writes 5 to register 1, which is the run value 1
    // together with the HandBit 4 awaited above.
    const Case cases[] = {
        {"AUTO", [&] { k.Run->click(); }, &KeypadStateRecord::RequestRun, {{1, 1}}},
        {"HAND", [&] { k.HAND->click(); }, &KeypadStateRecord::RequestHand, {{292, 1}, {1, 5}}},
        {"OFF", [&] { k.STOP1->click(); }, &KeypadStateRecord::RequestStop, {{1, 0}}},
        {"RESET", [&] { k.Image10->pressed(); }, &KeypadStateRecord::RequestReset, {{1, 8}}},
        {"set-point knob",
         [&] {
             // Holding and releasing the slider imitates a user's drag. The request is made on
             // release, so setValue() without this pair would change the box but queue nothing.
             k.FKNOB->setSliderDown(true);
             k.FKNOB->setValue(50);
             k.FKNOB->setSliderDown(false);
         },
         &KeypadStateRecord::RequestSetpoint, {{640, 72}, {2320, 0}}},
        {"hand-reference knob",
         [&] {
             // 25 percent of the drive's maximum of 50.00 is 12.50, sent in hundredths as 1250.
             // The hand-reference box below reaches the same value by typing.
             k.FKNOB2->setSliderDown(true);
             k.FKNOB2->setValue(25);
             k.FKNOB2->setSliderDown(false);
         },
         &KeypadStateRecord::RequestHandReference, {{293, 1250}, {2320, 0}}},
        // Letters are dropped as they are typed; Return applies the box it was typed in.
        {"set-point box", [&] { TypeInto(k.REF1, "3a1"); }, &KeypadStateRecord::RequestSetpoint, {{640, 31}, {2320, 0}}},
        {"hand-reference box", [&] { TypeInto(k.REF2, "12.5"); }, &KeypadStateRecord::RequestHandReference,
         {{293, 1250}, {2320, 0}}},
        {"PC Control OFF", [&] { k.OFF1->click(); }, &KeypadStateRecord::RequestPcOff, {{385, 0}, {384, 0}, {2320, 0}}},
        // Enabled once a cycle saw PC control off.
        {"PC Control ON",
         [&] {
             // Triggering a disabled action does nothing, so the wait is needed. A failed ASSERT
             // here leaves just this lambda, and the checks in the loop then fail for the row.
             ASSERT_TRUE(WaitFor([&] { return k.On2->isEnabled(); }));
             k.On2->trigger();
         },
         &KeypadStateRecord::RequestPcOn, {{385, 3}, {384, 0}, {2320, 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken before the act, so that the writes of earlier rows are left out.
        const size_t mark = emulator_->requests().size();
        c.act();
        // Checked before the event loop runs again, because the next cycle clears the flag when it
        // sends the request.
        EXPECT_TRUE(KeypadState.*c.request);
        // Waits with >= so that a surplus write ends the wait and shows up in the exact comparison
        // below, not as a timeout.
        EXPECT_TRUE(WaitFor([&] { return WritesFrom(mark).size() >= c.writes.size() && !(KeypadState.*c.request); }));
        EXPECT_EQ(WritesFrom(mark), c.writes);
    }
    // Moved by the box, which keeps its text (the knob's own text would be "30").
    EXPECT_EQ(k.FKNOB->value(), 21);
    // 31 of 145 is 21.4 percent, which puts the knob at 21. Going back from the knob would give
    // 145 * 0.21 = 30.45, so the box must not be rewritten when it moves the knob.
    EXPECT_EQ(k.REF1->text(), QStringLiteral("31"));
    EXPECT_TRUE(messages_.shown().empty());
    k.close();
}

TEST_F(KeypadWindow, RefusedKeysKnobsAndBoxesShowTheirBoxAndQueueNothing)
{
    // Demo mode has PC control off and no drive online, so both kinds of refusal can be reached
    // without an emulator.
    AppState.DemoMode = true;
    TOPERATOR &k = *keypad_;
    k.show();
    struct Case {
        const char *name;
        std::function<void()> act;
        const char *information;
        std::function<void()> expect;
    };
    const Case cases[] = {
        {"AUTO", [&] { k.Run->click(); }, "A Auto Mode Run Command can only be send while PC Control is ON!", [] {}},
        {"RESET", [&] { k.Image10->pressed(); }, "RESET Command is only available ONLINE!", [] {}},
        // The knob goes back to 0; the box keeps what the knob showed.
        {"set-point knob",
         [&] {
             k.FKNOB->setSliderDown(true);
             k.FKNOB->setValue(50);
             k.FKNOB->setSliderDown(false);
         },
         "Set-Point Command can only be adjusted when PC Control is ON!",
         [&] {
             EXPECT_EQ(k.FKNOB->value(), 0);
             EXPECT_EQ(k.REF1->text(), QStringLiteral("72"));
         }},
        // Limited to the maximum, the knob moved with it.
        {"set-point box above the maximum", [&] { TypeInto(k.REF1, "200"); },
         "Set-Point Command can only be adjusted when PC Control is ON!",
         [&] {
             EXPECT_EQ(k.REF1->text(), QStringLiteral("145"));
             EXPECT_EQ(k.FKNOB->value(), 100);
         }},
        // No number: the box gets its last number back.
        {"hand-reference box with no number", [&] { TypeInto(k.REF2, "1.2.3"); },
         "Hand Reference can only be adjusted when PC Control is ON!",
         [&] { EXPECT_EQ(k.REF2->text(), QStringLiteral("0.00")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each row, so that a size of 1 means this act showed exactly one box.
        messages_.clear();
        c.act();
        ASSERT_EQ(messages_.shown().size(), 1u);
        EXPECT_EQ(messages_.last().icon, platform::MessageIcon::Information);
        EXPECT_EQ(messages_.last().text, QString::fromLatin1(c.information));
        c.expect();
        for (bool requested : {KeypadState.RequestRun, KeypadState.RequestReset, KeypadState.RequestSetpoint,
                               KeypadState.RequestHandReference})
            EXPECT_FALSE(requested);
    }
    k.close();
}

TEST_F(KeypadWindow, BoxLeftWithNoNumberGetsTheDrivesLastValueBackAndSendsNothing)
{
    GoOnline();
    ASSERT_FALSE(HasFatalFailure());
    emulator_->setRegister(1024, 128);
    emulator_->setRegister(293, 4321);
    TOPERATOR &k = *keypad_;
    k.show();
    ASSERT_TRUE(WaitFor([&] { return k.REF1->text() == QStringLiteral("25") && KeypadState.HandBit == 4; }));
    // HAND shows the drive's hand reference.
    k.HAND->click();
    // 4321 is in hundredths, hence 43.21. The wait also covers the HAND request being used up, so
    // its writes are in the log before the mark below is taken.
    ASSERT_TRUE(WaitFor([&] { return k.REF2->text() == QStringLiteral("43.21") && !KeypadState.RequestHand; }));
    // 43.21 of the maximum 50.00 is 86.4 percent, so the knob stands at 86.
    EXPECT_EQ(k.FKNOB2->value(), 86);

    const size_t mark = emulator_->requests().size();
    // The key rule accepts dots, so these texts reach the box but do not form a number when Return
    // applies them.
    TypeInto(k.REF1, ".");
    TypeInto(k.REF2, "..");
    EXPECT_EQ(k.REF1->text(), QStringLiteral("25"));
    EXPECT_EQ(k.REF2->text(), QStringLiteral("43.21"));
    EXPECT_FALSE(KeypadState.RequestSetpoint);
    EXPECT_FALSE(KeypadState.RequestHandReference);
    // Two more status reads give a wrongly queued write time to go out. Checking the log at once
    // would pass even if a request were waiting for the next cycle.
    const int cycles = StatusReads();
    ASSERT_TRUE(WaitFor([&] { return StatusReads() >= cycles + 2; }));
    EXPECT_EQ(WritesFrom(mark), Writes{});
    EXPECT_TRUE(messages_.shown().empty());
    k.close();
}

TEST_F(KeypadWindow, LostLinkBlinksItsWarning)
{
    GoOnline();
    ASSERT_FALSE(HasFatalFailure());
    TOPERATOR &k = *keypad_;
    k.show();
    ASSERT_TRUE(WaitFor([&] { return k.windowTitle().contains(QStringLiteral("PC Control")); }));
    emulator_->setFaults(EmulatorFaults{.silent = true});
    ASSERT_TRUE(WaitFor([&] { return k.CommLostTimer->isActive(); }));
    // Two ticks show that the warning keeps blinking and was not raised just once.
    TickCount blinks(*k.CommLostTimer);
    ASSERT_TRUE(WaitFor([&] { return blinks.ticks >= 2; }));
    emulator_->clearFaults();
    ASSERT_TRUE(WaitFor([&] { return !k.CommLostTimer->isActive(); }));
    // The timer may stop in either phase of the blink, so the label must be hidden explicitly when
    // the link returns.
    EXPECT_FALSE(k.COMMLOSTLABEL->isVisibleTo(&k));
    k.close();
}

TEST_F(KeypadWindow, ShownOverAPollingWindowItGoesHomeAndOutlivesThatWindow)
{
    AppState.DemoMode = true;
    TOPERATOR &k = *keypad_;
    // Has no parent and is deleted by the test itself, to imitate a window that goes away under
    // the keypad.
    auto *poller = new QDialog;
    poller->show();

    k.ShowKeypadOver(poller);
    EXPECT_EQ(k.parentWidget(), poller);
    EXPECT_TRUE(k.isWindow());
    EXPECT_TRUE(k.isVisible());
    EXPECT_FALSE(k.isModal());
    // Shown again: brought to the front, not moved.
    k.ShowKeypadOver(&home_);
    EXPECT_EQ(k.parentWidget(), poller);

    k.close();
    // Closing hands the keypad back to its home window, so it is no longer a child of the poller.
    EXPECT_EQ(k.parentWidget(), &home_);

    // Over the window again, which is then closed and freed while the keypad is up.
    k.ShowKeypadOver(poller);
    ASSERT_EQ(k.parentWidget(), poller);
    // Deleting a QWidget deletes its children, so the keypad must have moved home before the
    // poller's destructor reaches them. Otherwise keypad_ would be left owning a freed window.
    poller->hide();
    delete poller;
    QPointer<TOPERATOR> alive(&k);
    ASSERT_TRUE(alive);
    EXPECT_EQ(k.parentWidget(), &home_);
    // Qt hides a widget when its parent changes, so staying visible means that the keypad is shown
    // again after the move.
    EXPECT_TRUE(k.isVisible());
    k.close();
}

} // namespace
} // namespace pemtra::test
