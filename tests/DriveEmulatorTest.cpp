/*
 * Tests a simulated drive by talking to it as the program does: a request frame goes out through a
 * serial port or TCP client, and the reply is put through the program's own reply checks. Each
 * link fixture builds a small parameter table, starts an emulator on it and connects to that
 * emulator; a test then sets registers, faults, behaviours or a line model, exchanges frames, and
 * compares the findings with the emulator's registers and request log. Answers arrive through the
 * Qt event loop, so they come while a wait is running, not between plain statements. Fault
 * settings and line models must be in place before the request they are meant for is sent.
 */
#include "tests/DriveEmulator.h"
#include "tests/DriveBehaviours.h"
#include "tests/EmulatorLink.h"

#include "comm/ModbusFrames.h"
#include "comm/ReplyChecks.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTableBuild.h"
#include "platform/ProgramStop.h"
#include "platform/Reg.h"
#include "platform/SerialPortLayer.h"
#include "platform/TcpClientLayer.h"
#include "platform/TimedWait.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ThrowOnProgramStop.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace pemtra::test {
namespace {

using platform::SerialLineSettings;
using platform::SerialPortLayer;
using platform::TcpClientLayer;
using Bytes = std::vector<uint8_t>;

// Long enough for any machine to answer; a wait that works ends on the data, not on this.
constexpr int kAnswerWaitMs = 10000;
// How long a test listens for an answer that must not come.
constexpr int kSilenceMs = 300;

// QByteArray holds plain char, which may be signed; the reply checks work on uint8_t, so 0xFF has
// to arrive there as 255 and not as -1.
Bytes ToBytes(const QByteArray &raw) { return Bytes(raw.begin(), raw.end()); }

// Builds an expected RTU frame from its hex text. The CRC is worked out over the bytes given and
// appended low byte first, the order in which Modbus RTU sends it, so the text must leave the CRC
// out.
QByteArray WithCrc(const char *hex)
{
    QByteArray bytes = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    const uint16_t crc = CalcModbusCrc(bytes);
    bytes.append(static_cast<char>(crc & 0xFF));
    bytes.append(static_cast<char>(crc >> 8));
    return bytes;
}

// A small table of the kinds of values the drive holds.
std::unique_ptr<ParameterTableType> SmallTable()
{
    // The table is held by pointer, and the fixtures keep it beside the emulator built from it.
    auto table = std::make_unique<ParameterTableType>();
    const auto add = [&](char letter, uint16_t number, uint16_t reg, float value, float scale, uint8_t type,
                         bool exists) {
        // The count is raised before it is used as the index, so entries start at 1, as in the
        // built-in table, whose loop below runs from 1 to Count.
        ParameterDef &def = (*table)[++table->Count];
        def.GroupLetter = QLatin1Char(letter);
        def.GroupDigit = QLatin1Char('1');
        def.Number = number;
        def.Register = reg;
        def.Name = QStringLiteral("Test %1").arg(number);
        // The same value goes into each slot of Values, so the emulator's starting value does not
        // depend on which slot it picks.
        def.Values.fill(value);
        def.Default = value;
        def.Scale = scale;
        def.Type = type;
        // False here makes an entry that takes a place in the table and has a register but is
        // absent in each control mode.
        def.ExistsInMode.fill(exists);
        def.Versions = AllVersions();
    };
    add('b', 1, 0x0180, 2, 1, 1, true);        // a list code
    add('d', 2, 0x0300, -1.5f, 10, 0, true);   // negative: two's complement
    add('E', 4, 0x0303, 0.7f, 100, 0, true);   // 70, not 69, from a float product
    add('P', 5, 0x0310, 5, 1, 0, true);        // shares its register with
    add('P', 6, 0x0310, 7, 1, 0, false);       //   an entry absent in this control mode
    return table;
}

// ------------------------------------------------------------------ register map

TEST(DriveEmulatorRegisters, HoldsTheTableDefaultsAsRawValues)
{
    const auto table = SmallTable();
    DriveEmulator emulator(*table);
    EXPECT_EQ(emulator.registerValue(0x0180), 2);
    EXPECT_EQ(emulator.registerValue(0x0300), 0xFFF1);
    EXPECT_EQ(emulator.registerValue(0x0303), 70);
    // Two entries claim this register; the value 5 must come from the one that exists, although
    // the absent entry with 7 stands later in the table.
    EXPECT_EQ(emulator.registerValue(0x0310), 5);
    EXPECT_EQ(emulator.registerValue(DriveEmulator::SoftwareNumberRegister), DriveEmulator::DefaultSoftwareNumber);
    EXPECT_EQ(emulator.registerValue(DriveEmulator::CapacityCodeRegister), DriveEmulator::DefaultCapacityCode);
    // A register nobody defined has no value at all, which is different from holding 0. The link
    // tests rely on this one being unknown to get an exception reply.
    EXPECT_EQ(emulator.registerValue(0x0103), std::nullopt);
}

// Guards the link between the real table and the emulator: a parameter whose register the emulator
// did not take over would answer a read with an exception.
TEST(DriveEmulatorRegisters, KnowsEveryRegisterOfTheBuiltInTable)
{
    platform::ThrowOnProgramStop stop;
    // The global table has to be built before the emulator is constructed from it.
    BuildDriveTablesAtStartup();
    DriveEmulator emulator(ParameterTable);
    for (int i = 1; i <= ParameterTable.Count; ++i) {
        // Names the parameter in a failure message, since the loop index alone says little.
        SCOPED_TRACE(ParameterTable[i].NumberText().toStdString());
        EXPECT_TRUE(emulator.registerValue(ParameterTable[i].Register).has_value());
    }
}

// ------------------------------------------------------------------ serial link

class SerialLink : public ::testing::Test {
protected:
    static constexpr int kComPort = 3;

    // The order matters: the emulator must have started before it has a device path, the path must
    // be mapped before the port number can be opened, and the signals are connected before opening
    // so that no event is missed.
    void SetUp() override
    {
        ASSERT_TRUE(settingsDir_.isValid());
        // QSettings::setPath affects only QSettings objects created afterwards, so the redirection
        // to the temporary directory comes before anything else here, and the program is then told
        // that the location moved.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDir_.path());
        SettingsLocationChanged();
        table_ = SmallTable();
        emulator_ = std::make_unique<DriveEmulator>(*table_);
        ASSERT_TRUE(emulator_->startSerial());
        MapComPort(kComPort, emulator_->serialDevicePath());
        QObject::connect(&port_, &SerialPortLayer::commError, [this](int) { ++errors_; });
        QObject::connect(&port_, &SerialPortLayer::closed, [this] { ++closes_; });
        ASSERT_TRUE(port_.open(kComPort, SerialLineSettings{})) << port_.errorText().toStdString();
    }

