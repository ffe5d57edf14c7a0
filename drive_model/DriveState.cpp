/*
 * Holds the records that describe the drive and puts them back to their start values. A
 * program-start reset also empties the tables; another kind of reset keeps them and clears the
 * scan, report and monitor full-scale data instead.
 */
#include "drive_model/DriveState.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProjectInformation.h"

namespace pemtra {

DriveSelectionRecord DriveSelection;
FileDriveInfoRecord FileDriveInfo;
DriveScanResultRecord DriveScanResult;
ControlRegistersRecord ControlRegisters;
FlashDefinitionInfoRecord FlashDefinitionInfo;
MonitorFullScaleRecord MonitorFullScale;

void ResetDriveModelState(StateReset kind)
{
    DriveSelection = {};
    FileDriveInfo = {};
    ProjectInfo = {};
    ControlRegisters = {};
    FlashDefinitionInfo = {};
    if (kind == StateReset::ProgramStart) {
        // The tables are built right after, from the records above.
        ParameterTable.Count = 0;
        MonitorTable.Count = 0;
        SoftwareVersionList.Count = 0;
        ModelList.Count = 0;
        RunningListNumber = 0;
        // The other ratings keep their values until SetDriveDependentDefaults copies a table row.
        DriveRatings.RatedCapacity = 11.0f;
        return;
    }
    DriveScanResult = {};
    ReportInfo = {};
    MonitorFullScale = {};
}

} // namespace pemtra
