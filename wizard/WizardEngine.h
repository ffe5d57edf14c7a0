#pragma once
// The setup wizards' engine without windows: the state of every control a
// wizard binds or derives, the binding to the parameter table, the transfer in
// both directions, the silent range check with the values that follow from
// it, and the storing of the choice buttons into their lists.
//
// A wizard window holds one WizardForm (its unit state) and mirrors it: it
// copies what the user typed into the form before it calls the engine, and
// shows the form's texts, items, positions and enabled states afterwards.
// Controls are found by the names of the config's fields and the derived
// names below, so the window's widgets carry the same object names.

#include "wizard/WizardConfigs.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <array>

namespace pemtra {

// An edit or a list of the wizard.
struct WizardControl {
    QString text;       // edits: the text; lists: unused
    QStringList items;  // lists: the option texts shown
    int index = -1;     // lists: the selected position, -1 none
    bool enabled = true;
    int tag = 0;             // bound controls: 1-based ParameterTable index
    int dropDownCount = 8;   // lists: lines of the drop-down
};

// The choice buttons that stand for list positions (radio buttons and the
// restart check boxes).
struct WizardChoices {
    int pumpCount = 0;     // 0 `P0`, 1 `P1`, 2 `P2`, -1 none checked
    int runSource = 0;     // 0 `RUN0`, 1 `RUN1`, -1 none
    int refSource = 0;     // 0 `REF0`, 1 `REF1`, -1 none
    int sleepMode = 0;     // 0..4: `SleepOutputFreq`, `SleepOutputCurrent`, `SleepFeedback`, `RPM_SLEEP`, `SleepFlow`; -1 none
    bool minMotorSpeed = false;  // `MinMotorSpeed` (else `MinOutputFreq`)
    std::array<bool, 3> restartP407{};  // `P407_L1`..`P407_L3`
    std::array<bool, 3> restartP408{};  // `P408_L1`..`P408_L3`
};

// The seven-segment display `SETPOINT_DISPLAY`: the feedback maximum.
struct SetpointDisplay {
    double value = 0;
    int precision = 0;
};

struct WizardForm {
    const WizardConfig *config = nullptr;
    // Bound edits and lists by control name, and the derived edits `D101E`,
    // `MotorRPM`, `MIN_MOTOR_SPEED`, `MotorRPM2`, `SignalLevel`.
    QHash<QString, WizardControl> controls;
    // Label captions by label name: "<control>Label" titles, "<control>Ext"
    // units (kept under these exact spellings), `SCALING_UNITS`,
    // `SignalLevelExt`, `FBActualLevel`, `ThrustAccTime`, `ThrustDecTime`.
    QHash<QString, QString> labels;
    WizardChoices choices;
    SetpointDisplay setpointDisplay;
    QString lastMotorRpmText;
    bool wizardShown = false;
    int activePage = 1;
    int pumpSystems = 0;  // network wizard: list position of `PumpSystems` ("2 Pumps".."8 Pumps")