    // Sends a request and returns what is waiting once `waitCount` bytes are
    // there or the time is up.
    QByteArray Exchange(const QByteArray &frame, int waitCount, int timeoutMs = kAnswerWaitMs)
    {
        // Drops what an earlier exchange left behind; otherwise old bytes would count towards
        // waitCount and be returned as the new reply.
        port_.clearBuffers();
        EXPECT_TRUE(port_.send(frame));
        // The result of the wait is left unused on purpose of the callers: after a time-out the
        // bytes that did come, perhaps none, are returned, and the reply checks judge them. More
        // than waitCount bytes may come back too.
        port_.waitForBytes(waitCount, timeoutMs);
        return port_.read(port_.bytesWaiting());
    }

    // With echo set, the length waited for covers the request sent back as well as the reply: 8 +
    // 7 = 15 bytes.
    QByteArray Read(uint16_t reg, bool echo = false)
    {
        return Exchange(BuildReadRequestRtu(31, reg), ExpectedRtuReplyLength(ReadFunction, echo));
    }

    // Waits for a full write reply. A test that expects an exception calls Exchange with the
    // shorter length, since this wait would run its whole time.
    QByteArray Write(uint16_t reg, uint16_t value)
    {
        return Exchange(BuildWriteRequestRtu(31, reg, value), RtuWriteReplyLength);
    }

    // Judges a reply as the program would; nullopt means accepted. An empty reply is passed as
    // nothing received, which leads to the time-out finding and not to the one for too few bytes.
    static ReplyCheckResult CheckRead(const QByteArray &reply, int expected = RtuReadReplyLength)
    {
        const Bytes bytes = ToBytes(reply);
        return CheckReadReply(bytes, static_cast<int>(bytes.size()), !bytes.empty(), 31, expected, 0);
    }

    // The register must be the one that was written, as the check is given it to compare the reply
    // against.
    static ReplyCheckResult CheckWrite(const QByteArray &reply, uint16_t reg)
    {
        const Bytes bytes = ToBytes(reply);
        return CheckWriteReply(bytes, static_cast<int>(bytes.size()), !bytes.empty(), 31, reg, RtuWriteReplyLength);
    }

    // Members are destroyed in reverse order: the port goes before the emulator at its other end,
    // and the emulator before the table it was built from.
    QTemporaryDir settingsDir_;
    std::unique_ptr<ParameterTableType> table_;
    std::unique_ptr<DriveEmulator> emulator_;
    SerialPortLayer port_;
    int errors_ = 0;
    int closes_ = 0;
};

// A mapped port number leads to its set device. Without a mapping the number counts from 1 and the
// ttyS devices from 0, so port 1 is ttyS0 and port 20 is ttyS19.
TEST_F(SerialLink, ComPortMapsToTheSetDeviceElseTtyS)
{
    EXPECT_EQ(platform::SerialDevicePath(kComPort), emulator_->serialDevicePath());
    EXPECT_EQ(port_.devicePath(), emulator_->serialDevicePath());
    EXPECT_EQ(port_.portNumber(), kComPort);
    EXPECT_EQ(platform::SerialDevicePath(1), QStringLiteral("/dev/ttyS0"));
    EXPECT_EQ(platform::SerialDevicePath(20), QStringLiteral("/dev/ttyS19"));
}

// The frame reads as station 0x1F = 31, function 3, two data bytes, and 0x754E = 30030 as the
// value. The log entry shows the same request from the drive's side.
TEST_F(SerialLink, ReadsTheIdentityAndLogsTheRequest)
{
    const QByteArray reply = Read(DriveEmulator::SoftwareNumberRegister);
    EXPECT_EQ(reply, WithCrc("1F 03 02 75 4E"));
    EXPECT_EQ(CheckRead(reply), std::nullopt);
    ASSERT_EQ(emulator_->requests().size(), 1u);
    const EmulatorRequest &r = emulator_->requests()[0];
    EXPECT_EQ(r.link, EmulatorRequest::Link::Serial);
    EXPECT_EQ(r.station, 31);
    EXPECT_EQ(r.function, ReadFunction);
    EXPECT_EQ(r.reg, 0x004D);
}

// A stored value is followed by the two command registers, and the log must keep the order of
// arrival, with the final read in it too.
TEST_F(SerialLink, WritesAreStoredAndCommandsLoggedInOrder)
{
    // 0xFFF6 is -10 in two's complement; it must come back with the same bits.
    EXPECT_EQ(CheckWrite(Write(0x0300, 0xFFF6), 0x0300), std::nullopt);
    EXPECT_EQ(CheckWrite(Write(DriveEmulator::EnterCommandRegister, 0), DriveEmulator::EnterCommandRegister),
              std::nullopt);
    EXPECT_EQ(CheckWrite(Write(DriveEmulator::StoreCommandRegister, 0), DriveEmulator::StoreCommandRegister),
              std::nullopt);
    const QByteArray reply = Read(0x0300);
    EXPECT_EQ(RtuReadReplyValue(ToBytes(reply), RtuReadReplyLength), 0xFFF6);

    // One entry of value 0 shows that the command was written exactly once.
    EXPECT_EQ(emulator_->commandWrites(DriveEmulator::StoreCommandRegister), std::vector<uint16_t>{0});
    EXPECT_EQ(emulator_->commandWrites(DriveEmulator::EnterCommandRegister), std::vector<uint16_t>{0});
    std::vector<uint16_t> order;
    for (const EmulatorRequest &r : emulator_->requests()) order.push_back(r.reg);
    EXPECT_EQ(order, (std::vector<uint16_t>{0x0300, 0x0910, 0x0900, 0x0300}));
}

// An exception reply carries the function code with its top bit set, so 3 becomes 0x83, followed
// by code 2 for an illegal data address. With the CRC it is 5 bytes long, against 7 for a read
// reply.
TEST_F(SerialLink, UnknownRegistersAnswerIllegalDataAddress)
{
    const QByteArray readReply = Exchange(BuildReadRequestRtu(31, 0x0103), RtuExceptionReplyLength);
    EXPECT_EQ(readReply, WithCrc("1F 83 02"));
    // To a read an exception reply is only a short one.
    EXPECT_EQ(CheckRead(readReply)->Text, QStringLiteral("Not enough data received from the Pemtra!"));

    const QByteArray writeReply = Exchange(BuildWriteRequestRtu(31, 0x0103, 2220), RtuExceptionReplyLength);
    EXPECT_EQ(CheckWrite(writeReply, 0x0103),
              (ReplyFinding{QStringLiteral("??Register No. Error Reported by the Pemtra!"), 1, 3, FindingKind::Final}));

    // Setting a register also makes it known to the emulator, so the write that was just refused
    // is now accepted.
    emulator_->setRegister(0x0103, 0);
    EXPECT_EQ(CheckWrite(Write(0x0103, 2220), 0x0103), std::nullopt);
}

// Waits for a single byte, so any answer at all would end the silence early and show up in the
// reply. The request is logged even though it is addressed to another station and gets no answer.
TEST_F(SerialLink, OtherStationsGetNoAnswer)
{
    const QByteArray reply = Exchange(BuildReadRequestRtu(5, 0x004D), 1, kSilenceMs);
    EXPECT_TRUE(reply.isEmpty());
    ASSERT_EQ(emulator_->requests().size(), 1u);
    EXPECT_EQ(emulator_->requests()[0].station, 5);
}

// One row of the fault table. waitCount is the number of bytes the emulator will really send under
// that fault; a larger number would make the row wait for its whole time-out.
struct SerialFaultCase {
    const char *what;
    EmulatorFaults faults;
    bool echo;
    bool write;
    int waitCount;
    int timeoutMs;
    QString want;  // empty: accepted
};

TEST_F(SerialLink, FaultModesGiveTheirFindings)
{
    const QString crc = QStringLiteral("Received CRC does not match!");
    const QString notEnough = QStringLiteral("Not enough data received from the Pemtra!");
    // The byte counts follow from 8 for the request, 7 for a read reply and 5 for an exception.
    // Short by 2 leaves 5, an echo with its reply gives 15, an echo with an exception 13, and an
    // echo without a reply 8.
    const std::vector<SerialFaultCase> cases = {
        {"silent", {.silent = true}, false, false, 1, kSilenceMs,
         QStringLiteral("Timeout: No message received from the Pemtra!")},
        {"bad CRC", {.badCrc = true}, false, false, 7, kAnswerWaitMs, crc},
        {"short", {.shortBy = 2}, false, false, 5, kAnswerWaitMs, notEnough},
        {"wrong station", {.wrongUnitId = true}, false, false, 7, kAnswerWaitMs,
         QStringLiteral("Station number returned does not match!")},
        {"exception to a write", {.exceptionCode = 3}, false, true, 5, kAnswerWaitMs,
         QStringLiteral("b1-01 Test 1\rWrite-in Upper/lower Limit Error")},
        {"echo", {}, true, false, 15, kAnswerWaitMs, {}},
        {"echo of a silent drive", {.silent = true}, true, false, 8, kAnswerWaitMs, notEnough},
        {"echo and exception", {.exceptionCode = 7}, true, true, 13, kAnswerWaitMs,
         QStringLiteral("b1-01 Test 1\rWrite-in Error reported by the Pemtra!")},
    };
    // The exception texts name the register from the program's table.
    ParameterTableType &global = ParameterTable;
    // The global table is replaced for the loop and put back after it. The loop uses EXPECT checks
    // throughout, because a failing ASSERT would return early and leave later tests with the small
    // table.
    const auto saved = std::make_unique<ParameterTableType>(global);
    global = *table_;
    for (const SerialFaultCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Both settings are given anew for each row, so nothing carries over from the row before.
        emulator_->setFaults(c.faults);
        emulator_->setEchoRequests(c.echo);
        // The length expected is that of a good reply, with the echo counted in, whatever the
        // fault; a shorter reply is then judged as the program would judge it.
        const int expected = ExpectedRtuReplyLength(c.write ? WriteFunction : ReadFunction, c.echo);
        const QByteArray frame = c.write ? BuildWriteRequestRtu(31, 0x0180, 4) : BuildReadRequestRtu(31, 0x0180);
        const Bytes reply = ToBytes(Exchange(frame, c.waitCount, c.timeoutMs));
        const int count = static_cast<int>(reply.size());
        const ReplyCheckResult result = c.write ? CheckWriteReply(reply, count, count > 0, 31, 0x0180, expected)
                                                : CheckReadReply(reply, count, count > 0, 31, expected, 0);
        EXPECT_EQ(result ? result->Text : QString(), c.want);
        // The echo has to be the request byte for byte and stand in front of any reply.
        if (c.echo && count >= 8) {
            EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(reply.data()), 8), frame);
        }
    }
    global = *saved;
    // No write refused with an exception was carried out.
    EXPECT_EQ(emulator_->registerValue(0x0180), 2);
}

