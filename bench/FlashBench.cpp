// The whole flash of a valid image against the boot loader at the line's pace
// (the emulator in a thread of its own, as the drive is a box of its own), and
// the first 100 blocks of it. Neither runs in the test command: the whole flash
// takes about 4.6 minutes and the 100 blocks about 15 s. Run them with
//   build/bench/flash_bench --benchmark_filter=BM_Flash100Blocks
//   build/bench/flash_bench --benchmark_filter=BM_FlashWholeImage
//
// The wire bound of the whole flash, from the frame sizes: 2116 x (250 + 250)
// + (74 + 250) + 12 bytes at 38400 baud and 12 bytes at 9600, 10 bits a byte,
// 275.6 s. Its goal: within 1.03 x the wire bound, plus the loader's write time
// before each of its 2117 data replies, plus the tool's fixed port waits (4 x
// 200 ms). The counters give the time, the goal and the overhead per block
// beyond the wire and the loader's write time.

#include "flash/FlashState.h"
#include "flash/FlashTool.h"
#include "flash/FlashPort.h"
#include "tests/BootLoaderEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/FlashTestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

namespace pemtra::bench {
namespace {

constexpr int kWriteTimeMs = 1;
constexpr double kByteBits = 10.0;

double WireSeconds(double bytes, double baud) { return bytes * kByteBits / baud; }

// The boot loader on a pseudo-terminal, answering from its own thread.
class LoaderThread {
public:
    LoaderThread()
    {
        loader.moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(
            &loader,
            [this] {
                started = loader.start();
                loader.setPaced(true, kWriteTimeMs);
            },
            Qt::BlockingQueuedConnection);
    }
    ~LoaderThread()
    {
        QMetaObject::invokeMethod(&loader, [this] { loader.moveToThread(QCoreApplication::instance()->thread()); },
                                  Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }

    test::BootLoaderEmulator loader;
    QThread thread;
    bool started = false;
};

// Flashes `image` from a file; with `blocks` below the image's, the user
// aborts once the loader has received that many data blocks.
void RunFlash(benchmark::State &state, int blocks)
{
    QTemporaryDir folder;
    const QString file =
        test::WriteFlashFile(folder.filePath(QStringLiteral("bench.DAT")), test::FlashImageBytes());
    LoaderThread line;
    if (!line.started || file.isEmpty()) {
        state.SkipWithError("no pseudo-terminal or no image file");
        return;
    }
    test::MapComPort(test::FlashComPort, line.loader.devicePath());
    FlashTiming = {};
    FlashLinkState.PortIndex = test::FlashComPort - 1;
    QObject context;
    if (blocks < FlashFullBlocks + 1)
        QObject::connect(&line.loader, &test::BootLoaderEmulator::frameReceived, &context, [blocks](int frame) {
            if (frame == blocks) FlashLinkState.AbortRequested = true;
        });

    double seconds = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const FlashOutcome outcome = FlashDriveFromFile(file);
        seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (blocks > FlashFullBlocks && outcome != FlashOutcome::Completed) state.SkipWithError("the flash failed");
        CloseFlashPortNow();
    }

    const double dataBlocks = blocks;
    double wire = WireSeconds(12, 9600);  // command 6 and its reply
    if (blocks > FlashFullBlocks)
        wire += WireSeconds(FlashFullBlocks * 500.0 + 74 + 250 + 12, 38400);
    else
        wire += WireSeconds(blocks * 500.0, 38400);
    const double writeTimes = dataBlocks * kWriteTimeMs / 1000.0;
    const double portWaits = 4 * 0.2;
    state.counters["seconds"] = seconds;
    state.counters["wire_bound_s"] = wire;
    state.counters["goal_s"] = 1.03 * wire + writeTimes + portWaits;
    state.counters["per_block_ratio"] = (seconds - portWaits - writeTimes) / wire;
    state.counters["overhead_per_block_ms"] = (seconds - wire - writeTimes - portWaits) / dataBlocks * 1000.0;
}

void BM_FlashWholeImage(benchmark::State &state) { RunFlash(state, FlashFullBlocks + 1); }
void BM_Flash100Blocks(benchmark::State &state) { RunFlash(state, 100); }

BENCHMARK(BM_FlashWholeImage)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_Flash100Blocks)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

} // namespace
} // namespace pemtra::bench

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The port mapping goes to a settings folder of the run's own.
    QTemporaryDir settings;
    for (auto format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settings.path());
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pemtra"));
    pemtra::test::MapComPortsAway();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
