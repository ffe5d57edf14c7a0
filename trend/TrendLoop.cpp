/*
 * Samples the selected drive signals in turn, one channel per pass, into chart rows and, while
 * recording is on, into rows for the record sink. Start checks the conditions, takes over the
 * window's selections and hands this object to the polling loop; BeginLoop reads the full scales
 * that the conversions need, RunPass serves one channel, and EndLoop puts the controls and shared
 * flags back. Stop and Close do not break into a pass but set TrendStopRequested, which
 * StopRequested reports. PollingState.Token shares the line with the keypad: the loop samples
 * while it is 1 and otherwise holds its channel back.
 */
#include "trend/TrendLoop.h"

#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "platform/StripChartData.h"
#include "trend/TrendFile.h"
#include "trend/TrendRecorderView.h"
#include "trend/TrendSignals.h"

#include <algorithm>

namespace pemtra {

namespace {

constexpr uint16_t TrendKeepAliveModeRegister = 0x0181;
constexpr uint16_t TrendKeepAliveStatusRegister = 0x0020;

uint8_t TrendStation() { return static_cast<uint8_t>(CommSettings.NodeAddress); }

// Slot `channel`'s full scales become the ones the conversion and the plot range use.
void TakeTrendSlotFullScale(int channel)
{
    MonitorFullScaleRecord &f = MonitorFullScale;
    const auto i = static_cast<size_t>(channel);
    f.MaxFrequency = f.SlotMaxFrequency[i];
    f.MaxVoltage = f.SlotMaxVoltage[i];
    f.Scale05D0 = f.Slot05D0[i];
    f.FeedbackMax = f.SlotFeedbackMax[i];
}

// Writes slots 1 to 6 and leaves slot 0 alone, because channels count from 1 and index these
// arrays directly.
template <typename T>
void FillTrendSlots(std::array<T, 7> &perSlot, const T &value)
{
    std::fill(perSlot.begin() + 1, perSlot.end(), value);
}

// A channel's value as the trigger and the plot take it: a bit signal's bit.
double TrendChannelValue(int position, uint16_t raw)
{
    const double value = DecodeTrendMonitorValue(position, raw);
    const int type = MonitorTable[position].Type;
    return TrendBitType(type) ? TrendSignalBit(value, type) : value;
}

} // namespace

// Raises the flag and sends nothing itself; ServeKeepAlive does the exchange at the start of a
// later pass, in sequence with the loop's own reads.
int TrendHeartBeatTick(int)
{
    TrendViewState.HeartbeatDue = true;
    return 5000;
}

// ------------------------------------------------------------- start and stop

PollingStart TrendLoop::Start()
{
    // A second start during a run must leave before anything below resets the chart, the
    // selections or the counters that the run is using.
    if (PollingState.TrendRecording) return PollingStart::Refused;
    m_view.ShowTrenderTab();
    if (!LinkState.Online) {
        platform::showMessage(platform::MessageIcon::Confirmation,
                              QStringLiteral("You are currently OFFLINE, in order to use the trend recorder real-time "
                                             "you must first establish communication with the unit.\rSelect the \"Go "
                                             "Online\" option from the main window to establish communication."),
                              platform::ButtonOk);
        return PollingStart::Refused;
    }
    m_view.StopAutomaticPlayback();
    m_decimationCounter = 0;
    if (AppState.TrendOffline) {
        platform::showMessage(platform::MessageIcon::Information,
                              QStringLiteral("Option not active, playback mode only!"), platform::ButtonOk);
        return PollingStart::Refused;
    }

    for (int k = 1; k <= TrendChannelCount; ++k) {
        const auto c = static_cast<size_t>(k);
        m_view.SetScaleLabel(k, QStringLiteral("-"));
        m_view.SetValueLabel(k, QString::number(k) + QStringLiteral(": "));
        TrendSignalSelection[c] = m_view.SelectedSignalItem(k) + 1;
        const int position = TrendChannelPosition(k);
        // Position 0 means that the channel has no signal, so the name stays empty instead of
        // coming from the table's first entry.
        TrendSignalNames[c] = position > 0 ? MonitorTable[position].Name.left(TrendSignalNameLength) : QString();
    }
    TriggerSettings.Channel = m_view.TriggerChannelItem();
    TriggerSettings.Level = ReadLeadingNumber(m_view.TriggerLevelText().left(10));
    m_view.DisableControlsForRun();
    TrendStopRequested = false;

    // A trigger channel outside 1 to 6 leaves the trigger unarmed, and sampling then runs freely.
    // A channel in range but without a signal is set back to 0, and the start goes on untriggered
    // after the message.
    TriggerSettings.Armed = false;
    if (TriggerSettings.Channel >= 1 && TriggerSettings.Channel <= TrendChannelCount) {
        if (TrendChannelHasSignal(TriggerSettings.Channel)) {
            TriggerSettings.Armed = true;
        } else {
            m_view.SetTriggerChannelItem(0);
            TriggerSettings.Channel = 0;
            platform::showMessage(platform::MessageIcon::Information,
                                  QStringLiteral("Trigger channel selected is not activated!"), platform::ButtonOk);
        }
    }

    m_view.ClearChart();
    TrendCurrentRow = 0;
    bool anySignal = false;
    for (int k = 1; k <= TrendChannelCount; ++k) anySignal = anySignal || TrendChannelHasSignal(k);
    if (!anySignal) {
        platform::showMessage(
            platform::MessageIcon::Information,
            QStringLiteral("No trend signals selected, please use dropdown boxes below to select signals."),
            platform::ButtonOk);
        // The controls were disabled and the stop request cleared further up, so this refusal has
        // to undo both before it returns.
        TrendStopRequested = true;
        TriggerSettings.Armed = false;
        m_view.RestoreControls(TrendRestoreSet::C);
        return PollingStart::Refused;
    }

    for (int k = 1; k <= TrendChannelCount; ++k) {
        const bool signal = TrendChannelHasSignal(k);
        m_view.ShowChartChannel(k, signal, signal ? MonitorTable[TrendChannelPosition(k)].Name : QStringLiteral("-"));
        m_view.EnableChannelControls(k, signal);
    }
    TrendViewState.SavedAxisMin = platform::ChartTimeNow();
    TrendViewState.SavedAxisMax = TrendViewState.SavedAxisMin + TrendViewState.Span;
    m_view.StartTimeAxis(TrendViewState.SavedAxisMin, TrendViewState.SavedAxisMax);
    // RunPass advances the channel before using it, so 0 makes channel 1 the first one sampled.
    m_channel = 0;
    return StartPollingLoop(*this);
}

// Withdraws a start that is still pending, then asks a running loop to end. The request flag is
// what lasts: RunPass sets TrendRecording again at the start of each pass, so clearing that alone
// would not hold. Token 2 hands the line to an open keypad.
void TrendLoop::Stop()
{
    CancelPollingStart(*this);
    m_view.StopHeartBeat();
    TrendPlaybackMode = false;
    ReleaseKeypadForStop();
    if (PollingState.KeypadActive) PollingState.Token = 2;
    PollingState.TrendRecording = false;
    TrendStopRequested = true;
}

// Like Stop, but leaves the heartbeat, the keypad and the playback mode as they are.
void TrendLoop::Close()
{
    CancelPollingStart(*this);
    PollingState.TrendRecording = false;
    TrendStopRequested = true;
}

bool &TrendLoop::LoopFlag() { return PollingState.TrendRecording; }

bool &TrendLoop::KeypadRequested() { return TrendKeypadRequested; }

bool TrendLoop::StopRequested() const { return TrendStopRequested; }

QObject *TrendLoop::KeypadOwner() { return m_view.Window(); }

bool TrendLoop::BeginLoop()
{
    m_stoppedAfterRead = false;
    // The result can be null, hence the checks before each use. The keypad's timer is off while
    // the full scales are read, so that it does not start exchanges in between; FailStart turns it
    // on again if the reading fails.
    KeypadLine *keypad = RegisteredKeypadLine();
    if (PollingState.KeypadActive) {
        if (keypad) keypad->SetKeypadTimer(false);
        PollingState.Token = 1;
    }
    if (!ReadFullScales()) return FailStart();
    TrendPlaybackMode = false;
    if (PollingState.KeypadActive) {
        if (keypad) keypad->SetKeypadTimer(true);
        PollingState.Token = 1;
    }
    m_view.StartHeartBeat(1000);
    m_view.ApplyChannelSwitches();
    // With an armed trigger the gate may first open at a channel other than 1, where RunPass adds
    // no row. This row gives those values a place to go.
    if (TriggerSettings.Armed) TrendCurrentRow = m_view.AddChartRow();
    return true;
}

// The drive's full scales, each into all six slots; a failed read of the
// rated current (0x05D0) keeps the values of the last run.
bool TrendLoop::ReadFullScales()
{
    MonitorFullScaleRecord &f = MonitorFullScale;
    const uint8_t station = TrendStation();
    uint16_t value = 0;
    if (!ReadDriveRegister(station, 0x0303, value)) return false;
    FillTrendSlots(f.SlotMaxFrequency, MonitorTenthsFullScale(value, 60.0f));
    if (!ReadDriveRegister(station, 0x0602, value)) return false;
    FillTrendSlots(f.SlotFeedbackMax, TrendFeedbackFullScale(value));
    if (!ReadDriveRegister(station, 0x0601, value)) return false;
    FillTrendSlots(f.SlotUnitText, SystemUnitsText(value).left(MonitorFullScaleRecord::UnitTextLength));
    if (!ReadDriveRegister(station, 0x0304, value)) return false;
    FillTrendSlots(f.SlotMaxVoltage, MonitorTenthsFullScale(value, 460.0f));
    // Kept apart from the reused value because the rated current is worked out from this code and
    // register 0x05D0 together. A failed read here ends the start, unlike one of 0x05D0.
    uint16_t capacityCode = 0;
    if (!ReadDriveRegister(station, 0x0508, capacityCode)) return false;
    if (ReadDriveRegister(station, 0x05D0, value))
        FillTrendSlots(f.Slot05D0, static_cast<float>(DriveRatedCurrentAmps(capacityCode, value)));
    return true;
}

// Leaves the flags and controls as after a finished run and returns false, so that BeginLoop can
// pass the result straight on. The warning comes last, when the keypad already has the line back.
bool TrendLoop::FailStart()
{
    TrendStopRequested = true;
    TrendKeypadRequested = false;
    TriggerSettings.Armed = false;
    m_view.RestoreControls(TrendRestoreSet::D);
    // The keypad gets the line back at once.
    if (PollingState.KeypadActive) {
        if (KeypadLine *keypad = RegisteredKeypadLine()) keypad->SetKeypadTimer(true);
        PollingState.Token = 2;
    }
    platform::showWarning(QStringLiteral("Communication failed, Trend recorder stopped!, Press Start to Retry."));
    return false;
}

// ------------------------------------------------------------------- the loop

bool TrendLoop::RunPass()
{
    try {
        PollingState.TrendRecording = true;
        ServeKeepAlive();
        m_plotAllowed = true;
        // The gate needs the line for its own read, so it is passed over during the keypad's turn.
        // While armed it is tested before each channel, not once per row.
        if (TriggerSettings.Armed && PollingState.Token == 1) PassTriggerGate();
        // Runs 0, 1, 2 up to 6 and then back to 1. The channel moves on even when the trigger gate
        // is closed.
        m_channel = m_channel >= TrendChannelCount ? 1 : m_channel + 1;
        const int k = m_channel;
        if (PollingState.Token == 1) {
            if (m_plotAllowed && k == 1) {
                // Drawing stays suspended from channel 1 until channel 6 has been served, so a row
                // appears as a whole. EndLoop resumes it too, for a run that ends in mid-row.
                m_view.SuspendDrawing();
                TrendCurrentRow = m_view.AddChartRow();
            }
            // The live chart is bounded: it starts again rather than grows.
            if (k == 1 && TrendCurrentRow >= TrendChartRowLimit) {
                m_view.ClearChart();
                TrendCurrentRow = m_view.AddChartRow();
                m_decimationCounter = 0;
            }
        }
        if (m_plotAllowed) {
            if (!TrendChannelHasSignal(k)) {
                TrendSample.Value[static_cast<size_t>(k)] = 0.0;
            } else if (PollingState.Token != 1) {
                // The keypad's turn: the same channel is tried again in the next pass.
                m_channel = k == 1 ? TrendChannelCount : k - 1;
            } else {
                ReadChannel();
                // Leaves before the recording step, so a row cut off by a stop does not reach the
                // sink.
                if (m_stoppedAfterRead) return true;
            }
        }
        if (m_plotAllowed && TrendRecordingOn && k == TrendChannelCount) {
            // With a decimation of 3 the counter reaches 3 on every third row, which is handed on,
            // and starts again from 0. A setting of 0 counts as 1, so each row is handed on.
            if (++m_decimationCounter >= std::max<uint16_t>(RecordDecimation, 1)) {
                m_decimationCounter = 0;
                std::array<double, TrendChannelCount> values{};
                // The samples are indexed from 1 and the sink's row from 0, so channel 1 lands in
                // values[0].
                std::copy(TrendSample.Value.begin() + 1, TrendSample.Value.end(), values.begin());
                if (m_sink) m_sink->AppendRow(values);
            }
        }
        if (k == TrendChannelCount) m_view.ResumeDrawing();
    } catch (const platform::ProgramStopped &) {
        throw;
    } catch (...) {
        // An error inside the loop ends the run without a message.
        TrendStopRequested = true;
    }
    return true;
}

bool TrendLoop::PassEndedRow() const { return m_channel == TrendChannelCount; }

// The Modbus/TCP keep-alive when due: a drive that runs under the PC's
// control (0x0181 = 3) and runs (bit 0 of 0x0020) gets its operation command
// written back. With the keypad open the keypad's own exchanges keep the link alive.
void TrendLoop::ServeKeepAlive()
{
    if (!TrendViewState.HeartbeatDue) return;
    // Cleared before the checks, so one tick leads to at most one attempt, and a failed exchange
    // waits for the next tick.
    TrendViewState.HeartbeatDue = false;
    if (CommSettings.Medium != 1) return;
    if (PollingState.KeypadActive) {
        m_view.SetHeartBeatInterval(1000);
        return;
    }
    const uint8_t station = TrendStation();
    uint16_t value = 0;
    if (!ReadDriveRegisterQuiet(station, TrendKeepAliveModeRegister, value) || value != 3) return;
    if (!ReadDriveRegisterQuiet(station, TrendKeepAliveStatusRegister, value) || (value & 1) == 0) return;
    const uint16_t operation = ControlRegisters.OperationRegister;
    // The value written is the one just read, so the drive's command is refreshed without being
    // changed. If the read fails nothing is written.
    if (ReadDriveRegisterQuiet(station, operation, value)) WriteDriveRegisterQuiet(station, operation, value);
}

// The trigger channel's value decides whether this pass reads and plots.
void TrendLoop::PassTriggerGate()
{
    const int t = TriggerSettings.Channel;
    const int position = TrendChannelPosition(t);
    // Must come before the conversion below. ReadChannel takes its own channel's scales
    // afterwards, since this call replaces the active ones.
    TakeTrendSlotFullScale(t);
    if (position == 0 || !ReadDriveRegisterQuiet(TrendStation(), MonitorTable[position].Register, m_rawValue)) {
        m_plotAllowed = false;
        return;
    }
    const double v = TrendChannelValue(position, m_rawValue);
    // This compares levels and does not look for a crossing. With a level of 50, a value of 50
    // opens the gate in both settings, while 49 opens it only with FallingEdge set. A failed read
    // keeps it closed.
    const bool allowed = TriggerSettings.FallingEdge ? v <= TriggerSettings.Level : v >= TriggerSettings.Level;
    if (!allowed)
        m_plotAllowed = false;
    else if (m_view.SingleShotTicked())
        TriggerSettings.Armed = false;
}

// A failed read leaves the channel without a value in this row.
void TrendLoop::ReadChannel()
{
    const int k = m_channel;
    const int position = TrendChannelPosition(k);
    TakeTrendSlotFullScale(k);
    if (!ReadDriveRegisterQuiet(TrendStation(), MonitorTable[position].Register, m_rawValue)) return;
    // A stop can be requested while the read is under way. The value is then dropped, and
    // m_stoppedAfterRead makes RunPass leave early and EndLoop take its other branch.
    if (TrendStopRequested) {
        m_stoppedAfterRead = true;
        return;
    }
    const TrendPlotRange range = TrendPlotRangeOf(MonitorTable[position]);
    PlotTrendChannel(m_view, 1, range.minimum, range.maximum, TrendChannelValue(position, m_rawValue), k);
}

// Channels of the row that the run did not reach keep the previous row's values.
void TrendLoop::FillRowFromPrevious()
{
    // Row 0 has no row before it to copy from. After a stop during channel 4's read in row 10,
    // channels 4 to 6 take their values from row 9 and channels 1 to 3 keep what was sampled.
    if (TrendCurrentRow <= 0) return;
    for (int k = std::max(m_channel, 1); k <= TrendChannelCount; ++k) {
        const int position = TrendChannelPosition(k);
        if (position == 0 || MonitorTable[position].Scale <= 0) continue;
        // A previous row without a value for this channel leaves the current one untouched.
        if (const std::optional<double> previous = m_view.ChartValue(TrendCurrentRow - 1, k))
            m_view.SetChartValue(TrendCurrentRow, k, *previous);
    }
}

void TrendLoop::EndLoop()
{
    // Leaving because the link went offline ends the run as Stop does.
    if (!LinkState.Online) TrendStopRequested = true;
    TrendKeypadRequested = false;
    if (m_stoppedAfterRead) {
        m_view.RestoreControls(TrendRestoreSet::B);
        FillRowFromPrevious();
    } else {
        FillRowFromPrevious();
        m_view.RestoreControls(TrendRestoreSet::A);
    }
    TriggerSettings.Armed = false;
    m_view.ResumeDrawing();
    // The run is over whatever ended it: the keypad and the heartbeat are not
    // kept waiting for a Stop.
    PollingState.TrendRecording = false;
    // Token 2 gives the line to an open keypad; without one it returns to 1, the value at which a
    // loop may read.
    PollingState.Token = PollingState.KeypadActive ? 2 : 1;
}

} // namespace pemtra
