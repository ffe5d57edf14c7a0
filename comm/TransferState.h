#pragma once
// The parameter transfer in progress.

#include <array>
#include <cstdint>

namespace pemtra {

struct TransferStateRecord {
    static constexpr int MaxSelected = 400;
    bool Busy = false;
    bool NonKvaOnly = false;
    bool SameVoltageClass = false;
    std::array<uint16_t, MaxSelected + 1> SelectedIndexes{};  // [1..400]; filled by every transfer
    // A selective transfer that selects nothing says so; the whole-set transfers keep it quiet.
    bool ReportEmptySelection = true;
    // Received or loaded values (or the drive's defaults after an initialize) reached the program.
    bool ValuesApplied = false;
};

extern TransferStateRecord TransferState;
// The transfer in progress must stop: set by the progress window, tested before every register.
extern bool TransferAborted;

} // namespace pemtra
