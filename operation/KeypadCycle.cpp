/*
 * Runs the keypad's periodic exchange with the drive and prepares the window before it is shown. A
 * cycle reads the status word, serves at most one request flag, then refreshes scaling, sources,
 * lamps, fault and one monitor line, and hands the model to the panel. KeypadState carries what
 * must outlast a cycle: the scaling, the hand bit, the stop latch and the turn counters. The order
 * of the reads matters, since the later steps use lamps, decimals and units set by the earlier
 * ones. The functions that prepare a showing reset the counters and flags and fill the monitor
 * lists that the refresh indexes.
 */
#include "operation/KeypadCycle.h"

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "drive_model/Formatting.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "operation/FaultCodes.h"
#include "operation/MonitorDecoding.h"
#include "operation/OperationState.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramEvents.h"
#include "platform/Waits.h"

#include <algorithm>
#include <cmath>

namespace pemtra {

namespace {

constexpr uint16_t KeypadOperationRegister = 1;
constexpr uint16_t KeypadFaultCodeRegister = 128;
constexpr uint16_t HandModeReferenceRegister = 292;
constexpr uint16_t HandReferenceRegister = 293;
constexpr uint16_t ReferenceSourceRegister = 384;
constexpr uint16_t RunSourceRegister = 385;
constexpr uint16_t SetpointRegister = 640;
constexpr uint16_t MaxFrequencyRegister = 771;
constexpr uint16_t InputFunctionRegisterBase = 1023;  // + 1..5: H1-01..H1-05
constexpr uint16_t SystemUnitsRegister = 1537;
constexpr uint16_t FeedbackScalingRegister = 1538;
constexpr uint16_t EnterRegister = 2320;
// A value found in the input-function registers, not an address, although KeypadFaultCodeRegister
// has the same number.
constexpr uint16_t HandModeFunction = 128;

// The drive's run source while the PC runs it, by link.
uint16_t PcRunSource(bool tcp) { return tcp ? 3 : 2; }

// Station and link type are fixed when the object is built. RunKeypadCycle builds one per cycle,
// so all requests of a cycle go to the same station with the same bit layout.
struct KeypadRequestLink {
    uint8_t station = static_cast<uint8_t>(CommSettings.NodeAddress);
    bool tcp = ActiveMedium() == LinkMedium::Tcp;

