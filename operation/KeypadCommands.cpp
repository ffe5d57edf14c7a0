/*
 * Both references, set-point and hand, run through the same two functions, which differ only in
 * the KeypadReference they are given. A knob goes through press, position changes and release, and
 * only the release can raise a request; a box raises one when it is left or when Enter is typed.
 * The flags carry no value: the cycle reads the box itself when it serves one. The lamps passed in
 * date from the last cycle, so the checks here can lag behind the drive.
 */
#include "operation/KeypadCommands.h"

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "drive_model/ValueConversions.h"
#include "operation/OperationState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"

namespace pemtra {

namespace {

void KeypadInform(const char *text)
{
    platform::showMessage(platform::MessageIcon::Information, QString::fromLatin1(text));
}

// Without the option the command goes on at once; with it only a Yes does.
bool KeypadConfirmed(bool optionSet, const char *question)
{
    return !optionSet || platform::showMessage(platform::MessageIcon::Warning, QString::fromLatin1(question),
                                               platform::ButtonYes | platform::ButtonAbort) ==
                             platform::ModalResult::Yes;
}

const char kKeypadSetpointRefusal[] = "Set-Point Command can only be adjusted when PC Control is ON!";
const char kKeypadSetpointQuestion[] = "Adjust Set-Point, Continue?";
const char kKeypadHandRefusal[] = "Hand Reference can only be adjusted when PC Control is ON!";
const char kKeypadHandQuestion[] = "Adjust Hand Reference, Continue?";

// What tells the two reference boxes, with their knobs, apart.
struct KeypadReference {
    // Copied from KeypadState when the struct is built, so each call builds a fresh one to see the
    // scaling of the latest cycle.
    double maximum;
    int decimals;  // of the text rewritten at the maximum
    // This and the two flags below refer into KeypadState, so the functions that take a const
    // KeypadReference still change that state.
    QString &lastText;
    QString emptyText;  // put back when the box never held a number
    bool &knobPressed;
    bool &request;
    const char *refusal;
    const char *question;
};

KeypadReference KeypadSetpointReference()
{
    return {KeypadState.SetpointMax,
            KeypadState.SetpointDecimals,
            KeypadState.LastSetpointText,
            KeypadKnobSetpointText(0, KeypadState.SetpointMax, KeypadState.SetpointDecimals),
            KeypadState.KnobPressed,
            KeypadState.RequestSetpoint,
            kKeypadSetpointRefusal,
            kKeypadSetpointQuestion};
}

KeypadReference KeypadHandReference()
{
    return {KeypadState.MaxFrequency,
            2,
            KeypadState.LastHandReferenceText,
            FormatFixed(0, 2),
            KeypadState.HandKnobPressed,
            KeypadState.RequestHandReference,
            kKeypadHandRefusal,
            kKeypadHandQuestion};
}

// Offline, or without REF, the knob goes back to 0 with a refusal. Otherwise a confirmed release
// raises the request; a declined one leaves knob and text where the user put them.
KeypadCommandOutcome KeypadKnobReleased(const KeypadReference &reference, const KeypadLamps &lamps)
{
    KeypadCommandOutcome outcome;
    if (!lamps.online) {
        outcome.knobPosition = 0;
        KeypadInform(reference.refusal);
        return outcome;
    }
    if (!reference.knobPressed) return outcome;
    // Cleared before the question opens, so a further release without a new press ends at the
    // check above and asks nothing.
    reference.knobPressed = false;
    if (lamps.ref) {
        if (KeypadConfirmed(ProgramOptions.ConfirmReference, reference.question)) reference.request = true;
    } else {
        outcome.knobPosition = 0;
        KeypadInform(reference.refusal);
    }
    return outcome;
}

// Works through the cases in order: no number restores the old text, online without REF refuses,
// online with REF asks and raises the request. Offline still limits the value and moves the knob,
// and refuses only at the end.
KeypadCommandOutcome KeypadReferenceBoxLeft(const KeypadReference &reference, const KeypadLamps &lamps, const QString &text)
{
    KeypadCommandOutcome outcome;
    const bool adjustable = lamps.online && lamps.ref;
    const std::optional<double> number = KeypadReferenceNumber(text);
    if (!number) {
        // Nothing to send; the box shows the reference it had.
        outcome.boxText = reference.lastText.isEmpty() ? reference.emptyText : reference.lastText;
        if (!adjustable) KeypadInform(reference.refusal);
        return outcome;
    }
    // Stored before the checks below, so even a refused or declined number becomes the text that a
    // later bad entry falls back to.
    reference.lastText = text;
    if (lamps.online && !lamps.ref) {
        KeypadInform(reference.refusal);
        return outcome;
    }
    if (adjustable) {
        // A No leaves before the limit is applied, so the box keeps the text as typed and the knob
        // does not move.
        if (!KeypadConfirmed(ProgramOptions.ConfirmReference, reference.question)) return outcome;
        reference.request = true;
    }
    double value = *number;
    // With a maximum frequency of 60, a typed 75 in the hand box is rewritten as "60.00", and that
    // text also replaces the 75 just stored. The request raised above is unaffected, since the
    // cycle reads the box and limits the value again.
    if (value > reference.maximum) {
        value = reference.maximum;
        outcome.boxText = FormatFixed(value, reference.decimals);
        reference.lastText = *outcome.boxText;
    }
    outcome.knobPosition = KeypadKnobPosition(value, reference.maximum);
    if (!lamps.online) KeypadInform(reference.refusal);
    return outcome;
}

} // namespace

namespace {

// AUTO and HAND: a run command only goes to a stopped drive under PC control.
void KeypadRunCommand(const KeypadLamps &lamps, const char *offline, const char *running, const char *question,
                      bool &request)
{
    if (!lamps.online) return KeypadInform(offline);
    // Without PC control the click is dropped with no message; only the offline and running cases
    // explain themselves.
    if (!lamps.seq) return;
    if (KeypadState.DriveRunning) return KeypadInform(running);
    if (KeypadConfirmed(ProgramOptions.ConfirmRun, question)) request = true;
}

} // namespace

void KeypadRunClick(const KeypadLamps &lamps)
{
    KeypadRunCommand(lamps, "A Auto Mode Run Command can only be send while PC Control is ON!",
                     "An Auto Mode Run command can only be send when the Pemtra is stopped!",
                     "Send Auto Mode Run Command to the Pemtra, Continue?", KeypadState.RequestRun);
}

void KeypadHandClick(const KeypadLamps &lamps)
{
    KeypadRunCommand(lamps, "Hand Command is only available when PC Control is turned ON!",
                     "A Hand Mode Run command can only be send when the Pemtra is stopped!",
                     "Send Hand Mode Run Command to the Pemtra, Continue?", KeypadState.RequestHand);
}

// Unlike the run keys this does not look at DriveRunning, so a STOP can be requested whatever the
// last cycle saw.
void KeypadStopClick(const KeypadLamps &lamps)
{
    if (!lamps.online) return KeypadInform("STOP/OFF Command is only available ONLINE!");
    if (!lamps.seq) return;
    if (KeypadConfirmed(ProgramOptions.ConfirmStop, "This will send a STOP/OFF Command to the Pemtra!, Continue?"))
        KeypadState.RequestStop = true;
}

// The checks go from link to PC control to fault, so the user is told the first condition that is
// missing. The fault check uses the ALARM lamp of the last cycle.
void KeypadResetMouseDown(const KeypadLamps &lamps)
{
    if (!lamps.online) return KeypadInform("RESET Command is only available ONLINE!");
    if (!lamps.seq) return KeypadInform("Turn Control to ON before issuing a RESET command!");
    if (!lamps.alarm) return KeypadInform("No fault active!");
    if (KeypadConfirmed(ProgramOptions.ConfirmReset, "RESET Pemtra, Continue?")) KeypadState.RequestReset = true;
}

// Takes no lamps and asks nothing: ServePcControl checks that the drive is stopped when the
// request is served.
void KeypadPcOnClick() { KeypadState.RequestPcOn = true; }

void KeypadPcOffClick() { KeypadState.RequestPcOff = true; }

int KeypadMainMonitorUp(int index, int count)
{
    if (count < 2) return index;
    // With count 5, index 3 gives 4, and index 4 wraps to 1. Index 0, or -1 for no selection, also
    // gives 1.
    return index >= 1 && index < count - 1 ? index + 1 : 1;
}

int KeypadMainMonitorDown(int index, int count)
{
    if (count < 2) return index;
    // With count 5, index 3 gives 2, while index 1 wraps to 4. An index of 0 or one past the end
    // gives 4 too.
    return index > 1 && index < count ? index - 1 : count - 1;
}

KeypadCommandOutcome KeypadMonitorKeyClick()
{
    KeypadCommandOutcome outcome;
    outcome.showMonitor = true;
    return outcome;
}

void SetpointKnobMouseDown() { KeypadState.KnobPressed = true; }

QString SetpointKnobPositionChange(int position)
{
    // Only the text changes while the knob moves; the request waits for the release. Storing it
    // here makes the knob's value the one a bad box entry falls back to.
    KeypadState.LastSetpointText =
        KeypadKnobSetpointText(position, KeypadState.SetpointMax, KeypadState.SetpointDecimals);
    return KeypadState.LastSetpointText;
}

KeypadCommandOutcome SetpointKnobMouseUp(const KeypadLamps &lamps) { return KeypadKnobReleased(KeypadSetpointReference(), lamps); }

void HandKnobMouseDown() { KeypadState.HandKnobPressed = true; }

QString HandKnobPositionChange(int position)
{
    KeypadState.LastHandReferenceText = FormatFixed(KeypadKnobValue(position, KeypadState.MaxFrequency), 2);
    return KeypadState.LastHandReferenceText;
}

KeypadCommandOutcome HandKnobMouseUp(const KeypadLamps &lamps) { return KeypadKnobReleased(KeypadHandReference(), lamps); }

KeypadCommandOutcome SetpointBoxExit(const KeypadLamps &lamps, const QString &text)
{
    return KeypadReferenceBoxLeft(KeypadSetpointReference(), lamps, text);
}

KeypadCommandOutcome HandReferenceBoxExit(const KeypadLamps &lamps, const QString &text)
{
    return KeypadReferenceBoxLeft(KeypadHandReference(), lamps, text);
}

KeypadCommandOutcome KeypadBoxKeyPress(KeypadBox box, QChar key, const KeypadLamps &lamps, const QString &text)
{
    // The outcome returned here leaves keyPasses false, which is what keeps Enter out of the box.
    if (key == QLatin1Char('\r'))
        return box == KeypadBox::Setpoint ? SetpointBoxExit(lamps, text) : HandReferenceBoxExit(lamps, text);
    KeypadCommandOutcome outcome;
    // A minus sign or a decimal comma is dropped, but a second "." passes; whether the text is a
    // number is decided when the box is left.
    outcome.keyPasses = (key >= QLatin1Char('0') && key <= QLatin1Char('9')) || key == QLatin1Char('.') ||
                        key == QLatin1Char('\b');
    return outcome;
}

KeypadCommandOutcome KeypadExitClick(const KeypadLamps &lamps)
{
    KeypadCommandOutcome outcome;
    // The question matters only while this program controls the drive; in the other cases the
    // window closes at once.
    if (lamps.seq && lamps.online && ProgramOptions.ConfirmKeypadClose) {
        const platform::ModalResult answer = platform::showMessage(
            platform::MessageIcon::Confirmation,
            QStringLiteral("The Pemtra is currently controlled by this program. Would you like to the program to set "
                           "the Pemtra back to local operator control?\r\rYes: Close this window when the operator "
                           "has switched to local operation mode.\rNo: Close window and leave operator control set "
                           "to computer control.\r\rNOTE: Hide this question in the program setup."),
            platform::ButtonYes | platform::ButtonNo | platform::ButtonAbort);
        if (answer == platform::ModalResult::Yes) {
            // The window stays open: the next cycles send STOP, then PC control
            // off, and the token lets them run even while a loop polls.
            KeypadState.RequestStop = true;
            // Both flags can be set together because the cycle serves one request at a time and
            // takes STOP first, so the drive gets its stop before the check that PC control off
            // makes.
            KeypadState.RequestPcOff = true;
            PollingState.Token = 2;
            return outcome;
        }
        // Abort changes nothing and keeps the window open; No falls through and closes it with the
        // drive still under PC control.
        if (answer == platform::ModalResult::Abort) return outcome;
    }
    // A cycle that sees this flag skips its remaining reads; ClearKeypadForShowing resets it for
    // the next showing.
    KeypadState.Exiting = true;
    LinkState.RetryCount = 3;
    outcome.close = true;
    return outcome;
}

} // namespace pemtra
