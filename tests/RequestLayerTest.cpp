// The request routines against the drive emulator, through the real serial
// port (a pseudo-terminal) and the real TCP client (127.0.0.1).

#include "comm/CommErrorReport.h"
#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/ModbusFrames.h"
#include "comm/ParameterTransfer.h"
#include "comm/ReplyChecks.h"
#include "comm/RequestLayer.h"
#include "comm/TransferSelection.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "comm/TransferState.h"
#include "platform/ProgramEvents.h"
#include "platform/ProgramOptions.h"
#include "platform/TimedWait.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveBehaviours.h"
#include "tests/DriveEmulator.h"
#include "app/InitGlobals.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pemtra {
void PrintTo(LinkMedium medium, std::ostream *out) { *out << (medium == LinkMedium::Serial ? "serial" : "Modbus/TCP"); }
} // namespace pemtra

namespace pemtra::test {
namespace {

using platform::ModalResult;

constexpr int kComPort = 4;
constexpr uint8_t kStation = DriveEmulator::DefaultStation;
// Long enough for an emulator in the same event loop to answer on a busy
// machine; every silent try waits this long.
constexpr int kResponseDelayMs = 150;
// Ten ticks of this make the Modbus/TCP reply time-out.
constexpr int kWatchdogMs = 15;
constexpr uint16_t kParameterRegister = 0x0180;  // b1-01, "Reference Source"
constexpr uint16_t kRunStateRegister = 0x0010;

enum class Routine { Write, WriteQuiet, WriteOnce, Read, ReadLogged, ReadQuiet, ReadQuietUncounted, ReadOnce };

const char *Name(Routine routine)
{
    switch (routine) {
    case Routine::Write: return "WriteDriveRegister";
    case Routine::WriteQuiet: return "WriteDriveRegisterQuiet";
    case Routine::WriteOnce: return "WriteDriveRegisterOnce";
    case Routine::Read: return "ReadDriveRegister";
    case Routine::ReadLogged: return "ReadDriveRegisterLogged";
    case Routine::ReadQuiet: return "ReadDriveRegisterQuiet";
    case Routine::ReadQuietUncounted: return "ReadDriveRegisterQuietUncounted";
    case Routine::ReadOnce: return "ReadDriveRegisterOnce";
    }
    return "?";
}

bool IsWrite(Routine routine)
{
    return routine == Routine::Write || routine == Routine::WriteQuiet || routine == Routine::WriteOnce;
}

struct Call {
    bool ok = false;
    uint16_t value = 0xBEEF;
    bool ignored = false;
    std::optional<WriteResult> write;
};

Call Exchange(Routine routine, uint16_t reg, uint16_t value = 0)
{
    Call call;
    WriteResult written = WriteResult::Failed;
    switch (routine) {
    case Routine::Write: call.ok = WriteDriveRegister(kStation, reg, value, written); break;
    case Routine::WriteQuiet: call.ok = WriteDriveRegisterQuiet(kStation, reg, value, written); break;
    case Routine::WriteOnce: call.ok = WriteDriveRegisterOnce(kStation, reg, value, written); break;
    case Routine::Read: call.ok = ReadDriveRegister(kStation, reg, call.value); break;
    case Routine::ReadLogged: call.ok = ReadDriveRegisterLogged(kStation, reg, call.value, call.ignored); break;
    case Routine::ReadQuiet: call.ok = ReadDriveRegisterQuiet(kStation, reg, call.value); break;
    case Routine::ReadQuietUncounted: call.ok = ReadDriveRegisterQuietUncounted(kStation, reg, call.value); break;
    case Routine::ReadOnce: call.ok = ReadDriveRegisterOnce(kStation, reg, call.value); break;
    }
    if (IsWrite(routine)) call.write = written;
    return call;
}

const std::vector<Routine> kAllRoutines{Routine::Write,    Routine::WriteQuiet, Routine::WriteOnce,
                                        Routine::Read,     Routine::ReadLogged, Routine::ReadQuiet,
                                        Routine::ReadQuietUncounted, Routine::ReadOnce};

std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

// The program-wide state a request reads and writes, back to its start values
// (a test may run several links one after another).
void ResetLinkRecords() { ResetProgramRecords(StateReset::BeforeTest); }

// ------------------------------------------------------------------ fixture

class RequestLayer : public ::testing::TestWithParam<LinkMedium> {
protected:
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    void SetUp() override
    {
        ResetLinkRecords();
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, kResponseDelayMs, kWatchdogMs);
    }

    void TearDown() override
    {
        DisconnectDriveLink();
        ResetLinkRecords();
    }

    static DriveLink &link() { return DriveLink::instance(); }
    bool serial() const { return GetParam() == LinkMedium::Serial; }
    size_t sends() const { return emulator_->requests().size(); }
    // Silent resends a medium makes before it reports: 4 on the serial link, none over Modbus/TCP.
    size_t tries(size_t serialTries) const { return serial() ? serialTries : 1; }

    void silence() { emulator_->setFaults(EmulatorFaults{.silent = true}); }

    SettingsSandbox settings_;
    std::unique_ptr<DriveEmulator> emulator_;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, RequestLayer, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp), MediumName);

// ------------------------------------------------------------------ success

TEST_P(RequestLayer, EveryRoutineExchangesOneRequestAndResetsTheFailures)
{
    for (Routine routine : kAllRoutines) {
        SCOPED_TRACE(Name(routine));
        platform::ScriptedMessages messages;
        emulator_->clearRequests();
        emulator_->setRegister(kParameterRegister, 3);
        LinkState.FailedCount = 7;

        const Call call = Exchange(routine, kParameterRegister, 4);

        EXPECT_TRUE(call.ok);
        ASSERT_EQ(sends(), 1u);
        EXPECT_EQ(emulator_->requests()[0].reg, kParameterRegister);
        EXPECT_TRUE(messages.shown().empty());
        EXPECT_FALSE(LinkState.RequestBusy);
        if (IsWrite(routine)) {
            EXPECT_EQ(call.write, WriteResult::Written);
            EXPECT_EQ(emulator_->registerValue(kParameterRegister), 4);
        } else {
            EXPECT_EQ(call.value, 3);
            EXPECT_FALSE(call.ignored);
        }
        // The logged read and the window write over Modbus/TCP keep the counter.
        const bool keeps = routine == Routine::ReadLogged || (routine == Routine::Write && !serial());
        EXPECT_EQ(LinkState.FailedCount, keeps ? 7 : 0);
    }
}

