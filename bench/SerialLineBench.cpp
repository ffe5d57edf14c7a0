// The serial line on the lines users have, against the drive emulator on a
// pseudo-terminal, the line between them played by the line model where a
// case says: what each case costs the request layer's reads and writes, what
// they were answered with, and (where libmodbus is installed and has a
// client for the case) the same reads by a plain libmodbus client on the
// same line, with its default timeouts and one try a read. No transmission
// delay, a response delay of 100 ms, station 31; the drive answers at once
// unless a case says otherwise. Built against the program's line as it is
// and against earlier versions of it alike, so that each figure can stand
// beside the same case's on the line before: check the earlier version out
// in a worktree of its own, lay this file, BenchEmulator.*, this folder's
// CMakeLists.txt and the drive emulator and line model of the version
// measured beside it (tests/DriveEmulator.*, DriveBehaviours.*,
// LineModel.*, PseudoTerminal.h; LineModel.cpp added to
// pemtra_drive_emulator) over it, and build serial_line_bench there. Where
// the line before lacks a call the bench makes, the bench does without it
// (its `requires` checks, and the stand-in for SerialDeviceGone); where the
// line model uses a frame helper the line before lacks, the worktree gets
// its own copy.
//
// Every case counts "failed" reads and "wrong" ones (another register's
// value); "read_ms" is the mean of a read, "libmodbus_..." the plain
// client's same figure, "ratio" ours over libmodbus's.
//
// - Pieces/<after>/<gap ms>: 100 reads in turn, each reply handed over as a
//   USB adapter's latency timer hands it: cut after so many bytes, the rest
//   that much later; after 0: cut in two or three at random, 0 to 50 ms
//   between the pieces. Goal: none failed, "ratio" at most 1.1.
// - PiecesBehindEcho: the link opened through the settings with the
//   converter's echo declared ("link_opened" 1 where the status list says
//   "Successfully connected"), replies cut after the first byte, the rest
//   16 ms later, then 100 reads. Goal: opened, none failed.
// - Cpu/Whole, Cpu/Pieces: 300 reads in turn through an adapter of the
//   bench's own between the port and the drive, which hands every reply
//   over whole, or cut at two or three points with 1 to 4 ms between the
//   pieces (the line model may cut at one point only, and the emulator of
//   earlier versions plays no line). What a read costs: "cpu_us" the
//   process's user and system time (the drive's and the adapter's threads
//   included), "thread_cpu_us" the reading thread's alone, "sleeps" the
//   times it went to sleep, "instructions" what it ran in user space where
//   the kernel lets a program count them; the libmodbus client's the same
//   through the same adapter. Goal: a whole read costs no more than on the
//   line before, a reply in pieces no more than 1.2 times a whole one.
// - LostOrDamaged/<lost %>/<damaged %>: 1,000 reads of 8 registers in turn,
//   so many frames lost on the way to the drive and replies damaged on the
//   way back ("total_s", "slowest_read_ms"). Goal: 1 % lost within 1.2
//   times the line before (its "total_s"), 5 % damaged no slower than the
//   line before; none wrong.
// - NothingOnTheLine: a link opened on a line that carries nothing either
//   way: three reads ("first_read_s", "longest_read_s"), then the port
//   closed and opened again, as the communication setup's Test does, and a
//   read of another register ("reopened_read_s"). Goal: each fails within
//   its five tries (about 5 times the response delay).
// - SilentDriveQuietReads: the cable to a drive that answered cut, quiet
//   reads in turn: "to_20_failures_s" from the cut until the link's failed
//   count reaches 20, at which the main window closes the link. Goal:
//   within 15 s.
// - SilentDriveMonitorPanel: the same under the monitor panel's loop
//   polling four signals and the PI step ("to_20_failures_s", and
//   "to_offline_s" until the loop left). Goal: within 15 s.
// - NoiseSpell: a register polled while random bytes are on the line for
//   10 s ("polls", "polls_failed"), then one read of each other register:
//   "read_<n>_ms" each, "after_failed". Goal: none of those fails, each
//   within its own tries.
// - OutageThenOtherRegister: five rounds of a register polled through a
//   10 s outage, then a read of another register ("next_failed" of 5,
//   "next_read_ms" the longest). Goal: none fails.
// - EveryThirdUnanswered: 60 reads, every third one left unanswered by the
//   drive, all its tries ("total_s"); "next_read_ms" the longest good read
//   of another register right after an unanswered one, of five. Goal:
//   "total_s" within 1.2 times the line before's; none wrong.
// - BackAfter/Outage, BackAfter/Noise: the way back after trouble. Reads as
//   a status window makes them, four registers in turn, through a 10 s
//   outage or noise spell, then reads of the four others in turn for 5 s
//   after the line returned: "back_to_first_good_ms" from the line's return
//   to the end of the first read that gave its own value,
//   "in_flight_read_ms" the read in flight at the return, whole,
//   "longest_after_ms" the longest read begun in the 5 s after ("reads",
//   "failed_after", "wrong"). Goal: the first good value within 0.5 s of
//   the line's return, no read after it longer than 1 s; none wrong. Also
//   runs on an outside slave (below).
// - NextReadAfterUnanswered: five times a read the drive never answers (all
//   its tries), then a good read of another register: "next_read_ms" the
//   longest from the end of the one to the end of the other. Then the drive
//   answers every read twice, the copy 150 ms later, until the user was
//   told of answers nobody asked for ("reads_until_told", -1: not in 40
//   reads), and the same five times: "next_read_with_copies_ms". Goal: each
//   within 1.5 times the line before's; none wrong.
// - ReopenedAfterLate: a drive in turn 1.2 s late for three reads, then the
//   port closed and opened again as the communication setup's Test does (on
//   the same settings; "identity_answered", "reopen_ms"), the drive quick
//   (5 ms) by then though still answering, in turn, the frames it took
//   before: the next 40 reads, of registers the late reads did not read
//   ("failed", "longest_read_ms", "wrong"; "first_own_read" the first that
//   gave its own value, "failed_once_answered" those failed after it). Goal:
//   no read fails once the quick drive answers; none wrong. Also runs on an
//   outside slave (below).
// - Babble: the bytes 1F 06 over and over for 5 s while reads go on
//   ("longest_read_s"), then 16 reads ("after_failed"). Goal: no read waits
//   beyond its own tries and the line's bound; none wrong; none after fails.
// - TwoStations/<ms>: station 31 answering that late, one frame after the
//   other, nobody at 32, reads alternating between them, 6 each
//   ("answered_31"). Goal: none wrong.
// - WriteAfterRead: 30 times a read of a register, then a write of it, the
//   drive answering each frame on its own 450 ms late give or take 50 and
//   keeping what is written: "writes_taken" (the drive holds the value),
//   "writes_confirmed". Goal: every write taken confirmed.
// - UnansweredThenLate/<response delay>: a drive answering in 5 ms in turn
//   leaves one read unanswered, then answers every frame 2.3 s late: 10
//   reads ("failed", "wrong", "longest_read_s", "told_late_ms" and
//   "told_late_max_ms" the first and the highest lateness the user was
//   told, -1: not told). Goal: none wrong, told.
// - LateDrive/<point>: a drive whose lateness changes on a live link, read
//   long (the points and phases below): "wrong", "longest_wait_ms" (the
//   longest a read waited before its first frame went out) beside
//   "wait_bound_ms" (its whole tries and the line's bound: the latest an
//   answer came after the oldest frame it could answer, at least 3.2 s),
//   "in_envelope" 1 where the drive kept within the envelope the line keeps
//   every read's value in (each frame answered in order, within a quarter
//   more than the answer before it while frames wait), "told_late_first_ms"
//   and "told_late_max_ms" the figures told (-1: none), "told_unasked" 1
//   where the user was told of answers nobody asked for. Goals: no wrong
//   read inside the envelope, no wait beyond the bound; outside it (a drive
//   answering each frame on its own whose lateness drops while frames wait)
//   the figures are printed, not held to anything.
// - NoiseHeardThrough: noise the drive keeps answering through. A drive in
//   turn answering in 5 ms on a line of the port's speed (9,600 bit/s: the
//   noise comes among the bytes of the frames). Reads as a status window
//   makes them, four registers in turn, through nine spells of 10 s on one
//   link, random bytes on the line while the drive hears every frame and its
//   answers come mixed with the bytes (some of them whole); after each spell
//   reads of the four others for 5 s, and on until one gives its own value
//   (at most 20 s after the spell). Each spell's "spell<n>_back_ms" from the
//   spell's end to the end of the first read of its own value (-1: none) and
//   "spell<n>_longest_after_ms" the longest read begun after the end;
//   "spells_back_within_500ms", "spells_read_over_1s_after",
//   "latest_back_ms", "longest_after_ms", "failed" (all reads),
//   "failed_after", "wrong"; libmodbus's over three spells. Goal: every
//   spell back within 0.5 s and no read after it longer than 1 s; none
//   wrong. On the emulator only (the relay's noise swallows the requests).
// - TroubleAfterCopies/<before>: what the line learned of the drive, kept
//   after the drive showed otherwise. The drive and line of
//   NoiseHeardThrough, on one link whose port is closed and opened again
//   before each part, as the communication setup's Test does (on the same
//   settings): every answer copied 150 ms after it for 20 reads
//   ("copies_read_ms"), one answer 300 ms late, the drive quick again and
//   read in turn for 20 s ("quick_read_ms" the mean read, "quick_reads_20s");
//   then a 3 s outage, read through as a status window reads, then reads of
//   the others until one gives its own value ("outage_back_ms" from the
//   line's return, at most 30 s; "outage_longest_read_ms"); the same for 3 s
//   of noise that frames reach nobody through ("noise_...") and 3 s of noise
//   the drive hears every frame through ("noise_heard_..."); 60 reads, every
//   third one unanswered ("every_third_total_s"), and 60 reads of which every
//   third asks a station nobody answers at ("every_third_absent_total_s").
//   Reopened: the parts one after the other; ReopenedAfterPause: 15 s
//   without reads after the 20 s of quick reads; FreshLink: the outage, the
//   two noises and each 60 reads on a fresh link, nothing before them.
//   "told_unasked", "wrong"; libmodbus beside Reopened. Goal: after copies
//   and a late answer as on a fresh link: each way back within 3 s, each 60
//   reads within 15 s; none wrong. Outside, all but the noise the drive
//   hears through.
// - ReopenedAfterRestart/<s>: a drive in turn answering in 5 ms turns 2 s
//   late and is read (three registers in turn) for that many seconds (0: one
//   read; "late_reads"), then restarts: what it owed is never answered, and it
//   answers in 5 ms. The port is closed and opened again as Test does
//   ("identity_answered", "reopen_ms"), then reads of the other registers,
//   at least 10 and on until one gives its own value (at most a minute):
//   "unsent_of_first_10" those of the first ten that failed with none of
//   their frames gone out, "longest_unsent_ms" the longest nothing went out
//   from the reopen to the end of the reads, "first_good_ms" from the reopen
//   to the end of the first read of its own value; "failed", "wrong". Goal:
//   the first good value within 5 s of the reopen; none wrong.
// - EchoChangedOnALiveLink/<change>: "Echo Back Suppression" ticked
//   (Ticked) or unticked (Unticked) on a live link the settings window's
//   way (the box clicked, then OK, which closes and opens the link on the
//   new setting) while the drive, in turn 1.2 s late for three reads and
//   quick (5 ms) again by then, still owes answers. The converter's echo
//   is put in or taken out with the box, so that the box is right before
//   and after; TickedBehindAnEcho: behind an echoing converter throughout,
//   the box right only after the tick; OkUnchanged: OK with the box as it
//   was (unticked, no echo), the figures without the change. Three runs,
//   each on a fresh link, then 40 reads of the registers the late reads did
//   not read: "wrong" over the runs, "runs_with_wrong",
//   "first_wrong_after_ok_ms" (from OK), "runs_told_unasked" (runs in which
//   the user was told of answers nobody asked for: the drive answers each
//   frame once), "failed"; "first_failed" of the reads before. Goal: none
//   wrong, no notice of answers nobody asked for.
// - EveryReadAnsweredTwice: a drive in turn answering in 5 ms answers every
//   read twice, the copy 60 ms after the answer (a converter or a second
//   device): 200 reads in turn ("total_s", "told_unasked"). Goal: each copy
//   waited out, not a whole request's time; none wrong once told.
// - CpuOverAMinute: reads in turn for a minute, whole replies, in six slices
//   of 10 s: what a read costs in each ("s<n>_cpu_us" the process's user and
//   system time, the drive's thread included, "s<n>_thread_cpu_us" the
//   reading thread's, "s<n>_instructions" where the kernel counts them), and
//   the last slice's over the first's ("cpu_last_over_first",
//   "thread_cpu_last_over_first"); libmodbus's the same. Goal: flat, and no
//   more instructions per read than the line two versions ago (where the
//   kernel gives no counter, line_versions.sh --callgrind counts a read's).
// Run on demand, one case at a time on a quiet machine: about 30 minutes,
// most of it the late drives, and about 3 more for the cases of the way back
// after trouble (BackAfter, NextReadAfterUnanswered, ReopenedAfterLate,
// UnansweredThenLate/500); on the line before, longer where a read waits
// long (UnansweredThenLate). The cases after LateDrive add about 20 minutes.
//
// bench/line_versions.sh builds this bench against other versions of the
// line as the top of this file says, each in a worktree of its own, and
// runs chosen cases on each of them one after the other.
//
// BackAfter, ReopenedAfterLate, TroubleAfterCopies and LostOrDamaged run on
// an outside Modbus slave in place of the emulator where
// PEMTRA_BENCH_OUTSIDE_PORT names the program's end of a line to it and
// PEMTRA_BENCH_OUTSIDE_CONTROL the control file of the line_relay.py between
// them (the slave at station 31, keeping what is written: the bench writes
// each register its own value first). The bench sets the relay's "silent"
// for the outage, "noise_s" for the noise spell (from the next request),
// "delay_ms" for a late drive, "dup_ms" for copies, "drop" for frames left
// unanswered or lost and "damage" for damaged replies; the relay holds each
// reply that long after its request came, not after the reply before it, so
// a late drive's replies pile up less than the emulator's. Two socat
// pseudo-terminal pairs (pty,raw,echo=0): the program's end and the relay's
// first end, the relay's second end and the slave's (modbus_slave.py rtu).

