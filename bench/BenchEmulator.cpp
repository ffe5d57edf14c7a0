/*
 * Lets benchmarks steer a drive emulator that lives in another thread: calls that touch it are
 * posted there and waited for, so no lock is needed and references the caller passes stay valid
 * meanwhile. Such a call must not come from the emulator's own thread, which would wait for
 * itself. A run builds the drive tables, makes the emulator, publishes it through a global pointer
 * and clears that pointer after the last benchmark. In between, benchmarks open the program's
 * shared link to it and collect read rates for their counters.
 */
#include "bench/BenchEmulator.h"

#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "comm/DriveLink.h"
#include "platform/Waits.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <limits>
#include <memory>

namespace pemtra::bench {

namespace {
// Set only while RunDriveBenchmarksInApplication runs; the unique_ptr there owns the object.
EmulatorThread *g_emulator = nullptr;
} // namespace

EmulatorThread::EmulatorThread()
{
    // Has no parent, as moveToThread refuses an object with one. The thread must run before the
    // first Run, which waits for its event loop.
    emulator_ = new test::DriveEmulator(ParameterTable);
    emulator_->moveToThread(&thread_);
    thread_.start();
    Run([this] { Start(); });
}

void EmulatorThread::Start()
{
    // TCP is tried only once the serial side has started, so started() means that both answer. The
    // caller can read these members without a lock because Run returns after they are written.
    started_ = emulator_->startSerial() && emulator_->startTcp();
    serialPath_ = emulator_->serialDevicePath();
    tcpPort_ = emulator_->tcpPort();
}

void EmulatorThread::Restart()
{
    Run([this] {
        delete emulator_;
        line_.reset();
        // The twin died with its parent and the behaviours belonged to the old emulator. With null
        // here, the next AnswerInTurn or AnswerOnTheirOwn adds its behaviour to the new one.
        twin_ = nullptr;
        inTurn_ = nullptr;
        onTheirOwn_ = nullptr;
        // Made in the emulator's thread, so it lives there.
        emulator_ = new test::DriveEmulator(ParameterTable);
        Start();
    });
}

EmulatorThread::~EmulatorThread()
{
    // Needs the thread's event loop still running, so it comes before quit. The emulator goes
    // before the line model, to which it was given a bare pointer.
    Run([this] {
        delete emulator_;
        line_.reset();
    });
    thread_.quit();
    // Destroying a QThread that still runs aborts the program.
    thread_.wait();
}

void EmulatorThread::ClearRequests()
{
    Run([this] { emulator_->clearRequests(); });
}

std::vector<test::EmulatorRequest> EmulatorThread::Requests()
{
    std::vector<test::EmulatorRequest> copy;
    Run([&] { copy = emulator_->requests(); });
    return copy;
}

void EmulatorThread::SetRegister(uint16_t reg, uint16_t value)
{
    Run([&] {
        emulator_->setRegister(reg, value);
        // The twin gets only values set while it exists; ShareSerialLine makes a new one each
        // time, without those set earlier.
        if (twin_) twin_->setRegister(reg, value);
    });
}

std::optional<uint16_t> EmulatorThread::RegisterValue(uint16_t reg)
{
    std::optional<uint16_t> value;
    Run([&] { value = emulator_->registerValue(reg); });
    return value;
}

void EmulatorThread::SetFaults(const test::EmulatorFaults &faults, int requestCount)
{
    Run([&] { emulator_->setFaults(faults, requestCount); });
}

void EmulatorThread::ShareSerialLine(int answerAfterMs)
{
    Run([&] {
        delete twin_;
        twin_ = answerAfterMs < 0 ? nullptr : new test::DriveEmulator(ParameterTable, emulator_);
        emulator_->shareSerialLineWith(twin_, answerAfterMs);
    });
}

void EmulatorThread::AnswerInTurn(int answerAfterMs, int variesByMs)
{
    Run([&] {
        // The behaviour is added once; later calls only change its timing, and Restart is what
        // drops it.
        if (!inTurn_) inTurn_ = &emulator_->addBehaviour<test::QueuedAnswers>(answerAfterMs, variesByMs);
        inTurn_->setAnswerAfter(answerAfterMs);
        inTurn_->setVariesBy(variesByMs);
    });
}

void EmulatorThread::DriveRestarts()
{
    Run([this] { emulator_->restart(); });
}

void EmulatorThread::MisbehaveEveryOther(const test::EmulatorFaults &faults, const QByteArray &noise)
{
    Run([&] {
        // Drops the handler of an earlier call, so two never act on one request. On a connection
        // never made, or gone with a restarted emulator, this does nothing.
        QObject::disconnect(everyOther_);
        if (!faults.any() && noise.isEmpty()) return;
        everyOther_ = QObject::connect(emulator_, &test::DriveEmulator::requestReceived, emulator_,
                                       [emulator = emulator_, faults, noise, count = 0]() mutable {
                                           // The count starts at 0 with each call: requests 1, 3
                                           // and 5 see 0, 2 and 4 and are hit, while 2 and 4 pass.
                                           // Faults are set for one request at a time, replacing
                                           // any from SetFaults.
                                           if (count++ % 2 != 0) return;
                                           if (faults.any()) emulator->setFaults(faults, 1);
                                           if (!noise.isEmpty()) emulator->sendNoise(noise);
                                       });
    });
}

void EmulatorThread::SendNoise(const QByteArray &bytes)
{
    Run([&] { emulator_->sendNoise(bytes); });
}

void EmulatorThread::AnswerOnTheirOwn(int answerAfterMs, int variesByMs, quint32 seed)
{
    Run([&] {
        if (!onTheirOwn_) onTheirOwn_ = &emulator_->addBehaviour<test::AnswersOnTheirOwn>(answerAfterMs, variesByMs, seed);
        onTheirOwn_->setAnswerAfter(answerAfterMs);
        onTheirOwn_->setVariesBy(variesByMs);
    });
}

void EmulatorThread::PlayLine(quint64 seed, const test::LineTrouble &trouble)
{
    Run([&] {
        // Takes the old model away from the emulator before the assignment below destroys it.
        emulator_->playLine(nullptr);
        line_ = std::make_unique<test::LineModel>(seed);
        line_->trouble = trouble;
        emulator_->playLine(line_.get());
    });
}

void EmulatorThread::StopLine()
{
    Run([this] {
        emulator_->playLine(nullptr);
        line_.reset();
    });
}

void EmulatorThread::SetLineTrouble(const test::LineTrouble &trouble)
{
    Run([&] {
        if (line_) line_->trouble = trouble;
    });
}

void EmulatorThread::LineNoise(qint64 fromMs, qint64 toMs, bool heardThrough)
{
    Run([&] {
        if (!line_) return;
        // Times are given relative to now, but the model keeps them on the line's clock: with the
        // clock at 5000, 100 to 300 becomes 5100 to 5300.
        const qint64 now = emulator_->lineNowMs();
        line_->noise(now + fromMs, now + toMs, heardThrough);
        emulator_->lineChanged();
    });
}

void EmulatorThread::LineOutage(qint64 fromMs, qint64 toMs)
{
    Run([&] {
        if (!line_) return;
        const qint64 now = emulator_->lineNowMs();
        // An end below 0 becomes the largest time there is, so the outage never ends.
        line_->outage(now + fromMs, toMs < 0 ? std::numeric_limits<qint64>::max() : now + toMs);
    });
}

void EmulatorThread::LineRepeat(const QByteArray &bytes, qint64 everyMs, qint64 fromMs, qint64 toMs)
{
    Run([&] {
        if (!line_) return;
        const qint64 now = emulator_->lineNowMs();
        // The end is excluded: every 50 ms from 0 to 200 puts the bytes at 0, 50, 100 and 150. The
        // step is at least 1, since 0 would loop forever.
        for (qint64 at = now + fromMs; at < now + toMs; at += std::max<qint64>(everyMs, 1)) line_->put(at, bytes);
        emulator_->lineChanged();
    });
}

qint64 EmulatorThread::LineNowMs()
{
    qint64 now = 0;
    Run([&] { now = emulator_->lineNowMs(); });
    return now;
}

std::vector<test::LineFrameFate> EmulatorThread::LineFates()
{
    std::vector<test::LineFrameFate> fates;
    Run([&] { fates = emulator_->lineFates(); });
    return fates;
}

void EmulatorThread::UnplugSerial()
{
    Run([this] { emulator_->endSerial(); });
}

bool EmulatorThread::PlugSerialIn()
{
    bool plugged = false;
    Run([&] {
        plugged = emulator_->startSerial();
        // The new device has a new path, so a serial link must be opened again; OpenEmulatorLink
        // writes the path to the settings each time. TCP is not touched.
        serialPath_ = emulator_->serialDevicePath();
    });
    return plugged;
}

// Valid only while the benchmarks run; before and after, the pointer is null.
EmulatorThread &Emulator() { return *g_emulator; }

bool OpenEmulatorLink(benchmark::State &state, BenchMedium medium)
{
    constexpr int comPort = 10;
    // The link state and settings are global, so whatever an earlier benchmark left in them is
    // cleared first.
    LinkState = {};
    CommSettings = {};
    // No configured pause before a send: the benchmark measures the exchange.
    CommSettings.TransmitDelay = 0;
    CommSettings.TransmitDelayIp.fill(0);
    CommSettings.ResponseDelay = 1000;
    TickTimers::instance().setWatchdogInterval(100);
    DriveLink &link = DriveLink::instance();
    bool open = Emulator().started();
    if (medium == BenchMedium::Tcp) {
        open = open && link.IPPORT1.connectAndWait(QStringLiteral("127.0.0.1"), Emulator().tcpPort(), 5000);
        CommSettings.Medium = 1;
        CommSettings.RegisterBase = -1;
    } else {
        // The port number is looked up under this key, so the path must be stored before COMM1
        // opens.
        QSettings().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE%1").arg(comPort),
                             Emulator().serialPath());
        open = open && link.COMM1.open(comPort, {});
        CommSettings.Medium = 0;
        CommSettings.RegisterBase = 0;
    }
    if (!open) {
        state.SkipWithError("no emulator on this medium");
        return false;
    }
    LinkState.Online = LinkState.PortOpen = LinkState.WritesAllowed = true;
    return true;
}

