#pragma once
// Small behaviours of a drive for the emulator: it runs and stops on its
// operation command, trips on a fault, gives a register different values on
// successive reads, refuses a register's writes, works through its requests
// one at a time, or answers each on its own time. Add them with
// DriveEmulator::addBehaviour; each works on both links.

#include "tests/DriveEmulator.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <array>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <map>

namespace pemtra::test {

// The operation command (register 1): a value with bit 0 runs the drive (bit
// 0 of the run state 0x0010 and of the status word 0x0020, the output
// frequency in register 65), 8 resets an active fault (status bit 3, fault
// code 128), any other value stops it.
class RunControl : public DriveBehaviour {
public:
    static constexpr uint16_t OperationRegister = 1;
    static constexpr uint16_t OutputFrequencyRegister = 65;
    static constexpr uint16_t FaultResetCommand = 8;

    // `runningFrequency`: register 65 (0.01 Hz) while the drive runs.
    explicit RunControl(uint16_t runningFrequency = 6000) : RunningFrequency(runningFrequency) {}

    void attach(DriveEmulator &drive) override;
    uint8_t onWrite(DriveEmulator &drive, uint16_t reg, uint16_t value) override;

private:
    uint16_t RunningFrequency;
};

// A fault trip: the fault code in 128, status bit 3, the fault history
// 144..147 (last first) moved down by one, and the signals at the fault in
// the trace registers 130..139.
class FaultTrips : public DriveBehaviour {
public:
    static constexpr uint16_t FaultCodeRegister = 128;
    static constexpr uint16_t FirstTraceRegister = 130;
    static constexpr uint16_t FirstHistoryRegister = 144;
    using Trace = std::array<uint16_t, 10>;  // 130..139 in order

    void attach(DriveEmulator &drive) override;
    void trip(uint16_t code, const Trace &trace = {});

private:
    DriveEmulator *Drive = nullptr;
};

// Each read of a scripted register gives the next of its values; after the
// last one the register keeps that value.
class ScriptedReads : public DriveBehaviour {
public:
    void script(uint16_t reg, std::initializer_list<uint16_t> values);
    void beforeRead(DriveEmulator &drive, uint16_t reg) override;

private:
    std::map<uint16_t, std::deque<uint16_t>> Pending;
};

// Every write to one register is answered with an exception and not stored.
class RefusedWrites : public DriveBehaviour {
public:
    // Exception 3 (illegal data value) unless told otherwise.
    explicit RefusedWrites(uint16_t reg, uint8_t exceptionCode = 3) : Reg(reg), ExceptionCode(exceptionCode) {}
    uint8_t onWrite(DriveEmulator &drive, uint16_t reg, uint16_t value) override;

private:
    uint16_t Reg;
    uint8_t ExceptionCode;
};

// A drive that takes `answerAfterMs` for an answer, and up to `variesByMs`
// more, drawn for each request from `seed`.
class TimedAnswers : public DriveBehaviour {
public:
    // For the requests that come from now on; those taken before keep their time.
    void setAnswerAfter(int answerAfterMs) { AnswerAfterMs = answerAfterMs; }
    void setVariesBy(int variesByMs) { VariesByMs = variesByMs; }

protected:
    TimedAnswers(int answerAfterMs, int variesByMs, quint32 seed)
        : AnswerAfterMs(answerAfterMs), VariesByMs(variesByMs), Random(seed)
    {
    }
    int drawAnswerMs() { return AnswerAfterMs + (VariesByMs > 0 ? Random.bounded(VariesByMs + 1) : 0); }

private:
    int AnswerAfterMs;
    int VariesByMs;
    QRandomGenerator Random;
};

// A drive that works through its requests one at a time, in the order they
// came: it takes a request up when it has answered the one before, and
// answers in its time after. Requests sent while it is busy queue up, so a
// master that resends gets answers ever later than its requests.
class QueuedAnswers : public TimedAnswers {
public:
    explicit QueuedAnswers(int answerAfterMs, int variesByMs = 0) : TimedAnswers(answerAfterMs, variesByMs, 4711)
    {
        Clock.start();
    }
    AnswerTiming answerTiming(DriveEmulator &drive) override;
    void restart() override { AnswerTimes.clear(); }

private:
    QElapsedTimer Clock;
    std::deque<qint64> AnswerTimes;  // of the answers still to go out
};

// A drive, or a gateway in front of it, that answers every request in its
// time after it came, whatever else it still has to answer. Unlike
// QueuedAnswers, a resend is answered as late as the request it repeats, not
// behind it.
class AnswersOnTheirOwn : public TimedAnswers {
public:
    explicit AnswersOnTheirOwn(int answerAfterMs, int variesByMs = 0, quint32 seed = 4711)
        : TimedAnswers(answerAfterMs, variesByMs, seed)
    {
    }
    AnswerTiming answerTiming(DriveEmulator &drive) override;
};

} // namespace pemtra::test