#include "bench/BenchEmulator.h"
#include "comm/CommSettingsActions.h"
#include "comm/CommSettingsForm.h"
#include "comm/CommState.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/LinkOpening.h"
#include "comm/RequestLayer.h"
#include "operation/MonitorLoop.h"
#include "platform/ProgramEvents.h"
#include "platform/TimedWait.h"
#include "tests/LineModel.h"
#include "tests/PseudoTerminal.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>
#include <benchmark/benchmark.h>

#ifdef PEMTRA_HAVE_LIBMODBUS
#include <modbus.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <linux/perf_event.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// Earlier versions of the line have no device to forget: where the line has
// its own SerialDeviceGone, that is called (a function wins over a
// template), else this, which has nothing to do.
namespace pemtra {
template <typename = void>
void SerialDeviceGone()
{
}
} // namespace pemtra

namespace {

using pemtra::bench::BenchMedium;
using pemtra::bench::Emulator;

constexpr uint8_t kStation = 31;
constexpr uint8_t kAbsentStation = 32;
constexpr int kComPort = 10;
constexpr int kTries = 5;
constexpr int kResponseDelayMs = 100;
constexpr qint64 kWholeRequestMs = kTries * kResponseDelayMs;
// A reply frame's time at 9600 bit/s and a quarter of the response delay:
// what the line allows a drive's timers.
constexpr qint64 kLineSlackMs = 9 + kResponseDelayMs / 4;
// A frame its station answered nothing behind is waited out this long by
// the line: a drive is taken to answer within 3 s, and what is between it
// and the line to add up to a fifth of a second.
constexpr qint64 kSilentDriveMs = 3200;
// What this machine's timers may add to a wait.
constexpr qint64 kMachineMs = 250;
constexpr int kOnTimeMs = 5;
constexpr std::array<uint16_t, 8> kRegisters{0x0100, 0x0101, 0x0102, 0x0103, 0x0104, 0x0105, 0x0106, 0x0107};
constexpr quint64 kSeed = 4711;

uint16_t OwnValue(uint16_t reg) { return pemtra::test::LineValue(kStation, reg); }
uint16_t RegisterOf(size_t read) { return kRegisters[read % kRegisters.size()]; }
double Seconds(const QElapsedTimer &clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e9; }
double Ms(const QElapsedTimer &clock) { return static_cast<double>(clock.nsecsElapsed()) / 1e6; }

// A read of the drive at the bench's station, by the request layer or by
// another client.
using ReadFn = std::function<bool(uint16_t reg, uint16_t &value)>;

bool OurRead(uint16_t reg, uint16_t &value) { return pemtra::ReadDriveRegisterQuiet(kStation, reg, value); }
bool AbsentRead(uint16_t reg, uint16_t &value) { return pemtra::ReadDriveRegisterQuiet(kAbsentStation, reg, value); }

// A new emulated drive on a new device holding the registers above, answering
// in turn `inTurnMs` after taking each frame up (below 0: at once); the
// program's port closed.
void FreshDrive(int inTurnMs = -1)
{
    pemtra::bench::CloseEmulatorLink();
    Emulator().Restart();
    // A new drive on a new device: what the line owed the last one goes with it.
    pemtra::SerialDeviceGone();
    if (inTurnMs >= 0) Emulator().AnswerInTurn(inTurnMs);
    for (uint16_t reg : kRegisters) Emulator().SetRegister(reg, OwnValue(reg));
}

// A read of each register, as after a link's opening.
bool FirstReads(benchmark::State &state, const ReadFn &read = OurRead)
{
    for (uint16_t reg : kRegisters) {
        uint16_t value = 0;
        if (!read(reg, value) || value != OwnValue(reg)) {
            state.SkipWithError("the drive did not answer its first reads");
            pemtra::bench::CloseEmulatorLink();
            return false;
        }
    }
    return true;
}

// The serial link open to a new emulated drive (see FreshDrive); first a read
// of each register unless told.
bool OpenSerial(benchmark::State &state, int inTurnMs = -1, bool firstReads = true)
{
    FreshDrive(inTurnMs);
    if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return false;
    pemtra::CommSettings.ResponseDelay = kResponseDelayMs;
    return !firstReads || FirstReads(state);
}

// What the user is told while it lives: how late the drive answers (where
// the line tells it at all), and that it answered more often than asked.
class Told {
public:
    Told()
    {
        watchLate<pemtra::ProgramEvents>();
        unasked_ = QObject::connect(&pemtra::ProgramEvents::instance(), &pemtra::ProgramEvents::driveAnsweredUnasked,
                                    [this] { unasked = true; });
    }
    ~Told()
    {
        QObject::disconnect(late_);
        QObject::disconnect(unasked_);
    }
    Told(const Told &) = delete;
    Told &operator=(const Told &) = delete;

    std::vector<qint64> late;  // the figures, in order; 0: in time again
    bool unasked = false;

    double First() const
    {
        const auto told = std::find_if(late.begin(), late.end(), [](qint64 ms) { return ms > 0; });
        return told == late.end() ? -1 : static_cast<double>(*told);
    }
    double Max() const
    {
        const qint64 most = late.empty() ? 0 : *std::max_element(late.begin(), late.end());
        return most > 0 ? static_cast<double>(most) : -1;
    }

private:
    template <typename Events>
    void watchLate()
    {
        if constexpr (requires { &Events::driveAnswersLate; })
            late_ = QObject::connect(&Events::instance(), &Events::driveAnswersLate,
                                     [this](qint64 latestMs, qint64) { late.push_back(latestMs); });
    }

    QMetaObject::Connection late_;
    QMetaObject::Connection unasked_;
};

// Reads and what became of them.
struct Tally {
    int reads = 0;
    int failed = 0;
    int wrong = 0;
    double totalMs = 0;
    double slowestMs = 0;

    // A read of the drive by the request layer, or by `read`.
    bool Read(uint16_t reg, const std::function<bool(uint16_t, uint16_t &)> &read = {})
    {
        uint16_t value = 0;
        QElapsedTimer clock;
        clock.start();
        const bool ok = read ? read(reg, value) : pemtra::ReadDriveRegisterQuiet(kStation, reg, value);
        const double ms = Ms(clock);
        ++reads;
        totalMs += ms;
        slowestMs = std::max(slowestMs, ms);
        failed += ok ? 0 : 1;
        wrong += ok && value != OwnValue(reg) ? 1 : 0;
        return ok && value == OwnValue(reg);
    }
    double MeanMs() const { return reads > 0 ? totalMs / reads : 0; }

    void Report(benchmark::State &state, const std::string &prefix = {}) const
    {
        state.counters[prefix + "reads"] = reads;
        state.counters[prefix + "failed"] = failed;
        state.counters[prefix + "wrong"] = wrong;
        state.counters[prefix + "read_ms"] = MeanMs();
        state.counters[prefix + "total_s"] = totalMs / 1000;
        state.counters[prefix + "slowest_read_ms"] = slowestMs;
    }
};

// What reads cost the CPU, from Start to Stop: the process's user and system
// time, the calling thread's, the times that thread went to sleep, and the
// instructions it ran in user space where the kernel lets a program count
// them (a virtual machine often has no counter to give).
class CpuCost {
public:
    CpuCost()
    {
        perf_event_attr attr{};
        attr.type = PERF_TYPE_HARDWARE;
        attr.size = sizeof attr;
        attr.config = PERF_COUNT_HW_INSTRUCTIONS;
        attr.disabled = 1;
        attr.exclude_kernel = 1;
        attr.exclude_hv = 1;
        attr.read_format = PERF_FORMAT_TOTAL_TIME_ENABLED | PERF_FORMAT_TOTAL_TIME_RUNNING;
        counter_ = static_cast<int>(::syscall(SYS_perf_event_open, &attr, 0, -1, -1, PERF_FLAG_FD_CLOEXEC));
    }
    ~CpuCost()
    {
        if (counter_ >= 0) ::close(counter_);
    }
    CpuCost(const CpuCost &) = delete;
    CpuCost &operator=(const CpuCost &) = delete;

    void Start()
    {
        if (counter_ >= 0) {
            ::ioctl(counter_, PERF_EVENT_IOC_RESET, 0);
            ::ioctl(counter_, PERF_EVENT_IOC_ENABLE, 0);
        }
        processNs_ = Now(CLOCK_PROCESS_CPUTIME_ID);
        threadNs_ = Now(CLOCK_THREAD_CPUTIME_ID);
        sleeps_ = Sleeps();
    }
    void Stop(int reads)
    {
        threadNs_ = Now(CLOCK_THREAD_CPUTIME_ID) - threadNs_;
        processNs_ = Now(CLOCK_PROCESS_CPUTIME_ID) - processNs_;
        sleeps_ = Sleeps() - sleeps_;
        reads_ = std::max(reads, 1);
        if (counter_ < 0) return;
        ::ioctl(counter_, PERF_EVENT_IOC_DISABLE, 0);
        // The count, the time it was asked for and the time it ran; shared
        // with other counters, it ran only part of the time.
        uint64_t read[3] = {};
        if (::read(counter_, read, sizeof read) == static_cast<ssize_t>(sizeof read) && read[2] > 0)
            instructions_ = static_cast<double>(read[0]) * static_cast<double>(read[1]) / static_cast<double>(read[2]);
    }

    void Report(benchmark::State &state, const std::string &prefix = {}) const
    {
        state.counters[prefix + "cpu_us"] = static_cast<double>(processNs_) / 1000 / reads_;
        state.counters[prefix + "thread_cpu_us"] = static_cast<double>(threadNs_) / 1000 / reads_;
        state.counters[prefix + "sleeps"] = static_cast<double>(sleeps_) / reads_;
        if (instructions_ >= 0) state.counters[prefix + "instructions"] = instructions_ / reads_;
    }
    // Per read; instructions below 0 where none were counted.
    double CpuUs() const { return static_cast<double>(processNs_) / 1000 / reads_; }
    double ThreadCpuUs() const { return static_cast<double>(threadNs_) / 1000 / reads_; }
    double Instructions() const { return instructions_ >= 0 ? instructions_ / reads_ : -1; }

private:
    static int64_t Now(clockid_t clock)
    {
        timespec now{};
        ::clock_gettime(clock, &now);
        return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    }
    static long Sleeps()
    {
        rusage use{};
        ::getrusage(RUSAGE_THREAD, &use);
        return use.ru_nvcsw;
    }

    int counter_ = -1;
    int64_t processNs_ = 0;
    int64_t threadNs_ = 0;
    long sleeps_ = 0;
    int reads_ = 1;
    double instructions_ = -1;
};

#ifdef PEMTRA_HAVE_LIBMODBUS
// A plain libmodbus client at the bench's station on `device`, the
// program's port closed meanwhile: its default timeouts, one try a read.
class PlainClient {
public:
    explicit PlainClient(const QString &device) : path_(device.toLocal8Bit())
    {
        pemtra::bench::CloseEmulatorLink();
        context_ = modbus_new_rtu(path_.constData(), 19200, 'N', 8, 1);
        connected_ = context_ && modbus_set_slave(context_, kStation) == 0 && modbus_connect(context_) == 0;
    }
    ~PlainClient()
    {
        if (!context_) return;
        if (connected_) modbus_close(context_);
        modbus_free(context_);
    }
    PlainClient(const PlainClient &) = delete;
    PlainClient &operator=(const PlainClient &) = delete;