    WizardControl &Control(const QString &name) { return controls[name]; }
    // The text of a control read as a number: the part read before a fault, 0 for none.
    double Value(const QString &name) const;
    int Position(const QString &name) const;
    // The text of a list's selected item; empty when none is selected.
    QString SelectedText(const QString &name) const;
    void SetText(const QString &name, const QString &text) { controls[name].text = text; }
    // Selects a list position from code (no change handler runs); a position
    // the list does not have selects nothing.
    void Select(const QString &name, int position);
    QString Label(const QString &name) const { return labels.value(name); }
};

// A form for a wizard: every bound control and derived edit present, empty,
// with the start texts ("2100" in `MIN_MOTOR_SPEED`), as the window is created.
WizardForm MakeWizardForm(const WizardConfig &config);

// --- Binding and transfer ---------------------------------------------------

// Walks the whole parameter table: tags, titles and units. A number a binder
// does not accept shows the binder's error box and ends the program.
void BindWizardControls(WizardForm &form);
// The code text of a table entry ("E2-01 "); empty when it exists in no control mode.
QString FormatParameterCode(int index);

enum class TransferDirection { Load = 0, Store = 1 };
// Every bound control in the config's order, with `D101E` right after `D101`
// and `MotorRPM` right after `O108`.
void SetFields(WizardForm &form, TransferDirection direction);
// One control of the transfer.
void InitializeControl(WizardForm &form, const QString &name, TransferDirection direction);
// `target` gets `D101` with the set-point display's decimals.
void SetSetPoint(WizardForm &form, const QString &target);

// --- Range check and derived values -----------------------------------------

// The exit check of every bound edit: clamps silently, then the values that
// follow the edit named `name`.
void CheckRange(WizardForm &form, const QString &name);
// The maximum motor speed in RPM from the texts of `E204` and `E104`.
double MaximumMotorSpeed(const WizardForm &form);
void CalcMotorPoles(WizardForm &form);
void MotorRpmExit(WizardForm &form);         // leaving `MotorRPM`
void MinMotorSpeedExit(WizardForm &form);    // leaving `MIN_MOTOR_SPEED`
void MotorRpm2Exit(WizardForm &form);        // leaving `MotorRPM2`
void MotorRpm3Exit(WizardForm &form);        // sleep level from Hz to RPM
void SetpointEngineeringExit(WizardForm &form);  // leaving `D101E`
void SignalLevelExit(WizardForm &form);      // leaving `SignalLevel`
void CalculateThrustAccelDecel(WizardForm &form);
// The signal level of a feedback-loss percentage at the show routine, by the
// position of `H308`; empty for a position beyond 2.
void DeriveSignalLevelFromTable(WizardForm &form);

// --- Unit texts ----------------------------------------------------------------

void SetEngineeringUnits(WizardForm &form);   // at showing, from the table's P1-02
void SetEngineeringUnits2(WizardForm &form);  // after a change of `P102`
void SetSleepUnits(WizardForm &form);         // at showing, from the table's P2-01
void SetSleepUnits2(WizardForm &form);        // after a change of the sleep mode or system unit

// --- Choices ------------------------------------------------------------------------

// Copies the choice buttons into their lists before each store.
void StoreWizardChoices(WizardForm &form);

// The restart check boxes from the loaded P4-07 and P4-08: each list goes to
// the position of its value, and its three boxes to the value's bits 0 to 2.
void LoadRestartChoices(WizardForm &form);
// A click of a restart check box: `P407` and `P408` go to L1 + 2 x L2 + 4 x L3.
void StoreRestartChoices(WizardForm &form);

// The functions a "Disable" button beside an LED switches off.
enum class WizardFunction {
    FeedbackLoss,
    StartLevel,
    Sleep,
    Protection,
    LowFeedback,
    HighFeedback,
    OverCycling,
    Precharge,
    Thrust,
    Restart,
};
// Sets the value that switches the function off (range-checked where the
// button's rule says so).
void DisableFunction(WizardForm &form, WizardFunction function);

// --- Enabling rules of the multiplex page ------------------------------------

// `P301Change`: the P3 edits by the multiplex mode; all disabled with one pump.
void ApplyMultiplexEnabling(WizardForm &form);
// The network wizard's lag (`P905Change`), add-pump (`P908Change`) and
// remove-pump (`P912Change`) rules.
void ApplyLagModeEnabling(WizardForm &form);
void ApplyAddPumpEnabling(WizardForm &form);
void ApplyRemovePumpEnabling(WizardForm &form);

// --- The network wizard's system size ----------------------------------------------

// The `PumpSystems` position of the loaded P9-25, so that each run starts
// with the project's drive count rather than the last run's: 2..8 pumps.
int PumpSystemsFromTable();
// N, the system size: the `PumpSystems` position plus 2.
int NetworkSystemSize(const WizardForm &form);
// The first action of each page change: `P925` gets N.
void WriteSystemSizeToP925(WizardForm &form);

// --- Keypad monitor units ------------------------------------------------------

// The unit of a monitor choice in parentheses, cut to 5 characters, or empty.
QString MonitorChoiceUnitText(const WizardForm &form, int position);
QString UserMonitorUnitText(const WizardForm &form, int position);

} // namespace pemtra
