/*
 * Decides which parameter records a transfer moves. IsSelectedForTransfer joins the small
 * predicates with the checks that depend on the operation, SelectParameters applies it to the
 * table and writes the passing indexes to TransferState, and PassesTransferRecheck repeats part of
 * the checks for one record. Besides the criteria passed in, the outcome depends on the globals
 * DriveSelection and AppState, so a record can pass the selection and fail the recheck.
 */
#include "comm/TransferSelection.h"

#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"

namespace pemtra {

namespace {

bool InGroups(const ParameterDef &def, const SelectionCriteria &c)
{
    return InCharSet(c.Letters, def.GroupLetter) && InCharSet(c.Digits, def.GroupDigit);
}

bool InNumberRange(const ParameterDef &def, const SelectionCriteria &c)
{
    return def.Number >= c.MinNumber && def.Number <= c.MaxNumber;
}

bool ExistsInColumn(const ParameterDef &def, const SelectionCriteria &c)
{
    // The range test comes first because it guards the array index; a column outside 0..3 selects
    // nothing.
    return c.Column >= 0 && c.Column < 4 && def.ExistsInMode[static_cast<size_t>(c.Column)];
}

bool InSoftwareVersion(const ParameterDef &def)
{
    const int index = DriveSelection.SoftwareVersionIndex;
    // An index outside 0..255, such as -1, matches no record and never reaches test().
    return index >= 0 && index <= 255 && def.Versions.test(static_cast<size_t>(index));
}

bool Accessible(const ParameterDef &def)
{
    return def.AccessLevel == 0 || (def.AccessLevel > 0 && AppState.AdvancedAccess);
}

} // namespace

CharSet Chars(std::initializer_list<char> members)
{
    CharSet set;
    // Where char is signed, a code above 127 would be negative and become a huge bit position, for
    // which set() throws; the cast prevents that.
    for (char c : members) set.set(static_cast<unsigned char>(c));
    return set;
}

CharSet CharRange(char first, char last)
{
    CharSet set;
    // The counter is an int so that a range ending at 255 still ends; an unsigned char would wrap
    // to 0. A last before first gives an empty set.
    for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c)
        set.set(static_cast<size_t>(c));
    return set;
}

// The size test comes first, as test() throws for a character code above 255.
bool InCharSet(const CharSet &set, QChar c) { return c.unicode() < set.size() && set.test(c.unicode()); }

CharSet AllGroupLetters() { return CharRange('A', 'Z') | CharRange('a', 'z'); }

bool IsSelectedForTransfer(const ParameterDef &def, TransferOperation operation, const SelectionCriteria &c)
{
    const bool set = operation == TransferOperation::SetTransmit;
    const bool transmit = operation != TransferOperation::Receive;
    // For the set transmit and the receive, empty Letters or Digits select nothing; the single
    // transmit may leave both empty.
    if (operation != TransferOperation::SingleTransmit && !InGroups(def, c)) return false;
    if (set && !InNumberRange(def, c)) return false;
    if (!def.Enabled) return false;
    if (!ExistsInColumn(def, c)) return false;
    if (transmit && c.DriveRunning && !def.ChangeableWhileRunning) return false;
    if (!InSoftwareVersion(def)) return false;
    if (def.Skip) return false;
    if (!Accessible(def)) return false;
    if (set && c.ExcludeFirst && def.TransferExclusion1) return false;
    if (set && c.ExcludeSecond && def.TransferExclusion2) return false;
    return true;
}

bool PassesTransferRecheck(const ParameterDef &def, TransferOperation operation, const SelectionCriteria &c)
{
    if (operation != TransferOperation::SingleTransmit && !InGroups(def, c)) return false;
    if (operation == TransferOperation::SetTransmit && !InNumberRange(def, c)) return false;
    return def.Enabled && ExistsInColumn(def, c) && InSoftwareVersion(def) && Accessible(def);
}

int SelectParameters(const ParameterTableType &table, TransferOperation operation, const SelectionCriteria &criteria)
{
    int count = 0;
    for (int index = 1; index <= table.Count && index <= ParameterTableType::Slots; ++index) {
        if (!IsSelectedForTransfer(table[index], operation, criteria)) continue;
        // Tested before storing: the 400th match goes into slot 400, the last of the array, and a
        // further match ends the walk.
        if (count >= TransferStateRecord::MaxSelected) break;
        // Slot 0 stays unused. Slots above the returned count keep the indexes of earlier
        // transfers, so readers must stop at the count.
        TransferState.SelectedIndexes[static_cast<size_t>(++count)] = static_cast<uint16_t>(index);
    }
    return count;
}

} // namespace pemtra
