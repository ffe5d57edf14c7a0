// The setup wizards' function LEDs and warnings over the wizard's controls,
// and the Active Warnings list that follows them at page changes.

#include "drive_model/DriveState.h"
#include "wizard/WizardRecords.h"
#include "wizard/WizardWarnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <utility>

namespace pemtra {
namespace {

// A single-pump form with lists of a few items and every function off.
// The case lambdas set up the fixture from outside its members.
class WizardRules : public ::testing::Test {
public:
    // Reset is also called from inside a test: the case table below runs many cases on one fixture
    // object, and each must start from this same state.
    WizardRules() { Reset(); }

    // Puts back the version as well as the form, since cases call DriveAt(4) and would otherwise
    // hand version 4 to the next case.
    void Reset()
    {
        DriveSelection.SoftwareVersionIndex = 6;
        form = MakeWizardForm(SinglePumpWizardConfig());
        // Evaluation reads results of the run before, such as the sleep LED and the feedback-loss
        // LED, so a fresh start needs cleared indicators as well as a new form.
        indicators = {};
        // The lists get eight items with the two-digit code equal to the index, so the indexes the
        // cases select, up to 4, name an existing item.
        for (const char *list : {"P201", "P208", "P407", "P408", "B512", "H101", "H102", "H103", "H104", "H105"}) {
            WizardControl &c = form.Control(QString::fromLatin1(list));
            c.items = {"00-a", "01-b", "02-c", "03-d", "04-e", "05-f", "06-g", "07-h"};
            c.index = 0;
        }
        // The cases around 150 are picked against this record: P104 at 150 leaves warning 1 off
        // and 160 shows it.
        form.setpointDisplay = {150, 1};
    }
    void DriveAt(int version) { DriveSelection.SoftwareVersionIndex = version; }
    // DriveSelection is a global shared with other tests in the program, so the version written by
    // a test must not outlive it.
    ~WizardRules() override { DriveSelection = m_selection; }

    void Set(std::initializer_list<std::pair<const char *, const char *>> texts)
    {
        for (const auto &[name, text] : texts) form.SetText(QString::fromLatin1(name), QString::fromLatin1(text));
    }
    void Select(const char *list, int index) { form.Control(QString::fromLatin1(list)).index = index; }
    // Works on the fixture's own indicators without clearing them, so a second call continues from
    // the first. The blinking and previous-run checks depend on that; use Reset where a clean
    // start is wanted.
    const WizardIndicators &Evaluate()
    {
        EvaluateWizard(form, indicators);
        return indicators;
    }
    // The warning code is the index itself: code 14 is element 14, and element 0 belongs to no
    // warning.
    bool Shown(int code) const { return indicators.warnings[static_cast<size_t>(code)]; }
    bool Led(WizardLed led) const { return indicators.Led(led); }

