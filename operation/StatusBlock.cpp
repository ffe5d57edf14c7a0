/*
 * Polls the drive for the status window and turns the words read into display values.
 * ReadStatusBlock fills the shared StatusRegisterBlock from tables of registers, adds the fault
 * trace on a first pass and ends with the keep-alive. These reads all go through
 * ReadStatusRegister, which is where a stop request or a lost link cuts a pass short.
 * BuildStatusDisplay then derives lamps, texts and gauge positions from the block it is handed,
 * but its fault lookups pass through StatusWindowState.
 */
#include "operation/StatusBlock.h"

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/RequestLayer.h"
#include "drive_model/UnitTexts.h"
#include "drive_model/ValueConversions.h"
#include "operation/FaultCodes.h"

#include <algorithm>

namespace pemtra {

namespace {

constexpr uint16_t StatusCapacityCodeRegister = 1288;
constexpr uint16_t StatusRatedCurrentRegister = 1488;
constexpr uint16_t KeepAliveStateRegister = 385;
constexpr uint16_t KeepAliveOperationRegister = 1;
constexpr uint16_t KeepAliveDue = 3;

// Pairs a register with the member that receives it, so one table row fixes both the place in the
// read order and the destination.
struct StatusRead {
    uint16_t reg;
    uint16_t StatusRegisterBlockRecord::*word;
};

using StatusBlockWords = StatusRegisterBlockRecord;

constexpr StatusRead StatusBlockReads[] = {
    {32, &StatusBlockWords::StatusWord},      {65, &StatusBlockWords::OutputFrequency}, {1538, &StatusBlockWords::FeedbackScaling}, {1537, &StatusBlockWords::SystemUnits},
    {38, &StatusBlockWords::OutputCurrent},   {37, &StatusBlockWords::OutputVoltage},   {49, &StatusBlockWords::DcBusVoltage},      {1824, &StatusBlockWords::Setpoint},
    {1825, &StatusBlockWords::Feedback},      {43, &StatusBlockWords::InputTerminals},  {45, &StatusBlockWords::OutputTerminals},   {1830, &StatusBlockWords::PumpAlarms},
    {1831, &StatusBlockWords::PumpStatus},    {128, &StatusBlockWords::FaultCode},      {144, &StatusBlockWords::FaultHistory1},    {145, &StatusBlockWords::FaultHistory2},
    {146, &StatusBlockWords::FaultHistory3},  {147, &StatusBlockWords::FaultHistory4},
};

// The trace before the output current, which needs the rated current, and after it.
constexpr StatusRead FaultTraceFirstReads[] = {
    {130, &StatusBlockWords::FaultFrequencyReference}, {131, &StatusBlockWords::FaultOutputFrequency}, {132, &StatusBlockWords::FaultOutputCurrent}};
constexpr StatusRead FaultTraceLastReads[] = {
    {134, &StatusBlockWords::FaultOutputVoltage}, {135, &StatusBlockWords::FaultDcBusVoltage}, {136, &StatusBlockWords::FaultOutputPower},
    {138, &StatusBlockWords::FaultInputTerminals}, {139, &StatusBlockWords::FaultOutputTerminals}};

template <size_t N>
bool ReadStatusWords(uint8_t station, const StatusRead (&reads)[N])
{
    for (const StatusRead &read : reads) {
        uint16_t value = 0;
        if (!ReadStatusRegister(station, read.reg, value)) return false;
        // Stored only after a successful read, so a failed one leaves the previous word in place
        // instead of a 0.
        StatusRegisterBlock.*read.word = value;
    }
    return true;
}

// Capacity code and rated current come first because the fault current cannot be converted without
// them. They stay local and are read again whenever the trace is retried.
bool ReadFaultTrace(uint8_t station)
{
    uint16_t capacityCode = 0;
    uint16_t ratedRaw = 0;
    if (!ReadStatusRegister(station, StatusCapacityCodeRegister, capacityCode)) return false;
    if (!ReadStatusRegister(station, StatusRatedCurrentRegister, ratedRaw)) return false;
    if (!ReadStatusWords(station, FaultTraceFirstReads)) return false;
    // Converts in place: the member holds the raw word of register 132 until here and tenths of an
    // ampere afterwards. A retry after a later failure reads the raw word again first, so the
    // conversion is never applied twice.
    StatusRegisterBlock.FaultOutputCurrent = FaultTraceCurrentTenths(
        StatusRegisterBlock.FaultOutputCurrent, DriveRatedCurrentAmps(capacityCode, ratedRaw));
    return ReadStatusWords(station, FaultTraceLastReads);
}

// Over Modbus/TCP a running drive stops without traffic from its master; the
// keypad keeps it alive while it is active, the status loop otherwise.
void StatusKeepAlive(uint8_t station)
{
    if (PollingState.KeypadActive || ActiveMedium() != LinkMedium::Tcp) return;
    if (!HasAllBits(StatusRegisterBlock.StatusWord, 1)) return;
    uint16_t state = 0;
    // A failed read ends the keep-alive quietly; ReadStatusBlock does not learn of it and still
    // reports the pass as good.
    if (!ReadStatusRegister(station, KeepAliveStateRegister, state) || state != KeepAliveDue) return;
    uint16_t operation = 0;
    if (!ReadStatusRegister(station, KeepAliveOperationRegister, operation)) return;
    // Writes back the value just read, which gives the drive a write from its master without
    // choosing a new operation command.
    WriteDriveRegisterQuiet(station, KeepAliveOperationRegister, operation);
}

// FaultCodeText leaves its texts in StatusWindowState, where the next lookup replaces them;
// returning them by value lets the caller keep several codes side by side.
StatusFaultText StatusFaultLookUp(uint16_t code)
{
    FaultCodeText(code);
    return {StatusWindowState.FaultShortCode, StatusWindowState.FaultDescription};
}

// The first four digits from the top nibble of one word, the last four from
// the low nibble of the other.
QString TwoNibbleText(uint16_t topNibbleWord, uint16_t lowNibbleWord)
{
    QString high;
    QString low;
    NibbleToBinaryText(topNibbleWord >> 12, high);
    NibbleToBinaryText(lowNibbleWord & 0x0F, low);
    return high + low;
}

} // namespace

bool ReadStatusRegister(uint8_t station, uint16_t reg, uint16_t &value)
{
    StatusWindowState.HeartbeatLit = !StatusWindowState.HeartbeatLit;
    if (StatusWindowState.StopRequested || !LinkState.Online) return false;
    return ReadDriveRegisterQuiet(station, reg, value);
}

bool ReadStatusBlock()
{
    const auto station = static_cast<uint8_t>(CommSettings.NodeAddress);
    if (!ReadStatusWords(station, StatusBlockReads)) return false;
    if (StatusWindowState.FirstPass) {
        if (!ReadFaultTrace(station)) return false;
        // Cleared only after the whole trace has arrived.
        StatusWindowState.FirstPass = false;
    }
    StatusKeepAlive(station);
    return true;
}

// With several bits in the mask one match is not enough: 0x20 against mask 0x60 is false, 0x61 is
// true. A mask of 0 is true for any word.
bool HasAllBits(uint16_t word, uint16_t mask) { return (word & mask) == mask; }

StatusDisplayModel BuildStatusDisplay(const StatusRegisterBlockRecord &block, bool demoMode)
{
    StatusDisplayModel m;
    const uint16_t status = block.StatusWord;
    m.run = HasAllBits(status, 0x0001);
    m.stop = !m.run;
    m.fault = HasAllBits(status, 0x0008);
    m.ready = !m.fault;
    m.currentFaultVisible = m.fault;
    m.m1 = HasAllBits(status, 0x0020);
    m.m3 = HasAllBits(status, 0x0040);
    // Bit i belongs to input i + 1: a word of 0x05 lights S1 and S3.
    for (size_t i = 0; i < m.inputs.size(); ++i) m.inputs[i] = HasAllBits(block.InputTerminals, uint16_t(1u << i));
    // The first pump has no status bit of its own here; it counts as running while the drive runs
    // with an output frequency other than 0.
    m.pumpsRunning = {m.run && block.OutputFrequency != 0, m.m1, m.m3};

    m.u02 = FormatStatusValue(2, block.OutputFrequency);
    m.u03 = FormatStatusValue(1, block.OutputCurrent);
    m.u04 = FormatStatusValue(1, block.OutputVoltage);
    m.u203 = FormatStatusValue(2, block.FaultFrequencyReference);
    m.u204 = FormatStatusValue(10, block.FaultOutputFrequency);
    m.u205 = FormatStatusValue(1, block.FaultOutputCurrent);
    m.u207 = FormatStatusValue(1, block.FaultOutputVoltage);
    m.u208 = FormatStatusValue(0, block.FaultDcBusVoltage);
    m.u209 = FormatStatusValue(1, block.FaultOutputPower);
    m.u211 = TwoNibbleText(block.FaultOutputVoltage, block.FaultInputTerminals);
    m.u212 = TwoNibbleText(block.FaultDcBusVoltage, block.FaultOutputTerminals);

    const FeedbackMaximum scaling = DecodeStatusGaugeScaling(block.FeedbackScaling);
    const double fullScale = scaling.maximum;
    // A full scale of 0 would give a gauge without extent, so the range stays empty. A full scale
    // of 100 gives sections ending at 20, 80 and 100; negative decimals are raised to 0.
    if (fullScale != 0)
        m.gaugeRange = StatusGaugeRange{fullScale, {0.2 * fullScale, 0.8 * fullScale, fullScale}, std::max(scaling.decimals, 0)};
    // The words count tenths: 760 is shown at position 76.0.
    m.setpointPosition = block.Setpoint / 10.0;
    m.feedbackPosition = block.Feedback / 10.0;
    m.gaugeUnit = SystemUnitsText(block.SystemUnits);

    // Low feedback is tested first and wins when both bits are set: 96 (64 + 32) shows "Low
    // Feedback".
    if (HasAllBits(block.PumpAlarms, 64)) {
        m.alarm = true;
        m.alarmDescription = QStringLiteral("Low Feedback");
    } else if (HasAllBits(block.PumpAlarms, 32)) {
        m.alarm = true;
        m.alarmDescription = QStringLiteral("High Feedback");
    } else {
        m.alarmDescription = QStringLiteral("-");
    }
    m.pumpMode = block.PumpMode == 6 ? QStringLiteral("Hand Mode") : QStringLiteral("Auto Mode");
    // The higher bit of each pair overrides the lower one: 0x1000 shows precharge as active,
    // 0x3000 does not. The thrust bearing pair below works the same way.
    m.prechargeActive = !HasAllBits(block.PumpAlarms, 8192) && HasAllBits(block.PumpAlarms, 4096);
    m.thrustBearingActive = !HasAllBits(block.PumpAlarms, 0x8000) && HasAllBits(block.PumpAlarms, 0x4000);
    m.sleepActive = HasAllBits(block.PumpAlarms, 2048);

    if (!demoMode) {
        m.faultsShown = true;
        m.currentFault = StatusFaultLookUp(block.FaultCode);
        const uint16_t history[] = {block.FaultHistory1, block.FaultHistory2, block.FaultHistory3, block.FaultHistory4};
        // Filled from the most recent fault to the oldest; afterwards StatusWindowState holds the
        // texts of FaultHistory4.
        for (size_t i = 0; i < m.faultHistory.size(); ++i) m.faultHistory[i] = StatusFaultLookUp(history[i]);
    }
    return m;
}

} // namespace pemtra
