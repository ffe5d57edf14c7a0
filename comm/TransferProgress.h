#pragma once
// What a parameter transfer shows while it runs: a description, the parameter
// just sent or received with its value, and a bar in percent. The transfers
// talk to whatever progress display is installed (the "Data Transfer" window
// in the program, a recorder or nothing in tests); the display sets
// TransferAborted when the user stops the transfer.

#include <QString>
#include <cstdint>

namespace pemtra {

class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    // Only the maximum counts: the position that means 100 percent.
    virtual void SetStatusMinMax(uint16_t minimum, uint16_t maximum) = 0;
    virtual void SetBar(uint16_t position, const QString &parameterText, const QString &valueText) = 0;
    virtual void SetInfo(const QString &text) = 0;
    virtual void ShowStatusWindow() = 0;
    virtual void HideStatusWindow() = 0;
};

// The display the transfers use from now on; nullptr for none.
void SetTransferProgress(TransferProgress *progress);
TransferProgress *CurrentTransferProgress();

// The calls of the transfers, passed to the installed display (nothing without one).
void SetStatusMinMax(uint16_t minimum, uint16_t maximum);
void SetBar(uint16_t position, const QString &parameterText, const QString &valueText);
void SetInfo(const QString &text);
void ShowStatusWindow();
void HideStatusWindow();

// Between two requests of a transfer: the clicks and keys held back while
// the last one was in flight are handled now (the progress window's Abort
// among them), then whether the transfer must stop (TransferAborted).
bool TransferAbortRequested();

// Position of maximum in percent, rounded half to even (1 of 3 is 33, 2 of 3 is 67).
int ProgressPercent(uint16_t position, uint16_t maximum);

// What a progress display shows, kept apart from its controls.
struct TransferProgressState {
    uint16_t Maximum = 0;
    int Percent = 0;
    QString ParameterText;
    QString ValueText;
    QString Description = QStringLiteral("-");

    void SetStatusMinMax(uint16_t minimum, uint16_t maximum);
    // False, changing nothing, while no maximum is set: a bar before the
    // first transfer's count would divide by zero.
    bool SetBar(uint16_t position, const QString &parameterText, const QString &valueText);
};

} // namespace pemtra
