#pragma once
// Moving parameter values between the parameter table and the connected
// drive, one holding register per request: the selective transmit and
// receive, the transmit of one parameter, the whole-set transmit (P1-03
// first) and receive, and the step that applies received values. Progress
// goes to the installed TransferProgress; every loop stops before its next
// register once TransferAborted is set.
//
// Drive commands around the parameters: the store command (register 0x0900
// written with 0) ends every transmit that wrote something, also an aborted
// or failed one; the enter command (0x0910 written with 0) follows each
// parameter flagged StoreAfterWrite in a selective transmit.

#include "comm/TransferSelection.h"
#include "drive_model/DriveTables.h"

#include <cstdint>

namespace pemtra {

inline constexpr uint16_t StoreCommandRegister = 0x0900;
inline constexpr uint16_t EnterCommandRegister = 0x0910;

// Kinds of the whole-set transmit.
enum TransmitKind : int {
    TransmitEverything = 0,
    TransmitWithoutExclusion1 = 4,  // leaves out TransferExclusion1 records (another voltage class)
    TransmitWithoutExclusion2 = 5,  // leaves out TransferExclusion2 records (same voltage class)
};

// The parameters of `letters` x `digits` numbered minNumber..maxNumber. True
// on success or an empty selection; false when the user cancelled, the run
// state could not be read, or the transfer was aborted or a write failed.
bool TransmitParameterSet(ParameterTableType &table, const CharSet &letters, const CharSet &digits, uint16_t minNumber,
                          uint16_t maxNumber, uint16_t column, bool excludeFirst, bool excludeSecond, bool storeAfter);

// One parameter and the store command. True when both were written, or when
// the parameter cannot be sent now (the user is told why).
bool TransmitSingleParameter(ParameterTableType &table, int index, uint16_t column);

// The whole set: P1-03 alone first, then every group, then the store command;
// true only when all of it succeeded. Keeps the main window's commands and the
// heartbeat out (TransferState.Busy) while it runs. The capacity filters that
// a drive match check set for it are cleared when it ends.
bool TransmitAllParameters(ParameterTableType &table, uint16_t column, int kind);

// Reads the selected registers into the staged values. True when every one
// was read or ignored, or nothing was selected.
bool ReceiveParameterSet(ParameterTableType &table, const CharSet &letters, const CharSet &digits, uint16_t column);
// Every group, with TransferState.Busy set while it runs.
bool ReceiveAllParameters(ParameterTableType &table, uint16_t column);

// Staged values into the active column, for every existing, enabled record;
// sets TransferState.ValuesApplied.
void ApplyStagedParameterValues();

// Reading the whole set into the program: the staged values start from the
// program's values (so a parameter whose read was ignored keeps its value),
// then the whole set is received, and only when it all arrived applied and
// the dependency rules run. An aborted or failed receive changes none of the
// program's values. True when the values were applied.
bool ReceiveAndApplyAllParameters(uint16_t column);

} // namespace pemtra
