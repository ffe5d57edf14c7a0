#pragma once
// The drive emulator of the tests, answering from a thread of its own as a
// real drive would from its own box (a blocking client would otherwise wait
// for itself), and the main routine the drive benchmarks share.

#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"

#include <QByteArray>
#include <QMetaObject>
#include <QString>
#include <QThread>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pemtra::bench {

class EmulatorThread {
public:
    EmulatorThread();
    ~EmulatorThread();
    EmulatorThread(const EmulatorThread &) = delete;
    EmulatorThread &operator=(const EmulatorThread &) = delete;

    bool started() const { return started_; }
    QString serialPath() const { return serialPath_; }
    quint16 tcpPort() const { return tcpPort_; }

    void ClearRequests();
    std::vector<test::EmulatorRequest> Requests();
    void SetRegister(uint16_t reg, uint16_t value);
    std::optional<uint16_t> RegisterValue(uint16_t reg);
    // For the next `requestCount` requests, or all until changed when -1.
    void SetFaults(const test::EmulatorFaults &faults, int requestCount = -1);
    // A second device on the serial line that answers every request to the
    // drive's station too, `answerAfterMs` after it arrives, holding the
    // registers set from then on as well; below 0: none.
    void ShareSerialLine(int answerAfterMs);
    // The drive works through its requests one at a time and answers each
    // `answerAfterMs` after taking it up (0: at once), and up to `variesByMs`
    // more, from now on.
    void AnswerInTurn(int answerAfterMs, int variesByMs = 0);
    // The drive restarts where it is (see DriveEmulator::restart): what it
    // had taken up in turn and not answered is never answered.
    void DriveRestarts();
    // A new drive on a new pseudo-terminal, as the emulator starts: nothing
    // the last one still had on its way comes, and none of its faults,
    // timings or second device remains. Close the link to it first.
    void Restart();
    // From now on every other request the drive takes, the first one
    // included, meets `faults` and has `noise` put on the line ahead of its
    // answer; with no faults and no noise, none does.
    void MisbehaveEveryOther(const test::EmulatorFaults &faults, const QByteArray &noise);
    void SendNoise(const QByteArray &bytes);
    // The drive answers every request on its own, `answerAfterMs` after it
    // came and up to `variesByMs` more, drawn from `seed`, from now on.
    void AnswerOnTheirOwn(int answerAfterMs, int variesByMs, quint32 seed);

    // The serial line from now on through a line model made from `seed`
    // (see DriveEmulator::playLine), with `trouble`; Restart and StopLine
    // put the plain line back.
    void PlayLine(quint64 seed, const test::LineTrouble &trouble = {});
    void StopLine();
    void SetLineTrouble(const test::LineTrouble &trouble);
    // On the played line, from `fromMs` to `toMs` after now: random bytes
    // (`heardThrough`: the drive hears every frame through them, and its
    // answers come mixed with them); nothing passing either way (toMs below
    // 0: for good); `bytes` over and over, every `everyMs`.
    void LineNoise(qint64 fromMs, qint64 toMs, bool heardThrough = false);
    void LineOutage(qint64 fromMs, qint64 toMs);
    void LineRepeat(const QByteArray &bytes, qint64 everyMs, qint64 fromMs, qint64 toMs);
    // The played line's clock, and what became of the frames on it.
    qint64 LineNowMs();
    std::vector<test::LineFrameFate> LineFates();
    // The pseudo-terminal goes away under the program, as an unplugged
    // adapter does; PlugSerialIn makes a new one (at a new serialPath()).
    void UnplugSerial();
    bool PlugSerialIn();

private:
    void Start();  // in the emulator's thread
    template <typename F>
    void Run(F f)
    {
        QMetaObject::invokeMethod(emulator_, f, Qt::BlockingQueuedConnection);
    }

    QThread thread_;
    test::DriveEmulator *emulator_ = nullptr;
    test::DriveEmulator *twin_ = nullptr;  // a child of emulator_
    test::QueuedAnswers *inTurn_ = nullptr;  // added at the first AnswerInTurn
    test::AnswersOnTheirOwn *onTheirOwn_ = nullptr;  // added at the first AnswerOnTheirOwn
    std::unique_ptr<test::LineModel> line_;  // lives in the emulator's thread
    QMetaObject::Connection everyOther_;
    bool started_ = false;
    QString serialPath_;
    quint16 tcpPort_ = 0;
};

// The emulator of the running benchmark program (made by RunDriveBenchmarks).
EmulatorThread &Emulator();

enum class BenchMedium { Tcp, Rtu };

// Opens the drive link to the emulator on `medium`, online and allowed to
// write, with no transmission delays and a reply time-out of a second; false
// (with the reason given to `state`) when it cannot.
bool OpenEmulatorLink(benchmark::State &state, BenchMedium medium);
void CloseEmulatorLink();

// A polling window's read rate next to the request layer's own: each run
// adds the bare reads' time per read, timed right before it, and the run's
// own time for its reads (as many as the window reads in a run, unless told).
class ReadRateShares {
public:
    explicit ReadRateShares(double readsPerRun = 0) : readsPerRun_(readsPerRun) {}
    void Add(double bareReadMs, double runMs) { Add(bareReadMs, runMs, readsPerRun_); }
    void Add(double bareReadMs, double runMs, double reads);
    size_t Runs() const { return shares_.size(); }
    // bare_read_ms, loop_read_ms, the reads processed, rate_percent, the
    // median of the runs' shares, and rate_percent_low, the lowest.
    void Report(benchmark::State &state);

private:
    double readsPerRun_;
    double bareMsSum_ = 0;
    double loopReadMsSum_ = 0;
    double readsSum_ = 0;
    std::vector<double> shares_;
};

// Builds the drive tables, starts the emulator on a pseudo-terminal and on
// 127.0.0.1, keeps the port mapping in a settings folder of the run's own,
// and runs the registered benchmarks.
int RunDriveBenchmarks(int argc, char **argv);
// The same in the application object the caller made (one with windows, for
// benchmarks that show them).
int RunDriveBenchmarksInApplication(int argc, char **argv);

} // namespace pemtra::bench
