/*
 * Polls the drive for the monitor panel in small steps and hands the results to the window through
 * MonitorPanelView. Start passes the loop to StartPollingLoop; BeginLoop then does the set-up
 * reads RunPass depends on: the slots' rows in m_rows, the PID mode and the full scales. After
 * that each pass serves a due keep-alive and then one of five steps, four meter slots and the PI
 * step. The methods share the globals MonitorPanelState, PollingState, MonitorFullScale and
 * MonitorSignalMap, so knob clicks and the timer tick just leave flags there that a later pass
 * picks up.
 */
#include "operation/MonitorLoop.h"

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "operation/MonitorDecoding.h"
#include "operation/MonitorState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramOptions.h"

#include <algorithm>

namespace pemtra {

namespace {

constexpr uint16_t PidModeRegister = 421;
constexpr uint16_t PGainRegister = 422;
constexpr uint16_t ITimeRegister = 423;
constexpr uint16_t DTimeRegister = 425;
constexpr uint16_t StoreCommandRegister = 0x0900;
constexpr uint16_t FirstPidSignalRegister = 56;  // 56, 57, 58: monitor rows 11, 12, 13
constexpr int FirstPidSignalRow = 11;
constexpr uint16_t KeepAliveModeRegister = 385;
constexpr uint16_t KeepAliveStatusRegister = 32;
// The last step of a round and also the full-scale slot the PI step decodes with; slots 1 to 4
// belong to the meters.
constexpr int PiStep = 5;
constexpr int AllSlots = 6;

uint8_t MonitorStation() { return static_cast<uint8_t>(CommSettings.NodeAddress); }

bool ListedMonitorSignal(const ParameterDef &def, QChar letter, const QString &digits)
{
    // Types 1, 2, 5 and anything above 11 stay out of the lists even when letter and digit match.
    const bool shownType = def.Type == 0 || def.Type == 3 || def.Type == 4 || (def.Type >= 6 && def.Type <= 11);
    return def.GroupLetter == letter && digits.contains(def.GroupDigit) && shownType && ParameterExists(def);
}

// Slots count from 1, so element 0 is left untouched and elements 1 to 6 are filled.
template <typename T>
void FillAllSlots(std::array<T, 7> &perSlot, const T &value)
{
    std::fill(perSlot.begin() + 1, perSlot.begin() + 1 + AllSlots, value);
}

// Slot `slot`'s full scales become the ones DecodeMonitorValue uses.
void TakeSlotFullScale(int slot, bool withDivisor)
{
    MonitorFullScaleRecord &f = MonitorFullScale;
    const auto i = static_cast<size_t>(slot);
    // The PI step passes false and so decodes with the divisor that MonitorPanelState already
    // holds.
    if (withDivisor) MonitorPanelState.Divisor = f.SlotDivisor[i];
    f.MaxFrequency = f.SlotMaxFrequency[i];
    f.MaxVoltage = f.SlotMaxVoltage[i];
    f.FeedbackMax = f.SlotFeedbackMax[i];
    f.UnitText = f.SlotUnitText[i];
}

// One tuning value and its store command; true when both went through.
bool WriteTuning(uint16_t reg, int position)
{
    // Limited before the cast, which would otherwise wrap: a position of 65536 would be written as
    // 0.
    const auto value = static_cast<uint16_t>(std::clamp(position, 0, 65535));
    // The store command goes out only after the value was accepted. If the store alone fails, the
    // whole write counts as failed and the caller sends the value again.
    return WriteDriveRegisterQuiet(MonitorStation(), reg, value) &&
           WriteDriveRegisterQuiet(MonitorStation(), StoreCommandRegister, 0);
}

} // namespace

PidChartPoint MakePidChartPoint(const std::array<double, 3> &values)
{
    PidChartPoint point;
    point.values = values;
    for (size_t k = 0; k < values.size(); ++k) point.texts[k] = FormatFixed(values[k], 2) + QStringLiteral(" %");
    return point;
}

bool FillMonitorSignalLists(QChar letter, const QString &digits, QStringList &names)
{
    names.clear();
    // Map and names are emptied together and grow together, so item n of the lists is the row in
    // Rows[n]. MonitorSignalRow relies on this.
    MonitorSignalMap.Rows.clear();
    for (int row = 1; row <= MonitorTable.Count; ++row) {
        if (static_cast<int>(MonitorSignalMap.Rows.size()) >= MonitorSignalMapRecord::MaxRows) break;
        const ParameterDef &def = MonitorTable[row];
        if (!ListedMonitorSignal(def, letter, digits)) continue;
        MonitorSignalMap.Rows.push_back(static_cast<uint16_t>(row));
        names << def.Name;
    }
    if (!MonitorSignalMap.Rows.empty()) return true;
    Beep();
    platform::showWarning(QStringLiteral("No Monitor signals Available !"));
    return false;
}

int MonitorSignalRow(int item)
{
    // The view answers -1 when nothing is selected; that ends here as row 0, which the callers
    // take as no signal.
    if (item < 0 || item >= static_cast<int>(MonitorSignalMap.Rows.size())) return 0;
    const int row = MonitorSignalMap.Rows[static_cast<size_t>(item)];
    // The map keeps rows from the time it was filled, so a row past the present end of the table
    // counts as no signal.
    return row <= MonitorTable.Count ? row : 0;
}

// ------------------------------------------------------------- start and stop

PollingStart MonitorLoop::Start()
{
    if (PollingState.MonitorPolling) return PollingStart::Refused;
    if (!LinkState.Online) {
        platform::showMessage(platform::MessageIcon::Confirmation,
                              QStringLiteral("You are currently OFFLINE, in order to use the monitor panel real-time you "
                                             "must first establish communication with the unit.\rSelect the \"Go "
                                             "Online\" option from the main window to establish communication."),
                              platform::ButtonOk);
        return PollingStart::Refused;
    }
    m_view.ResetMaximumIndicators();
    m_view.RestartMeterTimeAxes();
    MonitorPanelState.Divisor = 100;
    return StartPollingLoop(*this);
}

void MonitorLoop::Stop()
{
    // A start that has not reached BeginLoop yet still has MonitorPolling false, so it must be
    // cancelled before the early return below.
    CancelPollingStart(*this);
    ReleaseKeypadForStop();
    // Token 2 leaves the line to the keypad; RunPass makes its meter and PI requests only while
    // the token is 1.
    if (PollingState.KeypadActive) PollingState.Token = 2;
    if (!PollingState.MonitorPolling) return;
    m_view.StopPidChart();
    PollingState.MonitorPolling = false;
    // Stays true until the next BeginLoop clears it, so a pass already under way sees it at its
    // next check.
    MonitorPanelState.StopRequested = true;
    m_view.SetSignalListsEnabled(true);
    m_view.ResetAllGauges();
}

void MonitorLoop::Close()
{
    // Unlike Stop, this makes no call on the view to reset gauges or lists, and it sets the flags
    // whether or not the loop runs.
    CancelPollingStart(*this);
    MonitorPanelState.StopRequested = true;
    PollingState.MonitorPolling = false;
    ReleaseKeypadForStop();
}

bool &MonitorLoop::LoopFlag() { return PollingState.MonitorPolling; }

bool &MonitorLoop::KeypadRequested() { return MonitorPanelState.KeypadRequested; }

bool MonitorLoop::StopRequested() const { return MonitorPanelState.StopRequested; }

QObject *MonitorLoop::KeypadOwner() { return m_view.Window(); }

bool MonitorLoop::RealSignal(int slot) const
{
    // Uses the rows BeginLoop stored, so m_rows must be filled before this is asked.
    const int row = m_rows[static_cast<size_t>(slot)];
    return row > 0 && MonitorTable[row].Scale >= 0;
}

bool MonitorLoop::BeginLoop()
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    m_step = 0;
    m_roundMadeRequests = false;
    s.StopRequested = false;
    m_view.SetSignalListsEnabled(false);
    PollingState.MonitorPolling = true;
    for (int slot = 1; slot <= 4; ++slot)
        m_rows[static_cast<size_t>(slot)] = MonitorSignalRow(m_view.SelectedSignalItem(slot));
    KeypadLine *keypad = RegisteredKeypadLine();
    if (PollingState.KeypadActive) {
        // While the set-up reads run, an open keypad has its timer off and the token is with the
        // loop. The timer is switched on again at the end of this method or in FailStart, so a new
        // way out must do the same.
        if (keypad) keypad->SetKeypadTimer(false);
        PollingState.Token = 1;
    }

