/*
 * Moves parameter values between the drive table and a wizard's controls, limits what is typed and
 * keeps values that depend on each other in step. A form is made for a configuration and then
 * bound, which gives its controls the table index of their parameters; transfers and range checks
 * work through that index, so binding has to come first. Loading fills texts and lists from the
 * table, the exit handlers and CheckRange rewrite the texts, and storing writes them back. Choices
 * kept outside the controls are turned into list positions for the store. The unit functions write
 * into the table directly.
 */
#include "wizard/WizardEngine.h"

#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"

#include <algorithm>
#include <cmath>

namespace pemtra {

namespace {

const QString D101E = QStringLiteral("D101E");
const QString MotorRPM = QStringLiteral("MotorRPM");

bool Accepts(const std::vector<NumberRange> &ranges, int number)
{
    return std::any_of(ranges.begin(), ranges.end(),
                       [number](const NumberRange &r) { return number >= r.from && number <= r.to; });
}

// The group as the binders' messages write it: "B1", "D1", "C1", but "o1".
QString BinderGroupText(QChar letter, QChar digit)
{
    return (letter == QLatin1Char('o') ? letter : letter.toUpper()) + QString(digit);
}

// The wording varies by group and binder: a bad b5 field reads "TAG NUMBER GROUP BASIC B5 FIELD
// NOT FOUND!", an E2 field lacks "BASIC", and a b5 title has "BASIC GROUP" the other way round.
QString BinderMessage(WizardBinder binder, QChar letter, QChar digit)
{
    const QString g = BinderGroupText(letter, digit);
    const QChar upper = letter.toUpper();
    // The network wizard's own group has one text in all its binders.
    if (upper == QLatin1Char('P') && digit == QLatin1Char('9'))
        return QStringLiteral("TAG NUMBER GROUP P9 FIELD NOT FOUND!");
    const bool monitorGroup = letter == QLatin1Char('o') || letter == QLatin1Char('O');
    switch (binder) {
    case WizardBinder::Field:
        if (upper == QLatin1Char('E') || upper == QLatin1Char('P'))
            return QStringLiteral("TAG NUMBER GROUP ") + g + QStringLiteral(" FIELD NOT FOUND!");
        return QStringLiteral("TAG NUMBER GROUP BASIC ") + g + QStringLiteral(" FIELD NOT FOUND!");
    case WizardBinder::TransmitButton:
        return QStringLiteral("TAG NUMBER GROUP BASIC ") + g + QStringLiteral(" TR-BUTTON NOT FOUND!");
    case WizardBinder::Title:
        return (monitorGroup ? QStringLiteral("TAG NUMBER GROUP BASIC ") : QStringLiteral("TAG NUMBER BASIC GROUP ")) + g +
               QStringLiteral(" TITLE NOT FOUND!");
    case WizardBinder::Unit:
        return monitorGroup ? QStringLiteral("TAG NUMBER GROUP BASIC ") + g + QStringLiteral(" GROUP UNIT NOT FOUND!")
                            : QStringLiteral("TAG NUMBER BASIC ") + g + QStringLiteral(" GROUP UNIT NOT FOUND!");
    }
    return {};
}

// A transfer programming error: a warning box with a Yes button, then the end.
[[noreturn]] void TransferError(const QString &message)
{
    platform::showMessage(platform::MessageIcon::Warning, message, platform::ButtonYes);
    platform::stopProgram(message);
}

// The table counts from 1, so tag 0 has no entry. The result points at the live table entry, and
// writing through it changes the program's parameter set.
ParameterDef *EntryOf(int tag)
{
    if (tag < 1 || tag > ParameterTable.Count) return nullptr;
    return &ParameterTable[tag];
}

// The active value of a parameter number; an absent parameter reads as 0.
double TableValue(const char *number)
{
    const int32_t index = FindParameterIndex(QString::fromLatin1(number));
    return index < 1 ? 0.0 : static_cast<double>(ParameterTable[index].ActiveValue());
}

bool EditableAtLoad(const ParameterDef &def) { return def.AccessLevel < 1 || AppState.AdvancedAccess; }

// Differs from the load rule for a negative level: loading enables such an entry, storing disables
// it. Level 0 is open in both, and a level above 0 needs advanced access in both.
bool EditableAtStore(const ParameterDef &def)
{
    return def.AccessLevel == 0 || (def.AccessLevel > 0 && AppState.AdvancedAccess);
}

// After P1-03 is loaded or stored: five digits at least, and the feedback maximum.
void SetFeedbackScalingFromTable(WizardForm &form, WizardControl &edit, const ParameterDef &def)
{
    edit.text = edit.text.rightJustified(5, QLatin1Char('0'));
    const FeedbackMaximum decoded =
        DecodeWizardLoadFeedbackMaximum(static_cast<int32_t>(std::nearbyint(def.ActiveValue())));
    form.setpointDisplay = {decoded.maximum, decoded.decimals};
}

// A tag of 0 ends the program, so the form must be bound before a transfer. Storing writes the
// number in the text without limiting it; limiting is the work of CheckRange.
void TransferEdit(WizardForm &form, const QString &name, TransferDirection direction)
{
    WizardControl &edit = form.Control(name);
    if (edit.tag == 0) TransferError(QStringLiteral("LIST TAG NUMBER = 0"));
    ParameterDef *def = EntryOf(edit.tag);
    if (!def) return;
    if (direction == TransferDirection::Load) {
        if (!ParameterExists(*def)) {
            edit.enabled = false;
            edit.text = QStringLiteral("-");
            return;
        }
        edit.text = FormatFixed(def->ActiveValue(), EditorLoadDecimals(def->Scale));
        edit.enabled = EditableAtLoad(*def);
    } else {
        edit.enabled = EditableAtStore(*def);
        if (!ParameterExists(*def)) return;
        def->ActiveValue() = static_cast<float>(ReadLeadingNumber(edit.text));
    }
    if (name == QLatin1String("P103")) SetFeedbackScalingFromTable(form, edit, *def);
}

QString SettingDisabledText(const ParameterDef &def)
{
    return QStringLiteral("PARAMETER SETTING DISABLED : ") + def.GroupLetter + def.GroupDigit + QLatin1Char('-') +
           QString::number(def.Number);
}

// Loading rebuilds the items from the options the control mode allows, so a list position is not a
// parameter value. Storing therefore turns the item's text back into its code: with the middle one
// of three options hidden, position 1 stores the code of the third.
void TransferList(WizardControl &list, TransferDirection direction)
{
    const QString tagText = QString::number(list.tag);
    if (list.tag == 0) TransferError(QStringLiteral("TAG NUMBER = 0"));
    ParameterDef *def = EntryOf(list.tag);
    if (!def) return;
    if (def->Type != 1 && def->Type != 2)
        TransferError(QStringLiteral("Parameter not of List Type! = NO : ") + tagText + QStringLiteral(" TAG NO : ") +
                      tagText);
    if (direction == TransferDirection::Store) {
        list.enabled = EditableAtStore(*def);
        // A position outside the list, such as -1 for no selection, leaves the table value as it
        // is.
        if (ParameterExists(*def) && list.index >= 0 && list.index < list.items.size())
            def->ActiveValue() = static_cast<float>(WizardOptionCode(list.items.at(list.index), def->Type));
        list.dropDownCount = std::min<int>(static_cast<int>(list.items.size()), 8);
        return;
    }
    list.items.clear();
    if (!ParameterExists(*def)) {
        list.enabled = false;
        list.items = QStringList{QStringLiteral("-")};
        list.index = 0;
        return;
    }
    list.enabled = true;
    const auto mode = static_cast<size_t>(DriveSelection.ControlMode);
    // Counts options hidden in this mode too, so the warning comes up when no option at all has
    // the value. A value whose option is hidden shows the first entry without a warning.
    bool anyCodeMatches = false;
    const int value = static_cast<int>(std::nearbyint(def->ActiveValue()));
    for (int k = 1; k <= def->Options.Count; ++k) {
        const QString &item = def->Options.Items.at(static_cast<size_t>(k));
        if (WizardOptionCode(item, def->Type) == value) anyCodeMatches = true;
        if (def->Options.ModeFlags.at(static_cast<size_t>(k)).at(mode)) list.items.append(item);
    }
    if (list.items.isEmpty()) TransferError(QStringLiteral("No item in list, set enable to false! = NO : ") + tagText);
    if (!anyCodeMatches) platform::showWarning(SettingDisabledText(*def));
    // The first entry stands in when nothing matches. The loop does not stop at a match, so of two
    // items with one code the later is selected.
    list.index = 0;
    for (int i = 0; i < list.items.size(); ++i)
        if (WizardOptionCode(list.items.at(i), def->Type) == value) list.index = i;
    list.enabled = EditableAtLoad(*def);
    list.dropDownCount = std::min<int>(static_cast<int>(list.items.size()), 8);
}

// The nominal motor speed shown with the loaded motor: E1-04 x 120 / E2-04,
// so that showing the wizard keeps the motor's poles (3600 would turn a
// 4-pole motor into 2 poles at the first range check of E1-04).
QString LoadedMotorRpmText()
{
    const double poles = TableValue("E2-04");
    if (poles <= 0) return QStringLiteral("3600");
    const double rpm = ClampToRange(std::nearbyint(TableValue("E1-04") * 120 / poles), 300, 7200);
    return FormatFixed(rpm, 0);
}

// The new maximum has to be in place first, because the steps after it read it. If it drops from
// 150 to 100, a set-point of 120 becomes 100; the set-point handler then carries that into d1-01,
// and the signal handler redoes the level text, which is a share of the maximum.
void RangeCheckP103(WizardForm &form, double v)
{
    WizardControl &p103 = form.Control(QStringLiteral("P103"));
    p103.text = p103.text.rightJustified(5, QLatin1Char('0'));
    const FeedbackMaximum decoded = DecodeWizardExitFeedbackMaximum(static_cast<int32_t>(std::nearbyint(v)));
    form.setpointDisplay = {decoded.maximum, decoded.decimals};
    double x = form.Value(D101E);
    if (x > form.setpointDisplay.value) x = form.setpointDisplay.value;
    form.SetText(D101E, FormatFixed(x, form.setpointDisplay.precision));
    SetpointEngineeringExit(form);
    SignalLevelExit(form);
}

bool IsThrustInput(const QString &name)
{
    static const QStringList inputs = {QStringLiteral("C101"), QStringLiteral("C102"), QStringLiteral("P404"),
                                       QStringLiteral("P405"), QStringLiteral("P406")};
    return inputs.contains(name);
}

// Sets `target` from an RPM edit: the speed limited to 0..maximum, then the
// frequency x / maximum x E1-04 with one decimal into `frequencyEdit`.
void RpmToFrequency(WizardForm &form, const QString &rpmEdit, const QString &frequencyEdit)
{
    const double maximum = MaximumMotorSpeed(form);
    if (maximum <= 0) return;
    // At E1-04 = 60 and a maximum of 3600, an entry of 2100 gives 2100 / 3600 x 60 = 35.0.
    const double x = ClampToRange(form.Value(rpmEdit), 0, maximum);
    form.SetText(rpmEdit, FormatFixed(x, 0));
    form.SetText(frequencyEdit, FormatFixed(x / maximum * form.Value(QStringLiteral("E104")), 1));
    // Limits the frequency to its own range. For P1-06 the check also writes the speed back from
    // the limited frequency, so both edits agree; for P2-02 the speed keeps the entry.
    CheckRange(form, frequencyEdit);
}

// A frequency as RPM: x / E1-04 x maximum, at most the maximum; nothing when E1-04 is 0.
bool FrequencyToRpmText(const WizardForm &form, double frequency, QString &text)
{
    const double f = form.Value(QStringLiteral("E104"));
    if (f == 0) return false;
    const double maximum = MaximumMotorSpeed(form);
    text = FormatFixed(std::min(frequency / f * maximum, maximum), 0);
    return true;
}

struct SignalRange {
    double low;
    double high;
};

// The feedback-loss signal by the list position of `H308`: volts, or milliamperes.
bool SignalRangeOf(int h308Position, SignalRange &range)
{
    switch (h308Position) {
    case 0: range = {0, 10}; return true;
    case 1: range = {4, 20}; return true;
    case 2: range = {0, 20}; return true;
    default: return false;
    }
}

QString FeedbackActualLevelText(const WizardForm &form, double percent)
{
    return QStringLiteral("(") + FormatFixed(percent / 100 * form.setpointDisplay.value, form.setpointDisplay.precision) +
           QLatin1Char(' ') + form.Label(QStringLiteral("SCALING_UNITS")) + QLatin1Char(')');
}

// Writes `unit` into every entry of the classes and `caption` into its unit label.
void RewriteUnits(WizardForm &form, std::initializer_list<int> classes, const QString &unit, const QString &caption)
{
    // Changes the parameter table itself, for entries with and without a control in this wizard,
    // so the new unit is seen wherever the table's units are read. The table text is cut to its
    // fixed length, the label takes the caption whole, and the two may differ.
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        ParameterDef &def = ParameterTable[i];
        if (std::find(classes.begin(), classes.end(), def.DependencyClass) == classes.end()) continue;
        def.Unit = unit.left(ParameterDef::UnitLength);
        const QString control = WizardControlName(def.GroupLetter, def.GroupDigit, def.Number);
        const WizardField *field = form.config->FindField(control);
        if (field && field->hasUnit) form.labels[control + QStringLiteral("Ext")] = caption;
    }
}

// A list without a selection has position -1, which would turn into 65535 as an unsigned number;
// it is read as 0 instead.
QString SleepUnitsOf(int s) { return SleepUnitsText(static_cast<uint16_t>(std::max(s, 0))); }
QString SystemUnitsOf(int s) { return SystemUnitsText(static_cast<uint16_t>(std::max(s, 0))); }

// Below software version index 5, choice 3 is a matter of display: StoreWizardChoices stores it as
// the first option there, and the unit label shows RPM.
bool RpmSleepChecked(const WizardForm &form) { return form.choices.sleepMode == 3; }

} // namespace