    // Member initialisers run before the constructor body, so this copy is taken before Reset
    // writes version 6 into the global.
    DriveSelectionRecord m_selection = DriveSelection;
    WizardForm form;
    WizardIndicators indicators;
};

TEST_F(WizardRules, TheRuleTableHoldsEveryWarningOnceInCodeOrder)
{
    const auto &rules = WizardWarningRules();
    ASSERT_EQ(rules.size(), 23u);
    // Position i must hold code i + 1. With 23 rules this gives the codes 1 to 23 with no gap and
    // no duplicate.
    for (size_t i = 0; i < rules.size(); ++i) EXPECT_EQ(rules[i].code, static_cast<int>(i) + 1);
    EXPECT_STREQ(WarningRule(14).caption,
                 "Warning: Auto restart enabled forTransducer Loss but actual function is disabled.");
    EXPECT_STREQ(WarningRule(22).label, "Multiplex_warning");
    EXPECT_EQ(WizardLedRules().size(), static_cast<size_t>(WizardLedCount));
}

TEST_F(WizardRules, TheStartLevelLightsAboveZeroAndWithNewerSoftwareBelowZeroToo)
{
    struct Case {
        int version;
        const char *level;
        bool on;
    };
    // Zero is off at both versions. The rows that differ are those with -5: off at version 4, lit
    // at version 6.
    const Case cases[] = {{4, "0", false}, {4, "-5", false}, {4, "3", true},
                          {6, "0", false}, {6, "-5", true},  {6, "3", true}};
    for (const Case &c : cases) {
        DriveSelection.SoftwareVersionIndex = c.version;
        Set({{"P104", c.level}});
        Evaluate();
        EXPECT_EQ(Led(WizardLed::StartLevel), c.on) << c.version << " " << c.level;
    }
}

TEST_F(WizardRules, TheSleepLedAndTheMinimumSpeedNoteFollowTheSleepRule)
{
    struct Case {
        int version;
        int mode;
        const char *start;
        const char *level;
        const char *minimum;
        bool led;
        bool note;
    };
    const Case cases[] = {
        {6, 1, "5", "3", "30", true, false},   // not mode 0: any level above 0
        {6, 1, "0", "3", "30", false, false},  // no start level, no sleep
        {4, 0, "5", "20", "30", false, false}, // older: the level must reach the minimum
        {4, 0, "5", "40", "30", true, false},
        {6, 0, "0", "40", "30", false, false},
        {6, 0, "5", "40", "30", true, false},
        {6, 0, "5", "20", "30", false, true},
        {6, 0, "5", "0", "30", true, true},    // sleeping at the minimum speed
    };
    // There is no Reset between rows, so a row sets the version, the mode and the three texts
    // itself. A new input to the rule needs a column here or a fixed value before the loop.
    for (const Case &c : cases) {
        DriveSelection.SoftwareVersionIndex = c.version;
        Select("P201", c.mode);
        Set({{"P104", c.start}, {"P202", c.level}, {"P106", c.minimum}});
        Evaluate();
        EXPECT_EQ(Led(WizardLed::Sleep), c.led) << c.version << " " << c.mode << " " << c.level;
        EXPECT_EQ(indicators.sleepMinSpeedNote, c.note) << c.version << " " << c.mode << " " << c.level;
    }
    // A negative level with newer software leaves the LED as it was.
    Select("P201", 0);
    Set({{"P104", "5"}, {"P202", "-1"}, {"P106", "30"}});
    // Lit by hand so that the check does not hang on the last row of the table, which happens to
    // leave the LED lit too. An evaluation that switched it off at level -1 would fail below.
    indicators.leds[static_cast<size_t>(WizardLed::Sleep)] = true;
    Evaluate();
    EXPECT_TRUE(Led(WizardLed::Sleep));
}

// Each warning with a case that shows it and one that hides it.
TEST_F(WizardRules, EachWarningShowsExactlyUnderItsCondition)
{
    // The cases are functions because they touch different things: texts, list choices, the
    // version and the restart choices. They take the fixture as a parameter, so the table can be
    // built before Reset prepares the form.
    struct Case {
        int code;
        std::function<void(WizardRules &)> shows;
        std::function<void(WizardRules &)> hides;
    };
    // Warnings 11, 12, 15 and 17 need an L501 above 0, so their showing and hiding halves both
    // start with this. The hiding half then fails for its own reason and not for a missing
    // restart. Warning 13 is the reverse case: there L501 at 1 hides it.
    const auto restart = [](WizardRules &t) { t.Set({{"L501", "3"}}); };
    const Case cases[] = {
        {1, [](WizardRules &t) { t.Set({{"P104", "160"}}); }, [](WizardRules &t) { t.Set({{"P104", "150"}}); }},
        // The sleep LED needs a level at the minimum: only thrust bearing raises the reference above it.
        {2, [](WizardRules &t) { t.DriveAt(4); t.Set({{"P104", "5"}, {"P202", "40"}, {"P106", "30"}, {"P405", "45"}}); },
            [](WizardRules &t) { t.DriveAt(4); t.Set({{"P104", "5"}, {"P202", "40"}, {"P106", "30"}, {"P405", "0"}}); }},
        {3, [](WizardRules &t) { t.Select("P201", 2); t.Set({{"P104", "5"}, {"P202", "160"}}); },
            [](WizardRules &t) { t.Select("P201", 2); t.Set({{"P104", "5"}, {"P202", "140"}}); }},
        {4, [](WizardRules &t) { t.Set({{"P104", "0"}, {"P202", "5"}}); },
            [](WizardRules &t) { t.Set({{"P104", "1"}, {"P202", "5"}}); }},
        {5, [](WizardRules &t) { t.Select("P201", 4); t.Set({{"P601", "0"}, {"P202", "5"}}); },
            [](WizardRules &t) { t.Select("P201", 4); t.Set({{"P601", "2"}, {"P202", "5"}}); }},
        {6, [](WizardRules &t) { t.Set({{"P405", "45"}, {"P106", "30"}}); },
            [](WizardRules &t) { t.Set({{"P405", "25"}, {"P106", "30"}}); }},
        {19, [](WizardRules &t) { t.Set({{"P405", "45"}, {"P106", "30"}}); },
             [](WizardRules &t) { t.Set({{"P405", "0"}, {"P106", "30"}}); }},
        {7, [](WizardRules &t) { t.Set({{"P107", "151"}}); }, [](WizardRules &t) { t.Set({{"P107", "149"}}); }},
        {8, [](WizardRules &t) { t.DriveAt(4); t.Set({{"P403", "2"}, {"P107", "10"}, {"P108", "100"}}); },
            [](WizardRules &t) { t.DriveAt(6); t.Set({{"P403", "2"}, {"P107", "10"}, {"P108", "100"}}); }},
        {9, [](WizardRules &t) { t.Set({{"P109", "151"}}); }, [](WizardRules &t) { t.Set({{"P109", "150"}}); }},
        {10, [](WizardRules &t) { t.Set({{"P111", "200"}}); }, [](WizardRules &t) { t.Set({{"P111", "100"}}); }},
        {11, [restart](WizardRules &t) { restart(t); t.form.choices.restartP407[0] = true; t.Set({{"P107", "0"}}); },
             [restart](WizardRules &t) { restart(t); t.form.choices.restartP407[0] = true; t.Set({{"P107", "10"}}); }},
        {12, [restart](WizardRules &t) { restart(t); t.form.choices.restartP407[1] = true; t.Set({{"P109", "200"}}); },
             [restart](WizardRules &t) { restart(t); t.form.choices.restartP407[1] = true; t.Set({{"P109", "100"}}); }},
        {13, [](WizardRules &t) { t.Select("P408", 1); }, [](WizardRules &t) { t.Select("P408", 1); t.Set({{"L501", "1"}}); }},
        {15, [restart](WizardRules &t) { restart(t); t.form.choices.restartP408[0] = true; },
             [restart](WizardRules &t) { restart(t); t.form.choices.restartP408[0] = true; t.Set({{"P111", "5"}}); }},
        {17, [restart](WizardRules &t) { restart(t); t.form.choices.restartP408[2] = true; },
             [restart](WizardRules &t) {
                 restart(t);
                 t.form.choices.restartP408[2] = true;
                 // Hiding warning 17 is shown here with both inputs changed, the P206 text and the
                 // P208 choice. The case does not tell whether one of them alone would do.
                 t.Set({{"P206", "3"}});
                 t.Select("P208", 1);
             }},
        {18, [](WizardRules &t) { t.Set({{"P402", "5"}, {"P403", "0"}}); },
             [](WizardRules &t) { t.Set({{"P402", "5"}, {"P403", "1"}}); }},
    };
    // Code 14 has no row: hiding it takes a second evaluation after the feedback-loss LED comes
    // on, and this loop evaluates once per half. The restart test below covers it.
    for (const Case &c : cases) {
        for (bool shown : {true, false}) {
            // Without this the hiding half would still hold the texts, choices and version of the
            // showing half. Warning 8, for example, has equal texts in both halves and differs in
            // version 4 against 6.
            Reset();
            (shown ? c.shows : c.hides)(*this);
            Evaluate();
            EXPECT_EQ(Shown(c.code), shown) << "code " << c.code;
        }
    }
}

TEST_F(WizardRules, ThrustBearingMovesTheSleepWarningsReferenceToItsFrequency)
{
    DriveSelection.SoftwareVersionIndex = 4;
    // Level 40 reaches the minimum 30, so the sleep LED is lit. P405 at 45 is above that minimum,
    // which shows 6 and 19, and it lifts the reference for warning 2 from 30 to 45. With P405 at
    // 0, the same level 40 shows no warning 2.
    Set({{"P104", "5"}, {"P202", "40"}, {"P106", "30"}, {"P405", "45"}});
    Evaluate();
    EXPECT_TRUE(Shown(6));
    EXPECT_TRUE(Shown(19));
    EXPECT_TRUE(Shown(2));  // 40 is below the thrust frequency 45
    EXPECT_TRUE(indicators.thrustAccelTimeShown);
    EXPECT_FALSE(indicators.thrustDecelTimeShown);
}

TEST_F(WizardRules, SleepWarningsStayAsTheyWereAtTheNewerSleepModes)
{
    Set({{"P104", "5"}, {"P202", "5"}});
    Select("P201", 3);
    // Set by hand, because at mode 3 the evaluation leaves both as they are while the sleep LED is
    // lit. P104 and P202 at 5 keep it lit, since outside mode 0 any level above 0 is enough.
    indicators.warnings[2] = indicators.warnings[3] = true;
    Evaluate();
    EXPECT_TRUE(Shown(2));
    EXPECT_TRUE(Shown(3));
    // With the LED off the two warnings are cleared even at mode 3, so a kept warning cannot
    // outlast sleep itself.
    Set({{"P104", "0"}});  // the sleep LED goes off
    Evaluate();
    EXPECT_FALSE(Shown(2));
    EXPECT_FALSE(Shown(3));
}

TEST_F(WizardRules, RestartWarningsNeedARestartAndAVersionAboveTwo)
{
    form.choices.restartP407 = {true, true, true};
    form.choices.restartP408 = {true, true, true};
    // L501 at 3 turns the restarts on for the choices set above, and P109 at 200 lies above the
    // 150 of the form, which is what warning 12 looks for.
    Set({{"L501", "3"}, {"P109", "200"}});
    Evaluate();
    for (int code : {11, 12, 15, 17}) EXPECT_TRUE(Shown(code)) << code;
    EXPECT_FALSE(Shown(16));  // loss of prime never warns
    EXPECT_TRUE(indicators.restartLeds[0].lit);
    EXPECT_TRUE(indicators.restartLeds[0].red);
    // Index 4 goes with the second P408 choice, the one whose warning 16 stays off: its LED lights
    // for the restart but does not turn red, unlike index 0 with warning 11.
    EXPECT_TRUE(indicators.restartLeds[4].lit);
    EXPECT_FALSE(indicators.restartLeds[4].red);

    // The transducer-loss warning reads the feedback-loss LED of the previous run.
    EXPECT_TRUE(Shown(14));
    Select("B512", 1);
    Set({{"B513", "10"}});
    // This run still sees the LED as the run before left it, off, so warning 14 stays. The same
    // run lights the LED, and the next one then clears the warning.
    Evaluate();
    EXPECT_TRUE(Shown(14));
    Evaluate();
    EXPECT_FALSE(Shown(14));
    EXPECT_FALSE(indicators.restartLeds[2].red);

    // Taking the restart away clears warning 11, but the restart LED keeps its last lit and red
    // state. The two must not be expected to change together.
    Set({{"L501", "0"}});
    Evaluate();
    EXPECT_FALSE(Shown(11));
    EXPECT_TRUE(indicators.restartLeds[0].lit);
    EXPECT_TRUE(indicators.restartLeds[0].red);

    // The warnings have to go off at version 2 although the restart choices are still set and L501
    // is back at 3.
    DriveSelection.SoftwareVersionIndex = 2;
    Set({{"L501", "3"}});
    Select("P407", 1);
    Evaluate();
    for (int code = 11; code <= 17; ++code) EXPECT_FALSE(Shown(code)) << code;
}

TEST_F(WizardRules, TheFeedbackLossLevelWarningShowsWhileDetectionIsChosenButOff)
{
    DriveSelection.SoftwareVersionIndex = 4;
    Select("B512", 1);
    Set({{"B513", "0"}});
    Evaluate();
    EXPECT_FALSE(Led(WizardLed::FeedbackLoss));
    EXPECT_TRUE(indicators.feedbackLossLevelWarning);
    // Nothing but the version changes here: B512 at 1 with level 0 counts as off with a warning at
    // version 4, and as on without one at version 6.
    DriveSelection.SoftwareVersionIndex = 6;
    Evaluate();
    EXPECT_TRUE(Led(WizardLed::FeedbackLoss));
    EXPECT_FALSE(indicators.feedbackLossLevelWarning);
}

TEST_F(WizardRules, TheDigitalInputLedBlinksWhileAnInputNeedsSettings)
{
    Evaluate();
    EXPECT_FALSE(indicators.digitalInputLed);
    // The code at the start of the item text decides, not the index: item 1 was "01-b" and would
    // not light the LED.
    form.Control("H103").items[1] = "73-Special";
    Select("H103", 1);
    Evaluate();
    EXPECT_TRUE(indicators.digitalInputLed);
    // Nothing has changed since the last run, yet the result flips. The LED toggles per
    // evaluation, so the number of calls matters to these checks.
    Evaluate();
    EXPECT_FALSE(indicators.digitalInputLed);
}

TEST_F(WizardRules, MultiplexWarningsFollowThePumpCountAndTheContactorOutputs)
{
    struct Case {
        const WizardConfig *config;
        int pumps;
        const char *m1m2;
        const char *m3m4;
        bool warning22;
        bool warning23;
    };
    // With pumpCount 1, code 40 must be on one of the two outputs, and 41 on both does not do.
    // With pumpCount 2, both 40 and 41 are needed, in either order. The last two rows use the
    // unsuitable outputs of the first row and expect no warning in the other wizards.
    const Case cases[] = {
        {&ContactorWizardConfig(), 1, "00-Run", "01-Fault", true, false},
        {&ContactorWizardConfig(), 1, "01-Fault", "40-Pump 2 Control", false, false},
        {&ContactorWizardConfig(), 1, "40-Pump 2 Control", "41-Pump 3 Control", false, false},
        {&ContactorWizardConfig(), 1, "41-Pump 3 Control", "41-Pump 3 Control", true, false},
        {&ContactorWizardConfig(), 2, "40-Pump 2 Control", "01-Fault", false, true},
        {&ContactorWizardConfig(), 2, "41-Pump 3 Control", "40-Pump 2 Control", false, false},
        {&SinglePumpWizardConfig(), 0, "00-Run", "01-Fault", false, false},
        {&NetworkWizardConfig(), -1, "00-Run", "01-Fault", false, false},
    };
    for (const Case &c : cases) {
        // The form is new for each row but the indicators are not, so the call must also switch
        // warnings off: the first row leaves 22 on and the second expects it off.
        form = MakeWizardForm(*c.config);
        form.choices.pumpCount = c.pumps;
        // The outputs are lists: their codes come from the chosen items, as the window sets them.
        for (const auto &[list, chosen] : {std::pair{"H201", c.m1m2}, std::pair{"H202", c.m3m4}}) {
            WizardControl &control = form.Control(QString::fromLatin1(list));
            control.items = {"00-Run", "01-Fault", "40-Pump 2 Control", "41-Pump 3 Control"};
            // indexOf gives -1 for a text that is not in the list, so a new row must use one of
            // the four items exactly as written.
            control.index = static_cast<int>(control.items.indexOf(QString::fromLatin1(chosen)));
        }
        SetMultiplexWarnings(form, indicators);
        EXPECT_EQ(Shown(22), c.warning22) << c.m1m2 << " " << c.m3m4;
        EXPECT_EQ(Shown(23), c.warning23) << c.m1m2 << " " << c.m3m4;
    }
}

TEST(WizardWarningPages, ViewWarningsGoesToThePageOfTheWizard)
{
    EXPECT_EQ(WarningPage(SinglePumpWizardConfig(), 14), 4);
    EXPECT_EQ(WarningPage(ContactorWizardConfig(), 14), 8);
    EXPECT_EQ(WarningPage(ContactorWizardConfig(), 22), 11);
    EXPECT_EQ(WarningPage(NetworkWizardConfig(), 4), 6);
    // 0 and 24 lie just outside the codes 1 to 23 at either end, and -1 means that there is no
    // page to go to.
    EXPECT_EQ(WarningPage(NetworkWizardConfig(), 0), -1);
    EXPECT_EQ(WarningPage(NetworkWizardConfig(), 24), -1);
}

TEST(WizardActiveWarnings, TheListFollowsTheLabelsAndKeepsAcknowledgements)
{
    ActiveWarningList list;
    WizardIndicators indicators;
    indicators.warnings[14] = indicators.warnings[1] = true;
    list.FollowLabels(indicators);
    // Asserted, not just expected, because the next lines index the items and would read past the
    // end of a shorter list.
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].code, 1);
    EXPECT_EQ(list.items[1].code, 14);
    EXPECT_EQ(list.items[0].text, WarningRule(1).caption);
    EXPECT_TRUE(list.HasUnacknowledged());
    EXPECT_EQ(list.CountText(), "2 Active Warnings");

    list.AcknowledgeAll();
    EXPECT_FALSE(list.HasUnacknowledged());
    // Warning 3 falls between the two listed codes, so following the labels has to insert a new,
    // unacknowledged item while item 0, code 1, keeps its acknowledgement.
    indicators.warnings[3] = true;
    list.FollowLabels(indicators);
    EXPECT_TRUE(list.HasUnacknowledged());
    EXPECT_EQ(list.CountText(), "3 Active Warnings");
    EXPECT_TRUE(list.items[0].acknowledged);

    // Leaves 14 as the one item, which also checks the singular form of the count text.
    indicators.warnings[1] = indicators.warnings[3] = false;
    list.FollowLabels(indicators);
    ASSERT_EQ(list.items.size(), 1u);
    EXPECT_EQ(list.CountText(), "1 Active Warning");
    EXPECT_EQ(list.selected, -1);
    EXPECT_TRUE(list.IsWarningListed(14));
    EXPECT_FALSE(list.IsWarningListed(1));
}

} // namespace
} // namespace pemtra
