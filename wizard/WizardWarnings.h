#pragma once
// The setup wizards' function LEDs and their 23 warnings as one rule table,
// the twice-a-second evaluation over the wizard's controls, and the Active
// Warnings list that the page change keeps in line with the warnings.

#include "wizard/WizardEngine.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace pemtra {

enum class WizardLed {
    StartLevel,
    Sleep,
    Restart,
    Precharge,
    Thrust,
    OverCycling,
    Protection,
    LowFeedback,
    HighFeedback,
    FeedbackLoss,
};
constexpr int WizardLedCount = 10;
constexpr int WizardWarningCount = 23;

// One of the six small LEDs of the restart check boxes `P407_L1`..`P408_L3`.
struct RestartLedState {
    bool lit = false;
    bool red = true;  // else lime
};

// What the evaluation shows; it also reads what its previous run left.
struct WizardIndicators {
    std::array<bool, WizardLedCount> leds{};
    std::array<bool, WizardWarningCount + 1> warnings{};  // [code 1..23] label visible
    bool digitalInputLed = false;      // `DigitalInputAdditionalSettings`, blinking
    bool sleepMinSpeedNote = false;    // `Sleep_min_speed`
    bool sleepDisableButton = false;   // `SLEEP_ACTIVE_LED_BTN_DIS`
    bool feedbackLossLevelWarning = false;  // `Feedback_loss_level_warning`
    bool thrustAccelTimeShown = false;  // `THRUST_ACCEL_TIME`, `ThrustAccTime`
    bool thrustDecelTimeShown = false;  // `ThrustDecTime`
    std::array<RestartLedState, 6> restartLeds{};  // P407_LED1..3, P408_LED1..3

    bool Led(WizardLed led) const { return leds[static_cast<size_t>(led)]; }
};

// Everything a rule reads: the wizard's controls and the indicators as far
// as the current run has set them.
struct WizardRuleInputs {
    const WizardForm &form;
    const WizardIndicators &now;
    bool newerSoftware;   // software-version index 5 or more
    int versionIndex;
    double Value(const char *control) const;
    int Position(const char *control) const;
    double FeedbackMaximum() const { return form.setpointDisplay.value; }
};

// A function LED: its LED, caption label and "Disable" button; on when the
// condition holds. The sleep LED has its own rule (`condition` is null).
struct WizardLedRule {
    WizardLed led;
    int step;  // its place in the evaluation order
    const char *ledName;
    const char *captionLabel;  // "Enabled"/"Disabled"; empty: none
    const char *disableButton;
    bool (*condition)(const WizardRuleInputs &);
};

// A warning: its code, label, caption and the evaluation step or the page
// change that sets it. `shown` gives true (show), false (hide) or no value
// (leave the label as it is).
struct WizardWarningRule {
    int code;
    const char *label;
    const char *caption;
    int step;  // 0: set by the page change, not by the evaluation
    std::optional<bool> (*shown)(const WizardRuleInputs &);
};

const std::vector<WizardLedRule> &WizardLedRules();
const std::vector<WizardWarningRule> &WizardWarningRules();
const WizardWarningRule &WarningRule(int code);

// The evaluation (Timer1Timer): LEDs, their extras and warnings 1 to 21 in
// their order; later steps read what earlier steps of the same run set.
void EvaluateWizard(const WizardForm &form, WizardIndicators &indicators);
// The multiplex warnings 22 and 23 that the page change sets from the pump
// count and the contactor outputs `H201`, `H202` (never in the network wizard).
void SetMultiplexWarnings(const WizardForm &form, WizardIndicators &indicators);
// The page "View Warnings" opens for a warning code; -1 leaves the page.
int WarningPage(const WizardConfig &config, int code);

// The Active Warnings list (`WarningListBox1`), shared by the three wizards.
struct ActiveWarningItem {
    QString text;
    int code = 0;
    bool acknowledged = false;
};

struct ActiveWarningList {
    std::vector<ActiveWarningItem> items;
    int selected = -1;

    bool IsWarningListed(int code) const;
    // Deletes the first item of the code; then the first item is selected when
    // two or more remain, none otherwise.
    void RemoveWarning(int code);
    // The page change's step: visible labels not listed are added, unchecked,
    // in code order; hidden ones removed; listed visible ones kept as they are.
    void FollowLabels(const WizardIndicators &indicators);
    bool HasUnacknowledged() const;
    // "1 Active Warning", "3 Active Warnings" (acknowledged ones counted).
    QString CountText() const;
    void AcknowledgeAll();
};

} // namespace pemtra
