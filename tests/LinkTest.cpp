// Opening and closing the drive link, the drive scan, the heartbeat and the
// initialize command against the drive emulator, through the real serial port
// (a pseudo-terminal) and the real TCP client (127.0.0.1 only).

#include "comm/CommErrorReport.h"
#include "comm/CommSettingsView.h"
#include "comm/LinkOpening.h"
#include "comm/CommSettingsForm.h"
#include "comm/CommSettingsView.h"
#include "comm/CommStatusLists.h"
#include "comm/DriveLink.h"
#include "comm/DriveScan.h"
#include "comm/Heartbeat.h"
#include "comm/InitializeCommand.h"
#include "comm/LinkOpening.h"
#include "comm/RequestLayer.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "comm/CommState.h"
#include "comm/PollingState.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "platform/AppState.h"
#include "platform/DialogResults.h"
#include "platform/ProgramOptions.h"
#include "drive_model/SoftwareVersions.h"
#include "platform/ProgramEvents.h"
#include "platform/Waits.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramStop.h"
#include "tests/DriveEmulator.h"
#include "tests/EmulatorLink.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"
#include "tests/ThrowOnProgramStop.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace pemtra::test {
namespace {

using platform::MessageKind;
using platform::ModalResult;

// UseSerial maps this number to the emulator's device and stores it as PortIndex 3. The expected
// texts spell out "COM4" in where() and in the hexadecimal address test, so a change here must be
// made there too.
constexpr int kComPort = 4;
constexpr uint8_t kStation = DriveEmulator::DefaultStation;
// Row 0 stands for the direct address, which takes port 502 and the product's name instead of a
// station name. The tests of named stations therefore need another row.
constexpr int kStationRow = 2;
const QString kLoopback = QStringLiteral("127.0.0.1");
const QString kStationName = QStringLiteral("PUMP HOUSE");
// Long enough for an emulator in the same event loop to answer on a busy machine.
constexpr int kResponseDelayMs = 150;
constexpr int kWatchdogMs = 15;
// A scratch register for the write checks: WriteGetsThrough sets it to 1 in the emulator and then
// tries to write 2 over the link.
constexpr uint16_t kParameterRegister = 0x0180;
constexpr uint16_t kStatusRegister = 0x0020;

// Every station pointed at this machine, so that no test can reach another host.
void PointStationsHere()
{
    for (auto &row : EthernetStationTable.Rows) row.Host = kLoopback;
}

// Gives each test a fresh emulator and known timings, while the settings and link states it works
// on are globals shared by the whole process. A test picks its medium with UseSerial or UseTcp
// after SetUp and before OpenCommChannel, because opening reads those settings.
class LinkFixture : public ::testing::Test {
protected:
    // Runs once for a suite and not once for a test. It has to come before SetUp, which hands
    // ParameterTable to the emulator's constructor.
    static void SetUpTestSuite()
    {
        platform::ThrowOnProgramStop stop;
        BuildDriveTablesAtStartup();
    }

    // Puts the shared settings into a known state before the emulator is created. No link is
    // opened here, so a test can still change a delay, a station or a port first.
    void SetUp() override
    {
        PointStationsHere();
        // HeartbeatMayRun refuses while this flag is false, so the heartbeat tests would exchange
        // nothing without it.
        AppState.AppRunning = true;
        CommSettings.TransmitDelay = 0;
        CommSettings.TransmitDelayIp.fill(0);
        CommSettings.ResponseDelay = kResponseDelayMs;
        // Opening a Modbus/TCP link puts the station's response delay into the watchdog.
        CommSettings.ResponseDelayIp.fill(kWatchdogMs);
        TickTimers::instance().setWatchdogInterval(kWatchdogMs);
        // The lambda holds this fixture's address, while the signal's sender is a singleton that
        // outlives the fixture. The handle is kept so that TearDown can cut the connection before
        // log_ is destroyed.
        logConnection_ = QObject::connect(&ProgramEvents::instance(), &ProgramEvents::eventLogEntry,
                                          [this](const QString &text) { log_.push_back(text); });
        emulator_ = std::make_unique<DriveEmulator>(ParameterTable);
    }

    // Closes the link while the emulator still exists, since the members are destroyed after
    // TearDown returns. The log connection is cut after that, so the entry written by the closing
    // still reaches a live log_.
    void TearDown() override
    {
        CloseCommChannel();
        AppState.AppRunning = false;
        QObject::disconnect(logConnection_);
        // Opening a link changes the interval in the shared timer object, for example to 150 on
        // the serial link. A fixed value is put back so that it does not carry over into later
        // tests.
        TickTimers::instance().setWatchdogInterval(25);
    }

    // The emulator has to start first, because its device path is what the port number is mapped
    // to. A failed ASSERT leaves this helper but not the calling test, which goes on with the
    // failure recorded.
    void UseSerial()
    {
        ASSERT_TRUE(emulator_->startSerial());
        MapComPort(kComPort, emulator_->serialDevicePath());
        CommSettings.Medium = 0;
        CommSettings.RegisterBase = 0;
        // The index counts from 0 while port names count from 1, so COM4 is stored as 3.
        CommSettings.PortIndex = kComPort - 1;
    }

    // The port number is known only once the emulator listens, so startTcp comes before the
    // station's row is filled in. Host is left as PointStationsHere set it.
    void UseTcp()
    {
        ASSERT_TRUE(emulator_->startTcp());
        CommSettings.Medium = 1;
        CommSettings.RegisterBase = -1;
        CommSettings.StationIndex = kStationRow;
        EthernetStationTable.Rows[kStationRow].Name = kStationName;
        EthernetStationTable.Rows[kStationRow].Port = QString::number(emulator_->tcpPort());
    }