    bool read(uint16_t reg, uint16_t &value) const { return ReadDriveRegisterQuiet(station, reg, value); }
    bool write(uint16_t reg, uint16_t value) const { return WriteDriveRegisterQuiet(station, reg, value); }
    // A changed value takes effect with ENTER, one wait tick later.
    bool enter() const
    {
        WaitDelay(1);
        return write(EnterRegister, 0);
    }
};

// Disables `key` on the window while its request talks to the drive, and
// enables it again however the request ends.
class BusyKey {
public:
    // Shows the panel at once, because the request that follows holds up the cycle's own display
    // update at the end.
    BusyKey(KeypadPanel &panel, KeypadDisplayModel &model, KeypadKey key) : m_panel(panel), m_model(model)
    {
        m_model.busyKey = key;
        m_panel.ShowKeypadDisplay(m_model);
    }
    ~BusyKey()
    {
        m_model.busyKey = KeypadKey::None;
        m_panel.ShowKeypadDisplay(m_model);
    }
    // Not copyable: the destructor of a copy would enable the key while the request is still
    // running. Panel and model are held by reference and must outlive the guard.
    BusyKey(const BusyKey &) = delete;
    BusyKey &operator=(const BusyKey &) = delete;

private:
    KeypadPanel &m_panel;
    KeypadDisplayModel &m_model;
};

void ServeStop(const KeypadRequestLink &link, KeypadPanel &panel, KeypadDisplayModel &model)
{
    BusyKey busy(panel, model, KeypadKey::Stop);
    uint16_t operation = 0;
    // The value read is not used; the read has to succeed before the 0 goes out. The latch is set
    // only once the write is accepted, and from then on KeypadLedOn and KeypadLedOff treat the RUN
    // and STOP lamps differently.
    if (link.read(KeypadOperationRegister, operation) && link.write(KeypadOperationRegister, 0))
        KeypadState.StopLatched = true;
}

void ServeRun(const KeypadRequestLink &link, KeypadPanel &panel, KeypadDisplayModel &model)
{
    BusyKey busy(panel, model, KeypadKey::Run);
    uint16_t operation = 0;
    if (!link.read(KeypadOperationRegister, operation)) return;
    // Only bit 0 is added and the other command bits stay: 0x0010 becomes 0x0011. The display and
    // the latch change only after the drive has taken the command.
    if (!link.write(KeypadOperationRegister, operation | 1)) return;
    panel.ChooseDisplay(KeypadDisplaySelection::Setpoint);
    KeypadState.StopLatched = false;
}

void ServeHand(const KeypadRequestLink &link, KeypadPanel &panel, KeypadDisplayModel &model)
{
    BusyKey busy(panel, model, KeypadKey::Hand);
    // HandBit stays 0 until ProbeHandInput has found an input set to Hand Mode; without it there
    // is no bit to send, so the request ends here.
    if (KeypadState.HandBit <= 0) return;
    uint16_t operation = 0;
    if (!link.read(KeypadOperationRegister, operation)) return;
    // Over Modbus/TCP the operation command holds the hand input's bit alone.
    const auto handBits = static_cast<uint16_t>(KeypadState.HandBit | 1);
    const uint16_t command = link.tcp ? handBits : static_cast<uint16_t>(operation | handBits);
    // The hand-mode reference is written before the run bits, so a failure here ends the request
    // before the drive is told to run.
    if (!link.write(HandModeReferenceRegister, 1)) return;
    if (!link.write(KeypadOperationRegister, command)) return;
    uint16_t reference = 0;
    if (!link.read(HandReferenceRegister, reference)) return;
    // The register counts hundredths of a hertz: 3000 is 30.00 Hz.
    const double hertz = reference / 100.0;
    // Kept as the box's last value: a bad entry falls back to what the drive holds.
    KeypadState.LastHandReferenceText = FormatFixed(hertz, 2, 32);
    panel.ShowHandReference(KeypadState.LastHandReferenceText, KeypadKnobPosition(hertz, KeypadState.MaxFrequency));
    panel.ChooseDisplay(KeypadDisplaySelection::HandReference);
    KeypadState.StopLatched = false;
}

void ServeReset(const KeypadRequestLink &link)
{
    // The 8 is written alone, without the bits already in the register, so the run bit that
    // ServeRun sets is cleared along with it. The latch then keeps the STOP lamp lit as after a
    // STOP.
    if (link.write(KeypadOperationRegister, 8)) KeypadState.StopLatched = true;
}

// A set-point or hand reference from its box; a box that holds no number
// sends nothing.
void ServeReference(const KeypadRequestLink &link, KeypadPanel &panel, KeypadDisplayModel &model, bool hand)
{
    BusyKey busy(panel, model, hand ? KeypadKey::HandReference : KeypadKey::Setpoint);
    // The box is read now, not when the flag was set, so text typed in between is what gets sent.
    const std::optional<double> typed = KeypadReferenceNumber(hand ? panel.HandReferenceText() : panel.SetpointText());
    if (!typed) return;
    uint16_t raw = 0;
    if (hand) {
        // The limit is applied again because the box may hold a number above the maximum: with 60
        // as maximum frequency, 75 is sent as 60. Only the upper end is limited here.
        raw = KeypadHandReferenceRaw(std::min(*typed, KeypadState.MaxFrequency));
    } else {
        raw = KeypadSetpointRaw(std::min(*typed, KeypadState.SetpointMax), KeypadState.SetpointDecimals);
    }
    // ENTER follows only a write that succeeded.
    if (link.write(hand ? HandReferenceRegister : SetpointRegister, raw)) link.enter();
}

// PC control on or off; false ends the cycle (a running drive, or a failed step).
bool ServePcControl(const KeypadRequestLink &link, bool on)
{
    if (!CheckDriveStopped()) return false;
    if (on) {
        uint16_t source = 0;
        // Both registers must answer before either is written; the values themselves are not used.
        if (!link.read(RunSourceRegister, source) || !link.read(ReferenceSourceRegister, source)) return false;
    }
    // The reference source becomes 0 for on and off alike, so it is the run source, and with it
    // CSEQ, that tells the two apart. The chain stops at the first failed step, so ENTER goes out
    // only after both writes.
    return link.write(RunSourceRegister, on ? PcRunSource(link.tcp) : 0) && link.write(ReferenceSourceRegister, 0) &&
           link.enter();
}

// Step 4 of the cycle: the first pending request, its flag cleared first.
// False when the cycle ends here.
bool ServeKeypadRequest(const KeypadRequestLink &link, KeypadPanel &panel, KeypadDisplayModel &model)
{
    KeypadStateRecord &s = KeypadState;
    // Returns the flag's old value and clears it. As this happens before the request runs, a click
    // made while the request is waiting sets the flag again and is served by a later cycle. A
    // request that fails is not repeated.
    const auto take = [](bool &flag) {
        const bool set = flag;
        flag = false;
        return set;
    };
    // The order of the branches is the priority when several flags are set. STOP comes first; a
    // PC-off set along with it waits for a later cycle.
    if (take(s.RequestStop)) {
        ServeStop(link, panel, model);
    } else if (take(s.RequestRun)) {
        ServeRun(link, panel, model);
    } else if (take(s.RequestHand)) {
        ServeHand(link, panel, model);
    } else if (take(s.RequestReset)) {
        ServeReset(link);
    } else if (take(s.RequestSetpoint)) {
        ServeReference(link, panel, model, false);
    } else if (take(s.RequestHandReference)) {
        ServeReference(link, panel, model, true);
    } else if (take(s.RequestPcOn)) {
        return ServePcControl(link, true);
    } else if (take(s.RequestPcOff)) {
        return ServePcControl(link, false);
    }
    return true;
}

QString KeypadCaption(bool pcControl)
{
    if (!LinkState.Online) return QStringLiteral("Pemtra Keypad : OFFLINE");
    return pcControl ? QStringLiteral(" Keypad : ONLINE (PC Control)") : QStringLiteral("Pemtra Keypad : ONLINE");
}

// Runs after the requests, so a reference served in this cycle was limited with the scaling of the
// one before.
void ReadScaling(const KeypadRequestLink &link, KeypadDisplayModel &model)
{
    uint16_t value = 0;
    KeypadState.MaxFrequency = 60.0;
    // The register counts tenths: 600 gives 60.0. A value below 10, or a failed read, leaves the
    // 60.0 set above, so the maximum that knob positions are worked out from does not become zero.
    if (link.read(MaxFrequencyRegister, value) && value / 10.0 >= 1.0) KeypadState.MaxFrequency = value / 10.0;
    model.MaxFreqLabel2 = FormatFixed(KeypadState.MaxFrequency, 2, 32);

    if (link.read(FeedbackScalingRegister, value)) {
        const FeedbackMaximum scaling = DecodeKeypadSetpointScaling(value);
        KeypadState.SetpointDecimals = scaling.decimals;
        KeypadState.SetpointMax = scaling.maximum;
    } else {
        // The decimals keep their last value here; only the maximum falls back.
        KeypadState.SetpointMax = 145.0;
    }
}

void ReadReferenceState(const KeypadRequestLink &link, KeypadPanel &panel, KeypadDisplayModel &model)
{
    uint16_t value = 0;
    // Done once per showing, so later cycles do not overwrite what the user is typing. After a
    // failed read the flag stays false and the next cycle tries again.
    if (!KeypadState.SetpointShown && link.read(SetpointRegister, value)) {
        KeypadState.LastSetpointText = KeypadSetpointText(value, KeypadState.SetpointDecimals);
        panel.ShowSetpoint(KeypadState.LastSetpointText);
        KeypadState.SetpointShown = true;
    }
    model.units = link.read(SystemUnitsRegister, value) ? SystemUnitsText(value) : QString();
    // The decimals can be negative, so they are raised to 0 before they are used for formatting.
    model.MaxFreqLabel = FormatFixed(KeypadState.SetpointMax, std::max(KeypadState.SetpointDecimals, 0), 32);

    // A failed read leaves the lamp as it was. The same holds for the reference source below.
    if (link.read(RunSourceRegister, value)) {
        if (value == PcRunSource(link.tcp)) {
            KeypadLedOn(model.leds, 7);
        } else {
            KeypadLedOff(model.leds, 7);
        }
    }
    // Set after the run source is read, so caption and CSEQ agree within one cycle.
    model.caption = KeypadCaption(model.leds.CSEQ);
    if (link.read(ReferenceSourceRegister, value)) {
        if (value == 0) {
            KeypadLedOn(model.leds, 8);
        } else {
            KeypadLedOff(model.leds, 8);
        }
    }
}

// One input-function register per cycle; the input set to Hand Mode gives
// the operation command's hand bit, which sits higher on the serial link.
void ProbeHandInput(const KeypadRequestLink &link)
{
    // Counts 1 to 5 and round again; from the 0 that ClearKeypadForShowing leaves, the first probe
    // is 1. The counter moves on even when the read fails, so one silent register does not hold up
    // the others.
    KeypadState.HandProbe = KeypadState.HandProbe % 5 + 1;
    uint16_t function = 0;
    if (!link.read(static_cast<uint16_t>(InputFunctionRegisterBase + KeypadState.HandProbe), function)) return;
    if (function != HandModeFunction) return;
    const int firstBit = link.tcp ? 4 : 64;
    // Over Modbus/TCP inputs 1 to 5 give 4, 8, 16, 32 and 64; on the serial link they give 64,
    // 128, 256, 512 and 1024. The bit is kept between probes, so ServeHand can use it in each
    // cycle.
    KeypadState.HandBit = firstBit << (KeypadState.HandProbe - 1);
}

// Needs CSEQ from ReadReferenceState, so it must run after it. DriveRunning set here guards the
// run keys and decides whether the next Modbus/TCP cycle rewrites the operation command.
void ShowStatusWord(uint16_t status, KeypadDisplayModel &model)
{
    KeypadLeds &leds = model.leds;
    if (status & 0x0001) {
        KeypadLedOn(leds, 6);
        // Has no effect while the stop latch is set, so RUN and STOP can both show while a stopped
        // drive is still reported as running.
        KeypadLedOff(leds, 9);
        // Lit by the run source, not by the direction bit: FWD under PC control.
        const bool pc = leds.CSEQ;
        KeypadLedOn(leds, pc ? 2 : 3);
        KeypadLedOff(leds, pc ? 3 : 2);
        KeypadState.DriveRunning = true;
    } else {
        KeypadLedOff(leds, 2);
        KeypadLedOff(leds, 3);
        KeypadLedOff(leds, 6);
        KeypadLedOn(leds, 9);
        KeypadState.DriveRunning = false;
    }
    model.ready = (status & 0x0004) != 0;
    // Tested after the run bit so that a fault wins: status 0x0009 first lights RUN, then ends
    // with FAULT lit, RUN dark and DriveRunning false.
    if (status & 0x0008) {
        KeypadLedOn(leds, 4);
        KeypadLedOff(leds, 6);
        KeypadState.DriveRunning = false;
    } else {
        KeypadLedOff(leds, 4);
    }
}

void ClearFaultDisplay(KeypadDisplayModel &model)
{
    model.faultDisplayVisible = false;
    model.FLT0L.clear();
    model.FLT0F.clear();
    model.FLT0F1.clear();
}

void ShowReferenceLine(KeypadDisplaySelection selection, KeypadDisplayModel &model)
{
    model.referenceLine = selection;
    switch (selection) {
    case KeypadDisplaySelection::Setpoint:
        model.REFLABEL = QStringLiteral("U1-01= ");
        model.AutoSetpointLabel = QStringLiteral("Auto:   Set-Point");
        break;
    case KeypadDisplaySelection::HandReference:
        model.REFLABEL = QStringLiteral("P5-02= ");
        model.AutoSetpointLabel = QStringLiteral("Hand: Reference");
        break;
    // REFLABEL keeps its former text. The name comes from RefreshMonitorLine, which runs later in
    // the cycle, so a newly chosen monitor is named here one cycle after that line's turn.
    case KeypadDisplaySelection::Monitor: model.AutoSetpointLabel = KeypadState.MainMonitorName; break;
    }
}

void ShowFault(const KeypadRequestLink &link, uint16_t status, KeypadDisplayModel &model)
{
    if (!(status & 0x0008)) {
        KeypadLedOff(model.leds, 4);
        ClearFaultDisplay(model);
        return;
    }
    KeypadLedOn(model.leds, 4);
    uint16_t code = 0;
    // With the fault bit set but no code to show, the lamp stays lit and the fault texts remain as
    // they were.
    if (!link.read(KeypadFaultCodeRegister, code) || code == 0) return;
    // The texts come back through StatusWindowState, so they are copied into the model right after
    // the call.
    FaultCodeText(code);
    model.faultDisplayVisible = true;
    model.FLT0L = StatusWindowState.FaultShortCode;
    model.FLT0F = StatusWindowState.FaultDescription;
    model.FLT0F1.clear();
}

QString MonitorLineText(int line, const ParameterDef &def, const QString &value)
{
    return def.NumberText() + (line == 1 ? QStringLiteral("= ") : QStringLiteral(": ")) + value + QLatin1Char(' ') +
           def.Unit;
}

// The monitor lines that show a signal keep its number and unit, with no
// reading in place of the value.
void ShowMonitorLinesUnread(const KeypadPanel &panel, KeypadDisplayModel &model)
{
    if (KeypadState.MonitorCount <= 0) return;
    QString *const texts[] = {&model.SIGMAIN, &model.SIG1, &model.SIG2};
    for (int line = 1; line <= 3; ++line) {
        // Positions count from 1 and position 1 means no signal; anything lower is treated the
        // same. Position 3 is element 2 of KeypadMonitorList, which in turn holds a row of
        // MonitorTable.
        const int position = std::max(panel.MonitorPosition(line), 1);
        if (position == 1 || position > static_cast<int>(KeypadState.KeypadMonitorList.size())) continue;
        const ParameterDef &def = MonitorTable[KeypadState.KeypadMonitorList[static_cast<size_t>(position - 1)]];
        if (def.Scale > 0) *texts[line - 1] = MonitorLineText(line, def, NoReadingText);
    }
}

// One of the three monitor lines, in turn.
void RefreshMonitorLine(const KeypadRequestLink &link, KeypadPanel &panel, KeypadDisplayModel &model)
{
    if (KeypadState.MonitorCount <= 0) return;
    // Goes 1, 2, 3 and back to 1, so each cycle costs at most one monitor read and a line is
    // refreshed every third cycle.
    KeypadState.MonitorLine = KeypadState.MonitorLine % 3 + 1;
    const int line = KeypadState.MonitorLine;
    QString *const texts[] = {&model.SIGMAIN, &model.SIG1, &model.SIG2};
    QString &text = *texts[line - 1];
    const int position = std::max(panel.MonitorPosition(line), 1);
    if (position == 1) {
        text.clear();
        if (line == 1) KeypadState.MainMonitorName.clear();
        return;
    }
    // The panel's selection may lie past the end of a list that has since become shorter.
    if (position > static_cast<int>(KeypadState.KeypadMonitorList.size())) return;
    const int row = KeypadState.KeypadMonitorList[static_cast<size_t>(position - 1)];
    ParameterDef &def = MonitorTable[row];
    if (!(def.Scale > 0)) return;
    // Set before the read, so the name appears even when the value cannot be read.
    if (line == 1) KeypadState.MainMonitorName = def.Name.left(KeypadStateRecord::MonitorNameLength);
    uint16_t raw = 0;
    if (!link.read(def.Register, raw)) return;
    const DecodedMonitorValue decoded = DecodeKeypadMonitorValue(row, raw);
    // Type 11 takes its unit from the system units read earlier in this cycle. It is stored in the
    // table row itself, so ShowMonitorLinesUnread can still show it after the link fails.
    if (def.Type == 11) def.Unit = model.units.left(ParameterDef::UnitLength);
    text = MonitorLineText(line, def, decoded.text);
}

bool KeypadListsMonitor(const ParameterDef &def, QChar letter, const QString &digits)
{
    // Types 1, 2 and 5 are left out, as is anything above 11. PrepareKeypadShowing asks for letter
    // U with digit 1, so only that group is listed.
    const bool shownType = def.Type == 0 || def.Type == 3 || def.Type == 4 || (def.Type >= 6 && def.Type <= 11);
    return def.GroupLetter == letter && digits.contains(def.GroupDigit) && shownType && ParameterExists(def);
}

} // namespace

void KeypadLedOn(KeypadLeds &leds, int code)
{
    switch (code) {
    case 2: leds.FWDLED = true; break;
    case 3: leds.REVLED = true; break;
    case 4: leds.FAULTLED = true; break;
    case 6:
        leds.RUNLED = true;
        // While a stop is latched, a drive that still reports running shows STOP lit and RUN
        // following BlinkPhase, instead of RUN lit steadily.
        if (KeypadState.StopLatched) {
            leds.STOPLED = true;
            leds.RUNLED = KeypadState.BlinkPhase;
        }
        break;
    case 7: leds.CSEQ = true; break;
    case 8: leds.CREF = true; break;
    case 9: leds.STOPLED = true; break;
    default: break;
    }
}

void KeypadLedOff(KeypadLeds &leds, int code)
{
    switch (code) {
    case 2: leds.FWDLED = false; break;
    case 3: leds.REVLED = false; break;
    case 4: leds.FAULTLED = false; break;
    case 6: leds.RUNLED = false; break;
    case 7: leds.CSEQ = false; break;
    case 8: leds.CREF = false; break;
    case 9:
        // The latch holds the STOP lamp on; ServeRun and ServeHand release it after a new run
        // command.
        if (!KeypadState.StopLatched) leds.STOPLED = false;
        break;
    default: break;
    }
}

bool InitKeypadRegisters()
{
    ControlRegisters.OperationRegister = 1;
    ControlRegisters.SetpointRegister = SetpointRegister;
    return true;
}

void RunKeypadCycle(KeypadPanel &panel, KeypadDisplayModel &model)
{
    InitKeypadRegisters();
    const KeypadRequestLink link;

    // Over Modbus/TCP a running drive stops when its master falls silent.
    if (link.tcp && KeypadState.DriveRunning) {
        uint16_t operation = 0;
        // Writing back the value just read leaves the command unchanged. After a failed read
        // nothing may be written, since operation would still be 0, which is the stop command.
        if (link.read(KeypadOperationRegister, operation)) link.write(KeypadOperationRegister, operation);
    }

    uint16_t status = 0;
    // Without a status word the cycle ends before the requests, so pending flags stay set for a
    // cycle in which the drive answers.
    if (!ReadDriveStatus(status)) {
        model.commLost = true;
        KeypadLedOff(model.leds, 4);
        ClearFaultDisplay(model);
        model.caption = KeypadCaption(model.leds.CSEQ);
        ShowMonitorLinesUnread(panel, model);
        panel.ShowKeypadDisplay(model);
        return;
    }
    model.commLost = false;

    // The request is served even when Exiting is set; only the refresh is skipped. The status word
    // was read before it, so the lamps show the effect of a command in the next cycle at the
    // earliest.
    const bool goOn = ServeKeypadRequest(link, panel, model) && !KeypadState.Exiting;
    if (goOn) {
        ReadScaling(link, model);
        ReadReferenceState(link, panel, model);
        ProbeHandInput(link);
        ShowStatusWord(status, model);
        ShowReferenceLine(panel.ChosenDisplay(), model);
        ShowFault(link, status, model);
        // Both lamps must be lit, so with only one of them the On control stays enabled and can
        // set both sources.
        const bool pcControl = model.leds.CSEQ && model.leds.CREF;
        model.pcOnEnabled = !pcControl;
        model.pcOffEnabled = pcControl;
        RefreshMonitorLine(link, panel, model);
    }
    panel.ShowKeypadDisplay(model);
}

void ShowKeypadLinkOffline(KeypadPanel &panel, KeypadDisplayModel &model)
{
    // No cycle runs until the link is back; the warning is the one a cycle's
    // failed status read would show.
    model.commLost = true;
    model.caption = KeypadCaption(false);
    // Replaces the whole set, because KeypadLedOff would leave STOPLED lit while the stop latch is
    // set.
    model.leds = {};
    model.ready = false;
    ClearFaultDisplay(model);
    ShowMonitorLinesUnread(panel, model);
    panel.ShowKeypadDisplay(model);
}

bool FillKeypadMonitorLists(QChar letter, const QString &digits, QStringList &entries)
{
    entries.clear();
    // The old list goes first, so when nothing matches MonitorCount is 0 and the monitor refresh
    // does nothing.
    KeypadState.KeypadMonitorList.clear();
    KeypadState.MonitorCount = 0;
    for (int row = 1; row <= MonitorTable.Count; ++row) {
        const ParameterDef &def = MonitorTable[row];
        if (!KeypadListsMonitor(def, letter, digits)) continue;
        if (static_cast<int>(KeypadState.KeypadMonitorList.size()) >= KeypadStateRecord::MaxMonitors) break;
        // List and entries grow together, so an index into the entries shown is also the index
        // into KeypadMonitorList. A row with number 0 shows its name alone.
        KeypadState.KeypadMonitorList.push_back(static_cast<uint16_t>(row));
        entries << (def.Number == 0 ? def.Name : def.NumberText() + QLatin1Char(' ') + def.Name);
    }
    KeypadState.MonitorCount = static_cast<int32_t>(KeypadState.KeypadMonitorList.size());
    if (KeypadState.MonitorCount > 0) return true;
    Beep();
    platform::showWarning(QStringLiteral("No Monitor signals Available !"));
    return false;
}

// Drops requests left from an earlier showing, so an old click is not sent when the window opens
// again. With HandBit back at 0, the HAND key sends nothing until the probe finds its input, which
// can take five cycles. The stop latch, the scaling and the monitor lists are kept.
void ClearKeypadForShowing()
{
    KeypadStateRecord &s = KeypadState;
    s.SetpointShown = false;
    s.MainMonitorName.clear();
    s.HandProbe = 0;
    s.HandBit = 0;
    s.MonitorLine = 0;
    s.RequestStop = s.RequestRun = s.RequestHand = s.RequestReset = false;
    s.RequestSetpoint = s.RequestHandReference = s.RequestPcOn = s.RequestPcOff = false;
    s.KnobPressed = false;
    s.HandKnobPressed = false;
    s.Exiting = false;
}

KeypadShowing PrepareKeypadShowing()
{
    KeypadShowing showing;
    showing.caption = LinkState.Online ? QStringLiteral("Pemtra Keypad : ONLINE") : QStringLiteral("Pemtra Keypad : OFFLINE");
    const int32_t units = FindParameterIndex(QStringLiteral("P1-02"));
    if (units > 0)
        showing.units = SystemUnitsText(static_cast<uint16_t>(std::nearbyint(ParameterTable[units].ActiveValue())));

    showing.demo = AppState.DemoMode;
    if (showing.demo) {
        // No cycle is started in demo mode, so these values stand in for what ReadScaling would
        // fetch.
        KeypadState.MaxFrequency = 60.0;
        KeypadState.SetpointMax = 145.0;
        KeypadState.SetpointDecimals = 0;
        PollingState.KeypadActive = false;
        showing.MaxFreqLabel2 = QStringLiteral("60.0");
    } else {
        PollingState.KeypadActive = true;
        InitKeypadRegisters();
        showing.startCycle = true;
        showing.pcControlsEnabled = true;
    }
    showing.monitorListsEnabled = true;

    // The lists are refilled only when the control mode has changed since the last successful
    // fill. After a failure ListsControlMode keeps its old value, so the next showing tries again.
    if (DriveSelection.ControlMode != KeypadState.ListsControlMode) {
        if (FillKeypadMonitorLists(QLatin1Char('U'), QStringLiteral("1"), showing.monitorEntries)) {
            showing.listsRefilled = true;
            KeypadState.ListsControlMode = DriveSelection.ControlMode;
        } else {
            Beep();
            platform::showWarning(QStringLiteral("No Monitor signals available !"));
            showing.monitorListsEnabled = false;
        }
    }
    return showing;
}

QString KeypadSetpointZeroText(int decimals)
{
    // An empty result means there is no usable number of decimals; ShowKeypadSetpointZero then
    // leaves the box and its last text alone.
    if (decimals < 0 || decimals > 3) return {};
    return FormatFixed(0, decimals, 32);
}

void ShowKeypadSetpointZero(KeypadPanel &panel)
{
    const QString zero = KeypadSetpointZeroText(KeypadState.SetpointDecimals);
    if (zero.isEmpty()) return;
    // Stored as well as shown, so a bad entry afterwards falls back to zero and not to an older
    // set-point.
    KeypadState.LastSetpointText = zero;
    panel.ShowSetpoint(zero);
}

} // namespace pemtra
