#include "tests/DriveTableSandbox.h"

#include "drive_model/DriveTables.h"

namespace pemtra::test {

DriveTableSandbox::DriveTableSandbox() : m_selection(DriveSelection), m_ratings(DriveRatings) { ResetTables(); }

DriveTableSandbox::~DriveTableSandbox()
{
    DriveSelection = m_selection;
    DriveRatings = m_ratings;
    ResetTables();
}

void DriveTableSandbox::ResetTables()
{
    ParameterTable.Count = 0;
    MonitorTable.Count = 0;
    RunningListNumber = 0;
    LastParameterListNumber = 0;
    LastMonitorListNumber = 0;
}

} // namespace pemtra::test
