/*
 * Gives the emulated drive its behaviours through the hooks of DriveBehaviour: registers are made
 * to exist on attach, writes are accepted with 0 or refused with an exception code, and reads and
 * answer times can be changed per request. Run state and faults are kept in the emulator's own
 * registers, so RunControl can reset a fault that FaultTrips raised.
 */
#include "tests/DriveBehaviours.h"

#include <algorithm>

namespace pemtra::test {

namespace {

constexpr uint16_t kRunBit = 0x0001;
constexpr uint16_t kFaultBit = 0x0008;

// Creates a missing register with 0 and keeps the value of one that already exists.
void EnsureRegister(DriveEmulator &drive, uint16_t reg)
{
    if (!drive.registerValue(reg)) drive.setRegister(reg, 0);
}

void ChangeBits(DriveEmulator &drive, uint16_t reg, uint16_t bits, bool set)
{
    const uint16_t old = drive.registerValue(reg).value_or(0);
    drive.setRegister(reg, set ? uint16_t(old | bits) : uint16_t(old & ~bits));
}

} // namespace

void RunControl::attach(DriveEmulator &drive) { EnsureRegister(drive, OutputFrequencyRegister); }

uint8_t RunControl::onWrite(DriveEmulator &drive, uint16_t reg, uint16_t value)
{
    if (reg != OperationRegister) return 0;
    // Tested before the run bit: 8 has bit 0 clear, so it would otherwise count as a stop. A reset
    // leaves the run state and output frequency alone.
    if (value == FaultResetCommand) {
        ChangeBits(drive, DriveEmulator::StatusRegister, kFaultBit, false);
        drive.setRegister(FaultTrips::FaultCodeRegister, 0);
        return 0;
    }
    const bool run = (value & kRunBit) != 0;
    ChangeBits(drive, DriveEmulator::RunStateRegister, kRunBit, run);
    ChangeBits(drive, DriveEmulator::StatusRegister, kRunBit, run);
    drive.setRegister(OutputFrequencyRegister, run ? RunningFrequency : 0);
    return 0;
}

void FaultTrips::attach(DriveEmulator &drive)
{
    Drive = &drive;
    EnsureRegister(drive, FaultCodeRegister);
    for (uint16_t i = 0; i < Trace().size(); ++i) EnsureRegister(drive, uint16_t(FirstTraceRegister + i));
    for (uint16_t i = 0; i < 4; ++i) EnsureRegister(drive, uint16_t(FirstHistoryRegister + i));
}

// The behaviour must have been attached first, since attach sets the drive used here and creates
// the history registers read below.
void FaultTrips::trip(uint16_t code, const Trace &trace)
{
    DriveEmulator &drive = *Drive;
    drive.setRegister(FaultCodeRegister, code);
    ChangeBits(drive, DriveEmulator::StatusRegister, kFaultBit, true);
    // Moves the oldest entry first: 146 to 147, 145 to 146, then 144 to 145. The other direction
    // would copy the newest code into every place.
    for (uint16_t i = 3; i > 0; --i)
        drive.setRegister(uint16_t(FirstHistoryRegister + i), *drive.registerValue(uint16_t(FirstHistoryRegister + i - 1)));
    drive.setRegister(FirstHistoryRegister, code);
    for (uint16_t i = 0; i < trace.size(); ++i) drive.setRegister(uint16_t(FirstTraceRegister + i), trace[i]);
}

void ScriptedReads::script(uint16_t reg, std::initializer_list<uint16_t> values)
{
    // Appends, so a second call for the same register continues its sequence.
    Pending[reg].insert(Pending[reg].end(), values);
}

void ScriptedReads::beforeRead(DriveEmulator &drive, uint16_t reg)
{
    const auto it = Pending.find(reg);
    if (it == Pending.end() || it->second.empty()) return;
    drive.setRegister(reg, it->second.front());
    it->second.pop_front();
}

uint8_t RefusedWrites::onWrite(DriveEmulator &, uint16_t reg, uint16_t)
{
    return reg == Reg ? ExceptionCode : 0;
}

// Worked example with 50 ms per answer: a request at 0 is answered at 50. One at 10 is taken up at
// 50 and answered at 100, so it returns 40 and 90, both counted from its arrival.
AnswerTiming QueuedAnswers::answerTiming(DriveEmulator &)
{
    const qint64 now = Clock.elapsed();
    while (!AnswerTimes.empty() && AnswerTimes.front() <= now) AnswerTimes.pop_front();
    const qint64 takeUp = AnswerTimes.empty() ? now : AnswerTimes.back();
    // One answer after the other, a moment apart, as a drive sends them.
    AnswerTimes.push_back(std::max(takeUp + drawAnswerMs(), AnswerTimes.empty() ? now : AnswerTimes.back() + 1));
    return {static_cast<int>(takeUp - now), static_cast<int>(AnswerTimes.back() - now), true};
}

AnswerTiming AnswersOnTheirOwn::answerTiming(DriveEmulator &)
{
    // Taken up at once whatever is pending: with 50 ms, a request at 10 is answered at 60 even if
    // another is still open.
    return {0, drawAnswerMs()};
}

} // namespace pemtra::test
