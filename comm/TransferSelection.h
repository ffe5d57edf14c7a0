#pragma once
// Which parameters a transfer moves. A record is selected when every check of
// its operation holds; the same records are checked again, with fewer checks,
// right before their register goes out.

#include "drive_model/DriveTables.h"

#include <bitset>
#include <cstdint>
#include <initializer_list>

namespace pemtra {

// A set of group letters or digits, by character code.
using CharSet = std::bitset<256>;

CharSet Chars(std::initializer_list<char> members);
CharSet CharRange(char first, char last);
bool InCharSet(const CharSet &set, QChar c);
// A..Z and a..z: every group.
CharSet AllGroupLetters();

enum class TransferOperation { SetTransmit, SingleTransmit, Receive };

struct SelectionCriteria {
    CharSet Letters;  // not checked by the single transmit
    CharSet Digits;
    uint16_t MinNumber = 0;  // set transmit only
    uint16_t MaxNumber = 0xFFFF;
    int Column = 0;           // the value column (control mode)
    bool DriveRunning = false;  // transmits: only parameters changeable while running
    bool ExcludeFirst = false;  // set transmit: leave out TransferExclusion1 records
    bool ExcludeSecond = false;  // set transmit: leave out TransferExclusion2 records
};

// Every selection check of `operation`.
bool IsSelectedForTransfer(const ParameterDef &def, TransferOperation operation, const SelectionCriteria &criteria);
// The checks made again right before the register goes out: groups, number
// range (set transmit), enabled, existence, software version and access;
// not the running, skip and exclusion checks.
bool PassesTransferRecheck(const ParameterDef &def, TransferOperation operation, const SelectionCriteria &criteria);

// Walks `table` in index order and fills TransferState.SelectedIndexes[1..]
// with the selected indexes, at most 400; gives their number.
int SelectParameters(const ParameterTableType &table, TransferOperation operation, const SelectionCriteria &criteria);

} // namespace pemtra