    static DriveLink &link() { return DriveLink::instance(); }
    // Counts what reached the emulator since the last clearRequests, repeated tries included. A
    // count of 0 therefore shows that a call was stopped on this side of the line.
    size_t sends() const { return emulator_->requests().size(); }

    SettingsSandbox settings_;
    std::unique_ptr<DriveEmulator> emulator_;
    std::vector<QString> log_;
    QMetaObject::Connection logConnection_;
};

// ------------------------------------------------------------------ both media

class LinkOnMedium : public LinkFixture, public ::testing::WithParamInterface<LinkMedium> {
protected:
    // The base SetUp comes first because UseSerial and UseTcp both need the emulator that it
    // creates.
    void SetUp() override
    {
        LinkFixture::SetUp();
        if (serial())
            UseSerial();
        else
            UseTcp();
    }

    bool serial() const { return GetParam() == LinkMedium::Serial; }
    // Returns a reference to the shared list, so each call shows the lines as they stand at that
    // moment and not those from the start of the test.
    const QStringList &lines() const { return serial() ? CommStatusLists.Serial : CommStatusLists.Ethernet; }
    // How the status lines name the link.
    QString where() const
    {
        // The TCP port is asked from the running emulator, since it is not a fixed number.
        return serial() ? QStringLiteral(" (COM4)")
                        : QStringLiteral(" (IP:127.0.0.1:") + QString::number(emulator_->tcpPort()) + QStringLiteral(")");
    }
    QString connectingLine() const
    {
        // The serial link has no station name, so its line carries the product's name instead.
        return QStringLiteral("Connecting to ") + (serial() ? QStringLiteral("Pemtra") : kStationName) + where();
    }
    // The identity read of a silent device: five tries on the serial link, one over Modbus/TCP.
    size_t silentTries() const { return serial() ? 5u : 1u; }

    // A write the request layer lets through to the drive, or refuses.
    bool WriteGetsThrough()
    {
        // Starting from 1 on each call keeps a 2 left by an earlier call from passing as a write
        // that got through.
        emulator_->setRegister(kParameterRegister, 1);
        WriteResult result = WriteResult::Failed;
        WriteDriveRegisterQuiet(kStation, kParameterRegister, 2, result);
        const bool reached = emulator_->registerValue(kParameterRegister) == 2;
        // The reported result and the register in the emulator must agree both ways: a refused
        // write must not report Written, and a write that arrived must not report a failure.
        EXPECT_EQ(result == WriteResult::Written, reached);
        return reached;
    }
};

// The returned text becomes the end of the test's name, as in
// BothMedia/LinkOnMedium.ClosingTakesTheLinkOfflineAndEndsTraffic/Rtu. GoogleTest needs these
// endings to be unique and free of spaces and punctuation.
std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(BothMedia, LinkOnMedium, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp), MediumName);

// The two expected lines are kept apart because the successful ones differ in one letter:
// "connected" on the serial link and "Connected" over Modbus/TCP.
struct IdentityCase {
    const char *name;
    uint16_t softwareNumber;
    bool silent;
    QString serialLine;  // before the link's name
    QString tcpLine;
    bool writesAllowed;
};

TEST_P(LinkOnMedium, IdentityReadDecidesTheStatusLineAndWhetherWritesGoOutButTheLinkOpensAlways)
{
    // The numbers 30069 and 30070 stand on either side of the family's upper end, so a limit
    // shifted by one fails one of them. The silent device has a valid number in its register,
    // which shows that the missing answer decides and not the value.
    const IdentityCase cases[] = {
        {"drive of the product", 30031, false, QStringLiteral("Successfully connected to Pemtra"),
         QStringLiteral("Successfully Connected to Pemtra"), true},
        {"last number of the family", 30069, false, QStringLiteral("Successfully connected to Pemtra"),
         QStringLiteral("Successfully Connected to Pemtra"), true},
        {"another device", 1000, false, QStringLiteral("Device connected is not an Pemtra"),
         QStringLiteral("Device connected is not an Pemtra"), false},
        {"just past the family", 30070, false, QStringLiteral("Device connected is not an Pemtra"),
         QStringLiteral("Device connected is not an Pemtra"), false},
        {"silent device", 30031, true, QStringLiteral("Unable to connect to Pemtra"),
         QStringLiteral("Unable to connect to Pemtra"), false},
    };
    for (const IdentityCase &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedMessages messages;
        // Register, faults and request list are set before the opening, because the identity is
        // read inside OpenCommChannel. Clearing the list here makes the later count cover that
        // read alone.
        emulator_->setRegister(kSoftwareNumberRegister, c.softwareNumber);
        emulator_->setFaults(EmulatorFaults{.silent = c.silent});
        emulator_->clearRequests();
        log_.clear();

        EXPECT_TRUE(OpenCommChannel());

        EXPECT_TRUE(LinkState.Online);
        EXPECT_TRUE(LinkState.PortOpen);
        EXPECT_EQ(LinkState.WritesAllowed, c.writesAllowed);
        ASSERT_FALSE(lines().isEmpty());
        EXPECT_EQ(lines().first(), connectingLine());
        EXPECT_EQ(lines().last(), (serial() ? c.serialLine : c.tcpLine) + where());
        // Both media read the software number; the status word identifies nothing.
        ASSERT_EQ(sends(), c.silent ? silentTries() : 1u);
        for (const EmulatorRequest &request : emulator_->requests()) {
            EXPECT_EQ(request.function, 3);
            EXPECT_EQ(request.reg, kSoftwareNumberRegister);
        }
        // A foreign or silent device is reported in the status lines and not in a message window,
        // and the last log entry still says ONLINE.
        EXPECT_TRUE(messages.shown().empty());
        ASSERT_FALSE(log_.empty());
        EXPECT_EQ(log_.back(), QStringLiteral("Communication ONLINE"));

        // The silence has to end before the write check. Otherwise the write to the silent device
        // would fail for lack of an answer, and the test would not show that WritesAllowed stopped
        // it.
        emulator_->clearFaults();
        EXPECT_EQ(WriteGetsThrough(), c.writesAllowed);
        EXPECT_TRUE(CloseCommChannel());
    }
}