double WizardForm::Value(const QString &name) const { return ReadLeadingNumber(controls.value(name).text); }

int WizardForm::Position(const QString &name) const { return controls.value(name).index; }

QString WizardForm::SelectedText(const QString &name) const
{
    const WizardControl list = controls.value(name);
    return list.index >= 0 && list.index < list.items.size() ? list.items.at(list.index) : QString();
}

// The items must be loaded first: against an empty list every position ends as -1, and a store
// with -1 leaves the parameter unchanged.
void WizardForm::Select(const QString &name, int position)
{
    WizardControl &list = controls[name];
    list.index = position >= 0 && position < list.items.size() ? position : -1;
}

WizardForm MakeWizardForm(const WizardConfig &config)
{
    WizardForm form;
    // The form keeps a pointer, so the configuration has to outlive it; the three built-in ones
    // last as long as the program.
    form.config = &config;
    for (const WizardField &f : config.fields) form.controls.insert(f.control, WizardControl{});
    // These edits show values worked out from parameters. They are not in the field list, so
    // transfers pass over them and binding gives them no tag.
    for (const char *derived : {"D101E", "MotorRPM", "MIN_MOTOR_SPEED", "MotorRPM2", "SignalLevel"})
        form.controls.insert(QString::fromLatin1(derived), WizardControl{});
    form.SetText(QStringLiteral("MIN_MOTOR_SPEED"), QStringLiteral("2100"));
    form.labels.insert(QStringLiteral("D101Label"), QStringLiteral("System Set-Point"));
    form.labels.insert(QStringLiteral("MIN_SPEED_RPM_LABEL"), QStringLiteral("RPM"));
    // The choice counts from 0, so 0 is one pump and 1 is two. The network wizard stores a fixed
    // option instead and starts with no choice, -1.
    form.choices.pumpCount = config.pumpCount == PumpCountVariant::OnePump ? 0
                             : config.pumpCount == PumpCountVariant::TwoOrThreePumps ? 1
                                                                                     : -1;
    form.activePage = config.firstPage;
    return form;
}