    bool ok() const { return connected_; }
    bool Read(uint16_t reg, uint16_t &value)
    {
        return connected_ && modbus_read_registers(context_, reg, 1, &value) == 1;
    }
    bool Write(uint16_t reg, uint16_t value) { return connected_ && modbus_write_register(context_, reg, value) == 1; }
    ReadFn Reads()
    {
        return [this](uint16_t reg, uint16_t &value) { return Read(reg, value); };
    }
    // Reads of the station nobody answers at.
    ReadFn AbsentReads()
    {
        return [this](uint16_t reg, uint16_t &value) {
            if (!connected_ || modbus_set_slave(context_, kAbsentStation) != 0) return false;
            const bool ok = Read(reg, value);
            modbus_set_slave(context_, kStation);
            return ok;
        };
    }
    // Closed and opened again on the same settings.
    bool Reopen()
    {
        if (connected_) modbus_close(context_);
        connected_ = modbus_connect(context_) == 0;
        return connected_;
    }

private:
    QByteArray path_;
    modbus_t *context_ = nullptr;
    bool connected_ = false;
};

// `reads` reads in turn by a plain libmodbus client on `device` (the
// emulator's line unless told); what they cost to `cost` where given.
bool LibmodbusReads(int reads, Tally &tally, const QString &device = {}, CpuCost *cost = nullptr)
{
    PlainClient client(device.isEmpty() ? Emulator().serialPath() : device);
    if (!client.ok()) return false;
    if (cost) cost->Start();
    for (int i = 0; i < reads; ++i) tally.Read(RegisterOf(static_cast<size_t>(i)), client.Reads());
    if (cost) cost->Stop(reads);
    return true;
}
#endif

// Ours beside libmodbus's, on a line as `prepare` makes it for each.
void BesideLibmodbus(benchmark::State &state, const Tally &ours, int reads, const std::function<void()> &prepare,
                     const QString &device = {})
{
#ifdef PEMTRA_HAVE_LIBMODBUS
    prepare();
    Tally bare;
    if (!LibmodbusReads(reads, bare, device)) {
        state.SkipWithError("no libmodbus client on the line");
        return;
    }
    bare.Report(state, "libmodbus_");
    if (bare.MeanMs() > 0) state.counters["ratio"] = ours.MeanMs() / bare.MeanMs();
#else
    (void)state;
    (void)ours;
    (void)reads;
    (void)prepare;
    (void)device;
#endif
}

// ------------------------------------------------------------ pieces

// As the adapter hands every reply over: range(0) bytes, the rest range(1)
// ms later; 0 bytes: at random, up to range(1) ms between the pieces.
void HandOverInPieces(const benchmark::State &state)
{
    const int after = static_cast<int>(state.range(0));
    const int gapMs = static_cast<int>(state.range(1));
    pemtra::test::LineTrouble trouble;
    trouble.pieces = after == 0 ? 1 : 0;
    trouble.pieceGapMs = gapMs;
    Emulator().PlayLine(kSeed, trouble);
    if (after > 0) Emulator().SetFaults({.splitAfter = after, .splitGapMs = gapMs});
}

void BM_Pieces(benchmark::State &state)
{
    constexpr int reads = 100;
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        HandOverInPieces(state);
        Tally tally;
        for (int i = 0; i < reads; ++i) tally.Read(RegisterOf(static_cast<size_t>(i)));
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        BesideLibmodbus(state, tally, reads, [&state] { HandOverInPieces(state); });
    }
    pemtra::bench::CloseEmulatorLink();
}

// The settings' serial port the bench opens is `device`.
void MapPort(const QString &device)
{
    QSettings().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE%1").arg(kComPort), device);
}

// The settings of the bench's link as the settings window holds them, the
// echo `echo`.
void LinkSettings(bool echo)
{
    MapPort(Emulator().serialPath());
    pemtra::LinkState = {};
    pemtra::CommSettings = {};
    pemtra::CommSettings.Medium = 0;
    pemtra::CommSettings.PortIndex = kComPort - 1;
    pemtra::CommSettings.NodeAddress = kStation;
    pemtra::CommSettings.ResponseDelay = kResponseDelayMs;
    pemtra::CommSettings.TransmitDelay = 0;
    pemtra::CommSettings.EchoBack = echo;
    pemtra::LinkState.EchoActive = echo;
}

void BM_PiecesBehindEcho(benchmark::State &state)
{
    constexpr int reads = 100;
    pemtra::bench::CloseEmulatorLink();
    Emulator().Restart();
    pemtra::SerialDeviceGone();
    for (uint16_t reg : kRegisters) Emulator().SetRegister(reg, OwnValue(reg));
    pemtra::test::LineTrouble trouble;
    trouble.echo = true;
    Emulator().PlayLine(kSeed, trouble);
    Emulator().SetFaults({.splitAfter = 1, .splitGapMs = 16});
    LinkSettings(true);
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const bool opened = pemtra::OpenCommChannel() && !pemtra::CommStatusLists.Serial.isEmpty() &&
                            pemtra::CommStatusLists.Serial.last().startsWith(QStringLiteral("Successfully connected"));
        state.counters["link_opened"] = opened ? 1 : 0;
        state.counters["open_s"] = Seconds(clock);
        Tally tally;
        if (pemtra::LinkState.PortOpen)
            for (int i = 0; i < reads; ++i) tally.Read(RegisterOf(static_cast<size_t>(i)));
        state.SetIterationTime(Seconds(clock));
        tally.Report(state);
    }
    pemtra::CloseCommChannel();
    pemtra::LinkState.EchoActive = false;
}

// ------------------------------------------------------------ CPU

// An adapter between the port and the emulated drive, in a thread of its
// own: what the port sends goes on to the drive at once, and every reply
// comes back whole, or cut at two or three points with 1 to kMostGapMs ms
// between the pieces.
class Adapter {
public:
    static constexpr int kMostGapMs = 4;

    Adapter(const QString &drivePath, bool inPieces) : inPieces_(inPieces)
    {
        drive_ = ::open(drivePath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios tio{};
        if (drive_ >= 0 && ::tcgetattr(drive_, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(drive_, TCSANOW, &tio);
        }
        if (drive_ >= 0 && pemtra::test::OpenRawPseudoTerminal(port_, portSlave_, path_))
            thread_ = std::thread([this] { Pass(); });
    }
    ~Adapter()
    {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (int fd : {drive_, port_, portSlave_})
            if (fd >= 0) ::close(fd);
    }
    Adapter(const Adapter &) = delete;
    Adapter &operator=(const Adapter &) = delete;

    bool ok() const { return thread_.joinable(); }
    // What the port opens.
    QString path() const { return path_; }

private:
    // How long the reply that `bytes` begin is; 0: not known yet.
    static qsizetype ReplyLength(const QByteArray &bytes)
    {
        if (bytes.size() < 2) return 0;
        const auto function = static_cast<uint8_t>(bytes[1]);
        if ((function & 0x80) != 0) return 5;
        if (function == 3 || function == 4) return bytes.size() < 3 ? 0 : 5 + static_cast<uint8_t>(bytes[2]);
        return 8;
    }

    static void WriteAll(int fd, const QByteArray &bytes)
    {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (n > 0) {
                done += n;
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                pollfd writable{fd, POLLOUT, 0};
                ::poll(&writable, 1, 10);
            }
        }
    }

    void HandOver(const QByteArray &reply)
    {
        if (!inPieces_ || reply.size() < 4) {
            WriteAll(port_, reply);
            return;
        }
        std::vector<int> cuts;
        const int count = std::uniform_int_distribution<int>(2, 3)(random_);
        while (static_cast<int>(cuts.size()) < count) {
            const int cut = std::uniform_int_distribution<int>(1, static_cast<int>(reply.size()) - 1)(random_);
            if (std::find(cuts.begin(), cuts.end(), cut) == cuts.end()) cuts.push_back(cut);
        }
        std::sort(cuts.begin(), cuts.end());
        int from = 0;
        for (const int cut : cuts) {
            WriteAll(port_, reply.mid(from, cut - from));
            const int gapMs = std::uniform_int_distribution<int>(1, kMostGapMs)(random_);
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            from = cut;
        }
        WriteAll(port_, reply.mid(from));
    }

    void Pass()
    {
        QByteArray replies;
        char buffer[256];
        while (!stop_) {
            pollfd ends[2] = {{port_, POLLIN, 0}, {drive_, POLLIN, 0}};
            if (::poll(ends, 2, 50) <= 0) continue;
            if ((ends[0].revents & POLLIN) != 0) {
                const ssize_t n = ::read(port_, buffer, sizeof buffer);
                if (n > 0) WriteAll(drive_, QByteArray(buffer, n));
            }
            if ((ends[1].revents & POLLIN) != 0) {
                const ssize_t n = ::read(drive_, buffer, sizeof buffer);
                if (n > 0) replies.append(buffer, n);
                for (qsizetype length = ReplyLength(replies); length > 0 && replies.size() >= length;
                     length = ReplyLength(replies)) {
                    HandOver(replies.left(length));
                    replies.remove(0, length);
                }
            }
            if (((ends[0].revents | ends[1].revents) & (POLLERR | POLLHUP | POLLNVAL)) != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    bool inPieces_;
    int drive_ = -1;
    int port_ = -1;
    int portSlave_ = -1;  // held open, so that the line stays up while the port is closed
    QString path_;
    std::mt19937 random_{static_cast<std::mt19937::result_type>(kSeed)};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void BM_Cpu(benchmark::State &state, bool inPieces)
{
    constexpr int reads = 300;
    if (!OpenSerial(state, -1, false)) return;
    pemtra::DriveLink::instance().COMM1.close();
    Adapter adapter(Emulator().serialPath(), inPieces);
    QSettings().setValue(QStringLiteral("SOFTWARE/Tolvane/Pemtra/COM/SETTINGS/DEVICE%1").arg(kComPort), adapter.path());
    if (!adapter.ok() || !pemtra::DriveLink::instance().COMM1.open(kComPort, {})) {
        state.SkipWithError("no adapter in front of the drive");
        return;
    }
    // As after a link's opening.
    Tally first;
    for (size_t i = 0; i < kRegisters.size(); ++i) first.Read(RegisterOf(i));
    if (first.failed + first.wrong > 0) {
        state.SkipWithError("the drive did not answer its first reads");
        pemtra::bench::CloseEmulatorLink();
        return;
    }
    for (auto _ : state) {
        Tally tally;
        CpuCost cost;
        cost.Start();
        for (int i = 0; i < reads; ++i) tally.Read(RegisterOf(static_cast<size_t>(i)));
        cost.Stop(reads);
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        cost.Report(state);
#ifdef PEMTRA_HAVE_LIBMODBUS
        Tally bare;
        CpuCost bareCost;
        if (!LibmodbusReads(reads, bare, adapter.path(), &bareCost)) {
            state.SkipWithError("no libmodbus client on the line");
            break;
        }
        bare.Report(state, "libmodbus_");
        bareCost.Report(state, "libmodbus_");
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

// ------------------------------------------------------------ nothing answering

void BM_NothingOnTheLine(benchmark::State &state)
{
    if (!OpenSerial(state, -1, false)) return;
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        Emulator().LineOutage(0, -1);
        Tally tally;
        tally.Read(kRegisters[0]);
        state.counters["first_read_s"] = tally.totalMs / 1000;
        tally.Read(kRegisters[1]);
        tally.Read(kRegisters[2]);
        pemtra::DriveLink::instance().COMM1.close();
        if (!pemtra::DriveLink::instance().COMM1.open(kComPort, {})) {
            state.SkipWithError("the port did not open again");
            break;
        }
        const double before = tally.totalMs;
        tally.Read(kRegisters[3]);
        state.counters["reopened_read_s"] = (tally.totalMs - before) / 1000;
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        state.counters["longest_read_s"] = tally.slowestMs / 1000;
    }
    pemtra::bench::CloseEmulatorLink();
}

// When the link's failed count first passes 19, as the main window's status
// timer sees it (here every 10 ms): it closes the link then.
class FailuresMount {
public:
    FailuresMount()
    {
        clock_.start();
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (pemtra::LinkState.FailedCount <= 19 || seconds >= 0) return;
            seconds = Seconds(clock_);
            pemtra::CloseLostLink();
            pemtra::LinkState.FailedCount = 0;
        });
        timer_.start(10);
    }
    double seconds = -1;

private:
    QElapsedTimer clock_;
    QTimer timer_;
};

void BM_SilentDriveQuietReads(benchmark::State &state)
{
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        Emulator().LineOutage(0, -1);
        pemtra::LinkState.FailedCount = 0;
        FailuresMount mount;
        Tally tally;
        for (size_t i = 0; mount.seconds < 0 && pemtra::LinkState.Online && i < 200; ++i) {
            tally.Read(RegisterOf(i));
        }
        // The status timer's next tick.
        pemtra::platform::WaitUntilOrTimeout([&mount] { return mount.seconds >= 0; }, 1000);
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        state.counters["to_20_failures_s"] = mount.seconds;
    }
    pemtra::bench::CloseEmulatorLink();
}

// The monitor panel's controls as its loop uses them, without a window.
class PanelStandIn final : public pemtra::MonitorPanelView {
public:
    int SelectedSignalItem(int slot) const override { return items.at(static_cast<size_t>(slot)); }
    void SetSignalListsEnabled(bool) override {}
    void ResetMaximumIndicators() override {}
    void RestartMeterTimeAxes() override {}
    void ResetAllGauges() override {}
    void UpdateMeterSlot(int) override
    {
        ++shown;
        if (onShown) onShown();
    }
    void EnableDerivativeControls() override {}
    int KnobPosition(pemtra::PiKnob knob) const override { return knobs.at(static_cast<size_t>(knob)); }
    void SetKnobPosition(pemtra::PiKnob knob, int position) override { knobs.at(static_cast<size_t>(knob)) = position; }
    void StartPidChart() override {}
    void StopPidChart() override {}
    void AddPidChartPoint(const pemtra::PidChartPoint &) override {}
    void ShowSlotUnit(int, const QString &) override {}
    void StartHeartBeat(int) override {}
    void SetHeartBeatInterval(int) override {}
    QObject *Window() override { return &window; }

    std::array<int, 5> items{-1, 0, 0, 0, 0};
    std::array<int, 3> knobs{200, 50, 0};
    int shown = 0;
    std::function<void()> onShown;
    QObject window;
};

void BM_SilentDriveMonitorPanel(benchmark::State &state)
{
    if (!OpenSerial(state)) return;
    const std::pair<uint16_t, uint16_t> words[] = {
        {421, 1},    {422, 255},  {423, 50},    {425, 7},     {771, 600},     {1538, 11000},  {1537, 1},
        {772, 4600}, {1288, 33},  {1488, 1234}, {385, 0},     {56, 100},      {57, 200},      {58, 300},
        {0x0720, 1234}, {0x0041, 4523}, {0x0026, 120}, {0x0025, 2345}};
    for (const auto &[reg, value] : words) Emulator().SetRegister(reg, value);
    pemtra::CommSettings.NodeAddress = kStation;
    QStringList names;
    if (!pemtra::FillMonitorSignalLists(QLatin1Char('U'), QStringLiteral("1"), names)) {
        state.SkipWithError("no monitor signals");
        return;
    }
    PanelStandIn panel;
    const char *const signalNames[] = {"System Set-point", "Output Frequency", "Output Current", "Output Voltage"};
    for (size_t slot = 1; slot <= 4; ++slot)
        panel.items[slot] = std::max(static_cast<int>(names.indexOf(QLatin1String(signalNames[slot - 1]))), 0);
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        pemtra::MonitorLoop loop(panel);
        std::unique_ptr<FailuresMount> mount;
        QElapsedTimer sinceCut;
        panel.shown = 0;
        // Cut after two rounds shown.
        panel.onShown = [&] {
            if (mount || panel.shown < 8) return;
            Emulator().LineOutage(0, -1);
            pemtra::LinkState.FailedCount = 0;
            sinceCut.start();
            mount = std::make_unique<FailuresMount>();
        };
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&loop] { loop.Stop(); });
        deadline.start(180000);
        loop.Start();
        deadline.stop();
        panel.onShown = nullptr;
        const double offline = sinceCut.isValid() ? Seconds(sinceCut) : -1;
        state.SetIterationTime(std::max(offline, 0.0));
        state.counters["to_20_failures_s"] = mount ? mount->seconds : -1;
        state.counters["to_offline_s"] = offline;
        state.counters["left_offline"] = pemtra::LinkState.Online ? 0 : 1;
    }
    pemtra::bench::CloseEmulatorLink();
}