TEST_P(LinkOnMedium, DeviceThatFailsTheIdentityIsReadButWrittenOnlyOnceTheUserSaysItIsTheDrive)
{
    emulator_->setRegister(kSoftwareNumberRegister, 1000);
    ASSERT_TRUE(OpenCommChannel());
    ASSERT_FALSE(LinkState.WritesAllowed);

    uint16_t status = 0xFFFF;
    // The return value matters here as much as the value. A failed read also leaves 0 in its
    // output, as the closing test shows, so 0 alone would not prove that the device answered.
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kStatusRegister, status));
    EXPECT_EQ(status, 0);

    {
        platform::ScriptedMessages messages;
        emulator_->clearRequests();
        WriteResult result = WriteResult::Failed;
        // The result starts as Failed, so NotSent must come from the call itself. It tells a write
        // held back here from one that was sent and went wrong.
        EXPECT_FALSE(WriteDriveRegister(kStation, kParameterRegister, 2, result));
        EXPECT_EQ(result, WriteResult::NotSent);
        EXPECT_FALSE(SendInitializeCommand(0));
        EXPECT_EQ(sends(), 0u);
        EXPECT_FALSE(TransferState.ValuesApplied);
        EXPECT_TRUE(messages.shown().empty());
    }

    DialogResults.ConnectedQuestion = QStringLiteral("Is your Pemtra connected to this computer?");
    struct Answer {
        ModalResult shown;
        int answer;
        bool allowed;
    };
    // The window's answers map to 1 for No, 0 for Close and 2 for Yes, and only 2 lifts the
    // refusal. Yes stands last so that the other two are tried while writes are still refused.
    const Answer answers[] = {{ModalResult::No, 1, false}, {ModalResult::Close, 0, false}, {ModalResult::Yes, 2, true}};
    for (const Answer &a : answers) {
        platform::ScriptedMessages messages;
        messages.answer(a.shown);
        EXPECT_EQ(AskDriveConnectedAndConfirm(), a.answer);
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().kind, MessageKind::DriveConnected);
        EXPECT_EQ(LinkState.WritesAllowed, a.allowed);
        EXPECT_EQ(WriteGetsThrough(), a.allowed);
    }

    // The word was for that device; after closing, the next one is checked again.
    CloseCommChannel();
    EXPECT_FALSE(LinkState.WritesAllowed);
    // The software number register still holds 1000, so the identity read of this new opening
    // fails again and the user's earlier Yes does not carry over.
    ASSERT_TRUE(OpenCommChannel());
    EXPECT_FALSE(LinkState.WritesAllowed);
}

TEST_P(LinkOnMedium, OpeningStartsTheTransactionIdAndSetsTheWatchdogOfItsMedium)
{
    // Neither set by a settings window: no such window exists here.
    TransactionId = 65000;
    // The value 999 matches neither medium's delay, and each delay is raised by 1 from what the
    // fixture set. The expected 151 or 16 can therefore come only from this opening and from the
    // setting of its own medium.
    TickTimers::instance().setWatchdogInterval(999);
    CommSettings.ResponseDelay = kResponseDelayMs + 1;
    CommSettings.ResponseDelayIp[kStationRow] = kWatchdogMs + 1;

    ASSERT_TRUE(OpenCommChannel());

    EXPECT_EQ(TickTimers::instance().watchdogInterval(), serial() ? kResponseDelayMs + 1 : kWatchdogMs + 1);
    // A random start below 60000, then one more for each Modbus/TCP request.
    EXPECT_LE(TransactionId, serial() ? 59999 : 60000);
    if (!serial()) {
        ASSERT_EQ(sends(), 1u);
        // After one request the counter still equals the id that was sent, so the counter is
        // advanced before a request goes out and not after it.
        EXPECT_EQ(emulator_->requests()[0].transactionId, TransactionId);
    }
    EXPECT_TRUE(LinkState.WritesAllowed);
}

// The answer is still passed on as 2, but the permission belongs to an open link. Without this
// rule, a Yes given in advance would apply to whatever device is connected next.
TEST_P(LinkOnMedium, ConfirmingWithTheLinkClosedAllowsNothing)
{
    platform::ScriptedMessages messages;
    messages.answer(ModalResult::Yes);
    EXPECT_EQ(AskDriveConnectedAndConfirm(), 2);
    EXPECT_FALSE(LinkState.WritesAllowed);
}

TEST_P(LinkOnMedium, ClosingTakesTheLinkOfflineAndEndsTraffic)
{
    ASSERT_TRUE(OpenCommChannel());
    log_.clear();
    emulator_->clearRequests();

    EXPECT_TRUE(CloseCommChannel());

    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    EXPECT_FALSE(LinkState.WritesAllowed);
    EXPECT_FALSE(link().COMM1.isOpen());
    EXPECT_FALSE(link().IPPORT1.isConnected());
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), QStringLiteral("Communication OFFLINE"));

    // A value other than 0 is put in first, because a refused read must overwrite its output with
    // 0. A caller that ignores the return value then does not go on with an old reading.
    uint16_t value = 0xFFFF;
    EXPECT_FALSE(ReadDriveRegisterQuiet(kStation, kStatusRegister, value));
    EXPECT_EQ(value, 0);
    EXPECT_FALSE(PollDriveHeartbeat(kStation));
    // Covers both calls above: neither the read nor the heartbeat put a request on the line.
    EXPECT_EQ(sends(), 0u);

    // Closing a closed link is harmless.
    EXPECT_TRUE(CloseCommChannel());
    EXPECT_FALSE(LinkState.Online);
}

