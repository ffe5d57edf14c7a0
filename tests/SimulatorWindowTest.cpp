// The pump simulator window offscreen: what a showing sets up, the switches
// and sliders the model reads, the lamps and pages it shows, the edits, the
// reset button, the parameter button's pump-mode check and what closing
// undoes. The model's clock is driven by hand.

#include "SimulatorTables.h"
#include "TestSupport.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/ValueConversions.h"
#include "platform/MainCommand.h"
#include "platform/MessageLayer.h"
#include "platform/windows/Led.h"
#include "platform/windows/NumericEdit.h"
#include "platform/windows/SevenSegmentDisplay.h"
#include "platform/windows/StripChart.h"
#include "wizard/PumpSimulator.h"
#include "wizard/windows/SimulatorPictures.h"
#include "wizard/windows/SimulatorWindow.h"
#include "tests/ScriptedMessages.h"

#include <QCheckBox>
#include <QDial>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>

namespace pemtra::test {
namespace {

// Gives each test a shown simulator window on a sandboxed parameter table, with the model's clock
// stopped. A test changes widgets, parameters or the shared SimulatorState, calls Run to let the
// model take a step, and then reads the lamps, labels and state. Changes to inputs reach the
// displays through such a step, so checks made before it would see the old picture. The editor
// tests also turn the event loop, because the window's check for edits runs on a timer.
class SimulatorWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is filled before the window is shown, because showing works out the slider
        // ranges from it. SetSimulatorParameter also finds only numbers that are already in the
        // table.
        AddSimulatorParameters();
        DriveRatings.CurrentResolution = 0.1f;
        SetSimulatorParameter("E2-01", 20);
        window.show();
        // The test moves the model's time itself.
        window.CaseTimer->stop();
    }

    // AdvanceClockTo takes the total time, not a step: Run(2) followed by Run(0.1) passes 2000 and
    // then 2100. Fractions of a millisecond are cut off.
    void Run(double seconds)
    {
        elapsedMs += static_cast<int64_t>(seconds * 1000);
        window.AdvanceClockTo(elapsedMs);
    }
    // findChild gives null when no child has the name, and the callers use the result at once, so
    // the name must match the object name exactly.
    platform::Led *Lamp(const char *name) { return window.findChild<platform::Led *>(QLatin1String(name)); }
    QString Label(const char *name) { return window.findChild<QLabel *>(QLatin1String(name))->text(); }

    // Members are destroyed in reverse order, so the window goes while the table and the message
    // recorder still exist.
    DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
    TSimulator window;
    int64_t elapsedMs = 0;
};

TEST_F(SimulatorWindow, ShowingSetsUpCaptionsRangesAndTimers)
{
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pemtra Simulator"));
    EXPECT_EQ(window.S1Label->text(), QStringLiteral("AUTO RUN"));
    // CaseTimer is left out here because SetUp has already stopped it.
    EXPECT_TRUE(window.CHARTTIMER->isActive());
    EXPECT_TRUE(window.Tank->isActive());
    EXPECT_TRUE(window.InitializationTimer->isActive());
    // P1-03 = 100: a set-point range of 0 to 100 without decimals.
    EXPECT_EQ(window.SetPoint->maximum(), 100);
    EXPECT_DOUBLE_EQ(window.SliderValue(window.Feedback), 0);
    // E2-01 = 20 A at 0.1 A: half of it, with one decimal.
    EXPECT_DOUBLE_EQ(window.SliderValue(window.Output_Current), 10);
    EXPECT_EQ(window.AMP_VALUE->text(), QStringLiteral("10.0 A"));
    // The unit is taken from FB_UNIT instead of being spelled out, so this checks that the two
    // labels agree.
    EXPECT_EQ(window.Set_point_label->text(), QStringLiteral("Set-Point (%1)").arg(Label("FB_UNIT")));
    // Closing stops every timer.
    window.close();
    EXPECT_FALSE(window.CaseTimer->isActive());
    EXPECT_FALSE(window.CHARTTIMER->isActive());
    EXPECT_FALSE(window.Tank->isActive());
}

TEST_F(SimulatorWindow, RatedCurrentOfZeroGivesARangeOf100)
{
    // SetUp has already shown the window with 20 A, so it must be closed and shown again for the
    // new values to count. A range of 100 puts the slider at its half, 50, and a resolution of 1
    // leaves no decimals.
    window.close();
    SetSimulatorParameter("E2-01", 0);
    DriveRatings.CurrentResolution = 1;
    window.show();
    EXPECT_DOUBLE_EQ(window.SliderValue(window.Output_Current), 50);
    EXPECT_EQ(window.AMP_VALUE->text(), QStringLiteral("50 A"));
}

