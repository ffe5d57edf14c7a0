/*
 * Defines the one shared copy of each parameter-editing record and returns them all to their start
 * values, whatever kind of reset is asked for.
 */
#include "param_edit/ParamEditState.h"

namespace pemtra {

ParameterViewStateRecord ParameterViewState;
OverviewReportRowsRecord OverviewReportRows;
OverviewFillArgumentsRecord OverviewFillArguments;
bool OverviewRebuildGrid = true;
int32_t OverviewSelectedParameter = -1;
GainBiasSettingsRecord GainBiasSettings;
GainBiasResultRecord GainBiasResult;

void ResetParamEditState(StateReset)
{
    ParameterViewState = {};
    OverviewReportRows = {};
    OverviewFillArguments = {};
    // These plain variables repeat the start values of their definitions above, so change both
    // places together.
    OverviewRebuildGrid = true;
    OverviewSelectedParameter = -1;
    GainBiasSettings = {};
    GainBiasResult = {};
}

} // namespace pemtra