TEST_P(RequestLayer, RegisterGoesOutWithTheBaseAndTcpCarriesTheNextTransactionId)
{
    TransactionId = 65535;
    uint16_t value = 0;
    ASSERT_TRUE(ReadDriveRegister(kStation, DriveEmulator::SoftwareNumberRegister, value));
    EXPECT_EQ(value, DriveEmulator::DefaultSoftwareNumber);
    ASSERT_EQ(sends(), 1u);
    EXPECT_EQ(emulator_->requests()[0].reg, DriveEmulator::SoftwareNumberRegister);
    if (!serial()) {
        EXPECT_EQ(emulator_->requests()[0].transactionId, 0);
        EXPECT_EQ(TransactionId, 0);
    }
}

TEST_P(RequestLayer, EchoingConverterIsReadPastWhenEchoIsOnAndGarblesTheReplyWhenOff)
{
    if (!serial()) GTEST_SKIP() << "the echo is a serial converter's";
    // What the echo does, not a drive late for the response delay: on a busy
    // machine the emulator's echo and answer may take longer than the
    // fixture's wait, and the last try would then find nothing at all.
    CommSettings.ResponseDelay = 1000;
    emulator_->setEchoRequests(true);
    emulator_->setRegister(kParameterRegister, 9);
    uint16_t value = 0;

    LinkState.EchoActive = true;
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
    EXPECT_EQ(value, 9);
    EXPECT_TRUE(WriteDriveRegisterQuiet(kStation, kParameterRegister, 8));
    EXPECT_EQ(sends(), 2u);
    {
        // A refusal behind the echo is recognised as one and reported at once.
        platform::ScriptedMessages messages;
        emulator_->setFaults(EmulatorFaults{.exceptionCode = 2}, 1);
        EXPECT_FALSE(WriteDriveRegister(kStation, kParameterRegister, 7));
        EXPECT_EQ(sends(), 3u);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_TRUE(messages.last().text.endsWith(QStringLiteral("Register No. Error Reported by the Pemtra!")));
    }

    // Taken for the reply, the echoed request fails the byte-count check.
    LinkState.EchoActive = false;
    emulator_->clearRequests();
    platform::ScriptedMessages messages;
    EXPECT_FALSE(ReadDriveRegister(kStation, kParameterRegister, value));
    EXPECT_EQ(sends(), 5u);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("Number of Bytes Received does not match!"));
    EXPECT_EQ(messages.last().errorType, 2);
}

// A drive that works through a queue of answers, each 2.5 s after the one
// before: once it answered the first, another register's read cannot go out
// while the frames behind it may still answer. Once its whole time is up it
// fails with nothing sent; the drive is not silent, so the box says what
// held it and the count that closes the link on a silent drive stays, as
// the user asks for the read once more (held again) and then gives it up.
TEST_P(RequestLayer, AReadHeldBackPastItsTimeFailsSayingWhyAndCountsNoSilence)
{
    if (!serial()) GTEST_SKIP() << "only the serial line holds a request back";
    emulator_->addBehaviour<QueuedAnswers>(2500);
    uint16_t value = 0;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, DriveEmulator::SoftwareNumberRegister, value));
    ASSERT_TRUE(platform::WaitUntilOrTimeout([] { return DriveLink::instance().COMM1.bytesWaiting() > 0; }, 10000));
    const size_t sent = sends();
    const int failed = LinkState.FailedCount;
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Retry);
    messages.answer(ModalResult::Abort);
    EXPECT_FALSE(ReadDriveRegister(kStation, kParameterRegister, value));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(sends(), sent) << "the read went out";
    ASSERT_EQ(messages.shown().size(), 2u);
    for (const auto &shown : messages.shown())
        EXPECT_EQ(shown.text,
                  QStringLiteral("The Pemtra is still answering earlier requests: this one could not be sent in time!"));
    EXPECT_EQ(LinkState.FailedCount, failed);
}

// ------------------------------------------------------------------ silent drive

struct SilentCase {
    Routine routine;
    size_t serialSends;
    int serialFailedRise;
    int tcpFailedRise;
    bool window;
};

TEST_P(RequestLayer, SilentDriveTriesCountsAndReportsByRoutine)
{
    const SilentCase cases[] = {
        {Routine::Write, 5, 1, 0, true},
        {Routine::WriteQuiet, 5, 1, 1, false},
        {Routine::WriteOnce, 1, 1, 1, false},
        {Routine::Read, 5, 1, 1, true},
        {Routine::ReadLogged, 5, 0, 0, true},
        {Routine::ReadQuiet, 5, 5, 1, false},
        {Routine::ReadQuietUncounted, 5, 1, 1, false},
        {Routine::ReadOnce, 1, 1, 1, false},
    };
    silence();
    for (const SilentCase &c : cases) {
        SCOPED_TRACE(Name(c.routine));
        platform::ScriptedMessages messages;
        messages.answer(ModalResult::Abort);
        emulator_->clearRequests();
        LinkState.FailedCount = 2;

        const Call call = Exchange(c.routine, kParameterRegister, 1);

        EXPECT_FALSE(call.ok);
        EXPECT_EQ(sends(), tries(c.serialSends));
        EXPECT_EQ(LinkState.FailedCount, 2 + (serial() ? c.serialFailedRise : c.tcpFailedRise));
        EXPECT_FALSE(LinkState.RequestBusy);
        if (IsWrite(c.routine)) {
            EXPECT_EQ(call.write, WriteResult::Failed);
        } else {
            EXPECT_EQ(call.value, 0);
            EXPECT_FALSE(call.ignored);
        }
        if (!c.window) {
            EXPECT_TRUE(messages.shown().empty());
            continue;
        }
        ASSERT_EQ(messages.shown().size(), 1u);
        const platform::MessageBoxRequest &shown = messages.last();
        EXPECT_EQ(shown.kind, platform::MessageKind::CommError);
        EXPECT_EQ(shown.caption, QStringLiteral("Error Detected"));
        EXPECT_EQ(shown.text, QStringLiteral("Timeout: No message received from the Pemtra!"));
        // A read over Modbus/TCP that hears nothing is type 5; a write there, and every serial one, type 1.
        EXPECT_EQ(shown.errorType, !serial() && !IsWrite(c.routine) ? 5 : 1);
        // Ignore only for the logged read on the serial link (mode 5).
        const bool ignoreOffered = serial() && c.routine == Routine::ReadLogged;
        EXPECT_EQ((shown.buttons & platform::ButtonIgnore) != 0, ignoreOffered);
        EXPECT_EQ(CommErrorState.ErrorType, shown.errorType);
    }
}