// The second argument counts requests: two replies are spoiled and the third is good without the
// faults being cleared.
TEST_F(SerialLink, FaultsForAFewRequestsThenNormal)
{
    emulator_->setFaults({.badCrc = true}, 2);
    EXPECT_TRUE(CheckRead(Read(0x004D)).has_value());
    EXPECT_TRUE(CheckRead(Read(0x004D)).has_value());
    EXPECT_EQ(CheckRead(Read(0x004D)), std::nullopt);
}

TEST_F(SerialLink, LateAnswerArrivesWhileTheEventLoopRuns)
{
    emulator_->setFaults({.lateByMs = 500});
    // The emulator's own timer must run during the wait for the answer to come at all.
    const QByteArray early = Exchange(BuildReadRequestRtu(31, 0x004D), 7, 50);
    EXPECT_TRUE(early.isEmpty());
    // Waits again without sending. The buffers are not cleared in between either, so the 7 bytes
    // can only be the late answer to the first request.
    ASSERT_TRUE(port_.waitForBytes(7, kAnswerWaitMs));
    EXPECT_EQ(CheckRead(port_.read(7)), std::nullopt);
}

// A drive working through its requests answers them in the order they came,
// however late the program lets its timers fire: a busy moment that holds
// the take-up of one request past the answer due behind it must not put
// that answer first.
TEST_F(SerialLink, ADriveInTurnAnswersInOrderThroughABusyMoment)
{
    const uint16_t regs[] = {0x0300, 0x0301, 0x0302};
    // Each register gets a value of its own, 0x1000 to 0x1002, so a reply shows by its value which
    // request it belongs to.
    for (uint16_t i = 0; i < 3; ++i) emulator_->setRegister(regs[i], uint16_t(0x1000 + i));
    QueuedAnswers &inTurn = emulator_->addBehaviour<QueuedAnswers>(100);
    // Taken up at once and at 100 ms; the third, once the drive is quick again, at 200 ms and answered 1 ms later.
    for (const uint16_t reg : {regs[0], regs[1]}) ASSERT_TRUE(port_.send(BuildReadRequestRtu(31, reg)));
    // Both requests must have been logged before the answer delay changes, or the change could
    // apply to them as well.
    ASSERT_TRUE(WaitFor([this] { return emulator_->requests().size() == 2; }));
    inTurn.setAnswerAfter(0);
    ASSERT_TRUE(port_.send(BuildReadRequestRtu(31, regs[2])));
    // The third request has to be with the emulator before the thread goes to sleep. Sleeping
    // blocks the event loop, so no timer fires until the next wait, and by then the due times have
    // passed.
    ASSERT_TRUE(WaitFor([this] { return emulator_->requests().size() == 3; }));
    // Busy past every take-up: they all come due at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    ASSERT_TRUE(port_.waitForBytes(3 * RtuReadReplyLength, kAnswerWaitMs));
    const Bytes replies = ToBytes(port_.read(port_.bytesWaiting()));
    ASSERT_EQ(replies.size(), size_t(3 * RtuReadReplyLength));
    for (size_t i = 0; i < 3; ++i) {
        // The replies arrive as one run of bytes; reply i takes the 7 bytes from i * 7 on.
        const Bytes reply(replies.begin() + static_cast<std::ptrdiff_t>(i * RtuReadReplyLength),
                          replies.begin() + static_cast<std::ptrdiff_t>((i + 1) * RtuReadReplyLength));
        EXPECT_EQ(RtuReadReplyValue(reply, RtuReadReplyLength), 0x1000 + i) << "answer " << i;
    }
}

