/*
 * Turns the wizard's control values into lit LEDs, visible warning labels and a list of active
 * warnings. Two rule tables hold the conditions, and EvaluateWizard walks them by step number,
 * writing each result into the same WizardIndicators that the rules read. A rule therefore sees
 * this run's result of an earlier step and the previous run's result of a later one, so a step
 * number may not be changed without checking who reads it. SetMultiplexWarnings covers the rules
 * of step 0 apart from that walk. ActiveWarningList then follows the finished flags and remembers
 * which of them were acknowledged.
 */
#include "wizard/WizardWarnings.h"

#include "drive_model/DriveState.h"
#include "drive_model/ValueConversions.h"

#include <algorithm>
#include <cmath>

namespace pemtra {

namespace {

using In = const WizardRuleInputs &;
using Shown = std::optional<bool>;

// Reads the indicators while the run is filling them, so the answer depends on the step of the
// rule that asks.
bool Led(In in, WizardLed led) { return in.now.Led(led); }
// nearbyint does the rounding, by default with halves going to the even neighbour, and lround only
// converts the result to long. A value of 0.4 or 0.5 counts as 0, and 1.5 counts as 2.
long RoundedValue(In in, const char *control) { return std::lround(std::nearbyint(in.Value(control))); }
// The restart LED is set in step 5, so a rule of a later step gets this run's value. Version
// indexes 0 to 2 give false whatever L501 holds.
bool RestartActive(In in) { return Led(in, WizardLed::Restart) && in.versionIndex > 2; }

// Sleep warnings 2 and 3 hide when the sleep LED is off or the mode is 0 to 2;
// other modes leave them as they are.
Shown SleepWarning(In in, int mode, bool condition)
{
    // With the LED lit and the list at 2, the rule for mode 0 hides its label and the rule for
    // mode 2 goes by its condition. At 3 or 4 both return no value and the labels keep their
    // state.
    const int position = in.Position("P201");
    if (Led(in, WizardLed::Sleep) && position == mode && condition) return true;
    if (!Led(in, WizardLed::Sleep) || (position >= 0 && position <= 2)) return false;
    return std::nullopt;
}

// The option code of a contactor output: the first two characters of the
// list's chosen item (a list keeps no text of its own).
QString OutputCode(In in, const char *control) { return in.form.SelectedText(QString::fromLatin1(control)).left(2); }

// The step decides when a rule runs, not its place in this table. A null condition sends the rule
// to EvaluateSleepLed, which needs to write more than the LED alone.
const std::vector<WizardLedRule> LedRules = {
    {WizardLed::StartLevel, 2, "SYSTEM_START_LED", "SYSTEM_START_LED_LABEL", "SYSTEM_START_LED_DIS_BTN",
     // With newer software a start level below 0 is relative to the set-point.
     [](In in) { return in.newerSoftware ? in.Value("P104") != 0 : in.Value("P104") > 0; }},
    {WizardLed::Sleep, 3, "SLEEP_ACTIVE_LED", "SLEEP_ACTIVE_LED_LABEL", "SLEEP_ACTIVE_LED_BTN_DIS", nullptr},
    {WizardLed::Restart, 5, "RESTART_ACTIVE_LED", "", "RESTART_ACTIVE_LED_BTN_DIS",
     [](In in) { return RoundedValue(in, "L501") > 0; }},
    {WizardLed::Precharge, 6, "PRECHARGE_ACTIVE_LED", "PRECHARGE_ACTIVE_LED_LABEL", "PRECHARGE_ACTIVE_LED_BTN_DIS",
     [](In in) { return in.Value("P403") > 0; }},
    {WizardLed::Thrust, 7, "THRUST_ACTIVE_LED", "THRUST_ACTIVE_LED_LABEL", "THRUST_ACTIVE_LED_BTN_DIS",
     [](In in) { return in.Value("P405") > 0; }},
    {WizardLed::OverCycling, 8, "OVERCYCLING_ACTIVE_LED", "OVERCYCLING_ACTIVE_LED_LABEL",
     "OVERCYCLING_ACTIVE_LED_BTN_DIS", [](In in) { return in.Value("P206") > 0 && in.Position("P208") > 0; }},
    {WizardLed::Protection, 9, "PROTECTION_ACTIVE_LED", "PROTECTION_ACTIVE_LED_LABEL", "PROTECTION_ACTIVE_LED_BTN_DIS",
     [](In in) { return in.Value("P111") > 0; }},
    {WizardLed::LowFeedback, 13, "LOW_FEEDBACK_ACTIVE_LED", "LOW_FEEDBACK_ACTIVE_LED_LABEL",
     "LOW_FEEDBACK_ACTIVE_LED_BTN_DIS",
     [](In in) { return in.Value("P107") > 0 && in.FeedbackMaximum() > in.Value("P107"); }},
    {WizardLed::HighFeedback, 15, "HIGH_FEEDBACK_ACTIVE_LED", "HIGH_FEEDBACK_ACTIVE_LED_LABEL",
     "HIGH_FEEDBACK_ACTIVE_LED_BTN_DIS", [](In in) { return in.FeedbackMaximum() > in.Value("P109"); }},
    {WizardLed::FeedbackLoss, 19, "FEEDBACK_ACTIVE_LED", "FEEDBACK_ACTIVE_LED_LABEL", "FEEDBACK_ACTIVE_LED_BTN_DIS",
     [](In in) {
         // With newer software a level of 0 still detects a lost signal.
         const long level = RoundedValue(in, "B513");
         // The level is compared after rounding, so on older software 0.4 is still 0 and leaves
         // the LED dark. A B512 position of 0 or below keeps it dark with any level.
         return in.Position("B512") > 0 && (in.newerSoftware ? level >= 0 : level > 0);
     }},
};

// WarningRule finds an entry by its place, so the entries must stay in code order with no gap:
// code 1 first, code 23 last. Rules that share a step run in this order, after the LED rules of
// that step.
const std::vector<WizardWarningRule> WarningRules = {
    {1, "START_LEVEL_LABEL", "Warning: Start level falls outside programmed feedback range (P1-03).", 17,
     [](In in) -> Shown { return in.FeedbackMaximum() < in.Value("P104"); }},
    {2, "SLEEP_WARNING1",
     "Warning: Sleep level has to be programmed to a value greater or equal than minimum pump frequency (P1-06).", 11,
     [](In in) -> Shown {
         // Thrust bearing raises the minimum frequency to its own.
         const double reference = in.now.warnings[19] ? in.Value("P405") : in.Value("P106");
         // Warning 19 belongs to step 10 and this rule to step 11, so the reference is from the
         // same run. With P106 at 40, P405 at 45 and the thrust LED lit, the reference is 45, and
         // a sleep level of 42 lights the sleep LED but still warns.
         const double level = in.Value("P202");
         return SleepWarning(in, 0, level < reference && (!in.newerSoftware || level != 0));
     }},
    {3, "SLEEP_WARNING2", "Warning: Sleep level falls outside programmed feedback range (P1-03).", 11,
     [](In in) -> Shown { return SleepWarning(in, 2, in.FeedbackMaximum() < in.Value("P202")); }},
    {4, "SLEEP_WARNING3",
     "Warning: Start Level (P1-04) has to be set to a value greater than 0 for the sleep function to be active.", 4,
     [](In in) -> Shown { return RoundedValue(in, "P104") == 0 && in.Value("P202") > 0; }},
    {5, "FLOW_METER_WARNING", "Flow meter scaling has to be set to a value greater then 0 (P6-01).", 4,
     [](In in) -> Shown {
         // P601 is rounded first, so 0.4 counts as not set. Position 4 of P201 is the flow mode,
         // and a sleep level of 0 needs no scaling and gives no warning.
         return in.newerSoftware && RoundedValue(in, "P601") == 0 && in.Position("P201") == 4 && in.Value("P202") > 0;
     }},
    {6, "THRUST_LABEL2",
     "Warning: Minimum Pump Frequency is set to Thrust bearing frequency when Thrust Bearing function is active and "
     "P4-05 > P1-06.",
     10, [](In in) -> Shown { return Led(in, WizardLed::Thrust) && in.Value("P405") > in.Value("P106"); }},
    {7, "LOW_FEEDBACK_LABEL", "Warning: Low feedback Level is greater then P1-03 feedback range.", 13,
     [](In in) -> Shown { return in.FeedbackMaximum() < in.Value("P107"); }},
    {8, "LOW_FEEDBACK_LABEL2", "Warning: Low feedback detection time is smaller than precharge time.", 14,
     [](In in) -> Shown {
         // P403 is multiplied by 60 before the comparison: a 2 there becomes 120 and warns while
         // P108 is below 120. The two LEDs come from steps 6 and 13, so both are up to date at
         // step 14.
         return !in.newerSoftware && Led(in, WizardLed::Precharge) && Led(in, WizardLed::LowFeedback) &&
                in.Value("P403") * 60 > in.Value("P108");
     }},
    {9, "HIGH_FEEDBACK_LABEL", "Warning: To enable High Feedback Level value must be lower than P1-03 feedback range.",
     15, [](In in) -> Shown { return in.FeedbackMaximum() < in.Value("P109"); }},
    {10, "PROTECTION_LABEL", "Warning: Protection level falls outside programmed feedback range (P1-03).", 12,
     [](In in) -> Shown { return Led(in, WizardLed::Protection) && in.FeedbackMaximum() < in.Value("P111"); }},
    {11, "Low_Level_FB_Restart_Warning",
     "Warning: Auto restart enabled for Low Level Feedback but actual function is disabled.", 16,
     [](In in) -> Shown {
         // The low feedback LED was set in step 13 of this run. Index 0 of restartP407 is the low
         // feedback box, in the order SetRestartLeds uses.
         return RestartActive(in) && in.form.choices.restartP407[0] && !Led(in, WizardLed::LowFeedback);
     }},
    {12, "High_Level_FB_Restart_Warning",
     "Warning: Auto restart enabled for High Level Feedback but actual function is disabled.", 16,
     [](In in) -> Shown {
         // Works like warning 11, with the high feedback LED of step 15, the last step before this
         // one.
         return RestartActive(in) && in.form.choices.restartP407[1] && !Led(in, WizardLed::HighFeedback);
     }},
    {13, "Pump_Restart_Warning",
     "Warning: Pemtra function(s) selected but auto restart function is disabled, program L5-01.", 16,
     [](In in) -> Shown {
         // This is the opposite case to the other restart warnings: functions are chosen in P407
         // or P408 while the restart LED of step 5 is off. A list at position 0 or below counts as
         // nothing chosen.
         return in.versionIndex > 2 && !Led(in, WizardLed::Restart) &&
                (in.Position("P407") > 0 || in.Position("P408") > 0);
     }},
    {14, "Restart_Transducer_Loss_Warning",
     "Warning: Auto restart enabled forTransducer Loss but actual function is disabled.", 16,
     // The feedback-loss LED is set later in the run: this reads the previous run's.
     [](In in) -> Shown {
         return RestartActive(in) && in.form.choices.restartP407[2] && !Led(in, WizardLed::FeedbackLoss);
     }},
    {15, "Not_Maintaining_Restart_Warning",
     "Warning: Auto restart enabled for Not Maintaining Set-Point but actual function is disabled.", 16,
     [](In in) -> Shown {
         // The protection LED stands for the function behind this box and was set in step 9.
         return RestartActive(in) && in.form.choices.restartP408[0] && !Led(in, WizardLed::Protection);
     }},
    {16, "Loss_Prime_Restart_Warning",
     "Warning: Auto restart enabled for Loss of Prime but actual function is disabled.", 16,
     [](In) -> Shown { return false; }},
    {17, "Pump_Over_Cycle_Restart_Warning",
     "Warning: Auto restart enabled for Pump Over Cycling but actual function is disabled.", 16,
     [](In in) -> Shown {
         // Index 2 is the over-cycling box. Index 1 between them is loss of prime, which has no
         // function LED to compare with.
         return RestartActive(in) && in.form.choices.restartP408[2] && !Led(in, WizardLed::OverCycling);
     }},
    {18, "Precharge_enable_label", "To activate Pre-charge time has to be greater than 0.", 6,
     [](In in) -> Shown { return in.Value("P402") > 0 && in.Value("P403") == 0; }},
    {19, "THRUST_LABEL1", "Warning: Thrust bearing frequency is new minimum frequency (P1-06)", 10,
     [](In in) -> Shown { return Led(in, WizardLed::Thrust) && in.Value("P405") > in.Value("P106"); }},
    {20, "Thrust_disabled_label", "Pre-charge enabled, Thrust bearing operation disabled.", 7,
     [](In) -> Shown { return false; }},
    {21, "Thrust_enable_label", "To activate thrust bearing mode frequency has to be greater than 0.", 7,
     [](In) -> Shown { return false; }},
    {22, "Multiplex_warning",
     "Warning: Multiplex mode requires at least one digital output to be programmed for pump 2 control operation.", 0,
     [](In in) -> Shown {
         // pumpCount is the id of the chosen radio button, so 1 means two pumps. One output with
         // code 40 is enough, on either contactor, to keep the label hidden.
         return in.form.choices.pumpCount == 1 && OutputCode(in, "H201") != QLatin1String("40") &&
                OutputCode(in, "H202") != QLatin1String("40");
     }},
    {23, "Multiplex_warning2", "Warning: Multiplex mode requires both digital outputs to be programmed for pump control.",
     0, [](In in) -> Shown {
         const QString a = OutputCode(in, "H201");
         const QString b = OutputCode(in, "H202");
         // The codes may stand in either order, but 40 on both outputs or 41 on both does not
         // count.
         const bool both = (a == QLatin1String("40") && b == QLatin1String("41")) ||
                           (a == QLatin1String("41") && b == QLatin1String("40"));
         // Here pumpCount 2 means three pumps, so two contactors are needed beside the first pump.
         return in.form.choices.pumpCount == 2 && !both;
     }},
};

void ApplyWarning(const WizardWarningRule &rule, const WizardRuleInputs &in, WizardIndicators &out)
{
    // No value from the rule writes nothing, which leaves the flag as the previous run or page
    // change set it.
    if (const Shown shown = rule.shown(in)) out.warnings[static_cast<size_t>(rule.code)] = *shown;
}

void EvaluateSleepLed(const WizardRuleInputs &in, WizardIndicators &out)
{
    // Sleep needs the start level LED, which step 2 has set just before this step 3. Mode 0
    // compares the level with the minimum frequency in P106; the other modes only ask for a level
    // above 0.
    const int mode = in.Position("P201");
    const bool start = out.Led(WizardLed::StartLevel);
    const double level = in.Value("P202");
    const double minimum = in.Value("P106");
    bool &led = out.leds[static_cast<size_t>(WizardLed::Sleep)];
    if (mode != 0) {
        out.sleepMinSpeedNote = false;
        led = level > 0 && start;
    } else if (!in.newerSoftware) {
        out.sleepMinSpeedNote = false;
        // On older software a level of 0 is off, and a level below the minimum is off too. With
        // P106 at 30, a level of 30 lights the LED and 29 does not.
        led = level > 0 && level >= minimum && start;
        out.sleepDisableButton = led;
    } else if (!start) {
        out.sleepMinSpeedNote = false;
        led = false;
    } else if (level >= minimum) {
        // Newer software with the start level active and P106 at 30: a level of 35 lights the LED,
        // 20 does not, and 0 lights it again through the last branch.
        led = true;
        out.sleepMinSpeedNote = false;
    } else if (level > 0) {
        led = false;
        out.sleepMinSpeedNote = true;
    } else if (level == 0) {
        // Sleeping at the minimum speed.
        led = true;
        out.sleepMinSpeedNote = true;
    }
}

void SetRestartLeds(const WizardRuleInputs &in, WizardIndicators &out)
{
    // The box states are lined up with the six LEDs: three from P407, then three from P408.
    const WizardChoices &c = in.form.choices;
    const std::array<bool, 6> checked = {c.restartP407[0], c.restartP407[1], c.restartP407[2],
                                         c.restartP408[0], c.restartP408[1], c.restartP408[2]};
    // Each code belongs to the box at the same index in `checked`; a 0 means that box can never be
    // in the warned state.
    constexpr std::array<int, 6> codes = {11, 12, 14, 15, 0, 17};  // loss of prime has no warning
    const bool active = RestartActive(in);
    for (size_t k = 0; k < out.restartLeds.size(); ++k) {
        const bool warned = active && codes[k] != 0 && out.warnings[static_cast<size_t>(codes[k])];
        // The two values are lit and red, in that order. A checked box is lit red while restart is
        // inactive or its function is disabled, and lit lime when restart is active without a
        // warning. An unchecked box stays dark.
        out.restartLeds[k] = {warned || checked[k], !active || warned};
    }
}

} // namespace

double WizardRuleInputs::Value(const char *control) const { return form.Value(QString::fromLatin1(control)); }

int WizardRuleInputs::Position(const char *control) const { return form.Position(QString::fromLatin1(control)); }

const std::vector<WizardLedRule> &WizardLedRules() { return LedRules; }

const std::vector<WizardWarningRule> &WizardWarningRules() { return WarningRules; }

// Codes run from 1 to 23. Anything else makes `at` throw std::out_of_range, and that includes 0,
// whose index wraps round to a huge number.
const WizardWarningRule &WarningRule(int code) { return WarningRules.at(static_cast<size_t>(code - 1)); }

void EvaluateWizard(const WizardForm &form, WizardIndicators &indicators)
{
    // `in` refers to `indicators` itself and not to a copy. Results written below are visible to
    // the next rule at once, which the step order relies on.
    const WizardRuleInputs in{form, indicators, DriveSelection.SoftwareVersionIndex >= 5,
                              DriveSelection.SoftwareVersionIndex};
    // Step 1: the digital input LED blinks while an input has a function with extra settings.
    bool extraSettings = false;
    for (const char *input : {"H101", "H102", "H103", "H104", "H105"}) {
        const int code = WizardOptionCode(form.SelectedText(QString::fromLatin1(input)), 1);
        extraSettings = extraSettings || code == 0x73 || code == 0x76;
    }
    // Flips on each run while such an input exists, so the blink rate is the rate of the calls.
    // Without one it goes dark at once.
    indicators.digitalInputLed = extraSettings && !indicators.digitalInputLed;

    // LEDs go before warnings within a step, so warning 18 and the precharge LED, both of step 6,
    // are set in that order. Step 0 lies outside the range and leaves warnings 22 and 23 alone.
    for (int step = 2; step <= 19; ++step) {
        for (const WizardLedRule &rule : LedRules) {
            if (rule.step != step) continue;
            if (rule.condition) indicators.leds[static_cast<size_t>(rule.led)] = rule.condition(in);
            else EvaluateSleepLed(in, indicators);
        }
        for (const WizardWarningRule &rule : WarningRules)
            if (rule.step == step) ApplyWarning(rule, in, indicators);
        // The thrust LED was decided in step 7. The deceleration time needs newer software as
        // well.
        if (step == 10) {
            indicators.thrustAccelTimeShown = indicators.Led(WizardLed::Thrust);
            indicators.thrustDecelTimeShown = indicators.Led(WizardLed::Thrust) && in.newerSoftware;
        }
        // Must follow the warnings of step 16, since the colours are taken from warnings 11, 12,
        // 14, 15 and 17.
        if (step == 16) SetRestartLeds(in, indicators);
    }
    // Needs the feedback-loss LED of step 19, so it comes after the loop. On older software, B512
    // at position 1 with B513 at 0 leaves the LED dark and shows this warning.
    indicators.feedbackLossLevelWarning = !indicators.Led(WizardLed::FeedbackLoss) && in.Position("B512") > 0;
}

void SetMultiplexWarnings(const WizardForm &form, WizardIndicators &indicators)
{
    // Both are cleared before the variant is looked at, so a wizard that skips the rules ends with
    // them hidden.
    indicators.warnings[22] = indicators.warnings[23] = false;
    if (form.config->summary != SummaryVariant::ContactorMultiplex &&
        form.config->summary != SummaryVariant::SinglePump)
        return;
    const WizardRuleInputs in{form, indicators, DriveSelection.SoftwareVersionIndex >= 5,
                              DriveSelection.SoftwareVersionIndex};
    ApplyWarning(WarningRule(22), in, indicators);
    ApplyWarning(WarningRule(23), in, indicators);
}

int WarningPage(const WizardConfig &config, int code)
{
    // The range check comes before the array access. The window treats a negative page as staying
    // where it is.
    return code >= 1 && code <= WizardWarningCount ? config.warningPages[static_cast<size_t>(code)] : -1;
}

// --- Active Warnings ------------------------------------------------------------

bool ActiveWarningList::IsWarningListed(int code) const
{
    return std::any_of(items.begin(), items.end(), [code](const ActiveWarningItem &i) { return i.code == code; });
}

void ActiveWarningList::RemoveWarning(int code)
{
    const auto it = std::find_if(items.begin(), items.end(), [code](const ActiveWarningItem &i) { return i.code == code; });
    if (it != items.end()) items.erase(it);
    // Set even when no item had the code, so a hidden warning that was never listed also resets
    // the selection.
    selected = items.size() >= 2 ? 0 : -1;
}

void ActiveWarningList::FollowLabels(const WizardIndicators &indicators)
{
    // Index 0 of the flags is unused. New items go to the end, so the list is in order of
    // appearance, and in code order within one call. A warning that was hidden and returns is a
    // new item and needs a new acknowledgement.
    for (int code = 1; code <= WizardWarningCount; ++code) {
        const bool visible = indicators.warnings[static_cast<size_t>(code)];
        if (visible && !IsWarningListed(code))
            items.push_back({QString::fromLatin1(WarningRule(code).caption), code, false});
        else if (!visible)
            RemoveWarning(code);
    }
}

bool ActiveWarningList::HasUnacknowledged() const
{
    // An empty list gives false, so no warnings and nothing but acknowledged ones look the same to
    // the caller.
    return std::any_of(items.begin(), items.end(), [](const ActiveWarningItem &i) { return !i.acknowledged; });
}

QString ActiveWarningList::CountText() const
{
    // Only a count of exactly 1 takes the singular; an empty list reads "0 Active Warnings".
    return QString::number(items.size()) +
           (items.size() == 1 ? QStringLiteral(" Active Warning") : QStringLiteral(" Active Warnings"));
}

void ActiveWarningList::AcknowledgeAll()
{
    for (ActiveWarningItem &item : items) item.acknowledged = true;
}

} // namespace pemtra
