#pragma once
// What the monitor panel's benchmarks share: the drive's registers, the four
// signals the panel polls and the bare reads of one round of them.

#include <QtGlobal>
#include <array>
#include <cstdint>

namespace pemtra {
class TMoni;
} // namespace pemtra

namespace pemtra::bench {

// Four signals and the PI step's three: the reads of one round of the loop.
inline constexpr int kMonitorRoundReads = 7;
inline constexpr std::array<uint16_t, kMonitorRoundReads> kMonitorRoundRegisters = {0x0720, 0x0041, 0x0026, 0x0025,
                                                                                      56,     57,     58};

// The drive's PI set-up, full scales and the four signals' values.
void SetMonitorDriveRegisters();
// Slots 1 to 4 on "System Set-point", "Output Frequency", "Output Current"
// and "Output Voltage".
void ChooseMonitorSignals(TMoni &panel);
// The request layer's own time per read of one round's registers, after one
// round that is not timed.
double BareMonitorRoundReadMs(int rounds);

} // namespace pemtra::bench
