#pragma once
// Empty drive tables for a test, and the drive selection and ratings put back after it.

#include "drive_model/DriveRatings.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"

#include <QString>
#include <array>

namespace pemtra::test {

// Starts a test with empty drive tables and puts the drive selection and
// ratings back when it ends, so one test's tables never leak into the next.
class DriveTableSandbox {
public:
    DriveTableSandbox();
    ~DriveTableSandbox();
    DriveTableSandbox(const DriveTableSandbox &) = delete;
    DriveTableSandbox &operator=(const DriveTableSandbox &) = delete;

    // Empty parameter and monitor tables with their add-routine bookkeeping.
    static void ResetTables();

    // Empty tables but the built-in monitor table, for control mode 0, software
    // version index 6 and a rated current of 20 A (the output current's range).
    static void BuiltInMonitorTable();

    // The entry of the parameter numbered `number` ("P1-03"), with a register
    // of its own in the table being built.
    static ParameterEntry NumberedEntry(const QString &number);
    // Adds a parameter by its number ("b1-01") at the end of the table: named
    // after its number, unit "?", range 0 to `maximum`, scale 1.
    static ParameterDef &AddParameter(const char *number, const std::array<float, 4> &values, float maximum,
                                      int32_t dependencyClass = 0);
    // Adds a monitor signal "U<digit>-nn" of display type `type` at the end of
    // the monitor table: named "Row n", a register of its own, range `minimum`
    // to 1000. Returns its 1-based index.
    static int AddMonitorRow(uint8_t type, float minimum, float scale, QChar digit = QLatin1Char('1'));

private:
    DriveSelectionRecord m_selection;
    DriveRatingsRecord m_ratings;
};

} // namespace pemtra::test
