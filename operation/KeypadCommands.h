#pragma once
// What the keypad's keys, knobs and reference boxes do. None of them talks to
// the drive: each checks the link, PC control and what the last keypad cycle
// saw, asks the confirmation its program option demands, and then only sets
// one request flag of KeypadState; the next cycle sends the command. Refusals
// and questions go through the message layer; what the window must do to its
// own controls comes back as a KeypadCommandOutcome.

#include <QChar>
#include <QString>
#include <optional>

namespace pemtra {

// The link and the lamps as the last keypad cycle left them.
struct KeypadLamps {
    bool online = false;  // LinkState.Online
    bool seq = false;     // SEQ: the drive runs from the PC's channel (PC control)
    bool ref = false;     // REF: the drive takes its reference from the set-point register
    bool alarm = false;   // ALARM: a fault is active
};

// What the window does to its own controls afterwards; unset fields leave
// them as they are.
struct KeypadCommandOutcome {
    std::optional<QString> boxText;   // new text of the reference box concerned
    std::optional<int> knobPosition;  // new position of that box's knob (0..100)
    bool keyPasses = false;           // a key typed into a box goes into it
    bool showMonitor = false;         // page "Monitors" with display selection "Monitor"
    bool close = false;               // switch Timer1 off and close the window
};

// The AUTO key (Run), the HAND key, the OFF key (STOP1) and the RESET key (Image10).
void KeypadRunClick(const KeypadLamps &lamps);
void KeypadHandClick(const KeypadLamps &lamps);
void KeypadStopClick(const KeypadLamps &lamps);
void KeypadResetMouseDown(const KeypadLamps &lamps);
// PC control on (ON1, On2) and off (OFF1, Off2); the cycle checks the drive.
void KeypadPcOnClick();
void KeypadPcOffClick();

// The main monitor list's item index after the up and down keys, in a list of
// `count` entries whose entry 0 is "No Signal Selected": the selection wraps
// round entries 1 to count - 1 and never lands on entry 0.
int KeypadMainMonitorUp(int index, int count);
int KeypadMainMonitorDown(int index, int count);
// The MONITOR key (Image14).
KeypadCommandOutcome KeypadMonitorKeyClick();

// The set-point knob (FKNOB): pressed, moved (the text REF1 shows), released.
void SetpointKnobMouseDown();
QString SetpointKnobPositionChange(int position);
KeypadCommandOutcome SetpointKnobMouseUp(const KeypadLamps &lamps);
// The hand-reference knob (FKNOB2), the same for REF2.
void HandKnobMouseDown();
QString HandKnobPositionChange(int position);
KeypadCommandOutcome HandKnobMouseUp(const KeypadLamps &lamps);

// Leaving the set-point box (REF1) or the hand-reference box (REF2) with `text` in it.
KeypadCommandOutcome SetpointBoxExit(const KeypadLamps &lamps, const QString &text);
KeypadCommandOutcome HandReferenceBoxExit(const KeypadLamps &lamps, const QString &text);

enum class KeypadBox { Setpoint, HandReference };
// A key typed into a reference box ('\r' for Enter, '\b' for backspace):
// Enter is consumed and applies that box as leaving it does; digits, "." and
// backspace pass; every other key is dropped.
KeypadCommandOutcome KeypadBoxKeyPress(KeypadBox box, QChar key, const KeypadLamps &lamps, const QString &text);

// The Exit command (Exit1).
KeypadCommandOutcome KeypadExitClick(const KeypadLamps &lamps);

} // namespace pemtra