// ------------------------------------------------------------ the way back after trouble

// The line of a case that also runs on an outside slave: the emulator's
// drive, the line model playing the trouble; or, where
// PEMTRA_BENCH_OUTSIDE_PORT names the program's end of a line to an outside
// Modbus slave at the bench's station behind line_relay.py and
// PEMTRA_BENCH_OUTSIDE_CONTROL the relay's control file, that line, the
// trouble set through the file. The outside slave is given each register's
// own value by writes before it is read.
class CaseLine {
public:
    CaseLine()
        : device_(qEnvironmentVariable("PEMTRA_BENCH_OUTSIDE_PORT")),
          control_(qEnvironmentVariable("PEMTRA_BENCH_OUTSIDE_CONTROL"))
    {
        clock_.start();
    }
    ~CaseLine()
    {
        if (back_.joinable()) back_.join();
        inTurnMs_ = 0;
        if (Outside()) Plain();
    }
    CaseLine(const CaseLine &) = delete;
    CaseLine &operator=(const CaseLine &) = delete;

    bool Outside() const { return !device_.isEmpty() && !control_.isEmpty(); }
    QString Device() const { return Outside() ? device_ : Emulator().serialPath(); }
    // The case's clock: the line model's, or the bench's own outside.
    qint64 NowMs() { return Outside() ? clock_.elapsed() : Emulator().LineNowMs(); }

    // A new drive answering in turn `inTurnMs` late (below 0: at once) on a
    // plain line, the program's port closed. Outside, the relay holds each
    // reply that long after its request, and what it still held of the
    // case before has come and gone first.
    void Fresh(int inTurnMs)
    {
        if (!Outside()) {
            FreshDrive(inTurnMs);
            return;
        }
        pemtra::bench::CloseEmulatorLink();
        if (back_.joinable()) back_.join();
        const int heldMs = delayMs_;
        inTurnMs_ = std::max(inTurnMs, 0);
        Plain();
        std::this_thread::sleep_for(std::chrono::milliseconds(heldMs + 1000));
        const int fd = ::open(device_.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::tcflush(fd, TCIOFLUSH);
            ::close(fd);
        }
    }
    void AnswerInTurn(int ms)
    {
        if (Outside()) {
            Steer(false, 0, ms);
        } else {
            Emulator().AnswerInTurn(ms);
        }
    }
    // Every answer copied `afterMs` after it (0: none), as a second device
    // on the address would; outside, every read reply.
    void Copies(int afterMs)
    {
        if (!Outside()) {
            Emulator().SetFaults({.repeatAfterMs = afterMs});
            return;
        }
        dupMs_ = afterMs;
        Steer(false, 0, delayMs_);
    }
    // The next frame's answer `ms` late; outside, every answer until Plain().
    void LateOnce(int ms)
    {
        if (Outside()) {
            Steer(false, 0, ms);
        } else {
            Emulator().SetFaults({.lateByMs = ms}, 1);
        }
    }
    // The next `frames` frames left unanswered; outside, every frame (the
    // relay loses them on the way) until Plain().
    void Unanswered(int frames)
    {
        if (!Outside()) {
            Emulator().SetFaults({.silent = true}, frames);
            return;
        }
        dropAll_ = true;
        Steer(false, 0, delayMs_);
    }
    // A share of the frames lost on the way to the drive, and of its replies
    // damaged (one bit flipped).
    void LoseAndDamage(double lost, double damaged)
    {
        if (!Outside()) {
            pemtra::test::LineTrouble trouble;
            trouble.lost = lost;
            trouble.damaged = damaged;
            Emulator().PlayLine(kSeed, trouble);
            return;
        }
        lost_ = lost;
        damaged_ = damaged;
        Steer(false, 0, delayMs_);
    }
    // None of the faults above, the drive as quick as it was made.
    void Plain()
    {
        if (!Outside()) {
            Emulator().SetFaults({});
            return;
        }
        dupMs_ = 0;
        dropAll_ = false;
        lost_ = 0;
        damaged_ = 0;
        Steer(false, 0, inTurnMs_);
    }
    // Each register its own value, outside.
    bool Seed(const std::function<bool(uint16_t reg, uint16_t value)> &write)
    {
        if (!Outside()) return true;
        return std::all_of(kRegisters.begin(), kRegisters.end(),
                           [&write](uint16_t reg) { return write(reg, OwnValue(reg)); });
    }

    // For `ms` from now, nothing passes either way, or random bytes are on
    // the line (outside: from the next request, which the case sends at
    // once); gives when the line returns, on NowMs()'s clock.
    qint64 Outage(qint64 ms)
    {
        const qint64 back = NowMs() + ms;
        if (!Outside()) {
            Emulator().PlayLine(kSeed);
            Emulator().LineOutage(0, ms);
            return back;
        }
        Steer(true, 0, delayMs_);
        back_ = std::thread([this, ms] {
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            Steer(false, 0, delayMs_);
        });
        return back;
    }
    qint64 Noise(qint64 ms)
    {
        const qint64 back = NowMs() + ms;
        if (!Outside()) {
            Emulator().PlayLine(kSeed);
            Emulator().LineNoise(0, ms);
            return back;
        }
        Steer(false, static_cast<double>(ms) / 1000, delayMs_);
        return back;
    }

private:
    void Steer(bool silent, double noiseS, int delayMs)
    {
        delayMs_ = delayMs;
        QJsonObject control;
        control[QStringLiteral("silent")] = silent;
        control[QStringLiteral("noise_s")] = noiseS;
        control[QStringLiteral("delay_ms")] = delayMs;
        control[QStringLiteral("dup_ms")] = dupMs_.load();
        control[QStringLiteral("drop")] = dropAll_ ? 1.0 : lost_.load();
        control[QStringLiteral("damage")] = damaged_.load();
        // Whole or not at all: the relay reads the file before every event.
        QSaveFile file(control_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(control).toJson(QJsonDocument::Compact));
            file.commit();
        }
    }

    QString device_;
    QString control_;
    std::atomic<int> delayMs_{0};
    int inTurnMs_ = 0;
    std::atomic<int> dupMs_{0};
    std::atomic<bool> dropAll_{false};
    std::atomic<double> lost_{0};
    std::atomic<double> damaged_{0};
    QElapsedTimer clock_;
    std::thread back_;  // ends the outage outside
};

// Whether the case line is the emulator's, for a case whose trouble only the
// line model plays; false (with the reason given to `state`) where it is an
// outside slave's.
bool EmulatorLineOnly(benchmark::State &state, const CaseLine &line)
{
    if (!line.Outside()) return true;
    state.SkipWithError("runs on the emulator only");
    return false;
}

// The link open on a new drive of `line`, each register its own value, and a
// read of each.
bool OpenCaseLine(benchmark::State &state, CaseLine &line, int inTurnMs = -1)
{
    line.Fresh(inTurnMs);
    if (!pemtra::bench::OpenEmulatorLink(state, BenchMedium::Rtu)) return false;
    if (line.Outside()) {
        pemtra::DriveLink::instance().COMM1.close();
        MapPort(line.Device());
        if (!pemtra::DriveLink::instance().COMM1.open(kComPort, {})) {
            state.SkipWithError("the outside line did not open");
            return false;
        }
    }
    pemtra::CommSettings.ResponseDelay = kResponseDelayMs;
    const auto write = [](uint16_t reg, uint16_t value) { return pemtra::WriteDriveRegisterQuiet(kStation, reg, value); };
    if (!line.Seed(write)) {
        state.SkipWithError("the outside slave took no values");
        return false;
    }
    return FirstReads(state);
}

#ifdef PEMTRA_HAVE_LIBMODBUS
// The same for a plain libmodbus client.
bool OpenCaseLine(benchmark::State &state, CaseLine &line, std::unique_ptr<PlainClient> &client, int inTurnMs = -1)
{
    line.Fresh(inTurnMs);
    client = std::make_unique<PlainClient>(line.Device());
    if (!client->ok()) {
        state.SkipWithError("no libmodbus client on the line");
        return false;
    }
    if (!line.Seed([&client](uint16_t reg, uint16_t value) { return client->Write(reg, value); })) {
        state.SkipWithError("the outside slave took no values");
        return false;
    }
    return FirstReads(state, client->Reads());
}
#endif

// ------------------------------------------------------------ lost and damaged

void BM_LostOrDamaged(benchmark::State &state)
{
    constexpr int reads = 1000;
    const double lost = static_cast<double>(state.range(0)) / 100;
    const double damaged = static_cast<double>(state.range(1)) / 100;
    CaseLine line;
    state.SetLabel(line.Outside() ? "outside slave" : "emulator");
    if (line.Outside() ? !OpenCaseLine(state, line) : !OpenSerial(state)) return;
    for (auto _ : state) {
        line.LoseAndDamage(lost, damaged);
        Tally tally;
        for (int i = 0; i < reads; ++i) tally.Read(RegisterOf(static_cast<size_t>(i)));
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        BesideLibmodbus(state, tally, reads, [&] { line.LoseAndDamage(lost, damaged); }, line.Device());
    }
    line.Plain();
    pemtra::bench::CloseEmulatorLink();
}

// The registers a status window reads in turn, and the others.
constexpr std::array<uint16_t, 4> kStatusRegisters{kRegisters[0], kRegisters[1], kRegisters[2], kRegisters[3]};
constexpr std::array<uint16_t, 4> kOtherRegisters{kRegisters[4], kRegisters[5], kRegisters[6], kRegisters[7]};