TEST_P(LinkOnMedium, OpensAndClosesAsTheSettingsWindowAsks)
{
    ASSERT_TRUE(OpenCommChannel());
    EXPECT_TRUE(LinkState.Online);
    EXPECT_EQ(lines().last(), QStringLiteral("Successfully ") +
                                  (serial() ? QStringLiteral("connected") : QStringLiteral("Connected")) +
                                  QStringLiteral(" to Pemtra") + where());
    ASSERT_TRUE(CloseCommChannel());
    EXPECT_FALSE(LinkState.Online);
}

// ------------------------------------------------------------------ opening fails

TEST_F(LinkFixture, SerialPortThatCannotBeOpenedLeavesTheLinkOfflineWithItsLineAndWarning)
{
    // The number is mapped to a path inside the test's own folder where no device exists, so the
    // opening fails the same way on any machine. COM7 is stored as index 6.
    MapComPort(7, settings_.folder() + QStringLiteral("/no-such-device"));
    CommSettings.Medium = 0;
    CommSettings.PortIndex = 6;
    platform::ScriptedMessages messages;

    EXPECT_FALSE(OpenCommChannel());

    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    // The comparison takes in the whole list, so a failed serial opening must leave this one line,
    // with no "Connecting to" line before it.
    EXPECT_EQ(CommStatusLists.Serial, QStringList{QStringLiteral("Unable to open COM7")});
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("Unable to open the selected Communication port!"));
    EXPECT_EQ(messages.last().icon, platform::MessageIcon::Warning);
    ASSERT_FALSE(log_.empty());
    EXPECT_EQ(log_.back(), QStringLiteral("Communication OFFLINE"));
}

// The text "20" has to give 2 * 16 + 0 = 32, which is the station the emulator is set to. Read as
// decimal it would put 20 into the request, and the check of the request's station would fail.
TEST_F(LinkFixture, SerialAddressFieldIsReadAsHexadecimal)
{
    UseSerial();
    emulator_->setStation(32);
    // The stored address stays 31; the window's field says 20 (hexadecimal).
    SettingsWindowStandIn window;
    // The form is filled from the settings and then changed in one field, so medium and port
    // remain those of UseSerial.
    window.form = [] {
        CommSettingsForm form = FormFromSettings();
        form.Address = QStringLiteral("20");
        return form;
    };

    ASSERT_TRUE(OpenCommChannel());

    ASSERT_EQ(sends(), 1u);
    EXPECT_EQ(emulator_->requests()[0].station, 32);
    EXPECT_EQ(CommStatusLists.Serial.last(), QStringLiteral("Successfully connected to Pemtra (COM4)"));
}

TEST_F(LinkFixture, StationThatRefusesTheConnectionTimesOut)
{
    UseTcp();
    quint16 closedPort = 0;
    {
        // Listening for a moment lets the system choose a free port. The probe is destroyed at the
        // end of this block, which leaves a port number on which nothing listens.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // Replaces the emulator's port that UseTcp entered, so this has to come after that call.
    EthernetStationTable.Rows[kStationRow].Port = QString::number(closedPort);
    platform::ScriptedMessages messages;

    EXPECT_FALSE(OpenCommChannel());

    EXPECT_FALSE(LinkState.Online);
    EXPECT_FALSE(LinkState.PortOpen);
    ASSERT_FALSE(CommStatusLists.Ethernet.isEmpty());
    EXPECT_EQ(CommStatusLists.Ethernet.first(),
              QStringLiteral("Connecting to PUMP HOUSE (IP:127.0.0.1:%1)").arg(closedPort));
    EXPECT_EQ(CommStatusLists.Ethernet.last(), QStringLiteral("Timed out "));
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().text, QStringLiteral("Time out: Unable to connect to the Pemtra!"));
    EXPECT_EQ(log_.back(), QStringLiteral("Communication OFFLINE"));
}

TEST_F(LinkFixture, StationAddressOrPortThatIsNoAddressIsRefusedBeforeAnyConnection)
{
    UseTcp();
    struct Case {
        const char *name;
        QString host;
        QString port;
    };
    // The first port contains the letter o, 70000 lies above the largest TCP port 65535, and 0 is
    // a number but no port to connect to. The empty host has a valid port, so the host alone
    // causes its refusal.
    const Case cases[] = {
        {"port not a number", kLoopback, QStringLiteral("5o2")},
        {"port out of range", kLoopback, QStringLiteral("70000")},
        {"port 0", kLoopback, QStringLiteral("0")},
        {"empty host", QString(), QString::number(emulator_->tcpPort())},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EthernetStationTable.Rows[kStationRow].Host = c.host;
        EthernetStationTable.Rows[kStationRow].Port = c.port;
        platform::ScriptedMessages messages;

        EXPECT_FALSE(OpenCommChannel());

        EXPECT_FALSE(LinkState.Online);
        EXPECT_FALSE(link().IPPORT1.isConnected());
        // The list stays empty because the address is checked before the "Connecting to" line is
        // written.
        EXPECT_TRUE(CommStatusLists.Ethernet.isEmpty());
        ASSERT_EQ(messages.shown().size(), 1u);
        EXPECT_EQ(messages.last().text, QStringLiteral("The IP Address is not valid!"));
    }
}

