/*
 * Makes units, scales, enabled flags and names in the parameter table follow the values of a few
 * source parameters. A rule reads its source by number through SourceValue, turns the value into a
 * text or flag, and usually writes it through ForClass to the records of a target class. The rules
 * read active values and change ParameterTable in place, so a new source value must be stored
 * before its rule is called. With an empty table the lookups find nothing and no record changes.
 */
#include "drive_model/DependencyRules.h"

#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"

#include <optional>

namespace pemtra {

namespace {

std::optional<int32_t> SourceValue(const char *number)
{
    const int32_t index = FindParameterIndex(QLatin1String(number));
    // FindParameterIndex gives -1 for a number the table does not hold, and slot 0 is unused, so
    // anything below 1 counts as missing.
    if (index < 1) return std::nullopt;
    return static_cast<int32_t>(RoundHalfEven(ParameterTable[index].ActiveValue()));
}

// Unit texts are looked up by a 16-bit selection; a negative value names no unit.
uint16_t Selection(int32_t value) { return value < 0 || value > 0xFFFF ? 0xFFFF : static_cast<uint16_t>(value); }

template <typename Action>
void ForClass(int32_t dependencyClass, Action action)
{
    for (int i = 1; i <= ParameterTable.Count; ++i)
        if (ParameterTable[i].DependencyClass == dependencyClass) action(ParameterTable[i]);
}

void SetUnit(int32_t dependencyClass, const QString &unit)
{
    ForClass(dependencyClass, [&](ParameterDef &def) { def.Unit = Limited(unit, ParameterDef::UnitLength); });
}

void SetEnabled(int32_t dependencyClass, bool enabled)
{
    ForClass(dependencyClass, [&](ParameterDef &def) { def.Enabled = enabled; });
}

void CarrierRule()
{
    const auto v = SourceValue("C6-02");
    if (!v) return;
    // A value of 14 disables the targets; 15 or more enables them.
    const bool custom = *v >= 15;
    SetEnabled(DepCarrierTarget, custom);
    // From version index 5 on, the minimum and gain targets keep the flags they already have.
    if (DriveSelection.SoftwareVersionIndex < 5) {
        SetEnabled(DepCarrierMinTarget, custom);
        SetEnabled(DepCarrierGainTarget, custom);
    }
}

void VfPatternRule()
{
    const auto v = SourceValue("E1-03");
    if (!v) return;
    SetEnabled(DepVfPatternTarget, *v >= 15);
}

void SleepTypeRule()
{
    const auto v = SourceValue("P2-01");
    if (!v) return;
    QString sleepUnit = SleepUnitsText(Selection(*v));
    // Without a sleep unit text for this value, the system unit chosen by P1-02 is used; if that
    // parameter is missing, the unit becomes empty.
    if (sleepUnit.isEmpty()) {
        const auto systemUnits = SourceValue("P1-02");
        if (systemUnits) sleepUnit = SystemUnitsText(Selection(*systemUnits));
    }
    SetUnit(DepSleepUnitTarget, sleepUnit);
    SetUnit(DepSleepSpeedUnitTarget, SpeedUnitsText(Selection(*v)));
}

void SystemUnitsRule()
{
    const auto systemUnits = SourceValue("P1-02");
    // A missing P1-02 blanks the units, while a missing P1-03 only skips the scale and limit
    // below.
    const QString unit = systemUnits ? SystemUnitsText(Selection(*systemUnits)) : QString();
    SetUnit(DepSystemUnitTarget, unit);
    SetUnit(DepSetpointTarget, unit);
    SetUnit(DepFeedbackMaxSource, unit);

    const auto feedback = SourceValue("P1-03");
    if (!feedback) return;
    const FeedbackMaximum decoded = DecodeFeedbackMaximumTableWide(*feedback);
    // Scale is ten to the power of the decimals, so 2 decimals give 100; counts other than 1 to 3
    // leave it at 1.
    float scale = 1;
    if (decoded.decimals == 1) scale = 10;
    else if (decoded.decimals == 2) scale = 100;
    else if (decoded.decimals == 3) scale = 1000;
    const float maximum = static_cast<float>(decoded.maximum);
    ForClass(DepSetpointTarget, [&](ParameterDef &def) {
        def.Unit = Limited(unit, ParameterDef::UnitLength);
        def.Scale = scale;
        // Only the active mode's value is lowered: with a maximum of 50, 80 becomes 50 and 30
        // stays.
        if (def.ActiveValue() > maximum) def.ActiveValue() = maximum;
    });
}

void FlowUnitsRule()
{
    const auto v = SourceValue("P6-02");
    if (v) SetUnit(DepFlowUnitTarget, FlowUnitsText(Selection(*v)));
}

void AlternationUnitRule()
{
    const auto v = SourceValue("P9-19");
    if (v) SetUnit(DepAlternationUnitTarget, HoursMinutesText(Selection(*v)));
}

void LevelControlRule()
{
    const auto v = SourceValue("P8-01");
    if (!v) return;
    SetUnit(DepLevelUnitTarget, LevelUnitsText(Selection(*v)));
    for (int n = 2; n <= 14; ++n) {
        // Pads to two digits, since FindParameterIndex needs five characters: n = 2 gives "P8-02".
        const QString number = QStringLiteral("P8-%1").arg(n, 2, 10, QLatin1Char('0'));
        QString title;
        if (!P8ParameterTitle(Selection(*v), number, 1, title)) continue;
        const int32_t index = FindParameterIndex(number);
        if (index > 0) ParameterTable[index].Name = Limited(title, ParameterDef::NameLength);
    }
}

} // namespace

void UpdateParameterDependency(int32_t code)
{
    switch (code) {
    case DepCarrierSource: CarrierRule(); break;
    case DepVfSelectionSource: VfPatternRule(); break;
    case DepSleepTypeSource: SleepTypeRule(); break;
    case DepSystemUnitSource: SystemUnitsRule(); break;
    case DepFlowUnitSource: FlowUnitsRule(); break;
    case DepAlternationUnitSource: AlternationUnitRule(); break;
    case DepLevelControlSource: LevelControlRule(); break;
    default: break;
    }
}

void UpdateAllDependencies()
{
    // SleepTypeRule reads P1-02 itself, so it does not depend on SystemUnitsRule having run first.
    for (int32_t code : {DepCarrierSource, DepVfSelectionSource, DepSleepTypeSource, DepSystemUnitSource,
                         DepFlowUnitSource, DepAlternationUnitSource, DepLevelControlSource})
        UpdateParameterDependency(code);
}

} // namespace pemtra
