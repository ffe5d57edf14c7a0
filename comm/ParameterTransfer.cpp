/*
 * Moves parameter values between the program's table and the drive in steps: check the column,
 * select the records, then walk TransferState.SelectedIndexes with one request per register. Each
 * function hands back a TransferResult whose Succeeded starts false, so an early return reads as
 * not done, and the text functions turn its counts into one message. The whole-set functions wrap
 * the selective ones: they set shared flags in TransferState, clear TransferAborted and reset the
 * flags at the end. Received values land in StagedValue first and reach the table's Values only
 * through ApplyStagedParameterValues, which runs after a receive that succeeded.
 */
#include "comm/ParameterTransfer.h"

#include "comm/DriveLink.h"
#include "comm/DriveMatchCheck.h"
#include "comm/ParameterEncoding.h"
#include "comm/RequestLayer.h"
#include "comm/TransferProgress.h"
#include "comm/TransmitReport.h"
#include "drive_model/DependencyRules.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/Formatting.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"

namespace pemtra {

namespace {

using platform::MessageIcon;
using platform::ModalResult;

const QString TransmitDescription = QStringLiteral("Transferring Data to the Pemtra");
const QString ReceiveDescription = QStringLiteral("Receiving Data from the Pemtra");

// The node address is read at each call and cut to the one byte a station number has on the wire.
uint8_t Station() { return static_cast<uint8_t>(CommSettings.NodeAddress); }

bool SendStoreCommand() { return WriteDriveRegisterQuiet(Station(), StoreCommandRegister, 0); }
bool SendEnterCommand() { return WriteDriveRegisterQuiet(Station(), EnterCommandRegister, 0); }

// The drive may have taken the value without its reply arriving; the store
// command keeps what it holds. The transfer ends there.
void EndAfterFailedWrite()
{
    SendStoreCommand();
    // Marks the transfer as ended for code that asks TransferAbortRequested. The whole-set
    // transmit and receive clear the flag again when they start.
    TransferAborted = true;
    HideStatusWindow();
}

// Stays silent while a whole-set transfer runs, because that clears ReportEmptySelection: an empty
// pass is normal there and must not halt the sequence with a message box.
void WarnEmptySelection(const QString &text)
{
    if (!TransferState.ReportEmptySelection) return;
    Beep();
    platform::showMessage(MessageIcon::Warning, text, platform::ButtonOk);
}

// With the option off the answer counts as yes. TransmitParameterSet asks on each call, so with
// the option on a whole-set transmit asks once for each of its two passes.
bool UserConfirmsChange(const QString &question)
{
    if (!ProgramOptions.ConfirmDriveChange) return true;
    return platform::showMessage(MessageIcon::Warning, question, platform::ButtonYes | platform::ButtonCancel) ==
           ModalResult::Yes;
}

// The bar runs from 0 to the number of selected records and is later fed the position in the
// selection, so it jumps over records that are skipped or refused.
void StartProgress(int count, const QString &description)
{
    SetBar(0, QString(), QString());
    ShowStatusWindow();
    SetStatusMinMax(0, static_cast<uint16_t>(count));
    SetInfo(description);
}

// Guards the plain indexing in ColumnValue. The transfers return an empty, unsuccessful result for
// column 4 or higher before they select or send anything.
bool ValidColumn(uint16_t column) { return column < 4; }

float ColumnValue(const ParameterDef &def, uint16_t column) { return def.Values[column]; }

QString ValueText(const ParameterDef &def, float value)
{
    return FormatValueByScale(value, def.Scale) + QLatin1Char(' ') + def.Unit;
}

// Writes one parameter and counts what became of it; false when the write
// failed or was not sent (the caller ends the transfer).
bool WriteParameter(int index, const ParameterDef &def, uint16_t column, WriteResult &result, TransferResult &counts)
{
    if (!WriteDriveRegister(Station(), def.Register, EncodeRawValue(def, ColumnValue(def, column)), result)) {
        // Held back on a link that is up: the device never identified itself
        // as the drive. A link that went down meanwhile is a failure.
        if (result == WriteResult::LineBusy)
            ++counts.LineBusy;
        else if (result == WriteResult::NotSent && LinkState.Online && !LinkState.WritesAllowed)
            ++counts.NotSent;
        else
            ++counts.Failed;
        return false;
    }
    // A true return does not yet mean the drive has the value: an error passed on by the user also
    // arrives here. It is counted as refused and noted for the report, and the transfer goes on,
    // so a transfer can succeed with Refused above zero.
    if (result == WriteResult::Written) {
        ++counts.Written;
    } else {
        ++counts.Refused;
        NoteParameterNotWritten(index, def, NotWrittenReason::Refused);
    }
    return true;
}

// The run state before a transmit; a read the line turned away is counted so
// the command can say why nothing was written.
bool ReadRunState(bool &running, TransferResult &result)
{
    // A false return means the state is unknown, not that the motor stands still. The callers stop
    // then, because the selection depends on whether the drive is running.
    if (IsDriveRunning(running)) return true;
    if (RequestTurnedAway()) ++result.LineBusy;
    return false;
}

// The store command that ends a transmit; false when it did not go out.
bool StoreAtEnd(TransferResult &result)
{
    // When this fails, the values are in the drive but not stored. Counting a turned-away request
    // lets LineBusyText say so.
    if (SendStoreCommand()) return true;
    if (RequestTurnedAway()) ++result.LineBusy;
    return false;
}

// Newer drive software allows at most 8 there; a larger value from an older
// set would be refused, so it is lowered in the program too.
void LimitP923(ParameterTableType &table, uint16_t column)
{
    // Outside 6 to 255 the table is left alone.
    const int version = DriveSelection.SoftwareVersionIndex;
    if (version < 6 || version > 255) return;
    for (int index = 1; index <= table.Count; ++index) {
        ParameterDef &def = table[index];
        if (def.GroupLetter != QLatin1Char('P') || def.GroupDigit != QLatin1Char('9') || def.Number != 23) continue;
        // The rounded value is compared, so 8.4 counts as 8 and keeps its fraction, while 9 is
        // lowered to 8. The search ends at the first P9-23 record, changed or not.
        if (RoundHalfEven(ColumnValue(def, column)) > 8) def.Values[column] = 8;
        return;
    }
}

// Used both for counting a pass in advance and for sending it, so that the two select by the same
// rules.
SelectionCriteria SetTransmitCriteria(const CharSet &letters, const CharSet &digits, uint16_t minNumber,
                                      uint16_t maxNumber, uint16_t column, bool running, bool excludeFirst,
                                      bool excludeSecond)
{
    SelectionCriteria criteria;
    criteria.Letters = letters;
    criteria.Digits = digits;
    criteria.MinNumber = minNumber;
    criteria.MaxNumber = maxNumber;
    criteria.Column = column;
    criteria.DriveRunning = running;
    criteria.ExcludeFirst = excludeFirst;
    criteria.ExcludeSecond = excludeSecond;
    return criteria;
}

// One pass of the whole-set transmit.
struct SetPass {
    CharSet Letters;
    CharSet Digits;
    uint16_t MinNumber;
    uint16_t MaxNumber;
    bool ExcludeFirst;
    bool ExcludeSecond;
    bool StoreAfter;

