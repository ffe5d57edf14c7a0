// Transfers that meet a line held by another request: a background read (the
// main window's heartbeat) waits on a late drive while something runs inside
// its wait and starts a transfer there. No click can do that any more, but a
// transfer so started must still never pass for done: what it counts as sent
// is what the drive received, the user is told that the line turned it away,
// and no result window follows. On a free line the same transfers count what
// the drive received, as a baseline for the counts. The drive is the emulator
// on a pseudo-terminal.

#include "app/DriveCommands.h"
#include "comm/CommState.h"
#include "comm/ParameterTransfer.h"
#include "comm/RequestLayer.h"
#include "comm/TransferState.h"
#include "drive_model/DriveState.h"
#include "drive_model/DriveTables.h"
#include "platform/AppState.h"
#include "platform/MessageLayer.h"
#include "platform/ProgramOptions.h"
#include "platform/Waits.h"
#include "tests/DriveEmulator.h"
#include "tests/DriveTableSandbox.h"
#include "tests/EmulatorLink.h"
#include "tests/NamedWindows.h"
#include "tests/RunningProgram.h"
#include "tests/ScriptedMessages.h"
#include "tests/SettingsSandbox.h"
#include "tests/TestSupport.h"
#include "wizard/WizardRecords.h"
#include "wizard/windows/QuickSetupWindow.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace pemtra::test {
namespace {

constexpr uint16_t kStore = DriveEmulator::StoreCommandRegister;
constexpr uint16_t kEnter = DriveEmulator::EnterCommandRegister;
// The drive answers the heartbeat's read this late: what the test starts
// when the drive sees the read runs while the read waits.
constexpr int kHeartbeatLateMs = 300;

bool IsParameterWrite(const EmulatorRequest &r) { return r.function == 6 && r.reg != kStore && r.reg != kEnter; }

class TransfersOnABusyLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppState.AppRunning = true;
        NoResultsWindowAfterReadOrOpen();
        emulator = ConnectProgramToDefaultDrive(LinkMedium::Serial);
        ASSERT_TRUE(emulator);
        ASSERT_FALSE(HasFatalFailure());
        // The heartbeat's read waits for its late answer however busy the
        // machine, so the drive surely sees it while it waits.
        CommSettings.ResponseDelay = 3000;
        emulator->clearRequests();
    }
    void TearDown() override
    {
        DisconnectDriveLink();
        AppState.AppRunning = false;
    }

    // Runs `act` inside the wait of the main window's heartbeat read, as the
    // drive takes its time to answer; gives whether it ran there.
    bool InsideTheHeartbeatsRead(const std::function<void()> &act)
    {
        emulator->setFaults(EmulatorFaults{.lateByMs = kHeartbeatLateMs}, 1);
        bool ran = false;
        bool inRead = false;
        auto once = std::make_shared<QMetaObject::Connection>();
        *once = QObject::connect(emulator.get(), &DriveEmulator::requestReceived, emulator.get(),
                                 [&, once] {
                                     QObject::disconnect(*once);
                                     inRead = RequestInProgress() && RequestInFlight();
                                     act();
                                     ran = true;
                                 },
                                 Qt::QueuedConnection);
        FireTimer(program.form.HeartbeatTimer);
        QObject::disconnect(*once);
        EXPECT_TRUE(inRead) << "the heartbeat's read was not waiting";
        return ran;
    }

    // What the drive received after the heartbeat's read.
    std::vector<EmulatorRequest> AfterTheHeartbeat() const
    {
        std::vector<EmulatorRequest> after = RequestsOnce(emulator->requests());
        if (!after.empty() && after.front().function == 3 &&
            after.front().reg == DriveEmulator::SoftwareNumberRegister)
            after.erase(after.begin());
        return after;
    }
    int ParameterWritesReceived() const
    {
        const auto after = AfterTheHeartbeat();
        return static_cast<int>(std::count_if(after.begin(), after.end(), IsParameterWrite));
    }
    bool ToldTurnedAway() const
    {
        return std::any_of(messages.shown().begin(), messages.shown().end(), [](const platform::MessageBoxRequest &box) {
            return box.text.startsWith(TurnedAwayText());
        });
    }

    DriveTableSandbox sandbox;
    SettingsSandbox settings;
    platform::ScriptedMessages messages;
    ProgramTables tables;
    RunningProgram program;
    std::unique_ptr<DriveEmulator> emulator;
};