    uint16_t mode = 0;
    if (ReadDriveRegisterQuiet(MonitorStation(), PidModeRegister, mode)) {
        s.PidMode = static_cast<int16_t>(mode);
        if (s.PidMode == 0) {
            s.PidOn = false;
            // With the PID off the meter slots are the only thing to poll, so at least one needs a
            // signal. With it on, the PI step alone is enough to run the loop.
            const bool anySignal = RealSignal(1) || RealSignal(2) || RealSignal(3) || RealSignal(4);
            if (!anySignal) return FailStart(false);
        } else if (s.PidMode >= 1 && s.PidMode <= 8) {
            s.PidOn = true;
            m_view.EnableDerivativeControls();
        }
    } else {
        // A failed mode read does not end the start: the loop goes on without the PI step,
        // provided the full scales can be read.
        s.PidOn = false;
    }

    if (s.PidOn) {
        const uint8_t station = MonitorStation();
        // The derivative time is kept as read, so a later Set writes the
        // drive's own value back rather than 0.
        if (!ReadDriveRegisterQuiet(station, PGainRegister, s.PGainRaw) ||
            !ReadDriveRegisterQuiet(station, ITimeRegister, s.ITimeRaw) ||
            !ReadDriveRegisterQuiet(station, DTimeRegister, s.DTimeRaw))
            return FailStart(true);
    }

