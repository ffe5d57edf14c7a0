/*
 * Gives a test empty drive tables and adds single rows or the built-in monitor table to them. The
 * constructor saves the drive selection and ratings, and the destructor restores them. The tables
 * themselves are not saved: they are empty afterwards, so a test that needs built tables has to
 * build them itself.
 */
#include "tests/DriveTableSandbox.h"

#include "drive_model/DriveTables.h"
#include "drive_model/MonitorTable.h"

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
    // Setting the count to 0 is what empties a table. The list numbers must go back too, or the
    // order check would refuse the next first entry.
    ParameterTable.Count = 0;
    MonitorTable.Count = 0;
    RunningListNumber = 0;
    LastParameterListNumber = 0;
    LastMonitorListNumber = 0;
}

// Expects the form "P1-03": letter P, digit 1, and the text from position 3 on gives the number 3.
// The register is 0x100 plus the current count, so it differs for each row added.
ParameterEntry DriveTableSandbox::NumberedEntry(const QString &number)
{
    ParameterEntry e;
    e.letter = number[0];
    e.digit = number[1];
    e.number = static_cast<uint16_t>(number.mid(3).toInt());
    e.reg = static_cast<uint16_t>(0x100 + ParameterTable.Count);
    return e;
}

ParameterDef &DriveTableSandbox::AddParameter(const char *number, const std::array<float, 4> &values, float maximum,
                                              int32_t dependencyClass)
{
    const QString text = QString::fromLatin1(number);
    ParameterEntry e = NumberedEntry(text);
    e.name = text;
    e.unit = QStringLiteral("?");
    e.values = values;
    e.minimum = 0;
    e.maximum = maximum;
    e.scale = 1;
    e.dependencyClass = dependencyClass;
    AddParameterDef(BuildNew, e);
    // The table counts from 1, so the record just added sits at Count.
    return ParameterTable[ParameterTable.Count];
}

void DriveTableSandbox::BuiltInMonitorTable()
{
    ResetTables();
    DriveSelection.ControlMode = 0;
    DriveSelection.SoftwareVersionIndex = 6;
    DriveRatings.RatedCurrent = 20.0f;
    BuildMonitorTable(BuildNew);
}

int DriveTableSandbox::AddMonitorRow(uint8_t type, float minimum, float scale, QChar digit)
{
    ParameterEntry e;
    e.letter = QLatin1Char('U');
    e.digit = digit;
    e.number = static_cast<uint16_t>(MonitorTable.Count + 1);
    e.reg = static_cast<uint16_t>(0x0100 + MonitorTable.Count);
    e.name = QStringLiteral("Row %1").arg(MonitorTable.Count + 1);
    e.minimum = minimum;
    e.maximum = 1000;
    e.scale = scale;
    e.type = type;
    AddMonitorDef(BuildNew, e);
    return MonitorTable.Count;
}

} // namespace pemtra::test