TEST_F(LinkFixture, DirectAddressAlwaysUsesPort502)
{
    UseTcp();
    CommSettings.StationIndex = 0;
    platform::ScriptedMessages messages;

    // The result is kept and not asserted, because it depends on whether some service of the test
    // machine accepts connections on port 502.
    const bool opened = OpenCommChannel();

    ASSERT_FALSE(CommStatusLists.Ethernet.isEmpty());
    EXPECT_EQ(CommStatusLists.Ethernet.first(), QStringLiteral("Connecting to Pemtra (IP:127.0.0.1:502)"));
    // The emulator listens elsewhere, so it saw nothing whatever answers on 502.
    EXPECT_EQ(sends(), 0u);
    if (!opened) {
        EXPECT_EQ(CommStatusLists.Ethernet.last(), QStringLiteral("Timed out "));
    }
}

TEST_F(LinkFixture, OpeningOnTheOtherMediumClosesTheFirstAndStaysOnline)
{
    ASSERT_TRUE(emulator_->startSerial());
    MapComPort(kComPort, emulator_->serialDevicePath());
    CommSettings.PortIndex = kComPort - 1;
    UseTcp();
    ASSERT_TRUE(OpenCommChannel());
    ASSERT_TRUE(link().IPPORT1.isConnected());

    // The medium is switched while the TCP link is still open and without a call to
    // CloseCommChannel. OpenCommChannel itself has to close the old link, or both would be open at
    // once.
    CommSettings.Medium = 0;
    CommSettings.RegisterBase = 0;
    ASSERT_TRUE(OpenCommChannel());
    EXPECT_FALSE(link().IPPORT1.isConnected());
    EXPECT_TRUE(link().COMM1.isOpen());
    EXPECT_TRUE(LinkState.Online);
    EXPECT_TRUE(LinkState.WritesAllowed);

    CommSettings.Medium = 1;
    CommSettings.RegisterBase = -1;
    ASSERT_TRUE(OpenCommChannel());
    EXPECT_FALSE(link().COMM1.isOpen());
    EXPECT_TRUE(link().IPPORT1.isConnected());
    EXPECT_TRUE(LinkState.Online);
    uint16_t value = 0;
    // A real read shows that the link carries traffic after two switches, which the flags alone
    // would not prove.
    EXPECT_TRUE(ReadDriveRegisterQuiet(kStation, kSoftwareNumberRegister, value));
    EXPECT_EQ(value, DriveEmulator::DefaultSoftwareNumber);
}

