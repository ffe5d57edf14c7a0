#include "drive_model/DriveTableBuild.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/ProgramState.h"
#include "drive_model/SoftwareVersions.h"

namespace pemtra {

void BuildDriveTablesAtStartup()
{
    InitGlobals();
    LastParameterListNumber = 0;
    LastMonitorListNumber = 0;
    SetDriveDependentDefaults();
    BuildSoftwareVersionList();
    BuildDriveModelList();
}

} // namespace pemtra