void CloseEmulatorLink()
{
    // Closes both media, as it isn't told which one was opened.
    DriveLink::instance().IPPORT1.disconnectFromHost();
    DriveLink::instance().COMM1.close();
}

int RunDriveBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return RunDriveBenchmarksInApplication(argc, argv);
}

int RunDriveBenchmarksInApplication(int argc, char **argv)
{
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pemtra"));
    QTemporaryDir settings;
    // Must come before the first QSettings object, as a new path does not affect existing ones;
    // otherwise the port mapping would land in the user's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    // The emulator is constructed from ParameterTable, so the tables are built first.
    BuildDriveTablesAtStartup();
    auto emulator = std::make_unique<EmulatorThread>();
    g_emulator = emulator.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_emulator = nullptr;
    return 0;
}

void ReadRateShares::Add(double bareReadMs, double runMs, double reads)
{
    // A bare read of 10 ms against a run of 2400 ms for 200 reads gives 12 ms a read, a share of
    // 83.3 percent. The reads must be above 0, so the two-argument Add needs a count from the
    // constructor.
    const double loopReadMs = runMs / reads;
    bareMsSum_ += bareReadMs;
    loopReadMsSum_ += loopReadMs;
    readsSum_ += reads;
    shares_.push_back(100.0 * bareReadMs / loopReadMs);
}

void ReadRateShares::Report(benchmark::State &state)
{
    // At least 1, so a report without runs gives zeros instead of dividing by zero.
    const auto runs = static_cast<double>(std::max<size_t>(shares_.size(), 1));
    state.SetItemsProcessed(static_cast<int64_t>(readsSum_));
    state.counters["bare_read_ms"] = bareMsSum_ / runs;
    state.counters["loop_read_ms"] = loopReadMsSum_ / runs;
    std::sort(shares_.begin(), shares_.end());
    // After sorting, the middle entry; with an even number of runs the upper of the two middle
    // ones, such as the third of four.
    state.counters["rate_percent"] = shares_.empty() ? 0 : shares_[shares_.size() / 2];
    state.counters["rate_percent_low"] = shares_.empty() ? 0 : shares_.front();
}

} // namespace pemtra::bench
