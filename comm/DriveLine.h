#pragma once
// The one drive line that the keypad and the polling windows (status window,
// monitor panel, trend recorder) share on the GUI thread. PollingState's token
// makes them take turns: a loop makes its requests while the token is 1, the
// keypad runs one cycle while a loop runs only when it is 2, and each hands
// the token to the other after its pass or cycle.
//
// Every request waits with the event loop running, so a handler can start
// something on the line in the middle of another exchange. Nothing here ever
// starts an exchange above another one: a keypad tick during a request does
// nothing, and a loop started during a request, a keypad cycle or an earlier
// loop that is still winding up is queued and started from the event loop
// once the line is free.

#include "comm/PollingState.h"

class QObject;

namespace pemtra {

// What the keypad window gives the line and the pollers. It registers itself
// at start; until then (and in tests without it) the line runs without a keypad.
class KeypadLine {
public:
    virtual ~KeypadLine() = default;
    // One keypad cycle: the status word, at most one request, the display reads.
    virtual void RunKeypadCycle() = 0;
    // The keypad's cycle timer (Timer1).
    virtual void SetKeypadTimer(bool on) = 0;
    // Closes the keypad window as its close box does.
    virtual void CloseKeypad() = 0;
    // Shows the keypad window non-modally over `window` (a polling window that
    // may itself be modal), or brings it to the front when it is showing.
    virtual void ShowKeypadOver(QObject *window) = 0;
};

void RegisterKeypadLine(KeypadLine *keypad);
KeypadLine *RegisteredKeypadLine();

// One polling window's loop. The window keeps its own flags; the line runs
// the turns, the hand-over and the leaving.
class PollingLoopClient {
public:
    virtual ~PollingLoopClient() = default;
    // This loop's flag in PollingState (StatusPolling, MonitorPolling, TrendRecording).
    virtual bool &LoopFlag() = 0;
    // The window's keypad request flag (set when the keypad was asked for while the loop ran).
    virtual bool &KeypadRequested() = 0;
    // The window's stop flag.
    virtual bool StopRequested() const = 0;
    // The window's own start, once the line is free and before the loop's
    // flag is set: its set-up (and set-up reads). False ends the start there.
    virtual bool BeginLoop() = 0;
    // One pass of drive requests; runs only while the token is 1. False when
    // the loop found nothing to ask the drive for (a whole round of a loop
    // with nothing to poll): the next turn then waits for an event instead
    // of spinning.
    virtual bool RunPass() = 0;
    // Asked after each pass: false when the pass was one step of a longer row
    // of passes (the trend recorder reads one channel a pass), so the token
    // stays with the loop until the row is complete; a keypad request is
    // still served after every pass.
    virtual bool PassEndedRow() const { return true; }
    // After the last turn (stopped, or the link went offline).
    virtual void EndLoop() = 0;
    // The window the keypad is shown over at a hand-over.
    virtual QObject *KeypadOwner() = 0;
};

enum class PollingStart {
    Refused,  // the loop runs already, or its start is already waiting
    Ran,      // the loop ran in this call and has ended
    Queued,   // the line was busy; the loop starts from the event loop once it is free
};

// A loop's Start after the window's own refusals: refuses when the loop's
// flag is set or its start is waiting; otherwise, once the line is free,
// calls BeginLoop, sets the loop's flag, gives the token 1 when the keypad is
// active and runs the turns until the window's stop flag is set or the link
// goes offline, then calls EndLoop. Leaving because the link went offline
// clears the loop's flag, so that Start can run again.
PollingStart StartPollingLoop(PollingLoopClient &client);

// Forgets a start still waiting for the line (the window closes or is freed).
void CancelPollingStart(PollingLoopClient &client);

// True while a loop's turns run (on the stack), a keypad cycle runs, or a request is in progress.
bool DriveLineBusy();
bool KeypadCycleRunning();
bool PollingLoopRunning();
// Any of StatusPolling, MonitorPolling, TrendRecording.
bool AnyPollingLoop();

// The keypad's timer tick: one cycle when the line allows it, then the timer
// on again while the keypad is active and the link online (offline, the
// keypad window waits for the link). Nothing while a request is in progress
// or while a loop runs and the token is not 2; the timer stays on and the
// next tick tries again.
void KeypadTimerTick();

// The keypad's showing: waits, processing events, while a loop's flag is set
// and the token is not 2. When the loop itself is below the showing on the
// stack it returns at once: the loop cannot hand over before the showing
// returns, and the tick rule holds the first cycle until it does.
void WaitForKeypadTurn();

// The "Digital Operator" command of a polling window after its password
// check: while the keypad is not active and the window's loop runs, only the
// request flag is set (the loop shows the keypad at the end of its pass);
// otherwise the token goes to 2 and the keypad is shown over `window`.
void OpenKeypadFromPoller(QObject *window, bool loopRunning, bool &keypadRequested);

// A polling window's Stop or close, as far as the keypad goes: the keypad is
// closed when it is active and its timer switched off.
void ReleaseKeypadForStop();

// The request layer tells the line that a request ended.
void DriveLineRequestEnded();

// Drops the registered keypad, queued starts and the stack counters (between tests).
void ResetDriveLine();

} // namespace pemtra