    if (!ReadFullScales()) return FailStart(true);

    // With the PID off the tuning was not read in this start, and the knobs show the raw values
    // MonitorPanelState already held.
    m_view.SetKnobPosition(PiKnob::Gain, s.PGainRaw);
    m_view.SetKnobPosition(PiKnob::IntegralTime, s.ITimeRaw);
    m_view.SetKnobPosition(PiKnob::DerivativeTime, s.DTimeRaw);
    FillAllSlots<uint16_t>(MonitorFullScale.SlotDivisor, 100);
    m_view.StartPidChart();

    for (int slot = 1; slot <= 4; ++slot) {
        const int row = MonitorSignalRow(m_view.SelectedSignalItem(slot));
        QString unit;
        // Signals of type 11 take the unit text ReadFullScales got from register 0x0601, so this
        // has to come after it. A slot without a signal is given an empty text.
        if (row > 0)
            unit = MonitorTable[row].Type == 11 ? MonitorFullScale.SlotUnitText[static_cast<size_t>(slot)]
                                                : MonitorTable[row].Unit;
        m_view.ShowSlotUnit(slot, unit);
    }

    // The keypad's timer runs again, but the token stays at 1 so that the loop has the first turn.
    if (PollingState.KeypadActive) {
        if (keypad) keypad->SetKeypadTimer(true);
        PollingState.Token = 1;
    }
    // The first tick is due after one second; PanelHeartBeatTick then answers with 5000 ms.
    m_view.StartHeartBeat(1000);
    return true;
}

// The drive's full scales, each into all six slots; a failed read leaves its
// failure value there and ends the start (except the rated current, 1488).
bool MonitorLoop::ReadFullScales()
{
    MonitorFullScaleRecord &f = MonitorFullScale;
    const uint8_t station = MonitorStation();
    uint16_t value = 0;

    if (!ReadDriveRegister(station, 0x0303, value)) {
        FillAllSlots(f.SlotMaxFrequency, 60.0f);
        return false;
    }
    FillAllSlots(f.SlotMaxFrequency, MonitorTenthsFullScale(value, 60.0f));

    if (!ReadDriveRegister(station, 0x0602, value)) {
        FillAllSlots(f.SlotFeedbackMax, 6000.0f);
        return false;
    }
    FillAllSlots(f.SlotFeedbackMax, DecodeMonitorFeedbackFullScale(value));

    if (!ReadDriveRegister(station, 0x0601, value)) {
        FillAllSlots(f.SlotUnitText, QString());
        return false;
    }
    FillAllSlots(f.SlotUnitText, SystemUnitsText(value).left(MonitorFullScaleRecord::UnitTextLength));

    if (!ReadDriveRegister(station, 0x0304, value)) {
        FillAllSlots(f.SlotMaxVoltage, 460.0f);
        return false;
    }
    FillAllSlots(f.SlotMaxVoltage, MonitorTenthsFullScale(value, 460.0f));

    // Read first because DriveRatedCurrentAmps needs the capacity code to convert the value of
    // 0x05D0.
    uint16_t capacityCode = 0;
    if (!ReadDriveRegister(station, 0x0508, capacityCode)) {
        FillAllSlots(f.Slot05D0, 100.0f);
        return false;
    }
    // If this read fails, Slot05D0 keeps its former contents and the start still succeeds.
    if (ReadDriveRegister(station, 0x05D0, value))
        FillAllSlots(f.Slot05D0, static_cast<float>(DriveRatedCurrentAmps(capacityCode, value)));
    return true;
}