TEST_F(LinkFixture, OpeningSetsTheRegisterBaseOfItsMedium)
{
    // Settings loaded at start name the medium but leave the base as it started.
    ASSERT_TRUE(emulator_->startSerial());
    MapComPort(kComPort, emulator_->serialDevicePath());
    CommSettings.PortIndex = kComPort - 1;
    UseTcp();
    struct Case {
        const char *name;
        uint16_t medium;
        int32_t staleBase;
        int32_t base;
    };
    // Each case starts from the base of the other medium, -1 against 0. The second one also opens
    // while the TCP link of the first is still up.
    const Case cases[] = {{"Modbus/TCP after a start on base 0", 1, 0, -1}, {"serial after Modbus/TCP", 0, -1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CommSettings.Medium = c.medium;
        CommSettings.RegisterBase = c.staleBase;
        emulator_->clearRequests();

        ASSERT_TRUE(OpenCommChannel());

        // A stale base would move each register address by one. The identity read would then miss
        // the software number, which is why the requested register and WritesAllowed are checked
        // as well.
        EXPECT_EQ(CommSettings.RegisterBase, c.base);
        EXPECT_TRUE(LinkState.WritesAllowed);
        ASSERT_EQ(sends(), 1u);
        EXPECT_EQ(emulator_->requests()[0].reg, kSoftwareNumberRegister);
    }
}

// ------------------------------------------------------------------ scan

struct ScanCase {
    const char *name;
    uint16_t softwareNumber;
    uint16_t capacityCode;
    // Takes the capacity register out of the emulator, so that the software number is still read
    // and the second read of the scan fails.
    bool capacityReadFails;
    int32_t expectedNumber;
    int32_t expectedCode;
    bool warning;
};

TEST_P(LinkOnMedium, ScanReadsSoftwareNumberAndCapacityCodeIntoTheScanResult)
{
    // Code 0 is a model of its own, so an unknown code must never read as 0.
    ASSERT_EQ(ModelList[1].CapacityCode, 0);
    ASSERT_EQ(DriveCodeFromIndex2(NoCapacityCode), QStringLiteral("UNKNOWN"));

    // An unknown capacity code keeps the software number and gives NoCapacityCode, while a failed
    // capacity read discards both values. Number 0 and number 1000 both end in -1, but only 1000
    // brings up the warning.
    const ScanCase cases[] = {
        {"known model", 30031, 34, false, 30031, 34, false},
        {"model of code 0", 30030, 0, false, 30030, 0, false},
        {"code that no model has", 30031, 18, false, 30031, NoCapacityCode, false},
        {"code 62 without a model", 30031, 62, false, 30031, NoCapacityCode, false},
        {"standard number 0", 0, 34, false, -1, -1, false},
        {"another product", 1000, 34, false, -1, -1, true},
        {"capacity read fails", 30031, 34, true, -1, -1, false},
    };
    ASSERT_TRUE(OpenCommChannel());
    for (const ScanCase &c : cases) {
        SCOPED_TRACE(c.name);
        emulator_->setRegister(kSoftwareNumberRegister, c.softwareNumber);
        if (c.capacityReadFails)
            emulator_->removeRegister(kCapacityCodeRegister);
        else
            emulator_->setRegister(kCapacityCodeRegister, c.capacityCode);
        ProgramOptions.ShowScanInfo = true;
        DriveScanResult = {};
        // The values 77 and 5 occur in none of the expected results. If the scan left an output or
        // a field of the shared result untouched, the old value would show.
        DriveScanResult.SoftwareNumber = 77;
        DriveScanResult.CapacityCode = 77;
        platform::ScriptedMessages messages;
        int32_t number = 5;
        int32_t code = 5;

        ScanConnectedDrive(number, code);

        EXPECT_EQ(number, c.expectedNumber);
        EXPECT_EQ(code, c.expectedCode);
        EXPECT_EQ(DriveScanResult.SoftwareNumber, c.expectedNumber);
        EXPECT_EQ(DriveScanResult.CapacityCode, c.expectedCode);
        EXPECT_FALSE(TransferState.Busy);

        // Whatever is not a results window counts as a warning, an error window included. The case
        // with the failing capacity read expects 0 here, so that failure has to pass without any
        // window.
        std::vector<platform::MessageBoxRequest> warnings, results;
        for (const auto &shown : messages.shown())
            (shown.kind == MessageKind::ScanResults ? results : warnings).push_back(shown);
        ASSERT_EQ(warnings.size(), c.warning ? 1u : 0u);
        if (c.warning) {
            EXPECT_EQ(warnings[0].text, QStringLiteral("The drive connected is not an Pemtra!\r\rThis software can "
                                                       "only be used in combination with an Pemtra drive!"));
        }
        ASSERT_EQ(results.size(), c.expectedNumber < 0 ? 0u : 1u);
        // The results window shows the software number as its text and the model's name as its
        // title. With a negative number there is nothing to show, so the window is left out.
        if (c.expectedNumber >= 0) {
            EXPECT_EQ(results[0].text, QString::number(c.expectedNumber));
            EXPECT_EQ(results[0].title, DriveCodeFromIndex2(c.expectedCode));
            if (c.expectedCode == NoCapacityCode) {
                EXPECT_EQ(results[0].title, QStringLiteral("UNKNOWN"));
            }
        }
    }
}

TEST_P(LinkOnMedium, ScanShowsNoResultsWithTheOptionOffAndKeepsATransfersHold)
{
    ASSERT_TRUE(OpenCommChannel());
    ProgramOptions.ShowScanInfo = false;
    // The flag is already set, as during a transfer. The scan must still run and must leave the
    // flag set at its end; clearing it would let the heartbeat in while the transfer goes on.
    TransferState.Busy = true;
    platform::ScriptedMessages messages;
    int32_t number = 0;
    int32_t code = 0;

    ScanConnectedDrive(number, code);

    EXPECT_EQ(number, DriveEmulator::DefaultSoftwareNumber);
    EXPECT_EQ(code, DriveEmulator::DefaultCapacityCode);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_TRUE(TransferState.Busy);
}

TEST_P(LinkOnMedium, SoftwareNumberReadThatFailsGivesNothingAfterTheErrorWindow)
{
    ASSERT_TRUE(OpenCommChannel());
    emulator_->setFaults(EmulatorFaults{.silent = true});
    ProgramOptions.ShowScanInfo = true;
    platform::ScriptedMessages messages;
    // A failed read of the software number brings up the error window, and Abort is the answer
    // that ends it. One window in total means that the scan reports nothing further after the
    // abort.
    messages.answer(ModalResult::Abort);
    int32_t number = 0;
    int32_t code = 0;

    ScanConnectedDrive(number, code);

    EXPECT_EQ(number, -1);
    EXPECT_EQ(code, -1);
    ASSERT_EQ(messages.shown().size(), 1u);
    EXPECT_EQ(messages.last().kind, MessageKind::CommError);
    EXPECT_FALSE(TransferState.Busy);
}

// The silence lasts for as many requests as the identity read makes, 5 on the serial link and 1
// over Modbus/TCP. It is used up by the opening, so the first request of the scan is answered.
TEST_P(LinkOnMedium, ScanThatFindsADriveOfTheProductAllowsWritesAfterASilentIdentityRead)
{
    // The drive did not answer while the link was opened, then does.
    emulator_->setFaults(EmulatorFaults{.silent = true}, static_cast<int>(silentTries()));
    ASSERT_TRUE(OpenCommChannel());
    ASSERT_EQ(lines().last(), QStringLiteral("Unable to connect to Pemtra") + where());
    ASSERT_FALSE(LinkState.WritesAllowed);

    int32_t number = 0;
    int32_t code = 0;
    ScanConnectedDrive(number, code);

    EXPECT_EQ(number, DriveEmulator::DefaultSoftwareNumber);
    // The software number found by the scan is enough to allow writes; neither the user's
    // confirmation nor a new opening is needed.
    EXPECT_TRUE(LinkState.WritesAllowed);
    EXPECT_TRUE(WriteGetsThrough());
}

TEST_P(LinkOnMedium, ScanOfAnotherProductLeavesWritesRefused)
{
    emulator_->setRegister(kSoftwareNumberRegister, 1000);
    ASSERT_TRUE(OpenCommChannel());
    platform::ScriptedMessages messages;
    int32_t number = 0;
    int32_t code = 0;
    ScanConnectedDrive(number, code);
    EXPECT_EQ(number, -1);
    EXPECT_FALSE(LinkState.WritesAllowed);
}

// ------------------------------------------------------------------ heartbeat

TEST_P(LinkOnMedium, HeartbeatExchangesWithTheDriveAndClearsTheFailures)
{
    ASSERT_TRUE(OpenCommChannel());
    emulator_->setRegister(ControlRegisters.OperationRegister, 0x0123);
    emulator_->clearRequests();
    // Starting from 7 makes the reset visible, since a successful exchange has to bring the count
    // to 0 and not merely leave it alone.
    LinkState.FailedCount = 7;

    EXPECT_TRUE(PollDriveHeartbeat(kStation));

    EXPECT_EQ(LinkState.FailedCount, 0);
    EXPECT_FALSE(LinkState.RequestBusy);
    EXPECT_FALSE(ReceiveBuffer.Received);
    const auto &requests = emulator_->requests();
    if (serial()) {
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].function, 3);
        EXPECT_EQ(requests[0].reg, kSoftwareNumberRegister);
    } else {
        // The operation register is read and exactly that value written back.
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].function, 3);
        EXPECT_EQ(requests[0].reg, ControlRegisters.OperationRegister);
        EXPECT_EQ(requests[1].function, 6);
        EXPECT_EQ(requests[1].reg, ControlRegisters.OperationRegister);
        EXPECT_EQ(requests[1].value, 0x0123);
        EXPECT_EQ(emulator_->registerValue(ControlRegisters.OperationRegister), 0x0123);
    }
}