TEST_P(RequestLayer, RetryResendsOnceAndReportsTheNextFailureAtOnce)
{
    silence();
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Retry);
    messages.answer(ModalResult::Abort);
    LinkState.FailedCount = 0;
    uint16_t value = 1;

    EXPECT_FALSE(ReadDriveRegister(kStation, kParameterRegister, value));

    EXPECT_EQ(value, 0);
    EXPECT_EQ(messages.shown().size(), 2u);
    EXPECT_EQ(sends(), tries(5) + 1);
    EXPECT_EQ(LinkState.FailedCount, 2);  // one for the Retry, one for the Abort
    if (!serial()) {
        // Every try carries its own transaction identifier.
        EXPECT_EQ(static_cast<uint16_t>(emulator_->requests()[1].transactionId - emulator_->requests()[0].transactionId), 1);
    }
}

TEST_P(RequestLayer, WindowWriteOverTcpNeverCountsFailures)
{
    silence();
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Retry);
    messages.answer(ModalResult::Abort);
    LinkState.FailedCount = 4;

    EXPECT_FALSE(WriteDriveRegister(kStation, kParameterRegister, 1));
    EXPECT_EQ(LinkState.FailedCount, serial() ? 6 : 4);
}

TEST_P(RequestLayer, DriveThatComesBackWithinTheTriesIsNotReported)
{
    emulator_->setFaults(EmulatorFaults{.silent = true}, 2);
    platform::ScriptedMessages messages;
    uint16_t value = 0;
    LinkState.FailedCount = 0;

    const bool ok = ReadDriveRegisterQuiet(kStation, kParameterRegister, value);
    if (serial()) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(sends(), 3u);
        EXPECT_EQ(LinkState.FailedCount, 0);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(sends(), 1u);
        EXPECT_EQ(LinkState.FailedCount, 1);
    }
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(RequestLayer, KeypadRaisingTheRetryCountCutsTheResendsShort)
{
    if (!serial()) GTEST_SKIP() << "Modbus/TCP makes no silent resends";
    silence();
    // The keypad closes while the first try waits.
    bool closed = false;
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, [&closed] {
        if (!closed) LinkState.RetryCount = 3;
        closed = true;
    });
    uint16_t value = 0;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
    EXPECT_EQ(sends(), 2u);
}

// ------------------------------------------------------------------ late, garbled and refusing drives

TEST_P(RequestLayer, LateReplyIsTakenWhileTheWaitRunsAndMissedAfterIt)
{
    platform::ScriptedMessages messages;
    uint16_t value = 0;
    emulator_->setRegister(kParameterRegister, 6);

    emulator_->setFaults(EmulatorFaults{.lateByMs = 20}, 1);
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
    EXPECT_EQ(value, 6);
    EXPECT_EQ(sends(), 1u);

    // Past the wait: the serial link resends and takes the late answer (the
    // same register) in the next try; Modbus/TCP fails at once.
    emulator_->clearRequests();
    const int late = serial() ? kResponseDelayMs + kResponseDelayMs / 2 : 20 * kWatchdogMs;
    emulator_->setFaults(EmulatorFaults{.lateByMs = late}, 1);
    const bool ok = ReadDriveRegisterQuiet(kStation, kParameterRegister, value);
    EXPECT_EQ(ok, serial());
    EXPECT_EQ(sends(), serial() ? 2u : 1u);
    EXPECT_TRUE(messages.shown().empty());
    if (!serial()) {
        // The late answer arrives after the request gave up; the next request
        // drops it as an earlier request's and takes its own.
        ASSERT_TRUE(WaitFor([&] { return ReceiveBuffer.Received; }));
        value = 0;
        EXPECT_TRUE(ReadDriveRegisterOnce(kStation, kParameterRegister, value));
        EXPECT_EQ(value, 6);
    }
}

// Late answers, each given by the emulator to the request it answers.
class LateAnswers {
public:
    // Every `every`-th request the emulator receives (the first included) is answered `lateByMs` late.
    LateAnswers(DriveEmulator &emulator, int every, int lateByMs)
    {
        m_connection = QObject::connect(&emulator, &DriveEmulator::requestReceived, &emulator,
                                        [&emulator, every, lateByMs, count = 0]() mutable {
                                            if (count++ % every == 0)
                                                emulator.setFaults(EmulatorFaults{.lateByMs = lateByMs}, 1);
                                        });
    }
    ~LateAnswers() { QObject::disconnect(m_connection); }
    LateAnswers(const LateAnswers &) = delete;
    LateAnswers &operator=(const LateAnswers &) = delete;

private:
    QMetaObject::Connection m_connection;
};

// Later than a try waits, but in time for the try after it: a serial resend
// gets the first try's answer, a Modbus/TCP request has given up.
int LateAnswerMs(bool serial) { return serial ? kResponseDelayMs * 6 / 5 : 15 * kWatchdogMs; }