// Gives false in every case, so BeginLoop can return the call directly.
bool MonitorLoop::FailStart(bool communication)
{
    MonitorPanelState.KeypadRequested = false;
    m_view.ResetAllGauges();
    m_view.SetSignalListsEnabled(true);
    MonitorPanelState.StopRequested = true;
    PollingState.MonitorPolling = false;
    // The keypad gets its timer and the token back before the message box, which waits for the
    // user; otherwise the keypad would stand still until the box is closed.
    if (PollingState.KeypadActive) {
        if (KeypadLine *keypad = RegisteredKeypadLine()) keypad->SetKeypadTimer(true);
        PollingState.Token = 2;
    }
    if (communication)
        platform::showWarning(QStringLiteral("Communication failed, monitor function stopped!, Press Start to Retry."));
    else
        platform::showMessage(platform::MessageIcon::Information, QStringLiteral("No monitor signals selected."),
                              platform::ButtonOk);
    return false;
}

// ------------------------------------------------------------------- the loop

void MonitorLoop::StepBack() { m_step = m_step == 1 ? PiStep : m_step - 1; }

bool MonitorLoop::RunPass()
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    bool requested = ServeKeepAlive();
    m_step = m_step >= PiStep ? 1 : m_step + 1;
    const int step = m_step;
    if (step < PiStep) {
        // The stop is told through StopRequested, not through the result, which stays true. A
        // keypad request still waiting is dropped.
        if (s.StopRequested) {
            s.KeypadRequested = false;
            return true;
        }
        const int row = m_rows[static_cast<size_t>(step)];
        if (row > 0 && MonitorTable[row].Scale > 0) {
            if (PollingState.Token == 1) {
                // DecodeMonitorValue works with one shared set of full scales, so this slot's own
                // must be in place before its value is decoded.
                TakeSlotFullScale(step, true);
                uint16_t raw = 0;
                if (ReadDriveRegisterQuietUncounted(MonitorStation(), MonitorTable[row].Register, raw)) {
                    DecodeMonitorValue(row, raw);
                    m_view.UpdateMeterSlot(step);
                }
                // A failed read counts as a request too: the meters are not updated in this pass,
                // but the round is not taken for an empty one.
                requested = true;
            } else {
                // Without the token the slot is not skipped but tried again. Step 3 goes back to 2
                // and the next pass counts up to 3; step 1 goes back to 5, which the next pass
                // wraps to 1.
                StepBack();
            }
        }
    } else if (s.PidOn) {
        TakeSlotFullScale(PiStep, false);
        if (s.StopRequested) {
            s.KeypadRequested = false;
            return true;
        }
        if (PollingState.Token == 1) {
            RunPiStep(m_view);
            requested = true;
        } else {
            StepBack();
        }
    }

    // Only a whole round of five steps without a single request means there
    // is nothing to poll; a slot without a signal alone is passed over at once.
    m_roundMadeRequests = m_roundMadeRequests || requested;
    // Steps 1 to 4 answer true whatever they did; step 5 gives the round's result and clears it.
    // With a signal on slot 2 alone, step 2 sets the flag and step 5 returns true.
    if (step != PiStep) return true;
    const bool roundMadeRequests = m_roundMadeRequests;
    m_roundMadeRequests = false;
    return roundMadeRequests;
}

// The Modbus/TCP keep-alive when due: a drive that runs under the PC's
// control (385 = 3) gets its operation command written back. With the keypad
// open the keypad's own exchanges keep the link alive. True when it made a request.
bool MonitorLoop::ServeKeepAlive()
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    if (!s.KeepAliveDue) return false;
    // Cleared before the checks below, so one timer tick leads to one attempt at most, whatever
    // its outcome.
    s.KeepAliveDue = false;
    if (ActiveMedium() != LinkMedium::Tcp) return false;
    if (PollingState.KeypadActive) {
        // The tick has just stretched the interval to 5000 ms; setting it back to 1000 brings the
        // next keep-alive soon after the keypad closes.
        m_view.SetHeartBeatInterval(1000);
        return false;
    }
    const uint8_t station = MonitorStation();
    uint16_t value = 0;
    // From here on a request has been made, so every way out returns true, failed reads included.
    if (!ReadDriveRegisterQuiet(station, KeepAliveModeRegister, value) || value != 3) return true;
    if (!ReadDriveRegisterQuiet(station, KeepAliveStatusRegister, value) || (value & 1) == 0) return true;
    const uint16_t operation = ControlRegisters.OperationRegister;
    // Only a word just read is written back, which leaves the command unchanged. After a failed
    // read, value could still hold the status word and must not be sent.
    if (ReadDriveRegisterQuiet(station, operation, value)) WriteDriveRegisterQuiet(station, operation, value);
    return true;
}

