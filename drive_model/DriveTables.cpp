/*
 * Stores the drive tables and provides the routines that fill and search them. AddParameterDef and
 * AddMonitorDef take the next list number from RunningListNumber, check the entry and write the
 * slot of that number; a failed check goes to TableError, which does not return. In BuildNew mode
 * they also raise the table's count, while BuildInPlace leaves the counts alone and relies on
 * entries arriving in the same order as before. Both share RunningListNumber, so it must be back
 * at 0 before each table is built.
 */
#include "drive_model/DriveTables.h"

#include "drive_model/Formatting.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/ProgramStop.h"

namespace pemtra {

ParameterTableType ParameterTable;
MonitorTableType MonitorTable;
SoftwareVersionListType SoftwareVersionList;
ModelListType ModelList;

uint16_t RunningListNumber = 0;
uint16_t LastParameterListNumber = 0;
uint16_t LastMonitorListNumber = 0;

VersionSet VersionsFrom(int from)
{
    VersionSet set;
    // A negative start counts as 0, and 256 skips the loop. A start of 5 sets bits 5 to 255.
    for (int i = std::max(from, 0); i < 256; ++i) set.set(static_cast<size_t>(i));
    return set;
}

QString ParameterDef::NumberText() const
{
    return QString(GroupLetter) + GroupDigit + QLatin1Char('-') +
           QStringLiteral("%1").arg(Number, 2, 10, QLatin1Char('0'));
}

// ControlMode must be 0 to 3; at() throws std::out_of_range for anything else.
float &ParameterDef::ActiveValue() { return Values.at(static_cast<size_t>(DriveSelection.ControlMode)); }
float ParameterDef::ActiveValue() const { return Values.at(static_cast<size_t>(DriveSelection.ControlMode)); }

namespace {

[[noreturn]] void TableError(const QString &message) { platform::showErrorAndStop(message); }

// Decimal, without leading zeros, cut to three characters.
QString ListNumberText(uint16_t listNumber) { return QString::number(listNumber).left(3); }

QString RegisterText(uint16_t reg) { return WordToHex(reg) + QLatin1Char('h'); }

bool InRange(float value, const ParameterEntry &e) { return value >= e.minimum && value <= e.maximum; }

// Copies the fields that parameters and monitor signals share. StagedValue, Default, Options and
// the parameter-only flags are left alone, so an in-place rebuild keeps the option items already
// there.
void StoreEntry(ParameterDef &def, uint16_t listNumber, const ParameterEntry &e)
{
    def.ListNumber = listNumber;
    def.GroupLetter = e.letter;
    def.GroupDigit = e.digit;
    def.Number = e.number;
    def.Register = e.reg;
    def.Name = Limited(e.name, ParameterDef::NameLength);
    def.Unit = Limited(e.unit, ParameterDef::UnitLength);
    def.Values = e.values;
    def.Minimum = e.minimum;
    def.Maximum = e.maximum;
    def.Scale = e.scale;
    def.ExistsInMode = e.exists;
    def.Type = e.type;
    def.Versions = e.versions;
}

} // namespace

void AddParameterDef(int mode, const ParameterEntry &e)
{
    const uint16_t listNumber = ++RunningListNumber;
    const QString ln = ListNumberText(listNumber);
    if (mode == BuildNew) {
        // Entry 1 needs a last number of 0 and entry 2 a last number of 1, so a running number
        // that was not reset stops the build here.
        if (LastParameterListNumber != listNumber - 1)
            TableError(QStringLiteral("Parameter list should be an ascending order with stepsize of 1! ") + ln);
        LastParameterListNumber = listNumber;
        // Tested before the slot is touched: entry 400 passes, entry 401 stops the program.
        if (++ParameterTable.Count > ParameterTableType::Slots)
            TableError(QStringLiteral("Maximum number of parameters exceeded!"));
        // A fresh record also clears the options and the staged value, which StoreEntry does not
        // touch.
        ParameterTable[listNumber] = ParameterDef{};
    } else if (listNumber > ParameterTableType::Slots) {
        TableError(QStringLiteral("Maximum number of parameters exceeded!"));
    }
    // A minimum equal to the maximum is refused too.
    if (e.minimum >= e.maximum)
        TableError(QStringLiteral("PARAMETER LIST ERROR MIN>=MAX LIST NO. :") + ln);
    if (e.scale == 0)
        TableError(QStringLiteral("RANGE STEP LIST ERROR LIST NO. :") + ln);
    if (e.scale < 0)
        TableError(QStringLiteral("RANGE STEP LIST ERROR LIST < 0 NO. :") + ln);
    static const char *const valueMessages[4] = {
        "DEFAULT VALUE 1 not in Range Address: ", "DEFAULT VALUE 2 not in Range LIST NO: ",
        "DEFAULT VALUE 3 not in Range LIST NO: ", "DEFAULT VALUE 4 not in Range LIST NO: "};
    // All four mode values must fit the range, not just the active one, because a later change of
    // ControlMode makes ActiveValue pick another.
    for (size_t mode4 = 0; mode4 < 4; ++mode4)
        if (!InRange(e.values[mode4], e))
            TableError(QLatin1String(valueMessages[mode4]) + RegisterText(e.reg));
    if (e.type > 2)
        TableError(QStringLiteral("EDIT TYPE is not 0/1/2 LIST NO :") + ln);

    ParameterDef &def = ParameterTable[listNumber];
    StoreEntry(def, listNumber, e);
    def.ChangeableWhileRunning = e.changeableWhileRunning;
    def.TransferExclusion1 = e.transferExclusion1;
    def.TransferExclusion2 = e.transferExclusion2;
    def.Skip = e.skip;
    def.AccessLevel = e.accessLevel;
    def.DependencyClass = e.dependencyClass;
    def.Enabled = e.enabled;
    def.StoreAfterWrite = e.storeAfterWrite;
    // A rebuild replaces staged edits with the new active value; in a new table StagedValue stays
    // 0 from the fresh record.
    if (mode != BuildNew) def.StagedValue = def.ActiveValue();
    // Taken from the control mode selected during the build, so the default for another mode needs
    // another build.
    def.Default = def.ActiveValue();
}

void AddMonitorDef(int mode, const ParameterEntry &e)
{
    const uint16_t listNumber = ++RunningListNumber;
    const QString ln = ListNumberText(listNumber);
    if (mode == BuildNew) {
        // Both counters start at 0 and rise together here, so a difference means one of them was
        // changed or reset alone.
        if (LastMonitorListNumber != MonitorTable.Count)
            TableError(QStringLiteral("Oscilloscope list should be an ascending order with stepsize of 1!"));
        ++LastMonitorListNumber;
        if (++MonitorTable.Count > MonitorTableType::Slots)
            TableError(QStringLiteral("Maximum number of oscilloscope U1/U2 parameters exceeded!"));
        MonitorTable[listNumber] = ParameterDef{};
    } else if (listNumber > MonitorTableType::Slots) {
        TableError(QStringLiteral("Maximum number of oscilloscope U1/U2 parameters exceeded!"));
    }
    if (e.minimum >= e.maximum)
        TableError(QStringLiteral("OSCILLOSCOPE LIST ERROR MIN>=MAX LIST NO. :") + ln);
    if (e.scale == 0)
        TableError(QStringLiteral("OSCILLOSCOPE RANGE STEP LIST ERROR LIST NO. :") + ln);
    static const char *const modeNames[4] = {"VF", "PG", "FL", "FLPG"};
    for (size_t mode4 = 0; mode4 < 4; ++mode4)
        if (!InRange(e.values[mode4], e))
            TableError(QStringLiteral("OSCILLOSCOPE DEFAULT VALUE %1 not in Range LIST NO :")
                           .arg(QLatin1String(modeNames[mode4])) + ln);
    if (e.type >= 36)
        TableError(QStringLiteral("OSCILLOSCOPE EDIT TYPE is not of 0..15 LIST NO :") + ln);

    StoreEntry(MonitorTable[listNumber], listNumber, e);
}

void AddOptionText(ParameterDef &owner, const QString &text, bool flag0, bool flag1, bool flag2, bool flag3)
{
    // StoreEntry sets Type, so the owner must be in its table before its texts are added.
    if (owner.Type != 1 && owner.Type != 2)
        TableError(QStringLiteral("Error in list, Address:") + RegisterText(owner.Register));
    OptionList &list = owner.Options;
    // Checked before Count grows: the 68th text fits and the 69th stops the program.
    if (list.Count + 1 > OptionList::MaxBuiltIn)
        TableError(QStringLiteral("Parameter String list to long, max.=60!"));
    const int item = ++list.Count;
    list.Items[static_cast<size_t>(item)] = Limited(text, OptionList::TextLength);
    list.ModeFlags[static_cast<size_t>(item)] = {flag0, flag1, flag2, flag3};
}

// The caller picks the slot, but Count rises by one per call, so it equals the highest position
// only when positions run from 1 without gaps or repeats.
void AddSoftwareVersion(uint16_t position, uint16_t softwareNumber, const QString &text)
{
    SoftwareVersionEntry &entry = SoftwareVersionList[position];
    entry.Position = static_cast<uint8_t>(position);
    entry.SoftwareNumber = softwareNumber;
    entry.Text = Limited(text, SoftwareVersionEntry::TextLength);
    ++SoftwareVersionList.Count;
}

void AddDriveModel(int32_t capacityCode, const QString &text)
{
    // Raising Count first makes the first model land in slot 1, as slot 0 is unused.
    const int slot = ++ModelList.Count;
    DriveModelEntry &entry = ModelList[slot];
    entry.Position = static_cast<uint8_t>(slot);
    entry.CapacityCode = capacityCode;
    entry.Text = Limited(text, DriveModelEntry::TextLength);
}

int32_t FindParameterIndex(const QString &text)
{
    // "P1-03" splits into letter P, digit 1 and number 3, while "P1-3" is refused for its length.
    if (text.size() != 5 || text[2] != QLatin1Char('-')) return -1;
    const QChar tens = text[3];
    const QChar ones = text[4];
    if (tens < QLatin1Char('0') || tens > QLatin1Char('9') || ones < QLatin1Char('0') || ones > QLatin1Char('9'))
        return -1;
    const int number = (tens.unicode() - '0') * 10 + (ones.unicode() - '0');
    const QChar letter = text[0].toUpper();
    const QChar digit = text[1].toUpper();
    // Letter case is ignored and the first match wins; an empty table falls through to -1.
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        const ParameterDef &def = ParameterTable[i];
        if (def.GroupLetter.toUpper() == letter && def.GroupDigit.toUpper() == digit && def.Number == number)
            return i;
    }
    return -1;
}

bool ParameterExists(const ParameterDef &def)
{
    const int mode = DriveSelection.ControlMode;
    const int index = DriveSelection.SoftwareVersionIndex;
    // Keeps the lookups below in range, as operator[] on the array is unchecked and test() throws
    // past bit 255.
    if (mode < 0 || mode > 3 || index < 0 || index > 255) return false;
    return def.ExistsInMode[static_cast<size_t>(mode)] && def.Versions.test(static_cast<size_t>(index));
}

} // namespace pemtra
