/*
 * Fills the parameter records with the option texts that suit the selected software version and
 * carrier limit. For each record the old list is emptied, the catalogue entry is looked up by
 * register, its items pass a range test one by one, and the maximum is adjusted last. The
 * parameter table has to be built first, because registers, types and maxima are read from its
 * records.
 */
#include "drive_model/OptionLists.h"

#include "drive_model/DriveRatings.h"
#include "drive_model/Formatting.h"
#include "drive_model/ValueConversions.h"
#include "drive_model/DriveState.h"
#include "platform/ProgramStop.h"

#include <optional>

namespace pemtra {

namespace {

bool Offered(const OptionItemCondition &when, int versionIndex, int carrierIndex)
{
    return versionIndex >= when.versionFrom && versionIndex <= when.versionTo && carrierIndex >= when.carrierFrom &&
           carrierIndex <= when.carrierTo;
}

// Some lists offer codes above the parameter's own maximum; the range check
// would then clamp or refuse a code the drive accepts, so the list wins.
void RaiseMaximumToList(ParameterDef &def)
{
    const OptionList &list = def.Options;
    for (int i = 1; i <= list.Count; ++i) {
        // Negative codes are skipped and the maximum can only rise: with a maximum of 3, codes 0,
        // 1 and 7 make it 7, while codes 0 and 1 leave it at 3.
        const int32_t code = OptionItemCode(list.Items[static_cast<size_t>(i)], def.Type);
        if (code >= 0 && static_cast<float>(code) > def.Maximum) def.Maximum = static_cast<float>(code);
    }
}

void ClearOptionList(OptionList &list)
{
    // Clears the full capacity and not just the first Count slots, so no text or mode flag of a
    // longer earlier list survives.
    for (int i = 1; i <= OptionList::Capacity; ++i) {
        list.Items[static_cast<size_t>(i)].clear();
        list.ModeFlags[static_cast<size_t>(i)] = {};
    }
    list.Count = 0;
}

} // namespace

void BuildOptionList(ParameterDef &def)
{
    ClearOptionList(def.Options);
    const OptionCatalogueEntry *entry = FindOptionCatalogueEntry(def.Register);
    if (!entry) {
        if (def.Type != 0)
            platform::showErrorAndStop(QStringLiteral("Edit Type <> 0 but no list found! Address: ") +
                                       WordToHex(def.Register) + QLatin1Char('h'));
        return;
    }
    const int versionIndex = DriveSelection.SoftwareVersionIndex;
    // A limit halfway between two integers goes to the even one: 2.5 is tested as 2, 3.5 as 4.
    const int carrierIndex = static_cast<int>(RoundHalfEven(DriveRatings.CarrierUpperIndex));
    for (const OptionItemDef &item : entry->items)
        if (Offered(item.when, versionIndex, carrierIndex))
            AddOptionText(def, QLatin1String(item.text), true, true, true, true);
    RaiseMaximumToList(def);
}

void BuildAllOptionLists()
{
    for (int i = 1; i <= ParameterTable.Count; ++i) BuildOptionList(ParameterTable[i]);
}

void RebuildAllOptionLists()
{
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        ParameterDef &def = ParameterTable[i];
        if (def.Type == 1 || def.Type == 2) ClearOptionList(def.Options);
    }
    BuildAllOptionLists();
}

} // namespace pemtra
