#pragma once
// The status and fault window's loop on the shared drive line, its demo
// values and its status bar, without the window.

#include "comm/DriveLine.h"
#include "operation/OperationState.h"

#include <QString>

namespace pemtra {

// The status window's side of the drive line: its flags and one pass of the
// block. The window adds what it shows at the start, after each pass and when
// the loop ends.
class StatusLoop : public PollingLoopClient {
public:
    bool &LoopFlag() override;
    bool &KeypadRequested() override;
    bool StopRequested() const override;
    // The fault trace is read on the first pass; every word starts at 0.
    bool BeginLoop() override;
    bool RunPass() override;
    // A stopped loop forgets a keypad asked for during its last pass.
    void EndLoop() override;
};

// Generated values for the demo: a running drive with pumps 2 and 3, input
// S1, and frequency, current, voltage and feedback that vary a little from
// one call to the next. The other words keep their values.
void FillDemoStatusBlock(StatusRegisterBlockRecord &block);

// The status bar's second panel.
QString StatusActivityText(bool demoRunning, bool polling, bool online);
// The first panel.
QString StatusLinkText(bool online);
// The window's caption: "Pemtra Status : ONLINE" or "... : OFFLINE".
QString StatusCaption(bool online);

} // namespace pemtra