TEST_F(SimulatorWindow, SetpointEditIsLimitedToTheSliderRange)
{
    struct Case {
        const char *typed;
        double value;
        // Empty text and text that is no number both give 0, and 250 is cut to the maximum of 100.
        const char *edit;
    } cases[] = {{"", 0, "0"}, {"250", 100, "100"}, {"42", 42, "42"}, {"1.2.3", 0, "0"}};
    for (const Case &c : cases) {
        window.Setpoint_edit->setText(QString::fromLatin1(c.typed));
        // Setting the text does not make the edit lose the focus, so its exit handler is called by
        // hand.
        window.Setpoint_editExit();
        EXPECT_DOUBLE_EQ(window.SliderValue(window.SetPoint), c.value) << c.typed;
        EXPECT_EQ(window.Setpoint_edit->text(), QString::fromLatin1(c.edit)) << c.typed;
        EXPECT_EQ(window.SETPOINT_DISPLAY->text(), QString::fromLatin1(c.edit)) << c.typed;
    }
    // The percent readout of the display under "Set-Point".
    window.SetPoint_PCT->setChecked(true);
    // 25 of a maximum of 100 is 25.0 percent, with one decimal where the edit above shows whole
    // numbers.
    window.MoveSlider(window.SetPoint, 25);
    EXPECT_EQ(window.SETPOINT1->text(), QStringLiteral("25.0"));
    EXPECT_EQ(window.Set_point_label->text(), QStringLiteral("Set-Point (%)"));
}

TEST_F(SimulatorWindow, RunSwitchAndSlidersDriveTheModelAndItsDisplays)
{
    window.S1->setChecked(true);
    // The set-point lies 60 above the feedback, which gives the PI control a reason to raise the
    // output.
    window.MoveSlider(window.SetPoint, 80);
    window.MoveSlider(window.Feedback, 20);
    Run(2);
    // A reference, not a copy, so the feedback check after the second Run sees the new value.
    const SimulatorStateRecord &s = SimulatorState;
    EXPECT_EQ(s.SimRunState, 2);
    EXPECT_GT(s.SimOutputPercent, 10);
    // The expected texts are formatted from the model's own values, so this checks that display
    // and model agree and does not fix a speed.
    EXPECT_EQ(window.FOUT->text(), FormatFixed(s.SimOutputFrequency, 0));
    EXPECT_EQ(window.MOTORRPM_OUTPUT->text(), FormatFixed(s.SimMotorRpm, 0));
    EXPECT_TRUE(window.findChild<MotorPicture *>(QStringLiteral("MOTOR1_MODE0"))->isRunning());
    EXPECT_TRUE(window.findChild<PipePicture *>(QStringLiteral("MainPipe1_Mode0"))->isFlowing());
    EXPECT_TRUE(Lamp("PUMP1_MODE0")->isLit());
    EXPECT_TRUE(Lamp("SYSTEM_OK_LED")->isLit());
    EXPECT_TRUE(window.PI_OUTPUT->text().endsWith(QStringLiteral(" %")));
    // A closed valve adds its share of the maximum to the feedback.
    window.ValveSliders[0]->setValue(90);
    Run(0.1);
    // The slider's 20 plus a share of 10 from the maximum of 100.
    EXPECT_FLOAT_EQ(s.SimFeedback, 30);
    EXPECT_FALSE(window.findChild<ValvePicture *>(QStringLiteral("VALVE1"))->isOpen());
}

TEST_F(SimulatorWindow, InputSwitchesTakeTheirFunctionsFromH1)
{
    // Hand mode on S5, thermostat normally closed on S7.
    SetSimulatorParameter("H1-03", 0x80);
    SetSimulatorParameter("H1-05", 0x87);
    // InputSwitches counts from 0 and H1 from 1, so index 4 belongs to H1-05 and index 2 to H1-03.
    // The normally closed thermostat input goes on first, since off means a fault.
    window.InputSwitches[4]->setChecked(true);
    window.InputSwitches[2]->setChecked(true);
    // S1 is not touched in this test: the hand mode input and this setting are enough to get the
    // drive running.
    window.HANDMODEPOT->setValue(50);
    Run(1);
    EXPECT_EQ(SimulatorState.SimRunState, 6);
    ASSERT_TRUE(SimulatorState.SimDriveWord & SimDriveRunning);
    // S7 off while the output runs: the thermostat fault latches and stops the drive.
    window.InputSwitches[4]->setChecked(false);
    Run(0.1);
    EXPECT_TRUE(Lamp("THERMOSTAT_FAULT_LED")->isLit());
    EXPECT_TRUE(Lamp("DRIVE_FAULT_LED")->isLit());
    EXPECT_FALSE(Lamp("SYSTEM_OK_LED")->isLit());
    EXPECT_TRUE(window.RESETBUTTON->isEnabled());
}