TEST_P(LinkOnMedium, HeartbeatThatFindsTheDriveConfirmsADeviceSilentAtOpening)
{
    if (!serial()) GTEST_SKIP() << "the Modbus/TCP heartbeat reads the operation register, not the identity";
    emulator_->setFaults(EmulatorFaults{.silent = true}, static_cast<int>(silentTries()));
    ASSERT_TRUE(OpenCommChannel());
    ASSERT_FALSE(LinkState.WritesAllowed);
    // The foreign number comes first, so the test shows that an answer alone does not allow
    // writes. The second beat then lifts the refusal on the same open link.
    const struct {
        uint16_t softwareNumber;
        bool allowed;
    } beats[] = {{1000, false}, {30031, true}};
    for (const auto &beat : beats) {
        SCOPED_TRACE(beat.softwareNumber);
        emulator_->setRegister(kSoftwareNumberRegister, beat.softwareNumber);
        ASSERT_TRUE(PollDriveHeartbeat(kStation));
        EXPECT_EQ(LinkState.WritesAllowed, beat.allowed);
        EXPECT_EQ(WriteGetsThrough(), beat.allowed);
    }
}

TEST_P(LinkOnMedium, HeartbeatTakesTheOperationRegisterOfTheDefinitionFile)
{
    if (serial()) GTEST_SKIP() << "the serial heartbeat reads the identity";
    ASSERT_TRUE(OpenCommChannel());
    // The register is changed after the link was opened, so the heartbeat has to look it up at the
    // time of the call and not keep the one known at opening.
    ControlRegisters.OperationRegister = 0x0210;
    emulator_->setRegister(0x0210, 6);
    emulator_->clearRequests();
    ASSERT_TRUE(PollDriveHeartbeat(kStation));
    ASSERT_EQ(sends(), 2u);
    EXPECT_EQ(emulator_->requests()[0].reg, 0x0210);
    EXPECT_EQ(emulator_->requests()[1].reg, 0x0210);
    EXPECT_EQ(emulator_->requests()[1].value, 6);
}

TEST_P(LinkOnMedium, SilentDriveMakesOneHeartbeatRequestAndCountsItsFailure)
{
    ASSERT_TRUE(OpenCommChannel());
    emulator_->setFaults(EmulatorFaults{.silent = true});
    emulator_->clearRequests();
    platform::ScriptedMessages messages;

    // The return value tells that a heartbeat was made, not that the drive answered. The failure
    // shows in FailedCount alone.
    EXPECT_TRUE(PollDriveHeartbeat(kStation));

    // The heartbeat does not repeat its read, unlike the identity read with its five serial tries.
    // Over Modbus/TCP the write-back is also left out when the read fails.
    EXPECT_EQ(sends(), 1u);
    // Serial: the read's own failure and the heartbeat's; ten in a row close the link.
    EXPECT_EQ(LinkState.FailedCount, serial() ? 2 : 1);
    EXPECT_TRUE(messages.shown().empty());
    EXPECT_FALSE(LinkState.RequestBusy);
}

TEST_P(LinkOnMedium, HeartbeatWriteBackRefusedCountsTwice)
{
    if (serial()) GTEST_SKIP() << "the serial heartbeat writes nothing";
    ASSERT_TRUE(OpenCommChannel());
    // The fault is armed when the write request arrives, so the read before it is answered
    // normally. It lasts for one request, and this depends on the signal being raised before the
    // emulator forms its reply. With the emulator as context object, the connection ends together
    // with it.
    QObject::connect(emulator_.get(), &DriveEmulator::requestReceived, emulator_.get(),
                     [this](const EmulatorRequest &request) {
                         if (request.function == 6) emulator_->setFaults(EmulatorFaults{.exceptionCode = 4}, 1);
                     });
    LinkState.FailedCount = 0;
    platform::ScriptedMessages messages;

    EXPECT_TRUE(PollDriveHeartbeat(kStation));

    EXPECT_EQ(LinkState.FailedCount, 2);
    EXPECT_TRUE(messages.shown().empty());
}

// The write-back of the Modbus/TCP heartbeat is a write like any other, so it is left out while
// WritesAllowed is false. The read alone is enough to bring the count from 3 to 0.
TEST_P(LinkOnMedium, HeartbeatOfADeviceNotKnownAsTheDriveOnlyReads)
{
    emulator_->setRegister(kSoftwareNumberRegister, 1000);
    ASSERT_TRUE(OpenCommChannel());
    emulator_->clearRequests();
    LinkState.FailedCount = 3;

    EXPECT_TRUE(PollDriveHeartbeat(kStation));

    ASSERT_EQ(sends(), 1u);
    EXPECT_EQ(emulator_->requests()[0].function, 3);
    EXPECT_EQ(LinkState.FailedCount, 0);
}

