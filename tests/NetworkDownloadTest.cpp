// The node-by-node download of a network against several emulated drives: on
// Modbus/TCP one station per drive, on the serial line one drive plugged in at
// a time. Each drive keeps its own request log, so the tests see what every
// node got and in which order.

#include "comm/CommSettingsView.h"
#include "comm/CommState.h"
#include "comm/NetworkDownload.h"
#include "comm/TransferState.h"
#include "comm/windows/NetworkWindows.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTableBuild.h"
#include "drive_model/DriveTables.h"
#include "platform/MessageLayer.h"
#include "comm/ModbusFrames.h"
#include "platform/PasswordHash.h"
#include "platform/ProgramOptions.h"
#include "platform/windows/PasswordDialog.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/TestSupport.h"
#include "tests/ScriptedMessages.h"

#include <QDialog>
#include <QLCDNumber>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>

namespace pemtra::test {
namespace {

using platform::MessageBoxRequest;
using platform::ModalResult;

// Start uses this number twice, to connect drive 1's serial line and as the port chosen in
// CommSettings, so the program opens the port behind which the drive sits.
constexpr int kComPort = 6;

// Gives the suffix of each test's name. googletest wants these unique within a suite and made of
// letters, digits or underscores.
std::string MediumName(const ::testing::TestParamInfo<LinkMedium> &info)
{
    return info.param == LinkMedium::Serial ? "Rtu" : "Tcp";
}

// A network of `driveCount` emulated drives, the program's table with P9-25
// naming `nodeCount` nodes, and the boxes of the download answered as a user
// at the drives would: each "Connect the ..." plugs in the next drive.
class NetworkDownloadTest : public ::testing::TestWithParam<LinkMedium>, public platform::BoxAnswer {
protected:
    // Called from the test body and not from SetUp, because the counts differ from case to case.
    // They are separate so that the table can ask for more nodes than there are drives, as
    // Start(1, 9) does.
    void Start(int driveCount, int nodeCount)
    {
        MapComPortsAway();
        // The built-in software versions and models identify the drives; the parameters are a few.
        BuildDriveTablesAtStartup();
        // The reset has to follow the build above and precede the AddParameter calls, and these
        // come before the network is made from ParameterTable.
        DriveTableSandbox::ResetTables();
        DriveTableSandbox::AddParameter("A1-01", {1, 1, 1, 1}, 10);
        DriveTableSandbox::AddParameter("P1-03", {5, 5, 5, 5}, 100);
        // P9-25 gets the same count in all four places, so the number of nodes does not depend on
        // which of them is read.
        const float nodes = static_cast<float>(nodeCount);
        DriveTableSandbox::AddParameter("P9-25", {nodes, nodes, nodes, nodes}, 32);
        network_ = std::make_unique<DriveNetwork>(ParameterTable, driveCount);
        // The selection matches what the emulated drives report, so a plain download meets no
        // software or model question. A test that wants one changes these fields after Start.
        DriveSelection.ControlMode = 0;
        DriveSelection.SoftwareNumber = DriveEmulator::DefaultSoftwareNumber;
        DriveSelection.CapacityCode = DriveEmulator::DefaultCapacityCode;
        // Address 5 is none of the node numbers 1 to 3 the downloads go through, so an address
        // left at the last node shows up in the checks at the end of a test.
        CommSettings.NodeAddress = 5;
        CommSettings.StationIndex = 0;
        ProgramOptions.ShowScanInfo = true;
        ProgramOptions.ConfirmDriveChange = false;
        if (GetParam() == LinkMedium::Tcp) {
            ASSERT_TRUE(network_->startTcp());
            // Row i stands for drive i and rows count from 1. All drives share one host and differ
            // in the port. The second bound keeps the loop within the table when there are more
            // drives than stations.
            for (int i = 1; i <= driveCount && i <= EthernetStationTableRecord::StationCount; ++i) {
                EthernetStationTable.Rows[static_cast<size_t>(i)].Host = QStringLiteral("127.0.0.1");
                EthernetStationTable.Rows[static_cast<size_t>(i)].Port = QString::number(network_->drive(i).tcpPort());
            }
            CommSettings.Medium = 1;
            CommSettings.TransmitDelayIp.fill(0);
            CommSettings.ResponseDelayIp.fill(40);
        } else {
            ASSERT_TRUE(network_->startSerial());
            // Just drive 1 is on the line at first; the others are plugged in by answerBox when
            // their box comes up.
            ConnectDriveLink(network_->drive(1), LinkMedium::Serial, kComPort, 150, 15);
            CommSettings.PortIndex = kComPort;
        }
        // Queues the fixture itself as the answer, with room to spare: a serial download to three
        // nodes shows seven boxes.
        for (int i = 0; i < 40; ++i) messages_.answerWith(*this);
    }

