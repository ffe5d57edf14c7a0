// What the transfer machinery adds to the requests it is made of: reading
// and writing the whole parameter set from and to the drive emulator over
// Modbus/TCP on 127.0.0.1 and Modbus RTU on a pseudo-terminal, next to the
// same requests (and the same fixed tick waits) issued one by one.
// Goal: a transfer takes less than 1.1 times its bare requests.
//
// Counters: "per_parameter" is the time per transferred parameter (items are
// parameters for the transfers and requests for the bare runs; both runs of a
// medium make the same requests, so their times compare directly).

#include "comm/DriveLink.h"
#include "comm/ParameterEncoding.h"
#include "comm/ParameterTransfer.h"
#include "comm/RequestLayer.h"
#include "comm/TransferProgress.h"
#include "comm/TransferSelection.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "bench/BenchEmulator.h"
#include "tests/DriveEmulator.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using pemtra::test::DriveEmulator;
using pemtra::test::EmulatorRequest;

constexpr uint8_t kStation = DriveEmulator::DefaultStation;

using pemtra::bench::Emulator;

// The window's share of the work without a screen: it keeps the texts.
class HeadlessProgress : public pemtra::TransferProgress {
public:
    void SetStatusMinMax(uint16_t minimum, uint16_t maximum) override { state.SetStatusMinMax(minimum, maximum); }
    void SetBar(uint16_t position, const QString &parameter, const QString &value) override
    {
        state.SetBar(position, parameter, value);
    }
    void SetInfo(const QString &text) override { state.Description = text; }
    void ShowStatusWindow() override {}
    void HideStatusWindow() override {}
    pemtra::TransferProgressState state;
};

using Medium = pemtra::bench::BenchMedium;

// Opens the link to the emulator; false (with the reason given) when it cannot.
bool OpenLink(benchmark::State &state, Medium medium)
{
    pemtra::ProgramOptions = {};
    pemtra::ProgramOptions.ConfirmDriveChange = false;
    return pemtra::bench::OpenEmulatorLink(state, medium);
}

void CloseLink() { pemtra::bench::CloseEmulatorLink(); }

// What one transfer sends, taken from the emulator's log of a first run.
std::vector<EmulatorRequest> RecordedRequests(const std::function<bool()> &transfer)
{
    Emulator().ClearRequests();
    if (!transfer()) return {};
    return Emulator().Requests();
}

// The same requests one by one: reads as the receive reads, writes with the
// error window's routine, commands with the quiet one; then the transfer's
// fixed tick waits.
bool Replay(const std::vector<EmulatorRequest> &requests, const std::vector<uint16_t> &waits)
{
    for (const EmulatorRequest &r : requests) {
        bool ok = false;
        if (r.function == 3) {
            uint16_t value = 0;
            bool ignored = false;
            ok = pemtra::ReadDriveRegisterLogged(kStation, r.reg, value, ignored) && !ignored;
        } else if (r.reg == pemtra::StoreCommandRegister || r.reg == pemtra::EnterCommandRegister) {
            ok = pemtra::WriteDriveRegisterQuiet(kStation, r.reg, r.value);
        } else {
            ok = pemtra::WriteDriveRegister(kStation, r.reg, r.value);
        }
        if (!ok) return false;
    }
    for (uint16_t ticks : waits) pemtra::WaitDelay(ticks);
    return true;
}

int64_t ParameterCount(const std::vector<EmulatorRequest> &requests)
{
    int64_t n = 0;
    for (const EmulatorRequest &r : requests)
        n += r.reg != pemtra::StoreCommandRegister && r.reg != pemtra::EnterCommandRegister &&
             r.reg != DriveEmulator::RunStateRegister;
    return n;
}

bool ReceiveAll() { return pemtra::ReceiveAllParameters(pemtra::ParameterTable, 0).Succeeded; }
bool TransmitAll()
{
    return pemtra::TransmitAllParameters(pemtra::ParameterTable, 0, pemtra::TransmitEverything).Succeeded;
}

// The tick waits the transfers make besides their requests.
std::vector<uint16_t> ReceiveWaits() { return {1}; }
std::vector<uint16_t> TransmitWaits(const std::vector<EmulatorRequest> &requests)
{
    std::vector<uint16_t> waits{1, 10, 1, 10};  // the end of each of the two passes
    for (const EmulatorRequest &r : requests)
        if (r.reg == pemtra::EnterCommandRegister) waits.push_back(1);
    return waits;
}

