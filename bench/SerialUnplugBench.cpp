// What the program does in the 5 s after the serial device vanishes under an
// open link (the emulator's pseudo-terminal ends, as an unplugged USB adapter
// does), with the port's events going into the serial status list as in the
// program:
//
// - DeviceVanishes/0: the link idle; DeviceVanishes/1: a read every 500 ms
//   while the link is online, as a polling window or the heartbeat asks.
//
// Counters: "status_lines" in the serial status list at the end, "cpu_s" the
// process's CPU time in those 5 s, "rss_growth_mb" how much its resident
// memory grew, "port_open" and "online" at the end. The device is plugged in
// again afterwards and "reopened" says whether the link opened on it.
// Run on demand: about 12 s.

#include "bench/BenchEmulator.h"
#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/RequestLayer.h"
#include "platform/TimedWait.h"

#include <QSettings>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr uint8_t kStation = 31;
constexpr int kWatchMs = 5000;

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double ResidentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void BM_DeviceVanishes(benchmark::State &state)
{
    const bool reading = state.range(0) != 0;
    pemtra::ConnectPortStatusEvents();
    for (auto _ : state) {
        if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return;
        uint16_t value = 0;
        if (!pemtra::ReadDriveRegisterQuiet(kStation, 0x004D, value)) {
            state.SkipWithError("the drive did not answer before it vanished");
            pemtra::bench::CloseEmulatorLink();
            return;
        }
        pemtra::ClearStatusList(pemtra::StatusList::Serial);
        QTimer poll;
        poll.setInterval(500);
        QObject::connect(&poll, &QTimer::timeout, [] {
            uint16_t read = 0;
            if (pemtra::LinkState.Online && !pemtra::RequestInProgress())
                pemtra::ReadDriveRegisterQuiet(kStation, 0x004D, read);
        });

        const double cpuBefore = CpuSeconds();
        const double rssBefore = ResidentMegabytes();
        const auto start = std::chrono::steady_clock::now();
        Emulator().UnplugSerial();
        if (reading) poll.start();
        pemtra::platform::WaitUntilOrTimeout([] { return false; }, kWatchMs);
        poll.stop();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(wall);
        state.counters["status_lines"] = static_cast<double>(pemtra::CommStatusLists.Serial.size());
        state.counters["cpu_s"] = CpuSeconds() - cpuBefore;
        state.counters["rss_growth_mb"] = ResidentMegabytes() - rssBefore;
        state.counters["port_open"] = pemtra::DriveLink::instance().COMM1.isOpen() ? 1 : 0;
        state.counters["online"] = pemtra::LinkState.Online ? 1 : 0;

        // The device back: the link opens on it and the drive answers.
        pemtra::bench::CloseEmulatorLink();
        pemtra::ClearStatusList(pemtra::StatusList::Serial);
        bool reopened = Emulator().PlugSerialIn() && pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu);
        reopened = reopened && pemtra::ReadDriveRegisterQuiet(kStation, 0x004D, value);
        state.counters["reopened"] = reopened ? 1 : 0;
        pemtra::bench::CloseEmulatorLink();
    }
}

BENCHMARK(BM_DeviceVanishes)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