// --- Binding -------------------------------------------------------------------

QString FormatParameterCode(int index)
{
    const ParameterDef *def = EntryOf(index);
    if (!def || std::none_of(def->ExistsInMode.begin(), def->ExistsInMode.end(), [](bool e) { return e; }))
        return {};
    return (def->NumberText() + QLatin1Char(' ')).left(10);
}

// The range check comes before the question whether the wizard has a control, so a table entry
// with an unexpected number ends the program even if no page shows it. The tag written is the
// entry's index, which transfers and range checks use later.
void BindWizardControls(WizardForm &form)
{
    const WizardConfig &config = *form.config;
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        const QString control = WizardControlName(def.GroupLetter, def.GroupDigit, def.Number);
        const WizardField *field = config.FindField(control);
        for (WizardBinder binder : {WizardBinder::Field, WizardBinder::TransmitButton, WizardBinder::Title,
                                    WizardBinder::Unit}) {
            const std::vector<NumberRange> *accepted = config.Accepted(binder, def.GroupLetter, def.GroupDigit);
            if (!accepted) continue;
            if (!Accepts(*accepted, def.Number))
                platform::showErrorAndStop(BinderMessage(binder, def.GroupLetter, def.GroupDigit));
            if (!field) continue;
            switch (binder) {
            case WizardBinder::Field: form.Control(control).tag = i; break;
            case WizardBinder::TransmitButton: break;  // the wizards have no per-parameter buttons
            case WizardBinder::Title:
                if (field->hasTitle) form.labels[control + QStringLiteral("Label")] = (FormatParameterCode(i) + def.Name).left(65);
                break;
            case WizardBinder::Unit:
                if (field->hasUnit) form.labels[control + QStringLiteral("Ext")] = def.Unit;
                break;
            }
        }
    }
}