TEST_P(LinkOnMedium, HeartbeatKeepsOutWhileTheLineIsInUse)
{
    ASSERT_TRUE(OpenCommChannel());
    struct Guard {
        const char *name;
        std::function<void()> set;
    };
    // Each entry sets a single flag and leaves the others as they were, so each flag has to keep
    // the heartbeat out by itself. In the last one the port is still open and only Online is
    // false.
    const Guard guards[] = {
        {"request in progress", [] { LinkState.RequestBusy = true; }},
        {"transfer or scan", [] { TransferState.Busy = true; }},
        {"monitor polling", [] { PollingState.MonitorPolling = true; }},
        {"trend recording", [] { PollingState.TrendRecording = true; }},
        {"keypad", [] { PollingState.KeypadActive = true; }},
        {"status polling", [] { PollingState.StatusPolling = true; }},
        {"program ending", [] { AppState.AppRunning = false; }},
        {"link offline", [] { LinkState.Online = false; }},
    };
    for (const Guard &guard : guards) {
        SCOPED_TRACE(guard.name);
        emulator_->clearRequests();
        guard.set();
        // A heartbeat kept out must neither add a failure nor clear the count. The value 4 would
        // change in either case.
        LinkState.FailedCount = 4;

        EXPECT_FALSE(HeartbeatMayRun());
        EXPECT_FALSE(PollDriveHeartbeat(kStation));

        EXPECT_EQ(sends(), 0u);
        EXPECT_EQ(LinkState.FailedCount, 4);
        // Everything a guard may have set is put back before the next one. The check that follows
        // shows that the flag was the only obstacle and that nothing is carried into the next
        // round.
        LinkState.RequestBusy = false;
        TransferState = {};
        PollingState = {};
        AppState.AppRunning = true;
        LinkState.Online = true;
        EXPECT_TRUE(HeartbeatMayRun());
    }
}

TEST_P(LinkOnMedium, HeartbeatFromATimerDuringAScanStaysOut)
{
    ASSERT_TRUE(OpenCommChannel());
    // Each reply is held back for 40 ms while the timer fires every 5 ms, which leaves room for
    // about eight ticks per request. The scan waits in the event loop, so these ticks really do
    // call the heartbeat in the middle of it.
    emulator_->setFaults(EmulatorFaults{.lateByMs = 40});
    int exchanged = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    // The lambda refers to a local counter. The timer is declared after that counter and is
    // therefore destroyed before it.
    QObject::connect(&heartbeat, &QTimer::timeout, [&] { exchanged += PollDriveHeartbeat(kStation) ? 1 : 0; });
    heartbeat.start();
    int32_t number = 0;
    int32_t code = 0;

    ScanConnectedDrive(number, code);
    heartbeat.stop();

    EXPECT_EQ(number, DriveEmulator::DefaultSoftwareNumber);
    EXPECT_EQ(code, DriveEmulator::DefaultCapacityCode);
    EXPECT_EQ(exchanged, 0);
    EXPECT_EQ(sends(), 3u);  // identity at opening, then the scan's two reads
}

// ------------------------------------------------------------------ initialize

TEST_P(LinkOnMedium, InitializeWritesTheKindsValueThenTheStoreCommand)
{
    emulator_->setRegister(kInitializeCommandRegister, 0);
    ASSERT_TRUE(OpenCommChannel());
    // Each kind has its own value for the same command register, for example 1 gives 3330. The
    // store command that follows is the same for all four and writes 0.
    const std::pair<int, uint16_t> kinds[] = {{0, 2220}, {1, 3330}, {2, 1110}, {3, 7770}};
    for (const auto &[kind, value] : kinds) {
        SCOPED_TRACE(kind);
        emulator_->clearRequests();
        TransferState.ValuesApplied = false;

        EXPECT_TRUE(SendInitializeCommand(kind));

        ASSERT_EQ(sends(), 2u);
        EXPECT_EQ(emulator_->requests()[0].reg, kInitializeCommandRegister);
        EXPECT_EQ(emulator_->requests()[0].value, value);
        EXPECT_EQ(emulator_->requests()[1].reg, kStoreCommandRegister);
        EXPECT_EQ(emulator_->requests()[1].value, 0);
        EXPECT_TRUE(TransferState.ValuesApplied);
    }
    // These lie just outside the range 0 to 3. An unknown kind has to be turned away before
    // anything is sent, so the store command must not go out either.
    for (int kind : {4, -1}) {
        emulator_->clearRequests();
        TransferState.ValuesApplied = false;
        EXPECT_FALSE(SendInitializeCommand(kind));
        EXPECT_EQ(sends(), 0u);
        EXPECT_FALSE(TransferState.ValuesApplied);
    }
}

TEST_P(LinkOnMedium, InitializeRefusedByTheDriveStoresNothingEvenWhenIgnored)
{
    emulator_->setRegister(kInitializeCommandRegister, 0);
    ASSERT_TRUE(OpenCommChannel());
    for (const bool ignoreOption : {false, true}) {
        SCOPED_TRACE(ignoreOption ? "ignored by the option" : "aborted");
        ProgramOptions.IgnoreCommErrors = ignoreOption;
        // The refusal applies to one request, the initialize command. A store command sent after
        // it would be accepted and recorded, so an empty list of store writes shows that it was
        // not sent.
        emulator_->setFaults(EmulatorFaults{.exceptionCode = 3}, 1);
        emulator_->clearRequests();
        TransferState.ValuesApplied = false;
        platform::ScriptedMessages messages;
        messages.answer(ModalResult::Abort);

        EXPECT_FALSE(SendInitializeCommand(1));

        EXPECT_TRUE(emulator_->commandWrites(kStoreCommandRegister).empty());
        EXPECT_FALSE(TransferState.ValuesApplied);
        // The option suppresses the error window and nothing else: the call still returns false
        // and ValuesApplied stays false. The scripted Abort is needed in the first round alone.
        EXPECT_EQ(messages.shown().size(), ignoreOption ? 0u : 1u);
    }
}

} // namespace
} // namespace pemtra::test
