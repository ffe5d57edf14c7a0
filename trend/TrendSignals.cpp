/*
 * Selects the monitor parameters the trend recorder can offer, ties each channel to one of them,
 * and decodes and shows its values. FillTrendSignalLists builds TrendSignalMap for the current
 * drive selection; TrendChannelPosition follows a channel's selection through that map to a
 * position in MonitorTable, where 0 means no signal. DecodeTrendMonitorValue and TrendPlotRangeOf
 * work on the definition found there, and PlotTrendChannel sends value and labels to the view. The
 * map is shared state, so a rebuild changes what an existing selection number refers to.
 */
#include "trend/TrendSignals.h"

#include "comm/PollingState.h"
#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/SoftwareVersions.h"
#include "drive_model/ValueConversions.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "trend/TrendRecorderView.h"
#include "trend/TrendState.h"

namespace pemtra {

namespace {

bool TrendListed(const ParameterDef &def, QChar letter, const QString &digits)
{
    const int mode = DriveSelection.ControlMode;
    const int version = DriveSelection.SoftwareVersionIndex;
    // The range tests on mode and version stand before the lookups they guard, and && stops at the
    // first failure, so an index out of range lists nothing.
    return def.GroupLetter == letter && digits.contains(def.GroupDigit) && mode >= 0 && mode < 4 &&
           def.ExistsInMode[static_cast<size_t>(mode)] && TrendRecordableType(def.Type) && version >= 0 &&
           version <= 255 && def.Versions.test(static_cast<size_t>(version));
}

void RequireTrendScale(int position, const ParameterDef &def)
{
    if (def.Scale != 0) return;
    const QString text = QStringLiteral("Parameter table entry error !, NO. ") + QString::number(position);
    platform::showWarning(text);
    platform::stopProgram(text);
}

// The unit a channel shows when its box holds no unit of the user's.
QString TrendDefinitionUnit(const ParameterDef &def, int channel)
{
    // For type 11 the unit belongs to the channel's slot, so the same parameter can carry
    // different units on two channels.
    if (def.Type == 11) return MonitorFullScale.SlotUnitText[static_cast<size_t>(channel)];
    return def.Unit;
}

} // namespace

bool FillTrendSignalLists(QChar letter, const QString &digits, QStringList &names)
{
    names.clear();
    PollingState.TrendRecording = false;
    TrendSignalMap.Count = 0;
    for (int i = 1; i <= MonitorTable.Count && TrendSignalMap.Count < TrendSignalMapRecord::Capacity; ++i) {
        const ParameterDef &def = MonitorTable[i];
        if (!TrendListed(def, letter, digits)) continue;
        // Positions is filled from index 1 while names counts from 0, so names[0] belongs to
        // Positions[1]. Filtered entries leave no gap in either.
        TrendSignalMap.Positions[static_cast<size_t>(++TrendSignalMap.Count)] = static_cast<uint16_t>(i);
        names << def.Name;
    }
    if (TrendSignalMap.Count > 0) return true;
    platform::showWarning(QStringLiteral("No Trend Recorder signals Available!"));
    return false;
}

TrendListsRefresh RefreshTrendSignalLists(QStringList &names)
{
    if (TrendListsVersion == DriveSelection.SoftwareVersionIndex) return TrendListsRefresh::Unchanged;
    // Stored before the lists are filled, so an empty result warns once: the next call with the
    // same version returns Unchanged.
    TrendListsVersion = static_cast<uint16_t>(DriveSelection.SoftwareVersionIndex);
    if (!FillTrendSignalLists(QLatin1Char('U'), QStringLiteral("01"), names)) return TrendListsRefresh::Empty;
    return TrendListsRefresh::Rebuilt;
}

void ResetTrendFullScaleDefaults()
{
    MonitorFullScale.MaxFrequency = 60.0f;
    MonitorFullScale.MaxVoltage = 460.0f;
    MonitorFullScale.FeedbackMax = 6000.0f;
    ControlRegisters.OperationRegister = 1;
    ControlRegisters.SetpointRegister = 0x0280;
    const int version = DriveSelection.SoftwareVersionIndex;
    const bool builtIn = version >= 0 && version <= SoftwareVersionList.LastBuiltInIndex;
    if (!builtIn && FlashDefinitionInfo.Loaded && !FlashDefinitionInfo.AutoInitMode) {
        ControlRegisters.OperationRegister = static_cast<uint16_t>(FlashDefinitionInfo.OperationRegister);
        ControlRegisters.SetpointRegister = static_cast<uint16_t>(FlashDefinitionInfo.ReferenceRegister);
    }
}

int TrendChannelPosition(int channel)
{
    const int selection = TrendSignalSelection[static_cast<size_t>(channel)];
    // Selection 0 means no signal, and a number left over from a longer list is rejected as well.
    // The position is then checked against the table's present size.
    if (selection < 1 || selection > TrendSignalMap.Count) return 0;
    const int position = TrendSignalMap.Positions[static_cast<size_t>(selection)];
    return position >= 1 && position <= MonitorTable.Count ? position : 0;
}

bool TrendChannelHasSignal(int channel)
{
    const int position = TrendChannelPosition(channel);
    // A negative scale counts as no signal. A scale of 0 passes here and is reported as a table
    // error once DecodeTrendMonitorValue meets it.
    return position > 0 && MonitorTable[position].Scale >= 0;
}

double DecodeTrendMonitorValue(int position, uint16_t raw)
{
    // The position is not checked here, so it must be a nonzero result of TrendChannelPosition.
    // The decoded value is also kept in the table entry.
    ParameterDef &def = MonitorTable[position];
    RequireTrendScale(position, def);
    def.ActiveValue() = DecodeTrendRawValue(def, raw, MonitorFullScale.MaxFrequency);
    return def.ActiveValue();
}

TrendPlotRange TrendPlotRangeOf(const ParameterDef &def)
{
    const MonitorFullScaleRecord &f = MonitorFullScale;
    switch (def.Type) {
    case 3: return {0, f.Scale05D0};
    case 4: return {0, f.MaxFrequency};
    case 6: return {0, f.MaxVoltage};
    case 7: return {0, 50.0};
    case 8: return {0, DriveRatings.RatedCurrent};
    case 11: return {0, f.FeedbackMax};
    default: break;
    }
    if (TrendBitType(def.Type)) return {0, 1.0};
    return {def.Minimum, def.Maximum};
}

void PlotTrendChannel(TrendRecorderView &view, int showValue, double minimum, double maximum, double value,
                      int channel)
{
    const auto c = static_cast<size_t>(channel);
    TrendSample.Minimum[c] = minimum;
    TrendSample.Maximum[c] = maximum;
    if (view.RealValuesShown()) {
        view.SetChartValue(TrendCurrentRow, channel, value);
    } else {
        view.SetYAxisRange(view.YAxisRanging() == 0 ? 0.0 : -120.0, 120.0);
        view.SetChartValue(TrendCurrentRow, channel, TrendPlotPercent(value, minimum, maximum));
    }

    const int position = TrendChannelPosition(channel);
    ParameterDef none;
    const ParameterDef &def = position > 0 ? MonitorTable[position] : none;
    const bool userUnit = view.ScalingTicked(channel);
    // With showValue at 0 or below, the chart point and the scale label are still updated, but the
    // value label and the sample's unit and value keep their last state.
    if (showValue > 0) {
        QString unit;
        if (userUnit) {
            unit = view.UnitEditText(channel);
        } else {
            unit = TrendDefinitionUnit(def, channel);
            view.SetUnitEditText(channel, unit);
        }
        // The edit holds the shown unit in both cases: the user's own text, or the definition's
        // unit just written to it.
        TrendSample.Unit[c] = view.UnitEditText(channel);
        view.SetValueLabel(channel, QString::number(channel) + QStringLiteral(": ") +
                                        TrendValueText(value, def.Scale, def.Type) + QLatin1Char(' ') + unit);
        TrendSample.Value[c] = value;
    }
    // The condition groups as (userUnit || TrendPlaybackMode), so in playback the edit's text is
    // used even when the channel's box is not ticked.
    const QString scaleUnit = userUnit || TrendPlaybackMode ? view.UnitEditText(channel)
                                                            : TrendDefinitionUnit(def, channel);
    view.SetScaleLabel(channel, QStringLiteral("100% = ") + FormatFixed(maximum, TrendValueDecimals(def.Scale), 10) +
                                    QLatin1Char(' ') + scaleUnit);
}

} // namespace pemtra