// --- Transfer ----------------------------------------------------------------------

void InitializeControl(WizardForm &form, const QString &name, TransferDirection direction)
{
    const WizardField *field = form.config->FindField(name);
    if (!field) return;
    if (field->kind == WizardFieldKind::Edit) TransferEdit(form, name, direction);
    else TransferList(form.Control(name), direction);
}

void SetFields(WizardForm &form, TransferDirection direction)
{
    for (const WizardField &field : form.config->fields) {
        InitializeControl(form, field.control, direction);
        if (field.control == QLatin1String("D101")) SetSetPoint(form, D101E);
        if (field.control == QLatin1String("O108")) form.SetText(MotorRPM, LoadedMotorRpmText());
    }
}

void SetSetPoint(WizardForm &form, const QString &target)
{
    form.SetText(target, FormatFixed(form.Value(QStringLiteral("D101")), form.setpointDisplay.precision));
}

// --- Range check and derived values -------------------------------------------------

void CheckRange(WizardForm &form, const QString &name)
{
    // A name without a tag has no entry and is left as it is. Otherwise the text is rewritten even
    // when it was in range, which brings it to the decimals of its scale. That happens before the
    // dependent values are worked out, since several of them read the text again.
    const ParameterDef *def = EntryOf(form.controls.value(name).tag);
    if (!def) return;
    auto v = static_cast<float>(form.Value(name));
    if (v > def->Maximum) v = def->Maximum;
    if (v < def->Minimum) v = def->Minimum;
    form.SetText(name, FormatFixed(v, EditorRangeDecimals(def->Scale)));

    // The first two branches keep the base frequency at or below the maximum: with both at 60, a
    // base of 50 changes nothing, but a maximum of 50 pulls the base to 50. They copy the text
    // straight across, so neither starts a check of the other edit.
    if (name == QLatin1String("E106")) {
        // The maximum frequency follows the base frequency up.
        if (v > form.Value(QStringLiteral("E104"))) form.SetText(QStringLiteral("E104"), form.controls[name].text);
    } else if (name == QLatin1String("E104")) {
        CalcMotorPoles(form);
        // The base frequency follows the maximum frequency down.
        if (v < form.Value(QStringLiteral("E106"))) form.SetText(QStringLiteral("E106"), form.controls[name].text);
    } else if (name == QLatin1String("P103")) {
        RangeCheckP103(form, v);
    } else if (IsThrustInput(name)) {
        CalculateThrustAccelDecel(form);
    } else if (name == QLatin1String("P106")) {
        QString rpm;
        if (FrequencyToRpmText(form, v, rpm)) form.SetText(QStringLiteral("MIN_MOTOR_SPEED"), rpm);
    }
}