// What the reads showed of the way back once the line returned.
struct WayBack {
    double firstGoodMs = -1;  // from the return to the end of the first read of its own value
    double inFlightMs = -1;   // the read in flight at the return, whole
    double longestAfterMs = 0;  // of those begun in the 5 s after the return
    double longestMs = 0;  // of them all
    int readsAfter = 0;
    int failedAfter = 0;
    int reads = 0;
    int failed = 0;
    int wrong = 0;

    void Report(benchmark::State &state, const std::string &prefix = {}) const
    {
        state.counters[prefix + "back_to_first_good_ms"] = firstGoodMs;
        state.counters[prefix + "in_flight_read_ms"] = inFlightMs;
        state.counters[prefix + "longest_after_ms"] = longestAfterMs;
        state.counters[prefix + "reads_after"] = readsAfter;
        state.counters[prefix + "failed_after"] = failedAfter;
        state.counters[prefix + "reads"] = reads;
        state.counters[prefix + "wrong"] = wrong;
    }
};

// Reads as a status window makes them, its registers in turn, until the line
// returns at `backMs`; then reads of the other registers in turn for
// `afterMs`, and on until the first gave its own value, but never begun
// `untilGoodMs` after the return or later.
WayBack ReadThroughSpell(CaseLine &line, qint64 backMs, const ReadFn &read, qint64 afterMs = 5000,
                         qint64 untilGoodMs = 0)
{
    WayBack way;
    for (size_t n = 0;; ++n) {
        const qint64 start = line.NowMs();
        if (start >= backMs + afterMs && (way.firstGoodMs >= 0 || start >= backMs + untilGoodMs)) break;
        const bool during = start < backMs;
        const uint16_t reg =
            during ? kStatusRegisters[n % kStatusRegisters.size()] : kOtherRegisters[n % kOtherRegisters.size()];
        uint16_t value = 0;
        const bool ok = read(reg, value);
        const qint64 end = line.NowMs();
        const bool own = ok && value == OwnValue(reg);
        ++way.reads;
        way.failed += ok ? 0 : 1;
        way.wrong += ok && !own ? 1 : 0;
        way.longestMs = std::max(way.longestMs, static_cast<double>(end - start));
        if (during && end >= backMs) way.inFlightMs = static_cast<double>(end - start);
        if (own && end >= backMs && way.firstGoodMs < 0) way.firstGoodMs = static_cast<double>(end - backMs);
        if (!during) {
            ++way.readsAfter;
            way.failedAfter += ok ? 0 : 1;
            way.longestAfterMs = std::max(way.longestAfterMs, static_cast<double>(end - start));
        }
    }
    return way;
}

enum class Spell { Outage, Noise };

void BM_BackAfter(benchmark::State &state, Spell spell)
{
    constexpr qint64 spellMs = 10000;
    CaseLine line;
    state.SetLabel(line.Outside() ? "outside slave" : "emulator");
    const auto begin = [&line, spell] { return spell == Spell::Outage ? line.Outage(spellMs) : line.Noise(spellMs); };
    if (!OpenCaseLine(state, line)) return;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const WayBack way = ReadThroughSpell(line, begin(), OurRead);
        state.SetIterationTime(Seconds(clock));
        way.Report(state);
#ifdef PEMTRA_HAVE_LIBMODBUS
        std::unique_ptr<PlainClient> client;
        if (!OpenCaseLine(state, line, client)) break;
        ReadThroughSpell(line, begin(), client->Reads()).Report(state, "libmodbus_");
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

// A read of kRegisters[0] the drive leaves unanswered (`tries` frames), then
// a good read of another register, `rounds` times; the drive meets
// `faults` otherwise. Gives the reads the drive was to leave unanswered
// that gave a value.
int NextReadsAfterUnanswered(Tally &next, int rounds, int tries, const pemtra::test::EmulatorFaults &faults,
                             const ReadFn &read)
{
    int answered = 0;
    for (int round = 0; round < rounds; ++round) {
        Emulator().SetFaults({.silent = true}, tries);
        uint16_t value = 0;
        answered += read(kRegisters[0], value) ? 1 : 0;
        // Whatever of its tries did not go out, the next read does not meet.
        Emulator().SetFaults(faults);
        next.Read(kRegisters[1 + static_cast<size_t>(round) % (kRegisters.size() - 1)], read);
    }
    return answered;
}

// The drive answers every read twice, the copy 150 ms later: reads in turn
// until the user was told (at most 40); gives how many it took, -1: never.
int ReadUntilToldOfCopies(Tally &tally, const ReadFn &read, const Told *told)
{
    Emulator().SetFaults({.repeatAfterMs = 150});
    for (int n = 0; n < 40; ++n) {
        if (told && told->unasked) return n;
        tally.Read(RegisterOf(static_cast<size_t>(n)), read);
    }
    return told && told->unasked ? 40 : -1;
}

void BM_NextReadAfterUnanswered(benchmark::State &state)
{
    constexpr int rounds = 5;
    const pemtra::test::EmulatorFaults copies{.repeatAfterMs = 150};
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        Tally next;
        int answered = NextReadsAfterUnanswered(next, rounds, kTries, {}, OurRead);
        Told told;
        Tally untilTold;
        const int toldAfter = ReadUntilToldOfCopies(untilTold, OurRead, &told);
        Tally withCopies;
        answered += NextReadsAfterUnanswered(withCopies, rounds, kTries, copies, OurRead);
        state.SetIterationTime((next.totalMs + withCopies.totalMs) / 1000);
        state.counters["next_read_ms"] = next.slowestMs;
        state.counters["next_read_with_copies_ms"] = withCopies.slowestMs;
        state.counters["reads_until_told"] = toldAfter;
        state.counters["failed"] = next.failed + withCopies.failed;
        state.counters["wrong"] = next.wrong + untilTold.wrong + withCopies.wrong;
        state.counters["unanswered_gave_value"] = answered;
#ifdef PEMTRA_HAVE_LIBMODBUS
        FreshDrive();
        PlainClient client(Emulator().serialPath());
        if (!client.ok() || !FirstReads(state, client.Reads())) break;
        Tally bareNext;
        int bareAnswered = NextReadsAfterUnanswered(bareNext, rounds, 1, {}, client.Reads());
        Tally bareCopies;
        ReadUntilToldOfCopies(bareCopies, client.Reads(), nullptr);
        Tally bareWithCopies;
        bareAnswered += NextReadsAfterUnanswered(bareWithCopies, rounds, 1, copies, client.Reads());
        state.counters["libmodbus_next_read_ms"] = bareNext.slowestMs;
        state.counters["libmodbus_next_read_with_copies_ms"] = bareWithCopies.slowestMs;
        state.counters["libmodbus_failed"] = bareNext.failed + bareWithCopies.failed;
        state.counters["libmodbus_wrong"] = bareNext.wrong + bareCopies.wrong + bareWithCopies.wrong;
        state.counters["libmodbus_unanswered_gave_value"] = bareAnswered;
#endif
    }
    Emulator().SetFaults({});
    pemtra::bench::CloseEmulatorLink();
}

// The communication setup's Test on the settings in force: the link closed,
// then opened through them; true where the drive's identity answered (the
// status list's "Successfully connected").
bool TestOpensAgain()
{
    pemtra::CommSettings.PortIndex = kComPort - 1;
    pemtra::CommSettings.NodeAddress = kStation;
    pemtra::CloseCommChannel();
    return pemtra::OpenCommChannel() && !pemtra::CommStatusLists.Serial.isEmpty() &&
           pemtra::CommStatusLists.Serial.last().startsWith(QStringLiteral("Successfully connected"));
}

// Reads of registers the late reads before did not read, in turn; "failed"
// counts all of them, "failed_once_answered" those after the first read of
// its own value.
void ReadsAfterReopen(benchmark::State &state, int reads, const ReadFn &read, const std::string &prefix = {})
{
    Tally tally;
    int firstOwn = -1;
    int failedOnceAnswered = 0;
    for (int i = 0; i < reads; ++i) {
        const int failedBefore = tally.failed;
        const bool own = tally.Read(kRegisters[3 + static_cast<size_t>(i) % (kRegisters.size() - 3)], read);
        if (firstOwn >= 0) failedOnceAnswered += tally.failed - failedBefore;
        if (own && firstOwn < 0) firstOwn = i;
    }
    state.counters[prefix + "failed"] = tally.failed;
    state.counters[prefix + "wrong"] = tally.wrong;
    state.counters[prefix + "longest_read_ms"] = tally.slowestMs;
    state.counters[prefix + "first_own_read"] = firstOwn;
    state.counters[prefix + "failed_once_answered"] = failedOnceAnswered;
    state.counters[prefix + "total_s"] = tally.totalMs / 1000;
}

void BM_ReopenedAfterLate(benchmark::State &state)
{
    constexpr int lateMs = 1200;
    constexpr int lateReads = 3;
    constexpr int reads = 40;
    CaseLine line;
    state.SetLabel(line.Outside() ? "outside slave" : "emulator");
    if (!OpenCaseLine(state, line, kOnTimeMs)) return;
    for (auto _ : state) {
        line.AnswerInTurn(lateMs);
        Tally late;
        for (size_t i = 0; i < lateReads; ++i) late.Read(kRegisters[i]);
        line.AnswerInTurn(kOnTimeMs);
        QElapsedTimer clock;
        clock.start();
        state.counters["identity_answered"] = TestOpensAgain() ? 1 : 0;
        state.counters["reopen_ms"] = Ms(clock);
        state.counters["late_failed"] = late.failed;
        state.counters["late_wrong"] = late.wrong;
        ReadsAfterReopen(state, reads, OurRead);
        state.SetIterationTime(Seconds(clock));
#ifdef PEMTRA_HAVE_LIBMODBUS
        std::unique_ptr<PlainClient> client;
        if (!OpenCaseLine(state, line, client, kOnTimeMs)) break;
        line.AnswerInTurn(lateMs);
        Tally bareLate;
        for (size_t i = 0; i < lateReads; ++i) bareLate.Read(kRegisters[i], client->Reads());
        line.AnswerInTurn(kOnTimeMs);
        if (!client->Reopen()) {
            state.SkipWithError("the libmodbus client did not open again");
            break;
        }
        state.counters["libmodbus_late_wrong"] = bareLate.wrong;
        ReadsAfterReopen(state, reads, client->Reads(), "libmodbus_");
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

// ------------------------------------------------------------ noise, outage, unanswered

// Reads of `reg` until the line's clock passes `untilMs`.
void PollUntil(Tally &tally, uint16_t reg, qint64 untilMs)
{
    while (Emulator().LineNowMs() < untilMs) tally.Read(reg);
}

void BM_NoiseSpell(benchmark::State &state)
{
    constexpr qint64 spellMs = 10000;
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        const qint64 end = Emulator().LineNowMs() + spellMs;
        Emulator().LineNoise(0, spellMs);
        Tally polls;
        PollUntil(polls, kRegisters[0], end);
        Tally after;
        for (size_t i = 1; i < kRegisters.size(); ++i) {
            const double before = after.totalMs;
            after.Read(kRegisters[i]);
            state.counters["read_" + std::to_string(i) + "_ms"] = after.totalMs - before;
        }
        state.SetIterationTime((polls.totalMs + after.totalMs) / 1000);
        state.counters["polls"] = polls.reads;
        state.counters["polls_failed"] = polls.failed;
        state.counters["wrong"] = polls.wrong + after.wrong;
        state.counters["after_failed"] = after.failed;
    }
    pemtra::bench::CloseEmulatorLink();
}

void BM_OutageThenOtherRegister(benchmark::State &state)
{
    constexpr int rounds = 5;
    constexpr qint64 outageMs = 10000;
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        Tally polls;
        Tally next;
        for (int round = 0; round < rounds; ++round) {
            const qint64 end = Emulator().LineNowMs() + outageMs;
            Emulator().LineOutage(0, outageMs);
            PollUntil(polls, kRegisters[0], end);
            next.Read(kRegisters[1 + round % 7]);
        }
        state.SetIterationTime((polls.totalMs + next.totalMs) / 1000);
        state.counters["next_failed"] = next.failed;
        state.counters["next_read_ms"] = next.slowestMs;
        state.counters["wrong"] = polls.wrong + next.wrong;
    }
    pemtra::bench::CloseEmulatorLink();
}

// 60 reads by `read`, every third one unanswered: left so by the drive
// (`tries` frames of it), or made by `absentRead` of a station nobody
// answers at where given.
void EveryThird(Tally &tally, CaseLine &line, int tries, const ReadFn &read, const ReadFn &absentRead = {})
{
    constexpr int reads = 60;
    for (int i = 0; i < reads; ++i) {
        const uint16_t reg = RegisterOf(static_cast<size_t>(i));
        if (i % 3 != 2) {
            tally.Read(reg, read);
        } else if (absentRead) {
            tally.Read(reg, absentRead);
        } else {
            line.Unanswered(tries);
            tally.Read(reg, read);
            // Whatever of its tries did not go out, the next read does not meet.
            line.Plain();
        }
    }
}

