/*
 * Holds the one instance of each record that the trend recorder shares program-wide, and a routine
 * that puts them back. Nothing here locks or notifies: whoever changes a record changes it for all
 * its readers at once. The start values stand twice, at the definitions or in the record types and
 * again in the reset, so a new variable needs an entry in both places.
 */
#include "trend/TrendState.h"

#include "trend/TrendFile.h"

namespace pemtra {

TrendSignalMapRecord TrendSignalMap;
TrendChannels<int32_t> TrendSignalSelection{};
TrendChannels<QString> TrendSignalNames;
uint16_t TrendListsVersion = 9999;
TrendSampleRecord TrendSample;
int32_t TrendCurrentRow = 0;
bool TrendStopRequested = false;
bool TrendRecordingOn = false;
bool TrendKeypadRequested = false;
uint16_t RecordDecimation = 1;
bool TrendPlaybackMode = false;
TriggerSettingsRecord TriggerSettings;
TrendViewStateRecord TrendViewState;
bool TrendRecordFileOpen = false;
int32_t TrendRecordLineCount = 0;
bool TrendRecordFilePresent = false;
bool TrendRecordUnsaved = false;
TrendFileContentRecord TrendFileContent;
bool TrendAutoPlayback = false;
int32_t TrendPlaybackRows = 0;
double TrendPlaybackLastTime = 0;
QString TrendPlaybackFileName;
bool TriggerLedPhase = false;
bool RecordLedPhase = false;
uint16_t SampleRate = 10;
uint16_t SampleRateOnShow = 0;
TriggerDialogRecord TriggerDialogSettings;

void ResetTrendState(StateReset)
{
    TrendSignalMap = {};
    TrendSignalSelection = {};
    TrendSignalNames = {};
    // Goes with the emptied map: a kept version number would tell the next activation that the
    // lists are still built.
    TrendListsVersion = 9999;
    TrendSample = {};
    TrendCurrentRow = 0;
    TrendStopRequested = false;
    TrendRecordingOn = false;
    TrendKeypadRequested = false;
    RecordDecimation = 1;
    TrendPlaybackMode = false;
    TriggerSettings = {};
    TrendViewState = {};
    TrendRecordFileOpen = false;
    TrendRecordLineCount = 0;
    TrendRecordFilePresent = false;
    TrendRecordUnsaved = false;
    TrendFileContent = {};
    TrendAutoPlayback = false;
    TrendPlaybackRows = 0;
    TrendPlaybackLastTime = 0;
    TrendPlaybackFileName.clear();
    TriggerLedPhase = false;
    RecordLedPhase = false;
    SampleRate = 10;
    SampleRateOnShow = 0;
    TriggerDialogSettings = {};
    // By now TrendRecordFileOpen is false and the line count 0, so this call cannot learn from
    // them whether a file was open.
    DropTrendRecordFile();
}

} // namespace pemtra
