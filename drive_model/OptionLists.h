#pragma once
// The option texts of the list parameters, built from the built-in catalogue
// for the selected software version and the drive's carrier limit.

#include "drive_model/DriveTables.h"

#include <cstdint>
#include <span>

namespace pemtra {

// Empties def.Options and adds the catalogue's items for def.Register and
// def.Type. A list parameter without a catalogue list, or a catalogue list for
// a numeric parameter, is a table error that stops the program. A maximum
// below the highest code its list offers is raised to that code.
void BuildOptionList(ParameterDef &def);

// Every record of ParameterTable in table order; once at start-up, right after
// the parameter table is built.
void BuildAllOptionLists();

// After every rebuild of the parameter table: drops the old items of every
// list parameter, then builds every record's list anew.
void RebuildAllOptionLists();

// The catalogue. An item is offered when the software-version index and the
// rounded CarrierUpperIndex both lie in its ranges (bounds included).
struct OptionItemCondition {
    int16_t versionFrom;
    int16_t versionTo;
    int16_t carrierFrom;
    int16_t carrierTo;
};

struct OptionItemDef {
    const char *text;
    OptionItemCondition when;
};

struct OptionCatalogueEntry {
    uint16_t reg;
    std::span<const OptionItemDef> items;
};

// The catalogue's list for a register; nullptr when it has none.
const OptionCatalogueEntry *FindOptionCatalogueEntry(uint16_t reg);

} // namespace pemtra
