/*
 * Runs the table builders in a fixed order and copies values between the active and staged fields.
 * Start-up empties the tables and adds the entries anew, while a rebuild writes over the existing
 * records. Parameters come before option lists, since AddOptionText checks the type of the record
 * that owns the list.
 */
#include "drive_model/DriveTableBuild.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"
#include "drive_model/OptionLists.h"
#include "drive_model/ParameterTable.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "drive_model/SoftwareDefinitionFile.h"
#include "drive_model/SoftwareVersions.h"
#include "platform/MessageLayer.h"

namespace pemtra {

void BuildDriveTablesAtStartup()
{
    ResetDriveModelState(StateReset::ProgramStart);
    // AddParameterDef accepts entry 1 only when this is 0.
    LastParameterListNumber = 0;
    LastMonitorListNumber = 0;
    SetDriveDependentDefaults();
    BuildParameterTable(BuildNew);
    BuildAllOptionLists();
    BuildMonitorTable(BuildNew);
    BuildSoftwareVersionList();
    BuildDriveModelList();
}

bool RebuildDriveTables()
{
    AppState.Modified = false;
    SetDriveDependentDefaults();
    BuildParameterTable(BuildInPlace);
    BuildMonitorTable(BuildInPlace);
    RebuildAllOptionLists();
    // The file is applied last, over the freshly built tables.
    if (DriveSelection.SoftwareVersionIndex > SoftwareVersionList.LastBuiltInIndex) {
        if (!LoadFlashFile(FlashFileName(DriveSelection.SoftwareNumber), ParameterTable, 1)) {
            platform::showMessage(platform::MessageIcon::Warning,
                                  QStringLiteral("NOT POSSIBLE TO ACTIVATE SELECTED FLASH FILE!"), platform::ButtonOk);
            return false;
        }
    }
    return true;
}

void CopyActiveToStaged()
{
    for (int i = 1; i <= ParameterTable.Count; ++i) ParameterTable[i].StagedValue = ParameterTable[i].ActiveValue();
}

// Staged values carry no mode, so changing ControlMode between the two copies moves them into
// another mode's values.
void CopyStagedToActive()
{
    for (int i = 1; i <= ParameterTable.Count; ++i) ParameterTable[i].ActiveValue() = ParameterTable[i].StagedValue;
}

} // namespace pemtra
