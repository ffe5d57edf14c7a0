#pragma once
// The trend recorder's sampling loop on the shared drive line: Start with its
// guards and full-scale reads, then one channel per turn of the line (keep-
// alive, trigger gate, channel step, chart row, read and plot), every n-th
// complete row to a row sink, and the end of the run. The token goes to an
// open keypad only after channel 6, when a row is complete.
//
// Every end of a run (Stop, Close, a full or failing trend file, an
// exception, the link going offline) clears PollingState.TrendRecording and
// hands the line back: the token to an open keypad, otherwise 1.

#include "comm/DriveLine.h"
#include "trend/TrendState.h"

class QObject;

namespace pemtra {

class TrendRecorderView;
class TrendRowSink;

class TrendLoop : public PollingLoopClient {
public:
    // `sink` receives the recorded rows; nullptr records nothing.
    TrendLoop(TrendRecorderView &view, TrendRowSink *sink) : m_view(view), m_sink(sink) {}

    // StartBClick after the window's own refusals (a demo or a loop running).
    // Offline, playback only and six channels without a signal refuse with
    // their messages; otherwise the run starts on the drive line.
    PollingStart Start();
    // StopBClick's part on the line (the window stops the demo itself first):
    // the keep-alive timer off, playback mode cleared, the keypad closed with
    // the token with it while it is still open, the loop told to leave.
    void Stop();
    // CloseBClick's part on the line: the loop told to leave; the keypad stays.
    void Close();

    bool &LoopFlag() override;
    bool &KeypadRequested() override;
    bool StopRequested() const override;
    // The full-scale reads; a failure restores the controls, gives the line
    // to an open keypad and shows "Communication failed, Trend recorder
    // stopped!, Press Start to Retry.".
    bool BeginLoop() override;
    // One channel.
    bool RunPass() override;
    // A row is complete after channel 6.
    bool PassEndedRow() const override;
    void EndLoop() override;
    QObject *KeypadOwner() override;

    // The channel of the last pass, 1 to 6; 0 before the first.
    int Channel() const { return m_channel; }

private:
    bool FailStart();
    bool ReadFullScales();
    void ServeKeepAlive();
    void PassTriggerGate();
    void ReadChannel();
    void FillRowFromPrevious();

    TrendRecorderView &m_view;
    TrendRowSink *m_sink;
    int m_channel = 0;
    bool m_plotAllowed = false;
    uint16_t m_decimationCounter = 0;
    uint16_t m_rawValue = 0;
    // The stop was found right after a channel read (end variant B).
    bool m_stoppedAfterRead = false;
};

// The keep-alive timer's tick: the keep-alive is due; the interval becomes
// 5000 ms after the first tick. Returns the timer's new interval.
int TrendHeartBeatTick(int intervalMs);

} // namespace pemtra