TEST_P(RequestLayer, LateAnswerIsNeverTakenForTheNextRead)
{
    const std::vector<std::pair<uint16_t, uint16_t>> registers{
        {DriveEmulator::SoftwareNumberRegister, DriveEmulator::DefaultSoftwareNumber},
        {0x0100, 1}, {0x0101, 2}, {0x0102, 3}, {0x0103, 4}};
    for (const auto &[reg, value] : registers) emulator_->setRegister(reg, value);
    const struct {
        const char *name;
        int lateEvery;
    } cases[] = {{"every answer late", 1}, {"every other answer late", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LateAnswers late(*emulator_, c.lateEvery, LateAnswerMs(serial()));
        for (size_t i = 0; i < registers.size(); ++i) {
            SCOPED_TRACE(i);
            uint16_t value = 0;
            const bool ok = ReadDriveRegisterQuiet(kStation, registers[i].first, value);
            if (ok) {
                EXPECT_EQ(value, registers[i].second);
            }
            // The serial link resends until the answer comes; over Modbus/TCP a
            // request answered in time gets its own reply, also while the late
            // answer to the request before it still comes in.
            if (serial() || (c.lateEvery == 2 && i % 2 == 1)) {
                EXPECT_TRUE(ok);
            }
        }
    }
}

TEST_P(RequestLayer, LateAnswersLeaveEveryValueOfAWholeSetReceiveItsOwn)
{
    // Five parameters of the built-in table, taking any value up to 60000 as
    // it comes and each holding its own in the drive; the others left out.
    const ParameterTableRestore restore;
    constexpr int kReceived = 5;
    const std::vector<std::pair<int, uint16_t>> received = ReceiveOwnValues(*emulator_, kReceived);
    ASSERT_EQ(received.size(), size_t(kReceived));
    CommSettings.NodeAddress = kStation;
    const LateAnswers late(*emulator_, 2, LateAnswerMs(serial()));
    platform::ScriptedMessages messages;
    for (int i = 0; i < 2 * kReceived; ++i) messages.answer(ModalResult::Retry);
    TransferAborted = false;

    ReceiveAllParameters(ParameterTable, 0);

    EXPECT_FALSE(TransferAborted);
    for (const auto &[index, value] : received) EXPECT_EQ(ParameterTable[index].StagedValue, value) << index;
    // Over Modbus/TCP a late answer is a time-out that the user retries, and
    // the retry gets its own reply; the serial link resends by itself.
    EXPECT_LE(messages.shown().size(), serial() ? 0u : size_t(kReceived));
    for (const platform::MessageBoxRequest &shown : messages.shown())
        EXPECT_EQ(shown.text, QStringLiteral("Timeout: No message received from the Pemtra!"));
}

TEST_P(RequestLayer, EarlierTcpReplyIsDroppedAndTheWaitGoesOnForItsOwn)
{
    if (serial()) GTEST_SKIP() << "a serial reply carries no transaction identifier";
    emulator_->setRegister(kParameterRegister, 6);
    emulator_->setRegister(kRunStateRegister, 2);
    // Answered after its request gave up, while the next request waits.
    emulator_->setFaults(EmulatorFaults{.lateByMs = 20 * kWatchdogMs}, 1);
    uint16_t value = 0;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));

    TickTimers::instance().setWatchdogInterval(4 * kWatchdogMs);
    platform::ScriptedMessages messages;
    EXPECT_TRUE(ReadDriveRegister(kStation, kRunStateRegister, value));
    EXPECT_EQ(value, 2);
    EXPECT_EQ(sends(), 2u);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(RequestLayer, TcpReplyInPiecesTooFarApartCostsOnlyItsOwnRequest)
{
    if (serial()) GTEST_SKIP() << "the serial reply is collected whole or not at all";
    const std::vector<std::pair<uint16_t, uint16_t>> registers{
        {0x0100, 1}, {0x0101, 2}, {0x0102, 3}, {0x0103, 4}, {0x0104, 5}};
    for (const auto &[reg, value] : registers) emulator_->setRegister(reg, value);
    // The rest of the first reply comes after its request gave up, while the next one waits.
    TickTimers::instance().setWatchdogInterval(10);
    emulator_->setFaults(EmulatorFaults{.splitAfter = 5, .splitGapMs = 150}, 1);
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Abort);

    for (size_t i = 0; i < registers.size(); ++i) {
        SCOPED_TRACE(i);
        uint16_t value = 0;
        const bool ok = ReadDriveRegister(kStation, registers[i].first, value);
        if (i > 0) {
            EXPECT_TRUE(ok);
        }
        if (ok) {
            EXPECT_EQ(value, registers[i].second);
        }
    }
    EXPECT_LE(messages.shown().size(), 1u);
}

TEST_P(RequestLayer, NewTcpConnectionOwesNoRestOfAReplyOfTheOldOne)
{
    if (serial()) GTEST_SKIP() << "only a Modbus/TCP connection is made again";
    emulator_->setRegister(kParameterRegister, 6);
    // Half a reply, then the link is made again before the rest comes.
    emulator_->setFaults(EmulatorFaults{.splitAfter = 7, .splitGapMs = 60000}, 1);
    uint16_t value = 0;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
    link().IPPORT1.disconnectFromHost();
    ASSERT_TRUE(link().IPPORT1.connectAndWait(QStringLiteral("127.0.0.1"), emulator_->tcpPort(), 10000));
    LinkState.Online = LinkState.PortOpen = true;

    // The first reply on the new connection is the request's own.
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
    EXPECT_EQ(value, 6);
}

TEST_P(RequestLayer, GarbledReplyIsResentThenReported)
{
    EmulatorFaults garbled;
    if (serial()) {
        garbled.badCrc = true;
    } else {
        garbled.wrongTransactionId = true;
    }
    emulator_->setFaults(garbled);
    platform::ScriptedMessages messages;
    uint16_t value = 0;

    EXPECT_FALSE(ReadDriveRegister(kStation, kParameterRegister, value));

    EXPECT_EQ(sends(), tries(5));
    ASSERT_EQ(messages.shown().size(), 1u);
    // Over Modbus/TCP a reply with another transaction identifier answers
    // nothing: the request waits for its own until the time-out.
    EXPECT_EQ(messages.last().text, serial() ? QStringLiteral("Received CRC does not match!")
                                             : QStringLiteral("Timeout: No message received from the Pemtra!"));
    EXPECT_EQ(messages.last().errorType, serial() ? 2 : 5);
}

TEST_P(RequestLayer, RefusedWriteIsReportedAtOnceWithTheRegisterAndItsText)
{
    emulator_->setFaults(EmulatorFaults{.exceptionCode = 3});
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Abort);
    LinkState.FailedCount = 0;
    WriteResult result = WriteResult::Written;

    EXPECT_FALSE(WriteDriveRegister(kStation, kParameterRegister, 99, result));

    EXPECT_EQ(result, WriteResult::Failed);
    EXPECT_EQ(sends(), 1u);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, DescribeRegister(WireRegister(kParameterRegister, CommSettings.RegisterBase)) +
                                        QStringLiteral("Write-in Upper/lower Limit Error"));
    EXPECT_TRUE(messages.last().text.startsWith(QStringLiteral("b1-01 ")));
    EXPECT_EQ(messages.last().errorType, 3);
    EXPECT_NE(messages.last().buttons & platform::ButtonIgnore, 0u);
    EXPECT_EQ(LinkState.FailedCount, serial() ? 1 : 0);
}

