#include "bench/BenchEmulator.h"

#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace pemtra::bench {

namespace {
EmulatorThread *g_emulator = nullptr;
} // namespace

EmulatorThread::EmulatorThread()
{
    emulator_ = new test::DriveEmulator(ParameterTable);
    emulator_->moveToThread(&thread_);
    thread_.start();
    Run([this] {
        started_ = emulator_->startSerial() && emulator_->startTcp();
        serialPath_ = emulator_->serialDevicePath();
        tcpPort_ = emulator_->tcpPort();
    });
}

EmulatorThread::~EmulatorThread()
{
    Run([this] { delete emulator_; });
    thread_.quit();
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

EmulatorThread &Emulator() { return *g_emulator; }

int RunDriveBenchmarks(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Pemtra"));
    QTemporaryDir settings;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
    BuildDriveTablesAtStartup();
    auto emulator = std::make_unique<EmulatorThread>();
    g_emulator = emulator.get();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_emulator = nullptr;
    return 0;
}

} // namespace pemtra::bench