    // Runs before the members are destroyed, so the link is let go while the emulated drives still
    // exist.
    void TearDown() override { DisconnectDriveLink(); }

    // Between the cases of one test: the next Start begins afresh.
    void EndCase()
    {
        // The link goes before the drives behind it, the same order as in TearDown. The queued
        // questions and the retry settings are not reset here; each case sets its own.
        DisconnectDriveLink();
        messages_.clear();
        connected_ = 0;
        network_.reset();
        DriveTableSandbox::ResetTables();
    }

    // Answers each box the download shows. The order of the checks matters: a queued question
    // answer goes to the next standard box whatever its title, and the titles are looked at after
    // that.
    ModalResult answerBox(const MessageBoxRequest &request) override
    {
        // Checked first, so a communication error never uses up an answer meant for a question.
        if (request.kind == platform::MessageKind::CommError) return ModalResult::Abort;
        if (request.kind == platform::MessageKind::Standard && !questions_.empty()) {
            const ModalResult answer = questions_.front();
            questions_.erase(questions_.begin());
            return answer;
        }
        if (request.title.startsWith(QStringLiteral("Connect the"))) {
            ++connected_;
            // The user plugs in the drive the box names.
            for (int node = 1; node <= network_->count(); ++node) {
                // The quotation marks make the whole name match: node 1 gives "first" in quotes,
                // as it stands in the title Connect the "first" Pemtra Controller. On Modbus/TCP
                // nothing needs plugging in and the box just gets its Yes.
                const QString named = QLatin1Char('"') + OrdinalName(node) + QLatin1Char('"');
                if (GetParam() == LinkMedium::Serial && request.title.contains(named)) network_->connectSerial(node);
            }
            return ModalResult::Yes;
        }
        if (request.title == QStringLiteral("Try again?")) {
            // Cancel unless a test says otherwise, so an unexpected failure ends the download
            // instead of repeating it.
            return retry_;
        }
        if (request.title == QStringLiteral("Parameter transfer succesful!")) return ModalResult::Ok;
        // Whatever is not named above is cancelled, the closing "To complete setup" box included.
        return ModalResult::Cancel;
    }

    // The writes drive `node` received, as register = value.
    std::vector<std::pair<uint16_t, uint16_t>> Writes(int node)
    {
        std::vector<std::pair<uint16_t, uint16_t>> writes;
        // Reads are left out and the order of arrival is kept. A write the drive refused counts
        // too, which the Cancel case of the failed node relies on.
        for (const EmulatorRequest &r : network_->drive(node).requests())
            if (r.function == WriteFunction) writes.emplace_back(r.reg, r.value);
        return writes;
    }

    std::vector<QString> Titles() const
    {
        std::vector<QString> titles;
        // A box without a title is listed by its text, so each box shown has exactly one entry and
        // the size is the number of boxes.
        for (const MessageBoxRequest &r : messages_.shown()) titles.push_back(r.title.isEmpty() ? r.text : r.title);
        return titles;
    }