double MaximumMotorSpeed(const WizardForm &form)
{
    // Works on the edits, not the table, so it follows entries that are not stored yet: 60 Hz and
    // 4 poles give 1800.
    const double poles = std::nearbyint(form.Value(QStringLiteral("E204")));
    if (poles <= 0) return 3600;
    const double speed = std::nearbyint(form.Value(QStringLiteral("E104")) * 120 / poles);
    // 3600 also stands in for a result of 0 or one that is not finite, because RpmToFrequency
    // divides by it.
    return speed == 0 || !std::isfinite(speed) ? 3600 : speed;
}

void CalcMotorPoles(WizardForm &form)
{
    const QString e204 = QStringLiteral("E204");
    // A nominal speed that is no clean number leaves the poles as they are.
    if (const std::optional<double> rpm = KeypadReferenceNumber(form.controls.value(MotorRPM).text)) {
        const double f = form.Value(QStringLiteral("E104"));
        // 60 Hz at 1750 RPM gives 7200 / 1750 = 4.1, rounded to 4. At 2400 RPM the result is 3,
        // and since poles come in pairs it is raised to 4. A speed of 0 would divide by zero and
        // counts as 2 poles.
        double n = *rpm == 0 ? 2 : std::nearbyint(f * 120 / *rpm);
        if (!std::isfinite(n)) n = 2;
        if (n < 2) n = 2;
        if (std::fmod(n, 2) != 0) n += 1;
        form.SetText(e204, FormatFixed(n, 0));
    }
    CheckRange(form, e204);
}

void MotorRpmExit(WizardForm &form)
{
    const QString text = FormatFixed(ClampToRange(form.Value(MotorRPM), 300, 7200), 0);
    form.SetText(MotorRPM, text);
    // Leaving the edit with an unchanged speed must not work out the poles again, or it would
    // overwrite a number typed into E2-04.
    if (text == form.lastMotorRpmText) return;
    form.lastMotorRpmText = text;
    CalcMotorPoles(form);
}

void MinMotorSpeedExit(WizardForm &form) { RpmToFrequency(form, QStringLiteral("MIN_MOTOR_SPEED"), QStringLiteral("P106")); }