TEST_P(RequestLayer, IgnoredRefusalPassesTheWriteOnWithoutWritingIt)
{
    emulator_->setFaults(EmulatorFaults{.exceptionCode = 7});
    emulator_->setRegister(kParameterRegister, 1);
    LinkState.FailedCount = 3;

    // Answered in the window.
    {
        platform::ScriptedMessages messages;
        messages.answer(ModalResult::Ignore);
        WriteResult result = WriteResult::Written;
        EXPECT_TRUE(WriteDriveRegister(kStation, kParameterRegister, 2, result));
        EXPECT_EQ(result, WriteResult::PassedOn);
        EXPECT_EQ(messages.shown().size(), 1u);
    }
    // Answered by the option, without a window and without a resend.
    ProgramOptions.IgnoreCommErrors = true;
    emulator_->clearRequests();
    {
        platform::ScriptedMessages messages;
        WriteResult result = WriteResult::Written;
        EXPECT_TRUE(WriteDriveRegister(kStation, kParameterRegister, 2, result));
        EXPECT_EQ(result, WriteResult::PassedOn);
        EXPECT_TRUE(messages.shown().empty());
        EXPECT_EQ(sends(), 1u);
    }
    EXPECT_EQ(emulator_->registerValue(kParameterRegister), 1);
    // Counted as the exchange that did take place.
    EXPECT_EQ(LinkState.FailedCount, serial() ? 0 : 3);
}

TEST_P(RequestLayer, OptionDoesNotSuppressReportsWithoutIgnore)
{
    ProgramOptions.IgnoreCommErrors = true;
    silence();
    platform::ScriptedMessages messages;
    uint16_t value = 0;
    EXPECT_FALSE(ReadDriveRegister(kStation, kParameterRegister, value));
    EXPECT_EQ(messages.shown().size(), 1u);
}

TEST_P(RequestLayer, RefusedReadIsAShortReply)
{
    emulator_->setFaults(EmulatorFaults{.exceptionCode = 2});
    platform::ScriptedMessages messages;
    uint16_t value = 0;

    EXPECT_FALSE(ReadDriveRegister(kStation, kParameterRegister, value));

    EXPECT_EQ(sends(), tries(5));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("Not enough data received from the Pemtra!"));
    EXPECT_EQ(messages.last().errorType, serial() ? 2 : 4);
}

TEST_P(RequestLayer, QuietWriteTakesARefusalForAShortReply)
{
    emulator_->setFaults(EmulatorFaults{.exceptionCode = 2});
    platform::ScriptedMessages messages;
    WriteResult result = WriteResult::Written;
    EXPECT_FALSE(WriteDriveRegisterQuiet(kStation, kParameterRegister, 1, result));
    EXPECT_EQ(result, WriteResult::Failed);
    EXPECT_EQ(sends(), tries(5));
    EXPECT_TRUE(messages.shown().empty());
}

TEST_P(RequestLayer, LoggedReadIgnoredOnTheSerialLinkGivesZeroAndTheFlag)
{
    silence();
    ProgramOptions.IgnoreCommErrors = true;
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Abort);
    LinkState.FailedCount = 0;
    uint16_t value = 5;
    bool ignored = true;

    const bool ok = ReadDriveRegisterLogged(kStation, kParameterRegister, value, ignored);

    EXPECT_EQ(value, 0);
    EXPECT_EQ(sends(), tries(5));
    EXPECT_EQ(LinkState.FailedCount, 0);
    if (serial()) {
        EXPECT_TRUE(ok);
        EXPECT_TRUE(ignored);
        EXPECT_TRUE(messages.shown().empty());
    } else {
        // Over Modbus/TCP the report offers no Ignore, so the option does not apply.
        EXPECT_FALSE(ok);
        EXPECT_FALSE(ignored);
        EXPECT_EQ(messages.shown().size(), 1u);
    }
}

// ------------------------------------------------------------------ link state

TEST_P(RequestLayer, ClosedLinkFailsEverySendAtOnce)
{
    const struct {
        Routine routine;
        int failedRise;
    } cases[] = {
        {Routine::Write, 0},     {Routine::WriteQuiet, 1}, {Routine::WriteOnce, 1},          {Routine::Read, 1},
        {Routine::ReadLogged, 0}, {Routine::ReadQuiet, 1}, {Routine::ReadQuietUncounted, 1}, {Routine::ReadOnce, 1},
    };
    LinkState.PortOpen = false;
    for (const auto &c : cases) {
        SCOPED_TRACE(Name(c.routine));
        platform::ScriptedMessages messages;
        LinkState.FailedCount = 0;
        EXPECT_FALSE(Exchange(c.routine, kParameterRegister).ok);
        EXPECT_EQ(LinkState.FailedCount, c.failedRise);
        EXPECT_TRUE(messages.shown().empty());
        EXPECT_FALSE(LinkState.RequestBusy);
    }
    EXPECT_EQ(sends(), 0u);
}

TEST_P(RequestLayer, NoMediumSelectedEndsTheRequest)
{
    SettingsWindowStandIn window;
    window.medium = 2;
    uint16_t value = 0;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
    EXPECT_EQ(sends(), 0u);
}

TEST_P(RequestLayer, SettingsWindowChoosesTheMedium)
{
    // The stored medium says the other one; the window's choice wins.
    CommSettings.Medium = serial() ? 1 : 0;
    const int chosen = serial() ? 0 : 1;
    SettingsWindowStandIn window;
    window.medium = chosen;
    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
    ASSERT_EQ(sends(), 1u);
    EXPECT_EQ(emulator_->requests()[0].link,
              serial() ? EmulatorRequest::Link::Serial : EmulatorRequest::Link::Tcp);
}

TEST_P(RequestLayer, WritesToAnUnconfirmedDeviceSendNothing)
{
    LinkState.WritesAllowed = false;
    LinkState.FailedCount = 0;
    platform::ScriptedMessages messages;
    for (Routine routine : {Routine::Write, Routine::WriteQuiet, Routine::WriteOnce}) {
        SCOPED_TRACE(Name(routine));
        const Call call = Exchange(routine, kParameterRegister, 5);
        EXPECT_FALSE(call.ok);
        EXPECT_EQ(call.write, WriteResult::NotSent);
    }
    EXPECT_EQ(sends(), 0u);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_EQ(LinkState.FailedCount, 0);
    // Reading stays possible.
    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));
}

