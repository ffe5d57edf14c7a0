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

#include <QString>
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

// What a transfer did, for the command that started it: with nothing written
// it can tell the user why. The transmits count written, refused, not sent and
// failed; the receives count received, ignored and failed.
struct TransferResult {
    int Written = 0;   // values the drive confirmed
    int Refused = 0;   // values the drive refused or did not confirm, passed on with Ignore: not in the drive
    int NotSent = 0;   // writes held back because the device is not confirmed as the drive
                       // (LinkState.WritesAllowed clear); the transmit ends at the first
    int Received = 0;  // registers read (a value the receive checks reject keeps the program's value)
    int Ignored = 0;   // reads whose error was passed on with Ignore: the staged value stays
    int Failed = 0;    // writes or reads that failed for good; the transfer ends at the first
    int LineBusy = 0;  // requests turned away, unsent, because another request was in flight
                       // (RequestTurnedAway); the transfer ends at the first
    // Transmits: the values they set out to write, once they knew (the whole
    // set counts both passes before the first).
    int ToWrite = 0;
    // The transfer as a whole did what it was asked (an empty selection included).
    bool Succeeded = false;

    // Adds the counts of a part of this transfer; Succeeded and ToWrite are left to the whole.
    void AddCounts(const TransferResult &part);
};

// What the user is told after a transmit that stopped (aborted, or a write
// failed or was not sent) when it had written some of its values but not all:
// the drive holds a mixed set. Empty for any other transmit, also one that
// stopped before its first write.
QString PartlyWrittenText(const TransferResult &result);
// What the user is told after a transmit that did not succeed because the
// link was lost under it (it is offline with LinkState.Loss set): the loss as
// the event log says it, and how much was written (the partly-written text,
// that no value was written, or that all were but not stored). Empty for a
// transmit that succeeded or ended on a link that is not lost.
QString LinkLostText(const TransferResult &result);
// What the user is told after a transfer that stopped because the line
// turned one of its requests away: that nothing, or how much, was written
// (a transmit) or read (a receive). Empty for any other transfer.
QString LineBusyText(const TransferResult &result, bool receive);
// Shows the line-busy text, else the lost-link text, else the partly-written
// text (a warning with OK) when there is one: one message however the
// transmit ended. The commands call it once their transmit has ended.
void TellIfPartlyWritten(const TransferResult &result);
// Shows only the line-busy text, when there is one.
void TellIfLineBusy(const TransferResult &result, bool receive);

// The parameters of `letters` x `digits` numbered minNumber..maxNumber.
// Succeeded on success or an empty selection; not when the user cancelled,
// the run state could not be read, or the transfer was aborted or a write
// failed or was not sent.
TransferResult TransmitParameterSet(ParameterTableType &table, const CharSet &letters, const CharSet &digits,
                                    uint16_t minNumber, uint16_t maxNumber, uint16_t column, bool excludeFirst,
                                    bool excludeSecond, bool storeAfter);

// One parameter and the store command. Succeeded when both were written, or
// when the parameter cannot be sent now (the user is told why).
TransferResult TransmitSingleParameter(ParameterTableType &table, int index, uint16_t column);

// The whole set: P1-03 alone first, then every group, then the store command;
// succeeded only when all of it succeeded. Keeps the main window's commands
// and the heartbeat out (TransferState.Busy) while it runs. The capacity
// filters that a drive match check set for it are cleared when it ends.
TransferResult TransmitAllParameters(ParameterTableType &table, uint16_t column, int kind);

// Reads the selected registers into the staged values. Succeeded when every
// one was read or ignored, or nothing was selected.
TransferResult ReceiveParameterSet(ParameterTableType &table, const CharSet &letters, const CharSet &digits,
                                   uint16_t column);
// Every group, with TransferState.Busy set while it runs.
TransferResult ReceiveAllParameters(ParameterTableType &table, uint16_t column);

// Staged values into the active column, for every existing, enabled record;
// sets TransferState.ValuesApplied.
void ApplyStagedParameterValues();

// Reading the whole set into the program: the staged values start from the
// program's values (so a parameter whose read was ignored keeps its value),
// then the whole set is received, and only when it all arrived applied and
// the dependency rules run. An aborted or failed receive changes none of the
// program's values. Succeeded when the values were applied.
TransferResult ReceiveAndApplyAllParameters(uint16_t column);

} // namespace pemtra