void MotorRpm2Exit(WizardForm &form) { RpmToFrequency(form, QStringLiteral("MotorRPM2"), QStringLiteral("P202")); }

void MotorRpm3Exit(WizardForm &form)
{
    QString rpm;
    if (FrequencyToRpmText(form, form.Value(QStringLiteral("P202")), rpm)) form.SetText(QStringLiteral("MotorRPM2"), rpm);
}

void SetpointEngineeringExit(WizardForm &form)
{
    const int p = form.setpointDisplay.precision;
    const double m = form.setpointDisplay.value;
    const double x = form.Value(D101E);
    // The upper limit is held at 0 or above because std::clamp is undefined when the limits are
    // reversed.
    form.SetText(D101E, FormatFixed(std::clamp(x, 0.0, std::max(m, 0.0)), p));
    // d1-01 gets the entry as typed; its own range limits it.
    form.SetText(QStringLiteral("D101"), FormatFixed(x, p));
    CheckRange(form, QStringLiteral("D101"));
}

void SignalLevelExit(WizardForm &form)
{
    SignalRange range{};
    if (!SignalRangeOf(form.Position(QStringLiteral("H308")), range)) return;
    const QString signal = QStringLiteral("SignalLevel");
    const double x = ClampToRange(form.Value(signal), range.low, range.high);
    form.SetText(signal, FormatFixed(x, 1));
    // At 4 to 20 mA an entry of 8 gives (8 - 4) / 16 x 100 = 25 percent.
    const double percent = (x - range.low) / (range.high - range.low) * 100;
    form.SetText(QStringLiteral("B513"), FormatFixed(percent, 0));
    CheckRange(form, QStringLiteral("B513"));
    form.labels[QStringLiteral("FBActualLevel")] = FeedbackActualLevelText(form, percent);
}

void DeriveSignalLevelFromTable(WizardForm &form)
{
    // The reverse of SignalLevelExit: 25 percent at 4 to 20 mA gives 8.0. The percentage comes
    // from the table but the range from the list H308 on the form, so that list has to be loaded
    // first. With no range the signal is cleared, while the level text is still written.
    const double v = TableValue("b5-13");
    SignalRange range{};
    if (SignalRangeOf(form.Position(QStringLiteral("H308")), range))
        form.SetText(QStringLiteral("SignalLevel"), FormatFixed(v / 100 * (range.high - range.low) + range.low, 1));
    else
        form.SetText(QStringLiteral("SignalLevel"), QString());
    form.labels[QStringLiteral("FBActualLevel")] = FeedbackActualLevelText(form, v);
}

void CalculateThrustAccelDecel(WizardForm &form)
{
    const double f = form.Value(QStringLiteral("E104"));
    const double t = form.Value(QStringLiteral("P405"));
    double ta = 0;
    double td = 0;
    if (f > 0) {
        // Time for the part of the ramp between P4-05 and the maximum frequency. With E1-04 = 60,
        // P4-05 = 30, C1-01 = 10 and P4-04 = 2 it is 30 x 10 / 60 = 5, and the label reads (7.0).
        // A P4-05 above the maximum counts as 0, not as negative time.
        ta = std::max(0.0, (f - t) * form.Value(QStringLiteral("C101")) / f);
        td = std::max(0.0, (f - t) * form.Value(QStringLiteral("C102")) / f);
    }
    form.labels[QStringLiteral("ThrustAccTime")] =
        QStringLiteral("(") + FormatFixed(ta + form.Value(QStringLiteral("P404")), 1) + QLatin1Char(')');
    form.labels[QStringLiteral("ThrustDecTime")] =
        QStringLiteral("(") + FormatFixed(td + form.Value(QStringLiteral("P406")), 1) + QLatin1Char(')');
}

// --- Unit texts --------------------------------------------------------------------

void SetEngineeringUnits(WizardForm &form)
{
    const QString u = SystemUnitsOf(static_cast<int>(std::nearbyint(TableValue("P1-02"))));
    RewriteUnits(form, {1}, u, u);
}

void SetEngineeringUnits2(WizardForm &form)
{
    // Follows the list on the form, so the units change before P1-02 is stored;
    // SetEngineeringUnits follows the table and covers class 1 alone.
    const QString u = SystemUnitsOf(form.Position(QStringLiteral("P102")));
    RewriteUnits(form, {1, 9, 10}, u, u);
}

