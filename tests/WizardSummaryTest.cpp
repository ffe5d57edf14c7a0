// The setup wizards' page change without windows: stepping, the Summary
// page's sentences, the digital input check and the multiplex texts.

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "wizard/WizardSummary.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

namespace pemtra {
namespace {

// Each row gives a page and its expected neighbours in both directions, so the two stepping
// functions are checked against each other as well as at the ends.
TEST(WizardStepping, EachWizardStepsThroughItsOwnPages)
{
    struct Case {
        const WizardConfig *config;
        int from;
        int next;
        int previous;
    };
    // The single-pump wizard leaves out page 10: 9 steps to 11, and 11 steps back to 9. The other
    // two go through 10. At the ends a step returns the same page: 14 stays 14, the single-pump
    // wizard stops at 1 going back, and the contactor wizard stops at 0.
    const Case cases[] = {
        {&SinglePumpWizardConfig(), 9, 11, 8},  {&SinglePumpWizardConfig(), 11, 12, 9},
        {&SinglePumpWizardConfig(), 1, 2, 1},   {&SinglePumpWizardConfig(), 14, 14, 13},
        {&ContactorWizardConfig(), 9, 10, 8},   {&ContactorWizardConfig(), 10, 11, 9},
        {&ContactorWizardConfig(), 11, 12, 10}, {&ContactorWizardConfig(), 0, 1, 0},
        {&NetworkWizardConfig(), 9, 10, 8},     {&NetworkWizardConfig(), 14, 14, 13},
        {&NetworkWizardConfig(), 1, 2, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(NextWizardPage(*c.config, c.from), c.next) << c.config->windowClass.toStdString() << " " << c.from;
        EXPECT_EQ(PreviousWizardPage(*c.config, c.from), c.previous)
            << c.config->windowClass.toStdString() << " " << c.from;
    }
}

// Holds a form and its indicators without a window. A test fills in texts, list positions and lit
// LEDs, calls a summary function, and reads the sentences back from the form's labels. Because
// labels stay in the form between calls, a test can also check which ones a call leaves alone.
class WizardSummaryTexts : public ::testing::Test {
protected:
    WizardSummaryTexts() { Use(SinglePumpWizardConfig()); }

    // A form of the wizard with lists of a few items and unit labels "u".
    void Use(const WizardConfig &config)
    {
        // Use sets the version as well as the form, so a test that needs another version must set
        // it after Use has run.
        DriveSelection.SoftwareVersionIndex = 6;
        // Replaces the whole form, dropping texts and choices set earlier. The indicators are not
        // touched and keep what the test has lit.
        form = MakeWizardForm(config);
        for (const char *list : {"P201", "P208", "P301", "P410", "P501", "B509", "B512", "H308", "O101", "O102",
                                 "O107", "O108", "H101", "H102", "H103", "H104", "H105", "H201", "H202", "P908",
                                 "P912"}) {
            WizardControl &c = form.Control(QString::fromLatin1(list));
            // Every list gets the same five entries, so positions 0 to 4 can be selected in any of
            // them. The two digits in front matter for the digital inputs, where they are the
            // function code.
            c.items = {"00-a", "01-b", "02-c", "03-d", "04-e"};
            c.index = 0;
        }
        // A one-letter unit shows where a sentence inserts it. Units missing from this list are
        // not set here, which is why some expected sentences below have a bare blank after a
        // number.
        for (const char *unit : {"P104Ext", "P105Ext", "P202Ext", "P203Ext", "P302Ext", "P303Ext", "P304Ext",
                                 "P305Ext", "P306Ext", "P309Ext", "P310Ext", "P909Ext", "P910Ext", "P911Ext",
                                 "P913Ext", "P914Ext", "P915Ext", "B514Ext", "P206Ext", "P209Ext"})
            form.labels[QString::fromLatin1(unit)] = QStringLiteral("u");
    }
    ~WizardSummaryTexts() override
    {
        // The ratings and the selection are global, so both are put back for the tests that
        // follow.
        DriveSelection = m_selection;
        DriveRatings = m_ratings;
    }
    void Set(std::initializer_list<std::pair<const char *, const char *>> texts)
    {
        for (const auto &[name, text] : texts) form.SetText(QString::fromLatin1(name), QString::fromLatin1(text));
    }
    // Sets the position without a range check, so a test can select only what the list holds.
    void Select(const char *list, int index) { form.Control(QString::fromLatin1(list)).index = index; }
    // The LED's enum value is used directly as the array index. `on` defaults to true; passing
    // false switches off an LED lit earlier in the same test.
    void Light(WizardLed led, bool on = true) { indicators.leds[static_cast<size_t>(led)] = on; }
    QString Label(const char *name) const { return form.Label(QString::fromLatin1(name)); }

    // These copies are taken before the constructor body calls Use, so they hold the values from
    // before the fixture changed anything.
    DriveSelectionRecord m_selection = DriveSelection;
    DriveRatingsRecord m_ratings = DriveRatings;
    WizardForm form = MakeWizardForm(SinglePumpWizardConfig());
    WizardIndicators indicators;
};

TEST_F(WizardSummaryTexts, TheSummaryDescribesTheChoicesAndDisablesWhatIsOff)
{
    // A maximum input voltage of 510 is expected to appear as 460V in the motor line.
    DriveRatings.InputVoltageMax = 510;
    Set({{"E201", "12.0"}, {"E106", "60.0"}, {"MotorRPM", "1750"}, {"P106", "30.00"}, {"C101", "10.0"},
         {"C102", "20.0"}});
    form.labels["C101Ext"] = "sec";
    form.labels["P106Ext"] = "Hz";
    // No LED is lit yet, so the features tied to one must read DISABLED, while the plain settings
    // are described in full.
    FillSummary(form, indicators);
    EXPECT_EQ(Label("PUMP_SYSTEM_01"), "Simplex (Single Pump)");
    EXPECT_EQ(Label("PUMP_MOTOR_SETUP"), "460V / 12.0 A. / 60.0 Hz / 1750 RPM");
    EXPECT_EQ(Label("PUMP_START_MODE"), "Keypad");
    EXPECT_EQ(Label("PUMP_REF_MODE"), "Keypad");
    EXPECT_EQ(Label("PUMP_MIN_SPEED"), "30.00 Hz");
    EXPECT_EQ(Label("ACC_DEC_TIME"), "10.0 sec / 20.0 sec");
    EXPECT_EQ(Label("HANDMODE_REF"), "Analog Input A1 (0-10V)");
    for (const char *off : {"PUMP_FEEDBACK_LOSS", "PUMP_START_LEVEL", "LOW_FEEDBACK", "HIGH_FEEDBACK",
                            "PUMP_SLEEP_MODE", "NOT_MAINTAIN_SETPOINT", "SPECIAL_START", "SPECIAL_STARTA"})
        EXPECT_EQ(Label(off), "DISABLED") << off;
    EXPECT_EQ(Label("SPECIAL_START2"), "-");

    // -1 means that no option is chosen, which gives the invalid text for the pump system and the
    // start mode. The flag set to true only shows once runSource becomes 0 below, when the same
    // "Keypad" gains "+ Auto Start".
    form.choices = {-1, -1, -1, 0, true, {}, {}};
    // With P410 at 1 the minimum speed is given in RPM: the unchanged 30.00 Hz from above now
    // reads 2100 RPM.
    Select("P410", 1);
    FillSummary(form, indicators);
    EXPECT_EQ(Label("PUMP_SYSTEM_01"), "<Invalid Setting>");
    EXPECT_EQ(Label("PUMP_START_MODE"), "<Invalid Setting>");
    EXPECT_EQ(Label("PUMP_MIN_SPEED"), "2100 RPM");
    form.choices.runSource = 0;
    FillSummary(form, indicators);
    EXPECT_EQ(Label("PUMP_START_MODE"), "Keypad + Auto Start");
}

TEST_F(WizardSummaryTexts, StartLevelSentencesFollowSoftwareDirectionAndSign)
{
    Light(WizardLed::StartLevel);
    Set({{"P105", "10"}});
    struct Case {
        int version;
        int direction;
        const char *level;
        const char *text;
    };
    // Version 4 words the sentence with a colon, version 6 without. With version 6 a negative
    // level counts from the set-point: -2.5 loses its sign and becomes "- 2.5" for direction 0 but
    // "+ 2.5" for direction 1. The strings are compared character by character, so wording has to
    // change here and in the summary code together.
    const Case cases[] = {
        {4, 0, "5", "Start: when feedback falls below 5 u for 10 u"},
        {4, 1, "5", "Starts: when feedback exceeds 5 u for 10 u"},
        {6, 0, "5", "Start when feedback falls below 5 u for 10 u"},
        {6, 0, "-2.5", "Start when feedback < (system set-point - 2.5 u) for 10 u"},
        {6, 1, "-2.5", "Start when when feedback > (system set-point + 2.5 u) for 10 u"},
    };
    for (const Case &c : cases) {
        // Overrides the version 6 that the fixture's constructor set through Use.
        DriveSelection.SoftwareVersionIndex = c.version;
        Select("B509", c.direction);
        Set({{"P104", c.level}});
        FillSummary(form, indicators);
        EXPECT_EQ(Label("PUMP_START_LEVEL"), c.text) << c.version << " " << c.level;
    }
}

TEST_F(WizardSummaryTexts, SleepSentencesKeepTheirTextWhereNoCaseApplies)
{
    Light(WizardLed::Sleep);
    Set({{"P202", "20"}, {"P203", "5"}, {"MotorRPM2", "600"}, {"P106", "30"}});
    form.labels["P106Ext"] = "Hz";
    struct Case {
        int direction;
        int mode;
        int radio;
        bool minimumNote;
        const char *text;
    };
    // The order of the rows matters: the last one matches no sentence and expects the text left by
    // the row before it. Radio 3 in the second row takes its threshold from MotorRPM2, hence 600
    // instead of 20, and the minimum-speed note in the third row switches to P106 and its unit, 30
    // Hz.
    const Case cases[] = {
        {0, 0, 0, false, "Activates when output frequency falls below 20 u for 5 u"},
        {0, 0, 3, false, "Activates when motor rpm falls below 600 u for 5 u"},
        {0, 0, 0, true, "Activates when output frequency equals 30 Hz for 5 u"},
        {0, 2, 2, false, "Activates when feedback level rises above 20 u for 5 u"},
        {1, 1, 1, false, "Activates when output Current level falls below 20 u for 5 u"},
        {1, 3, 3, false, "Activates when output Current level falls below 20 u for 5 u"},  // unchanged
    };
    for (const Case &c : cases) {
        Select("B509", c.direction);
        Select("P201", c.mode);
        form.choices.sleepMode = c.radio;
        // Written for every row, so the note set in the third one does not reach the rows after
        // it.
        indicators.sleepMinSpeedNote = c.minimumNote;
        FillSummary(form, indicators);
        EXPECT_EQ(Label("PUMP_SLEEP_MODE"), c.text) << c.direction << " " << c.mode;
    }
}

TEST_F(WizardSummaryTexts, FeedbackLossPrechargeAndThrustSentences)
{
    Light(WizardLed::FeedbackLoss);
    Light(WizardLed::Precharge);
    Light(WizardLed::Thrust);
    // With H308 at 1 the loss level is shown as a current. 25 becomes 8.00 mA, which agrees with a
    // 4 to 20 mA range: 4 + 0.25 * 16.
    Select("H308", 1);
    Select("B512", 2);
    Set({{"B513", "25"}, {"B514", "3"}, {"P401", "40"}, {"P402", "45"}, {"P403", "2"}, {"P404", "1.0"},
         {"P405", "30"}, {"P406", "2.0"}});
    // Giving H104 a function with code 85 and selecting it is what adds the Low Water clause to
    // the pre-charge sentence.
    form.Control("H104").items[1] = "85-Low Water";
    Select("H104", 1);
    FillSummary(form, indicators);
    EXPECT_EQ(Label("PUMP_FEEDBACK_LOSS"), "FAULT: 8.00 mA / 3 u");
    // The double blank after 45 and the blank at the end are where unset units would stand; both
    // are part of the exact text.
    EXPECT_EQ(Label("SPECIAL_START"), "Upon start pre-charge is activated running motor at 45  for 2 ");
    EXPECT_EQ(Label("SPECIAL_START2"), "Deactivates when timer expires or feedback level rises above 40  or Low "
                                       "Water input is no longer active");
    EXPECT_EQ(Label("SPECIAL_STARTA"),
              "Upon start thrust mode is active and pump motor accelerates to 30  using an acceleration time of 1.0 ");
    EXPECT_EQ(Label("SPECIAL_START2A"), "Thrust deceleration time: 2.0 ");
    // The second half changes two conditions while all three LEDs stay lit. A disabled P406 turns
    // the thrust deceleration line into "-", and B512 at 0 makes feedback loss read DISABLED in
    // spite of its LED.
    form.Control("P406").enabled = false;
    Select("B512", 0);
    FillSummary(form, indicators);
    EXPECT_EQ(Label("SPECIAL_START2A"), "-");
    EXPECT_EQ(Label("PUMP_FEEDBACK_LOSS"), "DISABLED");
}

TEST_F(WizardSummaryTexts, OverCyclingPiAndRestartTextsComeAfterTheInputCheck)
{
    Light(WizardLed::OverCycling);
    Light(WizardLed::Restart);
    Set({{"P206", "1"}, {"P209", "2.0"}, {"B502", "1.00"}, {"B503", "3.0"}});
    form.labels["B503Ext"] = "sec";
    Select("P208", 3);
    Select("B509", 1);
    // Entries 0 and 2 are chosen, but only entry 0 also has its LED lit, and just one name follows
    // "Pemtra Std". The blank after that name is part of the text.
    form.choices.restartP407 = {true, false, true};
    indicators.restartLeds[0].lit = true;
    indicators.restartLeds[2].lit = false;
    // These texts come from a second function, separate from FillSummary, so it is called here on
    // its own.
    FillSummaryAfterInputCheck(form, indicators);
    EXPECT_EQ(Label("PUMP_OVER_CYCLING"), "Compensate set-point by 2.0 u when system cycles 1 time during normal operation");
    EXPECT_EQ(Label("PI_CONTROL"), "Reverse Operation");
    EXPECT_EQ(Label("PI_CONTROL2"), "Proportional Gain: 1.00, Integral Time: 3.0 sec");
    EXPECT_EQ(Label("AUTO_RESTART_INFO"), "Pemtra Std, LL ");
    // A count of 1 gave "1 time"; 3 must give the plural. P208 moves from compensating (3) to
    // faulting (2), which also drops the set-point amount from the sentence.
    Set({{"P206", "3"}});
    Select("P208", 2);
    // LED 0 is still lit, so the name must vanish because of the cleared choice alone.
    form.choices.restartP407 = {};
    FillSummaryAfterInputCheck(form, indicators);
    EXPECT_EQ(Label("PUMP_OVER_CYCLING"), "Fault when system cycles 3 times during normal operation");
    EXPECT_EQ(Label("AUTO_RESTART_INFO"), "Pemtra Std");
    // Switching the restart LED off disables the whole line, whatever the choices are. P208 at 0
    // does the same for over-cycling although its LED stays lit.
    Light(WizardLed::Restart, false);
    Select("P208", 0);
    FillSummaryAfterInputCheck(form, indicators);
    EXPECT_EQ(Label("AUTO_RESTART_INFO"), "DISABLED");
    EXPECT_EQ(Label("PUMP_OVER_CYCLING"), "DISABLED");
}

TEST_F(WizardSummaryTexts, TheDigitalInputCheckRefusesDuplicateFunctionsOffTheDigitalIoPage)
{
    const QString duplicate =
        QStringLiteral("OPE03: Digital input configuration is incorrect, no duplicate functions are allowed.");
    struct Case {
        std::array<const char *, 5> inputs;
        int page;
        bool shown;
        std::optional<QString> message;
    };
    // Only the leading code counts: "03-a" and "03-b" differ as texts but are duplicates. Codes 15
    // and 17 differ, yet together they give both messages, joined without a separator. The last
    // two rows repeat the duplicate pair and expect no message, once because the page is the
    // digital I/O page, 11, and once because the wizard is not shown.
    const Case cases[] = {
        {{"03-a", "04-b", "05-c", "06-d", "07-e"}, 5, true, std::nullopt},
        {{"03-a", "03-b", "05-c", "06-d", "07-e"}, 5, true, duplicate},
        {{"0F-a", "0F-b", "21-c", "21-d", "07-e"}, 5, true, std::nullopt},  // multi-function codes may repeat
        {{"15-a", "17-b", "05-c", "06-d", "07-e"}, 5, true,
         duplicate + "Digital input configuration is incorrect, fast-stop NO and NC commands are not allowed."},
        {{"03-a", "03-b", "05-c", "06-d", "07-e"}, 11, true, std::nullopt},
        {{"03-a", "03-b", "05-c", "06-d", "07-e"}, 5, false, std::nullopt},
    };
    for (const Case &c : cases) {
        const char *lists[] = {"H101", "H102", "H103", "H104", "H105"};
        for (size_t i = 0; i < 5; ++i) {
            // Replaces the fixture's five entries with a single one, so position 0 selects exactly
            // the text under test.
            form.Control(QString::fromLatin1(lists[i])).items = {QString::fromLatin1(c.inputs[i])};
            Select(lists[i], 0);
        }
        form.activePage = c.page;
        form.wizardShown = c.shown;
        EXPECT_EQ(DigitalInputCheck(form), c.message) << c.inputs[0] << " " << c.inputs[1] << " " << c.page;
    }
}

TEST_F(WizardSummaryTexts, ContactorMultiplexSentencesFollowModePumpsAndDirection)
{
    Use(ContactorWizardConfig());
    // Each parameter gets a different number, so a sentence built from the wrong one fails. P309
    // and P310, for example, are the switch-off frequencies of pump 2 (20) and pump 3 (25).
    Set({{"P302", "40"}, {"P303", "3"}, {"P304", "5"}, {"P305", "4"}, {"P306", "6"}, {"P309", "20"}, {"P310", "25"}});
    struct Case {
        int pumps;
        int mode;
        int direction;
        // The slot of the sentence in `details`. With two pumps, slot 0 switches pump 2 on and
        // slot 1 switches it off. With three, slot 1 is pump 3 on, slot 2 pump 2 off and slot 3
        // pump 3 off.
        size_t index;
        const char *line;
        const char *sentence;
    };
    // The first number is one less than the pump count, so 1 means two pumps. In the feedback
    // modes the direction swaps the comparison: for direction 0 a pump turns on when the error is
    // less than P303 and off when it exceeds P305; for direction 1 it is the other way round.
    const Case cases[] = {
        {1, 0, 0, 0, "Lead/Lag based on output frequency", "PUMP 2 turns ON when the output frequency remains 40 u for 5 u"},
        {1, 0, 1, 1, "Lead/Lag based on output frequency",
         "PUMP 2 turns OFF when the output frequency falls below 20 u for 6 u"},
        {2, 0, 0, 3, "Lead/Lag based on output frequency", "PUMP 3 turns OFF when output frequency falls below 25 u for 6 u"},
        {1, 1, 0, 0, "Lead/Lag based on feedback signal",
         "PUMP 2 turns ON when the system regulation error is less than 3 u for 5 u"},
        {2, 1, 1, 1, "Lead/Lag based on feedback signal",
         "PUMP 3 turns ON when Pump 2 is ON and system regulation error exceeds 3 u for 5 u"},
        {2, 1, 1, 3, "Lead/Lag based on feedback signal",
         "PUMP 3 turns OFF when the system regulation error is less than 4 u for 6 u"},
        {1, 2, 0, 1, "Lead/Lag based on output frequency and feedback",
         "PUMP 2 turns OFF when the output frequency falls below 20 u and the system regulation error is exceeds 4 u for 6 u"},
        {2, 2, 0, 2, "Lead/Lag based on output frequency and feedback",
         "PUMP 2 turns OFF when PUMP 3 is OFF and the output frequency falls below 20 u and the system regulation "
         "error exceeds 4 u for 6 u"},
        {2, 2, 1, 1, "Lead/Lag based on output frequency and feedback",
         "PUMP 3 turns ON when PUMP 2 is ON and the output frequency remains above 40 u and the system regulation "
         "error exceeds 3 u for 5 u"},
    };
    for (const Case &c : cases) {
        form.choices.pumpCount = c.pumps;
        Select("P301", c.mode);
        Select("B509", c.direction);
        // The result comes back in two places: the headline is written to the form's label, the
        // detail sentences are returned.
        const MultiplexSummary summary = BuildMultiplexSummary(form, indicators);
        EXPECT_TRUE(summary.multiInfoShown);
        EXPECT_TRUE(summary.multiplexLit);
        EXPECT_EQ(Label("MULTIPLEX_OPERATION"), c.line);
        EXPECT_EQ(summary.details[c.index], c.sentence) << c.pumps << " " << c.mode << " " << c.direction;
        // The slot after the last sentence must be empty: slot 2 for two pumps, slot 4 for three.
        // An empty QString compares equal to a null one.
        EXPECT_EQ(summary.details[c.pumps == 1 ? 2 : 4], QString());
    }
    // A mode beyond the table keeps the line and builds nothing.
    Select("P301", 3);
    EXPECT_EQ(BuildMultiplexSummary(form, indicators).details[0], QString());
    EXPECT_EQ(Label("MULTIPLEX_OPERATION"), "Lead/Lag based on output frequency and feedback");

    // P301 still points beyond the table, so DISABLED here shows that a single pump is decided
    // before the mode is looked at.
    form.choices.pumpCount = 0;
    const MultiplexSummary onePump = BuildMultiplexSummary(form, indicators);
    EXPECT_FALSE(onePump.multiInfoShown);
    EXPECT_FALSE(onePump.multiplexLit);
    EXPECT_EQ(Label("MULTIPLEX_OPERATION"), "DISABLED");
}

TEST_F(WizardSummaryTexts, TheNetworkSummaryDescribesLeadAndLag)
{
    Use(NetworkWizardConfig());
    // P909 to P911 feed the lead sentence and P913 to P915 the lag one. The lag mode chosen below
    // uses feedback only, so P913's 30 must not appear.
    Set({{"P909", "45"}, {"P910", "2"}, {"P911", "10"}, {"P913", "30"}, {"P914", "3"}, {"P915", "8"}});
    Select("P908", 2);
    Select("P912", 1);
    // Lit beforehand to prove that the call itself clears this warning; the indicators are changed
    // as well as read.
    indicators.warnings[22] = true;
    const MultiplexSummary summary = BuildMultiplexSummary(form, indicators);
    EXPECT_TRUE(summary.multiInfoShown);
    EXPECT_TRUE(summary.multiplexLit);
    EXPECT_FALSE(indicators.warnings[22]);
    EXPECT_EQ(Label("MULTIPLEX_OPERATION"), "Lead based on output frequency and feedback");
    EXPECT_EQ(summary.details[0], "New Pump turns ON when the output frequency remains above 45 u and the system "
                                  "regulation error is less than 2 u for 10 u");
    EXPECT_EQ(Label("MULTIPLEX_OPERATION2"), "Lag based on feedback signal");
    EXPECT_EQ(summary.details[1], "Lag Pump turns OFF when the system regulation error exceeds 3 u for 8 u");
    // The second argument is the number of sentences to include. The heading and each sentence end
    // with two carriage returns, the last one too.
    EXPECT_EQ(MultiplexDetailsText(summary.details, 2),
              "Multiplex Operation Details\r\r" + summary.details[0] + "\r\r" + summary.details[1] + "\r\r");

    // A flow-meter lead keeps its caption and builds no sentence.
    Select("P908", 3);
    EXPECT_EQ(BuildMultiplexSummary(form, indicators).details[0], QString());
    EXPECT_EQ(Label("MULTIPLEX_OPERATION"), "Lead based on output frequency and feedback");
    // BuildMultiplexSummary leaves this label alone, so it stays empty until FillSummary runs.
    EXPECT_EQ(Label("PUMP_SYSTEM_01"), QString());
    FillSummary(form, indicators);
    EXPECT_EQ(Label("PUMP_SYSTEM_01"), "Multiplex Network");
}

} // namespace
} // namespace pemtra
