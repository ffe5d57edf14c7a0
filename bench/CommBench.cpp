// Requests per second of the request layer: 350 registers read one by one
// from the drive emulator over Modbus/TCP on 127.0.0.1 and over Modbus RTU on
// a pseudo-terminal. Where libmodbus is installed, a plain libmodbus client
// reads the same registers from the same emulator for comparison.
// Goal: at most 1.2 times libmodbus's time per request.

#include "comm/DriveLink.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "platform/Waits.h"
#include "bench/BenchEmulator.h"
#include "tests/DriveEmulator.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#ifdef PEMTRA_HAVE_LIBMODBUS
#include <modbus.h>
#endif

#include <memory>
#include <vector>

namespace {

using pemtra::test::DriveEmulator;

constexpr int kRegisterCount = 350;
constexpr int kComPort = 9;
// The request layer and the libmodbus RTU client both address this station, the emulator's
// default.
constexpr uint8_t kStation = DriveEmulator::DefaultStation;

using pemtra::bench::Emulator;

// The drive registers of the first 350 parameters, as a parameter receive reads them.
const std::vector<uint16_t> &Registers()
{
    // Filled at the first call, which must come after the drive tables are built, and kept for all
    // benchmarks so that they read the same list. The table counts from 1. With fewer than 350
    // parameters the list is shorter, and the rates use its real size.
    static const std::vector<uint16_t> registers = [] {
        std::vector<uint16_t> r;
        for (int i = 1; i <= pemtra::ParameterTable.Count && static_cast<int>(r.size()) < kRegisterCount; ++i)
            r.push_back(pemtra::ParameterTable[i].Register);
        return r;
    }();
    return registers;
}

// Puts the global link state and settings back before each benchmark, as the library calls a
// benchmark function several times in one process and the other medium may have run before.
void ResetLink()
{
    pemtra::LinkState = {};
    pemtra::CommSettings = {};
    // No configured pause before a send: the benchmark measures the exchange.
    pemtra::CommSettings.TransmitDelay = 0;
    pemtra::CommSettings.TransmitDelayIp.fill(0);
    pemtra::CommSettings.ResponseDelay = 1000;
    // Ten of these watchdog intervals make up the reply time-out of 1000 ms.
    pemtra::TickTimers::instance().setWatchdogInterval(100);
}

// One iteration reads the whole list, so the reported time is for all registers, while the items
// processed give requests per second: 350 reads in 70 ms are 5000 a second. The first failed or
// ignored read ends the benchmark with an error, so no rate is made from partial data.
void ReadAll(benchmark::State &state)
{
    for (auto _ : state) {
        for (uint16_t reg : Registers()) {
            uint16_t value = 0;
            bool ignored = false;
            if (!pemtra::ReadDriveRegisterLogged(kStation, reg, value, ignored) || ignored) {
                state.SkipWithError("a read failed");
                return;
            }
            // Keeps the compiler from dropping a value nobody uses.
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Registers().size()));
}

void BM_RequestLayerTcp(benchmark::State &state)
{
    ResetLink();
    pemtra::DriveLink &link = pemtra::DriveLink::instance();
    if (!Emulator().started() ||
        !link.IPPORT1.connectAndWait(QStringLiteral("127.0.0.1"), Emulator().tcpPort(), 5000)) {
        state.SkipWithError("no emulator on 127.0.0.1");
        return;
    }
    pemtra::CommSettings.Medium = 1;
    // The same shift of -1 that the libmodbus TCP client gets, so both ask for the same registers.
    pemtra::CommSettings.RegisterBase = -1;
    pemtra::LinkState.Online = pemtra::LinkState.PortOpen = true;
    ReadAll(state);
    // Reached after a failed read too, since ReadAll returns normally then.
    link.IPPORT1.disconnectFromHost();
}
// Real time counts because the client mostly waits for replies, which CPU time would leave out.
BENCHMARK(BM_RequestLayerTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RequestLayerRtu(benchmark::State &state)
{
    ResetLink();
    pemtra::DriveLink &link = pemtra::DriveLink::instance();
    // COMM1 finds the pseudo-terminal through this entry, so it is written before the open.
    QSettings().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE%1").arg(kComPort),
                         Emulator().serialPath());
    if (!Emulator().started() || !link.COMM1.open(kComPort, {})) {
        state.SkipWithError("no emulator on a pseudo-terminal");
        return;
    }
    pemtra::CommSettings.Medium = 0;
    pemtra::CommSettings.RegisterBase = 0;
    pemtra::LinkState.Online = pemtra::LinkState.PortOpen = true;
    ReadAll(state);
    // The libmodbus client opens the same pseudo-terminal later; with two readers on it, each
    // could take bytes of the other's replies.
    link.COMM1.close();
}
BENCHMARK(BM_RequestLayerRtu)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef PEMTRA_HAVE_LIBMODBUS

// Follows ReadAll's loop and item count so that the two rates compare directly. The offset is
// added to each register: with -1, register 640 is asked for as 639.
void ReadAllLibmodbus(benchmark::State &state, modbus_t *context, int registerOffset)
{
    for (auto _ : state) {
        for (uint16_t reg : Registers()) {
            uint16_t value = 0;
            // Returns the number of registers read, or -1 on failure with the reason in errno, so
            // anything but 1 is an error.
            if (modbus_read_registers(context, reg + registerOffset, 1, &value) != 1) {
                state.SkipWithError(modbus_strerror(errno));
                return;
            }
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Registers().size()));
}

void BM_LibmodbusTcp(benchmark::State &state)
{
    if (!Emulator().started()) {
        state.SkipWithError("no emulator");
        return;
    }
    modbus_t *context = modbus_new_tcp("127.0.0.1", Emulator().tcpPort());
    // Creating the context opens no connection yet. A failed connect still leaves a context to
    // free, while a failed creation leaves none.
    if (!context || modbus_connect(context) != 0) {
        state.SkipWithError("libmodbus could not connect");
        if (context) modbus_free(context);
        return;
    }
    // The Ethernet card numbers registers from 0.
    ReadAllLibmodbus(state, context, -1);
    modbus_close(context);
    modbus_free(context);
}
BENCHMARK(BM_LibmodbusTcp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LibmodbusRtu(benchmark::State &state)
{
    if (!Emulator().started()) {
        state.SkipWithError("no emulator");
        return;
    }
    const QByteArray device = Emulator().serialPath().toLocal8Bit();
    modbus_t *context = modbus_new_rtu(device.constData(), 19200, 'N', 8, 1);
    // RTU frames carry the station, so it is set before any request goes out.
    if (!context || modbus_set_slave(context, kStation) != 0 || modbus_connect(context) != 0) {
        state.SkipWithError("libmodbus could not open the pseudo-terminal");
        if (context) modbus_free(context);
        return;
    }
    // No shift on the serial side, matching the RegisterBase of 0 in the request layer's RTU
    // benchmark.
    ReadAllLibmodbus(state, context, 0);
    modbus_close(context);
    modbus_free(context);
}
BENCHMARK(BM_LibmodbusRtu)->Unit(benchmark::kMillisecond)->UseRealTime();

#endif

} // namespace

// The shared routine makes the tables, the emulator and the settings folder that the benchmarks
// above rely on.
int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