// The whole set out and in, on a free line and inside the heartbeat's read:
// the counts are what the drive received, and only the busy line tells.
TEST_F(TransfersOnABusyLine, CountsAreWhatTheDriveReceivedAndATurnedAwayTransferSaysSo)
{
    ParameterTableRestore restore;
    const uint16_t column = static_cast<uint16_t>(DriveSelection.ControlMode);
    const int32_t d101 = FindParameterIndex(QStringLiteral("d1-01"));
    ASSERT_GT(d101, 0);
    const ParameterDef &setpoint = ParameterTable[d101];
    const float before = setpoint.ActiveValue();
    for (const bool busy : {false, true}) {
        SCOPED_TRACE(busy ? "inside the heartbeat's read" : "on a free line");
        emulator->clearRequests();
        messages.clear();
        TransferResult written;
        TransferResult received;
        const auto transfers = [&] {
            written = TransmitAllParameters(ParameterTable, column, TransmitEverything);
            TellIfPartlyWritten(written);
            // The drive's own value, for the read to take.
            emulator->setRegister(setpoint.Register, static_cast<uint16_t>(before * setpoint.Scale) + 7);
            received = ReceiveAndApplyAllParameters(column);
            TellIfLineBusy(received, true);
        };
        if (busy)
            ASSERT_TRUE(InsideTheHeartbeatsRead(transfers));
        else
            transfers();

        EXPECT_EQ(written.Written, ParameterWritesReceived());
        const auto after = AfterTheHeartbeat();
        const int reads = static_cast<int>(std::count_if(after.begin(), after.end(), [](const EmulatorRequest &r) {
            return r.function == 3 && r.reg != DriveEmulator::RunStateRegister;
        }));
        EXPECT_EQ(received.Received, reads);
        EXPECT_EQ(written.Succeeded, !busy);
        EXPECT_EQ(received.Succeeded, !busy);
        EXPECT_EQ(ToldTurnedAway(), busy) << ShownTexts(messages).join('|').toStdString();
        if (!busy) {
            EXPECT_GT(written.Written, 100);
            EXPECT_EQ(written.LineBusy + received.LineBusy, 0);
            continue;
        }
        // Nothing went out; both transfers ended at their first request and said so.
        EXPECT_TRUE(after.empty()) << after.size() << " requests went out";
        EXPECT_EQ(written.LineBusy, 1);
        EXPECT_EQ(received.LineBusy, 1);
        EXPECT_EQ(written.Failed + received.Failed, 0);
        const QStringList texts = ShownTexts(messages);
        EXPECT_TRUE(texts.contains(TurnedAwayText() + QStringLiteral("\rNo parameter value was written.")))
            << texts.join('|').toStdString();
        EXPECT_TRUE(texts.contains(TurnedAwayText() +
                                   QStringLiteral("\rNo parameter value was read; the program's values are unchanged.")))
            << texts.join('|').toStdString();
    }
    // The free line's read took the drive's value; the busy one changed nothing after it.
    EXPECT_FLOAT_EQ(setpoint.ActiveValue(), before + 7.0f / setpoint.Scale);
    EXPECT_FALSE(TransferState.Busy);
}

// The commands that read and write the set, run inside the heartbeat's read:
// the drive receives nothing of them, the user is told, and "Results..." never comes.
TEST_F(TransfersOnABusyLine, ReadAndWriteCommandsInsideAReadTellAndShowNoResults)
{
    ProgramOptions.OverviewAfterRead = true;
    const struct {
        const char *name;
        std::function<void()> command;
    } cases[] = {
        {"Read All Parameters", [] { ReadParametersClick(); }},
        {"Write Parameters", [] { EXPECT_FALSE(WriteParametersAskingPassword()); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        emulator->clearRequests();
        messages.clear();
        // "Overwrite Pemtra parameters?" takes its first button, Yes.
        NoModalWindow noResults;
        ASSERT_TRUE(InsideTheHeartbeatsRead(c.command));
        EXPECT_TRUE(AfterTheHeartbeat().empty());
        EXPECT_TRUE(ToldTurnedAway()) << ShownTexts(messages).join('|').toStdString();
        EXPECT_FALSE(TransferState.Busy);
    }
}

// The setup wizard's Go! inside the heartbeat's read: nothing is written, the
// user is told, and the wizard stays open on its Final page instead of
// showing its results as after a transfer. Go! again once the line is free
// writes the set and shows them.
TEST_F(TransfersOnABusyLine, AWizardGoTheLineTurnedAwayShowsNoResultsAndStaysOpen)
{
    ASSERT_FALSE(QuickSetupWindows.empty());
    TQuickSetup &wizard = *QuickSetupWindows[0];
    bool stayedOpen = false;
    int writesAfterFirstGo = -1;
    NamedWindows modals({
        {"QuickSetup",
         [&](QWidget *) {
             wizard.WizardPages->setCurrentIndex(13);
             WizardMessages.AcknowledgeAll();
             wizard.WizardPages->setCurrentIndex(14);
             // "Overwrite Pemtra parameters?" and the exit question take their first button, Yes.
             EXPECT_TRUE(InsideTheHeartbeatsRead([&] { wizard.TransmitParameters(); }));
             writesAfterFirstGo = ParameterWritesReceived();
             stayedOpen = wizard.isVisible() && wizard.WizardPages->currentIndex() == 14;
             EXPECT_TRUE(ToldTurnedAway()) << ShownTexts(messages).join('|').toStdString();
             // Go! again on a free line: the set goes out, then the results.
             ClickNamed(&wizard, "GO1");
         }},
        {"WizardView", CloseWindow},
    });
    wizard.exec();
    EXPECT_EQ(modals.answered(), 2u);
    EXPECT_EQ(writesAfterFirstGo, 0);
    EXPECT_TRUE(stayedOpen);
    EXPECT_GT(ParameterWritesReceived(), 100);
    EXPECT_FALSE(wizard.isVisible());
}

} // namespace
} // namespace pemtra::test