void Report(benchmark::State &state, int64_t parameters)
{
    state.SetItemsProcessed(state.iterations() * parameters);
    state.counters["per_parameter"] =
        benchmark::Counter(static_cast<double>(state.iterations() * parameters), benchmark::Counter::kIsRate |
                                                                                  benchmark::Counter::kInvert);
}

void RunTransfer(benchmark::State &state, Medium medium, const std::function<bool()> &transfer)
{
    if (!OpenLink(state, medium)) return;
    HeadlessProgress progress;
    pemtra::SetTransferProgress(&progress);
    const int64_t parameters = ParameterCount(RecordedRequests(transfer));
    for (auto _ : state)
        if (!transfer()) {
            state.SkipWithError("the transfer failed");
            break;
        }
    pemtra::SetTransferProgress(nullptr);
    CloseLink();
    Report(state, parameters);
}

void RunBare(benchmark::State &state, Medium medium, const std::function<bool()> &transfer, bool transmit)
{
    if (!OpenLink(state, medium)) return;
    const std::vector<EmulatorRequest> requests = RecordedRequests(transfer);
    const std::vector<uint16_t> waits = transmit ? TransmitWaits(requests) : ReceiveWaits();
    for (auto _ : state)
        if (!Replay(requests, waits)) {
            state.SkipWithError("a request failed");
            break;
        }
    CloseLink();
    Report(state, ParameterCount(requests));
}

void BM_ReceiveAllTcp(benchmark::State &state) { RunTransfer(state, Medium::Tcp, ReceiveAll); }
void BM_BareReadsTcp(benchmark::State &state) { RunBare(state, Medium::Tcp, ReceiveAll, false); }
void BM_ReceiveAllRtu(benchmark::State &state) { RunTransfer(state, Medium::Rtu, ReceiveAll); }
void BM_BareReadsRtu(benchmark::State &state) { RunBare(state, Medium::Rtu, ReceiveAll, false); }
void BM_TransmitAllTcp(benchmark::State &state) { RunTransfer(state, Medium::Tcp, TransmitAll); }
void BM_BareWritesTcp(benchmark::State &state) { RunBare(state, Medium::Tcp, TransmitAll, true); }
void BM_TransmitAllRtu(benchmark::State &state) { RunTransfer(state, Medium::Rtu, TransmitAll); }
void BM_BareWritesRtu(benchmark::State &state) { RunBare(state, Medium::Rtu, TransmitAll, true); }

// The transfers' own work per parameter without the drive: selection, the
// check before each register, the register value both ways and the progress
// texts. Small next to a request, so the wall-clock comparison above, which
// the one-tick waits quantize, is backed by a number of its own.
void BM_MachineryOnly(benchmark::State &state)
{
    HeadlessProgress progress;
    pemtra::SelectionCriteria criteria;
    criteria.Letters = pemtra::AllGroupLetters();
    criteria.Digits = pemtra::CharRange('0', '9');
    int64_t parameters = 0;
    for (auto _ : state) {
        const int count = pemtra::SelectParameters(pemtra::ParameterTable, pemtra::TransferOperation::Receive, criteria);
        progress.SetStatusMinMax(0, static_cast<uint16_t>(count));
        for (int position = 1; position <= count; ++position) {
            pemtra::ParameterDef &def = pemtra::ParameterTable[pemtra::TransferState.SelectedIndexes[position]];
            if (!pemtra::PassesTransferRecheck(def, pemtra::TransferOperation::Receive, criteria)) continue;
            const uint16_t raw = pemtra::EncodeRawValue(def, def.Values[0]);
            pemtra::DecodeReceivedValue(def, raw, 0);
            progress.SetBar(static_cast<uint16_t>(position), def.Name,
                            pemtra::FormatValueByScale(def.StagedValue, def.Scale) + QLatin1Char(' ') + def.Unit);
        }
        parameters = count;
    }
    Report(state, parameters);
}
BENCHMARK(BM_MachineryOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ReceiveAllTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReadsTcp)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReceiveAllRtu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareReadsRtu)->Unit(benchmark::kMillisecond)->UseRealTime();
// A Modbus/TCP write waits one 25 ms tick after its reply, so a whole-set
// transmit takes seconds: a few rounds are enough.
BENCHMARK(BM_TransmitAllTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_BareWritesTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TransmitAllRtu)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWritesRtu)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
