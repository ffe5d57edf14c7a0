/*
 * Carries a wizard unit through showing, page changes and storing, working on the lists, labels
 * and choices of its form. Showing loads the controls, turns list positions into choices through
 * the Select handlers and then evaluates the result. A page change fills the summary in two halves
 * with the digital input check between them, and ends by matching the warning list to the
 * indicators. Storing puts the choices back into lists before the controls go to the table. The
 * handlers set a choice and its list together, so code that changes one should go through them.
 */
#include "wizard/WizardFlow.h"

#include "drive_model/DriveState.h"
#include "drive_model/UnitTexts.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"

#include <algorithm>

namespace pemtra {

namespace {

constexpr int FlowLastPage = 14;
constexpr int FlowDigitalIoPage = 11;

void Select(WizardForm &form, const char *list, int position) { form.Select(QString::fromLatin1(list), position); }
int ListPosition(const WizardForm &form, const char *list) { return form.Position(QString::fromLatin1(list)); }

void ApplyMultiplexPageRules(WizardForm &form)
{
    if (form.config->pumpCount == PumpCountVariant::PumpSystems) {
        ApplyAddPumpEnabling(form);
        ApplyRemovePumpEnabling(form);
    } else {
        ApplyMultiplexEnabling(form);
    }
}

void ShowPumpCount(WizardForm &form)
{
    switch (form.config->pumpCount) {
    case PumpCountVariant::OnePump:
        Select(form, "P101", 0);
        // An unchanged choice skips the handler and the enabling rules in it; ShowWizard has
        // already applied those through ApplyMultiplexPageRules.
        if (form.choices.pumpCount != 0) SelectPumpCount(form, 0);
        break;
    case PumpCountVariant::TwoOrThreePumps: {
        // Every run starts with two pumps, whatever the table holds; a P1-01
        // list without a second item leaves one pump.
        Select(form, "P101", 1);
        const int pumps = ListPosition(form, "P101") == 1 ? 1 : 0;
        if (form.choices.pumpCount != pumps) SelectPumpCount(form, pumps);
        break;
    }
    case PumpCountVariant::PumpSystems:
        Select(form, "P101", 3);
        // Each run starts from the project's drive count, not the last run's.
        form.pumpSystems = PumpSystemsFromTable();
        break;
    }
}

void ShowSourcesAndSleepMode(WizardForm &form)
{
    // Any position other than 1, a negative one included, counts as source 0.
    const int reference = ListPosition(form, "B101") == 1 ? 1 : 0;
    if (form.choices.refSource != reference) SelectReferenceSource(form, reference);
    const int run = ListPosition(form, "B102") == 1 ? 1 : 0;
    if (form.choices.runSource != run) SelectRunSource(form, run);
    const int mode = ListPosition(form, "P201");
    // The number of modes depends on the software index: a loaded position of 3 becomes choice 0
    // at index 4, but stays 3 at index 5.
    const int modes = DriveSelection.SoftwareVersionIndex < 5 ? 3 : 5;
    const int sleep = mode >= 0 && mode < modes ? mode : 0;
    if (form.choices.sleepMode != sleep) SelectSleepMode(form, sleep);
}

} // namespace

void SelectPumpCount(WizardForm &form, int pumps)
{
    form.choices.pumpCount = pumps;
    ApplyMultiplexEnabling(form);
    Select(form, "P101", pumps);
}

void SelectRunSource(WizardForm &form, int source)
{
    form.choices.runSource = source;
    Select(form, "B102", source);
}

void SelectReferenceSource(WizardForm &form, int source)
{
    form.choices.refSource = source;
    Select(form, "B101", source);
    WizardControl &hand = form.Control(QStringLiteral("P501"));
    // A keypad set-point takes its hand reference from the keypad too.
    if (source == 0) Select(form, "P501", 1);
    // Leaving the keypad source enables the list again but does not restore its earlier position,
    // so P5-01 stays at 1 until something else changes it.
    hand.enabled = source != 0;
}

void SelectSleepMode(WizardForm &form, int mode)
{
    form.choices.sleepMode = mode;
    // The choice stays 3 while P2-01 is set to 0. SleepText relies on this pair to tell sleep by
    // RPM from plain sleep by frequency.
    if (mode == 3 && DriveSelection.SoftwareVersionIndex < 5) {
        // Older drives sleep by frequency; the wizard lets the user enter it in RPM.
        if (form.Label(QStringLiteral("P202Ext")) == QLatin1String("Hz")) MotorRpm3Exit(form);
        Select(form, "P201", 0);
        SetSleepUnits2(form);
        MotorRpm2Exit(form);
        return;
    }
    Select(form, "P201", mode);
    SetSleepUnits2(form);
}

void FeedbackSignalTypeChanged(WizardForm &form)
{
    const int position = ListPosition(form, "H308");
    form.labels[QStringLiteral("SignalLevelExt")] =
        position == 1 || position == 2 ? QStringLiteral("mA") : QStringLiteral("V");
    SignalLevelExit(form);
    form.labels[QStringLiteral("B513_LBL")] = QStringLiteral("Feedback Loss Level:");
}

void ShowWizard(WizardUnitState &unit, ActiveWarningList &messages)
{
    WizardForm &form = unit.form;
    messages.items.clear();
    messages.selected = -1;
    // Stays false until the lists are loaded and evaluated; DigitalInputCheck reports nothing
    // while it is false.
    form.wizardShown = false;
    form.activePage = form.config->firstPage;
    BindWizardControls(form);
    if (AppState.AppRunning) SetFields(form, TransferDirection::Load);
    SetEngineeringUnits(form);
    SetSleepUnits(form);
    ApplyMultiplexPageRules(form);
    // The clamp matters for a list without a selection: a position of -1 cast to uint16_t would
    // become 65535.
    form.labels[QStringLiteral("SCALING_UNITS")] = SystemUnitsText(static_cast<uint16_t>(std::max(ListPosition(form, "P102"), 0)));
    DeriveSignalLevelFromTable(form);
    form.lastMotorRpmText = form.controls.value(QStringLiteral("MotorRPM")).text;
    // The choice handlers change lists, labels and enabling, so they have to run before the
    // evaluation looks at the form.
    ShowPumpCount(form);
    ShowSourcesAndSleepMode(form);
    EvaluateWizard(form, unit.indicators);
    CheckRange(form, QStringLiteral("E104"));
    CheckRange(form, QStringLiteral("P103"));
    FeedbackSignalTypeChanged(form);
    form.wizardShown = true;
    const char *inputs[] = {"H101", "H102", "H103", "H104", "H105"};
    for (size_t i = 0; i < unit.digitalInputsAtShowing.size(); ++i)
        unit.digitalInputsAtShowing[i] = ListPosition(form, inputs[i]);
    LoadRestartChoices(form);
    CalculateThrustAccelDecel(form);
    if (form.config->pumpCount == PumpCountVariant::PumpSystems) ApplyLagModeEnabling(form);
}

void RunPageChange(WizardUnitState &unit, ActiveWarningList &messages)
{
    WizardForm &form = unit.form;
    WizardPageState &page = unit.page;
    if (form.config->pumpCount == PumpCountVariant::PumpSystems)
        WriteSystemSizeToP925(form);
    else
        page.multiplexStepShown = form.choices.pumpCount != 1 && form.choices.pumpCount != 2;
    page.previousEnabled = form.activePage != 0;
    page.nextEnabled = form.activePage != FlowLastPage;
    FillSummary(form, unit.indicators);
    if (const std::optional<QString> failure = DigitalInputCheck(form)) {
        // The run on the digital I/O page does the rest; this one only reports.
        form.activePage = FlowDigitalIoPage;
        // The recursion is one level deep: with the digital I/O page active, DigitalInputCheck
        // returns nothing and the inner run reaches its end. The message box comes last, when the
        // page behind it is complete, and the return keeps the second half from running twice.
        RunPageChange(unit, messages);
        platform::showMessage(platform::MessageIcon::Error, *failure, platform::ButtonOk);
        return;
    }
    FillSummaryAfterInputCheck(form, unit.indicators);
    const MultiplexSummary multiplex = BuildMultiplexSummary(form, unit.indicators);
    page.multiInfoShown = multiplex.multiInfoShown;
    page.multiplexLit = multiplex.multiplexLit;
    // All five entries are replaced together, so sentences for an earlier pump count do not
    // linger.
    unit.multiplexDetails = multiplex.details;
    // After the multiplex warnings of this change, so the count shows them now.
    FollowWarnings(unit, messages);
}

void FollowWarnings(WizardUnitState &unit, ActiveWarningList &messages)
{
    // The status fields below are read from the list, so it must follow the labels first.
    messages.FollowLabels(unit.indicators);
    WizardPageState &page = unit.page;
    page.unacknowledged = messages.HasUnacknowledged();
    page.warningCountText = messages.CountText();
    page.viewWarningsShown = !messages.items.empty();
}

void StoreWizard(WizardForm &form)
{
    // Has to come first: SetFields stores the controls, and a choice not yet copied into its list
    // would not reach the table.
    StoreWizardChoices(form);
    CheckRange(form, QStringLiteral("P103"));
    SetFields(form, TransferDirection::Store);
}

} // namespace pemtra