void BM_EveryThirdUnanswered(benchmark::State &state)
{
    CaseLine line;
    if (!EmulatorLineOnly(state, line) || !OpenSerial(state)) return;
    for (auto _ : state) {
        Tally tally;
        EveryThird(tally, line, kTries, OurRead);
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        Tally next;
        NextReadsAfterUnanswered(next, 5, kTries, {}, OurRead);
        state.counters["next_read_ms"] = next.slowestMs;
        state.counters["next_failed"] = next.failed;
#ifdef PEMTRA_HAVE_LIBMODBUS
        FreshDrive();
        PlainClient client(Emulator().serialPath());
        if (!client.ok() || !FirstReads(state, client.Reads())) break;
        Tally bare;
        EveryThird(bare, line, 1, client.Reads());
        bare.Report(state, "libmodbus_");
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

void BM_Babble(benchmark::State &state)
{
    constexpr qint64 babbleMs = 5000;
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        const qint64 end = Emulator().LineNowMs() + babbleMs;
        // Two bytes take about 2 ms at 9600 bit/s: the line is never quiet.
        Emulator().LineRepeat(QByteArray::fromHex("1F06"), 2, 0, babbleMs);
        Tally during;
        for (size_t i = 0; Emulator().LineNowMs() < end; ++i) during.Read(RegisterOf(i));
        Tally after;
        for (size_t i = 0; i < 16; ++i) after.Read(RegisterOf(i));
        state.SetIterationTime((during.totalMs + after.totalMs) / 1000);
        during.Report(state);
        state.counters["longest_read_s"] = during.slowestMs / 1000;
        state.counters["after_failed"] = after.failed;
        state.counters["after_wrong"] = after.wrong;
        state.counters["after_longest_ms"] = after.slowestMs;
    }
    pemtra::bench::CloseEmulatorLink();
}

// ------------------------------------------------------------ two stations, write after read

void BM_TwoStations(benchmark::State &state)
{
    constexpr int pairs = 6;
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        Emulator().AnswerInTurn(static_cast<int>(state.range(0)));
        Tally drive;
        Tally absent;
        for (int i = 0; i < pairs; ++i) {
            drive.Read(RegisterOf(static_cast<size_t>(i)));
            absent.Read(RegisterOf(static_cast<size_t>(i)), AbsentRead);
        }
        state.SetIterationTime((drive.totalMs + absent.totalMs) / 1000);
        state.counters["answered_31"] = drive.reads - drive.failed;
        state.counters["wrong"] = drive.wrong;
        state.counters["answered_32"] = absent.reads - absent.failed;
        state.counters["total_s"] = (drive.totalMs + absent.totalMs) / 1000;
    }
    pemtra::bench::CloseEmulatorLink();
}

void BM_WriteAfterRead(benchmark::State &state)
{
    constexpr int writes = 30;
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        Emulator().AnswerOnTheirOwn(400, 100, static_cast<quint32>(kSeed));
        int taken = 0;
        int confirmed = 0;
        int wrong = 0;
        QElapsedTimer clock;
        clock.start();
        for (int n = 0; n < writes; ++n) {
            const uint16_t reg = RegisterOf(static_cast<size_t>(n));
            const std::optional<uint16_t> held = Emulator().RegisterValue(reg);
            uint16_t value = 0;
            if (pemtra::ReadDriveRegisterQuiet(kStation, reg, value) && value != held) ++wrong;
            const uint16_t written = pemtra::test::LineWriteValue(kStation, reg, n);
            pemtra::WriteResult result = pemtra::WriteResult::Failed;
            pemtra::WriteDriveRegisterQuiet(kStation, reg, written, result);
            const bool took = Emulator().RegisterValue(reg) == written;
            taken += took ? 1 : 0;
            confirmed += took && result == pemtra::WriteResult::Written ? 1 : 0;
        }
        state.SetIterationTime(Seconds(clock));
        state.counters["writes_taken"] = taken;
        state.counters["writes_confirmed"] = confirmed;
        state.counters["wrong_reads"] = wrong;
        state.counters["total_s"] = Seconds(clock);
    }
    pemtra::bench::CloseEmulatorLink();
}

// One read of a drive in turn answering in 5 ms left wholly unanswered
// (`tries` frames of it), then every frame answered 2.3 s late: 10 reads.
void UnansweredThenLate(Tally &tally, int tries, const ReadFn &read)
{
    constexpr int reads = 10;
    Emulator().SetFaults({.silent = true}, tries);
    uint16_t value = 0;
    read(kRegisters[0], value);
    Emulator().SetFaults({});
    Emulator().AnswerInTurn(2300);
    for (int i = 0; i < reads; ++i) tally.Read(RegisterOf(static_cast<size_t>(i + 1)), read);
}

