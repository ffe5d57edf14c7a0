#pragma once
// Every exchange with the drive: one holding register read (function 3) or
// written (function 6) per request, over the medium in use, with the reply
// checks, silent resends, error reports and the link counters. A request
// blocks its caller, but its waits keep the program running.
//
// A reply counts only for its own request. On the serial link, where a read
// reply names no register, the frames that come back are counted to the
// frames sent by their order alone (SerialLineAccount), and a request takes
// only an answer counted to one of its own frames. Where an earlier request's
// frame takes the answer of a try, the drive answered: the request asks again
// at once, and the try is not one of its tries. The line's ledger holds a
// frame back only while a frame the drive is answering may still be
// answered, and a request that cannot go out in its time fails
// (SerialLineLedger). Answers nobody asked for (ExtraAnswersText) are told
// once a link, answers later than the response delay (LateAnswersText)
// whenever how late they come changed. Over Modbus/TCP a reply is matched by
// its transaction identifier.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

namespace pemtra {

enum class LineEcho : uint8_t;  // comm/SerialLineLedger.h

// The reply of the current request, cleared right before each send.
struct ReceiveBufferRecord {
    static constexpr int Size = 1001;
    std::array<uint8_t, Size> Bytes{};
    int32_t Count = 0;
    bool Received = false;  // at least one byte arrived
};
extern ReceiveBufferRecord ReceiveBuffer;

// Carried by every Modbus/TCP request, resends included, increased before each.
extern uint16_t TransactionId;
// A random start from 0 to 59999, set when the link's settings window is made
// and whenever the link is opened.
void InitTransactionId();

// What became of a write.
enum class WriteResult {
    Written,   // the drive confirmed the value
    PassedOn,  // the drive refused it or did not confirm it, and the user (or the
               // option "Ignore parameter communication errors") chose Ignore:
               // the value is not in the drive
    Failed,    // aborted, or failed without a window
    NotSent,   // nothing went out: writes to this device are not allowed
               // (LinkState.WritesAllowed clear)
    LineBusy,  // nothing went out: another request was in flight (RequestTurnedAway)
};

// The request routines. The station is the serial address (not sent over
// Modbus/TCP), the register the drive's own number. True on success; a write
// passed on by Ignore also gives true, the forms with a WriteResult tell it
// apart. A failed read leaves 0 in `value`.
//
// None of them is re-entrant: one started while another is in flight fails
// at once (WriteResult::LineBusy, RequestTurnedAway) and leaves the running
// request's buffer, counters and transaction identifier alone, and the
// drive's failure count too. No click or key reaches the program inside a
// request's wait (platform/Waits.h), so only a timer or a notice could start
// one there; each caller tells the user what was not sent.
bool WriteDriveRegister(uint8_t station, uint16_t reg, uint16_t value);
bool WriteDriveRegister(uint8_t station, uint16_t reg, uint16_t value, WriteResult &result);
bool WriteDriveRegisterQuiet(uint8_t station, uint16_t reg, uint16_t value);
bool WriteDriveRegisterQuiet(uint8_t station, uint16_t reg, uint16_t value, WriteResult &result);
bool WriteDriveRegisterOnce(uint8_t station, uint16_t reg, uint16_t value);
bool WriteDriveRegisterOnce(uint8_t station, uint16_t reg, uint16_t value, WriteResult &result);
bool ReadDriveRegister(uint8_t station, uint16_t reg, uint16_t &value);
// `ignored` is set when the error was answered with Ignore (serial link only):
// the result is then true with value 0, so the caller can log the parameter.
bool ReadDriveRegisterLogged(uint8_t station, uint16_t reg, uint16_t &value, bool &ignored);
bool ReadDriveRegisterQuiet(uint8_t station, uint16_t reg, uint16_t &value);
bool ReadDriveRegisterQuietUncounted(uint8_t station, uint16_t reg, uint16_t &value);
bool ReadDriveRegisterOnce(uint8_t station, uint16_t reg, uint16_t &value);

// Whether a request is running right now.
bool RequestInProgress();
// Whether the request routine called last was turned away, sending nothing,
// because another request was in flight; read right after the call.
bool RequestTurnedAway();
// What the user is told of such a request (the event log has it after
// "Communication Error: ").
QString TurnedAwayText();
// After a request routine that failed: when the line turned it away, tells
// the user so (a warning with OK) and gives true.
bool TellIfTurnedAway();

void ClearReceiveBuffer();
// Ten ticks of the main window's WatchdogTimer from now.
void RestartResponseWatchdog();
// Hands a frame to the port or the TCP client of the medium in use, after the
// configured transmission delay; false when the link is closed or the serial
// port fails (the link is then offline).
bool SendFrame(const QByteArray &frame);
// The TCP client's data event: appends to the receive buffer, and keeps the
// bytes for the Modbus/TCP requests, which take out their own reply by its
// transaction identifier and drop the replies of earlier requests.
void IPPORT1DataIn(const QByteArray &bytes);
// A new Modbus/TCP connection: nothing of an earlier one is still to come.
void ResetTcpReplyStream();
// The serial line as at the program's start: nothing owed, nothing learned.
void ResetSerialLine();
// A serial port closed: what its drive showed of its answer times and extra
// answers is forgotten; frames sent on it still wait out their time, as the
// port opened again on the same line may bring their answers.
void SerialPortClosed();
// The serial device went away under its port (an adapter pulled): no answer
// to a frame sent through it comes through the next.
void SerialDeviceGone();
// Reads what the serial port holds into the account of owed answers: bytes
// thrown away unread would leave their frames owed.
void TakeSerialInput();
// What a serial request is told that the line held back for its whole time,
// behind frames the drive was still answering: nothing went out, so no
// "Timeout: No message received".
QString HeldBackText();
// Whether the serial converter does as "Echo Back Suppression" says, as the
// line has shown it since the setting last changed; and what the event log
// (after "Communication Error: "), the status strip, a lost link and the
// communication setup's Test say where it does not.
LineEcho SerialLineEcho();
QString LineEchoText(LineEcho echo);
// The gist of it, where the status strip has little room; the hint says it whole.
QString LineEchoCaption();
// What the event log (after "Communication Error: ") and the status strip's
// hint say when the serial line brought an answer nobody was owed; the strip
// itself shows the caption.
QString ExtraAnswersText();
QString ExtraAnswersCaption();
// What the event log (after "Communication Error: "), the status strip and a
// lost link say of answers later than the response delay.
QString LateAnswersText(qint64 latestMs, qint64 responseDelayMs);
// The gist of it, where the status strip has little room; the hint says it whole.
QString LateAnswersCaption(qint64 latestMs);
// How late the drive on the serial link now open answered since a request
// last took an answer, in milliseconds after its frame: while its requests
// fail, whether it answers late or not at all; 0 for not at all.
qint64 SerialLineLateAnswersMs();

// Drive state reads at CommSettings.NodeAddress.
// True when the run state (register 0x0010) could be read; `running` is its bit 0.
bool IsDriveRunning(bool &running);
// True when the drive is known to stand still; tells the user when it runs.
bool CheckDriveStopped();
// The status word (register 0x0020), without dialogs.
bool ReadDriveStatus(uint16_t &value);

// "0000" to "1111" for 0 to 15, most significant bit first; any other n leaves `text` alone.
void NibbleToBinaryText(int n, QString &text);

} // namespace pemtra
