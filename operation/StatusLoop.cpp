/*
 * Connects the status window to the shared drive line and supplies its demo values and status
 * texts. BeginLoop prepares the flags and clears the block, RunPass reads it once, and EndLoop
 * tidies up; the flags themselves live in PollingState and StatusWindowState, so the loop object
 * holds no state of its own.
 */
#include "operation/StatusLoop.h"

#include "comm/PollingState.h"
#include "operation/StatusBlock.h"

#include <QRandomGenerator>
#include <chrono>

namespace pemtra {

namespace {

// 0 to `below` - 1 from a generator seeded anew from the clock for each value.
uint16_t ReseededRandom(uint32_t below)
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    // Folds the upper half of the tick count into the 32-bit seed, so both halves influence it.
    QRandomGenerator generator(static_cast<quint32>(ticks) ^ static_cast<quint32>(ticks >> 32));
    return static_cast<uint16_t>(generator.bounded(below));
}

} // namespace

bool &StatusLoop::LoopFlag() { return PollingState.StatusPolling; }

bool &StatusLoop::KeypadRequested() { return StatusWindowState.KeypadRequested; }

bool StatusLoop::StopRequested() const { return StatusWindowState.StopRequested; }

bool StatusLoop::BeginLoop()
{
    StatusWindowState.FirstPass = true;
    // Must be cleared before the first pass, since ReadStatusRegister refuses to read while it is
    // set.
    StatusWindowState.StopRequested = false;
    StatusRegisterBlock = {};
    return true;
}

bool StatusLoop::RunPass()
{
    // The result is dropped: a pass cut short by a failed read returns true like a complete one.
    ReadStatusBlock();
    return true;
}

void StatusLoop::EndLoop()
{
    if (StatusWindowState.StopRequested) StatusWindowState.KeypadRequested = false;
}

void FillDemoStatusBlock(StatusRegisterBlockRecord &block)
{
    // 0x61 is 0x01 + 0x20 + 0x40: running, pumps 2 and 3 on, fault bit 3 clear.
    block.StatusWord = 0x61;
    block.InputTerminals = 1;
    block.OutputFrequency = static_cast<uint16_t>(3154 + ReseededRandom(10));
    block.SystemUnits = 1;
    block.OutputCurrent = static_cast<uint16_t>(121 + ReseededRandom(10));
    block.OutputVoltage = static_cast<uint16_t>(2340 + ReseededRandom(100));
    block.FeedbackScaling = 145;
    block.Setpoint = 760;
    block.Feedback = static_cast<uint16_t>(750 + ReseededRandom(20));
    block.PumpAlarms = 0;
}

QString StatusActivityText(bool demoRunning, bool polling, bool online)
{
    if (demoRunning) return QStringLiteral(" STATUS: DEMO RUNNING");
    if (polling && online) return QStringLiteral(" STATUS: ACTIVE");
    if (online) return QStringLiteral(" STATUS: OFF (Click start button to activate real-time status and diagnostics)");
    return QStringLiteral(" STATUS: OFF");
}

QString StatusLinkText(bool online) { return online ? QStringLiteral("ONLINE") : QStringLiteral("OFFLINE"); }

QString StatusCaption(bool online)
{
    return online ? QStringLiteral("Pemtra Status : ONLINE") : QStringLiteral("Pemtra Status : OFFLINE");
}

} // namespace pemtra