TEST_F(SimulatorWindow, ContactLampsFollowTheirOutputFunctionOrStayAsTheyAre)
{
    SetSimulatorParameter("H2-01", 0x42);
    SetSimulatorParameter("H1-01", 0x25);  // an external pump fault variant
    window.InputSwitches[0]->setChecked(true);
    Run(0.1);
    EXPECT_TRUE(Lamp("M1M2LED")->isLit());
    SetSimulatorParameter("H2-01", 0x00);
    window.InputSwitches[0]->setChecked(false);
    // The switch goes off first, so that it cannot raise the fault again, and the latched fault is
    // cleared by hand. A lamp still lit after the next step has then kept its old state.
    SimulatorState.SimFaultWord = 0;
    Run(0.1);
    EXPECT_TRUE(Lamp("M1M2LED")->isLit());
}

TEST_F(SimulatorWindow, PumpPageFollowsPumpModeAndNetworkSize)
{
    struct Case {
        float mode, drives;
        // In mode 3 the page depends on P9-25: 2 drives give the two-pump page, 8 the page that
        // mode 2 shows.
        const char *page;
    } cases[] = {{0, 0, "One_Pump_Tab"}, {2, 0, "cxTabSheet2"}, {3, 2, "two_pump_tab"}, {3, 8, "cxTabSheet2"}};
    for (const Case &c : cases) {
        SetSimulatorParameter("P1-01", c.mode);
        SetSimulatorParameter("P9-25", c.drives);
        Run(0.05);
        EXPECT_EQ(window.PumpSystem->currentWidget()->objectName(), QString::fromLatin1(c.page)) << c.mode;
    }
}

TEST_F(SimulatorWindow, ProtectionLabelByTheSoftwareVersion)
{
    DriveSelection.SoftwareVersionIndex = 2;
    // The fault is written straight into the shared state instead of being provoked through the
    // model. The label shows a dash while it stands and its text again once the word is 0.
    SimulatorState.SimFaultWord = SimFaultPrimeLoss;
    Run(0.05);
    EXPECT_EQ(window.PumpProtectionLabel->text(), QStringLiteral("-"));
    EXPECT_TRUE(Lamp("PUMP_PROTECTION_FAULT_LED")->isLit());
    SimulatorState.SimFaultWord = 0;
    Run(0.05);
    EXPECT_EQ(window.PumpProtectionLabel->text(), QStringLiteral("PPF / Prime Loss"));
}

TEST_F(SimulatorWindow, ResetButtonRefusesWhileRunIsOnThenClears)
{
    SimulatorState.SimFaultWord = SimFaultHighFeedback;
    window.S1->setChecked(true);
    // The step lets the window enable the button for the fault. A click on a disabled button does
    // nothing, so the refusal could not be tested without it.
    Run(0.05);
    ASSERT_TRUE(window.RESETBUTTON->isEnabled());
    window.RESETBUTTON->click();
    EXPECT_EQ(messages.last().text, QStringLiteral("Remove run command first before resetting the Pemtra!"));
    EXPECT_NE(SimulatorState.SimFaultWord, 0);
    window.S1->setChecked(false);
    window.RESETBUTTON->click();
    Run(0.05);
    EXPECT_EQ(SimulatorState.SimFaultWord, 0);
    EXPECT_FALSE(window.RESETBUTTON->isEnabled());
}

// Stands for the main window's parameter menu: the chosen group editor opens
// after the menu call has returned, and edits the table while it is open.
class EditorStandIn : public MainCommandRunner {
public:
    // Called without a check, so it must be set before the parameter button is clicked, as must
    // the messages pointer, which is not owned.
    std::function<void()> edit;
    bool messageWhileOpen = false;
    platform::ScriptedMessages *messages = nullptr;