    TransferResult Transmit(ParameterTableType &table, uint16_t column) const
    {
        return TransmitParameterSet(table, Letters, Digits, MinNumber, MaxNumber, column, ExcludeFirst, ExcludeSecond,
                                    StoreAfter);
    }
    int Count(const ParameterTableType &table, uint16_t column, bool running) const
    {
        // Selecting also fills the shared index list, so Count must not be called while a transfer
        // loop is walking that list. Transmit makes its own selection afterwards.
        return SelectParameters(table, TransferOperation::SetTransmit,
                                SetTransmitCriteria(Letters, Digits, MinNumber, MaxNumber, column, running,
                                                    ExcludeFirst, ExcludeSecond));
    }
};

TransferResult TransmitBothPasses(ParameterTableType &table, uint16_t column, int kind)
{
    TransferResult result;
    bool running = false;
    // Needed here for the question and the count. Each pass reads the run state again for itself,
    // so a motor that starts or stops in between can make the real selection differ from ToWrite.
    if (!ReadRunState(running, result)) return result;
    bool proceed = true;
    if (running)
        proceed = platform::showMessage(MessageIcon::Confirmation,
                                        QStringLiteral("Motor is running, proceed transmitting only enabled parameters?"),
                                        platform::ButtonYes | platform::ButtonNo) == ModalResult::Yes;
    // Must come before the passes, which encode the values straight from the table.
    LimitP923(table, column);
    if (!proceed) {
        // After a No only the store command goes out. ToWrite is still 0 and Succeeded false, so
        // the caller sees a transmit that did nothing.
        SendStoreCommand();
        return result;
    }
    // The feedback scaling first: the drive checks other values against it.
    const SetPass feedbackPass{Chars({'P'}), Chars({'1'}), 3, 3, TransferState.NonKvaOnly,
                               TransferState.SameVoltageClass, true};
    // Groups with digit 0 are not transmitted, although the receive reads them. The range takes in
    // P1-03 again, so when it is selectable it is written and counted in both passes: 200 selected
    // records give a ToWrite of 201. The last field is false because StoreAtEnd sends the store
    // command and its outcome decides the result.
    const SetPass groupPass{AllGroupLetters(), CharRange('1', '9'), 0, 999, kind == TransmitWithoutExclusion1,
                            kind == TransmitWithoutExclusion2, false};
    // Counted now: a transmit that stops before the group pass has selected
    // must still tell how much of the set it wrote.
    result.ToWrite = feedbackPass.Count(table, column, running) + groupPass.Count(table, column, running);
    const TransferResult feedback = feedbackPass.Transmit(table, column);
    result.AddCounts(feedback);
    // The other groups must not follow when the feedback scaling did not go through, since the
    // drive would check them against its old scaling. An empty first pass counts as success and
    // does not stop the second.
    if (!feedback.Succeeded) return result;
    const TransferResult groups = groupPass.Transmit(table, column);
    result.AddCounts(groups);
    if (!groups.Succeeded) return result;
    result.Succeeded = StoreAtEnd(result);
    return result;
}

} // namespace

// ToWrite is not summed because the whole set has counted both passes beforehand: with 1 and 200
// values it is already 201, and adding the parts would double it.
void TransferResult::AddCounts(const TransferResult &part)
{
    Written += part.Written;
    Refused += part.Refused;
    NotSent += part.NotSent;
    Received += part.Received;
    Ignored += part.Ignored;
    Failed += part.Failed;
    LineBusy += part.LineBusy;
}

QString PartlyWrittenText(const TransferResult &result)
{
    // Written equal to ToWrite on a failed transmit means that only the store command is missing,
    // so the set is not mixed and no text is due. Refused values hold Written down: 9 written and
    // 1 refused out of 10, followed by a failed store, gives "9 of 10".
    if (result.Succeeded || result.Written <= 0 || result.Written >= result.ToWrite) return {};
    return QStringLiteral("The write was interrupted: the Pemtra now holds a partly written parameter set "
                          "(%1 of %2 values written).\rWrite the parameters again before running the motor.")
        .arg(result.Written)
        .arg(result.ToWrite);
}

QString LinkLostText(const TransferResult &result)
{
    if (result.Succeeded || LinkState.Online || LinkState.Loss == LinkLoss::None) return {};
    const QString lost = QStringLiteral("Communication OFFLINE: ") + LinkLossText(LinkState.Loss) + QStringLiteral(".\r");
    const QString partly = PartlyWrittenText(result);
    if (!partly.isEmpty()) return lost + partly;
    // With the partly written case handled above, two remain: nothing was written, or everything
    // was and the store command failed.
    if (result.Written <= 0) return lost + QStringLiteral("No parameter value was written.");
    return lost + QStringLiteral("All %1 values were written, but the command to store them did not reach the Pemtra.")
                      .arg(result.Written);
}

QString LineBusyText(const TransferResult &result, bool receive)
{
    if (result.Succeeded || result.LineBusy <= 0) return {};
    const QString busy = QStringLiteral("The Pemtra could not be reached: another request was using the line.\r");
    if (receive) {
        // A receive changes only staged values before it is applied, which is why both texts can
        // say that the program's values are unchanged.
        if (result.Received <= 0) return busy + QStringLiteral("No parameter value was read; the program's values are unchanged.");
        return busy + QStringLiteral("The read stopped after %1 values; the program's values are unchanged.")
                          .arg(result.Received);
    }
    // Must be tested before the comparison with ToWrite. If the run state read was turned away,
    // both are still 0, and 0 >= 0 would report that all 0 values were written.
    if (result.Written <= 0) return busy + QStringLiteral("No parameter value was written.");
    if (result.Written >= result.ToWrite)
        return busy + QStringLiteral("All %1 values were written, but the command to store them did not reach the Pemtra.")
                          .arg(result.Written);
    return busy + QStringLiteral("The write stopped: the Pemtra now holds a partly written parameter set "
                                 "(%1 of %2 values written).\rWrite the parameters again before running the motor.")
                      .arg(result.Written)
                      .arg(result.ToWrite);
}

void TellIfLineBusy(const TransferResult &result, bool receive)
{
    const QString text = LineBusyText(result, receive);
    if (!text.isEmpty()) platform::showMessage(MessageIcon::Warning, text, platform::ButtonOk);
}

void TellIfPartlyWritten(const TransferResult &result)
{
    // The order goes from the specific cause to the general one. A transmit stopped at 5 of 20
    // values by a busy line also satisfies PartlyWrittenText, which would not mention the line.
    QString text = LineBusyText(result, false);
    if (text.isEmpty()) text = LinkLostText(result);
    if (text.isEmpty()) text = PartlyWrittenText(result);
    if (!text.isEmpty()) platform::showMessage(MessageIcon::Warning, text, platform::ButtonOk);
}

TransferResult TransmitParameterSet(ParameterTableType &table, const CharSet &letters, const CharSet &digits,
                                    uint16_t minNumber, uint16_t maxNumber, uint16_t column, bool excludeFirst,
                                    bool excludeSecond, bool storeAfter)
{
    // Lives until the function returns, so the parameters noted in the loop fall within it on each
    // way out. In a whole-set transmit it is nested in the scope of TransmitAllParameters.
    TransmitReportScope report;
    TransferResult result;
    if (!ValidColumn(column)) return result;
    // Asked before the line is used, so a cancel sends nothing to the drive.
    if (!UserConfirmsChange(QStringLiteral("Change drive parameter values?"))) return result;
    bool running = false;
    if (!ReadRunState(running, result)) return result;

    const SelectionCriteria criteria =
        SetTransmitCriteria(letters, digits, minNumber, maxNumber, column, running, excludeFirst, excludeSecond);
    const int count = SelectParameters(table, TransferOperation::SetTransmit, criteria);
    result.ToWrite = count;
    // Nothing to send is a success, which lets a whole-set transmit go on to its next step.
    if (count == 0) {
        WarnEmptySelection(running ? QStringLiteral("This group/page contains no active parameters that can be "
                                                    "changed during running.")
                                   : QStringLiteral("This page contains no active parameters."));
        result.Succeeded = true;
        return result;
    }

    StartProgress(count, TransmitDescription);
    // Positions and table indexes both start at 1.
    for (int position = 1; position <= count; ++position) {
        const int index = TransferState.SelectedIndexes[static_cast<size_t>(position)];
        const ParameterDef &def = table[index];
        // Each record is tested again right before its write. One that no longer passes is noted
        // as skipped but raises no count, so Written can end below ToWrite in a transfer that
        // succeeds.
        if (!PassesTransferRecheck(def, TransferOperation::SetTransmit, criteria)) {
            NoteParameterNotWritten(index, def, NotWrittenReason::Skipped);
            continue;
        }
        // Tested between registers, so a write under way is finished first. The store command is
        // sent even when the abort comes before the first write; the result stays unsuccessful.
        if (TransferAbortRequested()) {
            SendStoreCommand();
            HideStatusWindow();
            return result;
        }
        WriteResult written = WriteResult::Failed;
        if (!WriteParameter(index, def, column, written, result)) {
            EndAfterFailedWrite();
            return result;
        }
        // From here on `shown` means that the drive confirmed the value and, where an enter
        // command is due, that this went out too. Only then does the bar show the value.
        bool shown = written == WriteResult::Written;
        if (def.StoreAfterWrite) {
            WaitDelay(1);
            // A failed enter command does not end the transfer or lower Written; a confirmed value
            // is noted as not entered instead. The command is also sent after a refused value.
            if (!SendEnterCommand()) {
                if (shown) NoteParameterNotWritten(index, def, NotWrittenReason::NotEntered);
                shown = false;
            }
        }
        if (shown) SetBar(static_cast<uint16_t>(position), def.Name, ValueText(def, ColumnValue(def, column)));
    }
    WaitDelay(1);
    // The outcome of this store command does not enter into Succeeded. The whole-set transmit
    // passes false for its group pass and judges its own final store through StoreAtEnd.
    if (storeAfter) SendStoreCommand();
    WaitDelay(10);
    HideStatusWindow();
    result.Succeeded = true;
    return result;
}

TransferResult TransmitSingleParameter(ParameterTableType &table, int index, uint16_t column)
{
    TransmitReportScope report;
    TransferResult result;
    // Table indexes start at 1, so index 0 is rejected along with those beyond Count.
    if (!ValidColumn(column) || index < 1 || index > table.Count) return result;
    if (!UserConfirmsChange(QStringLiteral("Change drive parameter value?"))) return result;
    bool running = false;
    if (!ReadRunState(running, result)) return result;

    const ParameterDef &def = table[index];
    // Letters, digits and number range keep their defaults, because the index has already picked
    // the record.
    SelectionCriteria criteria;
    criteria.Column = column;
    criteria.DriveRunning = running;
    if (!IsSelectedForTransfer(def, TransferOperation::SingleTransmit, criteria)) {
        WarnEmptySelection(running ? QStringLiteral("This parameter cannot be changed during running")
                                   : QStringLiteral("This parameter is currently not active"));
        // ToWrite is still 0 here, which tells this case apart from a value that was really sent.
        result.Succeeded = true;
        return result;
    }

    // With a single value to write, Written is either 0 or equal to ToWrite, so PartlyWrittenText
    // stays empty for this transmit.
    result.ToWrite = 1;
    StartProgress(1, TransmitDescription);
    if (PassesTransferRecheck(def, TransferOperation::SingleTransmit, criteria)) {
        // Nothing was written yet, so an abort needs no store command.
        if (TransferAbortRequested()) {
            HideStatusWindow();
            return result;
        }
        WriteResult written = WriteResult::Failed;
        if (!WriteParameter(index, def, column, written, result)) {
            EndAfterFailedWrite();
            return result;
        }
        if (written == WriteResult::Written) SetBar(1, def.Name, ValueText(def, ColumnValue(def, column)));
    } else {
        NoteParameterNotWritten(index, def, NotWrittenReason::Skipped);
    }
    WaitDelay(1);
    // Unlike in the selective transmit, the store command decides success here: a value that was
    // written but not stored makes the result unsuccessful. It is sent after a skipped or refused
    // value as well.
    result.Succeeded = StoreAtEnd(result);
    WaitDelay(10);
    HideStatusWindow();
    return result;
}

TransferResult TransmitAllParameters(ParameterTableType &table, uint16_t column, int kind)
{
    TransmitReportScope report;
    TransferState.Busy = true;
    TransferState.ReportEmptySelection = false;
    // An abort left over from an earlier transfer would otherwise stop this one before its first
    // register.
    TransferAborted = false;
    ClearSerialInputBuffers();
    // Both passes run behind one call, so the flags below are reset after each outcome, whether a
    // cancel, a failure or an invalid column.
    const TransferResult result = ValidColumn(column) ? TransmitBothPasses(table, column, kind) : TransferResult{};
    HideStatusWindow();
    // Set to true outright, not back to an earlier value, so a caller that wants the warnings off
    // must clear the flag again after this call.
    TransferState.ReportEmptySelection = true;
    TransferState.Busy = false;
    ClearCapacityFilters();
    return result;
}

TransferResult ReceiveParameterSet(ParameterTableType &table, const CharSet &letters, const CharSet &digits,
                                   uint16_t column)
{
    TransferResult result;
    if (!ValidColumn(column)) return result;
    SelectionCriteria criteria;
    criteria.Letters = letters;
    criteria.Digits = digits;
    criteria.Column = column;
    const int count = SelectParameters(table, TransferOperation::Receive, criteria);
    if (count == 0) {
        WarnEmptySelection(QStringLiteral("This page contains no active parameters."));
        result.Succeeded = true;
        return result;
    }

    StartProgress(count, ReceiveDescription);
    for (int position = 1; position <= count; ++position) {
        const int index = TransferState.SelectedIndexes[static_cast<size_t>(position)];
        ParameterDef &def = table[index];
        // A record that no longer passes is left out without a note and keeps its staged value.
        if (!PassesTransferRecheck(def, TransferOperation::Receive, criteria)) continue;
        if (TransferAbortRequested()) {
            HideStatusWindow();
            return result;
        }
        uint16_t raw = 0;
        bool ignored = false;
        // The read has failed for good, so the rest is not tried. Records read so far keep their
        // new staged values, which do no harm to the table's Values unless they are applied.
        if (!ReadDriveRegisterLogged(Station(), def.Register, raw, ignored)) {
            if (RequestTurnedAway())
                ++result.LineBusy;
            else
                ++result.Failed;
            TransferAborted = true;
            HideStatusWindow();
            return result;
        }
        // Leaves before the decoding, so `raw` does not overwrite the staged value of a read whose
        // error was passed on.
        if (ignored) {
            ++result.Ignored;
            continue;
        }
        // Counts registers read, not values accepted: it is raised before DecodeReceivedValue
        // looks at the raw word. The bar then shows the staged value, whatever the decoding made
        // of it.
        ++result.Received;
        DecodeReceivedValue(def, raw, column);
        SetBar(static_cast<uint16_t>(position), def.Name, ValueText(def, def.StagedValue));
    }
    WaitDelay(1);
    HideStatusWindow();
    result.Succeeded = true;
    return result;
}

TransferResult ReceiveAllParameters(ParameterTableType &table, uint16_t column)
{
    TransferState.Busy = true;
    ClearSerialInputBuffers();
    TransferState.ReportEmptySelection = false;
    TransferAborted = false;
    // Takes in digit 0, which the whole-set transmit leaves out.
    const TransferResult result = ReceiveParameterSet(table, AllGroupLetters(), CharRange('0', '9'), column);
    TransferState.Busy = false;
    TransferState.ReportEmptySelection = true;
    HideStatusWindow();
    return result;
}

// Works on the global ParameterTable and on the column of the current control mode: in mode 2 a
// record that exists there and is enabled gets its staged value in Values[2]. The other columns
// and disabled records stay as they are. A mode outside the arrays makes at() throw.
void ApplyStagedParameterValues()
{
    const auto mode = static_cast<size_t>(DriveSelection.ControlMode);
    for (int index = 1; index <= ParameterTable.Count; ++index) {
        ParameterDef &def = ParameterTable[index];
        if (def.ExistsInMode.at(mode) && def.Enabled) def.Values.at(mode) = def.StagedValue;
    }
    TransferState.ValuesApplied = true;
}

// `column` goes to the receive, while applying writes to the column of DriveSelection.ControlMode,
// so callers have to pass the column that belongs to the current mode.
TransferResult ReceiveAndApplyAllParameters(uint16_t column)
{
    CopyActiveToStaged();
    const TransferResult result = ReceiveAllParameters(ParameterTable, column);
    // If the read fails at the 50th register, 49 staged values may have changed, but the table's
    // Values have not.
    if (!result.Succeeded) return result;
    ApplyStagedParameterValues();
    // Comes after the values are in place, so that the dependency rules work on the set just read
    // and not on the previous one.
    UpdateAllDependencies();
    return result;
}

} // namespace pemtra
