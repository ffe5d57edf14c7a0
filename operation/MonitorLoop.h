#pragma once
// The monitor panel without its window: the signals its four lists offer,
// Start with its set-up reads, the polling loop on the shared drive line (one
// meter slot or the PI step per pass), the Modbus/TCP keep-alive, Stop and
// Close, and the PI tuner's writes. What the panel shows goes out through
// MonitorPanelView, which the window implements.

#include "comm/DriveLine.h"

#include <QString>
#include <QStringList>
#include <array>

class QObject;

namespace pemtra {

// The PI tuner's knobs.
enum class PiKnob { Gain, IntegralTime, DerivativeTime };

// One point of the PI chart: feedback, input and output in percent (channels
// 0, 1, 2) and the texts of their labels PFBV, PINV and POTV.
struct PidChartPoint {
    std::array<double, 3> values{};
    std::array<QString, 3> texts;
};
// The point of three values: each written with 2 decimals, at most 10
// characters, followed by " %".
PidChartPoint MakePidChartPoint(const std::array<double, 3> &values);

// The panel's controls as Start, the loop and Stop use them.
class MonitorPanelView {
public:
    virtual ~MonitorPanelView() = default;
    // The item selected in the signal list of slot 1 to 4 (MonSig1..MonSig4); -1 when none is.
    virtual int SelectedSignalItem(int slot) const = 0;
    virtual void SetSignalListsEnabled(bool enabled) = 0;
    // The maximum indicators of the four slots.
    virtual void ResetMaximumIndicators() = 0;
    // The time axes of the four meter strip charts (not the PI chart's).
    virtual void RestartMeterTimeAxes() = 0;
    virtual void ResetAllGauges() = 0;
    // Shows MonitorReading on the meters of slot 1 to 4.
    virtual void UpdateMeterSlot(int slot) = 0;
    // DTB, DKNOB, DPlus and DMinus.
    virtual void EnableDerivativeControls() = 0;
    virtual int KnobPosition(PiKnob knob) const = 0;
    virtual void SetKnobPosition(PiKnob knob, int position) = 0;
    // Start: the PI chart in plot mode, its axis restarted, its hint "PID Chart".
    virtual void StartPidChart() = 0;
    // Stop: the PI chart's hint "Click here to activate cursor".
    virtual void StopPidChart() = 0;
    virtual void AddPidChartPoint(const PidChartPoint &point) = 0;
    // The unit of slot 1 to 4: the angular gauge's label, the unit label below
    // the signal list and the slot's EXTLABEL.
    virtual void ShowSlotUnit(int slot, const QString &unit) = 0;
    // PanelHeartBeat: switched on with an interval, or only its interval set.
    virtual void StartHeartBeat(int intervalMs) = 0;
    virtual void SetHeartBeatInterval(int intervalMs) = 0;
    // The window the keypad is shown over.
    virtual QObject *Window() = 0;
};

// The panel's four signal lists for the monitors of `letter` with a group
// digit of `digits`: fills MonitorSignalMap and gives the names the lists
// show, in map order. None qualifies: a beep, the warning "No Monitor signals
// Available !", and false.
bool FillMonitorSignalLists(QChar letter, const QString &digits, QStringList &names);

// The MonitorTable row of item `item` of the signal lists; 0 when there is no such item.
int MonitorSignalRow(int item);

// The monitor panel's side of the drive line.
class MonitorLoop : public PollingLoopClient {
public:
    explicit MonitorLoop(MonitorPanelView &view) : m_view(view) {}

    // Start after the window stopped its demo: nothing while the loop runs;
    // offline the OFFLINE box; otherwise the maximum indicators and meter
    // axes reset, the divisor 100, and the loop started on the line.
    PollingStart Start();
    // Stop when no demo runs: the keypad closed, its timer off and the token
    // with the keypad when it is still open; a running loop is told to leave.
    void Stop();
    // The close box and Exit: the loop leaves, the keypad closes.
    void Close();

    bool &LoopFlag() override;
    bool &KeypadRequested() override;
    bool StopRequested() const override;
    // The set-up reads: PID mode and tuning, full scales, units. A failure
    // leaves the panel idle, hands the line to an open keypad and then tells the user.
    bool BeginLoop() override;
    // One step: meter slot 1 to 4 or the PI step, after a due keep-alive.
    bool RunPass() override;
    void EndLoop() override;
    QObject *KeypadOwner() override;

    // The step counter: 0 at Start, then 1 to 4 for the slots and 5 for the PI step.
    int Step() const { return m_step; }

private:
    bool FailStart(bool communication);
    bool ReadFullScales();
    bool ServeKeepAlive();
    void StepBack();
    bool RealSignal(int slot) const;

    MonitorPanelView &m_view;
    int m_step = 0;
    std::array<int, 5> m_rows{};  // the slots' signals as Start took them; [0] unused
    bool m_roundMadeRequests = false;
};

// The panel's caption: "Pemtra Monitor Panel : ONLINE" or "... : OFFLINE".
QString MonitorPanelCaption(bool online);

// The keep-alive timer's tick: the keep-alive is due; the interval becomes
// 5000 ms when it is below 10000 ms. Returns the timer's new interval.
int PanelHeartBeatTick(int intervalMs);

// The PI step: at most one tuning write (P before I before D) with the store
// command, then registers 56, 57 and 58 and, when all three were read, one
// chart point.
void RunPiStep(MonitorPanelView &view);

// The knobs: range 0 to the maximum, moved by the plus and minus buttons' step.
struct PiKnobRule {
    int maximum;
    int step;
};
PiKnobRule PiKnobRuleOf(PiKnob knob);
// `position` moved by `steps` plus or minus steps, within the knob's range.
int MovePiKnob(PiKnob knob, int position, int steps);
// The knob's label (PGAIN_LBL, ITIME_LBL, DTIME_LBL).
QString PiKnobText(PiKnob knob, int position);

// Whether a Set button would queue a write that the settings password guards
// (under PasswordForDrive): the window asks for it before PiSetClick.
bool PiSetNeedsPassword(PiKnob knob);
// Set P-Gain, Set I-Time and Set (D) after the password: the knob's value
// waits for the next PI step; P and I only while the loop runs, otherwise
// "Monitor Panel is currently not active, press Start button to activate.".
void PiSetClick(PiKnob knob);

} // namespace pemtra