// The limit of half the wait, one minute, is far more than a slow machine needs, yet a wait that
// ran to its end would still miss it.
TEST_F(SerialLink, WaitEndsWhenTheBytesArriveNotAtTheTimeOut)
{
    const int longWait = 120000;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(port_.send(BuildReadRequestRtu(31, 0x004D)));
    ASSERT_TRUE(port_.waitForBytes(7, longWait));
    EXPECT_LT(clock.elapsed(), longWait / 2);
}

// The answer is known to have arrived before the buffers are cleared, so the zero count comes from
// the clearing and not from a slow reply.
TEST_F(SerialLink, ClearingBuffersDropsWaitingInput)
{
    ASSERT_TRUE(port_.send(BuildReadRequestRtu(31, 0x004D)));
    ASSERT_TRUE(port_.waitForBytes(7, kAnswerWaitMs));
    port_.clearBuffers();
    EXPECT_EQ(port_.bytesWaiting(), 0);
}

// The port is opened a second time with other line settings while it is still open. Opening must
// succeed whatever the device makes of the RS-485 request, and a read must still work afterwards.
TEST_F(SerialLink, Rs485IsAskedForAndARefusalIgnored)
{
    SerialLineSettings line;
    line.BaudRate = 19200;
    line.Rs485 = true;
    ASSERT_TRUE(port_.open(kComPort, line));
    EXPECT_EQ(CheckRead(Read(0x004D)), std::nullopt);
}

// The close event is counted as soon as close() returns, with no event loop run in between.
// Sending on the closed port reports false, and asking for waiting bytes gives 0.
TEST_F(SerialLink, CloseEventAndClosedPortRefusesToSend)
{
    port_.close();
    EXPECT_EQ(closes_, 1);
    EXPECT_FALSE(port_.isOpen());
    EXPECT_FALSE(port_.send(BuildReadRequestRtu(31, 0x004D)));
    EXPECT_EQ(port_.bytesWaiting(), 0);
}