TEST_P(RequestLayer, RequestStartedDuringAnotherFailsAtOnceAndLeavesItAlone)
{
    emulator_->setRegister(kParameterRegister, 12);
    emulator_->setFaults(EmulatorFaults{.lateByMs = 10}, 1);
    LinkState.FailedCount = 3;
    struct Seen {
        bool done = false;
        bool readOk = true;
        uint16_t readValue = 1;
        bool writeOk = true;
        WriteResult write = WriteResult::Written;
        bool turnedAway = false;
        bool busy = false;
        uint16_t transactionId = 0;
        int failed = 0;
        int retries = 0;
    } seen;
    const uint16_t transactionBefore = TransactionId;
    // The nested requests run from the event loop while the outer one waits.
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(), [&] {
        if (seen.done) return;
        seen.done = true;
        seen.busy = RequestInProgress() && LinkState.RequestBusy;
        seen.readOk = ReadDriveRegister(kStation, DriveEmulator::SoftwareNumberRegister, seen.readValue);
        seen.writeOk = WriteDriveRegister(kStation, kParameterRegister, 1, seen.write);
        seen.turnedAway = RequestTurnedAway();
        seen.transactionId = TransactionId;
        seen.failed = LinkState.FailedCount;
        seen.retries = LinkState.RetryCount;
    }, Qt::QueuedConnection);
    platform::ScriptedMessages messages;
    uint16_t value = 0;

    EXPECT_TRUE(ReadDriveRegister(kStation, kParameterRegister, value));

    EXPECT_EQ(value, 12);
    ASSERT_TRUE(seen.done);
    EXPECT_TRUE(seen.busy);
    EXPECT_FALSE(seen.readOk);
    EXPECT_EQ(seen.readValue, 0);
    EXPECT_FALSE(seen.writeOk);
    EXPECT_EQ(seen.write, WriteResult::LineBusy);
    EXPECT_TRUE(seen.turnedAway);
    // The request that ran was not turned away.
    EXPECT_FALSE(RequestTurnedAway());
    EXPECT_EQ(seen.transactionId, serial() ? transactionBefore : static_cast<uint16_t>(transactionBefore + 1));
    EXPECT_EQ(seen.failed, 3);
    EXPECT_EQ(seen.retries, 0);
    EXPECT_EQ(sends(), 1u);
    EXPECT_EQ(emulator_->registerValue(kParameterRegister), 12);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(RequestInProgress());
    EXPECT_FALSE(LinkState.RequestBusy);
}

// The link lost while a request waits (the station ends the connection, or
// the main window's rule closes it from its timer) is told once the request
// has ended: a window answering the notice can open the link and ask the
// drive at once.
TEST_P(RequestLayer, LinkLostDuringARequestIsToldOnceItHasEnded)
{
    ConnectPortStatusEvents();
    emulator_->setRegister(DriveEmulator::SoftwareNumberRegister, 30031);
    const struct Case {
        const char *name;
        bool tcpOnly;
        std::function<void()> lose;
    } cases[] = {
        {"the station ends the connection", true,
         [this] { emulator_->setFaults(EmulatorFaults{.dropConnection = true}, 1); }},
        {"the failures close the link", false,
         [this] {
             silence();
             QTimer::singleShot(kResponseDelayMs / 3, [] { CloseLostLink(); });
         }},
    };
    for (const Case &c : cases) {
        if (c.tcpOnly && serial()) continue;
        SCOPED_TRACE(c.name);
        struct Told {
            int times = 0;
            bool inRequest = true;
            bool readOk = false;
            uint16_t value = 0;
        } told;
        const QMetaObject::Connection notice =
            QObject::connect(&ProgramEvents::instance(), &ProgramEvents::linkWentOffline, [&] {
                ++told.times;
                told.inRequest = RequestInProgress() || LinkState.RequestBusy;
                emulator_->clearFaults();
                DisconnectDriveLink();
                ConnectDriveLink(*emulator_, GetParam(), kComPort, kResponseDelayMs, kWatchdogMs);
                told.readOk = ReadDriveRegisterQuiet(kStation, DriveEmulator::SoftwareNumberRegister, told.value);
            });
        LinkState.Online = true;
        c.lose();
        uint16_t value = 0;

        EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, kParameterRegister, value));

        QObject::disconnect(notice);
        EXPECT_EQ(told.times, 1);
        EXPECT_FALSE(told.inRequest);
        EXPECT_TRUE(told.readOk);
        EXPECT_EQ(told.value, 30031);
        EXPECT_TRUE(LinkState.Online);
    }
}