    // Members are destroyed in reverse order, so the drives in network_ go before the message
    // script and the table sandbox.
    DriveTableSandbox sandbox_;
    platform::ScriptedMessages messages_;
    std::unique_ptr<DriveNetwork> network_;
    int connected_ = 0;
    std::vector<ModalResult> questions_;  // the answers to the software and model questions, in turn
    // The node that is to refuse its number once; 0 when no refusal is due.
    int failNode_ = 0;
    ModalResult retry_ = ModalResult::Cancel;
};

TEST_P(NetworkDownloadTest, EveryNodeGetsItsNumberBeforeItsSetAndTheLinkSettingsComeBack)
{
    Start(3, 3);
    TNetworkTransfer window;
    window.show();
    // The count comes from P9-25, which Start set to 3.
    EXPECT_EQ(window.NodeAddressDisplay->intValue(), 3);
    window.GO1Click();

    for (int node = 1; node <= 3; ++node) {
        SCOPED_TRACE(node);
        const auto writes = Writes(node);
        // At least the node number, one parameter and the store command.
        ASSERT_GE(writes.size(), 3u);
        EXPECT_EQ(writes.front(), std::make_pair(DriveEmulator::NodeNumberRegister, static_cast<uint16_t>(node)));
        // The log shows the number was written first; the register shows that the set written
        // after it did not overwrite it.
        EXPECT_EQ(network_->drive(node).registerValue(DriveEmulator::NodeNumberRegister), node);
        EXPECT_EQ(writes.back().first, DriveEmulator::StoreCommandRegister);
        if (GetParam() == LinkMedium::Serial) {
            // On the serial line every drive is addressed by the same station, whatever number it
            // is being given. That works because one drive at a time is plugged in.
            for (const EmulatorRequest &r : network_->drive(node).requests()) EXPECT_EQ(r.station, kDownloadStation);
        }
    }
    EXPECT_EQ(window.NodeAddressDisplay2->intValue(), 3);
    EXPECT_EQ(Titles().back(), QStringLiteral("To complete setup, power up all Pemtra controllers in the system."));
    const bool tcp = GetParam() == LinkMedium::Tcp;
    // Serial: a box after every node; Modbus/TCP writes them one after the other.
    EXPECT_EQ(Titles().size(), tcp ? 4u : 7u);
    EXPECT_EQ(messages_.shown().front().text,
              tcp ? QStringLiteral("Click Start to transfer parameters to the first Pemtra with IP: 127.0.0.1.")
                  : QStringLiteral("Click Start to transfer parameters to the first Pemtra."));
    EXPECT_EQ(messages_.shown().front().title, QStringLiteral("Connect the \"first\" Pemtra Controller"));
    EXPECT_EQ(CommSettings.NodeAddress, 5);
    EXPECT_EQ(CommSettings.StationIndex, 0);
    EXPECT_TRUE(ProgramOptions.ShowScanInfo);
    EXPECT_FALSE(window.isVisible());
}

// A node whose number is refused gets no set; Yes tries the same node again,
// Cancel ends the download with the programmed count shown.
TEST_P(NetworkDownloadTest, AFailedNodeIsTriedAgainOnYesAndEndsTheDownloadOnCancel)
{
    struct Case {
        const char *name;
        ModalResult retry;
        // The count shown at the end: 3 when the retry lets all nodes through, 1 when the download
        // ends at node 2 with just node 1 done.
        int programmed;
    };
    for (const Case &c : {Case{"yes", ModalResult::Yes, 3}, Case{"cancel", ModalResult::Cancel, 1}}) {
        SCOPED_TRACE(c.name);
        Start(3, 3);
        failNode_ = 2;
        retry_ = c.retry;
        // Drive 2 refuses its node number the first time.
        QObject::connect(&network_->drive(2), &DriveEmulator::requestReceived, &network_->drive(2),
                         [this](const EmulatorRequest &r) {
                             // Lets everything pass except the first write of drive 2's node
                             // number. The drive is also the connection's context object, so the
                             // connection ends when EndCase destroys the network.
                             if (r.function != WriteFunction || r.reg != DriveEmulator::NodeNumberRegister ||
                                 failNode_ != 2)
                                 return;
                             EmulatorFaults refused;
                             refused.exceptionCode = 4;
                             // The fault is set for one request and the flag is cleared at once,
                             // so the same write succeeds when Yes tries the node again.
                             network_->drive(2).setFaults(refused, 1);
                             failNode_ = 0;
                         });
        TNetworkTransfer window;
        window.show();
        window.GO1Click();
        EXPECT_EQ(window.NodeAddressDisplay2->intValue(), c.programmed);
        const auto writes = Writes(2);
        if (c.retry == ModalResult::Yes) {
            ASSERT_GE(writes.size(), 3u);
            EXPECT_EQ(writes.back().first, DriveEmulator::StoreCommandRegister);
        } else {
            ASSERT_EQ(writes.size(), 1u);  // the refused node number, never the set
            EXPECT_EQ(writes.front().first, DriveEmulator::NodeNumberRegister);
            // Cancel at node 2 means the download never reaches node 3.
            EXPECT_TRUE(Writes(3).empty());
        }
        EXPECT_EQ(CommSettings.NodeAddress, 5);
        EXPECT_EQ(CommSettings.StationIndex, 0);
        EndCase();
    }
}

// A node stopped at the software or model question leaves the node address and
// the drive selection as they were, and the drive gets nothing written.
TEST_P(NetworkDownloadTest, ANodeStoppedAtAQuestionPutsTheNodeAddressAndVersionBack)
{
    struct Case {
        const char *name;
        int32_t selectedSoftware;
        int32_t selectedCapacity;
        // Given to the standard boxes in turn. In the last case Yes accepts the differing software
        // version and Abort then stops at the model question.
        std::vector<ModalResult> answers;
    };
    const Case cases[] = {
        {"model, abort", DriveEmulator::DefaultSoftwareNumber, 40, {ModalResult::Abort}},
        {"model, yes then abort", DriveEmulator::DefaultSoftwareNumber, 40, {ModalResult::Yes, ModalResult::Abort}},
        {"other version, yes; model, abort", 30035, 40, {ModalResult::Yes, ModalResult::Abort}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Start(1, 1);
        // Set after Start, which fills the selection with the drive's own values; the difference
        // is what brings up the questions.
        DriveSelection.SoftwareNumber = static_cast<uint16_t>(c.selectedSoftware);
        DriveSelection.SoftwareVersionIndex = 3;
        DriveSelection.CapacityCode = c.selectedCapacity;
        questions_ = c.answers;
        // Called directly, without the window, so the result for this one node can be checked.
        EXPECT_FALSE(TransferParametersToNode(1));
        // An answer left over would mean that fewer questions were asked than the case expects.
        EXPECT_TRUE(questions_.empty());
        EXPECT_TRUE(Writes(1).empty());
        EXPECT_EQ(CommSettings.NodeAddress, 5);
        EXPECT_EQ(DriveSelection.SoftwareNumber, c.selectedSoftware);
        EXPECT_EQ(DriveSelection.SoftwareVersionIndex, 3);
        EndCase();
    }
}

INSTANTIATE_TEST_SUITE_P(Media, NetworkDownloadTest, ::testing::Values(LinkMedium::Serial, LinkMedium::Tcp),
                         MediumName);

// A class of its own, so that its tests can be instantiated for Modbus/TCP alone; the stations it
// tests have no counterpart on the serial line.
class NetworkDownloadTcp : public NetworkDownloadTest {};

TEST_P(NetworkDownloadTcp, MoreNodesThanStationsAreRefusedBeforeTheFirstNode)
{
    // Nine has to stay above the number of stations. One drive is enough, as its log must remain
    // empty.
    Start(1, 9);
    TNetworkTransfer window;
    window.show();
    window.GO1Click();
    ASSERT_EQ(messages_.shown().size(), 1u);
    EXPECT_EQ(messages_.shown().front().icon, platform::MessageIcon::Warning);
    EXPECT_TRUE(network_->drive(1).requests().empty());
    EXPECT_EQ(CommSettings.StationIndex, 0);
}

INSTANTIATE_TEST_SUITE_P(Media, NetworkDownloadTcp, ::testing::Values(LinkMedium::Tcp), MediumName);

TEST(NetworkDownloadTexts, OrdinalNamesAsTheProgramSpellsThem)
{
    // Pins the spellings as they are, since they appear in the box titles. After "sixteenth" the
    // name is the plain number, and so it is for 0.
    const std::pair<int, const char *> cases[] = {{1, "first"},  {6, "sixed"},     {8, "eight"},
                                                  {16, "sixteenth"}, {17, "17"}, {0, "0"}};
    for (const auto &[number, name] : cases) EXPECT_EQ(OrdinalName(number), QString::fromLatin1(name)) << number;
}

// "&Start" asks for the settings password, except in a showing whose command just asked.
TEST(NetworkDownloadPassword, StartAsksUnlessTheCommandJustAsked)
{
    const DriveTableSandbox sandbox;
    platform::ScriptedMessages messages;
    ProgramOptions.SettingsPassword = HashPassword(QStringLiteral("Secret1"), QByteArray("test-salt-16byte"), 1000);
    ProgramOptions.PasswordForDrive = true;
    TNetworkTransfer window;

    bool asked = false;
    {
        // Set up before the click, because the password dialog holds GO1Click until it is closed.
        // Closing it without a password counts as a refusal.
        AnswerWindow driver(QStringLiteral("PasswordDlg"), [&](QWidget *dialog) {
            asked = dialog->inherits("pemtra::TPasswordDlg");
            CloseWindow(dialog);
        });
        window.GO1Click();
    }
    EXPECT_TRUE(asked);
    EXPECT_TRUE(messages.shown().empty());  // refused: not even the closing box

    // The same window is shown twice, first with the password just asked. The second showing must
    // ask again, so the exemption may not outlast its showing.
    for (bool justAsked : {true, false}) {
        SCOPED_TRACE(justAsked);
        asked = false;
        const NamedWindows::Step transfer{"NetworkTransfer", [&](QWidget *) {
                                              window.GO1->click();
                                              // Ends the showing if the click left the window
                                              // open; otherwise ShowModal would not return.
                                              if (window.isVisible()) window.reject();
                                          }};
        // This dialog opens during the click in the transfer step, so it is answered while that
        // step is still running.
        const NamedWindows::Step password{"PasswordDlg", [&](QWidget *dialog) {
                                              asked = dialog->inherits("pemtra::TPasswordDlg");
                                              CloseWindow(dialog);
                                          }};
        const std::vector<NamedWindows::Step> steps =
            justAsked ? std::vector<NamedWindows::Step>{transfer} : std::vector<NamedWindows::Step>{transfer, password};
        NamedWindows windows(steps);
        window.ShowModal(justAsked);
        // One window answered when the password was just asked, two when it was not.
        EXPECT_EQ(windows.answered(), steps.size());
        EXPECT_EQ(asked, !justAsked);
    }
}

// The scan dialog scans nothing and leaves a running transfer's guard alone.
TEST(NetworkScan, TheDialogWaitsForCancelAndLeavesTheTransferGuard)
{
    // Set by hand to stand for a running transfer. The state is shared by the whole program, so
    // the test clears it at the end.
    TransferState.Busy = true;
    ProgramOptions.ScanNodeCount = 12;
    QString maxNode;
    AnswerWindow driver(QStringLiteral("NETWSCAN"), [&](QWidget *dialog) {
        auto *scan = qobject_cast<TNETWSCAN *>(dialog);
        // Leaves just the lambda, before the null pointer would be used below.
        ASSERT_NE(scan, nullptr);
        maxNode = scan->LabelMaxNode->text();
        scan->ESCCANCEL->click();
    });
    ShowNetworkScanDialog();
    EXPECT_EQ(maxNode, QStringLiteral("12"));
    EXPECT_TRUE(TransferState.Busy);
    TransferState.Busy = false;
}

} // namespace
} // namespace pemtra::test