// The device goes away under the open port (an adapter pulled): however the
// program meets it, the port closes at the first error and says so once, a
// wait for bytes ends then, and the device back opens as any device does.
TEST_F(SerialLink, AVanishedDeviceClosesThePortAtItsFirstError)
{
    const int longWait = 120000;
    int lost = 0;
    QObject::connect(&port_, &SerialPortLayer::deviceLost, [&lost] { ++lost; });
    // Each case is a different way to find out that the device is gone. The lambdas capture by
    // reference, so they use the port and counters as they are when meet() is called.
    const struct Case {
        const char *name;
        bool awaitingAnswer;  // the device goes while the answer to a request is awaited
        std::function<void()> meet;
    } cases[] = {
        {"idle, the event loop running", false, [&] { EXPECT_TRUE(WaitFor([&] { return !port_.isOpen(); })); }},
        {"sending", false, [&] { EXPECT_FALSE(port_.send(BuildReadRequestRtu(31, 0x004D))); }},
        {"waiting for an answer", true,
         [&] {
             QElapsedTimer clock;
             clock.start();
             EXPECT_FALSE(port_.waitForBytes(7, longWait));
             EXPECT_LT(clock.elapsed(), longWait / 2);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The port and its connections serve all the cases, so the counts start from zero in each
        // one.
        errors_ = closes_ = lost = 0;
        if (c.awaitingAnswer) {
            // The drive is kept silent for this one request; an answer that came before the device
            // went would end the wait with success.
            emulator_->setFaults({.silent = true}, 1);
            ASSERT_TRUE(port_.send(BuildReadRequestRtu(31, 0x004D)));
            // The timer can fire only while the event loop runs, so the device disappears in the
            // middle of the wait that meet() starts and not before it.
            QTimer::singleShot(20, emulator_.get(), [this] { emulator_->endSerial(); });
        } else {
            emulator_->endSerial();
        }
        c.meet();
        EXPECT_FALSE(port_.isOpen());
        // There may be more than one error, but the closing and the loss are each reported exactly
        // once.
        EXPECT_GE(errors_, 1);
        EXPECT_EQ(closes_, 1);
        EXPECT_EQ(lost, 1);
        // Nothing more comes from the closed port.
        const int errors = errors_;
        QTimer tick;
        int ticks = 0;
        QObject::connect(&tick, &QTimer::timeout, [&ticks] { ++ticks; });
        tick.start(5);
        EXPECT_TRUE(WaitFor([&] { return ticks >= 5; }));
        EXPECT_EQ(errors_, errors);
        EXPECT_EQ(lost, 1);

        // Plugged in again, at a new device under the same port.
        ASSERT_TRUE(emulator_->startSerial());
        MapComPort(kComPort, emulator_->serialDevicePath());
        ASSERT_TRUE(port_.open(kComPort, SerialLineSettings{})) << port_.errorText().toStdString();
        EXPECT_EQ(CheckRead(Read(0x004D)), std::nullopt);
    }
}

// The mapped path lies in the test's own temporary directory, where no such file was made. A
// second port object is used so that the fixture's open port stays out of it.
TEST_F(SerialLink, MissingDeviceDoesNotOpen)
{
    MapComPort(9, settingsDir_.filePath(QStringLiteral("no-such-tty")));
    SerialPortLayer other;
    int otherErrors = 0;
    QObject::connect(&other, &SerialPortLayer::commError, [&otherErrors](int) { ++otherErrors; });
    EXPECT_FALSE(other.open(9, SerialLineSettings{}));
    EXPECT_FALSE(other.isOpen());
    EXPECT_FALSE(other.errorText().isEmpty());
    // The failed open is the answer; it is not also an error event.
    EXPECT_EQ(otherErrors, 0);
    EXPECT_EQ(errors_, 0);
}

// ------------------------------------------------------------------ serial line through a model

// The serial link through a line model: the line's pieces reach the port as
// writes of their own at their times, and a frame the line loses reaches no
// drive.
class SerialLinkThroughALine : public SerialLink {
protected:
    // The tests keep their line models as local variables, while the emulator lives until the
    // fixture is destroyed; it must not keep a pointer to a line that is gone.
    void TearDown() override { emulator_->playLine(nullptr); }

    // The bytes of a reply as the port reports them, each arrival with its
    // stamp, until `size` bytes came.
    std::vector<LineArrival> ArrivalsOf(int size)
    {
        std::vector<LineArrival> arrivals;
        int count = 0;
        // Ends when enough bytes came or when a wait times out. The result may therefore be short,
        // and callers compare the number of arrivals or bytes.
        while (count < size && port_.waitForBytes(1, kAnswerWaitMs)) {
            LineArrival arrival;
            platform::ArrivalTime time;
            arrival.bytes = port_.readArrival(time);
            arrival.at = time.latest;
            count += static_cast<int>(arrival.bytes.size());
            arrivals.push_back(arrival);
        }
        return arrivals;
    }
};

// A line's piece of a reply is written no earlier than its time, and the
// piece before it no later than a busy machine delays a timer by; a quarter
// second is far beyond that.
constexpr qint64 kMachineMs = 250;
// The gaps a reply is cut with here are long beside that.
constexpr qint64 kLongPieceGapMs = 400;

// What a line made from `seed` hands a reply over in when the reply is the
// first thing put on it: its draws depend on nothing else.
std::vector<LineArrival> PlannedPieces(quint64 seed, const LineTrouble &trouble, const QByteArray &reply)
{
    LineModel line(seed);
    line.trouble = trouble;
    // The reply is put on the line at time 0, so the times of the pieces count from the reply
    // itself and only the gaps between them can be compared with a real run.
    line.answer(0, reply);
    std::vector<LineArrival> pieces;
    // Steps from one due time to the next until the line has nothing left to deliver, without
    // waiting in real time.
    while (const std::optional<qint64> next = line.nextArrival())
        if (std::optional<LineArrival> piece = line.take(*next)) pieces.push_back(*piece);
    return pieces;
}

TEST_F(SerialLinkThroughALine, APieceOfAReplyComesInAWriteOfItsOwnAtItsTime)
{
    LineTrouble trouble;
    trouble.pieces = 1;
    trouble.pieceGapMs = 1000;
    const QByteArray reply = WithCrc("1F 03 02 75 4E");
    // The first seed whose reply comes in pieces far enough apart.
    quint64 seed = 1;
    std::vector<LineArrival> planned;
    // Tries seeds in turn until neighbouring pieces are at least 400 ms apart. A reply left in one
    // piece passes this test as well, because there is no gap to compare; the check for two pieces
    // after the loop is there for that.
    for (;; ++seed) {
        planned = PlannedPieces(seed, trouble, reply);
        bool apart = true;
        for (size_t i = 1; i < planned.size(); ++i) apart = apart && planned[i].at - planned[i - 1].at >= kLongPieceGapMs;
        if (apart) break;
    }
    ASSERT_GE(planned.size(), 2u);
    // A fresh model with the seed found is needed: the one used for planning has already made its
    // draws, and another reply on it could be cut differently.
    LineModel line(seed);
    line.trouble = trouble;
    emulator_->playLine(&line);

    ASSERT_TRUE(port_.send(BuildReadRequestRtu(31, DriveEmulator::SoftwareNumberRegister)));
    const std::vector<LineArrival> arrivals = ArrivalsOf(static_cast<int>(reply.size()));
    ASSERT_EQ(arrivals.size(), planned.size());
    for (size_t i = 0; i < planned.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrivals[i].bytes, planned[i].bytes);
        if (i > 0) {
            // Gaps are compared, not times of day, and only from below. A planned gap of 400 ms
            // may shrink to 150 ms if the earlier piece was written late, but two pieces sent
            // together would fail.
            EXPECT_GE(arrivals[i].at - arrivals[i - 1].at, planned[i].at - planned[i - 1].at - kMachineMs);
        }
    }
    ASSERT_EQ(emulator_->lineFates().size(), 1u);
    EXPECT_TRUE(emulator_->lineFates()[0].reached);
    EXPECT_TRUE(emulator_->lineFates()[0].answered);
    EXPECT_FALSE(emulator_->lineFates()[0].damaged);
}

// Silence alone would not tell a lost frame from an ignored one; the empty request log shows that
// the drive never had it, and the line's record of the frame says the same.
TEST_F(SerialLinkThroughALine, AFrameTheLineLosesIsNeitherLoggedNorAnswered)
{
    LineModel line(7);
    line.trouble.lost = 1;
    emulator_->playLine(&line);
    EXPECT_TRUE(Exchange(BuildReadRequestRtu(31, DriveEmulator::SoftwareNumberRegister), 1, kSilenceMs).isEmpty());
    EXPECT_TRUE(emulator_->requests().empty());
    ASSERT_EQ(emulator_->lineFates().size(), 1u);
    EXPECT_FALSE(emulator_->lineFates()[0].reached);
    EXPECT_FALSE(emulator_->lineFates()[0].answered);

    // The same line, losing nothing: the drive has the next frame.
    line.trouble.lost = 0;
    EXPECT_EQ(CheckRead(Read(DriveEmulator::SoftwareNumberRegister)), std::nullopt);
    // The count is 1 although two frames were sent, since the lost one left no entry.
    EXPECT_EQ(emulator_->requests().size(), 1u);
}

// The converter's echo comes once, whether the line's or the emulator's, and
// a frame lost on the way to the drive is still sent back.
TEST_F(SerialLinkThroughALine, TheEchoComesOnceAndForALostFrameToo)
{
    const QByteArray frame = BuildReadRequestRtu(31, DriveEmulator::SoftwareNumberRegister);
    const QByteArray answer = WithCrc("1F 03 02 75 4E");
    for (const bool lineEchoes : {true, false}) {
        SCOPED_TRACE(lineEchoes ? "the line's echo" : "the emulator's echo");
        LineModel line(7);
        line.trouble.echo = lineEchoes;
        // The emulator's echo is on in both rounds. In the first the line echoes too, which is
        // where a doubled echo would show.
        emulator_->setEchoRequests(true);
        emulator_->playLine(&line);
        EXPECT_EQ(Exchange(frame, static_cast<int>(frame.size() + answer.size())), frame + answer);
        // Nothing more comes behind it.
        EXPECT_FALSE(port_.waitForBytes(1, kSilenceMs));

        line.trouble.lost = 1;
        // Asks for one byte more than the echo, so the wait lasts its full time and anything sent
        // after the echo would be in the result.
        EXPECT_EQ(Exchange(frame, static_cast<int>(frame.size()) + 1, kSilenceMs), frame);
        // The line goes out of scope at the end of each round, before TearDown runs, so it is
        // detached here.
        emulator_->playLine(nullptr);
    }
}

// ------------------------------------------------------------------ Modbus/TCP

class TcpLink : public ::testing::Test {
protected:
    // The offset between a register's number and its address in the frame: 0x004D goes out as
    // 0x004C, and the emulator logs it as 0x004D again.
    static constexpr int32_t kBase = -1;

    void SetUp() override
    {
        table_ = SmallTable();
        emulator_ = std::make_unique<DriveEmulator>(*table_);
        ASSERT_TRUE(emulator_->startTcp());
        // The signals are connected before the client is, so the counters already include the
        // events of this first connection.
        QObject::connect(&client_, &TcpClientLayer::dataIn, [this](const QByteArray &bytes) { received_ += bytes; });
        QObject::connect(&client_, &TcpClientLayer::connected,
                         [this](bool ok, const QString &) { ok ? ++connects_ : ++connectFailures_; });
        QObject::connect(&client_, &TcpClientLayer::disconnected, [this] { ++disconnects_; });
        QObject::connect(&client_, &TcpClientLayer::readyToSend, [this] { ++readyToSend_; });
        ASSERT_TRUE(client_.connectAndWait(QStringLiteral("127.0.0.1"), emulator_->tcpPort()));
    }

    QByteArray Exchange(const QByteArray &frame, int waitCount, int timeoutMs = kAnswerWaitMs)
    {
        // The gathered bytes are cleared before sending, as the handler only ever appends. A
        // time-out is no failure here; what has come by then is returned for the checks.
        received_.clear();
        EXPECT_TRUE(client_.send(frame));
        platform::WaitUntilOrTimeout([&] { return received_.size() >= waitCount; }, timeoutMs);
        return received_;
    }

    // The check gets the same transaction identifier as the request, since the reply has to repeat
    // it. A fault that shortens or withholds the reply needs a smaller waitCount to avoid the long
    // wait.
    ReplyCheckResult ReadChecked(uint16_t reg, uint16_t tid, int waitCount = TcpReadReplyLength,
                                 int timeoutMs = kAnswerWaitMs)
    {
        last_ = ToBytes(Exchange(BuildReadRequestTcp(tid, WireRegister(reg, kBase)), waitCount, timeoutMs));
        return CheckReadReplyTcp(last_, static_cast<int>(last_.size()), !last_.empty(), tid);
    }

    ReplyCheckResult WriteChecked(uint16_t reg, uint16_t value, uint16_t tid, int waitCount = TcpWriteReplyLength)
    {
        const uint16_t wire = WireRegister(reg, kBase);
        last_ = ToBytes(Exchange(BuildWriteRequestTcp(tid, wire, value), waitCount));
        // A write reply is compared with the address as sent, after the offset, and with the
        // value.
        return CheckWriteReplyTcp(last_, static_cast<int>(last_.size()), !last_.empty(), tid, wire, value);
    }

    std::unique_ptr<ParameterTableType> table_;
    std::unique_ptr<DriveEmulator> emulator_;
    TcpClientLayer client_;
    QByteArray received_;
    // The latest reply, kept after the check so that a test can take the value out of it.
    Bytes last_;
    int connects_ = 0;
    int connectFailures_ = 0;
    int disconnects_ = 0;
    int readyToSend_ = 0;
};

// The events counted here happened in SetUp: one successful connection gives one connected and one
// readyToSend.
TEST_F(TcpLink, ConnectsAndReportsIt)
{
    EXPECT_TRUE(client_.isConnected());
    EXPECT_EQ(connects_, 1);
    EXPECT_EQ(readyToSend_, 1);
    EXPECT_EQ(client_.host(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(client_.port(), emulator_->tcpPort());
}

TEST_F(TcpLink, ReadsWithTheRegisterBaseAndLogsTheRequest)
{
    EXPECT_EQ(ReadChecked(DriveEmulator::SoftwareNumberRegister, 0x1234), std::nullopt);
    EXPECT_EQ(TcpReadReplyValue(last_), DriveEmulator::DefaultSoftwareNumber);
    ASSERT_EQ(emulator_->requests().size(), 1u);
    const EmulatorRequest &r = emulator_->requests()[0];
    EXPECT_EQ(r.link, EmulatorRequest::Link::Tcp);
    EXPECT_EQ(r.reg, 0x004D);  // sent as 0x004C
    EXPECT_EQ(r.station, TcpReadUnitId);
    EXPECT_EQ(r.transactionId, 0x1234);
}

// Reads and writes use unit identifiers of their own, and the first log entry shows the one for
// writes.
TEST_F(TcpLink, WritesAreStoredAndReadBack)
{
    EXPECT_EQ(WriteChecked(0x0303, 4500, 7), std::nullopt);
    EXPECT_EQ(WriteChecked(DriveEmulator::StoreCommandRegister, 0, 8), std::nullopt);
    EXPECT_EQ(ReadChecked(0x0303, 9), std::nullopt);
    EXPECT_EQ(TcpReadReplyValue(last_), 4500);
    EXPECT_EQ(emulator_->requests()[0].station, TcpWriteUnitId);
    EXPECT_EQ(emulator_->commandWrites(DriveEmulator::StoreCommandRegister), std::vector<uint16_t>{0});
}

TEST_F(TcpLink, RefusedWriteIsAnExceptionReply)
{
    EXPECT_EQ(WriteChecked(0x0103, 1110, 20, TcpExceptionReplyLength),
              (ReplyFinding{QStringLiteral("??Register No. Error Reported by the Pemtra!"), 1, 3, FindingKind::Final}));
    // The fault covers one request and refuses a write to a register that does exist.
    emulator_->setFaults({.exceptionCode = 0x72}, 1);
    const ReplyCheckResult refused = WriteChecked(0x0303, 1, 21, TcpExceptionReplyLength);
    ASSERT_TRUE(refused.has_value());
    // Only the end of the text is compared, because its beginning names the register and depends
    // on what the program's table holds.
    EXPECT_TRUE(refused->Text.endsWith(QStringLiteral("Parity Error reported by the Pemtra!")));
    EXPECT_EQ(emulator_->registerValue(0x0303), 70);
}

// Each fault is set for one request, so it is used up before the next is set, and each request has
// its own identifier.
TEST_F(TcpLink, FaultModesGiveTheirFindings)
{
    emulator_->setFaults({.silent = true}, 1);
    EXPECT_EQ(ReadChecked(0x004D, 1, 1, kSilenceMs)->ErrorType, 5);

    emulator_->setFaults({.wrongTransactionId = true}, 1);
    EXPECT_EQ(ReadChecked(0x004D, 2)->Text, QStringLiteral("MODBUS/TCP transaction ID incorrect!"));

    emulator_->setFaults({.wrongUnitId = true}, 1);
    EXPECT_EQ(ReadChecked(0x004D, 3), std::nullopt);  // the unit identifier is not checked

    emulator_->setFaults({.shortBy = 1}, 1);
    // A whole read reply is 11 bytes, so short by one leaves 10. Waiting for 11 would last the
    // full ten seconds.
    EXPECT_EQ(ReadChecked(0x004D, 4, 10)->Text, QStringLiteral("Not enough data received from the Pemtra!"));

    emulator_->setFaults({.lateByMs = 300}, 1);
    EXPECT_EQ(ReadChecked(0x004D, 5), std::nullopt);
    EXPECT_EQ(TcpReadReplyValue(last_), DriveEmulator::DefaultSoftwareNumber);
}

TEST_F(TcpLink, CutAnswerCanHaveAWholeFrameBehindIt)
{
    // Reads of the software number, 30031 (0x754F) and then 30032 (0x7550).
    const QByteArray before = QByteArray::fromHex("010000000005000302754f");
    const QByteArray own = QByteArray::fromHex("0101000000050003027550");
    const struct {
        const char *name;
        FrameBehind behind;
        QByteArray frame;
    } cases[] = {
        {"the same answer", FrameBehind::SameAnswer, own},
        {"the answer before", FrameBehind::EarlierAnswer, before},
        {"another identifier", FrameBehind::OtherIdentifier, QByteArray::fromHex("8101000000050003027550")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with a whole exchange at the old value, so that the emulator has an
        // earlier answer to put behind the cut one.
        emulator_->setRegister(0x004D, 30031);
        ASSERT_EQ(Exchange(BuildReadRequestTcp(0x0100, WireRegister(0x004D, kBase)), TcpReadReplyLength).toHex(),
                  before.toHex());
        emulator_->setRegister(0x004D, 30032);
        emulator_->setFaults({.shortBy = 1, .frameBehind = c.behind}, 1);
        // The cut answer is 10 of its 11 bytes and a whole frame of 11 follows directly, 21 bytes
        // in all with nothing between them to mark the join.
        const QByteArray expected = own.chopped(1) + c.frame;

        const QByteArray received = Exchange(BuildReadRequestTcp(0x0101, WireRegister(0x004D, kBase)),
                                             static_cast<int>(expected.size()));

        // Compared as hex text so that a failure prints readable frames.
        EXPECT_EQ(received.toHex(), expected.toHex());
    }
}

TEST_F(TcpLink, SplitAnswerComesInTwoPiecesAndHoldsBackTheAnswerBehindIt)
{
    constexpr int kGapMs = 100;
    QElapsedTimer clock;
    std::vector<std::pair<qint64, int>> pieces;  // arrival, bytes
    // A second handler beside the fixture's: that one joins the bytes, this one notes when each
    // delivery came and how large it was.
    QObject::connect(&client_, &TcpClientLayer::dataIn,
                     [&](const QByteArray &bytes) { pieces.emplace_back(clock.elapsed(), int(bytes.size())); });
    emulator_->setFaults({.splitAfter = 5, .splitGapMs = kGapMs}, 1);
    received_.clear();
    clock.start();
    ASSERT_TRUE(client_.send(BuildReadRequestTcp(1, 0x004C)));
    // Sent without waiting for the first answer, so the second one is ready during the gap and
    // would land inside the first if it were not held back.
    ASSERT_TRUE(client_.send(BuildReadRequestTcp(2, 0x004C)));
    ASSERT_TRUE(WaitFor([&] { return received_.size() >= 2 * TcpReadReplyLength; }));

    // The whole first answer, then the second: the station answers in turn.
    const Bytes all = ToBytes(received_);
    const Bytes first(all.begin(), all.begin() + TcpReadReplyLength);
    const Bytes second(all.begin() + TcpReadReplyLength, all.end());
    EXPECT_EQ(CheckReadReplyTcp(first, TcpReadReplyLength, true, 1), std::nullopt);
    EXPECT_EQ(CheckReadReplyTcp(second, TcpReadReplyLength, true, 2), std::nullopt);
    ASSERT_GE(pieces.size(), 2u);
    // The first delivery must be exactly the 5 bytes before the split. The second may hold the
    // remaining 6 bytes alone or with the next answer behind them, so its size is not checked.
    EXPECT_EQ(pieces[0].second, 5);
    // Half the gap is enough, because the first piece may be noticed late and the gap then looks
    // shorter than it was.
    EXPECT_GE(pieces[1].first - pieces[0].first, kGapMs / 2);
}

TEST_F(TcpLink, DroppedConnectionIsReported)
{
    emulator_->setFaults({.dropConnection = true}, 1);
    // Sending still succeeds, as the connection stands until the emulator has received the
    // request; the loss shows only once the event loop runs.
    EXPECT_TRUE(client_.send(BuildReadRequestTcp(1, 0x004C)));
    EXPECT_TRUE(WaitFor([&] { return disconnects_ == 1; }));
    EXPECT_FALSE(client_.isConnected());
    EXPECT_FALSE(client_.send(BuildReadRequestTcp(2, 0x004C)));
    // The next connection is served normally.
    ASSERT_TRUE(client_.connectAndWait(QStringLiteral("127.0.0.1"), emulator_->tcpPort()));
    EXPECT_EQ(ReadChecked(0x004D, 3), std::nullopt);
}

TEST_F(TcpLink, RefusedConnectionEndsTheWaitWithAFailure)
{
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // the block, which leaves a port number where nothing listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    TcpClientLayer other;
    bool failed = false;
    // Set only by a connected signal that reports failure, so the test tells a reported failure
    // from a wait that merely returned false.
    QObject::connect(&other, &TcpClientLayer::connected, [&failed](bool ok, const QString &) { failed = !ok; });
    EXPECT_FALSE(other.connectAndWait(QStringLiteral("127.0.0.1"), closedPort, 60000));
    EXPECT_TRUE(failed);
    EXPECT_FALSE(other.isConnected());
}

// Such arguments are turned down by the return value itself, with no connection attempt to wait
// for.
TEST_F(TcpLink, EmptyHostOrPortZeroIsRejectedAtOnce)
{
    TcpClientLayer other;
    EXPECT_FALSE(other.startConnect(QString(), 502));
    EXPECT_FALSE(other.startConnect(QStringLiteral("127.0.0.1"), 0));
}

// The event must have been delivered by the time the call returns, as nothing here waits for it.
TEST_F(TcpLink, DisconnectIsReported)
{
    client_.disconnectFromHost();
    EXPECT_FALSE(client_.isConnected());
    EXPECT_EQ(disconnects_, 1);
}

// ------------------------------------------------------------------ behaviours

// The program's own link talks to a drive with behaviours, over either medium.
class DriveBehaviourLink : public ::testing::TestWithParam<LinkMedium> {
protected:
    static constexpr int kComPort = 4;

    // The ports are mapped away first, and the program's link is then connected to the emulator
    // over the medium of this run. The tests begin by checking for a fatal failure, since one
    // raised in here would leave them without a link.
    void SetUp() override
    {
        MapComPortsAway();
        table_ = SmallTable();
        emulator_ = std::make_unique<DriveEmulator>(*table_);
        ConnectDriveLink(*emulator_, GetParam(), kComPort, 150, 15);
    }

    // Runs before the fixture's members are destroyed, so the program's link is taken down while
    // the emulator still exists.
    void TearDown() override { DisconnectDriveLink(); }

    // The register's value as the drive answers it; nullopt when the read fails.
    static std::optional<uint16_t> Read(uint16_t reg)
    {
        // A failed read gives nullopt and never this starting 0, so a test that expects 0 does not
        // pass on a broken link.
        uint16_t value = 0;
        if (!ReadDriveRegisterQuiet(DriveEmulator::DefaultStation, reg, value)) return std::nullopt;
        return value;
    }
    // False covers both a refusal by the drive and a failed exchange.
    static bool Write(uint16_t reg, uint16_t value)
    {
        return WriteDriveRegisterQuiet(DriveEmulator::DefaultStation, reg, value);
    }

    // Declared first, so the settings are set aside before anything else is built and given back
    // last.
    SettingsSandbox settings_;
    std::unique_ptr<ParameterTableType> table_;
    std::unique_ptr<DriveEmulator> emulator_;
};

INSTANTIATE_TEST_SUITE_P(BothMedia, DriveBehaviourLink, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         [](const ::testing::TestParamInfo<LinkMedium> &info) {
                             // Gives each run a readable ending, Rtu or Tcp, in place of a number.
                             return std::string(info.param == LinkMedium::Serial ? "Rtu" : "Tcp");
                         });

TEST_P(DriveBehaviourLink, OperationCommandRunsStopsAndResetsAFault)
{
    ASSERT_FALSE(HasFatalFailure());
    emulator_->addBehaviour<RunControl>(4500);
    EXPECT_EQ(Read(RunControl::OutputFrequencyRegister), 0);

    // A hand run: the input's bit with the run bit.
    ASSERT_TRUE(Write(RunControl::OperationRegister, 64 | 1));
    EXPECT_EQ(Read(DriveEmulator::RunStateRegister), 1);
    EXPECT_EQ(Read(DriveEmulator::StatusRegister), 1);
    EXPECT_EQ(Read(RunControl::OutputFrequencyRegister), 4500);
    EXPECT_EQ(Read(RunControl::OperationRegister), 65);

    ASSERT_TRUE(Write(RunControl::OperationRegister, 0));
    EXPECT_EQ(Read(DriveEmulator::RunStateRegister), 0);
    EXPECT_EQ(Read(DriveEmulator::StatusRegister), 0);
    EXPECT_EQ(Read(RunControl::OutputFrequencyRegister), 0);

    // Fault reset clears the fault and leaves the other status bits.
    emulator_->setRegister(DriveEmulator::StatusRegister, 0x0008 | 0x0004);
    emulator_->setRegister(FaultTrips::FaultCodeRegister, 7);
    ASSERT_TRUE(Write(RunControl::OperationRegister, RunControl::FaultResetCommand));
    EXPECT_EQ(Read(DriveEmulator::StatusRegister), 0x0004);
    EXPECT_EQ(Read(FaultTrips::FaultCodeRegister), 0);
}

TEST_P(DriveBehaviourLink, FaultTripSetsCodeAndStatusBitMovesTheHistoryAndFillsTheTrace)
{
    ASSERT_FALSE(HasFatalFailure());
    FaultTrips &faults = emulator_->addBehaviour<FaultTrips>();
    EXPECT_EQ(Read(FaultTrips::FaultCodeRegister), 0);
    // Fills the four history registers with 20 to 23. The trip puts 12 in front and moves the
    // others one place on, so 23 drops out and 12, 20, 21, 22 remain.
    for (uint16_t i = 0; i < 4; ++i) emulator_->setRegister(uint16_t(FaultTrips::FirstHistoryRegister + i), 20 + i);
    // Bits already set must survive the trip: 0x0005 with the fault bit 0x0008 added is 0x000D.
    emulator_->setRegister(DriveEmulator::StatusRegister, 0x0005);

    faults.trip(12, {101, 102, 103, 104, 105, 106, 107, 108, 109, 110});
    EXPECT_EQ(Read(FaultTrips::FaultCodeRegister), 12);
    EXPECT_EQ(Read(DriveEmulator::StatusRegister), 0x000D);
    std::vector<uint16_t> history, trace;
    // A failed read is entered as 0xFFFF, a value not expected in either list, so it shows as a
    // mismatch at its place.
    for (uint16_t reg = 144; reg <= 147; ++reg) history.push_back(Read(reg).value_or(0xFFFF));
    for (uint16_t reg = 130; reg <= 139; ++reg) trace.push_back(Read(reg).value_or(0xFFFF));
    EXPECT_EQ(history, (std::vector<uint16_t>{12, 20, 21, 22}));
    EXPECT_EQ(trace, (std::vector<uint16_t>{101, 102, 103, 104, 105, 106, 107, 108, 109, 110}));
}

TEST_P(DriveBehaviourLink, ScriptedRegisterGivesItsValuesInTurnThenKeepsTheLast)
{
    ASSERT_FALSE(HasFatalFailure());
    ScriptedReads &script = emulator_->addBehaviour<ScriptedReads>();
    // Each read of this register takes the next value, the 0 in the middle included. After the
    // third value the last one stays, so the fourth read gives 500 again.
    script.script(0x0303, {600, 0, 500});
    EXPECT_EQ(Read(0x0180), 2);  // other registers are left alone
    EXPECT_EQ(Read(0x0303), 600);
    EXPECT_EQ(Read(0x0303), 0);
    EXPECT_EQ(Read(0x0303), 500);
    EXPECT_EQ(Read(0x0303), 500);
}

// The refusal covers the one register it was set for: that write fails and the value stays 2,
// while a write to another register goes through.
TEST_P(DriveBehaviourLink, RefusedRegisterAnswersAnExceptionAndKeepsItsValue)
{
    ASSERT_FALSE(HasFatalFailure());
    emulator_->addBehaviour<RefusedWrites>(0x0180);
    EXPECT_FALSE(Write(0x0180, 0));
    EXPECT_EQ(emulator_->registerValue(0x0180), 2);
    EXPECT_TRUE(Write(0x0303, 55));
    EXPECT_EQ(emulator_->registerValue(0x0303), 55);
}

} // namespace
} // namespace pemtra::test