void MonitorLoop::EndLoop()
{
    MonitorPanelState.KeypadRequested = false;
    m_view.ResetAllGauges();
    m_view.SetSignalListsEnabled(true);
}

QString MonitorPanelCaption(bool online)
{
    return online ? QStringLiteral("Pemtra Monitor Panel : ONLINE") : QStringLiteral("Pemtra Monitor Panel : OFFLINE");
}

int PanelHeartBeatTick(int intervalMs)
{
    // The tick only marks the keep-alive as due; RunPass makes the requests, in turn with its
    // other exchanges. An interval of 1000 becomes 5000, one of 12000 stays.
    MonitorPanelState.KeepAliveDue = true;
    return intervalMs < 10000 ? 5000 : intervalMs;
}

// ------------------------------------------------------------------ PI tuner

void RunPiStep(MonitorPanelView &view)
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    // Holds the flag by reference, so clearing it through the table clears the one in
    // MonitorPanelState.
    struct Tuning {
        bool &changed;
        PiKnob knob;
        uint16_t reg;
    };
    const Tuning tunings[] = {
        {s.PGainChanged, PiKnob::Gain, PGainRegister},
        {s.ITimeChanged, PiKnob::IntegralTime, ITimeRegister},
        {s.DTimeChanged, PiKnob::DerivativeTime, DTimeRegister},
    };
    for (const Tuning &t : tunings) {
        if (!t.changed) continue;
        // A refused write keeps its flag: the next PI step tries again.
        if (WriteTuning(t.reg, view.KnobPosition(t.knob))) t.changed = false;
        // One write per step: with P and D both waiting, P goes first and D waits until P has gone
        // through.
        break;
    }

    // All three registers are read before one is decoded, so a failed read gives no chart point
    // rather than one mixing new and old values.
    for (size_t k = 0; k < s.PidRaw.size(); ++k) {
        const auto reg = static_cast<uint16_t>(FirstPidSignalRegister + k);
        if (!ReadDriveRegisterQuietUncounted(MonitorStation(), reg, s.PidRaw[k])) return;
    }
    std::array<double, 3> values{};
    for (size_t k = 0; k < values.size(); ++k) {
        DecodeMonitorValue(FirstPidSignalRow + static_cast<int>(k), s.PidRaw[k]);
        // Each decode puts its result into the same MonitorReading, so the value is copied out
        // before the next one. Register 56 is decoded as row 11 and becomes channel 0.
        values[k] = MonitorReading.Value;
    }
    view.AddPidChartPoint(MakePidChartPoint(values));
}

PiKnobRule PiKnobRuleOf(PiKnob knob)
{
    switch (knob) {
    case PiKnob::Gain: return {2500, 10};
    case PiKnob::IntegralTime: return {3600, 1};
    case PiKnob::DerivativeTime: break;
    }
    return {1000, 1};
}

int MovePiKnob(PiKnob knob, int position, int steps)
{
    const PiKnobRule rule = PiKnobRuleOf(knob);
    // The gain knob at 2495 moved one step up gives 2505, limited to 2500; at 5, one step down
    // gives 0.
    return std::clamp(position + steps * rule.step, 0, rule.maximum);
}

QString PiKnobText(PiKnob knob, int position)
{
    switch (knob) {
    case PiKnob::Gain: return PiGainKnobText(position);
    case PiKnob::IntegralTime: return PiIntegralKnobText(position);
    case PiKnob::DerivativeTime: break;
    }
    return PiDerivativeKnobText(position);
}

bool PiSetNeedsPassword(PiKnob knob)
{
    const bool queues = knob == PiKnob::DerivativeTime || PollingState.MonitorPolling;
    return queues && ProgramOptions.PasswordForDrive && !ProgramOptions.SettingsPassword.isEmpty();
}

void PiSetClick(PiKnob knob)
{
    MonitorPanelStateRecord &s = MonitorPanelState;
    if (knob == PiKnob::DerivativeTime) {
        // Just the flag is kept, not a value: RunPiStep reads the knob when it writes, so a knob
        // moved in between counts with its later position.
        s.DTimeChanged = true;
        return;
    }
    if (!PollingState.MonitorPolling) {
        platform::showMessage(platform::MessageIcon::None,
                              QStringLiteral("Monitor Panel is currently not active, press Start button to activate."),
                              platform::ButtonOk);
        return;
    }
    (knob == PiKnob::Gain ? s.PGainChanged : s.ITimeChanged) = true;
}

} // namespace pemtra
