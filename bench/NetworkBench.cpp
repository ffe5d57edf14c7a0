// The node-by-node download of a network against eight emulated drives: over
// Modbus/TCP one 127.0.0.1 station per drive, over Modbus RTU one
// pseudo-terminal whose drive is switched when the user is asked to connect
// the next one. The boxes are answered at once, so what is measured is the
// program's own cost per node on top of writing the set.
// Goal: per node at most 0.8 s over one whole-set transmit on Modbus/TCP (0.6 s
// of it the 25-tick wait after connecting a station) and 0.2 s on RTU, flat in
// the node count.
//
// Counters: "overhead_per_node" is the download's time per node less one
// whole-set transmit to the same kind of drive, measured before the run.

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/NetworkDownload.h"
#include "comm/ParameterTransfer.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "bench/BenchEmulator.h"
#include "tests/DriveEmulator.h"

#include <QElapsedTimer>
#include <QMetaObject>
#include <QSettings>
#include <QThread>
#include <benchmark/benchmark.h>

#include <memory>

namespace {

using pemtra::test::DriveEmulator;
using pemtra::test::DriveNetwork;

constexpr int kComPort = 11;
constexpr int kDrives = 8;

enum class Medium { Tcp, Rtu };

// The eight drives, answering from a thread of their own as real drives would.
class NetworkThread {
public:
    NetworkThread() : network_(pemtra::ParameterTable, kDrives)
    {
        for (int node = 1; node <= kDrives; ++node) network_.drive(node).moveToThread(&thread_);
        thread_.start();
        Run([this] { started_ = network_.startTcp() && network_.startSerial(); });
    }
    ~NetworkThread()
    {
        thread_.quit();
        thread_.wait();
    }
    NetworkThread(const NetworkThread &) = delete;
    NetworkThread &operator=(const NetworkThread &) = delete;

    bool started() const { return started_; }
    quint16 tcpPort(int node) { return network_.drive(node).tcpPort(); }
    QString serialPath() const { return network_.serialDevicePath(); }
    void connectSerial(int node)
    {
        Run([this, node] { network_.connectSerial(node); });
    }

private:
    template <typename F>
    void Run(F f)
    {
        QMetaObject::invokeMethod(&network_.drive(1), f, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    DriveNetwork network_;
    bool started_ = false;
};

NetworkThread &Network()
{
    static NetworkThread network;
    return network;
}

bool OpenNetwork(benchmark::State &state, Medium medium)
{
    if (!Network().started()) {
        state.SkipWithError("no emulated network");
        return false;
    }
    pemtra::LinkState = {};
    pemtra::CommSettings = {};
    pemtra::CommSettings.TransmitDelay = 0;
    pemtra::CommSettings.TransmitDelayIp.fill(0);
    pemtra::CommSettings.ResponseDelay = 1000;
    // The reply watchdog ticks at the station's response delay once a station is connected.
    pemtra::CommSettings.ResponseDelayIp.fill(25);
    pemtra::ProgramOptions = {};
    pemtra::ProgramOptions.ConfirmDriveChange = false;
    pemtra::DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
    pemtra::DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
    if (medium == Medium::Tcp) {
        for (int node = 1; node <= kDrives; ++node) {
            pemtra::EthernetStationTable.Rows[static_cast<size_t>(node)].Host = QStringLiteral("127.0.0.1");
            pemtra::EthernetStationTable.Rows[static_cast<size_t>(node)].Port = QString::number(Network().tcpPort(node));
        }
        pemtra::CommSettings.Medium = 1;
        pemtra::CommSettings.StationIndex = 1;
    } else {
        QSettings().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE%1").arg(kComPort),
                             Network().serialPath());
        pemtra::CommSettings.Medium = 0;
        pemtra::CommSettings.PortIndex = kComPort - 1;  // "COM11"
        Network().connectSerial(1);
    }
    // "Connect the ... Controller" plugs in the drive it names; every other box is answered with its first button.
    pemtra::platform::setMessagePresenter([medium](const pemtra::platform::MessageBoxRequest &request) {
        if (request.kind != pemtra::platform::MessageKind::ActionBox) return pemtra::platform::ModalResult::Ok;
        if (medium == Medium::Rtu)
            for (int node = 1; node <= kDrives; ++node)
                if (request.title.contains(QLatin1Char('"') + pemtra::OrdinalName(node) + QLatin1Char('"')))
                    Network().connectSerial(node);
        return pemtra::platform::ModalResult::Yes;
    });
    if (!pemtra::OpenCommChannel()) {
        state.SkipWithError("the link did not open");
        return false;
    }
    return true;
}

void CloseNetwork()
{
    pemtra::CloseCommChannel();
    pemtra::platform::setMessagePresenter(nullptr);
}

// One whole-set transmit to the drive on the line now, in seconds.
double WholeSetSeconds()
{
    pemtra::CommSettings.NodeAddress = pemtra::kDownloadStation;
    QElapsedTimer clock;
    clock.start();
    pemtra::TransmitAllParameters(pemtra::ParameterTable, 0, pemtra::TransmitEverything);
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

void RunDownload(benchmark::State &state, Medium medium)
{
    if (!OpenNetwork(state, medium)) return;
    const int nodes = static_cast<int>(state.range(0));
    const double wholeSet = WholeSetSeconds();
    QElapsedTimer clock;
    int64_t downloads = 0;
    double seconds = 0;
    for (auto _ : state) {
        clock.start();
        const pemtra::NetworkDownloadScope scope;
        for (int node = 1; node <= nodes; ++node)
            if (!pemtra::TransferParametersToNode(node)) {
                state.SkipWithError("a node failed");
                break;
            }
        seconds += static_cast<double>(clock.nsecsElapsed()) / 1e9;
        ++downloads;
    }
    CloseNetwork();
    if (downloads == 0) return;
    state.counters["whole_set_s"] = wholeSet;
    state.counters["overhead_per_node"] = seconds / static_cast<double>(downloads * nodes) - wholeSet;
}

void BM_NetworkDownloadTcp(benchmark::State &state) { RunDownload(state, Medium::Tcp); }
void BM_NetworkDownloadRtu(benchmark::State &state) { RunDownload(state, Medium::Rtu); }

// A whole-set transmit over Modbus/TCP takes seconds: one download per node count.
BENCHMARK(BM_NetworkDownloadTcp)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_NetworkDownloadRtu)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