// The user's Retry of a request whose link went down while its report was up
// (the station went away, or the failures closed the link) connects it again
// first and sends the request again; while it cannot be connected the report
// comes again, and Abort ends the request. It is the link that was lost that
// comes back, as it was opened, whatever the settings window shows by now
// (another port and speed, a station where nothing listens); the serial port
// is opened only after the line had the settle wait of an opening.
TEST_P(RequestLayer, RetryOnALostLinkConnectsAgainAndSendsTheRequestAgain)
{
    ConnectPortStatusEvents();
    constexpr int kShownComPort = kComPort + 1;
    constexpr int kLostSpeed = 19200;
    MapComPort(kShownComPort, QStringLiteral("/nonexistent-pemtra-test/ttyS%1").arg(kShownComPort - 1));
    SettingsWindowStandIn window;
    window.form = [] {
        CommSettingsForm form = FormFromSettings();
        form.PortIndex = kShownComPort - 1;
        form.BaudRateIndex = 0;
        form.Hosts.fill(QStringLiteral("127.0.0.1"));
        form.Ports.fill(QStringLiteral("1"));  // nothing listens there
        return form;
    };
    if (serial()) {
        ASSERT_TRUE(link().COMM1.open(kComPort, {.BaudRate = kLostSpeed}));
        ASSERT_EQ(emulator_->serialLineSpeed(), kLostSpeed);
    }
    // Ticks of the opening's 25 ms wait, counted while the serial port is closed.
    int closedTicks = 0;
    const QMetaObject::Connection ticking = QObject::connect(&TickTimers::instance().Delay, &QTimer::timeout, [&] {
        if (serial() && !link().COMM1.isOpen()) ++closedTicks;
    });
    const struct Case {
        const char *name;
        bool driveBack;  // the drive is back before the second Retry
    } cases[] = {{"the drive comes back", true}, {"the drive stays away", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->clearRequests();
        emulator_->setRegister(kParameterRegister, 0);
        silence();
        EventLogLines log;
        ProgramEventCount offline(&ProgramEvents::linkWentOffline);
        platform::ScriptedMessages messages;
        // Retry at the first report, as the link is lost under the request,
        // and at the second, the drive back or still away; then give up.
        struct LostLink : platform::BoxAnswer {
            LostLink(DriveEmulator &emulator, bool serial, bool driveBack)
                : emulator(emulator), serial(serial), driveBack(driveBack)
            {
            }
            ModalResult answerBox(const platform::MessageBoxRequest &) override
            {
                if (++reports == 1) {
                    if (serial) {
                        CloseLostLink();
                    } else {
                        emulator.stopTcp();
                        EXPECT_TRUE(WaitFor([] { return !LinkState.PortOpen; }));
                    }
                } else if (driveBack) {
                    emulator.clearFaults();
                    EXPECT_TRUE(serial || emulator.startTcp());
                    emulator.clearRequests();
                }
                return ModalResult::Retry;
            }
            DriveEmulator &emulator;
            const bool serial;
            const bool driveBack;
            int reports = 0;
        } lostLink(*emulator_, serial(), c.driveBack);
        messages.answerWith(lostLink);
        messages.answerWith(lostLink);
        messages.answer(ModalResult::Abort);
        WriteResult result = WriteResult::Failed;

        const bool ok = WriteDriveRegister(kStation, kParameterRegister, 7, result);

        EXPECT_EQ(ok, c.driveBack);
        EXPECT_EQ(messages.shown().size(), c.driveBack ? 2u : 3u);
        EXPECT_EQ(log.lines.count(QStringLiteral("Communication OFFLINE: the drive stopped answering")), 1);
        // Over Modbus/TCP the second report came without a send: the station refused the connection.
        const bool reopened = c.driveBack || serial();
        EXPECT_EQ(LinkState.Online, reopened);
        EXPECT_EQ(offline.count, reopened ? 0 : 1);
        if (reopened) {
            EXPECT_TRUE(LinkState.PortOpen);
            EXPECT_EQ(LinkState.Loss, LinkLoss::None);
            if (serial()) {
                EXPECT_EQ(link().COMM1.devicePath(), emulator_->serialDevicePath());
                EXPECT_EQ(emulator_->serialLineSpeed(), kLostSpeed);
                EXPECT_GE(closedTicks, 5) << "an opening lets the line settle for 5 ticks (125 ms)";
            } else {
                EXPECT_EQ(link().IPPORT1.port(), emulator_->tcpPort());
            }
            // The drive the request began on: it may be written to as before.
            EXPECT_TRUE(LinkState.WritesAllowed);
            EXPECT_EQ(log.lines.count(QStringLiteral("Communication ONLINE")), 1) << log.lines.join('|').toStdString();
        } else {
            EXPECT_EQ(LinkState.Loss, LinkLoss::DriveStoppedAnswering);
        }
        if (c.driveBack) {
            // The same write once more, taken by the drive.
            EXPECT_EQ(result, WriteResult::Written);
            const auto writes = RegisterWrites(emulator_->requests());
            ASSERT_FALSE(writes.empty());
            EXPECT_EQ(writes.front(), std::make_pair(kParameterRegister, uint16_t(7)));
            EXPECT_EQ(emulator_->registerValue(kParameterRegister), 7);
        } else {
            EXPECT_EQ(emulator_->registerValue(kParameterRegister), 0);
            emulator_->clearFaults();
            ASSERT_TRUE(emulator_->startTcp() || serial());
            DisconnectDriveLink();
            ConnectDriveLink(*emulator_, GetParam(), kComPort, kResponseDelayMs, kWatchdogMs);
        }
    }
    QObject::disconnect(ticking);
}

// A wait that ended on a tick instead of the data would take ten watchdog
// intervals (or the whole response delay); both are set far beyond the guard.
TEST_P(RequestLayer, RequestEndsOnTheReplyNotOnATimeOut)
{
    CommSettings.ResponseDelay = 60000;
    TickTimers::instance().setWatchdogInterval(6000);
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        guardFired = true;
        // End the waits so a failing test stops.
        link().COMM1.close();
        LinkState.ReplyExpired = true;
        WakeWaits();
    });
    guard.start(5000);
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Abort);

    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveRegister(kStation, kParameterRegister, value));
    EXPECT_TRUE(WriteDriveRegisterOnce(kStation, kParameterRegister, 2));
    // A refusal is a complete reply as well.
    emulator_->setFaults(EmulatorFaults{.exceptionCode = 3}, 1);
    EXPECT_FALSE(WriteDriveRegister(kStation, kParameterRegister, 3));
    EXPECT_EQ(messages.shown().size(), 1u);

    EXPECT_FALSE(guardFired);
}

// ------------------------------------------------------------------ drive state reads

TEST_P(RequestLayer, RunStateDecidesWhetherTheDriveIsStopped)
{
    CommSettings.NodeAddress = kStation;
    platform::ScriptedMessages messages;
    bool running = true;

    emulator_->setRegister(kRunStateRegister, 0x0002);
    EXPECT_TRUE(IsDriveRunning(running));
    EXPECT_FALSE(running);
    EXPECT_TRUE(CheckDriveStopped());

    emulator_->setRegister(kRunStateRegister, 0x0003);
    EXPECT_TRUE(IsDriveRunning(running));
    EXPECT_TRUE(running);
    EXPECT_FALSE(CheckDriveStopped());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().kind, platform::MessageKind::Notice);
    EXPECT_EQ(messages.last().text,
              QStringLiteral("The Pemtra is currently running, in order to continue the Pemtra has to be stopped!"));

    // A failed read is no reason to say the drive runs.
    messages.clear();
    silence();
    messages.answer(ModalResult::Abort);
    EXPECT_FALSE(CheckDriveStopped());
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().kind, platform::MessageKind::CommError);
}

TEST_P(RequestLayer, StatusWordIsReadQuietly)
{
    CommSettings.NodeAddress = kStation;
    emulator_->setRegister(DriveEmulator::StatusRegister, 0x1234);
    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveStatus(value));
    EXPECT_EQ(value, 0x1234);
}

// ------------------------------------------------------------------ Modbus/TCP collection

