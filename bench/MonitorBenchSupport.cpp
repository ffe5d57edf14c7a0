/*
 * Fills the emulator's registers, puts the panel's slots on four signals and times plain reads of
 * one round's registers, giving the benchmarks a bare rate to hold the panel's loop against; the
 * timing needs the link already open.
 */
#include "bench/MonitorBenchSupport.h"

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/RequestLayer.h"
#include "operation/windows/MonitorPanelWindow.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <algorithm>
#include <utility>

namespace pemtra::bench {

void SetMonitorDriveRegisters()
{
    // The seven registers of kMonitorRoundRegisters are all among these, four in hex and 56 to 58,
    // so a register added to the round needs a value here too.
    const std::pair<uint16_t, uint16_t> words[] = {
        {421, 1},    {422, 255},  {423, 50},   {425, 7},    {771, 600}, {1538, 11000}, {1537, 1},
        {772, 4600}, {1288, 33},  {1488, 1234}, {385, 0},    {56, 100},  {57, 200},     {58, 300},
        {0x0720, 1234}, {0x0041, 4523}, {0x0026, 120}, {0x0025, 2345}};
    for (const auto &[reg, value] : words) Emulator().SetRegister(reg, value);
}

void ChooseMonitorSignals(TMoni &panel)
{
    const char *const signalNames[] = {"System Set-point", "Output Frequency", "Output Current", "Output Voltage"};
    for (int slot = 1; slot <= 4; ++slot) {
        QComboBox *list = panel.Slots[static_cast<size_t>(slot)].MonSig;
        // findText gives -1 for a text not in the list, which would clear the selection; max turns
        // that into entry 0.
        list->setCurrentIndex(std::max(list->findText(QLatin1String(signalNames[slot - 1])), 0));
    }
}

double BareMonitorRoundReadMs(int rounds)
{
    uint16_t value = 0;
    const auto station = static_cast<uint8_t>(CommSettings.NodeAddress);
    for (uint16_t reg : kMonitorRoundRegisters) ReadDriveRegisterQuietUncounted(station, reg, value);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i)
        for (uint16_t reg : kMonitorRoundRegisters) ReadDriveRegisterQuietUncounted(station, reg, value);
    // Nanoseconds become milliseconds, then are shared over all timed reads: 20 rounds make 140.
    // The divisor requires rounds to be at least 1.
    return static_cast<double>(clock.nsecsElapsed()) / 1e6 / (rounds * kMonitorRoundReads);
}

} // namespace pemtra::bench
