#pragma once
// The records of parameter editing: the overview's state and its report rows,
// the editors' tab, the last drive-setting check, and the gain and bias
// calculator's inputs and result.

#include "platform/AppState.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace pemtra {

struct ParameterViewStateRecord {
    int32_t OverviewMode = 0;  // report of the last fill: 0 program, 1 drive, 2 differences, 5 modified, 9 search
    QString OverviewSearchText;
    bool OverviewStale = false;  // an editor stored changed values
    bool OverviewEmpty = false;  // the last fill had nothing to show
    int32_t GroupEditorTab = 0;  // 0-based tab of the requested parameter's group
    QString OpeErrorText;        // the message of the first failing drive-setting rule
};

// One row of the overview as the report prints it; a group header row has
// only its Title ("<b><u>" + group title + "</u></b>").
struct OverviewReportRow {
    QString Title;
    QString Value;
    QString Value2;
    QString Units;
    QString Info;
    QString Info2;
};

// Every row the last fill of the overview showed, headers included, in order.
struct OverviewReportRowsRecord {
    std::vector<OverviewReportRow> Rows;
    // The fill stopped before its last parameter (a list value without an option).
    bool Incomplete = false;
};

struct OverviewFillArgumentsRecord {
    int32_t Column = 0;
    int32_t CapacityCode = 0;
    QString Text;
    int32_t DriveSoftwareNumber = 0;
    int32_t DriveCapacityCode = 0;
    int32_t View = 0;
};

struct GainBiasSettingsRecord {
    int16_t SignalKind = 0;  // 0 "0 - 10V", 1 "4 - 20mA", 2 "0 - 20mA"
    int16_t Terminal = 0;    // 0 A1, 1 A2
    int16_t PresetIndex = 0;
    double MinLevel = 0.0;
    double MaxLevel = 10.0;
    double BurdenResistor = 240.0;
    double BurdenMinCurrent = 4.0;
    double BurdenMaxCurrent = 20.0;
};

struct GainBiasTerminalResult {
    int16_t SignalKind = 0;
    QString GainText;  // at most 8 characters
    QString BiasText;  // at most 8 characters
};

struct GainBiasResultRecord {
    bool A1Transferred = false;
    bool A2Transferred = false;
    GainBiasTerminalResult A1;
    GainBiasTerminalResult A2;
};

extern ParameterViewStateRecord ParameterViewState;
extern OverviewReportRowsRecord OverviewReportRows;
extern OverviewFillArgumentsRecord OverviewFillArguments;
extern bool OverviewRebuildGrid;           // true: a fill rebuilds the grid; false: it rewrites the rows shown
extern int32_t OverviewSelectedParameter;  // table index of the row last clicked, -1 none
extern GainBiasSettingsRecord GainBiasSettings;
extern GainBiasResultRecord GainBiasResult;

// Every record above back to its start value.
void ResetParamEditState(StateReset kind);

} // namespace pemtra