// A station that answers a read in two pieces, the second a moment later.
TEST(RequestLayerTcp, ReplyInSeveralDataEventsIsCollected)
{
    ResetLinkRecords();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket *peer = nullptr;
    QByteArray request;
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [&] {
            request.append(peer->readAll());
            if (request.size() < 12) return;
            QByteArray reply = request.left(4);
            reply.append(QByteArray::fromHex("0005000302abcd"));
            peer->write(reply.left(5));
            peer->flush();
            QTimer::singleShot(30, peer, [&, reply] { peer->write(reply.mid(5)); });
        });
    });
    DriveLink &link = DriveLink::instance();
    ASSERT_TRUE(link.IPPORT1.connectAndWait(QStringLiteral("127.0.0.1"), server.serverPort(), 10000));
    CommSettings.Medium = 1;
    CommSettings.RegisterBase = -1;
    CommSettings.TransmitDelayIp.fill(0);
    LinkState.Online = LinkState.PortOpen = true;
    TickTimers::instance().setWatchdogInterval(500);

    uint16_t value = 0;
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, 0x0100, value));
    EXPECT_EQ(value, 0xABCD);
    EXPECT_EQ(ReceiveBuffer.Count, 11);

    link.IPPORT1.disconnectFromHost();
    TickTimers::instance().setWatchdogInterval(25);
    ResetLinkRecords();
}

TEST(RequestLayerTcp, DataEventWrapsPastTheBufferEndAndDropsWhenFull)
{
    ClearReceiveBuffer();
    QByteArray bytes(1002, 'a');
    bytes[1000] = 'y';
    bytes[1001] = 'z';
    IPPORT1DataIn(bytes);
    EXPECT_EQ(ReceiveBuffer.Bytes[1000], 'y');
    EXPECT_EQ(ReceiveBuffer.Bytes[0], 'z');
    EXPECT_EQ(ReceiveBuffer.Count, 1);
    EXPECT_TRUE(ReceiveBuffer.Received);

    ClearReceiveBuffer();
    IPPORT1DataIn(QByteArray(1000, 'b'));
    EXPECT_EQ(ReceiveBuffer.Count, 1000);
    IPPORT1DataIn(QByteArray(5, 'c'));
    EXPECT_EQ(ReceiveBuffer.Count, 1000);
    EXPECT_EQ(ReceiveBuffer.Bytes[1000], 0);
    ClearReceiveBuffer();
    EXPECT_FALSE(ReceiveBuffer.Received);
}

// ------------------------------------------------------------------ the report

TEST(CommErrorReport, AnswersByModeAndWindowResult)
{
    const struct {
        int mode;
        ModalResult shown;
        int answer;
    } cases[] = {
        {0, ModalResult::Retry, AnswerRetry},   {0, ModalResult::Abort, AnswerAbort},
        {1, ModalResult::Ignore, AnswerAccepted}, {5, ModalResult::Ignore, AnswerIgnored},
        {5, ModalResult::Retry, AnswerRetry},   {1, ModalResult::Abort, AnswerAbort},
        // Ignore is not offered in mode 0: whatever says so is no Ignore.
        {0, ModalResult::Ignore, AnswerAbort},
    };
    ResetLinkRecords();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        platform::ScriptedMessages messages;
        messages.answer(c.shown);
        EXPECT_EQ(ReportCommError(QStringLiteral("x"), c.mode, 2), c.answer);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ((messages.last().buttons & platform::ButtonIgnore) != 0, c.mode != 0);
        EXPECT_NE(messages.last().buttons & platform::ButtonRetry, 0u);
        EXPECT_NE(messages.last().buttons & platform::ButtonAbort, 0u);
    }
}

TEST(CommErrorReport, ClosedWindowIsAbortEvenAfterARetry)
{
    ResetLinkRecords();
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Retry);
    EXPECT_EQ(ReportCommError(QStringLiteral("x"), 0, 1), AnswerRetry);
    messages.answer(ModalResult::None);
    EXPECT_EQ(ReportCommError(QStringLiteral("x"), 0, 1), AnswerAbort);
    // A script with no answer left aborts rather than retrying for ever.
    EXPECT_EQ(ReportCommError(QStringLiteral("x"), 1, 1), AnswerAbort);
}

TEST(CommErrorReport, OptionAnswersIgnoreWithoutAWindowAndEveryReportIsLogged)
{
    ResetLinkRecords();
    test::EventLogLines eventLog;
    const QStringList &log = eventLog.lines;
    ProgramOptions.IgnoreCommErrors = true;
    platform::ScriptedMessages messages;

    EXPECT_EQ(ReportCommError(QStringLiteral("b1-01 Reference Source\rRefused\n\b!"), 1, 3), AnswerAccepted);
    EXPECT_EQ(ReportCommError(QStringLiteral("y"), 5, 1), AnswerIgnored);
    EXPECT_TRUE(messages.shown().empty());
    messages.answer(ModalResult::Abort);
    EXPECT_EQ(ReportCommError(QStringLiteral("z"), 0, 1), AnswerAbort);
    EXPECT_EQ(messages.shown().size(), 1u);

    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], QStringLiteral("Communication Error: b1-01 Reference Source Refused  !"));
    ResetLinkRecords();
}

TEST(CommErrorReport, CausesByErrorType)
{
    EXPECT_TRUE(CommErrorCauses(1).startsWith(QStringLiteral("Communication cable not connected or wired incorrectly\r")));
    EXPECT_TRUE(CommErrorCauses(2).endsWith(QStringLiteral("\rTransmission wires shorted or bad connection")));
    EXPECT_TRUE(CommErrorCauses(3).endsWith(QStringLiteral("\re.g. Max. frequency < register value sent to the drive")));
    EXPECT_TRUE(CommErrorCauses(4).startsWith(QStringLiteral("Incorrect IP address\r")));
    EXPECT_EQ(CommErrorCauses(5),
              QStringLiteral("Incorrect IP Address\rConnection with host lost\rEthernet cable shorted or bad connection"));
    EXPECT_EQ(CommErrorCauses(0), QStringLiteral("-"));
    EXPECT_EQ(CommErrorCauses(6), QStringLiteral("-"));
}

TEST(RequestLayerText, NibbleToBinaryText)
{
    const struct {
        int n;
        const char *text;
    } cases[] = {{0, "0000"}, {1, "0001"}, {5, "0101"}, {10, "1010"}, {15, "1111"}, {16, "keep"}, {-1, "keep"}};
    for (const auto &c : cases) {
        QString text = QStringLiteral("keep");
        NibbleToBinaryText(c.n, text);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.n;
    }
}

} // namespace
} // namespace pemtra::test
