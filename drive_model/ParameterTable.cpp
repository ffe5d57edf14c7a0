/*
 * Turns the fixed parameter rows into table records for the selected drive. BuildParameterTable
 * walks the rows, keeps those whose index range covers the software version, and passes each
 * through EntryFromRow, which works out its values and limits from the drive ratings. Version
 * selection and ratings therefore have to be in place before a build.
 */
#include "drive_model/ParameterTable.h"

#include "drive_model/DependencyRules.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/DriveState.h"

namespace pemtra {

namespace parameter_rows {

bool BuildsFor(Indexes which, int index)
{
    // The three tests the variants are chosen by; an index above 255 is in
    // none of the newer ranges and so gets the older variant.
    const bool from3 = index >= 3;
    // Besides All, index 4 matches From3To4, Upto4 and Upto5, index 5 matches From5 and Upto5, and
    // index 300 is treated like index 4.
    const bool from5 = index >= 5 && index <= 255;
    const bool from6 = index >= 6 && index <= 255;
    switch (which) {
    case Indexes::All: return true;
    case Indexes::Upto2: return !from3;
    case Indexes::From3To4: return from3 && !from5;
    case Indexes::Upto4: return !from5;
    case Indexes::From5: return from5;
    case Indexes::Upto5: return !from6;
    case Indexes::From6: return from6;
    }
    return false;
}

float TableNumber::Evaluate() const
{
    switch (kind) {
    case Kind::Literal: return static_cast<float>(number);
    case Kind::Rating: return static_cast<float>(number * static_cast<double>(DriveRatings.*rating));
    case Kind::RoundedReciprocal:
        // A rating of 0.3 has the reciprocal 3.33 and gives 3.
        return static_cast<float>(RoundHalfEven(1.0 / static_cast<double>(DriveRatings.*rating)));
    }
    return 0;
}

} // namespace parameter_rows

namespace {

using parameter_rows::ParameterRow;

ParameterEntry EntryFromRow(const ParameterRow &row)
{
    const QLatin1String number(row.number);
    ParameterEntry e;
    e.letter = number[0];
    e.digit = number[1];
    // The row number is read by position and index 2 is skipped: "A1-05" gives letter A, digit 1
    // and number 5.
    e.number = static_cast<uint16_t>((number[3].unicode() - '0') * 10 + (number[4].unicode() - '0'));
    e.reg = row.reg;
    e.name = QString::fromUtf8(row.name);
    e.unit = QString::fromUtf8(row.unit);
    for (size_t mode = 0; mode < 4; ++mode) e.values[mode] = row.value.modes[mode].Evaluate();
    e.minimum = row.minimum.Evaluate();
    e.maximum = row.maximum.Evaluate();
    e.scale = row.scale.Evaluate();
    // One character per control mode: with "1010" the parameter exists in modes 0 and 2 only.
    for (size_t mode = 0; mode < 4; ++mode) e.exists[mode] = row.modes[mode] == '1';
    e.type = row.type;
    e.versions = VersionsFrom(row.versionsFrom);
    e.changeableWhileRunning = (row.flags & parameter_rows::R) != 0;
    e.transferExclusion1 = (row.flags & parameter_rows::X1) != 0;
    e.transferExclusion2 = (row.flags & parameter_rows::X2) != 0;
    e.storeAfterWrite = (row.flags & parameter_rows::S) != 0;
    e.skip = false;
    e.accessLevel = 0;
    e.dependencyClass = row.dependencyClass;
    e.enabled = true;
    return e;
}

} // namespace

void BuildParameterTable(int mode)
{
    // Restarted for each build, so that a rebuild does not carry on from the numbers of the one
    // before.
    RunningListNumber = 0;
    const int index = DriveSelection.SoftwareVersionIndex;
    // The variants of a position cover every index exactly once, so each
    // position adds one record and the list numbers stay in step.
    for (const ParameterRow &row : parameter_rows::Rows())
        if (parameter_rows::BuildsFor(row.indexes, index)) AddParameterDef(mode, EntryFromRow(row));
    // Has to wait for the end of the loop, when the records that depend on one another are all in
    // the table.
    if (mode == BuildInPlace) UpdateAllDependencies();
}

} // namespace pemtra