    bool RunCommand(MainCommand command) override
    {
        if (command != MainCommand::ParameterEdit) return false;
        // Queued, so RunCommand returns before the editor exists and the caller cannot take the
        // return for the end of the editing.
        QTimer::singleShot(0, [this] {
            QDialog editor;
            // The edit is made at once; the editor then stays open for a few
            // ticks of a timer as fast as the simulator's edit check, started
            // after it, so that check has run while the editor was open
            // however slowly the machine serves timers.
            QTimer ticks;
            ticks.setInterval(50);
            int ticked = 0;
            QObject::connect(&ticks, &QTimer::timeout, &editor, [this, &editor, &ticks, &ticked] {
                // The fourth tick comes about 200 ms after the edit. The messages are looked at
                // before accept, so one shown by then came too early.
                if (++ticked < 4) return;
                ticks.stop();
                messageWhileOpen = !messages->shown().empty();
                editor.accept();
            });
            // Queued before exec, which blocks until accept, so that the edit runs inside the
            // editor's own event loop.
            QTimer::singleShot(0, &editor, [this, &ticks] {
                edit();
                ticks.start();
            });
            editor.exec();
        });
        return true;
    }
};

TEST_F(SimulatorWindow, PumpModeChangedInTheEditorResetsTheSimulatorAfterItCloses)
{
    EditorStandIn editor;
    editor.messages = &messages;
    // The runner is registered for the whole program but lives on this test's stack, so it is
    // taken off again at the end.
    RegisterMainCommandRunner(&editor);
    window.S1->setChecked(true);
    window.MoveSlider(window.SetPoint, 80);
    Run(1);
    // Without an output above 0 here, the later check for 0 would not show a reset.
    ASSERT_GT(SimulatorState.SimOutputPercent, 0);
    editor.edit = [] { SetSimulatorParameter("P1-01", 2); };
    window.Edit_Item_Button->click();
    // The click returns before the editor opens. Waiting turns the event loop, which runs the
    // editor and the window's check.
    ASSERT_TRUE(WaitFor([&] { return !messages.shown().empty(); }));
    EXPECT_FALSE(editor.messageWhileOpen);
    EXPECT_EQ(messages.last().text, QStringLiteral("Pumping Mode has changed, Pemtra simulator will now be reset."));
    EXPECT_FALSE(window.S1->isChecked());
    EXPECT_EQ(SimulatorState.SimOutputPercent, 0);
    EXPECT_EQ(SimulatorState.SimRunState, 1);
    // SetUp stopped this timer, so finding it active shows that the reset started it again.
    EXPECT_TRUE(window.CaseTimer->isActive());
    RegisterMainCommandRunner(nullptr);
}

TEST_F(SimulatorWindow, NetworkSizeChangeResetsOtherEditsKeepTheSimulatorRunning)
{
    EditorStandIn editor;
    editor.messages = &messages;
    RegisterMainCommandRunner(&editor);
    DriveSelection.SoftwareVersionIndex = 6;
    SetSimulatorParameter("P1-01", 3);
    SetSimulatorParameter("P9-25", 4);
    // Not an edit under test: this value serves as the sign that the last wait below looks for.
    SetSimulatorParameter("d1-01", 30);
    window.S1->setChecked(true);
    bool edited = false;
    editor.edit = [&] {
        SetSimulatorParameter("P9-25", 5);  // still three pumps, but another network
        edited = true;
    };
    window.Edit_Item_Button->click();
    ASSERT_TRUE(WaitFor([&] { return edited && !messages.shown().empty(); }));
    // A network size change counts as a pump-mode change in network mode.
    messages.clear();
    window.S1->setChecked(true);
    edited = false;
    editor.edit = [&] {
        SetSimulatorParameter("P1-06", 10);
        edited = true;
    };
    window.Edit_Item_Button->click();
    // No message is due this time, so the wait ends when the set-point slider stands at the 30
    // given to d1-01.
    ASSERT_TRUE(WaitFor([&] { return edited && window.SliderValue(window.SetPoint) == 30; }));
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(window.S1->isChecked());
    RegisterMainCommandRunner(nullptr);
}

TEST_F(SimulatorWindow, ClosingResetsModelSwitchesAndChart)
{
    window.S1->setChecked(true);
    window.InputSwitches[1]->setChecked(true);
    SimulatorState.SimFaultWord = SimFaultThermostat;
    // Runs the chart's timer once by hand, so that closing has something to clear.
    FireTimer(*window.CHARTTIMER);
    window.close();
    EXPECT_FALSE(window.S1->isChecked());
    EXPECT_FALSE(window.InputSwitches[1]->isChecked());
    EXPECT_EQ(SimulatorState.SimFaultWord, 0);
    EXPECT_EQ(window.PumpChart1->data().pointCount(), 0);
}

} // namespace
} // namespace pemtra::test