void SetSleepUnits(WizardForm &form)
{
    // "RPM" goes to the label alone; the table keeps the unit of the sleep mode. For other modes
    // the table's unit is emptied and the label shows the system unit.
    const int s = static_cast<int>(std::nearbyint(TableValue("P2-01")));
    if (s == 0 || s == 1) {
        const QString t = SleepUnitsOf(s);
        RewriteUnits(form, {2}, t, RpmSleepChecked(form) ? QStringLiteral("RPM") : t);
    } else {
        RewriteUnits(form, {2}, QString(), SystemUnitsOf(static_cast<int>(std::nearbyint(TableValue("P1-02")))));
    }
}

void SetSleepUnits2(WizardForm &form)
{
    const int s = std::max(form.Position(QStringLiteral("P201")), 0);
    const QString t = SleepUnitsOf(s);
    const QString system = SystemUnitsOf(form.Position(QStringLiteral("P102")));
    // Below index 5, every position from 2 up takes the system unit, and choice 3 can show RPM for
    // the rest. From index 5 on, position 2 alone takes the system unit and the RPM choice plays
    // no part. The table gets the sleep unit in both cases.
    if (DriveSelection.SoftwareVersionIndex < 5)
        RewriteUnits(form, {2}, t, s >= 2 ? system : RpmSleepChecked(form) ? QStringLiteral("RPM") : t);
    else
        RewriteUnits(form, {2}, t, s == 2 ? system : t);
}

// --- Choices -------------------------------------------------------------------------

void StoreWizardChoices(WizardForm &form)
{
    // Sets list positions, nothing more; the table changes when SetFields stores them. A choice
    // outside its options counts as the first one.
    const WizardChoices &c = form.choices;
    const auto firstOf = [](int choice, int count) { return choice >= 0 && choice < count ? choice : 0; };
    if (form.config->pumpCount == PumpCountVariant::PumpSystems)
        form.Select(QStringLiteral("P101"), 3);
    else
        form.Select(QStringLiteral("P101"), firstOf(c.pumpCount, 3));
    form.Select(QStringLiteral("B101"), firstOf(c.refSource, 2));
    form.Select(QStringLiteral("B102"), firstOf(c.runSource, 2));
    form.Select(QStringLiteral("P201"), firstOf(c.sleepMode, DriveSelection.SoftwareVersionIndex < 5 ? 3 : 5));
    // b5-01 never goes to the drive at its first option.
    if (form.Position(QStringLiteral("B501")) == 0) form.Select(QStringLiteral("B501"), 1);
}

void LoadRestartChoices(WizardForm &form)
{
    const auto load = [&form](const char *number, const QString &list, std::array<bool, 3> &boxes) {
        // The value is a set of bits: 5 is 1 + 4 and ticks the first and third box. The lists need
        // their items by now, since Select turns a position beyond them into -1.
        const int w = static_cast<int>(std::nearbyint(TableValue(number)));
        form.Select(list, w);
        for (size_t bit = 0; bit < boxes.size(); ++bit) boxes[bit] = (w >> bit) & 1;
    };
    load("P4-07", QStringLiteral("P407"), form.choices.restartP407);
    load("P4-08", QStringLiteral("P408"), form.choices.restartP408);
}

void StoreRestartChoices(WizardForm &form)
{
    const auto position = [](const std::array<bool, 3> &boxes) { return boxes[0] + 2 * boxes[1] + 4 * boxes[2]; };
    form.Select(QStringLiteral("P407"), position(form.choices.restartP407));
    form.Select(QStringLiteral("P408"), position(form.choices.restartP408));
}

// Puts a function's edit or list at the value that means off; the table follows at the next store.
// The three that go through CheckRange also get its formatting and limits, and for P4-05 the
// thrust times are redone.
void DisableFunction(WizardForm &form, WizardFunction function)
{
    const auto zeroAndCheck = [&form](const QString &edit) {
        form.SetText(edit, QStringLiteral("0"));
        CheckRange(form, edit);
    };
    switch (function) {
    case WizardFunction::FeedbackLoss: form.Select(QStringLiteral("B512"), 0); break;
    case WizardFunction::StartLevel: form.SetText(QStringLiteral("P104"), QStringLiteral("0.0")); break;
    case WizardFunction::Sleep: form.SetText(QStringLiteral("P202"), QStringLiteral("0.0")); break;
    case WizardFunction::Protection: form.SetText(QStringLiteral("P111"), QStringLiteral("0.0")); break;
    case WizardFunction::LowFeedback: form.SetText(QStringLiteral("P107"), QStringLiteral("0.0")); break;
    case WizardFunction::HighFeedback:
        // High feedback is off while its level is not below the feedback maximum.
        form.SetText(QStringLiteral("P109"), FormatFixed(form.setpointDisplay.value, 1));
        break;
    case WizardFunction::OverCycling: form.Select(QStringLiteral("P208"), 0); break;
    case WizardFunction::Precharge: zeroAndCheck(QStringLiteral("P403")); break;
    case WizardFunction::Thrust: zeroAndCheck(QStringLiteral("P405")); break;
    case WizardFunction::Restart: zeroAndCheck(QStringLiteral("L501")); break;
    }
}