void BM_UnansweredThenLate(benchmark::State &state)
{
    if (!OpenSerial(state, kOnTimeMs)) return;
    pemtra::CommSettings.ResponseDelay = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Told told;
        Tally tally;
        UnansweredThenLate(tally, kTries, OurRead);
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        state.counters["longest_read_s"] = tally.slowestMs / 1000;
        state.counters["told_late_ms"] = told.First();
        state.counters["told_late_max_ms"] = told.Max();
#ifdef PEMTRA_HAVE_LIBMODBUS
        FreshDrive(kOnTimeMs);
        PlainClient client(Emulator().serialPath());
        if (!client.ok() || !FirstReads(state, client.Reads())) break;
        Tally bare;
        UnansweredThenLate(bare, 1, client.Reads());
        bare.Report(state, "libmodbus_");
        state.counters["libmodbus_longest_read_s"] = bare.slowestMs / 1000;
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

// ------------------------------------------------------------ late drives, read long

// How a drive takes up the frames it answers: one after the other, each once
// it has answered the one before, so that a resend is answered behind the
// frame it repeats; or each on its own time, whatever else it still has to
// answer, as a gateway in front of it does.
enum class Frames { InTurn, EachOnItsOwn };

// What the drive does for a number of reads: it answers each frame so long
// after taking it up, and up to `variesByMs` more; or it leaves every try of
// them unanswered.
struct Phase {
    int answerMs = 0;
    int reads = 0;
    int variesByMs = 0;
    bool unanswered = false;
};

Phase Unanswered() { return {0, 1, 0, true}; }

struct LatePoint {
    const char *name;
    Frames frames;
    std::vector<Phase> phases;
    bool busyMachine = false;
};

// The latest the drive answers a frame of a read after that frame went out:
// in turn, the fifth try's answer comes behind the four before it.
qint64 LatestQueuedLatenessMs(const LatePoint &point)
{
    qint64 latest = 0;
    for (const Phase &phase : point.phases)
        latest = std::max(latest, (point.frames == Frames::InTurn ? kTries : 1) * qint64(phase.answerMs + phase.variesByMs));
    return latest;
}

// The longest a read may wait to go out: its whole tries and the line's bound.
qint64 WaitBoundMs(const LatePoint &point)
{
    return kWholeRequestMs + std::max(kSilentDriveMs, LatestQueuedLatenessMs(point)) + kLineSlackMs + kMachineMs;
}

const std::vector<LatePoint> &LatePoints()
{
    constexpr int onTime = 40;
    constexpr int again = 60;
    constexpr int answerMs = kOnTimeMs;
    static const std::vector<LatePoint> points = {
        {"Late150msInTurn", Frames::InTurn, {{answerMs, onTime}, {150, 60}, {answerMs, again}}},
        {"Late300msInTurn", Frames::InTurn, {{answerMs, onTime}, {300, 60}, {answerMs, again}}},
        {"Late450msJitter50msEachOnItsOwn", Frames::EachOnItsOwn, {{answerMs, onTime}, {400, 60, 100}, {answerMs, again}}},
        {"Late615msInTurn", Frames::InTurn, {{answerMs, onTime}, {615, 30}, {answerMs, again}}},
        {"Late615msEachOnItsOwnDriveOf40ms", Frames::EachOnItsOwn, {{40, onTime}, {615, 60}, {40, again}}},
        {"Late900msEachOnItsOwnDriveOf20ms", Frames::EachOnItsOwn, {{20, onTime}, {900, 60}, {20, again}}},
        {"Late1225msEachOnItsOwn", Frames::EachOnItsOwn, {{answerMs, onTime}, {1225, 60}, {answerMs, again}}},
        {"Late3000msEachOnItsOwn", Frames::EachOnItsOwn, {{answerMs, onTime}, {3000, 30}, {answerMs, again}}},
        {"SlowsInStepsInTurn",
         Frames::InTurn,
         {{answerMs, onTime}, {150, 60}, {300, 24}, {600, 12}, {900, 8}, {answerMs, again}}},
        {"LateAgainAfter5OnTimeReadsInTurn", Frames::InTurn, {{600, 3}, {answerMs, 5}, {600, 30}, {answerMs, again}}},
        {"LateAgainAfter20OnTimeReadsInTurn", Frames::InTurn, {{600, 3}, {answerMs, 20}, {600, 30}, {answerMs, again}}},
        {"OneReadUnansweredThenLate615msInTurnDriveOf40ms",
         Frames::InTurn,
         {{40, onTime}, Unanswered(), {615, 30}, {40, again}}},
        {"SlowMomentDriveOf20ms", Frames::EachOnItsOwn, {{20, onTime}, {305, 1, 70}, {20, again}}},
        {"SlowMomentInTurnDriveOf20ms", Frames::InTurn, {{20, onTime}, {305, 1, 70}, {20, again}}},
        {"Late615msInTurnBesideABusyMachine", Frames::InTurn, {{answerMs, onTime}, {615, 30}, {answerMs, again}}, true},
        {"Late1225msEachOnItsOwnBesideABusyMachine",
         Frames::EachOnItsOwn,
         {{answerMs, onTime}, {1225, 60}, {answerMs, again}},
         true},
    };
    return points;
}

// Threads spinning on every core for as long as it lives, as a build beside
// the program keeps the machine busy.
class BusyMachine {
public:
    BusyMachine()
    {
        for (unsigned i = 0; i < std::max(1U, std::thread::hardware_concurrency()); ++i)
            threads_.emplace_back([this] {
                while (!stop_.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyMachine()
    {
        stop_ = true;
        for (std::thread &thread : threads_) thread.join();
    }
    BusyMachine(const BusyMachine &) = delete;
    BusyMachine &operator=(const BusyMachine &) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

struct TimedRead {
    uint16_t reg = 0;
    bool ok = false;
    uint16_t value = 0;
    qint64 startedMs = 0;  // on the line's clock
    qint64 endedMs = 0;
};

void BM_LateDrive(benchmark::State &state)
{
    const LatePoint &point = LatePoints().at(static_cast<size_t>(state.range(0)));
    state.SetLabel(point.name);
    const Phase &first = point.phases.front();
    if (!OpenSerial(state, point.frames == Frames::InTurn ? first.answerMs : -1, false)) return;
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        const auto pace = [&point](const Phase &phase) {
            if (point.frames == Frames::InTurn) {
                Emulator().AnswerInTurn(phase.answerMs, phase.variesByMs);
            } else {
                Emulator().AnswerOnTheirOwn(phase.answerMs, phase.variesByMs, static_cast<quint32>(kSeed));
            }
        };
        Told told;
        std::vector<TimedRead> reads;
        QElapsedTimer clock;
        clock.start();
        double onTimeAgainMs = 0;
        int onTimeAgainReads = 0;
        {
            std::unique_ptr<BusyMachine> busy = point.busyMachine ? std::make_unique<BusyMachine>() : nullptr;
            for (size_t p = 0; p < point.phases.size(); ++p) {
                const Phase &phase = point.phases[p];
                pace(phase);
                if (phase.unanswered) Emulator().SetFaults({.silent = true}, kTries);
                for (int i = 0; i < phase.reads; ++i) {
                    TimedRead read;
                    read.reg = RegisterOf(reads.size());
                    read.startedMs = Emulator().LineNowMs();
                    QElapsedTimer readClock;
                    readClock.start();
                    read.ok = pemtra::ReadDriveRegisterQuiet(kStation, read.reg, read.value);
                    if (p + 1 == point.phases.size() && i >= 20) {
                        onTimeAgainMs += Ms(readClock);
                        ++onTimeAgainReads;
                    }
                    read.endedMs = Emulator().LineNowMs();
                    reads.push_back(read);
                }
            }
        }
        state.SetIterationTime(Seconds(clock));
        const std::vector<pemtra::test::LineFrameFate> fates = Emulator().LineFates();
        int wrong = 0;
        int failed = 0;
        qint64 longestWait = 0;
        for (const TimedRead &read : reads) {
            wrong += read.ok && read.value != OwnValue(read.reg) ? 1 : 0;
            failed += read.ok ? 0 : 1;
            qint64 firstSent = read.endedMs;
            for (const pemtra::test::LineFrameFate &fate : fates)
                if (fate.station == kStation && fate.reg == read.reg && fate.sentAt >= read.startedMs &&
                    fate.sentAt <= read.endedMs) {
                    firstSent = fate.sentAt;
                    break;
                }
            longestWait = std::max(longestWait, firstSent - read.startedMs);
        }
        const pemtra::test::Envelope envelope = pemtra::test::CheckEnvelope(fates, kSilentDriveMs, kLineSlackMs);
        if (!envelope.kept) std::cerr << point.name << ": beyond the envelope: " << envelope.why << std::endl;
        state.counters["reads"] = static_cast<double>(reads.size());
        state.counters["failed"] = failed;
        state.counters["wrong"] = wrong;
        state.counters["longest_wait_ms"] = static_cast<double>(longestWait);
        state.counters["wait_bound_ms"] = static_cast<double>(WaitBoundMs(point));
        state.counters["in_envelope"] = envelope.kept ? 1 : 0;
        state.counters["told_late_first_ms"] = told.First();
        state.counters["told_late_max_ms"] = told.Max();
        state.counters["told_late_count"] = static_cast<double>(
            std::count_if(told.late.begin(), told.late.end(), [](qint64 ms) { return ms > 0; }));
        state.counters["told_unasked"] = told.unasked ? 1 : 0;
        if (onTimeAgainReads > 0) state.counters["on_time_again_read_ms"] = onTimeAgainMs / onTimeAgainReads;
        state.counters["total_s"] = Seconds(clock);
    }
    Emulator().SetFaults({});
    pemtra::bench::CloseEmulatorLink();
}

// ------------------------------------------------------------ what the line believes after trouble

// The line at the port's speed, 9,600 bit/s: frames take their time on it,
// and noise on the line comes among their bytes.
pemtra::test::LineTrouble AtPortSpeed()
{
    pemtra::test::LineTrouble trouble;
    trouble.bitsPerSecond = 9600;
    return trouble;
}

// Reads as a status window makes them through `spells` noise spells of 10 s
// that the drive hears every frame through, each followed by 5 s of reads of
// the other registers (and on until one gave its own value, at most 20 s).
void SpellsHeardThrough(benchmark::State &state, CaseLine &line, int spells, const ReadFn &read,
                        const std::string &prefix = {})
{
    constexpr qint64 spellMs = 10000;
    constexpr qint64 afterMs = 5000;
    constexpr qint64 untilGoodMs = 20000;
    constexpr double goalBackMs = 500;
    constexpr double goalLongestMs = 1000;
    int backInTime = 0;
    int neverBack = 0;
    int longAfter = 0;
    double latestBackMs = 0;
    double longestAfterMs = 0;
    int failed = 0;
    int failedAfter = 0;
    int wrong = 0;
    for (int spell = 1; spell <= spells; ++spell) {
        const qint64 back = line.NowMs() + spellMs;
        Emulator().LineNoise(0, spellMs, true);
        const WayBack way = ReadThroughSpell(line, back, read, afterMs, untilGoodMs);
        const std::string at = prefix + "spell" + std::to_string(spell) + "_";
        state.counters[at + "back_ms"] = way.firstGoodMs;
        state.counters[at + "longest_after_ms"] = way.longestAfterMs;
        backInTime += way.firstGoodMs >= 0 && way.firstGoodMs <= goalBackMs ? 1 : 0;
        neverBack += way.firstGoodMs < 0 ? 1 : 0;
        longAfter += way.longestAfterMs > goalLongestMs ? 1 : 0;
        latestBackMs = std::max(latestBackMs, way.firstGoodMs);
        longestAfterMs = std::max(longestAfterMs, way.longestAfterMs);
        failed += way.failed;
        failedAfter += way.failedAfter;
        wrong += way.wrong;
    }
    state.counters[prefix + "spells_back_within_500ms"] = backInTime;
    state.counters[prefix + "spells_not_back"] = neverBack;
    state.counters[prefix + "spells_read_over_1s_after"] = longAfter;
    state.counters[prefix + "latest_back_ms"] = latestBackMs;
    state.counters[prefix + "longest_after_ms"] = longestAfterMs;
    state.counters[prefix + "failed"] = failed;
    state.counters[prefix + "failed_after"] = failedAfter;
    state.counters[prefix + "wrong"] = wrong;
}

void BM_NoiseHeardThrough(benchmark::State &state)
{
    constexpr int spells = 9;
    // libmodbus keeps nothing from one spell to the next.
    constexpr int bareSpells = 3;
    CaseLine line;
    if (!EmulatorLineOnly(state, line) || !OpenCaseLine(state, line, kOnTimeMs)) return;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Emulator().PlayLine(kSeed, AtPortSpeed());
        SpellsHeardThrough(state, line, spells, OurRead);
        state.SetIterationTime(Seconds(clock));
#ifdef PEMTRA_HAVE_LIBMODBUS
        std::unique_ptr<PlainClient> client;
        if (!OpenCaseLine(state, line, client, kOnTimeMs)) break;
        Emulator().PlayLine(kSeed, AtPortSpeed());
        SpellsHeardThrough(state, line, bareSpells, client->Reads(), "libmodbus_");
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

// What the drive showed before the trouble on a link whose port is closed
// and opened again for each part of the case: nothing (a fresh link for
// each part), or copies and a late answer, followed by a pause or not.
enum class Before { FreshLink, Copies, CopiesThenPause };

// Every answer copied 150 ms after it, for 20 reads; then one answer 300 ms
// late; then the drive quick again, read in turn for 20 s: the pace of those.
void CopiesThenLate(benchmark::State &state, CaseLine &line, const ReadFn &read, const std::string &prefix = {})
{
    constexpr int copiedReads = 20;
    constexpr int quickMs = 20000;
    line.Copies(150);
    Tally copied;
    for (int i = 0; i < copiedReads; ++i) copied.Read(RegisterOf(static_cast<size_t>(i)), read);
    line.Plain();
    line.LateOnce(300);
    Tally late;
    late.Read(kRegisters[0], read);
    line.Plain();
    Tally quick;
    QElapsedTimer clock;
    clock.start();
    for (size_t i = 1; clock.elapsed() < quickMs; ++i) quick.Read(RegisterOf(i), read);
    state.counters[prefix + "copies_read_ms"] = copied.MeanMs();
    state.counters[prefix + "late_read_ms"] = late.MeanMs();
    state.counters[prefix + "quick_reads_20s"] = quick.reads;
    state.counters[prefix + "quick_read_ms"] = quick.MeanMs();
    state.counters[prefix + "quick_slowest_ms"] = quick.slowestMs;
    state.counters[prefix + "before_failed"] = copied.failed + late.failed + quick.failed;
    state.counters[prefix + "before_wrong"] = copied.wrong + late.wrong + quick.wrong;
}

// After `anew` (the port closed and opened again, or a fresh link): a 3 s
// outage, read through as a status window reads, then reads of the others
// until one gives its own value (at most 30 s); the same after `anew` for 3 s
// of noise that frames sent into reach nobody through, and for 3 s of noise
// the drive hears every frame through; after `anew` 60 reads, every third
// left unanswered (`tries` frames of it); after `anew` 60 reads, every third
// of a station nobody answers at (by `absentRead`).
bool TroubleAfter(benchmark::State &state, CaseLine &line, const std::function<bool()> &anew, const ReadFn &read,
                  const ReadFn &absentRead, int tries, const std::string &prefix = {})
{
    constexpr qint64 spellMs = 3000;
    constexpr qint64 untilGoodMs = 30000;
    enum class Trouble { Outage, Noise, NoiseHeardThrough };
    int wrong = 0;
    for (const Trouble trouble : {Trouble::Outage, Trouble::Noise, Trouble::NoiseHeardThrough}) {
        const std::string at = prefix + (trouble == Trouble::Outage ? "outage_"
                                         : trouble == Trouble::Noise ? "noise_"
                                                                      : "noise_heard_");
        // The relay's noise swallows the requests it meets: a drive hearing
        // them through it is the line model's alone.
        if (line.Outside() && trouble == Trouble::NoiseHeardThrough) {
            state.counters[at + "back_ms"] = -1;
            continue;
        }
        if (!anew()) return false;
        qint64 back = line.NowMs() + spellMs;
        if (line.Outside()) {
            back = trouble == Trouble::Outage ? line.Outage(spellMs) : line.Noise(spellMs);
        } else if (trouble == Trouble::Outage) {
            Emulator().LineOutage(0, spellMs);
        } else {
            Emulator().LineNoise(0, spellMs, trouble == Trouble::NoiseHeardThrough);
        }
        const WayBack way = ReadThroughSpell(line, back, read, 0, untilGoodMs);
        state.counters[at + "back_ms"] = way.firstGoodMs;
        state.counters[at + "longest_read_ms"] = way.longestMs;
        wrong += way.wrong;
    }
    if (!anew()) return false;
    Tally third;
    EveryThird(third, line, tries, read);
    state.counters[prefix + "every_third_total_s"] = third.totalMs / 1000;
    state.counters[prefix + "every_third_failed"] = third.failed;
    state.counters[prefix + "wrong"] = wrong + third.wrong;
    // The outside slave answers at every station.
    if (line.Outside()) {
        state.counters[prefix + "every_third_absent_total_s"] = -1;
        return true;
    }
    if (!anew()) return false;
    Tally absent;
    EveryThird(absent, line, tries, read, absentRead);
    state.counters[prefix + "every_third_absent_total_s"] = absent.totalMs / 1000;
    state.counters[prefix + "wrong"] = wrong + third.wrong + absent.wrong;
    return true;
}

void BM_TroubleAfterCopies(benchmark::State &state, Before before)
{
    constexpr int pauseMs = 15000;
    CaseLine line;
    state.SetLabel(line.Outside() ? "outside slave" : "emulator");
    const auto fresh = [&state, &line] {
        if (line.Outside()) return OpenCaseLine(state, line, kOnTimeMs);
        if (!OpenSerial(state, kOnTimeMs)) return false;
        Emulator().PlayLine(kSeed, AtPortSpeed());
        return true;
    };
    const auto reopen = [&state] {
        if (TestOpensAgain()) return true;
        state.SkipWithError("the drive did not answer the reopened port");
        return false;
    };
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        Told told;
        if (before == Before::FreshLink) {
            if (!TroubleAfter(state, line, fresh, OurRead, AbsentRead, kTries)) break;
        } else {
            if (!fresh() || !reopen()) break;
            CopiesThenLate(state, line, OurRead);
            if (before == Before::CopiesThenPause)
                pemtra::platform::WaitUntilOrTimeout([] { return false; }, pauseMs);
            if (!TroubleAfter(state, line, reopen, OurRead, AbsentRead, kTries)) break;
        }
        state.SetIterationTime(Seconds(clock));
        state.counters["told_unasked"] = told.unasked ? 1 : 0;
#ifdef PEMTRA_HAVE_LIBMODBUS
        if (before != Before::Copies) continue;
        std::unique_ptr<PlainClient> client;
        if (line.Outside()) {
            if (!OpenCaseLine(state, line, client, kOnTimeMs)) break;
        } else {
            FreshDrive(kOnTimeMs);
            Emulator().PlayLine(kSeed, AtPortSpeed());
            client = std::make_unique<PlainClient>(Emulator().serialPath());
            if (!client->ok() || !FirstReads(state, client->Reads())) break;
        }
        CopiesThenLate(state, line, client->Reads(), "libmodbus_");
        if (!TroubleAfter(state, line, [&client] { return client->Reopen(); }, client->Reads(), client->AbsentReads(),
                          1, "libmodbus_"))
            break;
#endif
    }
    line.Plain();
    pemtra::bench::CloseEmulatorLink();
}

// Reads of registers the late reads before did not read, in turn, from the
// line's clock `reopenedAt`: at least `counted` of them and on until one gave
// its own value, never begun a minute after it or later. "unsent_of_first_10"
// the reads among the first 10 that failed with none of their frames gone
// out, "longest_unsent_ms" the longest nothing went out from `reopenedAt` to
// the end of the reads, "first_good_ms" from `reopenedAt` to the end of the
// first read of its own value.
void ReadsAfterRestart(benchmark::State &state, qint64 reopenedAt, const ReadFn &read, const std::string &prefix = {})
{
    constexpr size_t counted = 10;
    constexpr qint64 mostMs = 60000;
    std::vector<TimedRead> reads;
    double firstGoodMs = -1;
    int failed = 0;
    int wrong = 0;
    for (size_t i = 0; i < counted || firstGoodMs < 0; ++i) {
        TimedRead timed;
        timed.reg = kRegisters[3 + i % (kRegisters.size() - 3)];
        timed.startedMs = Emulator().LineNowMs();
        if (timed.startedMs - reopenedAt >= mostMs) break;
        timed.ok = read(timed.reg, timed.value);
        timed.endedMs = Emulator().LineNowMs();
        const bool own = timed.ok && timed.value == OwnValue(timed.reg);
        failed += timed.ok ? 0 : 1;
        wrong += timed.ok && !own ? 1 : 0;
        if (own && firstGoodMs < 0) firstGoodMs = static_cast<double>(timed.endedMs - reopenedAt);
        reads.push_back(timed);
    }
    const std::vector<pemtra::test::LineFrameFate> fates = Emulator().LineFates();
    int unsent = 0;
    for (size_t i = 0; i < std::min(counted, reads.size()); ++i) {
        const TimedRead &timed = reads[i];
        const bool sent = std::any_of(fates.begin(), fates.end(), [&timed](const pemtra::test::LineFrameFate &fate) {
            return fate.station == kStation && fate.reg == timed.reg && fate.sentAt >= timed.startedMs &&
                   fate.sentAt <= timed.endedMs;
        });
        unsent += !timed.ok && !sent ? 1 : 0;
    }
    qint64 lastSent = reopenedAt;
    qint64 longestUnsent = 0;
    for (const pemtra::test::LineFrameFate &fate : fates) {
        if (fate.sentAt < reopenedAt) continue;
        longestUnsent = std::max(longestUnsent, fate.sentAt - lastSent);
        lastSent = fate.sentAt;
    }
    if (!reads.empty()) longestUnsent = std::max(longestUnsent, reads.back().endedMs - lastSent);
    state.counters[prefix + "reads"] = static_cast<double>(reads.size());
    state.counters[prefix + "failed"] = failed;
    state.counters[prefix + "wrong"] = wrong;
    state.counters[prefix + "unsent_of_first_10"] = unsent;
    state.counters[prefix + "longest_unsent_ms"] = static_cast<double>(longestUnsent);
    state.counters[prefix + "first_good_ms"] = firstGoodMs;
}

// A drive in turn 2 s late, read (three registers in turn) for `forS`
// seconds, once at least, then restarted: what it owed is never answered,
// and it answers at once (in 5 ms).
void LateThenRestart(Tally &late, int64_t forS, const ReadFn &read)
{
    constexpr int lateMs = 2000;
    Emulator().AnswerInTurn(lateMs);
    QElapsedTimer clock;
    clock.start();
    size_t i = 0;
    do {
        late.Read(kRegisters[i++ % 3], read);
    } while (clock.elapsed() < forS * 1000);
    Emulator().AnswerInTurn(kOnTimeMs);
    Emulator().DriveRestarts();
}

void BM_ReopenedAfterRestart(benchmark::State &state)
{
    if (!OpenSerial(state, kOnTimeMs)) return;
    for (auto _ : state) {
        Emulator().PlayLine(kSeed);
        Tally late;
        LateThenRestart(late, state.range(0), OurRead);
        const qint64 reopenedAt = Emulator().LineNowMs();
        QElapsedTimer clock;
        clock.start();
        state.counters["identity_answered"] = TestOpensAgain() ? 1 : 0;
        state.counters["reopen_ms"] = Ms(clock);
        state.counters["late_reads"] = late.reads;
        state.counters["late_failed"] = late.failed;
        state.counters["late_wrong"] = late.wrong;
        ReadsAfterRestart(state, reopenedAt, OurRead);
        state.SetIterationTime(Seconds(clock));
#ifdef PEMTRA_HAVE_LIBMODBUS
        FreshDrive(kOnTimeMs);
        Emulator().PlayLine(kSeed);
        PlainClient client(Emulator().serialPath());
        if (!client.ok() || !FirstReads(state, client.Reads())) break;
        Tally bareLate;
        LateThenRestart(bareLate, state.range(0), client.Reads());
        const qint64 bareReopenedAt = Emulator().LineNowMs();
        if (!client.Reopen()) {
            state.SkipWithError("the libmodbus client did not open again");
            break;
        }
        ReadsAfterRestart(state, bareReopenedAt, client.Reads(), "libmodbus_");
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

// The echo setting changed on a live link: ticked (from unticked) or
// unticked, and whether the converter's echo on the line changes with it (put
// in or taken out as the box is ticked) or stays as it was.
struct EchoChange {
    bool tick = true;
    bool converterFollows = true;
    bool changed = true;  // else OK on the setting as it was
};

void BM_EchoChangedOnALiveLink(benchmark::State &state, EchoChange change)
{
    constexpr int runs = 3;
    constexpr int lateMs = 1200;
    constexpr size_t lateReads = 3;
    constexpr int reads = 40;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        int wrong = 0;
        int runsWrong = 0;
        int runsTold = 0;
        int failed = 0;
        int accepted = 0;
        double firstWrongMs = -1;
        double slowestMs = 0;
        Tally first;
        for (int run = 0; run < runs; ++run) {
            FreshDrive(kOnTimeMs);
            const bool before = change.changed ? !change.tick : change.tick;
            pemtra::test::LineTrouble trouble;
            trouble.echo = change.converterFollows ? before : true;
            Emulator().PlayLine(kSeed + static_cast<quint64>(run), trouble);
            LinkSettings(before);
            if (!pemtra::OpenCommChannel() || !pemtra::LinkState.PortOpen) {
                state.SkipWithError("the link did not open");
                break;
            }
            // Behind an echo the box does not declare, these may fail.
            for (uint16_t reg : kRegisters) first.Read(reg);
            Told told;
            Emulator().AnswerInTurn(lateMs);
            for (size_t i = 0; i < lateReads; ++i) {
                uint16_t value = 0;
                pemtra::ReadDriveRegisterQuiet(kStation, kRegisters[i], value);
            }
            Emulator().AnswerInTurn(kOnTimeMs);
            // The box clicked and the window's OK, the converter put in or
            // taken out with it where it follows.
            if (change.converterFollows) {
                trouble.echo = change.tick;
                Emulator().SetLineTrouble(trouble);
            }
            pemtra::CommSettings.EchoBack = change.tick;
            pemtra::CommSettingsForm form = pemtra::FormFromSettings();
            form.EchoBack = change.tick;
            QElapsedTimer sinceOk;
            sinceOk.start();
            pemtra::AcceptCommSettings(form);
            accepted += pemtra::LinkState.PortOpen ? 1 : 0;
            Tally after;
            for (int i = 0; i < reads; ++i) {
                const int wrongBefore = after.wrong;
                after.Read(kRegisters[3 + static_cast<size_t>(i) % (kRegisters.size() - 3)]);
                if (after.wrong > wrongBefore && firstWrongMs < 0) firstWrongMs = Ms(sinceOk);
            }
            wrong += after.wrong;
            runsWrong += after.wrong > 0 ? 1 : 0;
            runsTold += told.unasked ? 1 : 0;
            failed += after.failed;
            slowestMs = std::max(slowestMs, after.slowestMs);
        }
        state.SetIterationTime(Seconds(clock));
        state.counters["runs"] = runs;
        state.counters["link_kept"] = accepted;
        state.counters["wrong"] = wrong;
        state.counters["runs_with_wrong"] = runsWrong;
        state.counters["first_wrong_after_ok_ms"] = firstWrongMs;
        state.counters["runs_told_unasked"] = runsTold;
        state.counters["failed"] = failed;
        state.counters["slowest_read_ms"] = slowestMs;
        state.counters["first_failed"] = first.failed;
        state.counters["first_wrong"] = first.wrong;
    }
    pemtra::CloseCommChannel();
    pemtra::LinkState.EchoActive = false;
}

// ------------------------------------------------------------ copies, CPU over a minute

void BM_EveryReadAnsweredTwice(benchmark::State &state)
{
    constexpr int reads = 200;
    const pemtra::test::EmulatorFaults copies{.repeatAfterMs = 60};
    if (!OpenSerial(state, kOnTimeMs)) return;
    for (auto _ : state) {
        Told told;
        Emulator().SetFaults(copies);
        Tally tally;
        for (int i = 0; i < reads; ++i) tally.Read(RegisterOf(static_cast<size_t>(i)));
        state.SetIterationTime(tally.totalMs / 1000);
        tally.Report(state);
        state.counters["told_unasked"] = told.unasked ? 1 : 0;
        BesideLibmodbus(state, tally, reads, [&copies] { Emulator().SetFaults(copies); });
    }
    Emulator().SetFaults({});
    pemtra::bench::CloseEmulatorLink();
}

// Reads in turn by `read` for six slices of 10 s: what a read cost in each
// ("s<n>_cpu_us", "s<n>_thread_cpu_us", "s<n>_instructions" where counted),
// and the last slice's over the first's.
void ReadForAMinute(benchmark::State &state, const ReadFn &read, const std::string &prefix = {})
{
    constexpr int slices = 6;
    constexpr qint64 sliceMs = 10000;
    Tally all;
    std::vector<CpuCost> costs(slices);
    size_t n = 0;
    for (int slice = 0; slice < slices; ++slice) {
        const int before = all.reads;
        QElapsedTimer clock;
        clock.start();
        CpuCost &cost = costs[static_cast<size_t>(slice)];
        cost.Start();
        while (clock.elapsed() < sliceMs) all.Read(RegisterOf(n++), read);
        cost.Stop(all.reads - before);
        const std::string at = prefix + "s" + std::to_string(slice + 1) + "_";
        state.counters[at + "cpu_us"] = cost.CpuUs();
        state.counters[at + "thread_cpu_us"] = cost.ThreadCpuUs();
        if (cost.Instructions() >= 0) state.counters[at + "instructions"] = cost.Instructions();
    }
    state.counters[prefix + "reads"] = all.reads;
    state.counters[prefix + "failed"] = all.failed;
    state.counters[prefix + "wrong"] = all.wrong;
    state.counters[prefix + "read_ms"] = all.MeanMs();
    state.counters[prefix + "cpu_last_over_first"] = costs.back().CpuUs() / costs.front().CpuUs();
    state.counters[prefix + "thread_cpu_last_over_first"] = costs.back().ThreadCpuUs() / costs.front().ThreadCpuUs();
}

void BM_CpuOverAMinute(benchmark::State &state)
{
    if (!OpenSerial(state)) return;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ReadForAMinute(state, OurRead);
        state.SetIterationTime(Seconds(clock));
#ifdef PEMTRA_HAVE_LIBMODBUS
        PlainClient client(Emulator().serialPath());
        if (!client.ok()) {
            state.SkipWithError("no libmodbus client on the line");
            break;
        }
        ReadForAMinute(state, client.Reads(), "libmodbus_");
#endif
    }
    pemtra::bench::CloseEmulatorLink();
}

void LatePointArgs(benchmark::internal::Benchmark *bench)
{
    for (size_t i = 0; i < LatePoints().size(); ++i) bench->Arg(static_cast<int64_t>(i));
}

#define LINE_CASE(name) BENCHMARK(name)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond)

LINE_CASE(BM_Pieces)->Args({1, 16})->Args({3, 16})->Args({5, 12})->Args({0, 50});
LINE_CASE(BM_PiecesBehindEcho);
BENCHMARK_CAPTURE(BM_Cpu, Whole, false)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Cpu, Pieces, true)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
LINE_CASE(BM_LostOrDamaged)->Args({1, 0})->Args({5, 0})->Args({0, 5});
LINE_CASE(BM_NothingOnTheLine);
LINE_CASE(BM_SilentDriveQuietReads);
LINE_CASE(BM_SilentDriveMonitorPanel);
LINE_CASE(BM_NoiseSpell);
LINE_CASE(BM_OutageThenOtherRegister);
LINE_CASE(BM_EveryThirdUnanswered);
BENCHMARK_CAPTURE(BM_BackAfter, Outage, Spell::Outage)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BackAfter, Noise, Spell::Noise)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
LINE_CASE(BM_NextReadAfterUnanswered);
LINE_CASE(BM_ReopenedAfterLate);
LINE_CASE(BM_Babble);
LINE_CASE(BM_TwoStations)->Arg(300)->Arg(600)->Arg(1000)->Arg(1500)->Arg(2000)->Arg(3000);
LINE_CASE(BM_WriteAfterRead);
LINE_CASE(BM_UnansweredThenLate)->Arg(100)->Arg(500);
LINE_CASE(BM_LateDrive)->Apply(LatePointArgs);
LINE_CASE(BM_NoiseHeardThrough);
BENCHMARK_CAPTURE(BM_TroubleAfterCopies, Reopened, Before::Copies)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TroubleAfterCopies, ReopenedAfterPause, Before::CopiesThenPause)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TroubleAfterCopies, FreshLink, Before::FreshLink)
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
LINE_CASE(BM_ReopenedAfterRestart)->Arg(0)->Arg(30);
BENCHMARK_CAPTURE(BM_EchoChangedOnALiveLink, Ticked, EchoChange{true, true})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EchoChangedOnALiveLink, Unticked, EchoChange{false, true})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EchoChangedOnALiveLink, TickedBehindAnEcho, EchoChange{true, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_EchoChangedOnALiveLink, OkUnchanged, EchoChange{false, true, false})
    ->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
LINE_CASE(BM_EveryReadAnsweredTwice);
LINE_CASE(BM_CpuOverAMinute);

} // namespace

int main(int argc, char **argv) { return pemtra::bench::RunDriveBenchmarks(argc, argv); }