// --- Enabling rules ---------------------------------------------------------------------

namespace {

void SetEnabled(WizardForm &form, std::initializer_list<const char *> names, bool enabled)
{
    for (const char *name : names) form.Control(QString::fromLatin1(name)).enabled = enabled;
}

} // namespace

void ApplyMultiplexEnabling(WizardForm &form)
{
    // Everything is enabled first and the exceptions are taken away after, so nothing is left over
    // from an earlier mode. The test for one pump comes last because it overrides the mode.
    SetEnabled(form, {"P301", "P302", "P303", "P304", "P305", "P306", "P309", "P310", "P311"}, true);
    const int mode = form.Position(QStringLiteral("P301"));
    if (mode == 0) SetEnabled(form, {"P303", "P305"}, false);
    if (mode == 1) SetEnabled(form, {"P302", "P309", "P310"}, false);
    if (form.choices.pumpCount == 0)
        SetEnabled(form, {"P301", "P302", "P303", "P304", "P305", "P306", "P309", "P310", "P311"}, false);
}

void ApplyLagModeEnabling(WizardForm &form)
{
    // The other way round from the multiplex rules: all four start disabled, and modes other than
    // 0 and 3 leave them so.
    SetEnabled(form, {"P906", "P907", "P932", "P933"}, false);
    const int mode = form.Position(QStringLiteral("P905"));
    if (mode == 0) SetEnabled(form, {"P906", "P907"}, true);
    if (mode == 3) SetEnabled(form, {"P907", "P932", "P933"}, true);
}

void ApplyAddPumpEnabling(WizardForm &form)
{
    // Mode 0 leaves P909 and P911, mode 1 leaves P910 and P911, and other modes leave all three.
    // ApplyRemovePumpEnabling follows the same pattern.
    SetEnabled(form, {"P909", "P910", "P911"}, true);
    const int mode = form.Position(QStringLiteral("P908"));
    if (mode == 0) SetEnabled(form, {"P910"}, false);
    if (mode == 1) SetEnabled(form, {"P909"}, false);
}

void ApplyRemovePumpEnabling(WizardForm &form)
{
    SetEnabled(form, {"P913", "P914", "P915"}, true);
    const int mode = form.Position(QStringLiteral("P912"));
    if (mode == 0) SetEnabled(form, {"P914"}, false);
    if (mode == 1) SetEnabled(form, {"P913"}, false);
}

// --- System size ------------------------------------------------------------------------

int PumpSystemsFromTable()
{
    // The list begins at 2 pumps, so 8 pumps are position 6. An absent P9-25 reads as 0, is raised
    // to 2 and gives position 0.
    return static_cast<int>(ClampToRange(std::nearbyint(TableValue("P9-25")), 2, 8)) - 2;
}

int NetworkSystemSize(const WizardForm &form) { return form.pumpSystems + 2; }

void WriteSystemSizeToP925(WizardForm &form) { form.SetText(QStringLiteral("P925"), QString::number(NetworkSystemSize(form))); }

// --- Keypad monitor units ----------------------------------------------------------

QString MonitorChoiceUnitText(const WizardForm &form, int position)
{
    const QString system = form.Label(QStringLiteral("SCALING_UNITS")).left(5);
    QString unit;
    switch (position) {
    case 0: case 26: case 27: unit = system; break;
    case 1: case 14: unit = QStringLiteral("Hz"); break;
    case 2: unit = QStringLiteral("A."); break;
    case 3: case 4: unit = QStringLiteral("V."); break;
    case 5: unit = QStringLiteral("kW"); break;
    case 9: case 22: unit = QStringLiteral("Hrs"); break;
    case 11: case 12: case 13: case 18: case 19: case 20: unit = QStringLiteral("%"); break;
    case 28: unit = QStringLiteral("RPM"); break;
    default: break;
    }
    // The limit of 5 characters includes the brackets: "(Hrs)" just fits, and a longer unit is cut
    // at the end.
    return unit.isEmpty() ? QString() : (QLatin1Char('(') + unit + QLatin1Char(')')).left(5);
}

QString UserMonitorUnitText(const WizardForm &form, int position)
{
    // This list begins three entries later: its position 0 is position 3 of the other one and
    // gives "(V.)".
    return position < 0 ? QString() : MonitorChoiceUnitText(form, position + 3);
}

} // namespace pemtra
